// Options during a session: the per-frame decision, the confirmations, leaving real-time
// driving, the end-of-session step, the popups and the front end's input context.
#include <algorithm>
#include <string>

#include "engine/util/ascii.h"
#include "frontend/toolkit/options.h"
#include "presentation/screen_item.h"
#include "shell/trace_log.h"

namespace {

constexpr int kSessionRace = 7;
// Practice 1, the first session of a weekend after the testing day.
constexpr int kFirstWeekendSession = 1;
constexpr int kSessionDrivingSchool = 8;
constexpr int kPhaseGreen = 5;
constexpr int kPhaseCheckered = 8;
constexpr int kModeChampionship = 4;
constexpr int kModeMultiplayer = 5;
constexpr int kModeCareer = 8;
constexpr int kExitEndSession = 3;
constexpr int kExitRestart = 4;
constexpr int kExitQuit = -1;
constexpr int kScanEscape = 1;
constexpr int kScanY = 21;
constexpr int kScanN = 49;
constexpr int kControlComputer = 1;
constexpr int kControlLocal = 0;
constexpr int kFinishedRace = 1;
constexpr int kFinishedSession = 3;
// The auto-control reason the end of a session takes back from the player's car.
constexpr uint32_t kAutoControlSessionEnd = 8;

bool ContainsNoCase(const char* text, const char* word) {
  if (text == nullptr) return false;
  std::string lower(text);
  for (char& c : lower) c = AsciiLower(c);
  return lower.find(word) != std::string::npos;
}

}  // namespace

int Options::GetNextState() {
  OptionsWorld& w = World();
  // The lifecycle's quit request (window close, SIGTERM) ends the session before anything.
  if (w.QuitRequested()) return kStateEndSession;
  const bool race = w.SessionType() == kSessionRace;
  const bool net = w.IsNetworkGame();

  // Keys the restart confirmation took are not walked again by the quit keys.
  int firstKey = 0;
  if (restartRequest_) {
    if (w.GameMode() == kModeMultiplayer) {
      restartRequest_ = false;
      w.ResetFader();
      return kStateRestart;
    }
    w.SetGamePaused(true);
    w.PauseAllSounds();
    const int count = w.KeyPressCount();
    for (int i = 0; i < count && restartRequest_; ++i) {
      const int scan = w.KeyPress(i) & 0xFF;
      firstKey = i + 1;
      if (scan == kScanY) {
        if (race) w.RestoreStartPlaces();
        if (w.HasPlayer() && w.PlayerControlMode() == kControlComputer) w.SetPlayerControlMode(kControlLocal);
        restartRequest_ = false;
        w.SetGamePaused(false);
        w.ResumeAllSounds();
        w.ResetFader();
        return kStateRestart;
      }
      if (scan == kScanN || scan == kScanEscape || w.CancelHeld()) {
        restartRequest_ = false;
        w.SetGamePaused(false);
        w.ResumeAllSounds();
      }
    }
  }

  if (endRequested_ || directSession_) {
    endRequested_ = false;
    return kStateEndSession;
  }

  w.AutoLaunchUpdate();
  if (w.AutoLaunchActive() && w.FrontEndExitCode() == kExitEndSession) return kStateEndSession;

  if (monitorMode_) {
    const int code = RunPass();
    if (code == kExitQuit || code == kExitEndSession) return kStateEndSession;
    if (code == kExitRestart) return kStateRestart;
  }

  if (leaveScheduled_) {
    leaveCountdown_ -= static_cast<float>(w.FrameTime());
    // The letterbox bars come in over the last seconds, once, unless the fader is busy.
    if (leaveCountdown_ <= kFadeAt && !leaveFadeStarted_ && w.FaderValue() <= 0.0f) {
      w.OpenFader(kFadeTime);
      leaveFadeStarted_ = true;
    }
    if (leaveCountdown_ <= 0.0f) {
      leaveScheduled_ = false;
      leaveCountdown_ = 0.0f;
      quitState_ = kQuitNow;
    }
  }

  if (quitState_ == kQuitNow) {
    if (!monitorMode_) LeaveRealtimeNow();
  } else if (quitState_ == kQuitConfirm && !race) {
    // The quit confirmation belongs to races; elsewhere the session is left next frame.
    quitState_ = kQuitNow;
  }

  if (monitorMode_) {
    KeepNetworkCarRacing();
    CheckSessionOver();
    return w.GamePhase();
  }

  const int count = w.KeyPressCount();
  for (int i = firstKey; i < count; ++i) {
    const int scan = w.KeyPress(i) & 0xFF;
    if (quitState_ == kQuitConfirm) {
      if (scan == kScanY) {
        TRACE(2, "Quit confirmed: leaving the session");
        LeaveRealtimeNow();
        break;
      }
      if (scan == kScanN || scan == kScanEscape || w.CancelHeld()) {
        TRACE(2, "Quit confirmation withdrawn");
        quitState_ = kQuitNone;
        w.SetGamePaused(false);
        w.ResumeAllSounds();
      }
      continue;
    }
    if (scan != kScanEscape) continue;
    if (w.AutoLaunchActive()) {
      w.SetGamePhase(kStateEndSession);
      w.AutoLaunchEnd();
    } else if (race) {
      TRACE(2, "Quit confirmation opened");
      quitState_ = kQuitConfirm;
      if (!net) {
        w.SetGamePaused(true);
        w.PauseAllSounds();
      }
    } else {
      quitState_ = kQuitNow;
    }
  }

  CheckSessionOver();
  return w.GamePhase();
}

void Options::ScheduleLeaveRealtime(bool handOver, float delay) {
  OptionsWorld& w = World();
  // An attract-mode session simply ends.
  if (w.AutoLaunchActive()) {
    w.SetGamePhase(kStateEndSession);
    w.AutoLaunchEnd();
    return;
  }
  if (w.NoAiControl() && !(w.IsNetworkGame() && w.HasPlayer() && w.PlayerFinishState() == kFinishedSession)) return;
  if (handOver) {
    if (!monitorMode_) w.SelectTrackside();
    if (w.HasPlayer()) w.SetPlayerControlMode(kControlComputer);
  } else if (w.HasPlayer()) {
    w.SetPlayerInputEnabled(false);
  }
  if (!leaveScheduled_) {
    leaveScheduled_ = true;
    leaveCountdown_ = delay >= 0.0f ? delay : kDefaultLeaveDelay;
    leaveFadeStarted_ = false;
  }
}

void Options::LeaveRealtimeNow() {
  OnSessionEnd();
  quitState_ = kQuitNone;
  leaveScheduled_ = false;
}

void Options::CheckSessionOver() {
  OptionsWorld& w = World();
  if (monitorMode_ || w.SessionType() == kSessionDrivingSchool) return;
  const bool player = w.HasPlayer();
  const int finish = player ? w.PlayerFinishState() : 0;
  if (w.NoAiControl() && !(w.IsNetworkGame() && finish == kFinishedSession)) return;
  if (w.RunningOrderField() != -1) return;
  // The leave asked for stands; asking again every frame would hand the cameras over anew.
  if (leaveScheduled_) return;
  bool over = player && (finish == kFinishedRace || finish == kFinishedSession);
  if (!over && w.SessionType() != kSessionRace) {
    const int phase = w.SessionPhase();
    over = (phase == kPhaseGreen || phase == kPhaseCheckered) && w.GameClock() >= w.SessionEndTime();
  }
  if (over) ScheduleLeaveRealtime(true, -1.0f);
}

void Options::KeepNetworkCarRacing() {
  OptionsWorld& w = World();
  // The other players race on while this one watches the monitor: a car left standing on the
  // racing line would block them and never take the flag, so the computer drives it until its
  // player drives out again (unless the player's "No AI Control" keeps it theirs). A car that
  // retired, or whose player left the race, stays where it is.
  if (!w.IsNetworkGame() || w.SessionType() != kSessionRace || !w.HasPlayer() || w.NoAiControl()) return;
  if (w.PlayerControlMode() != kControlLocal || w.PlayerFinishState() != 0 || quitState_ != kQuitNone) return;
  TRACE(2, "The computer drives the player's car while the monitor is shown");
  w.SetPlayerControlMode(kControlComputer);
  monitorDrivesCar_ = true;
}

void Options::OnSessionEnd() {
  OptionsWorld& w = World();
  w.ShowMouseCursor(true);
  w.NetworkSessionEnd();
  const bool player = w.HasPlayer();
  if (player) {
    w.ReleasePlayerAutoControl(kAutoControlSessionEnd);
    w.SetPlayerControlMode(kControlLocal);
  }
  if (w.SessionType() == kSessionRace) {
    const int mode = w.GameMode();
    const bool unfinished = player && w.PlayerFinishState() == 0;
    switch (mode) {
      case 1:
      case 2:
      case 3:
      case kModeChampionship:
      case kModeCareer:
        if (mode == kModeCareer) w.GiveCareerEntrantVehicle();
        if (unfinished) w.PostPlayerRetirement(false);
        w.MarkStandings(mode == kModeChampionship || mode == kModeCareer);
        w.GoToPage("POST RACE MONITOR");
        break;
      case kModeMultiplayer:
        if (unfinished) w.PostPlayerRetirement(true);
        w.GoToPage("POST RACE MONITOR");
        break;
      default:
        break;
    }
  } else if (w.SessionType() >= kFirstWeekendSession && w.GameMode() >= 1 && w.GameMode() <= 3) {
    // A practice, qualifying or warm-up of a weekend ends on its results too: the post-session
    // monitor shows them (the field's session completed) and goes on to the next session.
    w.MarkStandings(false);
    w.GoToPage("POST RACE MONITOR");
  }
  SetMonitorMode(true);
  w.OnPageEnter();
  w.CloseTelemetry();
  if (player) w.StopPlayerEngineAndRestart();
  w.StopAllSounds();
  w.AudioEnvironmentOff();
  if (player) w.ReleasePlayerAutoControl(kAutoControlSessionEnd);
  w.ResetFader();
  w.LeaveScriptedCamera();
  w.ApplyRacePaintSchemes();
  w.StopAllSpeech();
}

void Options::StepPopup(const char* name, ScreenItem* item, float* scale, bool shown, float dt) {
  if (shown) {
    const bool growing = *scale < 1.0f;
    *scale = std::min(1.0f, *scale + kPopupRate * dt);
    // The moment a screenshot shows the popup whole.
    if (growing && *scale >= 1.0f) TRACE(2, "The %s popup is fully open", name);
  } else if (*scale > 0.0f) {
    *scale = std::max(0.0f, *scale - kPopupRate * dt);
  }
  if (*scale <= 0.0f || item == nullptr || !item->IsCreated()) return;
  item->SetSizeRelative(0.6f * *scale, 0.2f * *scale);
  item->SetAnchoredPositionRelative(0.5f, 0.5f, 1, 8);
  item->Draw(nullptr);
}

void Options::DrawInGamePopups() {
  OptionsWorld& w = World();
  if (monitorMode_ && w.IsReplayPlayback()) w.DrawFrontEndOverScene();
  const bool race = w.SessionType() == kSessionRace;
  // The real frame time: the confirmations hold the game paused, where the game's is 0.
  const float dt = static_cast<float>(w.RealFrameTime());
  StepPopup("quit", quitPopup_.get(), &quitScale_, race && quitState_ == kQuitConfirm, dt);
  StepPopup("restart", restartPopup_.get(), &restartScale_, race && restartRequest_ && w.GameMode() != kModeMultiplayer, dt);
}

int Options::GetFrontEndInputContext() {
  OptionsWorld& w = World();
  if (!monitorMode_ || !w.HasScreenManager()) return kInputDriving;
  const char* layer = w.TopLayerName();
  if (layer == nullptr) return kInputDriving;
  if (ContainsNoCase(layer, "garage")) return kInputGarage;
  const char* page = w.CurrentPageName();
  if (page == nullptr) return kInputMonitor;
  return ContainsNoCase(page, "chat") ? kInputChat : kInputMonitor;
}

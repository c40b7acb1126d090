// Options: the lifecycle, the requests and the small services of the front end.
#include "frontend/toolkit/options.h"

#include "net/netcomm.h"

#include "shell/trace_log.h"
#include "player/career.h"
#include "player/plrfile.h"
#include "presentation/onscreen.h"
#include "presentation/screen_item.h"
#include "replay/data_logger.h"
#include "shell/call_log.h"
#include "shell/command_switch.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {
constexpr int kCareerMode = 8;
constexpr int kAutoLaunchReplayMode = 2;
constexpr uint32_t kPopupColour = 0xFFFFFFFFu;
constexpr const char* kPopupFont = "FTCH20BLK";
constexpr const char* kQuitPicture = "POPUPquit0000.tga";
constexpr const char* kRestartPicture = "POPUPrestart.tga";
}  // namespace

Options& GetOptions() {
  static Options options;
  return options;
}

Options::Options() = default;
Options::~Options() = default;

OptionsWorld& Options::World() const { return world_ != nullptr ? *world_ : GetDefaultOptionsWorld(); }

void Options::ParseCommandLine(const char* commandLine) {
  if (commandLine == nullptr) return;
  // Whole words only: "config=/x/skipoptions.ini" is no "skipoptions".
  if (HasFlag(commandLine, "skipoptions")) skipMode_ = 2;
}

int Options::Setup() {
  TRACE(2, "Entered Options::Setup()");
  OptionsWorld& w = World();
  // A session the network asked for directly: no front end, and the field carries over.
  if (directSession_) {
    w.SetFieldFixed(true);
    return 0;
  }
  // The dedicated server's own loop chooses and starts its sessions: no menus between them.
  if (GetNetComm().IsDedicatedServerRunning()) return 0;
  // Without a front end the first call starts the session and every later one quits.
  if (skipMode_ != 0) {
    if (oneShotStart_) {
      oneShotStart_ = false;
      return 0;
    }
    return 1;
  }
  w.AutoLaunchReset();
  for (;;) {
    w.PollInput(w.FrameTime());
    int result = RunPass();
    w.ServiceSpeech();
    w.AdvanceClock();
    w.AutoLaunchUpdate();
    if (startRequest_) {
      startRequest_ = false;
      result = 1;
    }
    if (result == -1) return 1;
    if (result == 1) return 0;
    // The pass was told to quit; whatever it answered, the round ends.
    if (w.QuitRequested()) return 1;
    w.PumpMessages();
  }
}

int Options::RunPass() {
  OptionsWorld& w = World();
  const int result = w.RunFrontEnd(static_cast<int>(monitorFrames_), autoFrontEndQuit_ || w.QuitRequested());
  ++monitorFrames_;
  return result;
}

void Options::Init() {
  TRACE(2, "Entered Options::Init()");
  // A new session: an earlier session's end request is spent.
  endRequested_ = false;
  quitPopup_ = std::make_unique<ScreenItem>();
  restartPopup_ = std::make_unique<ScreenItem>();
  const struct {
    ScreenItem* item;
    const char* picture;
  } popups[] = {{quitPopup_.get(), kQuitPicture}, {restartPopup_.get(), kRestartPicture}};
  for (const auto& p : popups) {
    if (p.item->CreateTextItemRelative(kPopupFont, kPopupColour, p.picture, 0.5f, 0.5f, 0, 0.6f, 0.2f, 8,
                                       OnScreen::kIconArchive) != 0) {
      TRACE(1, "Could not make the popup %s of %s", p.picture, OnScreen::kIconArchive);
    }
  }
}

void Options::Restart() {
  TRACE(2, "Entered Options::Restart()");
  OptionsWorld& w = World();
  monitorFrames_ = 0;
  quitState_ = kQuitNone;
  monitorDrivesCar_ = false;
  restartRequest_ = false;
  directSession_ = false;
  leaveScheduled_ = false;
  leaveCountdown_ = 0.0f;
  // A restarted race has no winner yet.
  finishTimerActive_ = false;
  finishTimerSeconds_ = 0.0f;
  // A leave asked for in the last session took the player's input away; this one drives.
  if (w.HasPlayer()) w.SetPlayerInputEnabled(true);
  if (w.AutoLaunchActive() && w.AutoLaunchMode() == kAutoLaunchReplayMode && w.HasScreenManager()) w.ResetPages();
}

bool Options::HasPopups() const {
  return quitPopup_ != nullptr && quitPopup_->IsCreated() && restartPopup_ != nullptr && restartPopup_->IsCreated();
}

// After every session of a career weekend the player's car's wear (laps driven, parts
// lost, damage taken) goes to the career, which charges it when the race ends.
void Options::Post() {
  TRACE(2, "Entered Options::Post()");
  monitorFrames_ = 0;
  quitPopup_.reset();
  restartPopup_.reset();
  quitScale_ = 0.0f;
  restartScale_ = 0.0f;
  // The jet lives in the session's track scene, which goes with the session.
  ResetJetFlyover();
  jetLoaded_ = false;
  finishTimerActive_ = false;
  finishTimerSeconds_ = 0.0f;
  // A session left from the quit confirmation ends paused; the next one starts running.
  World().SetGamePaused(false);
  // A session ended without the end-of-session step (an end request) still closes its
  // telemetry log, with its checksum; a closed log stays closed.
  GetDataLogger().Close();
  if (GetPlayerFile().game.settingsType.Get() != kCareerMode) return;
  if (VehicleSlot* player = GetDynMan().GetPlayerSlot()) GetCareer().AddRaceWear(&player->GetVehicle());
}

void Options::RequestEnd() {
  if (!endRequested_) LogCall("Options::RequestEnd");
  endRequested_ = true;
}

void Options::RequestSessionEnd() {
  directSession_ = true;
  World().ShowMouseCursor(false);
}

void Options::SetMonitorMode(bool on) {
  if (on == monitorMode_) return;
  monitorMode_ = on;
  monitorFrames_ = 0;
}

void Options::SetAutoFrontEnd(bool quit) {
  LogCall("Options::SetAutoFrontEnd");
  autoFrontEndQuit_ = quit;
}

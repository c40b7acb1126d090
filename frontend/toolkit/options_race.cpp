// Options during a race: the winner's finish timer, the HUD pages asked for at laps and
// finishes, and the pre-race jet fly-over with its fanfare.
#include <string>

#include "engine/util/ascii.h"
#include "frontend/toolkit/options.h"
#include "shell/call_log.h"

namespace options_race {

constexpr int kSessionRace = 7;
constexpr int kControlComputer = 1;
constexpr int kFinishedRace = 1;
// The HUD's pages: the finish read-out and the standings shown on every other lap.
constexpr int kHudFinishPage = 3;
constexpr int kHudStandingsPage = 4;
// The player's finish hands the car over after this many seconds.
constexpr float kFinishLeaveDelay = 10.0f;
// Event sound 8: the jets.
constexpr int kJetSound = 8;
// The race's "Jet Flyover" value is read up to this many characters.
constexpr size_t kJetValueSize = 129;
constexpr const char* kFanfare = "ambient\\prerace.mp3";

}  // namespace options_race

namespace orc = options_race;

void Options::UpdateFinishTimer() {
  OptionsWorld& w = World();
  if (w.SessionType() != orc::kSessionRace) return;
  if (finishTimerActive_) {
    if (finishTimerSeconds_ <= kFinishTimerSeconds) {
      finishTimerSeconds_ += static_cast<float>(w.FrameTime());
    } else {
      // Handed over once: asking again every frame would select the trackside cameras anew.
      finishTimerActive_ = false;
      ScheduleLeaveRealtime(true, -1.0f);
    }
    // The winner's fly-over: a jet the pre-race show did not fly is armed, then flown.
    if (jetState_ == kJetLoaded) {
      jetState_ = kJetArmed;
    } else if (jetState_ == kJetArmed) {
      jetState_ = kJetFlown;
      jetShown_ = jetPlaced_ && jetLoaded_ && !jetDisabled_;
    }
  }
  // A flown jet plays its pass frame by frame (and hides itself at its end).
  if (jetState_ == kJetFlown && jetShown_) w.ShowJet();
}

void Options::OnLeaderLapCompleted(int car) {
  LogCall("Options::OnLeaderLapCompleted", car);
  OptionsWorld& w = World();
  if (w.IsNetworkGame() || w.CarPlace(car) != 1) return;
  const int laps = w.CarLaps(car);
  if (laps >= 2 && laps % 2 == 0 && laps < w.SessionLapTotal() - 1) w.RequestHudPage(orc::kHudStandingsPage);
}

void Options::OnCarFinished(int car) {
  LogCall("Options::OnCarFinished", car);
  OptionsWorld& w = World();
  w.CommentaryCarFinished(car);
  const bool player = w.HasPlayer();
  if (player && w.IsPlayerCar(car) && !w.NoAiControl()) {
    if (w.CarPlace(car) == 1) {
      finishTimerActive_ = true;
      finishTimerSeconds_ = 0.0f;
    } else {
      w.SelectTrackside();
      w.SetPlayerControlMode(orc::kControlComputer);
    }
    ScheduleLeaveRealtime(true, orc::kFinishLeaveDelay);
  }
  // The HUD keeps the request when it has no such page.
  if (player && w.PlayerFinishState() == orc::kFinishedRace && w.HudPage() != orc::kHudFinishPage) {
    w.RequestHudPage(orc::kHudFinishPage);
  }
}

// --- The jet fly-over ---------------------------------------------------------------------

void Options::LoadJetFlyover() {
  OptionsWorld& w = World();
  char value[orc::kJetValueSize] = {};
  w.SeasonRaceValue("Jet Flyover", value, sizeof value);
  jetDisabled_ = AsciiEqualNoCase(value, "NO");
  jetLoaded_ = !jetDisabled_ && w.LoadJet();
  jetState_ = kJetLoaded;
  jetShown_ = false;
  jetPlaced_ = false;
}

void Options::ResetJetFlyover() {
  jetState_ = kJetArmed;
  jetShown_ = false;
  jetPlaced_ = false;
  if (jetLoaded_) World().HideJet();
}

bool Options::UpdatePreRaceShow() {
  switch (jetState_) {
    case kJetLoaded:
      jetState_ = kJetArmed;
      return false;
    case kJetArmed:
      jetState_ = kJetFlown;
      return true;
    default:
      return false;
  }
}

void Options::StepPreRaceShow() {
  LogCall("Options::StepPreRaceShow");
  OptionsWorld& w = World();
  const bool race = w.SessionType() == orc::kSessionRace;
  jetState_ = kJetFlown;
  if (jetLoaded_) w.HideJet();
  jetShown_ = false;
  // Without a player's car there is no pit start to fly over: the jet stays hidden.
  Vec3f position;
  Mat3f orientation;
  if (w.HasPlayer() && w.PlayerPitStart(&position, &orientation)) {
    position.y += kJetHeight;
    if (jetLoaded_) w.PlaceJet(position, orientation);
    jetPlaced_ = true;
    if (race && !jetDisabled_ && jetLoaded_) {
      w.ShowJet();
      jetShown_ = true;
    }
  }
  if (!race) return;
  const float volume = w.EffectsVolume();
  if (!jetDisabled_) w.PlayEventSound(orc::kJetSound, volume);
  w.PlaySoundFile(orc::kFanfare, volume);
}

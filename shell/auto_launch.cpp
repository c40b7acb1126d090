// Auto-launch settings and mode names, and the attract mode: the main menu's idle timer and
// the replay or quick race it starts.
#include "shell/auto_launch.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "audio/sound.h"
#include "engine/util/ascii.h"
#include "engine/util/dir_list.h"
#include "frontend/toolkit/options.h"
#include "frontend/toolkit/screen_manager.h"
#include "player/plrfile.h"
#include "presentation/hud_pages.h"
#include "presentation/render.h"
#include "replay/replay.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/hwinput.h"
#include "shell/mouse_state.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"

namespace {
const char* const kModeNames[] = {"Off", "QuickRace", "Replay", "MultiServer", "MultiClient"};

constexpr const char kMainMenu[] = "MAIN MENU";
// Game modes ("Settings Type") and their blocks of the per-mode keys.
constexpr int kGameModeQuickRace = 2;
constexpr int kGameModeReplay = 7;
// The profile's "current" column of the race settings, and "Run Sessions" 2: the race alone.
constexpr int kCurrentColumn = 0;
constexpr int kRunRaceOnly = 2;
// The HUD's banner of the replay attract mode.
constexpr int kDemoBanner = 1;
// Gamma presets of the fade: black and the normal picture.
constexpr int kGammaBlack = 0;
constexpr int kGammaNormal = 2;
// The game phase that ends the session (the lifecycle's end-of-session state).
constexpr int kPhaseEndSession = kPhasePost;

// The word of this frame's key events: the keyboard's event count.
int KeyEventCount() { return GetHWInput().GetKeyboard().GetEventCount(); }
}  // namespace

AutoLaunch& GetAutoLaunch() {
  static AutoLaunch autoLaunch;
  return autoLaunch;
}

int AutoLaunchModeFromName(const char* name) {
  if (name == nullptr) return kAutoLaunchOff;
  for (int i = 0; i < 5; ++i) {
    if (AsciiEqualNoCase(name, kModeNames[i])) return i;
  }
  return kAutoLaunchOff;
}

const char* AutoLaunchModeName(int mode) {
  return (mode >= 0 && mode < 5) ? kModeNames[mode] : kModeNames[0];
}

void AutoLaunch::Reset() {
  active_ = false;
  started_ = false;
  idleTime_ = 0.0;
}

AutoLaunch::Frame AutoLaunch::ReadFrame() {
  Frame frame;
  frame.phase = GetGame().GetPhase();
  ScreenManager* manager = GetScreenManager();
  frame.page = manager != nullptr ? manager->GetCurrentPageName() : nullptr;
  frame.frameTime = GetVidMan().GetFrameDelta();
  if (manager != nullptr) {
    const ScreenManager::InputBlock& block = manager->GetInputBlock();
    frame.words[0] = block.x;
    frame.words[1] = block.y;
    frame.words[2] = block.buttons;
    frame.words[3] = block.wheel;
  } else {
    const MouseState& mouse = GetHWInput().GetMouse();
    frame.words[0] = mouse.GetX();
    frame.words[1] = mouse.GetY();
    frame.words[2] = (mouse.IsLeftDown() ? 1 : 0) | (mouse.IsRightDown() ? 2 : 0) | (mouse.IsMiddleDown() ? 4 : 0);
  }
  frame.words[4] = KeyEventCount();
  return frame;
}

void AutoLaunch::Update() { UpdateWith(ReadFrame()); }

void AutoLaunch::UpdateWith(const Frame& frame) {
  if (mode_ == kAutoLaunchOff) return;
  if (frame.phase == kPhaseSetup) {
    if (active_ || frame.page == nullptr || !AsciiEqualNoCase(frame.page, kMainMenu)) return;
    // A wheel notch or a key counts as input even when the same count came the frame
    // before: two keys on two frames in a row are not idleness.
    bool changed = frame.words[3] != 0 || frame.words[4] != 0;
    for (int i = 0; i < 5; ++i) {
      if (frame.words[i] != lastWords_[i]) changed = true;
      lastWords_[i] = frame.words[i];
    }
    if (changed) {
      idleTime_ = 0.0;
      return;
    }
    const double step = std::isfinite(frame.frameTime) ? std::clamp(frame.frameTime, 0.0, kMaxIdleStep) : 0.0;
    idleTime_ += step;
    if (idleTime_ >= static_cast<double>(launchTime_)) {
      idleTime_ = 0.0;
      Launch();
    }
    return;
  }
  if (frame.phase != kPhaseFrame || !active_) return;
  Replay& replay = GetReplay();
  if (!started_) {
    started_ = true;
    // The launch opened the session monitor as a started session has it; nobody is there to
    // leave it, so the session is shown at once, as after the monitor's Drive.
    Options& options = GetOptions();
    if (options.IsMonitorMode()) options.PlayEventMovies();
    GetSound().StopMusic();
    if (mode_ == kAutoLaunchReplay) {
      GetHudPages().SetBanner(kDemoBanner);
      // The replay manager opens a replay stopped at its start; nobody is there to press
      // Play, so the attract mode plays it. Set on the tape itself: the manager's Play
      // command would start the replay music the attract mode has just turned off.
      replay.GetTape().SetCommand(Replay::kCommandPlay);
      // Counted from the session's first frame: the tape's count restarts when the replay
      // is opened for this session.
      storedWrapCount_ = replay.GetTape().GetWrapCount();
    }
  }
  if (mode_ == kAutoLaunchReplay && replay.GetTape().GetWrapCount() > storedWrapCount_) {
    Render::SetGammaBlend(kGammaNormal, kGammaBlack, kFadeSeconds, 1);
    Render::SetGammaBlend(kGammaBlack, kGammaNormal, kFadeSeconds, 0);
    GetGame().SetPhase(kPhaseEndSession);
    End();
  }
}

std::vector<std::string> AutoLaunch::ReplayFiles() {
  std::vector<std::string> files;
  const char* folder = GetConfig().GetReplayDir();
  DirList list;
  list.Scan("*.vcr", false, folder != nullptr && folder[0] != '\0' ? folder : nullptr, false);
  for (bool more = list.First(); more; more = list.Next()) {
    const char* path = list.GetFullPath();
    if (path == nullptr) continue;
    if (std::char_traits<char>::length(path) > kMaxReplayPath) {
      TRACE(2, "Replay path longer than %zu characters passed over: %s", kMaxReplayPath, path);
      continue;
    }
    files.emplace_back(path);
  }
  // By file name, letter case ignored, so that the order does not depend on the disk's.
  auto nameOf = [](const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
  };
  std::stable_sort(files.begin(), files.end(), [&](const std::string& a, const std::string& b) {
    return AsciiCompareNoCase(nameOf(a).c_str(), nameOf(b).c_str()) < 0;
  });
  return files;
}

namespace {

// A profile value kept aside: each call trades the key's value with the one kept, so the
// first call puts the kept value back and a second one the value it replaced.
template <class Key>
std::function<void()> Keeper(Key& key) {
  return [&key, value = key.Get()]() mutable {
    const auto now = key.Get();
    key.Set(value);
    value = now;
  };
}

}  // namespace

bool AutoLaunch::Launch() {
  HideMouseCursor();
  PlayerFile& profile = GetPlayerFile();
  Options& options = GetOptions();
  // Keeps what the launch and the session's profile reload change: the game mode, the race
  // length of the mode's block, the no-player flag, and the current block, which the reload
  // overwrites with the launched mode's (a profile whose own mode is none would keep it).
  auto keep = [this, &profile](int block) {
    // Values kept by a launch whose End has not run stay the ones to put back.
    if (!restore_.empty()) return;
    constexpr int kCurrent = 0;
    auto& g = profile.game;
    auto& rc = profile.raceConditions;
    restore_ = {Keeper(g.settingsType), Keeper(g.raceLength[block]), Keeper(g.raceSession),
                Keeper(profile.mechanicalFailures.failureRate[kCurrent]), Keeper(rc.runSessions[kCurrent]),
                Keeper(rc.reconnaissance[kCurrent]), Keeper(rc.gridWalkthrough[kCurrent]),
                Keeper(rc.formationLap[kCurrent]), Keeper(rc.unsportsmanlikeSensitivitity[kCurrent]),
                Keeper(rc.flagRules[kCurrent]), Keeper(rc.weather[kCurrent]), Keeper(rc.ambientTempFahr[kCurrent]),
                Keeper(rc.timeScaledWeather[kCurrent]), Keeper(g.qualifyLaps[kCurrent]), Keeper(g.raceLaps[kCurrent]),
                Keeper(g.raceTime[kCurrent]), Keeper(g.raceLength[kCurrent]), Keeper(g.opponents[kCurrent]),
                Keeper(g.fuelConsumptionMultiplier[kCurrent]), Keeper(g.tireWearMultiplier[kCurrent]),
                Keeper(g.allVehiclesEqual[kCurrent]), Keeper(g.speedCompensation[kCurrent])};
    restore_.push_back([&profile, playerless = profile.IsPlayerless()]() mutable {
      const bool now = profile.IsPlayerless();
      profile.SetPlayerless(playerless);
      playerless = now;
    });
    // The profile's saves and reloads during the session see the player's own values.
    profile.SetSessionSettingsSwap([this] { SwapSettings(); });
  };
  switch (mode_) {
    case kAutoLaunchReplay: {
      const std::vector<std::string> files = ReplayFiles();
      if (files.empty()) {
        ShowMouseCursor();
        return false;
      }
      if (replayIndex_ < 0 || replayIndex_ >= static_cast<int>(files.size())) replayIndex_ = 0;
      const std::string& path = files[static_cast<size_t>(replayIndex_)];
      keep(kGameModeReplay);
      profile.game.settingsType.Set(kGameModeReplay);
      profile.game.raceLength[kGameModeReplay].Set(kAttractRaceLength);
      active_ = true;
      started_ = false;
      Replay& replay = GetReplay();
      replay.SetReplayName(path.c_str());
      replay.SetState(Replay::kStatePlayingBack);
      options.ShowSessionMonitor(false);
      options.RequestStart();
      ++replayIndex_;
      TRACE(2, "Attract mode: playing the replay %s", path.c_str());
      return true;
    }
    case kAutoLaunchQuickRace:
      keep(kGameModeQuickRace);
      profile.game.settingsType.Set(kGameModeQuickRace);
      profile.game.raceLength[kGameModeQuickRace].Set(kAttractRaceLength);
      // Nobody drives an attract race: every car is a computer car; it is the race alone.
      profile.SetPlayerless(true);
      profile.raceConditions.runSessions[kCurrentColumn].Set(kRunRaceOnly);
      options.ShowSessionMonitor(true);
      options.RequestStart();
      active_ = true;
      started_ = false;
      TRACE(2, "Attract mode: starting a quick race");
      return true;
    default:
      ShowMouseCursor();
      return false;
  }
}

void AutoLaunch::End() {
  const bool localMode = IsLocalModeActive();
  if (active_) {
    GetOptions().ExitToMenu(true);
    if (localMode) {
      if (ScreenManager* manager = GetScreenManager()) manager->GoToPage(kMainMenu, true);
    }
  }
  PutBackSettings();
  active_ = false;
}

void AutoLaunch::PutBackSettings() {
  if (restore_.empty()) return;
  GetPlayerFile().SetSessionSettingsSwap(nullptr);
  SwapSettings();
  restore_.clear();
}

// Each key is kept once, so the order of the trades does not matter.
void AutoLaunch::SwapSettings() {
  for (const std::function<void()>& trade : restore_) trade();
}

// Auto-launch (attract mode): starts replays or a quick race when the front end sits idle.
// This holds the settings Config.ini's [AUTOLAUNCH] section gives, the idle timer of the main
// menu and the attract session it launches (docs/config.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum AutoLaunchMode {
  kAutoLaunchOff = 0,
  kAutoLaunchQuickRace = 1,
  kAutoLaunchReplay = 2,
  kAutoLaunchMultiServer = 3,
  kAutoLaunchMultiClient = 4,
};

// Mode names compare without regard to case; an unknown name gives Off.
int AutoLaunchModeFromName(const char* name);
const char* AutoLaunchModeName(int mode);

class AutoLaunch {
 public:
  int GetMode() const { return mode_; }
  void SetMode(int mode) { mode_ = (mode >= kAutoLaunchOff && mode <= kAutoLaunchMultiClient) ? mode : kAutoLaunchOff; }
  int GetLaunchTime() const { return launchTime_; }
  void SetLaunchTime(int seconds) { launchTime_ = seconds; }
  bool GetReplayCycle() const { return replayCycle_; }
  void SetReplayCycle(bool cycle) { replayCycle_ = cycle; }
  const std::string& GetReplayFile() const { return replayFile_; }
  void SetReplayFile(const char* file) { replayFile_ = file ? file : ""; }
  const std::string& GetAddress() const { return address_; }
  void SetAddress(const char* address) { address_ = address ? address : ""; }

  // True while an auto-launched session runs; none runs until the front end launches one.
  bool IsActive() const { return active_; }
  bool IsLocalModeActive() const {
    return active_ && (mode_ == kAutoLaunchQuickRace || mode_ == kAutoLaunchReplay);
  }
  // The front end's rounds begin: no session active or started, the idle timer at 0.
  void Reset();
  // Once a front-end frame (in Setup) and once a session frame. On "MAIN MENU" in Setup the
  // idle timer grows by the frame time (at most kMaxIdleStep a call) while the watched input
  // is unchanged and returns to 0 at any change; at the launch time the session is launched.
  // In an auto-launched session: once, the session monitor left for the session's picture,
  // the music stopped and the replay banner asked for; a replay that has played through ends
  // the session and brings the main menu back.
  void Update();
  // What Update reads, for one call: the game's phase, the current page, the frame time and
  // the watched input words (pointer x and y, mouse buttons, wheel, this frame's key events).
  struct Frame {
    int phase = 0;
    const char* page = nullptr;
    double frameTime = 0.0;
    int32_t words[5] = {};
  };
  static Frame ReadFrame();
  void UpdateWith(const Frame& frame);
  // Starts the attract session of the mode: false when none was started (no replay to play,
  // a network mode, Off). Each setting it changes is kept for End.
  bool Launch();
  // Ends the auto-launched session: the front end back on "MAIN MENU", the settings Launch
  // changed put back, no longer active.
  void End();
  // Puts back the settings Launch changed, once (End does it too). Until then the profile's
  // saves write the values from before the launch, and a reload keeps the launched ones.
  void PutBackSettings();
  // The front end marks the launched session running (and tests do).
  void SetActive(bool active) { active_ = active; }
  bool IsStarted() const { return started_; }
  double GetIdleTime() const { return idleTime_; }
  int GetReplayIndex() const { return replayIndex_; }
  // The replay files Launch plays in turn: the replay folder's "*.vcr", by name, each path at
  // most kMaxReplayPath characters (longer ones are passed over, not cut).
  static std::vector<std::string> ReplayFiles();
  static constexpr double kMaxIdleStep = 0.5;
  static constexpr size_t kMaxReplayPath = 255;
  // The short race length of the attract sessions.
  static constexpr float kAttractRaceLength = 0.05f;
  // The fade out and back in when an attract replay has played through (seconds each way).
  static constexpr float kFadeSeconds = 0.5f;

  // The remaining time (seconds) of the front end's attract-mode overlay; while it is
  // positive the overlay covers the picture (the screen mirror stays off). 0 until the
  // attract mode sets it.
  double GetOverlayTime() const { return overlayTime_; }
  void SetOverlayTime(double seconds) { overlayTime_ = seconds; }

 private:
  int mode_ = kAutoLaunchOff;
  int launchTime_ = 75;
  bool replayCycle_ = false;
  std::string replayFile_;
  std::string address_;
  bool active_ = false;
  double overlayTime_ = 0.0;
  bool started_ = false;
  double idleTime_ = 0.0;
  int32_t lastWords_[5] = {};
  int replayIndex_ = 0;
  int storedWrapCount_ = 0;
  // Trades the values Launch keeps with the profile's current ones (a second call trades
  // them back): how the profile's saves during the session write the player's own values.
  void SwapSettings();
  // Every profile value Launch changed or that the profile's reload before the session
  // overwrites (the game mode's block copied over the current one), each with its trade.
  std::vector<std::function<void()>> restore_;
};

AutoLaunch& GetAutoLaunch();

// Auto-launch (attract mode): starts replays or a quick race when the front end sits idle.
// This holds the settings Config.ini's [AUTOLAUNCH] section gives; the idle timer and the
// launching itself come with the front end.
#pragma once

#include <string>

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
  void Reset() { active_ = false; }
  // Once a front-end frame and once a session frame: the idle timer and the launch. Nothing
  // yet: the attract mode itself comes later.
  void Update() {}
  // Ends the auto-launched session: it is no longer active.
  void End() { active_ = false; }
  // The front end marks the launched session running (and tests do).
  void SetActive(bool active) { active_ = active; }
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
};

AutoLaunch& GetAutoLaunch();

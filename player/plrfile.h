// PlayerFile: the player profile (.PLR) with every game, graphics, sound, control and
// multiplayer option. Its keys (player/profile_keys.h) are named members grouped by the
// file's sections; readers use them directly and write through their clamping setters.
// The profile file is a text file: a header of ten comment lines, then every key in
// registration order (docs/profile-file.md).
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/profile_keys.h"

class DataFile;

class PlayerFile : public PlayerFileKeys {
 public:
  PlayerFile() = default;

  // --- Command line ---------------------------------------------------------------
  // Reads "playerno" (races without a local car) and "+gentelem" (DynMan writes the
  // telemetry channel files).
  void ParseCommandLine(const char* commandLine);
  bool IsPlayerless() const { return playerless_; }
  void SetPlayerless(bool on) { playerless_ = on; }

  // --- Lifecycle ------------------------------------------------------------------
  // Until profiles are loaded, Enter gives the controls the keyboard preset's bindings.
  void Enter();
  // 0 = go on; non-zero makes the game quit.
  int Setup();
  void Restart();
  void Post();

  // Sets the binding of every control that controls preset `preset` names (1 keyboard,
  // 2 first controller, 3 second controller); the others keep theirs.
  void ApplyPresetBindings(int preset);
  // Every numeric key and binding back to its default, then the keyboard preset's bindings,
  // as a new profile has them (tests).
  void ResetToDefaults();

  // Milliseconds the message pump sleeps while the window is inactive: -1 (no sleep) on a
  // dedicated server, 0 when this machine hosts a network game, otherwise "Inactive Sleep
  // Time".
  int GetInactiveSleep() const;

  // --- The profile file ----------------------------------------------------------------
  // The profile file's path (a game path, stored unescaped).
  void SetPath(const char* path);
  const char* GetPath() const { return path_.CStr(); }
  // The profile file's path (a new profile's is "<save folder>Player\Player.PLR" until one
  // is set) and its folder with the trailing separator; 0, or -1 for a missing buffer, a
  // size below 1 or a text that does not fit.
  int GetFilePath(char* out, size_t size) const;
  int GetProfileFolder(char* out, size_t size) const;
  // The track the profile races on: the scene list's current scene ("Oval" before one).
  const char* GetCurrentTrackName() const;
  // Set by Load from the file's state: the file on disk is read-only.
  bool IsReadOnly() const { return readOnly_; }

  // Reads the profile file into the keys and applies what they say; 0, or -1 when the file
  // cannot be opened (every key then keeps its value).
  int Load();
  // Writes the profile file through a temporary file renamed over it; 0, or -1 when the
  // old file was kept because the new one could not be written completely.
  int Save();

  // The file's text: the header, then every key in order. False when a write failed.
  bool WriteProfileText(DataFile& file);
  // Reads every key from the open file; returns how many were found.
  int ReadProfileKeys(DataFile& file);

  // Lines of the header, each kHeaderWidth characters plus a line feed.
  static constexpr int kHeaderLines = 10;
  static constexpr int kHeaderWidth = 67;

  // --- Settings presets (player/presets.cpp) ------------------------------------------
  // What the presets take from the machine: the configuration's OBJDETAIL, TEXDETAIL,
  // CPURATING and SYSTEMRAM and the input layer's two controller flags (a controller in
  // slot JOY1, one in JOY2).
  struct Machine {
    int objectDetail = 1;
    int textureDetail = 1;
    int cpuRating = 1;
    int systemRam = 0;
    bool firstController = false;
    bool secondController = false;
    // The running game's configuration and input layer.
    static Machine Current();
    // The controls preset of the connected controller: 2 with a controller in JOY1, else
    // 3 with one in JOY2 when `withSecond`, else 1.
    int ControllerKind(bool withSecond) const;
  };

  // Each reads its selector key and writes its group of keys, every value clamped.
  // "Difficulty" 1..5 (0 leaves the keys; outside 0..5 it becomes 0).
  void ApplyDifficultyPreset();
  // "Basic Rules" 1 or 2 for the practice, quick-race and grand-prix keys (0: nothing).
  void ApplyRulesPreset();
  // Stores `kind` (clamped) as "Basic Controls"; kinds 1 keyboard, 2 first controller and
  // 3 second controller set the bindings and "Speed Sensitive Steering", 0 changes nothing.
  void ApplyControlsPreset(int kind);
  // "Basic Display" 1..4, then the rules of the machine's CPURATING, TEXDETAIL and SYSTEMRAM.
  void ApplyDisplayPreset() { ApplyDisplayPreset(Machine::Current()); }
  void ApplyDisplayPreset(const Machine& machine);
  // "Basic Audio" 1..3.
  void ApplyAudioPreset();
  // "FFB Device Type" 0..3 (none, wheel, stick, rumble pad), the springs included.
  void ApplyForceFeedbackPreset();
  // A new profile's presets from the machine: without `detect` only "Basic Controls" 1,
  // with it the controls preset of the connected controller; then "Basic Display" and
  // "Basic Audio" from the configuration (when not 0), and the force-feedback, difficulty,
  // rules, display and audio presets.
  void ApplyHardwarePresets(bool detect) { ApplyHardwarePresets(detect, Machine::Current()); }
  void ApplyHardwarePresets(bool detect, const Machine& machine);

  // Steps of Load and Save that other parts of the profile fill in: the selection of the
  // stored game mode, and the championship history's and career season's files in the
  // profile folder.
  void SelectGameMode() {}
  void LoadChampionshipHistory() {}
  void SaveChampionshipHistory() {}
  void LoadCareerSeason() {}
  void SaveCareerSeason() {}

  // --- Derived values -----------------------------------------------------------------
  // The vehicle class filter ("Allowed Vehicles") of a game mode ("" outside 0..8).
  const char* GetVehicleFilter(int gameMode) const;
  // The folder of "Scene File": its text up to and including the last separator ("" when
  // it has none), cut to size - 1 characters.
  void GetSceneFolder(char* out, size_t size) const;
  // The player's name, at most size-1 characters.
  void GetProfileName(char* out, size_t size) const;

  // --- Driving aids ---------------------------------------------------------------------
  // The twelve aids by index, in this order: "Throttle Control", "Antilock Brakes",
  // "Stability Control", "Shift Mode", "Auto Clutch", "Invulnerability", "Opposite Lock",
  // "Steering Help", "Brake Help", "Spin Recovery", "Autopit", "Auto Pace Lap".
  static constexpr int kDrivingAids = 12;
  // Whether the player may change aid `aid` in the current game mode ("Settings Type"): in
  // multiplayer (5) bit `aid` of "Multi Allowed Aids", in the driving school (6) bit `aid`
  // of "School Allowed Aids" (bit numbers taken modulo 32); in every other mode always.
  bool IsDrivingAidAllowed(int aid) const;
  // The value of aid `aid` (0..11; 0 outside), and its clamping setter (nothing outside).
  int GetDrivingAid(int aid) const;
  void SetDrivingAid(int aid, int value);

  static constexpr size_t kProfileNameSize = 64;

 private:
  bool playerless_ = false;
  bool readOnly_ = false;
  DynString path_;
  // The profile's name; no key holds it (the profile file is named after it).
  char profileName_[kProfileNameSize] = "Player";
};

PlayerFile& GetPlayerFile();

// PlayerFile: the player profile (.PLR) with every game, graphics, sound, control and
// multiplayer option. Its keys (player/profile_keys.h) are named members grouped by the
// file's sections; readers use them directly and write through their clamping setters.
// The profile file is a text file: a header of ten comment lines, then every key in
// registration order (docs/profile-file.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "player/career_history.h"
#include "player/profile_keys.h"

class DataFile;
class VehicleSlot;

class PlayerFile : public PlayerFileKeys {
 public:
  PlayerFile() = default;

  // --- Command line ---------------------------------------------------------------
  // "playerno" anywhere in the line, case ignored, makes races run without a local car;
  // "+gentelem" makes DynMan write the telemetry channel files.
  void ParseCommandLine(const char* commandLine);
  bool IsPlayerless() const { return playerless_; }
  void SetPlayerless(bool on) { playerless_ = on; }

  // --- Lifecycle ------------------------------------------------------------------
  // Enter keeps the first vehicle slot, translates the quick-chat defaults and loads the
  // newest profile (or creates "Player"); LoadFirstProfile's result.
  int Enter();
  // Saves and loads the profile again after the front end: 1 when the load fails (the game
  // quits), else 0.
  int Setup();
  void Restart();
  // Saves the profile after each session.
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
  int GetMessageLoopSleep() const;

  // --- Profiles on disk ------------------------------------------------------------------
  // Every profile lives in its own folder under the save folder: "<save><name>\" holds
  // "<name>.PLR", "Championship.bch", "Career.ini" and the "Settings" folder.
  //
  // Opens the newest "*.PLR" under the save folder (subfolders included); with none,
  // creates "Player", loads it and sets both new-profile flags. Load's result.
  int LoadFirstProfile();
  // Stores `path` and loads it. A text that does not contain the save folder (case
  // ignored) is a profile name and becomes that profile's file path; a name that is not a
  // safe profile name (IsSafeProfileName) gives no path and the load fails (-1).
  int Open(const char* path);
  // A new profile `name` with every key at its default and the presets of this machine,
  // its folders made and its file saved. 0, or -1 (nothing made) for an unsafe name.
  int Create(const char* name);
  // A name that stays inside its own folder under the save folder: not empty, not "." or
  // "..", and without "\", "/" or ":".
  static bool IsSafeProfileName(const char* name);
  // The file path of profile `name` ("<save><name>\<name>.PLR").
  static std::string ProfileFilePath(const char* name);

  // The new-profile flags (0: the front end's first screen, 1: its profile screen, 2: the
  // made profile is a stand-in nobody has driven with, which the first profile the player
  // adds replaces), set when Enter found no profile and created one. TakeNewProfileFlag
  // tests and clears.
  static constexpr int kNewProfileFlags = 3;
  static constexpr int kStandInProfileFlag = 2;
  bool IsNewProfile(int which) const;
  bool TakeNewProfileFlag(int which);

  // --- The profile file ----------------------------------------------------------------
  // --- The profile file ----------------------------------------------------------------
  // The profile file's path (a game path, stored unescaped).
  void SetPath(const char* path);
  const char* GetPath() const { return path_.CStr(); }
  // The profile file's path (before one is set, the path of the profile "Player") and its
  // folder (escaped for the file system, up to and including its last separator); 0, or -1
  // for a missing buffer, a size below 1 or a text that does not fit.
  int GetFilePath(char* out, size_t size) const;
  int GetProfileFolder(char* out, size_t size) const;
  // The profile folder followed by "Championship.bch".
  int GetChampionshipPath(char* out, size_t size) const;
  // The vehicle settings' folder inside the profile folder: "Settings" when "Player Car
  // Equal" is on, else "Settings\" and the first four characters of the vehicle file's
  // name. GetSettingsFolder is the profile folder, that and a closing backslash.
  void GetSettingsSubfolder(char* out, size_t size) const;
  int GetSettingsFolder(char* out, size_t size) const;
  // The first four characters of the name (without folder) of "Vehicle File"; false when
  // that name is empty.
  bool GetVehicleShortName(char* out, size_t size) const;
  // The name of "Vehicle File" without its folder.
  void GetVehicleFileName(char* out, size_t size) const;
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

  // An attract-mode session changes the game mode and race settings for itself only. While
  // `swap` is set it trades those values with the player's own (a second call puts both
  // back): Save writes the player's own values and Load reads the file with them in place,
  // so the file never holds the session's settings and a reload keeps them in force. An
  // empty function ends the session's hold.
  void SetSessionSettingsSwap(std::function<void()> swap) { sessionSwap_ = std::move(swap); }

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

  // --- Game modes --------------------------------------------------------------------
  // "Settings Type": 1 practice, 2 quick race, 3 grand prix, 4 championship, 5 multiplayer,
  // 6 driving school, 7 replay, 8 career; the per-mode keys' index (0 is "CURNT ").
  //
  // Makes `mode` (1..8) the current one: its race settings are copied into the "CURNT "
  // keys, "Race Session" follows practice (1) and quick race (7), and the race length is
  // applied. False for any other mode, and nothing changes.
  bool SelectGameMode(int mode);
  // The current qualifying laps, race laps and race time: 2, 5 and 15, or the current
  // scene's "SeasonRaces" values with the race's laps and time scaled by `fraction` (a
  // negative fraction: the current "Race Length"); race laps at least 3.
  void ApplyRaceLength(double fraction);
  // Copies mode `mode`'s "Allowed Vehicles", at most n characters, and terminates it at
  // position n: the buffer holds n + 1 characters. Empty outside 0..8.
  void GetAllowedVehicles(int mode, char* out, size_t n) const;
  // Before a multiplayer session: "Vehicle File" and "Paint Scheme Index" are kept in the
  // "Previous" keys; Restore puts them back when there are any and empties "Previous
  // Vehicle File".
  void SaveVehicleChoice();
  void RestoreVehicleChoice();

  // --- The championship -------------------------------------------------------------
  // Run-time only (no key, never written): the player left the monitor for the race.
  bool returnToRace = false;

  CareerHistory& GetCareerHistory() { return careerHistory_; }
  const CareerHistory& GetCareerHistory() const { return careerHistory_; }
  // Load's and Save's steps for "Championship.bch" in the profile folder; a history that
  // cannot be written keeps its old file and the profile's save goes on.
  void LoadChampionshipHistory();
  void SaveChampionshipHistory();
  // After a championship session (qualifying or race) that has run far enough to count,
  // the current season computes its standings.
  void FinishSeasonIfOver();

  // Steps of Load and Save for the career season's file in the profile folder.
  void LoadCareerSeason();
  void SaveCareerSeason();

  // --- Derived values -----------------------------------------------------------------
  // The vehicle class filter ("Allowed Vehicles") of a game mode ("" outside 0..8).
  const char* GetVehicleFilter(int gameMode) const;
  // The folder of "Scene File": its text up to and including the last separator ("" when
  // it has none), cut to size - 1 characters.
  void GetSceneFolder(char* out, size_t size) const;
  // The player's name: the network layer's multiplayer name when it has one, else the
  // profile file's name without folder and ".PLR"; at most size-1 characters.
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
  // In multiplayer (5) only: sets or clears bit `aid` (modulo 32) of "Multi Allowed Aids".
  void SetDrivingAidAllowed(int aid, bool on);
  // The value of aid `aid` (0..11; 0 outside), and its clamping setter (nothing outside).
  int GetDrivingAid(int aid) const;
  void SetDrivingAid(int aid, int value);

  // The race-grid screens' grid setting (least form, not stored: the front end's race-grid
  // screens set it): 44 starts a quick race in the season race's qualifying order. The
  // single-car setting of practice is "Private Test Day", the computer cars' paint-scheme
  // setting "AI Paint Scheme Selection".
  int raceGridSetting = 0;

  // The name of the profile Enter creates when there is none.
  static constexpr const char* kDefaultProfileName = "Player";

 private:
  // Enter's translation of the twelve quick-chat defaults.
  void TranslateQuickChats();

  bool playerless_ = false;
  bool readOnly_ = false;
  std::function<void()> sessionSwap_;
  bool newProfile_[kNewProfileFlags] = {};
  CareerHistory careerHistory_;
  DynString path_;
  // The first vehicle slot, kept at Enter.
  VehicleSlot* vehicleSlot_ = nullptr;
};

PlayerFile& GetPlayerFile();

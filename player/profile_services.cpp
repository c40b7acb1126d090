// PlayerFile services: the lifecycle calls, profiles found, created and opened under the
// save folder, the command line, the message loop's sleep, game modes and race lengths,
// the driving aids a mode allows and the vehicle choice kept around a network session.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/util/ascii.h"
#include "engine/util/data_file.h"
#include "engine/util/dir_list.h"
#include "engine/util/safe_snprintf.h"
#include "net/netcomm.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "shell/command_switch.h"
#include "shell/config.h"
#include "shell/dictionary.h"
#include "shell/game_database.h"
#include "shell/trace_log.h"
#include "vehicles/dynman.h"
#include "vehicles/scene_list.h"
#include "vehicles/setup_manager.h"

namespace {
constexpr int kPracticeMode = 1;
constexpr int kQuickRaceMode = 2;
constexpr int kMultiplayerMode = 5;
constexpr int kDrivingSchoolMode = 6;
constexpr int kLastGameMode = 8;
constexpr int kCurrent = 0;  // the "CURNT " keys
constexpr int kPracticeSession = 1;
constexpr int kRaceSession = 7;
// Folders made along a new profile's path: at most this many characters.
constexpr size_t kMaxFolderPath = 1023;
constexpr size_t kTranslationSize = 512;
constexpr int kLeastRaceLaps = 3;

// The current ("CURNT ") key takes mode `mode`'s value, clamped to its own bounds.
template <typename Key>
void CopyToCurrent(Key (&keys)[PlayerFileKeys::kGameModes], int mode) {
  keys[kCurrent].Set(keys[mode].Get());
}

// Whether `path` contains `folder`, ASCII case folded and "\\" taken as "/" (game paths
// hold both; the listing of the save folder joins with "\\").
bool ContainsFolder(const char* path, const char* folder) {
  auto fold = [](const char* text) {
    std::string out = text;
    for (char& c : out) c = c == '\\' ? '/' : AsciiLower(c);
    return out;
  };
  const std::string f = fold(folder);
  return !f.empty() && fold(path).find(f) != std::string::npos;
}

// The integer of a "SeasonRaces" value of `scene`; false when the scene has no such value.
bool SeasonRaceNumber(const char* scene, const char* key, double* value) {
  char text[64];
  if (GameDatabase::GetSeasonRaceValue(text, sizeof text, key, scene) != 0) return false;
  *value = static_cast<double>(std::strtol(text, nullptr, 10));
  return true;
}

// The key takes `value` clamped to its bounds. Clamped in double before the conversion: the
// default race time (2147483647) scaled in float would round to 2^31, which no int holds.
template <typename Key>
void SetClamped(Key& key, double value) {
  if (!std::isfinite(value)) return;
  key.Set(static_cast<int>(std::clamp(value, static_cast<double>(key.GetMin()), static_cast<double>(key.GetMax()))));
}

// The integer part of value x fraction + 0.5.
double Scaled(double value, double fraction) { return std::trunc(value * fraction + 0.5); }
}  // namespace

// --- Command line -----------------------------------------------------------------
void PlayerFile::ParseCommandLine(const char* commandLine) {
  if (commandLine == nullptr) return;
  if (FindNoCase(commandLine, "playerno") != nullptr) playerless_ = true;
  if (HasFlag(commandLine, "+gentelem")) GetDynMan().SetTelemetryState(DynMan::kTelemetryRequested);
}

// --- Lifecycle --------------------------------------------------------------------
int PlayerFile::Enter() {
  TRACE(2, "Entered PlayerFile::Enter()");
  vehicleSlot_ = GetDynMan().GetSlotById(0);
  TranslateQuickChats();
  return LoadFirstProfile();
}

int PlayerFile::Setup() {
  TRACE(2, "Entered PlayerFile::Setup()");
  TRACE(2, "About to Save PlrFile");
  Save();
  TRACE(2, "Save complete, about to Load PlrFile");
  if (Load() != 0) return 1;
  TRACE(2, "Load complete");
  return 0;
}

void PlayerFile::Restart() { TRACE(2, "Entered PlayerFile::Restart()"); }

void PlayerFile::Post() {
  TRACE(2, "Entered PlayerFile::Post()");
  Save();
}

// The profile registers its keys before the dictionary is loaded, so the chats' defaults
// are translated here, before the first profile is read (a chat the profile holds wins).
void PlayerFile::TranslateQuickChats() {
  Dictionary& dictionary = GetDictionary();
  for (KeyValueString& chat : this->chat.quickChat) {
    char translated[kTranslationSize];
    if (dictionary.Translate(chat.Get(), translated, sizeof translated) == 0) chat.Set(translated);
  }
}

int PlayerFile::GetMessageLoopSleep() const {
  const NetComm& net = GetNetComm();
  if (net.IsDedicatedServer()) return -1;
  if (net.IsNetworkGame() && net.IsHost()) return 0;
  return game.inactiveSleepTime.Get();
}

// --- Profiles on disk -------------------------------------------------------------
int PlayerFile::LoadFirstProfile() {
  DirList list;
  list.Scan("*.PLR", true, GetConfig().GetSaveDir(), false);
  list.Sort(DirList::kNewestFirst);
  if (list.First()) {
    const std::string newest = list.GetFullPath();
    return Open(newest.c_str());
  }
  Create(kDefaultProfileName);
  const int result = Open(kDefaultProfileName);
  for (bool& flag : newProfile_) flag = true;
  return result;
}

int PlayerFile::Open(const char* path) {
  if (path == nullptr) return -1;
  if (ContainsFolder(path, GetConfig().GetSaveDir())) {
    SetPath(path);
  } else if (IsSafeProfileName(path)) {
    SetPath(ProfileFilePath(path).c_str());
  } else {
    TRACE(1, "Not a profile name: %s", path);
    return -1;
  }
  return Load();
}

int PlayerFile::Create(const char* name) {
  if (!IsSafeProfileName(name)) {
    TRACE(1, "Cannot create a profile named \"%s\"", name != nullptr ? name : "");
    return -1;
  }
  ResetKeys();
  // A new player starts without the championship record of the profile loaded before.
  careerHistory_.Clear();
  SetPath(ProfileFilePath(name).c_str());

  char folder[DataFile::kNameSize];
  if (GetProfileFolder(folder, sizeof folder) == 0 && std::string(folder).size() <= kMaxFolderPath) {
    os::MakeDirectories(folder);
  }
  ApplyControlsPreset(Machine::Current().ControllerKind(false));
  SceneList& scenes = GetSceneList();
  if (scenes.GetCount() > 0) scenes.ApplyCurrent();
  driver.modificationFile.Set("");
  if (GetProfileFolder(folder, sizeof folder) == 0) {
    os::MakeDirectory((std::string(folder) + "Settings").c_str());
  }
  ApplyHardwarePresets(true);
  GetSetupManager().Reset();
  Save();
  return 0;
}

bool PlayerFile::IsNewProfile(int which) const {
  return which >= 0 && which < kNewProfileFlags && newProfile_[which];
}

bool PlayerFile::TakeNewProfileFlag(int which) {
  if (which < 0 || which >= kNewProfileFlags) return false;
  const bool was = newProfile_[which];
  newProfile_[which] = false;
  return was;
}

// --- Game modes -------------------------------------------------------------------
bool PlayerFile::SelectGameMode(int mode) {
  if (mode < kPracticeMode || mode > kLastGameMode) return false;
  game.settingsType.Set(mode);
  CopyToCurrent(mechanicalFailures.failureRate, mode);
  CopyToCurrent(raceConditions.runSessions, mode);
  CopyToCurrent(raceConditions.reconnaissance, mode);
  CopyToCurrent(raceConditions.gridWalkthrough, mode);
  CopyToCurrent(raceConditions.formationLap, mode);
  CopyToCurrent(raceConditions.unsportsmanlikeSensitivitity, mode);
  CopyToCurrent(raceConditions.flagRules, mode);
  CopyToCurrent(raceConditions.weather, mode);
  CopyToCurrent(raceConditions.ambientTempFahr, mode);
  CopyToCurrent(raceConditions.timeScaledWeather, mode);
  CopyToCurrent(game.qualifyLaps, mode);
  CopyToCurrent(game.raceLaps, mode);
  CopyToCurrent(game.raceTime, mode);
  CopyToCurrent(game.raceLength, mode);
  CopyToCurrent(game.opponents, mode);
  CopyToCurrent(game.fuelConsumptionMultiplier, mode);
  CopyToCurrent(game.tireWearMultiplier, mode);
  CopyToCurrent(game.allVehiclesEqual, mode);
  CopyToCurrent(game.speedCompensation, mode);
  if (mode == kPracticeMode) game.raceSession.Set(kPracticeSession);
  if (mode == kQuickRaceMode) game.raceSession.Set(kRaceSession);
  ApplyRaceLength(-1.0);
  return true;
}

void PlayerFile::ApplyRaceLength(double fraction) {
  game.qualifyLaps[kCurrent].Set(2);
  game.raceLaps[kCurrent].Set(5);
  game.raceTime[kCurrent].Set(15);
  if (fraction < 0.0) fraction = game.raceLength[kCurrent].Get();
  const char* scene = this->scene.sceneDescription.Get();
  double value = 0.0;
  if (SeasonRaceNumber(scene, "QualifyLaps", &value)) SetClamped(game.qualifyLaps[kCurrent], value);
  if (SeasonRaceNumber(scene, "RaceLaps", &value)) {
    KeyValueInt& laps = game.raceLaps[kCurrent];
    SetClamped(laps, value);
    SetClamped(laps, std::max(Scaled(laps.Get(), fraction), static_cast<double>(kLeastRaceLaps)));
  }
  if (SeasonRaceNumber(scene, "RaceTime", &value)) {
    KeyValueInt& time = game.raceTime[kCurrent];
    SetClamped(time, value);
    SetClamped(time, Scaled(time.Get(), fraction));
  }
}

void PlayerFile::GetAllowedVehicles(int mode, char* out, size_t n) const {
  if (out == nullptr) return;
  SafeSnprintf(out, n, "%s", mode >= 0 && mode < kGameModes ? game.allowedVehicles[mode].Get() : "");
}

// --- Driving aids and the vehicle choice ------------------------------------------
bool PlayerFile::IsDrivingAidAllowed(int aid) const {
  const int mode = game.settingsType.Get();
  const int bit = aid & 31;
  if (mode == kMultiplayerMode) return ((static_cast<uint32_t>(multiplayer.multiAllowedAids.Get()) >> bit) & 1u) != 0;
  if (mode == kDrivingSchoolMode) return ((static_cast<uint32_t>(game.schoolAllowedAids.Get()) >> bit) & 1u) != 0;
  return true;
}

void PlayerFile::SetDrivingAidAllowed(int aid, bool on) {
  if (game.settingsType.Get() != kMultiplayerMode) return;
  const uint32_t bit = 1u << (aid & 31);
  uint32_t bits = static_cast<uint32_t>(multiplayer.multiAllowedAids.Get());
  bits = on ? (bits | bit) : (bits & ~bit);
  multiplayer.multiAllowedAids.Set(static_cast<int32_t>(bits));
}

void PlayerFile::SaveVehicleChoice() {
  multiplayer.previousVehicleFile.Set(driver.vehicleFile.Get());
  char skin[16];
  SafeSnprintf(skin, sizeof skin - 1, "%d", graphics.paintSchemeIndex.Get());
  multiplayer.previousVehicleSkin.Set(skin);
}

void PlayerFile::RestoreVehicleChoice() {
  if (multiplayer.previousVehicleFile.Get()[0] == '\0') return;
  driver.vehicleFile.Set(multiplayer.previousVehicleFile.Get());
  graphics.paintSchemeIndex.Set(static_cast<int>(std::strtol(multiplayer.previousVehicleSkin.Get(), nullptr, 10)));
  multiplayer.previousVehicleFile.Set("");
}

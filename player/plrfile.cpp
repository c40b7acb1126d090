// PlayerFile: the command line, the lifecycle calls and the values derived from the keys.
#include "player/plrfile.h"

#include <cstring>

#include "audio/sound.h"
#include "audio/speech_player.h"
#include "engine/util/data_file.h"
#include "engine/util/file_names.h"
#include "engine/util/lasting_file.h"
#include "engine/util/safe_snprintf.h"
#include "net/netcomm.h"
#include "platform/os/os_path.h"
#include "shell/command_switch.h"
#include "shell/controls.h"
#include "shell/damaged_file.h"
#include "shell/game.h"
#include "shell/trace_log.h"
#include "vehicles/dynman.h"
#include "vehicles/scene_list.h"
#include "vehicles/setup_manager.h"

// Loads and saves the player profile and derives values from its keys; the profile shared by the
// whole game is created on the first call here. Load needs a path set beforehand: it applies the
// controller preset, lets the file's keys override it, and then passes the results on to the scene
// list, the vehicle count, the setup rules and the sound. Save writes a fixed header and the keys,
// then the history, season and rules. Both put the player's own settings in place of a session's
// while keys are transferred, and both leave the files alone on a dedicated server after its first
// phase.
PlayerFile& GetPlayerFile() {
  static PlayerFile profile;
  return profile;
}

// --- Controls ---------------------------------------------------------------------
namespace {
constexpr int kKeyboardPreset = 1;

// The player's own settings in place of a session's for the lifetime of the object
// (PlayerFile::SetSessionSettingsSwap).
class OwnSettingsInPlace {
 public:
  // The function trades two sets of values, so the second call, in the destructor, undoes the
  // first on every way out of the scope. An empty function makes both do nothing.
  explicit OwnSettingsInPlace(const std::function<void()>& swap) : swap_(swap) {
    if (swap_) swap_();
  }
  ~OwnSettingsInPlace() {
    if (swap_) swap_();
  }
  // A copy would run the swap once more when destroyed and leave the wrong set of values in force.
  OwnSettingsInPlace(const OwnSettingsInPlace&) = delete;
  OwnSettingsInPlace& operator=(const OwnSettingsInPlace&) = delete;

 private:
  // Held by reference: the function must outlive this object and must not be replaced meanwhile,
  // or the two calls would no longer cancel out.
  const std::function<void()>& swap_;
};
}  // namespace

void PlayerFile::ApplyPresetBindings(int preset) {
  for (int c = 0; c < kControls; ++c) {
    BindingSource source;
    if (ControlPresetSource(preset, c, &source)) controls.bindings[c].Set(source.kind, source.code);
  }
}

void PlayerFile::ResetToDefaults() {
  ResetKeys();
  // Has to follow the reset, which would otherwise overwrite these bindings.
  ApplyPresetBindings(kKeyboardPreset);
}

// --- The profile file -------------------------------------------------------------
namespace {
constexpr int kHeaderTextWidth = PlayerFile::kHeaderWidth - 4;  // between "//*" and "*"
constexpr int kMultiplayerMode = 5;
constexpr int kMaxCars = 10;
constexpr int kHeadTrackingControls = 40;

// The texts of header lines 2..9.
constexpr const char* kHeaderTexts[PlayerFile::kHeaderLines - 2] = {
    "",
    "  Player File",
    "",
    "  Edit at your own risk!",
    "",
    "  Vortrek stock-car racing simulation",
    "  Vortrek writes this file; keys it does not know are dropped",
    "",
};

// On a dedicated server the profile is only read and written in the first phase.
bool DedicatedOutsideFirstPhase() {
  return GetNetComm().IsDedicatedServer() && GetGame().GetPhase() != kPhaseEnter;
}
}  // namespace

void PlayerFile::SetPath(const char* path) {
  // A null path is stored as an empty one, for which opening the file in Load fails with -1.
  const char* text = path != nullptr ? path : "";
  // Another profile: the garage forgets the old one's rules and files.
  if (this == &GetPlayerFile() && std::strcmp(text, path_.CStr()) != 0) GetSetupManager().Reset();
  // Assigned last, because the comparison above needs the old path.
  path_.Assign(text);
}

bool PlayerFile::WriteProfileText(DataFile& file) {
  // Room for the 67 characters of a line, its line feed and the terminator.
  char border[kHeaderWidth + 2];
  std::memset(border, '*', kHeaderWidth);
  border[0] = border[1] = '/';
  border[kHeaderWidth] = '\n';
  border[kHeaderWidth + 1] = '\0';
  bool ok = file.WriteString(border);
  for (const char* text : kHeaderTexts) {
    // The text is both padded and cut to 63 characters, so each line has 3 + 63 + 1 = 67, as wide
    // as the border. With ok on the right of &&, the remaining lines are still written after a
    // failure, but the result stays false.
    ok = file.Printf("//*%-*.*s*\n", kHeaderTextWidth, kHeaderTextWidth, text) && ok;
  }
  ok = file.WriteString(border) && ok;
  return KeyList().WriteAll(file) && ok;
}

int PlayerFile::ReadProfileKeys(DataFile& file) { return KeyList().ReadAll(file); }

int PlayerFile::Load() {
  if (DedicatedOutsideFirstPhase()) {
    // The keys in memory still have to take effect for the current mode, although no file is read.
    SelectGameMode(game.settingsType.Get());
    return 0;
  }
  // The flag follows the file each time, so a writable profile opened after a read-only
  // one is not taken as read-only.
  os::FileInfo info;
  char escaped[DataFile::kNameSize];
  const bool escapedOk = SanitizePath(path_.CStr(), escaped, sizeof escaped);
  const bool infoOk = escapedOk && os::GetFileInfo(escaped, &info);
  readOnly_ = infoOk && info.readOnly;
  DataFile file;
  if (path_.Empty() || !file.OpenRead(path_.CStr(), true)) {
    TRACE(1, "Cannot open the profile %s", path_.CStr());
    return -1;
  }
  char unescaped[DataFile::kNameSize];
  // The result goes through a separate buffer, since path_ itself is the source; if it does not
  // fit, the path stays as it was.
  if (UnescapeFileName(path_.CStr(), unescaped, sizeof unescaped)) path_.Assign(unescaped);

  // Bindings the file does not hold keep the connected controller's preset.
  ApplyControlsPreset(Machine::Current().ControllerKind(false));
  int keysRead = 0;
  {
    // The scope ends right after the keys are read, so the rest of Load works with the settings of
    // a running session again.
    const OwnSettingsInPlace own(sessionSwap_);
    keysRead = ReadProfileKeys(file);
  }
  // Closed here so that the file is no longer open when KeepDamagedFile sets it aside.
  file.Close();
  // A file with bytes but not one key is no profile (random bytes, another kind of file): it
  // is kept aside before the defaults are saved over it.
  if (keysRead == 0 && infoOk && info.size > 0) KeepDamagedFile(escaped, "profile", "no profile key in it");

  // Reduces every nonzero value to 1.
  if (game.fidelityUnilateralNeutralizer.Get() != 0) game.fidelityUnilateralNeutralizer.Set(1);
  // Head tracking needs the control count to be at least 40; a larger count is kept.
  if (controls.vfx3DHeadTracking.Get() != 0 &&
      controls.optionsNumControls.Get() < kHeadTrackingControls) {
    controls.optionsNumControls.Set(kHeadTrackingControls);
  }

  GetSceneList().SelectByFile(scene.sceneFile.Get());

  DynMan& dyn = GetDynMan();
  const int mode = game.settingsType.Get();
  int cars = 0;
  // The range test also protects the index into opponents. Multiplayer and unknown modes leave the
  // count at 0; the others get 1 to 10: 12 opponents and the player make 13, cut to 10, while no
  // opponents and no player still give 1.
  if (mode != kMultiplayerMode && mode >= 0 && mode < kGameModes) {
    cars = game.opponents[mode].Get() + (dyn.HasPlayer() ? 1 : 0);
    cars = cars < 1 ? 1 : (cars > kMaxCars ? kMaxCars : cars);
  }
  dyn.SetVehicleCount(cars);

  LoadChampionshipHistory();
  LoadCareerSeason();
  // Copies the mode's race settings into the current keys, so it must run after the file's keys
  // have been read.
  SelectGameMode(game.settingsType.Get());
  GetSetupManager().LoadRules();
  GetSound().SetMusicVolume(sound.musicVolume.Get());
  GetSpeechPlayer().StopAll();
  return 0;
}

int PlayerFile::Save() {
  if (DedicatedOutsideFirstPhase()) return 0;
  // Saves made during the frame phase leave out the two progress messages; a failure is reported
  // in any phase.
  const bool traced = GetGame().GetPhase() != kPhaseFrame;
  if (traced) TRACE(2, "Attempting to save to %s", LastingTemporaryName(path_.CStr()).c_str());
  const bool ok = WriteLastingFile(path_.CStr(), [this](DataFile& file) {
    // Lives only inside the callback, so the session's values are back before the history and
    // season are saved below.
    const OwnSettingsInPlace own(sessionSwap_);
    return WriteProfileText(file);
  });
  // These run even when the profile could not be written, and their outcome does not change the
  // returned result.
  SaveChampionshipHistory();
  SaveCareerSeason();
  GetSetupManager().SaveRules();
  const int result = ok ? 0 : -1;
  if (traced) TRACE(2, "Retcode: %d for renaming to %s", result, path_.CStr());
  if (!ok) TRACE(1, "The profile %s could not be saved; the old file is kept", path_.CStr());
  return result;
}

// --- Derived values ---------------------------------------------------------------
const char* PlayerFile::GetVehicleFilter(int gameMode) const {
  if (gameMode < 0 || gameMode >= kGameModes) return "";
  return game.allowedVehicles[gameMode].Get();
}

void PlayerFile::GetSceneFolder(char* out, size_t size) const {
  if (out == nullptr || size == 0) return;
  const char* file = scene.sceneFile.Get();
  const char* last = nullptr;
  for (const char* p = file; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') last = p;
  }
  // The separator itself is included: in "Scenes\Oval\Oval.scn" the last one is at index 11, which
  // gives length 12 and the text "Scenes\Oval\". Without a separator the length is 0 and the
  // result empty.
  const size_t length = last != nullptr ? static_cast<size_t>(last - file) + 1 : 0;
  SafeSnprintf(out, size - 1, "%.*s", static_cast<int>(length), file);
}

// --- Driving aids -------------------------------------------------------------------------

int PlayerFile::GetDrivingAid(int aid) const {
  const DrivingAids& a = drivingAids;
  switch (aid) {
    case 0: return a.throttleControl.Get();
    case 1: return a.antilockBrakes.Get();
    case 2: return a.stabilityControl.Get();
    case 3: return a.shiftMode.Get();
    // Switches are reported as 0 or 1, so callers can treat all aids as integers.
    case 4: return a.autoClutch.Get() ? 1 : 0;
    case 5: return a.invulnerability.Get() ? 1 : 0;
    case 6: return a.oppositeLock.Get() ? 1 : 0;
    case 7: return a.steeringHelp.Get();
    case 8: return a.brakeHelp.Get();
    case 9: return a.spinRecovery.Get();
    case 10: return a.autopit.Get() ? 1 : 0;
    case 11: return a.autoPaceLap.Get() ? 1 : 0;
    default: return 0;
  }
}

void PlayerFile::SetDrivingAid(int aid, int value) {
  DrivingAids& a = drivingAids;
  // The numbers must stay the same as in GetDrivingAid, and they are also the bit numbers of the
  // allowed-aids keys.
  switch (aid) {
    case 0: a.throttleControl.Set(value); break;
    case 1: a.antilockBrakes.Set(value); break;
    case 2: a.stabilityControl.Set(value); break;
    case 3: a.shiftMode.Set(value); break;
    // Any nonzero value turns a switch on: setting 2 reads back as 1.
    case 4: a.autoClutch.Set(value != 0); break;
    case 5: a.invulnerability.Set(value != 0); break;
    case 6: a.oppositeLock.Set(value != 0); break;
    case 7: a.steeringHelp.Set(value); break;
    case 8: a.brakeHelp.Set(value); break;
    case 9: a.spinRecovery.Set(value); break;
    case 10: a.autopit.Set(value != 0); break;
    case 11: a.autoPaceLap.Set(value != 0); break;
    default: break;
  }
}

// The garage setup library: folders, rules, the player's setup and each car's setup file.
#include "vehicles/setup_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/util/ascii.h"
#include "engine/util/data_file.h"
#include "engine/util/dir_list.h"
#include "engine/util/file_names.h"
#include "engine/util/lasting_file.h"
#include "engine/util/line_parser.h"
#include "engine/util/record_tree.h"
#include "engine/util/safe_snprintf.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "shell/dictionary.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "shell/trace_log.h"
#include "vehicles/dynman.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

// The longest path the library builds or reads.
constexpr size_t kPathSize = 512;

std::string Translate(const std::string& key) {
  char text[Dictionary::kSharedSize];
  GetDictionary().Translate(key.c_str(), text, sizeof text);
  return text;
}

// A game path as the file layer puts it on the disk (unsafe characters escaped below the
// known roots). Empty when it does not fit.
std::string Escaped(const std::string& path) {
  char out[kPathSize];
  return SanitizePath(path.c_str(), out, sizeof out) ? std::string(out) : std::string();
}

std::string Unescaped(const std::string& name) {
  char out[kPathSize];
  UnescapeFileName(name.c_str(), out, sizeof out);
  return out;
}

std::string ProfileFolder() {
  char folder[kPathSize];
  return GetPlayerFile().GetProfileFolder(folder, sizeof folder) == 0 ? std::string(folder) : std::string();
}

// Copies a default setup into a profile's folder as a lasting file (temporary file, sync,
// one rename), so a kill during the copy never leaves a cut setup under its name. `source`
// is a path on the disk, `target` a game path.
bool CopyDefaultSetupLasting(const std::string& source, const std::string& target) {
  FILE* in = os::OpenFile(source.c_str(), "rb");
  if (in == nullptr) return false;
  const bool ok = WriteLastingFile(target.c_str(), [in](DataFile& out) {
    char block[2048];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0) {
      if (out.Write(block, n) != n) return false;
    }
    // A read count of 0 means either the end of the file or an error; only the end may count as
    // success, or a cut copy would be kept.
    return std::ferror(in) == 0;
  });
  std::fclose(in);
  return ok;
}

void CopyOut(char* out, size_t size, const std::string& text) {
  if (out != nullptr && size > 0) SafeSnprintf(out, size - 1, "%s", text.c_str());
}

// An empty prefix matches nothing here, although it begins every text. GetDisplayName relies on
// this when no base folder is set.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return !prefix.empty() && text.size() >= prefix.size() &&
         AsciiEqualNoCase(text.substr(0, prefix.size()).c_str(), prefix.c_str());
}

// The vehicle classes of the car driven here; null without one.
const char* PlayerClasses() {
  // Null comes back both without a player slot and without a definition for its car. The rule
  // searches take null as "no class filter".
  DynMan& dyn = GetDynMan();
  VehicleSlot* slot = dyn.GetPlayerSlot();
  if (slot == nullptr) return nullptr;
  const VehicleDefinition* d = GetVehicleList().GetDefinition(slot->GetDefinitionIndex());
  return d != nullptr ? d->classes : nullptr;
}

bool OpensForReading(const std::string& path) {
  DataFile file;
  return file.OpenRead(path.c_str(), true);
}

bool IsDrivenHere(VehicleSlot& slot) { return slot.GetVehicle().GetControlMode() == kModeFullModel; }

}  // namespace

// --- SetupFileList ------------------------------------------------------------------------

bool SetupFileList::Scan() {
  base_ = ProfileFolder() + "Settings\\";
  sub_.clear();
  Refresh();
  return true;
}

bool SetupFileList::ScanFolder(const char* folder) {
  // Null reads the list's own current folder again. A separator is added when the path lacks one,
  // and both lists are emptied before the disk is asked.
  std::string path = folder != nullptr ? folder : GetFullPath();
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  folders_.clear();
  files_.clear();
  std::vector<os::FileInfo> entries;
  const bool listed = os::ListDirectory(Escaped(path).c_str(), &entries);
  for (const os::FileInfo& e : entries) {
    if (e.name == "." || e.name == "..") continue;
    (e.isDirectory ? folders_ : files_).push_back(Unescaped(e.name));
  }
  // By byte value; equal names (two escapings of one name) keep the later entry first.
  const auto byBytes = [](const std::string& a, const std::string& b) { return a < b; };
  for (std::vector<std::string>* list : {&folders_, &files_}) {
    // Reversing first lets the stable sort put the later of two equal names in front: X1, X2
    // becomes X2, X1, and the sort leaves that order alone.
    std::reverse(list->begin(), list->end());
    std::stable_sort(list->begin(), list->end(), byBytes);
  }
  // Counts every scan, including one whose folder could not be listed.
  ++scanCount_;
  return listed;
}

const char* SetupFileList::GetFolderName(int i) const {
  return i >= 0 && i < GetFolderCount() ? folders_[static_cast<size_t>(i)].c_str() : nullptr;
}

const char* SetupFileList::GetFileName(int i) const {
  return i >= 0 && i < GetFileCount() ? files_[static_cast<size_t>(i)].c_str() : nullptr;
}

bool SetupFileList::EnterFolder(const char* name) {
  char escaped[kPathSize];
  // The subfolder is stored in its escaped form. A name that cannot be escaped leaves the folder
  // as it was, yet the lists are still read again and the result is true.
  if (name != nullptr && SanitizeFileName(name, escaped, sizeof escaped)) sub_ += std::string(escaped) + "\\";
  Refresh();
  return true;
}

bool SetupFileList::GoUp() {
  if (!sub_.empty()) {
    // The path ends in a separator, so the search starts one character before it: "a\b\" is cut to
    // "a\", and "a\" to nothing. The lists keep their old contents until the next Refresh.
    const size_t cut = sub_.find_last_of('\\', sub_.size() - 2);
    sub_.resize(cut == std::string::npos || sub_.size() < 2 ? 0 : cut + 1);
  }
  return false;
}

// --- Names ------------------------------------------------------------------------------

int SetupManager::SessionClass(int sessionType) { return sessionType >= 3 && sessionType <= 5 ? 5 : 7; }

// A letter after anything but a letter becomes upper case and the other letters lower case, so
// "OLD oval_2nd" gives "Old Oval_2Nd". PrepareFolders uses this form both for folder names and as
// the key of the create actions.
std::string SetupManager::WordCase(const std::string& name) {
  std::string out = name;
  bool afterLetter = false;
  for (size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (i == 0 || (letter && !afterLetter)) out[i] = AsciiUpper(c);
    else if (letter) out[i] = AsciiLower(c);
    afterLetter = letter;
  }
  return out;
}

std::string SetupManager::SettingsFolderName(const char* track) {
  if (track == nullptr) return {};
  char value[RecordTree::kFieldSize];
  // A track without a "SettingsFolder" value, or with an empty one, uses its own name. Tracks that
  // give the same value share one folder and therefore its rules.
  if (GameDatabase::GetSeasonRaceValue(value, sizeof value, "SettingsFolder", track) == 0 && value[0] != '\0')
    return value;
  return track;
}

std::string SetupManager::CurrentSettingsFolderName() {
  return SettingsFolderName(GetPlayerFile().GetCurrentTrackName());
}

std::string SetupManager::RulesPath() {
  char file[kPathSize];
  if (GetPlayerFile().GetFilePath(file, sizeof file) != 0) return {};
  std::string path = file;
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  // A dot counts as the start of an extension only after the last separator. "a\player.plr" gives
  // "a\player.gal", while "a.b\player" keeps its folder and gives "a.b\player.gal". A path that is
  // too long comes back empty, which SaveRules takes as nowhere to write.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  path += ".gal";
  return path.size() < kMaxRulesPath ? path : std::string();
}

// The result is already a path on the disk, so callers pass it on without escaping it again.
std::string SetupManager::TemporaryPath() { return Escaped(ProfileFolder() + kTemporaryName); }

// --- Folders and default setups ---------------------------------------------------------------

void SetupManager::PrepareFolders() {
  // Scan sets the base folder that all the paths below are built on, so it has to come first.
  files_.Scan();
  const std::string base = files_.GetBaseFolder();
  os::MakeDirectories(Escaped(base).c_str());
  const RecordNode* actions = GetGameDatabase().Find("Circuit_Settings_Folder_Create_Actions");
  const std::string saveDir = GetConfig().GetSaveDir();
  SceneList& scenes = GetSceneList();
  for (int i = 0; i < scenes.GetCount(); ++i) {
    const std::string settingsName = SettingsFolderName(scenes.GetEntry(i)->name);
    const std::string cased = WordCase(settingsName);
    const std::string folder = base + Translate(cased);
    const std::string onDisk = Escaped(folder);
    // Default setups are copied only into a folder made in this run. A folder that already exists
    // is left alone, so setups the player deleted or changed there are not brought back.
    if (onDisk.empty() || os::DirectoryExists(onDisk.c_str())) continue;
    if (!os::MakeDirectory(onDisk.c_str())) {
      TRACE(1, "Could not create the setup folder %s", folder.c_str());
      continue;
    }
    // The actions are found under the word-cased name before translation; the folder on the disk
    // carries the translated one.
    const RecordNode* track = actions != nullptr ? actions->FindChild(cased.c_str()) : nullptr;
    for (int c = 0; track != nullptr && c < track->CountChildren(); ++c) {
      const RecordNode* action = track->ChildAt(c);
      const bool isDefault = AsciiEqualNoCase(action->GetName(), "Default");
      if (!isDefault && !AsciiEqualNoCase(action->GetName(), "Copy")) continue;
      const std::string value = action->GetValue();
      // Only the value's file name: a value naming folders or ".." never lands outside.
      const size_t slash = value.find_last_of("\\/");
      std::string name = slash == std::string::npos ? value : value.substr(slash + 1);
      const char* svm = FindNoCase(name.c_str(), ".svm");
      // The extension is cut off so that the bare name can be translated; it is added again
      // afterwards. The offset is taken from the pointer before the resize changes the string.
      if (svm != nullptr) name.resize(static_cast<size_t>(svm - name.c_str()));
      if (name.empty() || name == "." || name == "..") continue;
      const std::string target = folder + "\\" + Translate(name) + ".svm";
      // The source keeps any folders named in the value, while the target uses only its file name.
      const std::string source = Escaped(saveDir + value);
      const std::string targetOnDisk = Escaped(target);
      // The copy takes the target as a game path, not in its escaped form; the escaped form serves
      // here only to show that the path fits.
      if (source.empty() || targetOnDisk.empty() || !CopyDefaultSetupLasting(source, target)) {
        TRACE(2, "No default setup %s for %s", value.c_str(), folder.c_str());
        continue;
      }
      // The rule is stored under the settings folder name, not the scene name, because FindRule
      // compares against that. A "Copy" action brings the file without making a rule.
      if (isDefault) AddRule(target.c_str(), settingsName.c_str());
    }
  }
  os::FlushPathCache();
  files_.Refresh();
  // The current track's folder as it was named when made: word-cased, then translated.
  const std::string current = Translate(WordCase(CurrentSettingsFolderName()));
  for (int i = 0; i < files_.GetFolderCount(); ++i) {
    if (AsciiEqualNoCase(files_.GetFolderName(i), current.c_str())) {
      // Entering the folder rebuilds the list being walked, so the loop must stop here.
      files_.EnterFolder(files_.GetFolderName(i));
      break;
    }
  }
  files_.Refresh();
}

int SetupManager::GetDefaultSetup(char* out, size_t size) const {
  CopyOut(out, size, "");
  const RecordNode* actions = GetGameDatabase().Find("Circuit_Settings_Folder_Create_Actions");
  const RecordNode* track = actions != nullptr ? actions->FindChild(CurrentSettingsFolderName().c_str()) : nullptr;
  const RecordNode* value = nullptr;
  // "AI" is preferred and "Default" stands in only when there is no "AI" record at all. An "AI"
  // record without a value gives 1 and an empty path, even if a "Default" exists.
  if (track != nullptr) value = track->FindChild("AI");
  if (track != nullptr && value == nullptr) value = track->FindChild("Default");
  if (value == nullptr || !value->HasValue()) return 1;
  CopyOut(out, size, std::string(GetConfig().GetSaveDir()) + value->GetValue());
  return 0;
}

// --- Each car's setup ----------------------------------------------------------------------

void SetupManager::ChooseForCars() {
  DynMan& dyn = GetDynMan();
  const bool ownSetups = GetPlayerFile().game.vehicleSpecificAISetups.Get();
  const std::string track = CurrentSettingsFolderName();
  const char* kind = SessionClass(GetGame().GetSession()) == 5 ? ".qual" : ".race";
  char fallback[kPathSize];
  // The result needs no check: on failure the text is empty, and a car with nothing better gets
  // that empty path.
  GetDefaultSetup(fallback, sizeof fallback);
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    VehicleSlot* slot = dyn.GetListEntry(i);
    // The car driven here is left to ChooseForSlot, which works on a temporary copy.
    if (slot == nullptr || IsDrivenHere(*slot)) continue;
    std::string chosen = fallback;
    if (ownSetups) {
      std::string folder = slot->GetVehicleFile();
      const size_t slash = folder.find_last_of("\\/");
      // Keeps the separator at the end so names can be appended directly; a file without a folder
      // gives an empty prefix.
      folder.resize(slash == std::string::npos ? 0 : slash + 1);
      // From the most specific to the most general: in a class 5 session on "Oval" the tries are
      // "Oval.qual.svm", "Oval.svm" and "ai.svm". The first that opens wins.
      for (const std::string& name : {track + kind + ".svm", track + ".svm", std::string("ai.svm")}) {
        if (OpensForReading(folder + name)) {
          chosen = folder + name;
          break;
        }
      }
    }
    slot->SetSetupFile(chosen.c_str());
  }
}

void SetupManager::ChooseForSlot(int index) {
  VehicleSlot* slot = GetDynMan().GetListEntry(index);
  if (slot == nullptr) return;
  // A car that is not driven here gets the default setup, and neither the rules nor the temporary
  // file are touched.
  if (!IsDrivenHere(*slot)) {
    char path[kPathSize];
    GetDefaultSetup(path, sizeof path);
    slot->SetSetupFile(path);
    return;
  }
  temporary_ = TemporaryPath();
  // Removed first, so that without a rule, or after a failed copy, a leftover from an earlier
  // choice is not loaded as this car's setup.
  DeleteFileForced(temporary_.c_str());
  char rule[kPathSize];
  std::string file;
  if (FindRule(rule, sizeof rule) == 0 && rule[0] != '\0') {
    file = rule;
    if (!CopyFileData(Escaped(file).c_str(), temporary_.c_str())) {
      TRACE(1, "Could not copy the setup %s; its auto-load rule is forgotten", file.c_str());
      ForgetFile(file.c_str());
      file.clear();
    }
  }
  os::FlushPathCache();
  // The name shown is that of the original file, while the slot and the load use the temporary
  // copy. Loading without remembering keeps the temporary path out of both the shown name and the
  // rules.
  current_ = file;
  slot->SetSetupFile(temporary_.c_str());
  Load(temporary_.c_str(), false);
}

void SetupManager::ChooseForPlayer(int index) {
  // An index outside the list range means every listed car, not an error.
  if (index >= 0 && index < DynMan::kListSize) {
    ChooseForSlot(index);
    return;
  }
  for (int i = 0; i < GetDynMan().GetVehicleCount(); ++i) ChooseForSlot(i);
}

void SetupManager::ChooseForCommId(int commId) {
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    const VehicleSlot* slot = dyn.GetListEntry(i);
    if (slot != nullptr && slot->GetCommId() == commId) {
      ChooseForSlot(i);
      return;
    }
  }
}

// --- Rules ---------------------------------------------------------------------------------

int SetupManager::FindRule(char* out, size_t size) {
  EnsureRules();
  CopyOut(out, size, "");
  const char* classes = PlayerClasses();
  const int session = SessionClass(GetGame().GetSession());
  const std::string track = CurrentSettingsFolderName();
  const AutoLoadEntry* result = nullptr;
  for (const AutoLoadEntry& rule : rules_) {
    if (!AsciiEqualNoCase(rule.track.c_str(), track.c_str())) continue;
    // The class filter applies only when both sides name classes, so a rule without classes fits
    // any car.
    if (classes != nullptr && !rule.classes.empty() && !AsciiEqualNoCase(rule.classes.c_str(), classes)) continue;
    if (result == nullptr) result = &rule;
    if (result->session != session && rule.session == session) {
      result = &rule;
      break;
    }
  }
  if (result == nullptr) return 1;
  CopyOut(out, size, result->file);
  return 0;
}

int SetupManager::AddRule(const char* file, const char* track) {
  EnsureRules();
  const std::string name = track != nullptr ? std::string(track) : CurrentSettingsFolderName();
  const char* classes = PlayerClasses();
  const std::string text = file != nullptr ? file : "";
  AutoLoadEntry* found = nullptr;
  for (AutoLoadEntry& rule : rules_) {
    if (!AsciiEqualNoCase(rule.track.c_str(), name.c_str())) continue;
    // The session plays no part in this search. The first rule for the track and class gets the
    // new file and keeps the session it was made with.
    if (classes == nullptr || rule.classes.empty() || AsciiEqualNoCase(rule.classes.c_str(), classes)) {
      found = &rule;
      break;
    }
  }
  if (found != nullptr) {
    found->file = text;
    found->classes = classes != nullptr ? classes : "";
  } else {
    // Only a new rule takes the current session class.
    rules_.push_back({name, classes != nullptr ? classes : "", SessionClass(GetGame().GetSession()), text});
  }
  found_ = text;
  SaveRules();
  return 0;
}

void SetupManager::ForgetFile(const char* file) {
  if (file == nullptr) return;
  EnsureRules();
  const size_t before = rules_.size();
  // The removal moves strings about inside the list, so `file` must not point into one of the
  // rules.
  rules_.erase(std::remove_if(rules_.begin(), rules_.end(),
                              [file](const AutoLoadEntry& r) { return AsciiEqualNoCase(r.file.c_str(), file); }),
               rules_.end());
  if (AsciiEqualNoCase(found_.c_str(), file)) found_.clear();
  // The rules file is written only when a rule was really removed.
  if (rules_.size() != before) SaveRules();
}

// ReadRules must be able to read this text back, so a key added here needs a matching branch
// there.
std::string SetupManager::RulesText(const std::vector<AutoLoadEntry>& rules) {
  std::string text;
  for (const AutoLoadEntry& r : rules) {
    text += "AutoLoadEntry\n{\n";
    text += "  Track=\"" + r.track + "\"\n";
    text += "  Classes=\"" + r.classes + "\"\n";
    text += "  Session=" + std::to_string(r.session) + "\n";
    text += "  File=\"" + r.file + "\"\n";
    text += "}\n\n";
  }
  return text;
}

std::vector<AutoLoadEntry> SetupManager::ReadRules(const char* path) {
  std::vector<AutoLoadEntry> rules;
  DataFile file;
  if (path == nullptr || path[0] == '\0' || !file.OpenRead(path, true)) return rules;
  LineParser parser;
  bool inBlock = false;
  while (file.ReadLine(parser.RawLine(), LineParser::kLineSize) != nullptr) {
    const int kind = parser.Prepare();
    // The line is compared after Prepare has worked on it, with the keys in upper case, although
    // RulesText writes them in mixed case. Each such line starts a new rule, even if the previous
    // block was not closed.
    if (std::strcmp(parser.RawLine(), "AUTOLOADENTRY") == 0) {
      rules.emplace_back();
      inBlock = true;
      continue;
    }
    if (!inBlock) continue;
    if (kind == LineParser::kCloseBrace) {
      inBlock = false;
      continue;
    }
    // A key absent from the block leaves that field at its default. A line matching none of the
    // keys, such as the opening brace, is passed over.
    AutoLoadEntry& rule = rules.back();
    char value[LineParser::kLineSize];
    int session = 0;
    if (parser.GetQuoted("TRACK", value, sizeof value)) rule.track = value;
    else if (parser.GetQuoted("CLASSES", value, sizeof value)) rule.classes = value;
    else if (parser.GetQuoted("FILE", value, sizeof value)) rule.file = value;
    else if (parser.GetInts("SESSION", &session)) rule.session = session;
  }
  return rules;
}

void SetupManager::LoadRules() {
  rules_ = ReadRules(RulesPath().c_str());
  // Set even when no file was found, so a missing file counts as an empty list and is not looked
  // for at each call.
  rulesLoaded_ = true;
}

void SetupManager::SaveRules() {
  // Rules never read would be lost by writing the empty list over them.
  EnsureRules();
  const std::string path = RulesPath();
  if (path.empty()) return;
  const std::string text = RulesText(rules_);
  const bool ok = WriteLastingFile(path.c_str(), [&text](DataFile& file) {
    return file.Write(text.data(), text.size()) == text.size();
  });
  if (!ok) TRACE(1, "Could not write the auto-load rules %s; the old file is kept", path.c_str());
}

// Forgets the state in memory without writing anything. With the loaded mark cleared, the rules
// are read afresh at the next need, from the path the player file gives then.
void SetupManager::Reset() {
  rules_.clear();
  rulesLoaded_ = false;
  current_.clear();
  found_.clear();
  temporary_.clear();
}

// --- The player's setup ------------------------------------------------------------------------

int SetupManager::Load(const char* file, bool remember) {
  VehicleSlot* slot = GetDynMan().GetPlayerSlot();
  if (slot == nullptr || !IsDrivenHere(*slot)) return 1;
  const VehicleDefinition* definition = GetVehicleList().GetDefinition(slot->GetDefinitionIndex());
  if (definition == nullptr || definition->physicsFile.empty()) return 1;
  const char* physics = definition->physicsFile.c_str();
  VehicleSetup& setup = GetVehicleSetup();
  VehicleDescription& description = GetVehicleDescription();
  setup.SetUnits(GetPlayerFile().game.measurementUnits.Get());
  // The car's own file is read first and the setup over it, so values the setup does not name stay
  // at the car's defaults.
  if (description.Load(physics, setup, VehicleDescription::kVehicleFile) != 0) return 1;
  // The sliders centre on the car's own defaults, not on the file read over them.
  setup.StoreBaseline();
  // When the setup file cannot be read, the result is 1 but the car's defaults are already in
  // place, and the previous setup is gone.
  const bool read = description.Load(file, setup, VehicleDescription::kSetupFile) == 0;
  if (read) {
    setup.modified = false;
    if (remember && file != nullptr) {
      current_ = file;
      const std::string temporary = TemporaryPath();
      // Keeps the temporary file in step with the remembered one, except when they are the same
      // file, which must not be copied onto itself.
      if (!AsciiEqualNoCase(Escaped(file).c_str(), temporary.c_str()))
        CopyFileData(Escaped(file).c_str(), temporary.c_str());
      AddRule(file);
    }
  }
  // Runs after a failed read as well, since the car's defaults have changed the values by then.
  setup.EstimatePerformance();
  return read ? 0 : 1;
}

int SetupManager::Save(const char* file, bool remember) {
  // Always written: "save as" of an unchanged setup must still make the file.
  if (GetVehicleSetup().Write(file, 1) != 0) return 1;
  if (remember && file != nullptr) {
    current_ = file;
    AddRule(file);
  }
  return 0;
}

int SetupManager::SaveTemporary() {
  VehicleSetup& setup = GetVehicleSetup();
  // The flag is put back after the write, because a temporary copy does not count as saving: the
  // setup must still show as modified.
  const bool modified = setup.modified;
  const int result = setup.Write(TemporaryPath().c_str(), 1);
  setup.modified = modified;
  return result == 0 ? 0 : 1;
}

void SetupManager::GetDisplayName(char* out, size_t size, bool* modified) const {
  if (modified != nullptr) *modified = false;
  if (out == nullptr || size == 0) return;
  std::string name = current_;
  const std::string& base = files_.GetBaseFolder();
  // Below the base folder the subfolder stays in the name, so "Oval\fast.svm" shows as
  // "Oval\fast". A file from elsewhere shows only its own name.
  if (StartsWithNoCase(name, base)) {
    name = name.substr(base.size());
  } else {
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name = name.substr(slash + 1);
  }
  name = Unescaped(name);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  // With no setup remembered, a dash stands in for the name.
  if (name.empty()) name = " - ";
  if (GetVehicleSetup().modified) {
    // The star is left off when the buffer has no room for it; the flag still reports the change.
    if (name.size() + 1 < size) name += "*";
    if (modified != nullptr) *modified = true;
  }
  CopyOut(out, size, name);
}

SetupManager& GetSetupManager() {
  static SetupManager manager;
  return manager;
}

// The list belongs to the manager, so a folder entered by PrepareFolders is the one that callers
// see here.
SetupFileList& GetSetupFileList() { return GetSetupManager().GetFileList(); }

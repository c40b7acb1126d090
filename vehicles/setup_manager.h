// The garage setup library: the setup folders of the profile ("Settings\" with one folder per
// track) and their browser, the auto-load rules (".gal" beside the profile), the current
// setup of the car driven here with its load and save, and each car's setup file for a
// session.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The browser of the setup folders: the base folder "Settings\" in the profile folder and
// the sub-folder below it (escaped, each component followed by a backslash).
class SetupFileList {
 public:
  // Base = the profile's "Settings\" folder, sub-folder empty, rescanned. True.
  bool Scan();
  // Rescans the current folder.
  bool Refresh() { return ScanFolder(nullptr); }
  // Lists the folder (null: base + sub-folder): its folders and its files, names unescaped,
  // each list sorted by byte value. False when the folder cannot be read (both lists empty).
  bool ScanFolder(const char* folder);

  // Entry i, null when out of range.
  const char* GetFolderName(int i) const;
  const char* GetFileName(int i) const;
  int GetFolderCount() const { return static_cast<int>(folders_.size()); }
  int GetFileCount() const { return static_cast<int>(files_.size()); }
  int GetScanCount() const { return scanCount_; }

  const std::string& GetBaseFolder() const { return base_; }
  // Base + sub-folder.
  std::string GetFullPath() const { return base_ + sub_; }
  const std::string& GetSubFolder() const { return sub_; }
  bool IsAtTop() const { return sub_.empty(); }
  // Appends the escaped name and a backslash to the sub-folder and rescans. True.
  bool EnterFolder(const char* name);
  // Drops the sub-folder's last component. Returns false in every case, as callers expect.
  bool GoUp();

 private:
  std::string base_;
  std::string sub_;
  int32_t scanCount_ = 0;
  std::vector<std::string> folders_;
  std::vector<std::string> files_;
};

// One auto-load rule: the setup file to load on a track for a vehicle class and a session
// class.
struct AutoLoadEntry {
  std::string track;    // the track's settings-folder name
  std::string classes;  // the classes of the car it was made for; empty matches any
  int32_t session = 7;  // 5 qualifying-type, 7 race-type
  std::string file;     // full path of the setup file
};

class SetupManager {
 public:
  static constexpr char kTemporaryName[] = "tempGarage.svm";
  // Rules files whose path would be this long or longer are not used.
  static constexpr size_t kMaxRulesPath = 256;

  // Session class of a session type: practice 3, practice 4 and qualifying are 5, every
  // other session 7.
  static int SessionClass(int sessionType);
  // First character upper case; a later letter lower case after a letter, else upper case.
  static std::string WordCase(const std::string& name);
  // The track's "SettingsFolder" of its season-race entry, else the track name.
  static std::string SettingsFolderName(const char* track);
  // The settings-folder name of the profile's current track.
  static std::string CurrentSettingsFolderName();

  // DynMan's Init: the library's folders (with the default setups of a new track folder)
  // and the browser on the current track's folder.
  void PrepareFolders();
  // The game database's default setup of the current track ("AI", else "Default") joined to
  // the save folder; 0, or an empty text and 1 without one.
  int GetDefaultSetup(char* out, size_t size) const;
  // DynMan's Restart: the setup file of every in-use car not driven here.
  void ChooseForCars();
  // DynMan's Init: the setup of the slot at `index` of the in-use list (every slot when the
  // index lies outside it): the car driven here loads the auto-load rule's file through the
  // temporary copy, the others get the default setup.
  void ChooseForPlayer(int index);
  // The network layer: ChooseForPlayer for the in-use slot with that comm id.
  void ChooseForCommId(int commId);

  // The rule's file for the current track, car and session; 0, or an empty text and 1.
  int FindRule(char* out, size_t size);
  // Points the current track's (or `track`'s) rule for this car at `file`, or adds one, and
  // writes the rules. 0.
  int AddRule(const char* file, const char* track = nullptr);
  // Removes every rule naming `file` (case ignored) and writes the rules.
  void ForgetFile(const char* file);

  // Loads the car driven here: the .hdv, the baseline from its defaults, then `file` over
  // it; the estimates afterwards. 0, or 1 (no car here, no physics file, no setup file).
  int Load(const char* file, bool remember);
  // Writes the global setup to `file` (always, modified or not); 0, or 1 on failure.
  int Save(const char* file, bool remember);
  // Writes the global setup to the temporary file, keeping its modified flag. 0 or 1.
  int SaveTemporary();
  // The current setup's name for the garage: below the base folder or without folder,
  // unescaped, without extension (" - " when empty), "*" appended when modified.
  void GetDisplayName(char* out, size_t size, bool* modified) const;

  // The rules of the profile's ".gal" file (none when there is no file), and their writer.
  void LoadRules();
  void SaveRules();
  // The profile was replaced: everything is forgotten; the rules are read again when used.
  void Reset();

  // The ".gal" path of the current profile; empty when it would be too long.
  static std::string RulesPath();
  // "tempGarage.svm" in the profile folder.
  static std::string TemporaryPath();

  SetupFileList& GetFileList() { return files_; }
  std::vector<AutoLoadEntry>& GetRules() { return rules_; }
  const std::string& GetCurrentFile() const { return current_; }
  void SetCurrentFile(const std::string& file) { current_ = file; }
  const std::string& GetFoundFile() const { return found_; }
  bool AreRulesLoaded() const { return rulesLoaded_; }

  // The rules' text as SaveRules writes it; the reader of a text (fuzz target).
  static std::string RulesText(const std::vector<AutoLoadEntry>& rules);
  static std::vector<AutoLoadEntry> ReadRules(const char* path);

 private:
  void EnsureRules() {
    if (!rulesLoaded_) LoadRules();
  }
  // Gives a slot its setup file: the car driven here through the rules, the others the
  // default setup.
  void ChooseForSlot(int index);

  SetupFileList files_;
  std::string temporary_;
  std::string current_;
  std::string found_;
  bool rulesLoaded_ = false;
  std::vector<AutoLoadEntry> rules_;
};

SetupManager& GetSetupManager();
SetupFileList& GetSetupFileList();

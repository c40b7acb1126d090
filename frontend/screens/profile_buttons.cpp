// The profile screens' buttons (adding, deleting, locale, forced popup) and the icon box.
#include "frontend/screens/profile_buttons.h"

#include <strings.h>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/util/data_file.h"
#include "engine/util/dir_list.h"
#include "engine/util/file_names.h"
#include "shell/trace_log.h"
#include "frontend/screens/text_inputs.h"
#include "frontend/toolkit/delete_folder_tree.h"
#include "frontend/toolkit/options.h"
#include "frontend/toolkit/screen_manager.h"
#include "frontend/toolkit/text_label.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "shell/dictionary.h"
#include "vehicles/setup_manager.h"

namespace {

constexpr const char* kPlaceholderProfile = "PlayerNameNeverUsed";
constexpr const char* kReservedName = "_createACar";
constexpr const char* kDefaultIcon = "ProfileIcon_DFT.bmp";
constexpr const char* kProfileIcon = "ProfileIcon.bmp";
constexpr size_t kMessageSize = 512;

// The base name of a listed profile file: its escapes undone, without ".PLR".
std::string ProfileBaseName(const char* fileName) {
  char name[256] = {};
  UnescapeFileName(fileName, name, sizeof name);
  if (char* dot = std::strrchr(name, '.')) *dot = '\0';
  return name;
}

// The translation of `key` (the key itself without one).
std::string Translated(const char* key) {
  char text[kMessageSize] = {};
  GetDictionary().Translate(key, text, sizeof text);
  return text;
}

// The profile folder of the current profile without its closing separator ("" on failure).
std::string CurrentProfileFolder() {
  char folder[768] = {};
  if (GetPlayerFile().GetProfileFolder(folder, sizeof folder) != 0) return std::string();
  std::string s = folder;
  const size_t cut = s.find_last_of("\\/");
  if (cut == std::string::npos) return std::string();
  s.resize(cut);
  return s;
}

// True when `folder` (a game path) lies inside the save folder and is not the save folder.
bool InsideSaveFolder(const std::string& folder) {
  std::error_code ec;
  const std::filesystem::path save =
      std::filesystem::weakly_canonical(os::ResolvePath(GetConfig().GetSaveDir()), ec);
  if (ec) return false;
  const std::filesystem::path target = std::filesystem::weakly_canonical(os::ResolvePath(folder.c_str()), ec);
  if (ec) return false;
  const std::filesystem::path relative = target.lexically_relative(save);
  if (relative.empty() || relative == ".") return false;
  const std::string first = relative.begin()->string();
  return first != ".." && first != ".";
}

// The bytes of a file (at most `limit`; false when it cannot be read or is larger).
bool ReadSmallFile(const std::string& path, size_t limit, std::string* out) {
  DataFile file;
  if (!file.OpenRead(path.c_str(), false)) return false;
  out->clear();
  char chunk[4096];
  size_t n = 0;
  while ((n = file.Read(chunk, sizeof chunk)) > 0) {
    out->append(chunk, n);
    if (out->size() > limit) return false;
  }
  return true;
}

// Icons larger than this are not compared (none of the game's comes near it).
constexpr size_t kMaxIconBytes = 4u << 20;

void BindAndRefresh(ScreenManager* manager) {
  if (manager != nullptr) manager->BindAllGizmos();
  GetOptions().RefreshScreens();
}

}  // namespace

std::string ProfileNameFromTyped(const char* typed) {
  char name[FrontEndTextBuffers::kProfileField + 2] = {};
  CopyToTextBuffer(name, FrontEndTextBuffers::kProfileField, typed);
  size_t n = std::strlen(name);
  while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\t')) name[--n] = '\0';
  if (strcasecmp(name, kReservedName) == 0) std::strcat(name, "_");
  MakeSafeName(name);
  return name;
}

bool ProfileNameTaken(const char* name) {
  DirList list;
  list.Scan("*.PLR", true, GetConfig().GetSaveDir(), false);
  for (bool more = list.First(); more; more = list.Next()) {
    const std::string base = ProfileBaseName(list.GetFileName());
    if (strcasecmp(base.c_str(), kPlaceholderProfile) == 0) continue;
    if (strcasecmp(base.c_str(), name) == 0) return true;
  }
  return false;
}

int CountProfiles() {
  DirList list;
  list.Scan("*.PLR", true, GetConfig().GetSaveDir(), false);
  return list.Count();
}

// --- Adding ----------------------------------------------------------------------------------

int AddProfileButton::Refuse(const char* message) {
  ScreenManager* manager = Manager();
  if (manager != nullptr && FriendCount() > 0) {
    if (auto* label = dynamic_cast<TextLabel*>(manager->FindGizmo(GetFriendName(0)))) {
      label->SetText(Translated(message).c_str());
    }
  }
  if (manager != nullptr) manager->GoToPage(kProfileExistsPage, false);
  return -1;
}

int AddProfileButton::Click() {
  FrontEndTextBuffers& typed = GetFrontEndTextBuffers();
  const std::string name = ProfileNameFromTyped(typed.newProfileName);
  // A name the profile cannot take would make a file named ".PLR" or a path outside the
  // save folder: refused like a taken one, nothing made.
  if (name.empty() || !PlayerFile::IsSafeProfileName(name.c_str())) return Refuse("Invalid profile name");
  if (ProfileNameTaken(name.c_str())) return Refuse("Profile already exists");

  // The details are read before the rebinding below empties their buffers.
  const std::string birthDate = typed.birthDate;
  const std::string homeTown = typed.homeTown;
  const std::string teamName = typed.teamName;

  PlayerFile& profile = GetPlayerFile();
  // The profile a first start made for want of any is only a stand-in until the player drives
  // with it: the profile the player names now takes its place instead of joining it.
  const std::string standIn = profile.TakeNewProfileFlag(PlayerFile::kStandInProfileFlag) ? CurrentProfileFolder() : "";
  // Create resets the current profile's keys in place: what changed since its last save is
  // written first. The new profile is then opened by its own name (the newest file by time
  // could be the old one, saved in the same second).
  profile.Save();
  if (profile.Create(name.c_str()) != 0) return Refuse("Invalid profile name");
  profile.Open(name.c_str());
  profile.user.birthDate.Set(birthDate.c_str());
  profile.user.homeTown.Set(homeTown.c_str());
  profile.user.teamName.Set(teamName.c_str());
  profile.Save();
  // The profile a first start asked for now exists: MAIN MENU no longer forces the popup.
  profile.TakeNewProfileFlag(1);
  if (!standIn.empty() && standIn != CurrentProfileFolder() && InsideSaveFolder(standIn)) {
    if (DeleteFolderTree(standIn.c_str())) {
      TRACE(2, "The first start's stand-in profile %s gave way to %s", standIn.c_str(), name.c_str());
    } else {
      TRACE(1, "Cannot remove the profile folder %s", standIn.c_str());
    }
  }
  ScreenManager* manager = Manager();
  if (manager != nullptr) manager->BindAllGizmos();

  const std::string folder = CurrentProfileFolder();
  const std::string icon = folder + "/" + kProfileIcon;
  const std::string source = std::string(GetConfig().GetOptionsDir()) + kDefaultIcon;
  if (!folder.empty() && !os::PathExists(icon.c_str()) && os::FileExists(source.c_str())) {
    if (!CopyFileData(source.c_str(), icon.c_str())) TRACE(1, "Cannot copy the profile icon to %s", icon.c_str());
  }
  GetOptions().RefreshScreens();
  return 0;
}

void AddProfileButton::OnFrame() {
  const std::string name = ProfileNameFromTyped(GetFrontEndTextBuffers().newProfileName);
  const bool blank = name.empty();
  if (blank != IsDisabled()) SetDisabled(blank);
  Generic_Button_Normal::OnFrame();
}

// --- Deleting --------------------------------------------------------------------------------

int DeleteProfileButton::Click() {
  const std::string folder = CurrentProfileFolder();
  if (!folder.empty()) {
    if (InsideSaveFolder(folder)) {
      // The deleted profile is not saved again: a save would write it back.
      if (!DeleteFolderTree(folder.c_str())) TRACE(1, "Cannot remove the profile folder %s", folder.c_str());
      GetSetupManager().Reset();
    } else {
      TRACE(1, "Not removing %s: it is not a profile folder of the save folder", folder.c_str());
    }
  }
  const bool none = CountProfiles() == 0;
  PlayerFile& profile = GetPlayerFile();
  // With none left this makes "Player", as at a first start, so the deleted profile cannot
  // come back with a later save.
  profile.LoadFirstProfile();
  ScreenManager* manager = Manager();
  if (none) {
    // The popup is opened here: the first start's flags are not wanted again.
    for (int which = 0; which < PlayerFile::kNewProfileFlags; ++which) profile.TakeNewProfileFlag(which);
    if (manager != nullptr) manager->GoToPage(kForcedAddProfilePage, false);
  }
  BindAndRefresh(manager);
  return none ? -1 : 0;
}

// --- Locale and forced popup -------------------------------------------------------------------

void AmericanOnlyButton::OnFrame() {
  if (strcasecmp(Translated("__OSC_LOCALE_STRING").c_str(), "American") != 0) {
    if (!IsDisabled()) SetDisabled(true);
    if (IsVisible()) SetVisible(false);
  }
  Generic_Button_Normal::OnFrame();
}

void KeyPressToClickButton::OnFrame() {
  ScreenManager* manager = Manager();
  if (manager != nullptr && GetPlayerFile().IsNewProfile(1)) {
    const int event = manager->GetMouseEvent();
    if (event == ScreenManager::kEventRelease || event == ScreenManager::kEventThirdRelease ||
        event == ScreenManager::kEventRightRelease) {
      GetPlayerFile().TakeNewProfileFlag(1);
      manager->GoToPage(kForcedAddProfilePage, false);
      return;
    }
  }
  Generic_Button_Normal::OnFrame();
}

// --- The profile icon ------------------------------------------------------------------------

void ProfileIconSpinBox::OnBindValues() {
  ClearEntries();
  files_.clear();
  DirList list;
  list.Scan("ProfileIcon*.bmp", false, GetConfig().GetOptionsDir(), true);
  list.Sort(DirList::kNameAscending);
  for (bool more = list.First(); more; more = list.Next()) {
    const std::string name = list.GetFileName();
    if (strcasecmp(name.c_str(), kDefaultIcon) == 0) {
      files_.insert(files_.begin(), name);
    } else {
      files_.push_back(name);
    }
  }
  for (const std::string& file : files_) AddEntry(file.substr(0, file.rfind('.')).c_str());
  SetEntryCount(static_cast<int32_t>(files_.size()));

  // The entry whose picture the profile's icon is, else the default.
  int32_t current = 0;
  std::string icon;
  const std::string folder = CurrentProfileFolder();
  if (!folder.empty() && ReadSmallFile(folder + "/" + kProfileIcon, kMaxIconBytes, &icon)) {
    std::string picture;
    for (size_t i = 0; i < files_.size(); ++i) {
      const std::string path = std::string(GetConfig().GetOptionsDir()) + files_[i];
      if (ReadSmallFile(path, kMaxIconBytes, &picture) && picture == icon) {
        current = static_cast<int32_t>(i);
        break;
      }
    }
  }
  SetCurrentIndex(current);
  applied_ = current;
}

void ProfileIconSpinBox::ApplyCurrent() {
  const int32_t index = GetCurrentIndex();
  if (index == applied_ || index < 0 || index >= static_cast<int32_t>(files_.size())) return;
  applied_ = index;
  const std::string folder = CurrentProfileFolder();
  if (folder.empty()) return;
  const std::string source = std::string(GetConfig().GetOptionsDir()) + files_[index];
  const std::string target = folder + "/" + kProfileIcon;
  if (!CopyFileData(source.c_str(), target.c_str(), kMaxIconBytes)) TRACE(1, "Cannot copy %s to %s", source.c_str(), target.c_str());
}

void ProfileIconSpinBox::OnValueChanged(int) { ApplyCurrent(); }

// A pick from the open menu changes the entry without a step: it is applied here.
int ProfileIconSpinBox::OnFrameEnd() {
  ApplyCurrent();
  return 0;
}

Gizmo* CreateProfileIconSpinBox(const char* typeName, int typeIndex) {
  if (typeName == nullptr || strcasecmp(typeName, "APP_DropDownSpinbox_ProfileIcon") != 0) return nullptr;
  return new ProfileIconSpinBox(typeIndex);
}

Gizmo* CreateProfileButton(const char* typeName, int typeIndex) {
  if (typeName == nullptr) return nullptr;
  if (strcasecmp(typeName, "APP_Button_AddProfile") == 0) return new AddProfileButton(typeIndex);
  if (strcasecmp(typeName, "APP_Button_DeleteProfile") == 0) return new DeleteProfileButton(typeIndex);
  if (strcasecmp(typeName, "APP_Button_AmericanOnly") == 0) return new AmericanOnlyButton(typeIndex);
  if (strcasecmp(typeName, "APP_Button_KeyPressToClick") == 0) return new KeyPressToClickButton(typeIndex);
  return nullptr;
}

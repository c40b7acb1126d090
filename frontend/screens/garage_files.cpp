// The garage's setup files: the folder and file lists, the file buttons, creation by type name.
#include "frontend/screens/garage_files.h"

#include <cstring>
#include <vector>

#include "engine/util/ascii.h"
#include "engine/util/file_names.h"
#include "frontend/screens/app_type_table.h"
#include "frontend/screens/text_inputs.h"
#include "frontend/toolkit/screen_manager.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "shell/trace_log.h"
#include "vehicles/setup_manager.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle_setup.h"

namespace {

constexpr char kSetupExtension[] = ".svm";
constexpr char kGoUpRow[] = "..";
constexpr char kCurrentSetupRow[] = "CURRENT SETUP";

ScreenManager* GarageManager(const Gizmo* gizmo) {
  // A gizmo without a manager of its own falls back on the global one, which may also be null; the
  // callers check for that.
  ScreenManager* m = gizmo != nullptr ? gizmo->Manager() : nullptr;
  return m != nullptr ? m : GetScreenManager();
}

template <class T>
T* GarageUnique(const Gizmo* gizmo, int unique) {
  ScreenManager* m = GarageManager(gizmo);
  // Null without a manager, or when the gizmo under that number is of another type.
  return m != nullptr ? dynamic_cast<T*>(m->GetUniqueGizmo(unique)) : nullptr;
}

// Both lists filled again from the folder's listing.
void RefillGarageLists(const Gizmo* gizmo) {
  if (auto* folders = GarageUnique<GarageFolderList>(gizmo, kUniqueGarageFolders)) folders->Fill();
  if (auto* files = GarageUnique<GarageFileList>(gizmo, kUniqueGarageFiles)) files->Fill();
}

std::string ChosenSetupFile(const Gizmo* gizmo) {
  // The empty string means "no file chosen", and the button roles test for it before acting.
  const auto* files = GarageUnique<GarageFileList>(gizmo, kUniqueGarageFiles);
  return files != nullptr ? files->ChosenPath() : std::string();
}

// The file the typed setup name stands for ("<name>.svm", escaped, in the current folder);
// empty when nothing was typed.
std::string TypedSetupFile() {
  const char* typed = GetFrontEndTextBuffers().setupName;
  if (typed[0] == '\0') return std::string();
  // A name is a file of the current folder: separators would reach other folders.
  if (std::strpbrk(typed, "\\/:") != nullptr) {
    TRACE(1, "Not a setup file name: %s", typed);
    return std::string();
  }
  // "Wet" becomes the path of "Wet.svm" in the folder being browsed, while a name such as "Wet:2"
  // has already been refused above.
  return GarageSetupPath((std::string(typed) + kSetupExtension).c_str());
}

void GarageGoTo(const Gizmo* gizmo, const char* page) {
  if (ScreenManager* m = GarageManager(gizmo)) m->GoToPage(page, true);
}

void GarageClosePopup(const Gizmo* gizmo) {
  if (ScreenManager* m = GarageManager(gizmo)) m->DropPopups();
}

void SaveTypedSetup(const Gizmo* gizmo) {
  const std::string file = TypedSetupFile();
  if (file.empty()) return;
  // The description goes into the setup before Save is called. Afterwards the listing is read
  // again before the lists are refilled, because their rows come from that listing and not from
  // the disk.
  GetVehicleSetup().notes = GetFrontEndTextBuffers().setupDescription;
  GetSetupManager().Save(file.c_str(), true);
  GetSetupFileList().Refresh();
  RefillGarageLists(gizmo);
}

}  // namespace

bool IsGarageSetupFile(const std::string& name) {
  const size_t n = sizeof kSetupExtension - 1;
  // Compares the last four characters without regard to case, so "Wet.SVM" passes. The length
  // check comes first because a shorter name would put the pointer before its start.
  return name.size() >= n && AsciiEqualNoCase(name.c_str() + name.size() - n, kSetupExtension);
}

bool EnsureGarageListing() {
  // False means the profile has no folder to browse. The lists then stay empty and GarageSetupPath
  // returns "".
  char folder[512];
  if (GetPlayerFile().GetProfileFolder(folder, sizeof folder) != 0 || folder[0] == '\0') return false;
  // The browser still lists another profile's folders (or none) until a session prepares
  // them: it starts again at this profile's "Settings\".
  SetupFileList& files = GetSetupFileList();
  // The base folder is compared so that Scan runs only when the profile has changed. Scanning on
  // every call would throw the player out of the subfolder being browsed.
  if (files.GetBaseFolder() != std::string(folder) + "Settings\\") files.Scan();
  return true;
}

std::string GarageSetupPath(const char* name) {
  // EnsureGarageListing has to run before GetFullPath is read below, otherwise the path could
  // still lie in another profile's folder.
  if (name == nullptr || name[0] == '\0' || !EnsureGarageListing()) return std::string();
  // Room for four characters for each one of the name plus the terminator: a name of 2 gets 9. A
  // name that cannot be sanitised gives no path at all.
  std::vector<char> escaped(std::strlen(name) * 4 + 1);
  if (!SanitizeFileName(name, escaped.data(), escaped.size())) return std::string();
  // The name is joined on directly, so this relies on the folder path ending in its separator.
  return GetSetupFileList().GetFullPath() + escaped.data();
}

// --- The lists -------------------------------------------------------------------------------

void GarageFolderList::Bind() {
  Generic_SelectBox::Bind();
  Fill();
}

void GarageFolderList::Fill() {
  ClearRows();
  if (!EnsureGarageListing()) return;
  const SetupFileList& files = GetSetupFileList();
  // The ".." row appears only below the top folder, so the player cannot climb out of the settings
  // folder. OnRowSelected recognises it by its text.
  if (!files.IsAtTop()) AddRow(kGoUpRow, nullptr, nullptr, nullptr, false);
  for (int i = 0; i < files.GetFolderCount(); ++i) AddRow(files.GetFolderName(i), nullptr, nullptr, nullptr, false);
  Layout();
}

void GarageFolderList::OnRowSelected(const char* text, const char*, const char*, const char*) {
  // The row's text goes with the rows refilled below.
  const std::string chosen = text != nullptr ? text : "";
  SetupFileList& files = GetSetupFileList();
  if (chosen == kGoUpRow) {
    files.GoUp();
    files.Refresh();
  } else if (!chosen.empty()) {
    files.EnterFolder(chosen.c_str());
  }
  // Both lists show the same shared folder position, so a change of folder must refill both. An
  // empty row text changes no folder but still refills them.
  Fill();
  if (auto* list = GarageUnique<GarageFileList>(this, kUniqueGarageFiles)) list->Fill();
}

void GarageFileList::Bind() {
  Generic_SelectBox::Bind();
  Fill();
}

void GarageFileList::Fill() {
  ClearRows();
  if (!EnsureGarageListing()) return;
  const SetupFileList& files = GetSetupFileList();
  for (int i = 0; i < files.GetFileCount(); ++i) {
    const std::string name = files.GetFileName(i);
    if (!IsGarageSetupFile(name)) continue;
    // "Wet.svm" is shown as "Wet", with the full file name kept as the row's data. ChosenPath
    // builds the path from that data, so the extension keeps its spelling on disk.
    AddRow(name.substr(0, name.size() - (sizeof kSetupExtension - 1)).c_str(), nullptr, nullptr, name.c_str(), false);
  }
  Layout();
}

std::string GarageFileList::ChosenPath() const {
  // Without a selected row the data is null and the path is empty. The path is built on each call
  // from the folder being browsed at that moment.
  const char* data = GetSelectedData();
  return data != nullptr ? GarageSetupPath(data) : std::string();
}

std::string GarageCurrentSetupBox::CurrentName() {
  char name[256];
  GetSetupManager().GetDisplayName(name, sizeof name, nullptr);
  // Keeps what follows the last backslash, so "Monza\Wet" gives "Wet"; a name without one is
  // returned whole.
  const char* cut = std::strrchr(name, '\\');
  return cut != nullptr ? cut + 1 : name;
}

void GarageCurrentSetupBox::Bind() {
  Generic_SelectBox::Bind();
  // Forces OnFrame to make the rows even when the name equals the one last shown.
  filled_ = false;
  OnFrame();
}

void GarageCurrentSetupBox::OnFrame() {
  Generic_SelectBox::OnFrame();
  const std::string name = CurrentName();
  // Runs every frame, so the rows are remade only when the name has changed. This is also how a
  // setup loaded elsewhere gets shown here without a notice.
  if (filled_ && name == shown_) return;
  ClearRows();
  AddRow(kCurrentSetupRow, nullptr, nullptr, nullptr, false);
  AddRow(name.c_str(), nullptr, nullptr, nullptr, false);
  Layout();
  shown_ = name;
  filled_ = true;
}

// --- The buttons -----------------------------------------------------------------------------

int GarageFileButton::Click() {
  SetupManager& setups = GetSetupManager();
  // The roles return -1 when they open a page or close the popup, and 0 when the page stays,
  // including when there is no file to work on.
  switch (role_) {
    case Role::kEnter:
      GetSetupFileList().Refresh();
      GetVehicleSetup().EstimatePerformance();
      RefillGarageLists(this);
      return 0;
    case Role::kLoad: {
      if (ChosenSetupFile(this).empty()) return 0;
      // Loading would replace unsaved changes, so a modified setup goes to the confirm page first.
      // The button there, kLoadConfirm, reads the chosen file again and loads it without this
      // check.
      if (GetVehicleSetup().modified) {
        GarageGoTo(this, kGarageLoadConfirmPage);
        return -1;
      }
      setups.Load(ChosenSetupFile(this).c_str(), true);
      return 0;
    }
    case Role::kLoadConfirm: {
      const std::string file = ChosenSetupFile(this);
      if (!file.empty()) setups.Load(file.c_str(), true);
      GarageClosePopup(this);
      return -1;
    }
    case Role::kNavigateToSave:
      GarageGoTo(this, kGarageSavePage);
      return -1;
    case Role::kSave: {
      const std::string file = TypedSetupFile();
      if (file.empty()) return 0;
      // A name already in use needs a confirmation. kSaveConfirm then works from the typed text,
      // which must still be unchanged in the buffer at that point.
      if (os::FileExists(file.c_str())) {
        GarageGoTo(this, kGarageSaveConfirmPage);
        return -1;
      }
      SaveTypedSetup(this);
      return 0;
    }
    case Role::kSaveConfirm:
      SaveTypedSetup(this);
      GarageClosePopup(this);
      return -1;
    case Role::kToDelete:
      if (ChosenSetupFile(this).empty()) return 0;
      GarageGoTo(this, kGarageDeleteConfirmPage);
      return -1;
    case Role::kDelete: {
      const std::string file = ChosenSetupFile(this);
      if (!file.empty()) {
        // The file goes first, then the setup manager's record of it, then the listing and the
        // rows; refilled earlier, the rows would still show it. The path is a copy, so it outlasts
        // the refill.
        DeleteFileForced(file.c_str());
        setups.ForgetFile(file.c_str());
        GetSetupFileList().Refresh();
        RefillGarageLists(this);
      }
      GarageClosePopup(this);
      return -1;
    }
    case Role::kSetAsDefault: {
      const std::string file = ChosenSetupFile(this);
      if (!file.empty()) setups.AddRule(file.c_str());
      return 0;
    }
  }
  return 0;
}

InTheGameButton::InTheGameButton() : AppButton(FindAppType("APP_Button_ToRealtime")) {}

int InTheGameButton::BeforeReleaseActions() {
  // The temporary save comes before Click, so the setup as it stands in the garage is stored
  // before the button's own action runs.
  GetSetupManager().SaveTemporary();
  return Click();
}

// --- By type name ----------------------------------------------------------------------------

Gizmo* CreateGarageFileGizmo(const char* typeName, int typeIndex) {
  if (typeName == nullptr) return nullptr;
  using Role = GarageFileButton::Role;
  struct ButtonName {
    const char* name;
    Role role;
  };
  static const ButtonName kButtons[] = {
      {"APP_Button_Garage_Enter", Role::kEnter},
      {"APP_Button_Garage_LoadSetup", Role::kLoad},
      {"APP_Button_Garage_LoadSetupConfirm", Role::kLoadConfirm},
      {"APP_Button_Garage_NavigateToSaveGarageSetup", Role::kNavigateToSave},
      {"APP_Button_Garage_SaveSetup", Role::kSave},
      {"APP_Button_Garage_SaveSetupConfirmation", Role::kSaveConfirm},
      {"APP_Button_Garage_ToDeleteSetup", Role::kToDelete},
      {"APP_Button_Garage_DeleteSetup", Role::kDelete},
      {"APP_Button_Garage_SetSetupAsDefault", Role::kSetAsDefault},
  };
  // Names are matched without regard to case, first against the table of file buttons. Only those
  // take the type index given here; the gizmos below are made without it, and a name that matches
  // nothing gives null.
  for (const ButtonName& b : kButtons) {
    if (AsciiEqualNoCase(b.name, typeName)) return new GarageFileButton(typeIndex, b.role);
  }
  if (AsciiEqualNoCase(typeName, "APP_Button_InTheGame")) return new InTheGameButton();
  if (AsciiEqualNoCase(typeName, "APP_Unique_Selbox_GarageSettingsFolderList")) return new GarageFolderList();
  if (AsciiEqualNoCase(typeName, "APP_Unique_Selbox_GarageSettingsFolderContentDisplay")) return new GarageFileList();
  if (AsciiEqualNoCase(typeName, "APP_SelectBox_GarageCurrentSetup")) return new GarageCurrentSetupBox();
  return nullptr;
}

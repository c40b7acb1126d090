// The garage's setup files: the folder list (unique list 20), the list of the current
// folder's setup files (unique list 21, whose selection the file buttons act on), the
// current-setup read-out and the load, save, delete and "set as default" buttons with
// their confirmation popups. Saving never writes over a file without the player's
// confirmation. docs/front-end-screens.md gives the pages and popups.
#pragma once

#include <string>

#include "frontend/screens/app_buttons.h"
#include "frontend/toolkit/select_box.h"

// The pages the file buttons open.
inline constexpr char kGarageSavePage[] = "GARAGE SAVE SETUP";
inline constexpr char kGarageLoadConfirmPage[] = "GARAGE LOAD CONFIRM";
inline constexpr char kGarageSaveConfirmPage[] = "GARAGE SAVE CONFIRM";
inline constexpr char kGarageDeleteConfirmPage[] = "GARAGE DELETE CONFIRM";

// The unique entries of the two lists.
inline constexpr int kUniqueGarageFolders = 20;
inline constexpr int kUniqueGarageFiles = 21;

// Points the setup-file browser at the current profile's "Settings\" when it lists another
// folder tree; false (nothing listed, nothing to save to) without a profile folder.
bool EnsureGarageListing();
// Whether a file name ends in ".svm" (any case).
bool IsGarageSetupFile(const std::string& name);
// The path of a setup file (name with extension, unescaped) in the garage's current folder.
std::string GarageSetupPath(const char* name);

// Unique list 20: ".." unless at the top, then the folders; choosing a row enters it (or
// goes up) and both lists fill again.
class GarageFolderList : public Generic_SelectBox {
 public:
  void Bind() override;
  void OnRowSelected(const char* text, const char* layout, const char* font, const char* data) override;
  void Fill();
};

// Unique list 21: the ".svm" files of the current folder, shown without ".svm".
class GarageFileList : public Generic_SelectBox {
 public:
  void Bind() override;
  void Fill();
  // The selected file's path; empty without a selection.
  std::string ChosenPath() const;
};

// `APP_SelectBox_GarageCurrentSetup`: "CURRENT SETUP" and the current setup's name,
// written again whenever the name changes.
class GarageCurrentSetupBox : public Generic_SelectBox {
 public:
  void Bind() override;
  void OnFrame() override;
  // The name shown: the display name with its folder cut at the last backslash.
  static std::string CurrentName();

 private:
  std::string shown_;
  bool filled_ = false;
};

// The garage's file buttons. The click is the release hook, as for every application
// button; -1 when the button opened a page or a popup, or closed its popup.
class GarageFileButton : public Generic_Button_Normal {
 public:
  enum class Role {
    kEnter,
    kLoad,
    kLoadConfirm,
    kNavigateToSave,
    kSave,
    kSaveConfirm,
    kToDelete,
    kDelete,
    kSetAsDefault,
  };
  GarageFileButton(int typeIndex, Role role) : typeIndex_(typeIndex), role_(role) {}
  int BeforeReleaseActions() override { return Click(); }
  int Click();
  Role GetRole() const { return role_; }
  int TypeIndex() const { return typeIndex_; }

 private:
  int typeIndex_;
  Role role_;
};

// `APP_Button_InTheGame`: the setup written to the temporary file, then the drive button.
class InTheGameButton : public AppButton {
 public:
  InTheGameButton();
  int BeforeReleaseActions() override;
};

// The garage's lists and file buttons by type name (any case), or null.
Gizmo* CreateGarageFileGizmo(const char* typeName, int typeIndex);

// The profile screens' buttons: adding a profile from the typed name and details, deleting
// the current profile, a button only the American locale shows, and the main menu's button
// that forces the add-profile popup while a new profile still has to be made.
#pragma once

#include <string>
#include <vector>

#include "frontend/toolkit/buttons.h"
#include "frontend/toolkit/spin_box.h"

// The pages the profile buttons go to.
inline constexpr const char* kProfileExistsPage = "PROFILE EXISTS PAGE";
inline constexpr const char* kForcedAddProfilePage = "POPUP_ADDPROFILE_FORCED";

// The file name a typed profile name becomes: at most 16 characters, trailing blanks cut,
// "_createACar" (any case) given a "_", dots and slashes made "_". "" when nothing is left.
std::string ProfileNameFromTyped(const char* typed);
// A "*.PLR" file under the save folder (its subfolders too) has this base name, letter case
// ignored; the placeholder "PlayerNameNeverUsed" never counts.
bool ProfileNameTaken(const char* name);
// The "*.PLR" files under the save folder.
int CountProfiles();

// Click: the profile made and current (0), or refused with the message in the first friend
// gizmo and the "profile exists" popup (-1). Disabled while the typed name is blank.
class AddProfileButton : public Generic_Button_Normal {
 public:
  explicit AddProfileButton(int typeIndex) : typeIndex_(typeIndex) {}
  int BeforeReleaseActions() override { return Click(); }
  void OnFrame() override;
  int Click();

 private:
  int Refuse(const char* message);
  int typeIndex_;
};

// Click: the current profile's folder removed, another profile (or a new "Player") current;
// -1 when no profile was left (the forced add-profile popup is shown), else 0.
class DeleteProfileButton : public Generic_Button_Normal {
 public:
  explicit DeleteProfileButton(int typeIndex) : typeIndex_(typeIndex) {}
  int BeforeReleaseActions() override { return Click(); }
  int Click();

 private:
  int typeIndex_;
};

// Disabled and hidden unless the locale word translates to "American" (any case).
class AmericanOnlyButton : public Generic_Button_Normal {
 public:
  explicit AmericanOnlyButton(int typeIndex) : typeIndex_(typeIndex) {}
  void OnFrame() override;

 private:
  int typeIndex_;
};

// While the profile screen's new-profile flag is set, a mouse button's release takes the
// flag and opens the forced add-profile popup.
class KeyPressToClickButton : public Generic_Button_Normal {
 public:
  explicit KeyPressToClickButton(int typeIndex) : typeIndex_(typeIndex) {}
  void OnFrame() override;

 private:
  int typeIndex_;
};

// The profile's icon: the "ProfileIcon*.bmp" pictures of the options folder (the default
// "ProfileIcon_DFT.bmp" first, the rest by name); choosing one copies it over the profile
// folder's "ProfileIcon.bmp". Bound, it shows the picture equal to that file, else the
// default.
class ProfileIconSpinBox : public Generic_DropDownMenuSpinBox {
 public:
  explicit ProfileIconSpinBox(int typeIndex) : typeIndex_(typeIndex) {}
  void OnBindValues() override;
  void OnValueChanged(int direction) override;
  int OnFrameEnd() override;
  const std::vector<std::string>& Files() const { return files_; }

 private:
  // Copies the current entry's picture when it is not the one applied last.
  void ApplyCurrent();
  std::vector<std::string> files_;
  int32_t applied_ = -1;
  int typeIndex_;
};

// The profile button of an application type name, or null.
Gizmo* CreateProfileButton(const char* typeName, int typeIndex);
// The profile icon drop-down of an application type name, or null.
Gizmo* CreateProfileIconSpinBox(const char* typeName, int typeIndex);

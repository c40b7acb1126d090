// The race-setup pages' choosers: spin boxes that list objects found at run time (the
// profiles on disk, the cars the game mode allows, the scenes, the setup files of the
// garage folder, the current car's paint schemes) and make the chosen one current, and the
// garage's symmetric switch.
//
// A chooser keeps no profile value of its own: it owns its items, a selected index (-1
// until something is chosen) and, where it follows a profile value, the value it last
// synchronised with. Stepping wraps at both ends (direction 1 up, 0 down, others nothing);
// the update step, run every frame, brings the selection back in line when another gizmo
// changed the profile. docs/selection-spin-boxes.md gives each member's rules.
#pragma once

#include <memory>
#include <string>

#include "engine/util/ptr_list.h"
#include "frontend/screens/option_spin_box.h"
#include "frontend/toolkit/scroll_box.h"

// One offered object: its display text (the item's text) and what it stands for.
struct VehicleDefinition;

class SelectionItem : public ScrollBoxTextItem {
 public:
  SelectionItem(Gizmo* owner, const std::string& text) : ScrollBoxTextItem(owner) { text_ = text; }

  std::string path;   // a profile file, a vehicle file or a setup file
  std::string scene;  // the scene-list entry's name
  std::string key;    // a value compared on update ("TrackName")
};

class SelectionSpinBox : public OptionSpinBox {
 public:
  explicit SelectionSpinBox(int typeIndex) : OptionSpinBox(0, 0, typeIndex) {}

  // Disabled (state 5), the press, the release and the held repeat do nothing.
  int OnMouseDown() override;
  int OnMouseUp() override;
  int OnMouseDrag() override;

  void ChangeValue(int direction) override;
  // The selected item's text; nothing without a selection.
  void Show() override;

  int GetSelected() const { return selected_; }
  void SetSelected(int index) { selected_ = index; }
  int GetItemCount() const { return items_.Count(); }
  // The item at `index`, null outside the list.
  SelectionItem* ItemAt(int index) const;
  SelectionItem* Selected() const { return ItemAt(selected_); }
  // The first item of that text (case ignored when asked); -1 when none.
  int FindText(const std::string& text, bool ignoreCase) const;

 protected:
  // Empties the list.
  void ClearItems() { items_.Clear(); }
  SelectionItem* AddItem(const std::string& text);
  // Orders the items by their display text (a stable merge sort, byte order).
  void SortItems();
  // One step with the wrap: 1 up, 0 down, other directions leave the index.
  void Step(int direction);
  // The index after one step over `positions` places: past either end to the other end;
  // -1 when there are none.
  static int WrappedStep(int index, int direction, int positions);
  // Makes the selected item the game's choice (after a step).
  virtual void Apply() {}
  // Whether a step that moved the index refreshes the page's registered gizmos.
  virtual bool RefreshesOthers() const { return false; }
  void ShowSelectionText(const std::string& text);

 private:
  PtrListOf<SelectionItem> items_;
  int selected_ = -1;
};

// `APP_SpinBox_ProfileSelect`: the profile files below the save folder.
class ProfileSelectSpinBox : public SelectionSpinBox {
 public:
  explicit ProfileSelectSpinBox(int typeIndex) : SelectionSpinBox(typeIndex) {}
  void BindValue() override;
  void ChangeValue(int direction) override;
  int FollowOptions() override;
  // Entering the page saves the profile.
  void OnRefresh() override;
  // Selects the item of the current profile's name and shows the name; the selection stays
  // when no item has it.
  void SelectCurrentProfile();
};

// `APP_SpinBox_DriverSelect`: the cars the current game mode allows.
class DriverSelectSpinBox : public SelectionSpinBox {
 public:
  explicit DriverSelectSpinBox(int typeIndex) : SelectionSpinBox(typeIndex) {}
  // The display text of a car: series letter, "%03d" number, a blank and the driver.
  static std::string ItemText(const char* classes, const char* number, const char* driver);
  void BindValue() override;
  int FollowOptions() override;

 protected:
  void Apply() override;
  bool RefreshesOthers() const override { return true; }
};

// `APP_SpinBox_EventSelect` and `APP_SpinBox_TrackSelect`: one item per scene.
class SceneSelectSpinBox : public SelectionSpinBox {
 public:
  // `track`: the track chooser (items "TrackName"), else the event chooser ("EventName").
  SceneSelectSpinBox(int typeIndex, bool track) : SelectionSpinBox(typeIndex), track_(track) {}
  void BindValue() override;
  int FollowOptions() override;
  bool IsTrackChooser() const { return track_; }

 protected:
  void Apply() override;

 private:
  // The item of the scene the profile's "Scene File" names; -1 when none.
  int ProfileSceneItem() const;

  bool track_;
  std::string rememberedSceneFile_;
};

// `APP_SpinBox_Garage_SetupSelect`: the setup files of the garage's current folder, and one
// position more that loads nothing.
class SetupSelectSpinBox : public SelectionSpinBox {
 public:
  explicit SetupSelectSpinBox(int typeIndex) : SelectionSpinBox(typeIndex) {}
  // The current setup file's own name: folder and extension cut, escapes undone.
  static std::string CurrentSetupName();
  void BindValue() override;
  void ChangeValue(int direction) override;
  int FollowOptions() override;

 private:
  std::string rememberedProfile_;
  std::string rememberedSetup_;
};

// `APP_SpinBox_VehicleSkinSelect`: the paint schemes of the current car.
// The player's chosen car: the definition of the profile's vehicle file, or the vehicle
// list's current entry when the profile names none of the list. The current entry alone is
// not it: loading a replay or a network field makes each of its cars current in turn, the
// pace car last.
const VehicleDefinition* ChosenCar();

class PaintSchemeSpinBox : public SelectionSpinBox {
 public:
  explicit PaintSchemeSpinBox(int typeIndex) : SelectionSpinBox(typeIndex) {}
  void BindValue() override;
  int FollowOptions() override;

 protected:
  void Apply() override;

 private:
  std::string rememberedCar_;
};

// `APP_SpinBox_Garage_Symmetric`: the setup's symmetric flag, "Yes" or "No".
class SymmetricSpinBox : public OptionSpinBox {
 public:
  explicit SymmetricSpinBox(int typeIndex) : OptionSpinBox(0, 1, typeIndex) {}
  void ChangeValue(int direction) override;
  void Show() override;
};

// The chooser, symmetric switch, garage setting box, garage list or garage file button of
// the type name, or null for names of none of them.
Gizmo* CreateSelectionScreenGizmo(const char* typeName, int typeIndex);

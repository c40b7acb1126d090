// SelectionSpinBox: the choosers of profiles, cars, events, setups and paint schemes.
#include "frontend/screens/selection_spin_boxes.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/util/ascii.h"
#include "engine/util/dir_list.h"
#include "engine/util/file_names.h"
#include "frontend/screens/garage_files.h"
#include "frontend/screens/garage_spin_boxes.h"
#include "frontend/toolkit/screen_manager.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "shell/game_database.h"
#include "vehicles/scene_list.h"
#include "vehicles/setup_manager.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_setup.h"

namespace {

// Names and texts read from the profile and the database hold at most this many characters.
constexpr size_t kSelectionNameSize = 128;

std::string SelectionUnescaped(const std::string& name) {
  std::vector<char> out(name.size() + 1);
  UnescapeFileName(name.c_str(), out.data(), out.size());
  return out.data();
}

// The part after the last folder separator, without the text from its last ".".
std::string SelectionBareName(const std::string& path) {
  // The folder is cut off before the dot is looked for, so a dot in a folder name is not taken for
  // the start of an extension. Only the last dot counts: "a.b/My.Car.PLR" gives "My.Car".
  const size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

std::string CurrentProfileName() {
  char name[kSelectionNameSize];
  OptionProfile().GetProfileName(name, sizeof name);
  return name;
}

std::string CurrentProfilePath() {
  char path[kSelectionNameSize];
  // A non-zero result means there is no path. The buffer is then made an empty string, so callers
  // can compare the result without a check of their own.
  if (OptionProfile().GetFilePath(path, sizeof path) != 0) path[0] = '\0';
  return path;
}

}  // namespace

// --- The family ------------------------------------------------------------------------------

int SelectionSpinBox::OnMouseDown() { return GetState() == kSpinDisabled ? 0 : OptionSpinBox::OnMouseDown(); }
// A disabled box answers 0 to the mouse without reaching the base class, so no press, release or
// drag can step its value.
int SelectionSpinBox::OnMouseUp() { return GetState() == kSpinDisabled ? 0 : OptionSpinBox::OnMouseUp(); }
int SelectionSpinBox::OnMouseDrag() { return GetState() == kSpinDisabled ? 0 : OptionSpinBox::OnMouseDrag(); }

// An index outside the list gives null, not an error. Callers rely on this for -1 (no match or no
// choice) and for a position one past the last item.
SelectionItem* SelectionSpinBox::ItemAt(int index) const {
  return index >= 0 && index < items_.Count() ? items_.At(index) : nullptr;
}

// The first match wins, so of two items with the same text the second is never found by its text.
// No match gives -1, which ItemAt turns into null.
int SelectionSpinBox::FindText(const std::string& text, bool ignoreCase) const {
  for (int i = 0; i < items_.Count(); ++i) {
    const std::string& t = items_.At(i)->GetText();
    if (ignoreCase ? AsciiEqualNoCase(t.c_str(), text.c_str()) : t == text) return i;
  }
  return -1;
}

// The list owns the new item. The returned pointer is only for filling in the item's path, scene
// or key, and must not be deleted or kept after the list is cleared.
SelectionItem* SelectionSpinBox::AddItem(const std::string& text) {
  auto item = std::make_unique<SelectionItem>(this, text);
  SelectionItem* raw = item.get();
  items_.Append(std::move(item));
  return raw;
}

// Sorting moves the items but does not carry the selected index along, so callers must select
// after it. The texts are compared by character code, so "Zed" comes before "adam"; items with
// equal texts keep their order.
void SelectionSpinBox::SortItems() {
  // The list hands its items over one by one (head first) and takes them back in order.
  std::vector<std::unique_ptr<SelectionItem>> taken;
  while (items_.Count() > 0) {
    PtrList::Owner owner(nullptr, [](void*) {});
    auto* item = static_cast<SelectionItem*>(items_.RemoveCurrent(&owner));
    // Leaving here keeps the loop from running forever if the list counts items but hands none
    // over.
    if (item == nullptr) break;
    // The list's owner gives the item up before the unique_ptr below takes it, so that exactly one
    // of them deletes it.
    owner.release();
    taken.emplace_back(item);
  }
  std::stable_sort(taken.begin(), taken.end(),
                   [](const auto& a, const auto& b) { return a->GetText() < b->GetText(); });
  for (auto& item : taken) items_.Append(std::move(item));
}

// Direction 1 goes forward and 0 goes back; another value leaves the index as it is. With 3
// positions, 2 forward gives 0 and 0 back gives 2. From no choice (-1), forward gives 0 and back
// gives 2. A step without positions gives -1.
int SelectionSpinBox::WrappedStep(int index, int direction, int positions) {
  if (direction == 1) {
    ++index;
  } else if (direction == 0) {
    --index;
  } else {
    return index;
  }
  if (positions <= 0) return -1;
  if (index < 0) return positions - 1;
  if (index >= positions) return 0;
  return index;
}

void SelectionSpinBox::Step(int direction) { selected_ = WrappedStep(selected_, direction, items_.Count()); }

// The order matters: Apply stores the choice that Step made, and Show displays it. With a single
// item the step wraps back to the same index, so the value is applied again but the other gizmos
// are not refreshed.
void SelectionSpinBox::ChangeValue(int direction) {
  const int before = selected_;
  Step(direction);
  Apply();
  Show();
  // After the new choice is in place, so the refreshed gizmos show it.
  if (selected_ != before && RefreshesOthers() && Manager() != nullptr) Manager()->RefreshRegisteredGizmos();
}

// Without a selected item the text already on display stays; nothing is blanked here.
void SelectionSpinBox::Show() {
  if (const SelectionItem* item = Selected()) ShowSelectionText(item->GetText());
}

// The text is set only when it differs from the one on display, so repeated calls from
// FollowOptions cost no more than a comparison.
void SelectionSpinBox::ShowSelectionText(const std::string& text) {
  if (GetText() == nullptr || text != GetText()) SetText(text.c_str());
}

// --- Profiles --------------------------------------------------------------------------------

void ProfileSelectSpinBox::BindValue() {
  ClearItems();
  // The profiles live in folders of their own below the save folder, as the profile loader
  // finds them.
  DirList list;
  list.Scan("*.PLR", true, GetConfig().GetSaveDir(), false);
  for (bool more = list.First(); more; more = list.Next()) {
    const char* path = list.GetFullPath();
    if (path == nullptr) continue;
    // The item shows the unescaped name, which can be compared with the profile's own name, while
    // the path keeps the file's name as it is on disk for opening it.
    SelectionItem* item = AddItem(SelectionUnescaped(SelectionBareName(path)));
    item->path = path;
  }
  // Selecting goes by index, so it has to come after the sort.
  SortItems();
  SelectCurrentProfile();
}

// The name must match exactly, case included. When no item has it, both the selection and the text
// shown stay as they were.
void ProfileSelectSpinBox::SelectCurrentProfile() {
  const std::string name = CurrentProfileName();
  const int index = FindText(name, false);
  if (index < 0) return;
  SetSelected(index);
  ShowSelectionText(name);
}

// The profile in use is saved before the next one is opened in the same object, otherwise its
// unsaved changes would be lost. The step is stored by opening the profile, so Apply is not called
// here. The text shown is read back from the profile after the opening, not taken from the item.
void ProfileSelectSpinBox::ChangeValue(int direction) {
  const int before = GetSelected();
  Step(direction);
  PlayerFile& profile = OptionProfile();
  profile.Save();
  // Loading the profile hands its music volume to the music player.
  if (const SelectionItem* item = Selected(); item != nullptr && !item->path.empty()) profile.Open(item->path.c_str());
  ShowSelectionText(CurrentProfileName());
  if (GetSelected() != before && Manager() != nullptr) Manager()->RefreshRegisteredGizmos();
}

// With nothing selected the folder is scanned again, which picks up profiles added since. When an
// item is selected but the profile's name has changed, only the selection moves within the items
// already listed.
int ProfileSelectSpinBox::FollowOptions() {
  const SelectionItem* item = Selected();
  if (item == nullptr) {
    BindValue();
  } else if (item->GetText() != CurrentProfileName()) {
    SelectCurrentProfile();
  }
  return 0;
}

void ProfileSelectSpinBox::OnRefresh() { OptionProfile().Save(); }

// --- Cars ------------------------------------------------------------------------------------

std::string DriverSelectSpinBox::ItemText(const char* classes, const char* number, const char* driver) {
  // The class letter leads the text and the number is padded to three digits: classes "Premiercup"
  // and number "7" give "A007 " and then the driver. The tests run in order, so a car in both the
  // "Harlo" and "Premiercup" classes gets "B". A car of no such class has no letter, and a null
  // number reads "000".
  std::string text;
  const char* c = classes != nullptr ? classes : "";
  if (FindNoCase(c, "Harlo") != nullptr) {
    text = "B";
  } else if (FindNoCase(c, "Premiercup") != nullptr) {
    text = "A";
  } else if (FindNoCase(c, "Legend") != nullptr) {
    text = "C";
  }
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", number != nullptr ? std::atoi(number) : 0);
  text += digits;
  text += ' ';
  text += driver != nullptr ? driver : "";
  return text;
}

void DriverSelectSpinBox::BindValue() {
  PlayerFile& profile = OptionProfile();
  char allowed[512];
  profile.GetAllowedVehicles(profile.game.settingsType.Get(), allowed, sizeof allowed - 1);
  VehicleList& vehicles = GetVehicleList();
  vehicles.ApplyClassFilter(allowed);
  ClearItems();
  for (int n = 0; n < vehicles.GetFilteredCount(); ++n) {
    const VehicleDefinition* d = vehicles.GetFiltered(n);
    if (d == nullptr) continue;
    SelectionItem* item = AddItem(ItemText(d->classes, d->number, d->driverName));
    item->path = d->filePath;
  }
  // Clearing the choice makes FollowOptions look the profile's car up among the new items, and
  // lets it fall back on the first item when the car is not there.
  SetSelected(-1);
  FollowOptions();
}

// The profile's vehicle file and the vehicle list's selection are set together, since other code
// here, such as ChosenCar, reads both.
void DriverSelectSpinBox::Apply() {
  const SelectionItem* item = Selected();
  if (item == nullptr || item->path.empty()) return;
  OptionProfile().driver.vehicleFile.Set(item->path.c_str());
  GetVehicleList().SelectByFile(item->path.c_str());
}

int DriverSelectSpinBox::FollowOptions() {
  const char* file = OptionProfile().driver.vehicleFile.Get();
  const std::string wanted = file != nullptr ? file : "";
  const SelectionItem* item = Selected();
  // Paths are compared without regard to case, and a vehicle file that is not set counts as an
  // empty path. When the selected car no longer matches and no other item does either, the
  // selection is left alone.
  if (item != nullptr && AsciiEqualNoCase(item->path.c_str(), wanted.c_str())) return 0;
  for (int i = 0; i < GetItemCount(); ++i) {
    if (AsciiEqualNoCase(ItemAt(i)->path.c_str(), wanted.c_str())) {
      SetSelected(i);
      Show();
      return 0;
    }
  }
  // No car of the list is the profile's: the first is shown, and nothing is written until
  // the player steps (showing a page changes no stored setting).
  if (item == nullptr && GetItemCount() > 0) {
    SetSelected(0);
    Show();
  }
  return 0;
}

// --- Events and tracks -----------------------------------------------------------------------

void SceneSelectSpinBox::BindValue() {
  ClearItems();
  SceneList& scenes = GetSceneList();
  for (int i = 0; i < scenes.GetCount(); ++i) {
    const SceneEntry* entry = scenes.GetEntry(i);
    if (entry == nullptr) continue;
    char event[kSelectionNameSize];
    char track[kSelectionNameSize];
    // A lookup result of 0 means the value was found. Without an event or track name in the
    // database the scene's own name stands in, so each item has a text.
    const bool hasEvent = GameDatabase::GetSeasonRaceValue(event, sizeof event, "EventName", entry->name) == 0;
    const bool hasTrack = GameDatabase::GetSeasonRaceValue(track, sizeof track, "TrackName", entry->name) == 0;
    const std::string eventText = hasEvent ? event : entry->name;
    const std::string trackText = hasTrack ? track : entry->name;
    SelectionItem* item = AddItem(track_ ? trackText : eventText);
    item->scene = entry->name;
    // The key holds the track name in both kinds of chooser, but only the track chooser searches
    // by it. There is one item per scene, so several items can share a key.
    item->key = trackText;
  }
  SetSelected(ProfileSceneItem());
  rememberedSceneFile_.clear();
  if (const char* f = OptionProfile().scene.sceneFile.Get()) rememberedSceneFile_ = f;
  Show();
}

// The way goes from the profile's scene file to the scene list's entry, and from its name to the
// item. The result is -1 when either step finds nothing.
int SceneSelectSpinBox::ProfileSceneItem() const {
  const SceneEntry* entry = GetSceneList().FindByFile(OptionProfile().scene.sceneFile.Get());
  if (entry == nullptr) return -1;
  for (int i = 0; i < GetItemCount(); ++i) {
    if (AsciiEqualNoCase(ItemAt(i)->scene.c_str(), entry->name)) return i;
  }
  return -1;
}

void SceneSelectSpinBox::Apply() {
  const SelectionItem* item = Selected();
  if (item == nullptr || item->scene.empty()) return;
  SceneList& scenes = GetSceneList();
  // A scene name that the list does not know ends the call before anything is applied, so the
  // remembered file stays as it was too.
  if (!scenes.SelectByName(item->scene.c_str())) return;
  scenes.ApplyCurrent();
  // The box's own choice is in step with the profile: only a later change elsewhere
  // counts as one to follow.
  const char* f = OptionProfile().scene.sceneFile.Get();
  rememberedSceneFile_ = f != nullptr ? f : "";
}

int SceneSelectSpinBox::FollowOptions() {
  const char* f = OptionProfile().scene.sceneFile.Get();
  const std::string sceneFile = f != nullptr ? f : "";
  if (!track_) {
    if (sceneFile == rememberedSceneFile_) return 0;
    // The file is remembered even when no item matches it, so an unlisted scene is looked up once
    // and not again on each call.
    rememberedSceneFile_ = sceneFile;
    const int index = ProfileSceneItem();
    if (index >= 0) {
      SetSelected(index);
      Show();
    }
    return 0;
  }
  // The track chooser: when the profile's scene is another one, the item of the current
  // track's name.
  const int profileItem = ProfileSceneItem();
  if (profileItem == GetSelected()) return 0;
  char name[kSelectionNameSize];
  GameDatabase::GetTrackName(name, sizeof name);
  for (int i = 0; i < GetItemCount(); ++i) {
    // Where several scenes run on the same track, the first of them is selected. Without a match
    // the selection stays.
    if (ItemAt(i)->key == name) {
      SetSelected(i);
      break;
    }
  }
  Show();
  return 0;
}

// --- Setup files -----------------------------------------------------------------------------

std::string SetupSelectSpinBox::CurrentSetupName() {
  return SelectionUnescaped(SelectionBareName(GetSetupManager().GetCurrentFile()));
}

void SetupSelectSpinBox::BindValue() {
  ClearItems();
  SetupFileList& files = GetSetupFileList();
  // When the garage listing cannot be had, the box ends up empty. The remembered values below are
  // still set, so an empty box alone does not make FollowOptions list again.
  const bool listed = EnsureGarageListing();
  if (listed) files.Refresh();
  for (int i = 0; listed && i < files.GetFileCount(); ++i) {
    const char* name = files.GetFileName(i);
    if (name == nullptr || !IsGarageSetupFile(name)) continue;
    SelectionItem* item = AddItem(SelectionBareName(name));
    item->path = GarageSetupPath(name);
  }
  SortItems();
  rememberedProfile_ = CurrentProfilePath();
  rememberedSetup_ = CurrentSetupName();
  SetSelected(FindText(rememberedSetup_, true));
  Show();
}

void SetupSelectSpinBox::ChangeValue(int direction) {
  // One position more than the items: the last loads and shows nothing.
  if (direction != 0 && direction != 1) return;
  // With 3 items there are 4 positions: stepping forward from 2 gives 3, which has no item and
  // shows an empty text, and the next step gives 0. Stopping on the empty position leaves the
  // loaded setup in place.
  SetSelected(WrappedStep(GetSelected(), direction, GetItemCount() + 1));
  const SelectionItem* item = Selected();
  if (item == nullptr) {
    ShowSelectionText("");
    return;
  }
  GetSetupManager().Load(item->path.c_str(), true);
  ShowSelectionText(item->GetText());
}

int SetupSelectSpinBox::FollowOptions() {
  // Against the values of the last listing, so a current setup that no item names is not
  // listed again every frame.
  const std::string current = CurrentSetupName();
  const SelectionItem* item = Selected();
  // The box is filled again when the profile's path has changed, when the current setup is not the
  // one of the last listing, or when the selected item is not the current setup. The last test
  // needs an item, so the empty position that ChangeValue can reach is not undone here.
  if (CurrentProfilePath() != rememberedProfile_ || !AsciiEqualNoCase(current.c_str(), rememberedSetup_.c_str()) ||
      (item != nullptr && !AsciiEqualNoCase(item->GetText().c_str(), current.c_str()))) {
    BindValue();
  }
  return 0;
}

// --- Paint schemes ---------------------------------------------------------------------------

const VehicleDefinition* ChosenCar() {
  // The profile's car comes first, and the vehicle list's current one is used only when no
  // definition matches the profile's file. The result can still be null, so callers check it.
  const VehicleList& list = GetVehicleList();
  const VehicleDefinition* car = list.GetDefinition(list.FindIndexByFile(OptionProfile().driver.vehicleFile.Get()));
  return car != nullptr ? car : list.GetCurrent();
}

void PaintSchemeSpinBox::BindValue() {
  ClearItems();
  const VehicleDefinition* car = ChosenCar();
  rememberedCar_ = car != nullptr ? car->filePath : std::string();
  if (car != nullptr) {
    for (int i = 0; i < static_cast<int>(car->paintSchemes.size()); ++i) {
      char text[kSelectionNameSize];
      if (!car->GetPaintSchemeDescription(i, text, sizeof text)) text[0] = '\0';
      // A scheme without a description still gets an item, with an empty text. The item's index is
      // the scheme index stored in the profile, so leaving one out or sorting the items would
      // select the wrong paint.
      AddItem(text);
    }
  }
  const int index = OptionProfile().graphics.paintSchemeIndex.Get();
  // A stored index beyond this car's schemes selects nothing, and the profile's value is not
  // corrected. With 4 schemes, 0 to 3 are accepted.
  SetSelected(index >= 0 && index < GetItemCount() ? index : -1);
  Show();
}

void PaintSchemeSpinBox::Apply() {
  if (Selected() != nullptr) OptionProfile().graphics.paintSchemeIndex.Set(GetSelected());
}

int PaintSchemeSpinBox::FollowOptions() {
  const VehicleDefinition* car = ChosenCar();
  const std::string file = car != nullptr ? car->filePath : std::string();
  const int index = OptionProfile().graphics.paintSchemeIndex.Get();
  // An out-of-range stored index is ignored here. It can never equal the selection, so without the
  // range test the list would be filled again on each call.
  if (file != rememberedCar_ || (index != GetSelected() && index >= 0 && index < GetItemCount())) BindValue();
  return 0;
}

// --- The symmetric switch --------------------------------------------------------------------

void SymmetricSpinBox::ChangeValue(int) {
  // The direction does not matter, since both turn the switch over. The value goes straight into
  // the vehicle setup and is stored as exactly 0 or 1, whatever non-zero value it had.
  VehicleSetup& setup = GetVehicleSetup();
  setup.symmetric = setup.symmetric != 0 ? 0 : 1;
  Show();
}

void SymmetricSpinBox::Show() { ShowText(GetVehicleSetup().symmetric != 0 ? "Yes" : "No"); }

// --- By type name ----------------------------------------------------------------------------

Gizmo* CreateSelectionScreenGizmo(const char* typeName, int typeIndex) {
  if (typeName == nullptr) return nullptr;
  struct Maker {
    const char* name;
    Gizmo* (*make)(int);
  };
  // The event and track choosers are the same class, and the flag decides which text its items
  // show and how it follows the profile.
  static const Maker kMakers[] = {
      {"APP_SpinBox_ProfileSelect", [](int i) -> Gizmo* { return new ProfileSelectSpinBox(i); }},
      {"APP_SpinBox_DriverSelect", [](int i) -> Gizmo* { return new DriverSelectSpinBox(i); }},
      {"APP_SpinBox_EventSelect", [](int i) -> Gizmo* { return new SceneSelectSpinBox(i, false); }},
      {"APP_SpinBox_TrackSelect", [](int i) -> Gizmo* { return new SceneSelectSpinBox(i, true); }},
      {"APP_SpinBox_Garage_SetupSelect", [](int i) -> Gizmo* { return new SetupSelectSpinBox(i); }},
      {"APP_SpinBox_Garage_Symmetric", [](int i) -> Gizmo* { return new SymmetricSpinBox(i); }},
      {"APP_SpinBox_VehicleSkinSelect", [](int i) -> Gizmo* { return new PaintSchemeSpinBox(i); }},
  };
  // This table is searched first, ignoring case; names it does not have go to the garage's
  // settings and then to its file gizmos. The gizmo made here is a plain new object that the
  // caller takes over.
  for (const Maker& m : kMakers) {
    if (AsciiEqualNoCase(m.name, typeName)) return m.make(typeIndex);
  }
  if (Gizmo* g = CreateGarageSettingSpinBox(typeName, typeIndex)) return g;
  return CreateGarageFileGizmo(typeName, typeIndex);
}

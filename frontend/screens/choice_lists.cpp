// The car, profile and track choosers.
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/util/dir_list.h"
#include "engine/util/file_names.h"
#include "frontend/screens/app_lists.h"
#include "frontend/toolkit/screen_manager.h"
#include "frontend/toolkit/surface.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "shell/trace_log.h"
#include "shell/game_database.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle_list.h"

// --- Items -------------------------------------------------------------------------------------

int SeriesCarItem::PictureWidth() const {
  // A missing surface or frame counts as width 0, which DrawAt and the car list's FillItems both
  // read as "no picture": nothing is placed and no column is reserved.
  if (picture_ == nullptr || picture_->entry == nullptr) return 0;
  return picture_->entry->right - picture_->entry->left;
}

int SeriesCarItem::PictureHeight() const {
  if (picture_ == nullptr || picture_->entry == nullptr) return 0;
  return picture_->entry->bottom - picture_->entry->top;
}

void ChoiceItem::DrawAt(int x, int y) { ScrollBoxTextItem::DrawAt(x + textIndent_, y); }

// Draws the series picture with its top-left corner at (x, y) and the text to its right. Without
// an owner the picture is skipped, but its width still pushes the text over.
void SeriesCarItem::DrawAt(int x, int y) {
  const int picture = PictureWidth();
  if (picture > 0 && owner_ != nullptr) {
    owner_->PlaceNamedSurface(picture_->name.c_str(), x, y, x + picture, y + PictureHeight());
  }
  // The larger offset wins. With a shared indent of 50 and a picture of 30 plus the gap, the text
  // starts at x + 50 as long as the gap is at most 20. An item not yet given an indent still
  // clears its own picture.
  ScrollBoxTextItem::DrawAt(x + std::max(TextIndent(), picture > 0 ? picture + kPictureGap : 0), y);
}

// --- The common part ---------------------------------------------------------------------------

void ChoiceScrollBox::Bind() {
  Generic_ScrollBox::Bind();
  Fill();
  // Joins the refresh list only after the first Fill. Later refreshes come through Refresh, which
  // remakes the items in the same way.
  JoinRefreshList(*this, registeredWith_);
}

bool ChoiceScrollBox::Refresh() {
  Fill();
  return true;
}

// The order matters: FillItems supplies the subclass's items, LayoutGrid derives the cell size and
// scroll range from them, LayoutItems then works with that grid, and SyncSelection can only find
// the current choice once the items exist.
void ChoiceScrollBox::Fill() {
  ClearItems();
  FillItems();
  LayoutGrid();
  LayoutItems();
  SyncSelection();
}

int ChoiceScrollBox::OnMouseDown() {
  const int result = Generic_ScrollBox::OnMouseDown();
  // A disabled box takes no choice.
  if (IsDisabled()) return result;
  int x = 0, y = 0;
  if (Manager() != nullptr) Manager()->GetMousePosition(&x, &y);
  // A press can leave an earlier selection in place, for example when it lands beside the items.
  // Only a pointer inside the visible selected item counts as a choice, otherwise such a press
  // would apply the old item again.
  const ScrollBoxItem* selected = GetSelectedItem();
  if (selected != nullptr && selected->IsVisible() && selected->Contains(x, y)) Apply();
  // The highlight returns to what is really in use. If ApplyItem did not take the choice, as with
  // a profile that fails to open, the row of the value still in force is selected again.
  SyncSelection();
  return result;
}

void ChoiceScrollBox::Apply() {
  // A missing selection or an item of another type gives a null cast, and nothing is applied.
  if (const auto* item = dynamic_cast<const ChoiceItem*>(GetSelectedItem())) ApplyItem(*item);
}

bool ChoiceScrollBox::KeyMatches(const std::string& key, const std::string& current) const {
  return strcasecmp(key.c_str(), current.c_str()) == 0;
}

void ChoiceScrollBox::SyncSelection() {
  // With no current key, or one that no item matches, the selection stays as it is. If several
  // items match, the first is selected.
  const std::string current = CurrentKey();
  if (current.empty()) return;
  for (int n = 0; n < ItemCount(); ++n) {
    const auto* item = dynamic_cast<const ChoiceItem*>(GetItem(n));
    if (item != nullptr && KeyMatches(item->Key(), current)) {
      SetSelectedIndex(n);
      return;
    }
  }
}

// Lays the items out as one column, each cell as wide as the item area and as tall as the tallest
// text or series picture, but never below kMinCellHeight. The clamps keep the width at 1 or more
// and the area height at 0 or more when the two corners are equal or reversed.
void ChoiceScrollBox::LayoutGrid() {
  const Point& topLeft = GetPlace(kItemArea);
  const Point& bottomRight = GetPlace(kItemArea + 1);
  const int width = std::max(1, bottomRight.x - topLeft.x);
  const int areaHeight = std::max(0, bottomRight.y - topLeft.y);
  int height = kMinCellHeight;
  for (int n = 0; n < ItemCount(); ++n) {
    const ScrollBoxItem* item = GetItem(n);
    height = std::max(height, item->GetHeight());
    if (const auto* series = dynamic_cast<const SeriesCarItem*>(item)) height = std::max(height, series->PictureHeight());
  }
  // Every cell of one size, so that a press anywhere on a row's cell finds its item.
  for (int n = 0; n < ItemCount(); ++n) GetItem(n)->SetSize(width, height);
  SetGrid(ItemCount(), 1, width, height);
  // The scroll range is the part of the column that does not fit. Twenty items of height 18 with
  // spacing 2 make 400: an area of 300 leaves 100 to scroll, an area of 500 leaves nothing and
  // turns scrolling off. The 64-bit sum cannot overflow before it is capped at INT32_MAX.
  const int64_t total = int64_t(ItemCount()) * (int64_t(height) + GetRowSpacing());
  const int64_t spare = total - areaHeight;
  SetMaxScroll(spare > 0 ? static_cast<int32_t>(std::min<int64_t>(spare, INT32_MAX)) : 0);
  SetScrollState(GetMaxScroll() > 0 ? kIdle : kNoScrolling);
}

std::vector<std::string> ChoiceScrollBox::ItemTexts() const {
  std::vector<std::string> texts;
  for (int n = 0; n < ItemCount(); ++n) texts.push_back(GetItem(n)->GetText());
  return texts;
}

void ChoiceScrollBox::AddSorted(std::vector<ScrollBoxItem*>& items) {
  // The stable sort keeps items with equal texts in the order they were collected, so the list
  // does not reshuffle them between refills.
  std::stable_sort(items.begin(), items.end(), ScrollBoxItem::LessByText);
  for (ScrollBoxItem* item : items) AddItem(item, true);
  // The box has the items now; the caller's vector is emptied so that it cannot add them twice.
  items.clear();
}

// --- Cars ----------------------------------------------------------------------------------------

int DriverSelectList::SeriesOf(const char* classes) {
  if (classes == nullptr) return kNoSeries;
  // The words are tried in table order and the first one found decides. A car whose classes
  // contain two series words therefore belongs to the series listed earlier.
  for (int s = 0; s < kSeriesCount; ++s) {
    if (FindNoCase(classes, kSeriesWords[s]) != nullptr) return s;
  }
  return kNoSeries;
}

SurfacePlacement* DriverSelectList::SeriesPicture(int series) {
  if (series < 0 || series >= kSeriesCount) return nullptr;
  ScreenManager* manager = Manager();
  if (manager == nullptr) return nullptr;
  AttributeFrame& frame = seriesFrames_[series];
  // The frame is filled on first use and covers the whole picture. When loading fails its surface
  // stays null, so the next call tries again and the car is listed without a picture meanwhile.
  if (frame.surface == nullptr) {
    Surface* surface = manager->LoadSurface(kSeriesPictures[series], false, true, true);
    if (surface == nullptr) return nullptr;
    frame.surface = surface;
    frame.left = frame.top = 0;
    frame.right = surface->Width();
    frame.bottom = surface->Height();
  }
  // All cars of a series share one placement, found by the surface's name. Without this lookup
  // every car, and every refill, would add another.
  if (SurfacePlacement* placed = FindSurface(frame.surface->Name().c_str())) return placed;
  return AddSurface(&frame, true);
}

void DriverSelectList::FillItems() {
  PlayerFile& profile = GetPlayerFile();
  VehicleList& cars = GetVehicleList();
  // The filter has to be applied before the loop, since GetFilteredCount and GetFiltered work on
  // its result.
  cars.ApplyClassFilter(profile.GetVehicleFilter(profile.game.settingsType.Get()));
  std::vector<ScrollBoxItem*> items;
  for (int n = 0; n < cars.GetFilteredCount(); ++n) {
    const VehicleDefinition* car = cars.GetFiltered(n);
    if (car == nullptr) continue;
    const int series = SeriesOf(car->classes);
    ChoiceItem* item = series == kNoSeries
                           ? new ChoiceItem(this, car->filePath)
                           : new SeriesCarItem(this, car->filePath, series, SeriesPicture(series));
    item->SetText(car->description, GetFontName());
    items.push_back(item);
  }
  // Every car's text starts after the column of the series pictures, with a picture or not.
  int column = 0;
  // The column is the widest picture plus the gap, so it is known only after all items are made.
  // It stays 0 when no car has a picture, and the texts then start at the left edge.
  for (ScrollBoxItem* item : items) {
    if (const auto* series = dynamic_cast<const SeriesCarItem*>(item); series != nullptr && series->PictureWidth() > 0) {
      column = std::max(column, series->PictureWidth() + SeriesCarItem::kPictureGap);
    }
  }
  // The static_cast holds because the loop above puts only ChoiceItem objects and their
  // SeriesCarItem kind into the vector. This must run before AddSorted, which empties it.
  for (ScrollBoxItem* item : items) static_cast<ChoiceItem*>(item)->SetTextIndent(column);
  AddSorted(items);
}

void DriverSelectList::ApplyItem(const ChoiceItem& item) {
  // The profile, the selected car and the cursor in the filtered list are set together so that
  // they name the same car. CurrentKey reads the profile's value, so the highlight follows this
  // line.
  GetPlayerFile().driver.vehicleFile.Set(item.Key().c_str());
  VehicleList& cars = GetVehicleList();
  cars.SelectByFile(item.Key().c_str());
  cars.SetFilterCursor(cars.FindFilteredPosition(item.Key().c_str()));
}

std::string DriverSelectList::CurrentKey() const { return GetPlayerFile().driver.vehicleFile.Get(); }

// --- Profiles ------------------------------------------------------------------------------------

namespace {

// A name the profile code keeps for itself; it is never a player's profile.
constexpr const char* kPlaceholderProfileName = "PlayerNameNeverUsed";

}  // namespace

void ProfileSelectList::FillItems() {
  DirList list;
  list.Scan("*.PLR", true, GetConfig().GetSaveDir(), false);
  std::vector<ScrollBoxItem*> items;
  for (bool more = list.First(); more; more = list.Next()) {
    char name[256] = {};
    UnescapeFileName(list.GetFileName(), name, sizeof name);
    // Only the last dot is cut, so a profile named "A.B" in "A.B.PLR" keeps its own dot.
    if (char* dot = std::strrchr(name, '.')) *dot = '\0';
    if (name[0] == '\0' || strcasecmp(name, kPlaceholderProfileName) == 0) continue;
    // The key is the full path, which ApplyItem opens; the text is the readable name, which
    // KeyMatches compares.
    auto* item = new ChoiceItem(this, list.GetFullPath());
    item->SetText(name, GetFontName());
    items.push_back(item);
  }
  AddSorted(items);
}

void ProfileSelectList::ApplyItem(const ChoiceItem& item) {
  PlayerFile& profile = GetPlayerFile();
  // The profile in use is written before Open replaces its values, so changes made since its last
  // save are kept.
  profile.Save();
  const std::string previous = profile.GetPath();
  if (profile.Open(item.Key().c_str()) != 0) {
    // The keys are still the previous profile's: the path goes back with them, so that the
    // next save does not write them over the file that could not be read.
    TRACE(1, "Profile \"%s\" could not be loaded; \"%s\" stays", item.GetText().c_str(), previous.c_str());
    profile.SetPath(previous.c_str());
  }
}

std::string ProfileSelectList::CurrentKey() const {
  // Gives the profile's name and not its path, unlike the items' keys. That is why this list
  // overrides KeyMatches.
  char name[256] = {};
  GetPlayerFile().GetProfileName(name, sizeof name);
  return name;
}

// The profile's name is compared with the item's text (the key is the file's path).
bool ProfileSelectList::KeyMatches(const std::string& key, const std::string& current) const {
  // SyncSelection passes only the key, so the item is looked up again to reach its text. Unlike
  // the base version, this comparison is case-sensitive.
  for (int n = 0; n < ItemCount(); ++n) {
    const auto* item = dynamic_cast<const ChoiceItem*>(GetItem(n));
    if (item != nullptr && item->Key() == key) return item->GetText() == current;
  }
  return false;
}

// --- Tracks --------------------------------------------------------------------------------------

void TrackSelectList::FillItems() {
  const SceneList& scenes = GetSceneList();
  // The scene list's own order (the season's race order) is kept.
  for (int n = 0; n < scenes.GetCount(); ++n) {
    const SceneEntry* scene = scenes.GetEntry(n);
    if (scene == nullptr) continue;
    // Starts out empty, so a lookup that writes nothing leaves the scene name to be shown below.
    char track[128] = {};
    GameDatabase::GetSeasonRaceValue(track, sizeof track, "TrackName", scene->name);
    auto* item = new ChoiceItem(this, scene->name);
    // A scene without a "TrackName" is shown by its scene name rather than as a blank item.
    item->SetText(track[0] != '\0' ? track : scene->name, GetFontName());
    AddItem(item, true);
  }
}

void TrackSelectList::ApplyItem(const ChoiceItem& item) {
  SceneList& scenes = GetSceneList();
  // A scene the list cannot select is not applied, so a stale key does not apply whichever scene
  // was current before.
  if (scenes.SelectByName(item.Key().c_str())) scenes.ApplyCurrent();
}

std::string TrackSelectList::CurrentKey() const {
  const SceneEntry* scene = GetSceneList().GetCurrent();
  return scene != nullptr ? scene->name : "";
}

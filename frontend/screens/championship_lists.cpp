// The championship's lists: history, schedule, season statistics, standings and events.
#include "frontend/screens/championship_lists.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/util/ascii.h"
#include "engine/util/record_tree.h"
#include "frontend/screens/stats_lists.h"
#include "frontend/toolkit/screen_manager.h"
#include "frontend/toolkit/surface.h"
#include "player/career_history.h"
#include "player/plrfile.h"
#include "player/season.h"
#include "shell/game_database.h"
#include "shell/trace_log.h"
#include "vehicles/scene_list.h"

namespace championship {

// The test is written as a negated "greater than" so that a NaN, like zero or a negative time,
// gives the placeholder for no lap.
std::string BestLapText(float seconds) {
  if (!(seconds > 0.0f)) return "--:--.--";
  // Rounded to the thousandth first, so that 59.9995 s reads "1:00.000", never "0:60.000".
  const long long millis = std::llround(static_cast<double>(seconds) * 1000.0);
  // All parts come from the one rounded count: 83.456 s is 83456 ms, giving 1 minute and a
  // remainder of 23456 ms, shown as "1:23.456". The zero-padded width of six turns 5.25 s into
  // "0:05.250".
  const int minutes = static_cast<int>(millis / 60000);
  char text[32];
  std::snprintf(text, sizeof text, "%i:%06.3f", minutes, static_cast<double>(millis % 60000) / 1000.0);
  return text;
}

// Turns a path such as "cars\red.veh" into "redicon.tga". The folder is cut off before the
// extension, so a dot in a folder name does no harm. A path that leaves no file name gives an
// empty text, which callers take as no icon.
std::string CarIconName(const std::string& vehicleFile) {
  std::string file = vehicleFile;
  const size_t slash = file.find_last_of("\\/");
  if (slash != std::string::npos) file.erase(0, slash + 1);
  const size_t dot = file.find_last_of('.');
  if (dot != std::string::npos) file.erase(dot);
  return file.empty() ? "" : file + "icon.tga";
}

// A missing race and a failed lookup both give an empty text, so callers can join the result into
// a row or test it without a separate error path.
std::string RaceValue(const char* race, const char* key) {
  if (race == nullptr || race[0] == 0) return "";
  char value[256] = {};
  return GameDatabase::GetSeasonRaceValue(value, sizeof value, key, race) == 0 ? value : "";
}

std::string RaceNameAt(int race) {
  const RecordNode* order = GetGameDatabase().Find("RaceOrder");
  const RecordNode* child = order != nullptr && race >= 0 ? order->ChildAt(race) : nullptr;
  return child != nullptr && child->GetName() != nullptr ? child->GetName() : "";
}

// The result holds positions in "RaceOrder", in ascending order, not event numbers of the season.
// That is why it can be passed to RaceNameAt and compared with GetCurrentRace. With a season, its
// events decide what is scheduled; with null, the "SeasonRaces" entries of the game database do.
std::vector<int> ScheduledRaces(const Season* season) {
  std::vector<int> races;
  const RecordNode* order = GetGameDatabase().Find("RaceOrder");
  const RecordNode* entries = GetGameDatabase().Find("SeasonRaces");
  if (order == nullptr) return races;
  for (int r = 0; r < order->CountChildren(); ++r) {
    const char* name = order->ChildAt(r)->GetName();
    bool scheduled = false;
    if (season != nullptr) {
      // Stops at the first event of that name, and each race is added at most once, even if
      // several events name it.
      for (int e = 0; e < season->GetEventCount() && !scheduled; ++e) {
        scheduled = AsciiEqualNoCase(season->GetEventName(e), name);
      }
    } else {
      scheduled = entries != nullptr && entries->FindChild(name) != nullptr;
    }
    if (scheduled) races.push_back(r);
  }
  return races;
}

// Anything but a running season gives an empty text, and so does a current race that has no name
// in the race order.
std::string NextRaceEventName(const CareerHistory& history) {
  const Season* season = history.GetCurrentSeason();
  if (season == nullptr || season->GetStatus() != Season::kStatusRunning) return "";
  const std::string race = RaceNameAt(season->GetCurrentRace());
  return race.empty() ? "" : RaceValue(race.c_str(), "EventName");
}

// Counts first places over the whole array, so races without a result must hold some value other
// than 1.
int CountWins(const SeasonEntrant& entrant) {
  return static_cast<int>(std::count(std::begin(entrant.finishPosition), std::end(entrant.finishPosition), 1));
}

}  // namespace championship

namespace {

using championship::RaceValue;

const CareerHistory& History() { return GetPlayerFile().GetCareerHistory(); }
const Season* CurrentSeason() { return History().GetCurrentSeason(); }

// The format must take exactly one double, as "%.1f" does; text beyond 63 characters is cut.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string ProfileName() {
  char name[64] = {};
  GetPlayerFile().GetProfileName(name, sizeof name);
  return name;
}

// The season's entrants that race: the player, then the first CountActiveOpponents
// opponents (the field the season's own sums count), each only when active.
std::vector<const SeasonEntrant*> Field(const Season& season) {
  std::vector<const SeasonEntrant*> field;
  if (season.GetPlayerEntrant()->active) field.push_back(season.GetPlayerEntrant());
  for (int i = 0; i < season.CountActiveOpponents(); ++i) {
    const SeasonEntrant* opponent = season.GetOpponent(i);
    if (opponent != nullptr && opponent->active) field.push_back(opponent);
  }
  return field;
}

// The last race any entrant of the field has a result for; -1 before the first.
int LastRaceRun(const std::vector<const SeasonEntrant*>& field) {
  // Searching from the last race backwards lets the first hit be the answer: with results in races
  // 0, 1 and 4 it returns 4. One entrant with a position of 1 or more is enough, and lower values
  // count as no result.
  for (int r = SeasonEntrant::kRaces - 1; r >= 0; --r) {
    for (const SeasonEntrant* e : field) {
      if (e->finishPosition[r] >= 1) return r;
    }
  }
  return -1;
}

// The columns joined by TAB.
std::string Row(std::initializer_list<std::string> columns) {
  std::string text;
  bool first = true;
  for (const std::string& column : columns) {
    if (!first) Generic_SelectBox::AppendTab(&text);
    text += column;
    first = false;
  }
  return text;
}

void AddTextRow(Generic_SelectBox& list, const std::string& text) {
  list.AddRow(text.c_str(), nullptr, nullptr, nullptr, false);
}

}  // namespace

// --- Read-only lists --------------------------------------------------------------------------

void ChampionshipReadList::Bind() {
  Generic_SelectBox::Bind();
  Fill();
}

// Clearing first lets the list be filled again without doubling its rows. Derived lists supply
// only FillRows and need not clear anything or set whether rows can be selected.
void ChampionshipReadList::Fill() {
  ClearRows();
  FillRows();
  SetRowsSelectable(false);
}

CareerStatsList::CareerStatsList(int typeIndex, bool bestLaps) : ChampionshipReadList(typeIndex), bestLaps_(bestLaps) {
  // The best-lap list builds its rows from track records and has no captions. The captions set
  // below are read back by index in FillRows, so their order must match the values there.
  if (bestLaps_) return;
  for (const char* caption : {"NAME:", "EXPERIENCE (LAPS):", "AVERAGE RACE LENGTH (%):", "STARTS:", "AVERAGE START:",
                              "AVERAGE FINISH:", "POLES:", "WINS:", "POINTS:"})
    SetCaption(caption, -1);
}

void CareerStatsList::FillRows() {
  const CareerHistory& h = History();
  if (bestLaps_) {
    for (const TrackStat& stat : h.GetTrackStats()) {
      const char* scene = stat.trackName.c_str();
      std::string names = RaceValue(scene, "VenueName");
      const std::string event = RaceValue(scene, "EventName");
      // The dash is added only between two known names, so a track with just a venue or just an
      // event shows that name alone.
      if (!names.empty() && !event.empty()) names += " - ";
      names += event;
      // A track the database does not know is named as the record keeps it.
      if (names.empty()) names = stat.trackName;
      AddTextRow(*this, names + "\t \t" + championship::BestLapText(stat.bestLapTime));
    }
    return;
  }
  // Each value stands at the index of its caption from the constructor. Adding, removing or moving
  // one means changing both lists and the count of 9 in the loop below.
  const std::string values[] = {ProfileName(),
                                std::to_string(h.totalLaps),
                                Format("%.1f", h.avgRaceDistance),
                                std::to_string(h.totalRaces),
                                Format("%.1f", h.avgStartPosition),
                                Format("%.1f", h.avgFinishPosition),
                                std::to_string(h.totalPoles),
                                std::to_string(h.totalWins),
                                std::to_string(h.totalPointsScored)};
  for (int i = 0; i < 9; ++i) AddTextRow(*this, StatsRow(GetCaption(i), values[i]));
}

PlayerSeasonSummaryList::PlayerSeasonSummaryList(int typeIndex) : ChampionshipReadList(typeIndex) {
  for (const char* caption :
       {"SELECTED PLAYER:", "DRIVERS POSITION/POINTS:", "CONSTRUCTORS POSITION/POINTS:", "NEXT RACE:"})
    SetCaption(caption, -1);
}

void PlayerSeasonSummaryList::FillRows() {
  // The two middle values stay empty without a current season, so all four captions still appear.
  // The order is that of the constructor's captions.
  std::string values[4] = {ProfileName(), "", "", championship::NextRaceEventName(History())};
  if (const Season* season = CurrentSeason()) {
    const SeasonEntrant& player = *season->GetPlayerEntrant();
    char text[48];
    // The stored points position counts from 0, so a leader with 45 points is shown as "1/45". The
    // make's position further down is printed as the season returns it, with nothing added.
    std::snprintf(text, sizeof text, "%d/%d", player.pointsPosition + 1, player.seasonPoints);
    values[1] = text;
    // A car without a make has no place among the makes.
    const std::string label = Season::LabelOf(player);
    if (!label.empty()) {
      std::snprintf(text, sizeof text, "%d/%d", season->GetLabelPosition(label.c_str()),
                    season->GetLabelPoints(label.c_str()));
      values[2] = text;
    }
  }
  for (int i = 0; i < 4; ++i) AddTextRow(*this, StatsRow(GetCaption(i), values[i]));
}

// --- Schedule ----------------------------------------------------------------------------------

void SeasonScheduleList::Bind() {
  Generic_SelectBox::Bind();
  Fill();
  // Once per manager: the refresh list keeps every entry it is given.
  if (Manager() != nullptr && registeredWith_ != Manager()) {
    Manager()->AddToRefreshList(this);
    registeredWith_ = Manager();
  }
}

// Fills the list afresh from the season as it is now, so a changed current race also moves the
// selected row.
bool SeasonScheduleList::Refresh() {
  Fill();
  return true;
}

void SeasonScheduleList::Fill() {
  ClearRows();
  const Season* season = CurrentSeason();
  // Without a season this is -1, which matches no race, since ScheduledRaces returns only
  // positions from 0 up.
  const int current = season != nullptr ? season->GetCurrentRace() : -1;
  int selected = -1;
  for (int race : championship::ScheduledRaces(season)) {
    const std::string name = championship::RaceNameAt(race);
    const char* scene = name.c_str();
    const std::string text = RaceValue(scene, "Date") + "\t" + RaceValue(scene, "EventName") + "\t" +
                             RaceValue(scene, "VenueName");
    AddRow(text.c_str(), nullptr, nullptr, scene, false);
    // The count is read after the row was added, so selection numbers start at 1: when the first
    // scheduled race is the current one, the value is 1.
    if (race == current) selected = RowCount();
  }
  // SelectRow out of range clears the selection.
  SelectRow(selected, true);
}

// --- Season statistics ------------------------------------------------------------------------

void SeasonStatsList::FillRows() {
  // Only the names that run parallel to the rows are dropped. The frames in iconFrames_ stay, so a
  // refill finds pictures loaded earlier instead of loading them again.
  icons_.clear();
  const Season* season = CurrentSeason();
  if (season == nullptr) return;
  ScreenManager* manager = Manager();
  // In the standings' order: by the season's points position, a shared position in the
  // field's order (the player first).
  std::vector<const SeasonEntrant*> field = Field(*season);
  std::stable_sort(field.begin(), field.end(), [](const SeasonEntrant* a, const SeasonEntrant* b) {
    return a->pointsPosition < b->pointsPosition;
  });
  for (const SeasonEntrant* e : field) {
    if (RowCount() >= kMaxRows) break;
    AddTextRow(*this, Row({"", std::to_string(e->pointsPosition + 1), e->name, std::to_string(e->seasonPoints),
                           std::to_string(championship::CountWins(*e))}));
    const std::string icon = championship::CarIconName(e->vehFile);
    // Added before any of the exits below, even when the name is empty. Skipping one would shift
    // every later icon onto the wrong row, because IconName looks them up by row number.
    icons_.push_back(icon);
    // Entrants with the same icon name share one frame. A failed load leaves no entry in the map,
    // so the next fill tries that picture again.
    if (icon.empty() || manager == nullptr || iconFrames_.count(icon) != 0) continue;
    Surface* surface = manager->LoadSurface(icon.c_str(), false, true, true);
    if (surface == nullptr) {
      TRACE(2, "No car icon \"%s\" for the season's entrant \"%s\"", icon.c_str(), e->name.c_str());
      continue;
    }
    auto frame = std::make_unique<AttributeFrame>();
    frame->surface = surface;
    frame->right = surface->Width();
    frame->bottom = surface->Height();
    const std::string name = surface->Name();
    // A name the box already has is not added twice. The frame is kept in the map either way,
    // because DrawRows takes the picture's proportions from it.
    if (FindSurface(name.c_str()) == nullptr) AddSurface(frame.get(), true);
    iconFrames_.emplace(icon, Icon{std::move(frame), name});
  }
}

// An index outside the list yields a static empty string, since the returned reference must stay
// valid after the call.
const std::string& SeasonStatsList::IconName(int n) const {
  static const std::string kNone;
  return n >= 0 && n < static_cast<int>(icons_.size()) ? icons_[static_cast<size_t>(n)] : kNone;
}

// An empty name finds nothing here, because FillRows leaves such names out of the map.
const AttributeFrame* SeasonStatsList::IconFrame(int n) const {
  const auto found = iconFrames_.find(IconName(n));
  return found != iconFrames_.end() ? found->second.frame.get() : nullptr;
}

int SeasonStatsList::DrawRows(int box[4]) {
  // The base class has to draw first: the icon positions below are read from the rows after it has
  // placed them.
  const int result = Generic_SelectBox::DrawRows(box);
  if (result != 0) return result;
  // The rows drawn this frame carry their places; the icon stands in the row's empty first
  // column, as high as the row.
  for (int i = 0; i < GetRowsPerView(); ++i) {
    const int n = GetFirstRow() + i;
    const Gizmo* row = GetRow(n);
    const auto icon = iconFrames_.find(IconName(n));
    if (row == nullptr || icon == iconFrames_.end()) continue;
    const AttributeFrame& frame = *icon->second.frame;
    const int height = row->Height();
    // Keeps the picture's proportions at the row's height: a 64 by 32 picture in a row 16 high
    // becomes 64 * 16 / 32 = 32 wide. Multiplying before dividing avoids losing the fraction
    // early, and a picture without height gets width 0 instead of a division by zero.
    const int width = frame.bottom > 0 ? frame.right * height / frame.bottom : 0;
    PlaceNamedSurface(icon->second.surfaceName.c_str(), row->Left(), row->Top(), row->Left() + width, row->Bottom());
  }
  return 0;
}

// --- Standings ---------------------------------------------------------------------------------

ChampionshipStandingsList::ChampionshipStandingsList(int typeIndex, Kind kind, int argument)
    : typeIndex_(typeIndex), kind_(kind), argument_(argument) {}

// Binding again keeps the scope shown last, because RebuildNow stores it in scope_.
void ChampionshipStandingsList::Bind() {
  Generic_SelectBox::Bind();
  RebuildNow(scope_);
}

void ChampionshipStandingsList::Draw(int* top, int* bottom, int* left, int* right) {
  // A rebuild that was put off is done before the base class draws, so this frame already shows
  // the new rows.
  if (rebuildPending_) RebuildNow(scope_);
  Generic_SelectBox::Draw(top, bottom, left, right);
}

void ChampionshipStandingsList::RebuildNow(int scope) {
  // Any value other than kThisRace is taken as the season, so scope_ holds one of the two scopes
  // the fill methods tell apart.
  scope_ = scope == kThisRace ? kThisRace : kSeason;
  rebuildPending_ = false;
  ClearRows();
  SetRowsSelectable(false);
  const Season* season = CurrentSeason();
  if (season == nullptr) return;
  if (kind_ == kDrivers) {
    FillDrivers(*season);
  } else {
    FillConstructors(*season);
  }
}

// Both scopes are brought to positions that count from 1 before sorting. The season's
// pointsPosition starts at 0 and gets 1 added, while finishPosition already starts at 1 and is
// used as it stands.
void ChampionshipStandingsList::FillDrivers(const Season& season) {
  struct Line {
    int position;
    const SeasonEntrant* entrant;
    int points;
  };
  const std::vector<const SeasonEntrant*> field = Field(season);
  std::vector<Line> lines;
  if (scope_ == kSeason) {
    for (const SeasonEntrant* e : field) lines.push_back({e->pointsPosition + 1, e, e->seasonPoints});
  } else {
    const int race = LastRaceRun(field);
    for (const SeasonEntrant* e : field) {
      // The race index is tested first, so -1 is never used as a subscript; before the first
      // result the list stays empty. Entrants without a result in that race are left out.
      if (race >= 0 && e->finishPosition[race] >= 1) lines.push_back({e->finishPosition[race], e, e->finishPoints[race]});
    }
  }
  // Shared positions keep the field's order.
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.position < b.position; });
  for (const Line& l : lines) {
    AddTextRow(*this, Row({std::to_string(l.position), l.entrant->name, std::to_string(l.points)}));
    // What the player reads, for whoever follows a championship through the trace.
    TRACE(2, "Drivers' standings (%s): %d \"%s\" %d", scope_ == kSeason ? "season" : "this race", l.position,
          l.entrant->name.c_str(), l.points);
  }
}

// For the season, points and positions come from the season's own sums per make. For a single race
// they are worked out here, by adding up the finish points of the field's cars.
void ChampionshipStandingsList::FillConstructors(const Season& season) {
  struct Line {
    std::string label;
    int points = 0;
    int position = 0;
  };
  const std::vector<const SeasonEntrant*> field = Field(season);
  // In season scope the index stays -1, which also switches off the adding of race points in the
  // loop below.
  const int race = scope_ == kThisRace ? LastRaceRun(field) : -1;
  if (scope_ == kThisRace && race < 0) return;
  // One line per make of the field, in the order the field first shows it. A car without
  // a make has no line: an empty make would stand for every make in the season's sums.
  std::vector<Line> lines;
  for (const SeasonEntrant* e : field) {
    const std::string label = Season::LabelOf(*e);
    if (label.empty()) continue;
    // Makes are compared without regard to case, so two spellings share a line, which keeps the
    // spelling met first.
    auto same = [&](const Line& l) { return AsciiEqualNoCase(l.label.c_str(), label.c_str()); };
    auto found = std::find_if(lines.begin(), lines.end(), same);
    if (found == lines.end()) {
      lines.push_back({label});
      // Adding a line can move the vector's storage, so the old iterator must not be used again;
      // it is taken anew from the end.
      found = lines.end() - 1;
    }
    // A negative points value counts as 0 and cannot lower the total of the make's other cars.
    if (race >= 0) found->points += std::max(e->finishPoints[race], 0);
  }
  for (Line& l : lines) {
    if (scope_ == kSeason) {
      l.points = season.GetLabelPoints(l.label.c_str());
      l.position = season.GetLabelPosition(l.label.c_str());
    }
  }
  if (scope_ == kThisRace) {
    for (Line& l : lines) {
      // The place is one more than the number of makes with more points, so equal makes share it
      // and the next place is skipped: 10, 6, 6 and 3 points give places 1, 2, 2 and 4.
      l.position = 1 + static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                                      [&](const Line& o) { return o.points > l.points; }));
    }
  }
  // The sort is stable, so makes that share a position stay in the order in which the field first
  // showed them.
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.position < b.position; });
  for (const Line& l : lines) AddTextRow(*this, Row({std::to_string(l.position), l.label, std::to_string(l.points)}));
}

// --- Season events -----------------------------------------------------------------------------

void SeasonEventScrollBox::Bind() {
  Generic_ScrollBox::Bind();
  Fill();
  // Has to follow Fill, because it searches the scene names that Fill has just stored.
  SelectCurrentScene();
}

void SeasonEventScrollBox::Fill() {
  // Passing null asks for the races of the game database's calendar, whatever season the player is
  // in.
  const std::vector<int> races = championship::ScheduledRaces(nullptr);
  scenes_.clear();
  const char* font = GetFontName();
  // One column of rows as wide as the item area.
  const int width = std::max(GetPlace(kItemArea + 1).x - GetPlace(kItemArea).x, 1);
  int height = 0;
  for (size_t i = 0; i < races.size(); ++i) {
    const std::string scene = championship::RaceNameAt(races[i]);
    std::string event = RaceValue(scene.c_str(), "EventName");
    if (event.empty()) event = scene;
    // The box cannot give items back: a calendar's items are made once and given the texts
    // of a later calendar; a longer calendar adds items.
    if (i >= items_.size()) {
      auto* item = new ScrollBoxTextItem(this);
      AddItem(item, true);
      items_.push_back(item);
    }
    items_[i]->SetText(event.c_str(), font != nullptr ? font : "");
    scenes_.push_back(scene);
    // The grid takes a single height for all rows, so the tallest text sets it.
    height = std::max(height, items_[i]->GetHeight());
  }
  // Items left over from a longer calendar are blanked and given an empty scene. This keeps
  // scenes_ as long as items_, and the empty name makes OnMouseDown ignore them.
  for (size_t i = races.size(); i < items_.size(); ++i) {
    items_[i]->SetText("", font != nullptr ? font : "");
    scenes_.emplace_back();
  }
  SetGrid(static_cast<int32_t>(items_.size()), 1, width, height);
  const int view = GetPlace(kItemArea + 1).y - GetPlace(kItemArea).y;
  const int rowStep = height + GetRowSpacing();
  // Only rows with a race count, not the blanked ones, and the spacing after the last row is taken
  // off. Ten races of height 20 with spacing 2 need 10 * 22 - 2 = 218; a view of 100 leaves 118 to
  // scroll. If all fits, or there are no races, the result is 0.
  SetMaxScroll(std::max(0, static_cast<int>(races.size()) * rowStep - GetRowSpacing() - view));
  LayoutItems();
}

// When there is no current scene, or it is not in this calendar, the selection is left as it was.
// Empty names of blanked items are passed over.
void SeasonEventScrollBox::SelectCurrentScene() {
  const char* current = GetSceneList().GetCurrentName();
  for (size_t i = 0; current != nullptr && i < scenes_.size(); ++i) {
    if (!scenes_[i].empty() && AsciiEqualNoCase(scenes_[i].c_str(), current)) {
      SetSelectedIndex(static_cast<int32_t>(i));
      return;
    }
  }
}

const std::string& SeasonEventScrollBox::SceneOf(int n) const {
  static const std::string kNone;
  return n >= 0 && n < static_cast<int>(scenes_.size()) ? scenes_[static_cast<size_t>(n)] : kNone;
}

int SeasonEventScrollBox::OnMouseDown() {
  // The base class handles the click first, so the selection read further down is the one that
  // stands after it.
  const int result = Generic_ScrollBox::OnMouseDown();
  if (IsDisabled() || Manager() == nullptr) return result;
  int x = 0, y = 0;
  Manager()->GetMousePosition(&x, &y);
  const ScrollBoxItem* item = GetSelectedItem();
  const std::string& scene = SceneOf(GetSelectedIndex());
  // The pointer must lie on the selected, visible item itself. Otherwise a press elsewhere in the
  // box would apply the scene that was already selected.
  if (item == nullptr || !item->IsVisible() || !item->Contains(x, y) || scene.empty()) return result;
  SceneList& scenes = GetSceneList();
  // The scene is applied only once the name was found; otherwise ApplyCurrent would act on
  // whatever scene was current before.
  if (scenes.SelectByName(scene.c_str())) {
    scenes.ApplyCurrent();
  } else {
    TRACE(1, "The season's event \"%s\" has no scene", scene.c_str());
  }
  return result;
}

// --- Next race ---------------------------------------------------------------------------------

int NextRaceText::ComputeText() {
  // The name is looked up again at each call, and it is empty while no season is running.
  Show(championship::NextRaceEventName(History()));
  return 0;
}

// --- The names ---------------------------------------------------------------------------------

Gizmo* CreateChampionshipGizmo(const char* typeName, int typeIndex) {
  // Names are matched without regard to case, and each match returns a newly allocated gizmo,
  // which passes to the caller. Null means that the name is missing or is not one handled here.
  if (typeName == nullptr) return nullptr;
  auto is = [&](const char* name) { return strcasecmp(typeName, name) == 0; };
  using S = ChampionshipStandingsList;
  if (is("APP_SelectBox_CareerStats")) return new CareerStatsList(typeIndex, false);
  if (is("APP_SelectBox_CareerBestLaps")) return new CareerStatsList(typeIndex, true);
  if (is("APP_SelectBox_SeasonSchedule")) return new SeasonScheduleList(typeIndex);
  if (is("APP_SelectBox_SeasonStats")) return new SeasonStatsList(typeIndex);
  if (is("APP_Selbox_ChampPlayerSeasonSummary")) return new PlayerSeasonSummaryList(typeIndex);
  // The names for before and after the race create the same kind of list with the same arguments,
  // so any difference between those two pages has to come from elsewhere, such as the scope passed
  // to RebuildNow.
  if (is("APP_Unique_Selbox_CH_PreraceDriverStandings") || is("APP_Unique_Selbox_CH_PostraceDriverStandings"))
    return new S(typeIndex, S::kDrivers, 1);
  if (is("APP_Unique_Selbox_CH_PreraceConstructorStandings") ||
      is("APP_Unique_Selbox_CH_PostraceConstructorStandings"))
    return new S(typeIndex, S::kConstructors, 1);
  if (is("APP_Unique_ScrollBox_SeasonEventSelect")) return new SeasonEventScrollBox(typeIndex);
  if (is("APP_TextValue_CH_NextRace")) return new NextRaceText(typeIndex);
  return nullptr;
}

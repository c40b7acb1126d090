// The multi-line read-outs of a chosen track's and team's facts.
#include "frontend/screens/stats_lists.h"

#include <strings.h>

#include "engine/util/record_tree.h"
#include "frontend/screens/selection_spin_boxes.h"
#include "frontend/screens/text_values.h"
#include "player/career_season.h"
#include "player/plrfile.h"
#include "shell/game_database.h"
#include "vehicles/vehicle_definition.h"
#include "vehicles/vehicle_list.h"

namespace {

// The game mode's race laps ("Race Laps" of the current game mode; 0 outside them).
int CurrentModeRaceLaps() {
  const PlayerFile& profile = GetPlayerFile();
  const int mode = profile.game.settingsType.Get();
  // The range test comes before the index, so an out-of-range mode such as -1 or kGameModes never
  // reaches raceLaps.
  return mode >= 0 && mode < PlayerFileKeys::kGameModes ? profile.game.raceLaps[mode].Get() : 0;
}

// A key of a game-database record ("" when the record or key is missing).
std::string RecordValue(const RecordNode* record, const char* key) {
  // A null record is accepted here, so TeamStatsList can pass on the result of a failed driver
  // lookup without testing it.
  const RecordNode* child = record != nullptr ? record->FindChild(key) : nullptr;
  return child != nullptr && child->HasValue() ? child->GetValue() : "";
}

}  // namespace

// Only the label is translated; the value goes in as it stands, and an empty one still leaves the
// label with both tabs.
std::string StatsRow(const char* label, const std::string& value) {
  return readout::Translate(label) + "\t \t" + value;
}

// --- Filled for a choice -------------------------------------------------------------------

void ChoiceFilledList::Fill() {
  // The old rows go first because FillRows only appends.
  ClearRows();
  FillRows();
  // Storing the choice is what stops OnFrame from filling the list again on each frame.
  filledFor_ = Choice();
  filled_ = true;
}

void ChoiceFilledList::Bind() {
  Generic_SelectBox::Bind();
  Fill();
}

void ChoiceFilledList::OnFrame() {
  // The filled_ test matters when the choice is an empty string: it would equal the initial
  // filledFor_, and a list not yet bound would stay empty.
  if (!filled_ || filledFor_ != Choice()) Fill();
}

// --- Track ----------------------------------------------------------------------------------

TrackStatsList::TrackStatsList(int typeIndex, Kind kind) : ChoiceFilledList(typeIndex), kind_(kind) {
  // The order is fixed: FillRows pairs captions 0 to 4 with kKeys and uses caption 5 for the laps.
  for (const char* caption : {"TYPE:", "LENGTH:", "BANKING:", "CAPACITY:", "TRACK RECORD:", "NO. OF LAPS:"})
    SetCaption(caption, -1);
}

std::string TrackStatsList::Scene() const {
  if (kind_ == kCurrentScene) return "";
  const CareerSeasonBase& season = GetCareerSeason();
  const char* name = season.GetRaceName(season.GetRaceIndex());
  return name != nullptr ? name : "";
}

std::string TrackStatsList::Choice() const { return GetPlayerFile().scene.sceneFile.Get(); }

void TrackStatsList::FillRows() {
  static const char* const kKeys[] = {"Track Type", "Length", "Banking", "Capacity", "Track Record"};
  const std::string scene = Scene();
  const char* sceneName = kind_ == kCurrentScene ? nullptr : scene.c_str();
  for (int i = 0; i < 5; ++i) {
    char value[256] = {};
    // Without a name for the next race no fact row is added, but the laps row below still is.
    if (kind_ == kCareerNextRace && scene.empty()) break;
    // A non-zero answer drops this row alone. Captions go by key index, not by row number, so the
    // later rows keep their right labels.
    if (GameDatabase::GetSeasonRaceValue(value, sizeof value, kKeys[i], sceneName) != 0) continue;
    AddRow(StatsRow(GetCaption(i), value).c_str(), nullptr, nullptr, nullptr, false);
  }
  AddRow(StatsRow(GetCaption(5), std::to_string(CurrentModeRaceLaps())).c_str(), nullptr, nullptr, nullptr, false);
}

// --- Team -----------------------------------------------------------------------------------

TeamStatsList::TeamStatsList(int typeIndex) : ChoiceFilledList(typeIndex) {
  // "STARTS:", "POLE POSITIONS:" and "WINS:" occur twice, for the team and for the driver, so
  // position and not text ties a caption to its entry in values.
  for (const char* caption : {"TEAM:", "FOUNDED:", "HEADQUARTERS:", "STARTS:", "POLE POSITIONS:", "WINS:",
                              "CONSTRUCTOR CHAMPIONSHIPS:", "DRIVER:", "NATIONALITY:", "DATE OF BIRTH:", "STARTS:",
                              "POLE POSITIONS:", "WINS:", "DRIVERS CHAMPIONSHIPS:"})
    SetCaption(caption, -1);
}

std::string TeamStatsList::Choice() const { return GetPlayerFile().driver.vehicleFile.Get(); }

void TeamStatsList::FillRows() {
  const VehicleDefinition* car = ChosenCar();
  // One value per caption; without a car they stay empty and all 14 labels are still listed.
  std::string values[14];
  if (car != nullptr) {
    // The short team name stands in when the definition has no full one.
    values[0] = car->fullTeamName[0] != 0 ? car->fullTeamName : car->team;
    values[1] = car->teamFounded;
    values[2] = car->teamHeadquarters;
    values[3] = car->teamStarts;
    values[4] = car->teamPoles;
    values[5] = car->teamWins;
    values[6] = car->teamWorldChampionships;
    values[7] = car->driverName;
    const RecordNode* record = car->driverName[0] != 0 ? GetGameDatabase().Find(car->driverName) : nullptr;
    static const char* const kDriverKeys[] = {"Nationality", "DateOfBirth", "Starts", "Poles", "Wins",
                                              "DriversChampionships"};
    // The driver's record fills values 8 to 13: "Nationality" (i = 0) goes to 8,
    // "DriversChampionships" (i = 5) to 13.
    for (int i = 0; i < 6; ++i) values[8 + i] = RecordValue(record, kDriverKeys[i]);
  }
  for (int i = 0; i < 14; ++i) AddRow(StatsRow(GetCaption(i), values[i]).c_str(), nullptr, nullptr, nullptr, false);
}

Gizmo* CreateStatsList(const char* typeName, int typeIndex) {
  // This test must come first, since strcasecmp may not be given a null pointer.
  if (typeName == nullptr) return nullptr;
  if (strcasecmp(typeName, "APP_TextValue_TrackStats") == 0)
    return new TrackStatsList(typeIndex, TrackStatsList::kCurrentScene);
  if (strcasecmp(typeName, "APP_TextValue_CareerTrackStats") == 0)
    return new TrackStatsList(typeIndex, TrackStatsList::kCareerNextRace);
  if (strcasecmp(typeName, "APP_TextValue_TeamStats") == 0) return new TeamStatsList(typeIndex);
  return nullptr;
}

// Season: the events in race order, the entrants drawn at the season's start, results and
// points per race, the standings and the walk through each race's sessions.
#include "player/season.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/util/ascii.h"
#include "engine/util/dir_list.h"
#include "engine/util/record_tree.h"
#include "player/plrfile.h"
#include "player/season_race_control.h"
#include "race/vehicle_status.h"
#include "shell/game_database.h"
#include "vehicles/dynman.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {
// Index of the championship's entry in the profile's per-mode keys; Restart reads both the
// opponent count and the allowed vehicles with it.
constexpr int kChampionshipMode = 4;
// Slots 0 to 9, which is room for the nine opponents and the player.
constexpr int kRaceSlots = 10;
// Slots after the field's last entrant are switched off up to this one.
constexpr int kLastSwitchedOffSlot = 8;
constexpr int kProfileNameSize = 32;  // 31 characters
constexpr int kFilterSize = 256;
constexpr int kLapLedBonus = 5;
constexpr int kMostLapsLedBonus = 5;
constexpr int kFinished = 1;

const RecordNode* RaceOrder() { return GetGameDatabase().Find("RaceOrder"); }
const RecordNode* SeasonRaces() { return GetGameDatabase().Find("SeasonRaces"); }

// The name of "RaceOrder" position `race`, or null.
const char* RaceNameAt(int race) {
  const RecordNode* order = RaceOrder();
  const RecordNode* child = order != nullptr && race >= 0 ? order->ChildAt(race) : nullptr;
  return child != nullptr ? child->GetName() : nullptr;
}

// Only names before index `end` are counted. Passing the list's size asks whether the name occurs
// at all; passing an event's own index n counts its earlier namesakes.
int Count(const std::vector<std::string>& names, const char* name, size_t end) {
  int n = 0;
  for (size_t i = 0; i < end && i < names.size(); ++i) n += AsciiEqualNoCase(names[i].c_str(), name) ? 1 : 0;
  return n;
}

// A "SeasonRaces" value as an integer; -1 when the entry has no such key.
int EntryValue(const RecordNode* entry, const char* key) {
  const RecordNode* child = entry != nullptr ? entry->FindChild(key) : nullptr;
  // strtol stops at the first character that is not a digit, so a value without leading digits
  // reads as 0; -1 is kept for a missing key or a key without a value.
  return child != nullptr && child->HasValue() ? static_cast<int>(std::strtol(child->GetValue(), nullptr, 10)) : -1;
}

// The list index of the definition with this vehicle file: the full path, else the file
// name (case ignored); -1 when the list has neither.
int DefinitionIndex(const std::string& vehicleFile) {
  // Two full passes, so that a full path match anywhere in the list wins over an earlier entry
  // that merely shares the file name.
  const VehicleList& list = GetVehicleList();
  for (int i = 0; i < list.GetCount(); ++i) {
    if (AsciiEqualNoCase(list.GetDefinition(i)->filePath.c_str(), vehicleFile.c_str())) return i;
  }
  const size_t cut = vehicleFile.find_last_of("\\/");
  const std::string name = cut == std::string::npos ? vehicleFile : vehicleFile.substr(cut + 1);
  for (int i = 0; i < list.GetCount(); ++i) {
    if (AsciiEqualNoCase(list.GetDefinition(i)->fileName, name.c_str())) return i;
  }
  return -1;
}
}  // namespace

// --- SeasonEntrant ----------------------------------------------------------------------
void SeasonEntrant::Clear() {
  // The constructor relies on this too: the arrays' own initialisers would leave places and points
  // at 0, while -1 marks a race that was not run.
  name.clear();
  vehFile.clear();
  modFile.clear();
  rcdFile.clear();
  for (int r = 0; r < kRaces; ++r) {
    finishResult[r] = 0;
    finishPosition[r] = -1;
    finishPoints[r] = -1;
  }
  seasonPoints = pointsPosition = polesTaken = lapsLead = lapsCompleted = 0;
  originalGridPosition = currentGridPosition = 0;
  controlType = -1;
  active = false;
}

int SeasonEntrant::GetSlot() const {
  return originalGridPosition >= 0 && originalGridPosition < kRaceSlots ? originalGridPosition : -1;
}

// --- Events ------------------------------------------------------------------------------
void Season::AddEvent(const char* name) {
  if (name == nullptr) return;
  if (const RecordNode* races = SeasonRaces()) {
    for (int i = 0; i < races->CountChildren(); ++i) {
      if (AsciiEqualNoCase(races->ChildAt(i)->GetName(), name)) AppendEvent(name);
    }
  }
  // This runs even when no entry matched. It clears all results and draws the field again, so
  // events have to be added before any race of the season counts.
  Restart();
}

void Season::AppendEvent(const char* name) {
  if (name != nullptr && GetEventCount() < kMaxEvents) events_.emplace_back(name);
}

const char* Season::GetEventName(int n) const {
  return n >= 0 && n < GetEventCount() ? events_[static_cast<size_t>(n)].c_str() : nullptr;
}

int Season::FindNextRace() const {
  const RecordNode* order = RaceOrder();
  if (order == nullptr) return -1;
  // CurrentRace may come from a file: any value, none past the calendar.
  const int count = order->CountChildren();
  // The search starts after the current race: -1 starts at 0, and 3 starts at 4. A position at or
  // past the calendar's end starts at `count`, so the loop never runs and adding 1 cannot
  // overflow.
  for (int r = currentRace_ < 0 ? 0 : (currentRace_ < count ? currentRace_ + 1 : count); r < count; ++r) {
    if (Count(events_, order->ChildAt(r)->GetName(), events_.size()) > 0) return r;
  }
  return -1;
}

// A venue may stand in the calendar more than once: the k-th event of a name is the k-th
// "RaceOrder" position of that name.
int Season::FindRaceInOrder(int n) const {
  const char* name = GetEventName(n);
  const RecordNode* order = RaceOrder();
  if (name == nullptr || order == nullptr) return -1;
  // k is the number of earlier events with the same name. With events A, B, A and n = 2, k is 1.
  // In the order A, B, A the match at 0 lowers k to 0 and the match at 2 is returned. The name
  // test comes first in the condition, so k drops only on a match.
  int k = Count(events_, name, static_cast<size_t>(n));
  for (int r = 0; r < order->CountChildren(); ++r) {
    if (AsciiEqualNoCase(order->ChildAt(r)->GetName(), name) && k-- == 0) return r;
  }
  return -1;
}

// The reverse of FindRaceInOrder: it counts the namesakes before the current race, then looks for
// the event with as many before it. When the list holds fewer events of that name than the
// calendar has visits, the first of them is returned.
int Season::FindCurrentEventIndex() const {
  const char* name = RaceNameAt(currentRace_);
  if (name == nullptr) return -1;
  int k = 0;
  for (int r = 0; r < currentRace_; ++r) k += AsciiEqualNoCase(RaceNameAt(r), name) ? 1 : 0;
  int first = -1;
  for (int i = 0; i < GetEventCount(); ++i) {
    if (!AsciiEqualNoCase(events_[static_cast<size_t>(i)].c_str(), name)) continue;
    if (first < 0) first = i;
    if (k-- == 0) return i;
  }
  return first;
}

int Season::FindLastInRaceOrder(const char* name) {
  const RecordNode* order = RaceOrder();
  if (order == nullptr || name == nullptr) return -1;
  int last = -1;
  for (int r = 0; r < order->CountChildren(); ++r) {
    if (AsciiEqualNoCase(order->ChildAt(r)->GetName(), name)) last = r;
  }
  return last;
}

// --- The field --------------------------------------------------------------------------
void Season::Restart() {
  status_ = kStatusRunning;
  currentRace_ = -1;
  // FindNextRace searches from currentRace_ onwards, so the reset to -1 has to come first;
  // otherwise a restart would continue from the old race.
  currentRace_ = FindNextRace();
  player_.Clear();
  for (SeasonEntrant& opponent : opponents_) opponent.Clear();

  PlayerFile& profile = GetPlayerFile();
  char name[kProfileNameSize];
  profile.GetProfileName(name, sizeof name);
  player_.name = name;
  // The player's car is set before the field is drawn, because the selection and the duplicate
  // check below both compare against it.
  player_.vehFile = profile.driver.vehicleFile.Get();
  player_.modFile = profile.driver.modificationFile.Get();
  player_.controlType = kModeFullModel;
  player_.active = true;

  // A profile never read still holds the key's default (42); the field has nine places.
  const int wanted = std::clamp(profile.game.opponents[kChampionshipMode].Get(), 0, kOpponents);
  // GetAllowedVehicles hands its size to SafeSnprintf unreduced, where other callers pass their
  // buffer size less one, so the buffer has one character more than the size given.
  char allowed[kFilterSize + 1];
  profile.GetAllowedVehicles(kChampionshipMode, allowed, kFilterSize);
  SeasonRaceControl& control = GetSeasonRaceControl();
  // The result is capped at `wanted`, itself at most nine, so `drawn` can't run past the
  // opponents_ array whatever SelectField returns.
  const int selected = std::min(control.SelectField(wanted, player_.vehFile.c_str(), allowed), wanted);
  int drawn = 0;
  SeasonFieldEntry entry;
  for (int n = 0; n < selected && control.GetFieldEntry(n, &entry); ++n) {
    // The player's car is never an opponent's, even when a selection repeats vehicles.
    if (SameVehicleFile(entry.vehicleFile.c_str(), player_.vehFile.c_str())) continue;
    SeasonEntrant& opponent = opponents_[drawn];
    opponent.name = entry.driverName;
    opponent.vehFile = entry.vehicleFile;
    // `drawn` counts the accepted entries, not those looked at. If five are selected and one is
    // the player's car, the opponents take slots 0 to 3 and the player slot 4.
    opponent.originalGridPosition = opponent.currentGridPosition = drawn;
    opponent.controlType = kModeSimplified;
    opponent.active = true;
    ++drawn;
  }
  control.ClearField();
  // The player follows the opponents drawn, so the field has no gap.
  player_.originalGridPosition = player_.currentGridPosition = drawn;
}

// GetPointsLeader and the label methods use this count as an upper index, so active opponents must
// stand together from index 0, as Restart places them.
int Season::CountActiveOpponents() const {
  return static_cast<int>(std::count_if(std::begin(opponents_), std::end(opponents_),
                                        [](const SeasonEntrant& e) { return e.active; }));
}

SeasonEntrant* Season::GetOpponent(int n) { return n >= 0 && n < kOpponents ? &opponents_[n] : nullptr; }

const SeasonEntrant* Season::GetOpponent(int n) const {
  return n >= 0 && n < kOpponents ? &opponents_[n] : nullptr;
}

bool Season::IsFinished(const SeasonEntrant& entrant, int race) const {
  return race >= 0 && race < kRaces && entrant.finishResult[race] == kFinished;
}

// --- The race -----------------------------------------------------------------------------
const Season::RaceInfo& Season::GetRaceInfo(int race) {
  // The old values are dropped first, so a race without an entry or a known scene shows empty
  // names and -1 rather than the previous race's data.
  info_ = RaceInfo();
  const char* name = RaceNameAt(race);
  const RecordNode* races = SeasonRaces();
  const RecordNode* entry = nullptr;
  if (races != nullptr) {
    for (int i = 0; i < races->CountChildren(); ++i) {
      if (name != nullptr && AsciiEqualNoCase(races->ChildAt(i)->GetName(), name)) entry = races->ChildAt(i);
    }
    // A race whose name has no entry falls back to the first one. Among entries with the same name
    // the loop above keeps the last.
    if (entry == nullptr) entry = races->ChildAt(0);
  }
  if (entry != nullptr) {
    SceneList& scenes = GetSceneList();
    if (scenes.SelectByName(entry->GetName())) {
      const SceneEntry* scene = scenes.GetCurrent();
      info_.trackName = scene->name;
      info_.trackFile = std::string(scene->path) + ".SCN";
    }
    info_.qualifyLaps = EntryValue(entry, "QualifyLaps");
    info_.qualifyTime = EntryValue(entry, "QualifyTime");
    info_.raceLaps = EntryValue(entry, "RaceLaps");
    info_.raceTime = EntryValue(entry, "RaceTime");
  }
  // Results are kept by "RaceOrder" position, so the place is read at that position.
  if (race >= 0 && race < kRaces && race < currentRace_) info_.playerPosition = player_.finishPosition[race];
  return info_;
}

bool Season::PrepareCurrentRace() {
  if (currentRace_ < 0) return false;
  GetRaceInfo(currentRace_);
  SceneList& scenes = GetSceneList();
  if (scenes.SelectByName(info_.trackName.c_str())) scenes.ApplyCurrent();

  DynMan& dyn = GetDynMan();
  VehicleList& vehicles = GetVehicleList();
  int lastSlot = -1;
  // Inactive entrants and those without a usable slot are skipped and don't move lastSlot. A
  // vehicle missing from the list leaves the slot's definition as it was, while the driver's name
  // and vehicle file are still set.
  auto place = [&](const SeasonEntrant& e) {
    const int n = e.GetSlot();
    VehicleSlot* slot = e.active && n >= 0 ? dyn.GetSlotById(n) : nullptr;
    if (slot == nullptr) return;
    const int definition = DefinitionIndex(e.vehFile);
    if (definition >= 0 && definition < vehicles.GetCount()) slot->SetDefinition(definition);
    slot->SetDriverName(e.name.c_str());
    slot->SetVehicleFile(e.vehFile.c_str());
    // Grid positions count from 0 and start places from 1.
    slot->GetStatus().SetStartPlace(e.currentGridPosition + 1);
    slot->GetStatus().SetGridValue(e.currentGridPosition + 1);
    slot->GetVehicle().SetControlMode(e.controlType, 0);
    lastSlot = std::max(lastSlot, n);
  };
  place(player_);
  for (const SeasonEntrant& opponent : opponents_) place(opponent);
  // With the player in slot 4 behind four opponents, slots 5 to 8 are switched off. With a full
  // field lastSlot is 9 and the loop does nothing.
  for (int n = lastSlot + 1; n <= kLastSwitchedOffSlot; ++n) {
    if (VehicleSlot* slot = dyn.GetSlotById(n)) slot->GetVehicle().SetControlMode(kModeUnused, 0);
  }

  PlayerFile& profile = GetPlayerFile();
  // A negative fraction makes the profile use its own current race length.
  profile.ApplyRaceLength(-1.0);
  // RecordEntrantResult goes by the profile's session, ComputeStandings ranks by raceSession_.
  // This copy makes the two agree for the session about to run.
  profile.game.raceSession.Set(raceSession_);
  profile.driver.modificationFile.Set(player_.modFile.c_str());
  return true;
}

int Season::RacePoints(int place, bool ledALap, bool ledMost) {
  int points = 0;
  const RecordNode* scoring = GetGameDatabase().Find("SeasonScoringInfo");
  // Place 1 is the first child. If that line is worth 20, a winner who led the most laps gets 20 +
  // 5 + 5 = 30. The bonuses don't depend on the table, so a driver placed beyond it who led a lap
  // still gets 5.
  const RecordNode* child = scoring != nullptr && place >= 1 ? scoring->ChildAt(place - 1) : nullptr;
  if (child != nullptr) {
    // "Place=points" or the points alone.
    points = static_cast<int>(std::strtol(child->HasValue() ? child->GetValue() : child->GetName(), nullptr, 10));
  }
  if (ledALap) points += kLapLedBonus;
  if (ledMost) points += kMostLapsLedBonus;
  return points;
}

void Season::RecordEntrantResult(SeasonEntrant& entrant, int race) {
  const int n = entrant.GetSlot();
  VehicleSlot* slot = n >= 0 ? GetDynMan().GetSlotById(n) : nullptr;
  if (slot == nullptr) return;
  const VehicleStatus& status = slot->GetStatus();
  const int session = GetPlayerFile().game.raceSession.Get();
  // Sessions other than qualifying and the race record nothing.
  if (session == kQualifying) {
    entrant.currentGridPosition = status.GetPlace() - 1;
    if (entrant.currentGridPosition == 0) ++entrant.polesTaken;
  } else if (session == kRace) {
    // The result arrays hold 48 races; a calendar beyond them records nothing.
    if (race < 0 || race >= kRaces) return;
    const SeasonRaceControl& control = GetSeasonRaceControl();
    const int lapsLed = control.GetLapsLed(n);
    const int points = RacePoints(status.GetPlace(), lapsLed >= 1, control.HasMostLapsLed(n));
    entrant.finishResult[race] = status.finishState == kFinished ? 1 : 0;
    entrant.finishPosition[race] = status.GetPlace();
    // The season totals are added to, not set, so recording the same race twice would count it
    // twice. The raceOver_ check in ComputeStandings prevents that.
    entrant.lapsLead += lapsLed;
    entrant.lapsCompleted += status.laps;
    entrant.finishPoints[race] = points;
    entrant.seasonPoints += points;
    // The next race starts from the original order again unless its qualifying sets a new one.
    entrant.currentGridPosition = entrant.originalGridPosition;
  }
}

// --- Standings -----------------------------------------------------------------------------
bool Season::IsAhead(const SeasonEntrant& j, const SeasonEntrant& i) const {
  if (j.seasonPoints != i.seasonPoints) return j.seasonPoints > i.seasonPoints;
  const int field = 1 + CountActiveOpponents();
  const int races = currentRace_ < kRaces ? currentRace_ + 1 : kRaces;
  // Equal points are settled by the count of wins, then of second places, and so on; the first
  // difference decides. Races not run hold -1 and match no place. If nothing differs, neither
  // entrant is ahead of the other.
  for (int k = 1; k < field; ++k) {
    int countI = 0, countJ = 0;
    for (int r = 0; r < races; ++r) {
      countI += i.finishPosition[r] == k ? 1 : 0;
      countJ += j.finishPosition[r] == k ? 1 : 0;
    }
    if (countI != countJ) return countJ > countI;
  }
  return false;
}

void Season::ComputeStandings() {
  if (raceOver_) return;
  // The current race's position; without one, the last visit of the profile's scene.
  int race = currentRace_;
  // The lookup gives -1 for a scene outside the calendar, which becomes position 0.
  if (race < 0) race = std::max(FindLastInRaceOrder(GetPlayerFile().scene.sceneDescription.Get()), 0);
  RecordEntrantResult(player_, race);
  for (SeasonEntrant& opponent : opponents_) {
    if (opponent.active) RecordEntrantResult(opponent, race);
  }
  if (raceSession_ == kRace) {
    std::vector<SeasonEntrant*> field;
    if (player_.active) field.push_back(&player_);
    for (SeasonEntrant& opponent : opponents_) {
      if (opponent.active) field.push_back(&opponent);
    }
    for (SeasonEntrant* i : field) {
      // The position is the number of entrants ahead, so full ties share one: a leader, two
      // entrants level in points and places, and a fourth get 0, 1, 1 and 3.
      i->pointsPosition = static_cast<int>(
          std::count_if(field.begin(), field.end(), [&](const SeasonEntrant* j) { return j != i && IsAhead(*j, *i); }));
    }
  }
  // Blocks a second recording and lets NextRace move on.
  raceOver_ = true;
}

void Season::AdvanceSession() {
  switch (raceSession_) {
    case 1:
    case 2:
    case 3:
    case kBeforeQualifying: raceSession_ = kQualifying; break;
    // Leaving qualifying records nothing here; for its grid and pole to count, ComputeStandings
    // must be called before this step.
    case kQualifying: raceSession_ = kWarmup; break;
    case kWarmup: raceSession_ = kRace; break;
    case kRace:
      // Does nothing if the caller has already computed the standings. Either way raceOver_ is
      // then set, which NextRace requires.
      ComputeStandings();
      NextRace();
      break;
    default: break;
  }
  // Opens the new session for recording.
  raceOver_ = false;
}

void Season::NextRace() {
  if (!raceOver_) return;
  currentRace_ = FindNextRace();
  if (currentRace_ < 0) status_ = kStatusFinished;
  raceSession_ = kBeforeQualifying;
  raceOver_ = false;
}

const SeasonEntrant* Season::GetPointsLeader() const {
  const SeasonEntrant* leader = &player_;
  const int k = CountActiveOpponents();
  for (int i = 0; i < k; ++i) {
    // Compares points alone, without the countback of IsAhead, so on equal points the result can
    // differ from the entrant with pointsPosition 0.
    if (opponents_[i].seasonPoints > leader->seasonPoints) leader = &opponents_[i];
  }
  return leader;
}

std::string Season::LabelOf(const SeasonEntrant& entrant) {
  const int index = DefinitionIndex(entrant.vehFile);
  return index >= 0 ? GetVehicleList().GetDefinition(index)->manufacturer : "";
}

int Season::GetLabelPoints(const char* text) const {
  if (text == nullptr) return -1;
  int points = 0;
  const int k = CountActiveOpponents();
  auto add = [&](const SeasonEntrant& e) {
    if (FindNoCase(LabelOf(e).c_str(), text) != nullptr) points += e.seasonPoints;
  };
  add(player_);
  for (int i = 0; i < k; ++i) add(opponents_[i]);
  return points;
}

int Season::GetLabelPosition(const char* text) const {
  if (text == nullptr) return -1;
  const int own = GetLabelPoints(text);
  std::vector<std::string> labels;
  auto note = [&](const SeasonEntrant& e) {
    const std::string label = LabelOf(e);
    for (const std::string& seen : labels) {
      if (AsciiEqualNoCase(seen.c_str(), label.c_str())) return;
    }
    labels.push_back(label);
  };
  note(player_);
  for (int i = 0; i < CountActiveOpponents(); ++i) note(opponents_[i]);
  int ahead = 0;
  for (const std::string& label : labels) {
    // Only a strictly higher total counts as ahead, so labels with 60, 45 and 45 points are placed
    // 1, 2 and 2. Vehicles missing from the list have an empty label and are left out.
    if (!label.empty() && GetLabelPoints(label.c_str()) > own) ++ahead;
  }
  return 1 + ahead;
}

// Field selection: the class passes over the vehicle list, qualifying abilities and places
// from the season race's "Qualifying" record, the field set-up of DynMan's slots, the pace
// car and the race paint schemes. Every draw comes from the simulation stream, so a seeded
// session selects the same field.
#include "race/field_selector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/util/ascii.h"
#include "engine/util/record_tree.h"
#include "engine/util/safe_snprintf.h"
#include "net/netcomm.h"
#include "player/plrfile.h"
#include "player/season_race_control.h"
#include "race/race_control.h"
#include "race/vehicle_status.h"
#include "replay/replay.h"
#include "shell/game_database.h"
#include "shell/random.h"
#include "shell/trace_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

constexpr int kRaceSlots = DynMan::kListSize;
constexpr int kPracticeMode = 1;
constexpr int kQuickRaceMode = 2;
// Practice without the single-car setting runs 3 + (0..2) cars.
constexpr int kPracticeFieldBase = 3;
constexpr int kPracticeFieldSpread = 3;
constexpr int kQualifyingPlaces = 10;
constexpr float kAbilitySpread = 0.4f;
constexpr float kAbilityOffset = 0.2f;
const char* const kClassPasses[] = {"TVFavorite", "Premiercup", "Harlo", "Legends"};

int& SlotScheme(int slot) {
  static int schemes[DynMan::kSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  static int none = -1;
  if (slot < 0 || slot >= DynMan::kSlots) return none = -1;
  return schemes[slot];
}

const RecordNode* QualifyingRecord() {
  const RecordNode* race = race::SeasonRaceRecord();
  return race != nullptr ? race->FindChild("Qualifying") : nullptr;
}

// The index of the definition's scheme whose file name begins with `name` (case ignored), -1.
int SchemeByName(const VehicleDefinition& d, const char* name) {
  if (name == nullptr || name[0] == '\0') return -1;
  const size_t length = std::strlen(name);
  for (int n = 0; n < d.paintSchemeCount; ++n) {
    char path[520];
    if (!d.GetPaintSchemePath(n, path, sizeof path)) continue;
    const char* file = path;
    for (const char* p = path; *p != '\0'; ++p)
      if (*p == '\\' || *p == '/') file = p + 1;
    if (AsciiCompareNoCaseN(file, name, length) == 0) return n;
  }
  return -1;
}

// The scheme the current season race names for a vehicle ("PaintSchemes" / description),
// -1 when it names none that the vehicle has.
int RaceSchemeFor(const VehicleDefinition& d) {
  const RecordNode* race = race::SeasonRaceRecord();
  const RecordNode* schemes = race != nullptr ? race->FindChild("PaintSchemes") : nullptr;
  const RecordNode* named = schemes != nullptr ? schemes->FindChild(d.description) : nullptr;
  return named != nullptr && named->HasValue() ? SchemeByName(d, named->GetValue()) : -1;
}

// The vehicle-list index of a vehicle file (case ignored, folder ignored), -1.
int DefinitionOfFile(const char* file) {
  const VehicleList& list = GetVehicleList();
  for (int i = 0; i < list.GetCount(); ++i) {
    if (SameVehicleFile(list.GetDefinition(i)->filePath.c_str(), file)) return i;
  }
  return -1;
}

// A slot takes a car only when the index names a definition of the vehicle list: with an
// empty list the fall-back index 0 names nothing, and the slot stays unused.
void TakeVehicle(VehicleSlot& slot, int definition, int mode) {
  if (GetVehicleList().GetDefinition(definition) == nullptr) return;
  slot.SetDefinition(definition);
  slot.GetVehicle().SetControlMode(mode, 0);
}

}  // namespace

int GetSlotPaintScheme(int slot) { return SlotScheme(slot); }
void SetSlotPaintScheme(int slot, int scheme) { SlotScheme(slot) = scheme; }

void AssignPlacesFromGrid() {
  DynMan& dyn = GetDynMan();
  std::vector<VehicleStatus*> cars;
  for (int i = 0; i < kRaceSlots; ++i) {
    VehicleSlot* slot = dyn.GetSlotById(i);
    if (slot == nullptr || slot->GetVehicle().GetControlMode() == kModeUnused) continue;
    if (slot->GetStatus().GetGridValue() == FieldSelector::kNoGridValue) continue;
    cars.push_back(&slot->GetStatus());
  }
  std::stable_sort(cars.begin(), cars.end(), [](const VehicleStatus* a, const VehicleStatus* b) {
    return a->GetGridValue() < b->GetGridValue();
  });
  for (size_t i = 0; i < cars.size(); ++i) cars[i]->SetPlace(static_cast<int>(i) + 1);
}

float GetQualifyingAbility(const char* driverName) {
  const RecordNode* record =
      driverName != nullptr && driverName[0] != '\0' ? GetGameDatabase().Find(driverName) : nullptr;
  const RecordNode* node = record != nullptr ? record->FindChild("QualifyingAbility") : nullptr;
  if (node == nullptr || !node->HasValue()) return 1.0f;
  char* end = nullptr;
  const double value = std::strtod(node->GetValue(), &end);
  if (end == node->GetValue() || !std::isfinite(value)) return 1.0f;
  const float r = GetSimulationRandom().NextUniform();
  return static_cast<float>(value) + (r * kAbilitySpread - kAbilityOffset);
}

int GetQualifyingPlace(const char* vehicleName) {
  const RecordNode* qualifying = QualifyingRecord();
  if (qualifying == nullptr || vehicleName == nullptr) return kQualifyingPlaces;
  int place = 1;
  for (const RecordNode* child = qualifying->FirstChild(); child != nullptr && place <= kQualifyingPlaces;
       child = child->NextSibling(), ++place) {
    if (AsciiEqualNoCase(child->GetName(), vehicleName)) return place;
  }
  return kQualifyingPlaces;
}

int GetQualifiedVehicle(int place) {
  const RecordNode* qualifying = QualifyingRecord();
  if (qualifying == nullptr) return 0;
  const RecordNode* child = qualifying->ChildAt(std::clamp(place, 1, kQualifyingPlaces) - 1);
  if (child == nullptr) return 0;
  const int index = GetVehicleList().FindByDescription(child->GetName());
  return index >= 0 ? index : 0;
}

// ===== Selection =====

void FieldSelector::Clear() { entries_.clear(); }

bool FieldSelector::Contains(int vehicleIndex) const {
  for (const Entry& e : entries_)
    if (e.vehicleIndex == vehicleIndex) return true;
  return false;
}

const VehicleDefinition* FieldSelector::GetEntry(int n) const {
  if (n < 0 || n >= GetCount()) return nullptr;
  return GetVehicleList().GetDefinition(entries_[static_cast<size_t>(n)].vehicleIndex);
}

int FieldSelector::GetVehicleIndex(int n) const {
  return n >= 0 && n < GetCount() ? entries_[static_cast<size_t>(n)].vehicleIndex : 0;
}

float FieldSelector::GetEntryQualifyingAbility(int n) const {
  return n >= 0 && n < GetCount() ? entries_[static_cast<size_t>(n)].qualifyingAbility : 1.0f;
}

int FieldSelector::AddMatching(const char* filter, int wanted, const char* excludedVehicle, bool repeats) {
  if (wanted <= 0) return 0;
  VehicleList& list = GetVehicleList();
  const int matches = std::min(list.ApplyClassFilter(filter != nullptr ? filter : ""), kMaxMatches);
  if (matches <= 0) return 0;
  // The filtered indices are kept: qualifying abilities do not touch the list's filter,
  // but a caller's next filter would.
  std::vector<int> indices(static_cast<size_t>(matches));
  for (int i = 0; i < matches; ++i) indices[static_cast<size_t>(i)] = list.GetFilteredIndex(i);
  const bool excluding = excludedVehicle != nullptr && excludedVehicle[0] != '\0';
  std::vector<int> order(static_cast<size_t>(matches));
  int added = 0;
  for (;;) {
    if (!GetSimulationRandom().GenerateRandomOrdering(0, matches - 1, order.data())) {
      for (int i = 0; i < matches; ++i) order[static_cast<size_t>(i)] = i;
    }
    int addedThisRun = 0;
    for (int i = 0; i < matches && added < wanted; ++i) {
      const int index = indices[static_cast<size_t>(order[static_cast<size_t>(i)])];
      const VehicleDefinition* d = list.GetDefinition(index);
      if (d == nullptr) continue;
      if (!repeats && excluding && SameVehicleFile(d->filePath.c_str(), excludedVehicle)) continue;
      if (!repeats && Contains(index)) continue;
      entries_.push_back({index, GetQualifyingAbility(d->driverName)});
      ++added;
      ++addedThisRun;
    }
    // Without repeats one run is the pass; with repeats it runs again until the count is
    // reached, and a run that takes nothing ends it (nothing would match the next time).
    if (!repeats || added >= wanted || addedThisRun == 0) break;
  }
  return added;
}

int FieldSelector::SelectField(int count, const char* excludedVehicle, const char* allowedClasses) {
  Clear();
  const char* allowed = allowedClasses != nullptr ? allowedClasses : "";
  char filter[512];
  for (const char* extra : kClassPasses) {
    if (GetCount() >= count) break;
    SafeSnprintf(filter, sizeof filter - 1, "%s AND: %s NOT: NotAI", allowed, extra);
    AddMatching(filter, count - GetCount(), excludedVehicle, false);
  }
  SafeSnprintf(filter, sizeof filter - 1, "%s NOT: NotAI", allowed);
  // The last filter first takes vehicles not yet chosen; only a field still short of
  // distinct vehicles takes some a second time.
  if (GetCount() < count) AddMatching(filter, count - GetCount(), excludedVehicle, false);
  if (GetCount() < count) AddMatching(filter, count - GetCount(), excludedVehicle, true);
  return GetCount();
}

// ===== Field set-up =====

void FieldSelector::FillField(const char* allowedClasses) {
  DynMan& dyn = GetDynMan();
  PlayerFile& profile = GetPlayerFile();
  const int gameMode = profile.game.settingsType.Get();
  const bool player = dyn.HasPlayer();
  const char* playerVehicle = player ? profile.driver.vehicleFile.Get() : "";
  std::fill(std::begin(places_), std::end(places_), 0);
  for (int i = 0; i < kRaceSlots; ++i) {
    dyn.GetSlotById(i)->GetVehicle().SetControlMode(kModeUnused, 0);
    // The places of the last field: its race's order would be this race's start order.
    dyn.GetSlotById(i)->GetStatus().ClearPlaces();
    SetSlotPaintScheme(i, -1);
  }

  // A network session's field is its players' cars: no computer car, and this machine's own
  // car in the slot of its player index (none yet on a client the host has not bound); the
  // other players' cars are loaded as they join.
  const NetComm& net = GetNetComm();
  if (net.IsNetworkGame()) {
    const int own = net.GetOwnSlot();
    if (player && own >= 0 && own < kRaceSlots) {
      const int definition = DefinitionOfFile(playerVehicle);
      if (definition >= 0) TakeVehicle(*dyn.GetSlotById(own), definition, kModeFullModel);
    }
    return;
  }

  // (1) Practice: the player alone, or 3 to 5 cars.
  int fieldSize = kRaceSlots;
  if (gameMode == kPracticeMode) {
    if (player && profile.game.privateTestDay.Get() != 0) {
      fieldSize = 1;
    } else {
      fieldSize = kPracticeFieldBase + static_cast<int>(GetSimulationRandom().Below(kPracticeFieldSpread));
    }
  }

  if (gameMode == kQuickRaceMode && player && profile.raceGridSetting == kGridFromQualifying) {
    // (2) The season race's qualifying order, the player's place left free.
    const int own = DefinitionOfFile(playerVehicle);
    const VehicleDefinition* d = GetVehicleList().GetDefinition(own);
    const int playerPlace = GetQualifyingPlace(d != nullptr ? d->description : "");
    places_[0] = playerPlace;
    int place = 1;
    for (int slot = 1; slot < fieldSize; ++slot, ++place) {
      if (place == playerPlace) ++place;
      TakeVehicle(*dyn.GetSlotById(slot), GetQualifiedVehicle(place), kModeSimplified);
      places_[slot] = place;
    }
  } else if (fieldSize > (player ? 1 : 0)) {
    // (3) The class passes; a short selection leaves the slots empty.
    const int wanted = player ? fieldSize - 1 : fieldSize;
    const int first = player ? 1 : 0;
    if (SelectField(wanted, playerVehicle, allowedClasses) == wanted) {
      for (int i = 0; i < wanted; ++i) TakeVehicle(*dyn.GetSlotById(first + i), GetVehicleIndex(i), kModeSimplified);
    }
  }

  // (4) Slot 0: the player's chosen vehicle, driven here.
  if (player) {
    const int own = DefinitionOfFile(playerVehicle);
    if (own >= 0) TakeVehicle(*dyn.GetSlotById(0), own, kModeFullModel);
    else TRACE(1, "Player vehicle %s not in the vehicle list", playerVehicle);
  }
  // A quick race's own grid: the player starts where the circuit page's starting position
  // says, among the race's cars (the opponents of the current settings and the player).
  if (gameMode == kQuickRaceMode && player && profile.raceGridSetting != kGridFromQualifying) {
    const int cars = std::clamp(profile.game.opponents[0].Get() + 1, 1, kRaceSlots);
    QuickRaceGrid(profile.game.quickRaceStartingPos.Get(), cars, places_);
  }

  // (5) The computer cars' paint schemes by the profile's setting.
  const int setting = profile.graphics.aiPaintSchemeSelection.Get();
  for (int i = 1; i < kRaceSlots; ++i) {
    VehicleSlot& slot = *dyn.GetSlotById(i);
    if (slot.GetVehicle().GetControlMode() != kModeSimplified) continue;
    const VehicleDefinition* d = GetVehicleList().GetDefinition(slot.GetDefinitionIndex());
    if (d == nullptr) continue;
    int scheme = 0;
    if (setting == 1) {
      scheme = std::max(RaceSchemeFor(*d), 0);
    } else if (setting == 2 && d->paintSchemeCount > 0) {
      scheme = static_cast<int>(GetSimulationRandom().Below(static_cast<uint32_t>(d->paintSchemeCount)));
    }
    SetSlotPaintScheme(i, scheme);
  }
}

void FieldSelector::QuickRaceGrid(int setting, int cars, int places[kRaceSlots]) {
  cars = std::clamp(cars, 1, kRaceSlots);
  const int own = setting <= 0 ? 1 + static_cast<int>(GetSimulationRandom().Below(static_cast<uint32_t>(cars)))
                               : std::min(setting, cars);
  places[0] = own;
  int next = 1;
  for (int slot = 1; slot < kRaceSlots; ++slot, ++next) {
    if (next == own) ++next;
    places[slot] = next;
  }
}

void FieldSelector::AssignPlaces() {
  if (places_[0] == 0) return;
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < kRaceSlots; ++i) {
    if (places_[i] <= 0) continue;
    VehicleStatus& status = dyn.GetSlotById(i)->GetStatus();
    status.SetStartPlace(places_[i]);
    status.SetPlace(places_[i]);
  }
}

void FieldSelector::SetupPaceCar() {
  VehicleSlot* paceCar = GetDynMan().GetSlotById(DynMan::kPaceCarSlot);
  const NetComm& net = GetNetComm();
  int mode = kModeSimplified;
  if (GetReplay().IsPlayingBack()) {
    mode = kModeReplay;
  } else if (net.IsNetworkGame() && !net.IsHost()) {
    mode = kModeNetworked;
  }
  paceCar->GetVehicle().SetControlMode(mode, 0);
  paceCar->SetSlotId(DynMan::kPaceCarSlot);
  // The pace car's entry is the definition described as "pace car".
  const int definition = GetVehicleList().FindByDescription("pace car");
  if (definition >= 0) paceCar->SetDefinition(definition);
}

void FieldSelector::ApplyRacePaintSchemes() {
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < kRaceSlots; ++i) {
    VehicleSlot& slot = *dyn.GetSlotById(i);
    if (slot.GetVehicle().GetControlMode() == kModeUnused) continue;
    const VehicleDefinition* d = GetVehicleList().GetDefinition(slot.GetDefinitionIndex());
    const int named = d != nullptr ? RaceSchemeFor(*d) : -1;
    if (named >= 0) {
      SetSlotPaintScheme(i, named);
    } else if (slot.IsPlayer()) {
      SetSlotPaintScheme(i, GetPlayerFile().graphics.paintSchemeIndex.Get());
    }
  }
}

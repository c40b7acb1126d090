// The game's answers to the championship's questions of race control: the field from the
// field selector's class passes, the laps each car led from its race status, event
// completion from the Steward's results-eligible flag.
#include "player/season_race_control.h"

#include <string>

#include "engine/util/ascii.h"
#include "race/field_selector.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_definition.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {
constexpr int kRaceSlots = 10;

// The race status of a race car in use, or null.
const VehicleStatus* RaceStatus(int slot) {
  if (slot < 0 || slot >= kRaceSlots) return nullptr;
  const VehicleSlot* car = GetDynMan().GetSlotById(slot);
  if (car == nullptr || car->GetVehicle().GetControlMode() == kModeUnused) return nullptr;
  return &car->GetStatus();
}

SeasonRaceControl*& Override() {
  static SeasonRaceControl* control = nullptr;
  return control;
}

// The vehicle file without its folder ("\" or "/").
const char* FileNameOf(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') name = p + 1;
  }
  return name;
}
}  // namespace

bool SameVehicleFile(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  const char* nameA = FileNameOf(a);
  return nameA[0] != '\0' && AsciiEqualNoCase(nameA, FileNameOf(b));
}

SeasonRaceControl& GetSeasonRaceControl() {
  static SeasonRaceControl game;
  return Override() != nullptr ? *Override() : game;
}

void SetSeasonRaceControl(SeasonRaceControl* control) { Override() = control; }

int SeasonRaceControl::SelectField(int count, const char* excludedVehicle, const char* classes) {
  field_.clear();
  FieldSelector selector;
  selector.SelectField(count, excludedVehicle, classes);
  for (int i = 0; i < selector.GetCount(); ++i) {
    const VehicleDefinition* d = selector.GetEntry(i);
    if (d != nullptr) field_.push_back({d->filePath, d->driverName});
  }
  return static_cast<int>(field_.size());
}

bool SeasonRaceControl::GetFieldEntry(int n, SeasonFieldEntry* out) const {
  if (out == nullptr || n < 0 || n >= static_cast<int>(field_.size())) return false;
  *out = field_[static_cast<size_t>(n)];
  return true;
}

void SeasonRaceControl::ClearField() { field_.clear(); }

int SeasonRaceControl::GetLapsLed(int slot) const {
  const VehicleStatus* status = RaceStatus(slot);
  return status != nullptr ? status->GetLapsLed() : 0;
}

bool SeasonRaceControl::HasMostLapsLed(int slot) const {
  const int own = GetLapsLed(slot);
  for (int other = 0; other < kRaceSlots; ++other) {
    if (other != slot && GetLapsLed(other) > own) return false;
  }
  return true;
}

bool SeasonRaceControl::IsEventComplete() const { return GetSteward().IsResultsEligible(); }

// VehicleSetup: records, the gear-ratio table and its file, the setting operations, the
// baseline, the ratio operations and the fuel-use estimate.
#include "vehicles/vehicle_setup.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/util/data_file.h"
#include "engine/util/line_parser.h"

// Stores settings as clamped indices and turns gear indices into ratios. The two setters clamp
// first, then run ApplyConstraints, and compare the changed record's index before and after to
// decide the flags. Load fills the ratio table that GearRatio and FinalDriveRatio read through the
// indices in general, so those indices count positions after sorting, not lines of the file.
// StoreBaseline sets the indices that RevertToBaseline later returns to.
void VehicleSetupValue::SetIndex(int32_t value) { index = count > 0 ? std::clamp(value, 0, count - 1) : 0; }

namespace {

// Gearing of a pair (driven over driving teeth); a pair with no driving teeth sorts first
// when it has driven teeth and last otherwise, so a bad pair never breaks the ordering.
double PairRatio(const GearRatioTable::Pair& p) {
  if (p.first > 0) return static_cast<double>(p.second) / p.first;
  return p.second > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

void SortLargestFirst(std::vector<GearRatioTable::Pair>& pairs) {
  // PairRatio gives no NaN, which keeps this a strict weak ordering as std::stable_sort requires.
  // Equal ratios, such as 10/30 and 12/36, keep their file order.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return PairRatio(a) > PairRatio(b); });
}

}  // namespace

double GearRatioTable::OverallRatio(int gear, int finalDrive) const {
  if (gear < 0 || gear >= static_cast<int>(ratios.size())) return 0.0;
  if (finalDrive < 0 || finalDrive >= static_cast<int>(finalDrives.size())) return 0.0;
  const Pair& g = ratios[gear];
  const Pair& f = finalDrives[finalDrive];
  if (g.first < 1 || f.first < 1 || bevel.first < 1) return 0.0;
  // The cast on the first operand makes the whole product double. With gear 10/30, final drive
  // 10/40 and bevel 30/42 this is 50400 / 3000 = 16.8, the same as 3 x 4 x 1.4.
  return static_cast<double>(g.second) * f.second * bevel.second /
         (static_cast<double>(bevel.first) * f.first * g.first);
}

double GearRatioTable::FinalDriveRatio(int finalDrive) const {
  if (finalDrive < 0 || finalDrive >= static_cast<int>(finalDrives.size())) return 0.0;
  const Pair& f = finalDrives[finalDrive];
  if (f.first < 1 || bevel.first < 1) return 0.0;
  return static_cast<double>(f.second) * bevel.second / (static_cast<double>(bevel.first) * f.first);
}

bool GearRatioTable::Load(const char* path) {
  DataFile file;
  if (!file.OpenRead(path, true)) return false;
  // Filled apart from the live table and moved over at the end. A file without a BEVEL line
  // therefore leaves the default 30/42, not the bevel held before.
  GearRatioTable table;
  LineParser parser;
  // 0 outside a section, 1 in the gear ratios, 2 in the final drive.
  int section = 0;
  while (file.ReadLine(parser.RawLine(), LineParser::kLineSize) != nullptr) {
    const int kind = parser.Prepare();
    const char* line = parser.RawLine();
    if (section == 0) {
      if (std::strstr(line, "[GEAR_RATIOS]") != nullptr) section = 1;
      else if (std::strstr(line, "[FINAL_DRIVE]") != nullptr) section = 2;
      // Headers are looked for only outside a section; the line that ends a section is consumed
      // without being tested for one.
      continue;
    }
    if (kind == LineParser::kEmpty || kind == LineParser::kNoWord) {
      section = 0;
      continue;
    }
    int a = 0, b = 0;
    if (parser.GetInts("RATIO", &a, &b)) {
      (section == 1 ? table.ratios : table.finalDrives).emplace_back(a, b);
    } else if (section == 2 && parser.GetInts("BEVEL", &a, &b)) {
      table.bevel = {a, b};
    }
  }
  SortLargestFirst(table.ratios);
  SortLargestFirst(table.finalDrives);
  *this = std::move(table);
  return true;
}

VehicleSetup::VehicleSetup() {
  SetUnits(0);
  // The reading arrays have no initialisers in the class, so this call gives them their first
  // values.
  ResetTemperatures();
}

void VehicleSetup::ResetTemperatures() {
  std::fill(std::begin(readingTemperatures), std::end(readingTemperatures), kReadingTemperature);
  for (int w = 0; w < kWheels; ++w) {
    brakeTemperature[w] = kReadingTemperature;
    brakeSecond[w] = 0.0f;
    for (float& t : tyreTemperatures[w]) t = kReadingTemperature;
    tyrePressure[w] = kReadingPressure;
  }
}

void VehicleSetup::SetWheelSettingIndex(int wheel, int record, int index) {
  if (wheel < 0 || wheel >= kWheels || record < 0 || record >= kWheelRecords) return;
  VehicleSetupValue& value = Wheel(wheel, record);
  const int32_t before = value.index;
  value.SetIndex(index);
  const int id = WheelRecordId(wheel, record);
  // The first pass settles the record before its index is copied across; the pass after the copy
  // works on both wheels' new values.
  if (symmetric) {
    ApplyConstraints(id);
    // Front left with front right, rear left with rear right.
    VehicleSetupValue& mirror = Wheel(wheel ^ 1, record);
    // The copy bypasses SetIndex, so equal counts are what keep the mirror's index within its
    // range.
    if (mirror.count == value.count) mirror.index = value.index;
  }
  ApplyConstraints(id);
  // Compared after the constraints: a step they undo does not count as a change here.
  if (value.index != before) {
    custom = 1;
    modified = true;
  }
}

void VehicleSetup::SetCarSettingIndex(int record, int index) {
  if (record < 0 || record >= kGeneralRecords) return;
  VehicleSetupValue& value = general[record];
  const int32_t before = value.index;
  value.SetIndex(index);
  ApplyConstraints(record);
  if (value.index == before) return;
  modified = true;
  const bool strategy = record == kTireCompound || record == kFuel || record >= kNumPitstops;
  if (!strategy) custom = 1;
}

bool VehicleSetup::IsAdjustable(int group, int record) const {
  const bool wheel = group >= 0 && group < kWheels;
  if (wheel ? (record < 0 || record >= kWheelRecords) : (group != kGeneralGroup || record < 0 || record >= kGeneralRecords))
    return false;
  const VehicleSetupValue& value = wheel ? Wheel(group, record) : general[record];
  for (const int step : {-1, 1}) {
    const int target = value.index + step;
    if (target < 0 || target >= value.count) continue;
    // Only a real trial shows whether the constraints push a step back. With gears 1 to 3 enabled
    // at 4, 5 and 6, gear 2 is returned to 5 from both 4 and 6, so it is not adjustable.
    VehicleSetup trial(*this);
    if (wheel) trial.SetWheelSettingIndex(group, record, target);
    else trial.SetCarSettingIndex(record, target);
    const VehicleSetupValue& after = wheel ? trial.Wheel(group, record) : trial.general[record];
    if (after.index != value.index) return true;
  }
  return false;
}

void VehicleSetup::StoreBaseline() {
  for (VehicleSetupValue& v : wheelRecords) v.baseline = v.index;
  for (VehicleSetupValue& v : general) v.baseline = v.index;
}

void VehicleSetup::RevertToBaseline() {
  // Indices go back directly, without ApplyConstraints, and custom keeps its value.
  for (VehicleSetupValue& v : wheelRecords) v.index = v.baseline;
  for (VehicleSetupValue& v : general) v.index = v.baseline;
  std::fill(std::begin(sliders), std::end(sliders), 0.5f);
  modified = true;
}

double VehicleSetup::GearRatio(int record) const {
  if (record < kReverse || record >= kGear1 + kMaxGears) return 0.0;
  const double ratio = gears.OverallRatio(general[record].index, general[kFinalDrive].index);
  return record == kReverse ? -ratio : ratio;
}

double VehicleSetup::FinalDriveRatio() const { return gears.FinalDriveRatio(general[kFinalDrive].index); }

int VehicleSetup::ForwardGearCount() const {
  int n = 0;
  while (n < kMaxGears && general[kGear1 + n].enabled) ++n;
  return n;
}

double FuelUseEstimate(double fuelEstimate, double fuelConsumption, int trackFuelUse, double trackPlayerFuelMult,
                       double profileMultiplier) {
  const double product = fuelEstimate * fuelConsumption * trackPlayerFuelMult * profileMultiplier * trackFuelUse;
  // The finite test also turns a NaN or overflowed product into 0, the value for unknown. A
  // product of 0.5 gives 2 laps per litre.
  return product != 0.0 && std::isfinite(product) ? 1.0 / product : 0.0;
}

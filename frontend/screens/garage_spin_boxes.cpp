// GarageSettingSpinBox: one box per setting of the car setup, found by its type name.
#include "frontend/screens/garage_spin_boxes.h"

#include <cstring>
#include <string>

#include "engine/util/ascii.h"
#include "vehicles/vehicle_description.h"

namespace {

// The length used to split a type name is sizeof minus one, 19 characters, because the array also
// holds the terminating zero.
constexpr char kGaragePrefix[] = "APP_SpinBox_Garage_";

// The car settings by number.
constexpr const char* kCarSettingNames[VehicleSetup::kGeneralRecords] = {
    "TireCompound", "WeightLateral", "WeightDistrib", "WeightWedge", "FuelLevel", "FrontAntisway",
    "RearAntiSway", "FrontToeIn", "RearToeIn", "LeftFenderFlare", "RightFenderFlare", "LeftCaster",
    "RightCaster", "LeftTrackBar", "RightTrackBar", "Front3rdPackers", "Front3rdSpring",
    "Front3rdSlowBump", "Front3rdFastBump", "Front3rdSlowRebound", "Front3rdFastRebound",
    "Rear3rdPackers", "Rear3rdSpring", "Rear3rdSlowBump", "Rear3rdFastBump", "Rear3rdSlowRebound",
    "Rear3rdFastRebound", "FrontWing", "RearWing", "Radiator", "BrakeDucts", "BrakeBalance",
    "BrakePressure", "HandbrakePressure", "SteerLock", "DiffPump", "DiffPower", "DiffCoast",
    "DiffPreload", "RevLimiter", "EngineMap", "EngineBrakeMap", "GearFinal", "GearReverse",
    "GearOne", "GearTwo", "GearThree", "GearFour", "GearFive", "GearSix", "GearSeven",
    "NumPitstops", "PitStopOne", "PitStopTwo", "PitStopThree"};

// Wheels 0-3 and the kinds of a wheel, in the setup's record order.
constexpr const char* kWheelPrefixes[VehicleSetup::kWheels] = {"FL", "FR", "RL", "RR"};
// The position in this table is the kind passed to VehicleSetup, so the entries must stay in the
// setup's record order.
constexpr const char* kWheelKindNames[VehicleSetup::kWheelRecords] = {
    "Camber", "Pressure", "RideHeight", "Packers", "Spring", "SlowBump",
    "FastBump", "SlowRebound", "FastRebound", "BrakeDisc", "BrakePad"};

}  // namespace

// Cuts the prefix off and looks the rest up among the car settings first, then as a two-letter
// wheel prefix followed by a kind name. "APP_SpinBox_Garage_RLSpring" leaves "RLSpring", which is
// no car setting, so wheel 2 and kind 4 are found and number becomes kWheelNumber. The outputs are
// written only on a match.
bool FindGarageSetting(const char* typeName, int* number, int* kind, int* wheel) {
  const size_t prefix = sizeof kGaragePrefix - 1;
  // A bare prefix is refused too, so at least one character follows it below.
  if (typeName == nullptr || std::strlen(typeName) <= prefix) return false;
  const std::string head(typeName, prefix);
  if (!AsciiEqualNoCase(head.c_str(), kGaragePrefix)) return false;
  const char* rest = typeName + prefix;
  for (int n = 0; n < VehicleSetup::kGeneralRecords; ++n) {
    if (AsciiEqualNoCase(rest, kCarSettingNames[n])) {
      *number = n;
      *kind = GarageSettingSpinBox::kCarKind;
      *wheel = VehicleSetup::kGeneralGroup;
      return true;
    }
  }
  for (int w = 0; w < VehicleSetup::kWheels; ++w) {
    // Taking at most two characters keeps a one-letter rest inside its string. Reading from rest +
    // 2 is sound because it happens only after both letters of a wheel prefix matched.
    const std::string wheelHead(rest, std::min<size_t>(2, std::strlen(rest)));
    if (!AsciiEqualNoCase(wheelHead.c_str(), kWheelPrefixes[w])) continue;
    for (int k = 0; k < VehicleSetup::kWheelRecords; ++k) {
      if (AsciiEqualNoCase(rest + 2, kWheelKindNames[k])) {
        *number = GarageSettingSpinBox::kWheelNumber;
        *kind = k;
        *wheel = w;
        return true;
      }
    }
  }
  return false;
}

Gizmo* CreateGarageSettingSpinBox(const char* typeName, int typeIndex) {
  int number = 0, kind = 0, wheel = 0;
  if (!FindGarageSetting(typeName, &number, &kind, &wheel)) return nullptr;
  return new GarageSettingSpinBox(typeIndex, number, kind, wheel);
}

// For a car setting the wheel argument carries kGeneralGroup, so group_ can be handed to
// IsAdjustable for both sorts of setting.
GarageSettingSpinBox::GarageSettingSpinBox(int typeIndex, int number, int kind, int wheel)
    : OptionSpinBox(0, 0, typeIndex), number_(number), kind_(kind), group_(wheel) {
  // Garage settings stop at their ends.
  SetWrap(false);
}

// Returns a pointer into the global setup, not a copy. The range checks matter because the
// constructor takes its numbers unchecked; ChangeValue and Show do nothing when this returns null.
VehicleSetupValue* GarageSettingSpinBox::Record() const {
  VehicleSetup& setup = GetVehicleSetup();
  if (IsWheelSetting()) {
    if (group_ < 0 || group_ >= VehicleSetup::kWheels || kind_ < 0 || kind_ >= VehicleSetup::kWheelRecords) return nullptr;
    return &setup.Wheel(group_, kind_);
  }
  if (number_ < 0 || number_ >= VehicleSetup::kGeneralRecords) return nullptr;
  return &setup.general[number_];
}

void GarageSettingSpinBox::BindValue() {
  changed_ = false;
  Show();
}

// Works out the neighbouring index from the current record and passes it on without a range check,
// since the setup does the clamping. From index 4, direction 1 asks for 5 and any other direction
// for 3. Show runs last so that the box displays the value the setup really took.
void GarageSettingSpinBox::ChangeValue(int direction) {
  const VehicleSetupValue* record = Record();
  if (record == nullptr) return;
  const int index = record->index + (direction == 1 ? 1 : -1);
  VehicleSetup& setup = GetVehicleSetup();
  if (IsWheelSetting()) {
    setup.SetWheelSettingIndex(group_, kind_, index);
  } else {
    setup.SetCarSettingIndex(number_, index);
  }
  changed_ = true;
  Show();
}

void GarageSettingSpinBox::Show() {
  if (Record() == nullptr) return;
  VehicleSetup& setup = GetVehicleSetup();
  const char* text = IsWheelSetting() ? setup.FormatWheelSetting(group_, kind_) : setup.FormatCarSetting(number_);
  // The second argument is the place within the group: the kind for a wheel, the number for a car
  // setting.
  SetDisabled(!setup.IsAdjustable(group_, IsWheelSetting() ? kind_ : number_));
  const std::string shown = text != nullptr ? text : "";
  if (GetText() == nullptr || shown != GetText()) SetText(shown.c_str());
}

// VehicleSetup: the adjustable part of a car, each value an index into a range the car's
// physics file defines, with the gear-ratio table and the flags copied from that file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One adjustable value: value = minimum + step x index.
struct VehicleSetupValue {
  double minimum = 0.0;
  double step = 0.0;
  int32_t count = 0;     // 0 or less: not adjustable
  int32_t index = 0;     // kept in 0 .. count - 1
  int32_t baseline = 0;  // the index the basic sliders centre on
  uint8_t enabled = 1;   // 0 for gears above the car's forward-gear count
  uint8_t reserved = 0;
  char text[34] = {};

  double Value() const { return minimum + step * index; }
  // Stores an index clamped to 0 .. count - 1 (0 when the count is not positive).
  void SetIndex(int32_t value);
};

// Gear and final-drive ratios as tooth-count pairs (first driving, second driven), each
// array sorted by second / first, largest (the shortest gearing) first.
struct GearRatioTable {
  using Pair = std::pair<int32_t, int32_t>;
  std::vector<Pair> ratios;
  std::vector<Pair> finalDrives;
  Pair bevel{30, 42};

  // Overall ratio of gear g with final drive f; 0 when an index is out of range or a
  // divisor is below 1. Computed in double: tooth counts multiply beyond 32 bits.
  double OverallRatio(int gear, int finalDrive) const;
  double FinalDriveRatio(int finalDrive) const;
  // Reads a gear-ratio file ("[GEAR_RATIOS]", "[FINAL_DRIVE]"); false when it cannot be
  // opened (the table is then unchanged).
  bool Load(const char* path);
};

struct TireCompound;

class VehicleSetup {
 public:
  static constexpr int kWheels = 4;
  static constexpr int kWheelRecords = 11;
  static constexpr int kGeneralRecords = 55;
  static constexpr int kMaxGears = 7;
  // Records of each wheel, in file order.
  enum WheelRecord : int {
    kCamber, kPressure, kRideHeight, kPacker, kSpring, kSlowBump, kFastBump, kSlowRebound,
    kFastRebound, kBrakeDisc, kBrakePad
  };
  // General records.
  enum GeneralRecord : int {
    kTireCompound = 0, kCGRight, kCGRear, kWedge, kFuel, kFrontAntiSway, kRearAntiSway,
    kFrontToeIn, kRearToeIn, kLeftFenderFlare, kRightFenderFlare, kLeftCaster, kRightCaster,
    kLeftTrackBar, kRightTrackBar, kFront3rdPacker, kFront3rdSpring, kFront3rdSlowBump,
    kFront3rdFastBump, kFront3rdSlowRebound, kFront3rdFastRebound, kRear3rdPacker,
    kRear3rdSpring, kRear3rdSlowBump, kRear3rdFastBump, kRear3rdSlowRebound,
    kRear3rdFastRebound, kFrontWing, kRearWing, kRadiator, kBrakeDuct, kRearBrake,
    kBrakePressure, kHandbrakePress, kSteerLock, kDiffPump, kDiffPower, kDiffCoast,
    kDiffPreload, kRevLimit, kEngineMap, kEngineBrakingMap, kFinalDrive, kReverse, kGear1,
    kNumPitstops = kGear1 + kMaxGears, kPitstop1, kPitstop2, kPitstop3
  };
  static_assert(kPitstop3 == kGeneralRecords - 1);

  VehicleSetup();

  VehicleSetupValue& Wheel(int wheel, int record) { return wheelRecords[wheel * kWheelRecords + record]; }
  const VehicleSetupValue& Wheel(int wheel, int record) const {
    return wheelRecords[wheel * kWheelRecords + record];
  }

  // The garage's operations on one setting. The group of IsAdjustable is the wheel (0-3)
  // or kGeneralGroup for the general records.
  static constexpr int kGeneralGroup = 4;
  // Clamps the index and applies the constraints (with symmetric on, the mirrored wheel's
  // record takes the same index when both have the same count); a change sets custom and
  // modified.
  void SetWheelSettingIndex(int wheel, int record, int index);
  // Clamps the index and applies the constraints; a change sets modified, and custom unless
  // the record is the tyre compound, the fuel or a pit-stop record.
  void SetCarSettingIndex(int record, int index);
  // True when one step down or up would change the record under the constraints. Worked
  // out on a copy: this setup and its flags stay as they are.
  bool IsAdjustable(int group, int record) const;
  // The index of every record becomes its baseline (after a setup is loaded).
  void StoreBaseline();
  // Every record back to its baseline, the sliders to 0.5; sets modified.
  void RevertToBaseline();

  // The constraints of the garage rules over one changed record or (kAllRecords) all of
  // them. A changed record is a general record number (0-54) or WheelRecordId of a wheel's.
  static constexpr int kAllRecords = -1;
  static constexpr int WheelRecordId(int wheel, int record) {
    return kGeneralRecords + wheel * kWheelRecords + record;
  }
  void ApplyConstraints(int record);

  // Sets one basic slider (0 Downforce, 1 Balance, 2 Ride, 3 Gearing; 0 .. 1, 0.5 = the
  // baseline), clears custom, sets modified and maps the sliders onto the records.
  void SetBasicValue(int slider, float value);

  // Overall ratio of gear record k (kReverse .. kGear1 + 6) with the current final drive,
  // negative for reverse; 0 for other records.
  double GearRatio(int record) const;
  double FinalDriveRatio() const;
  // Enabled gear records from gear 1 up to the first disabled one.
  int ForwardGearCount() const;

  // Units (0 metric, 1 imperial) and the unit texts, translated through the dictionary.
  void SetUnits(int32_t value);
  enum UnitText : int { kUnitPressure, kUnitLength, kUnitAngle, kUnitSpringRate, kUnitDamperRate, kUnitFuel };
  const char* GetUnitText(int which) const { return unitTexts[which]; }

  // Display texts: each writes the record's text field and returns it.
  const char* FormatWheelSetting(int wheel, int record);
  const char* FormatCarSetting(int record);
  // A temperature in kelvin as whole degrees Celsius or Fahrenheit ("%d%c%s").
  void FormatTemperature(float kelvin, char* out, size_t size) const;
  // The wheel's tyre temperatures inside, middle, outside ("%3d/%3d/%3d"), or one of them.
  void FormatTyreTemperatures(int wheel, char* out, size_t size) const;
  void FormatTyreTemperature(int wheel, int which, char* out, size_t size) const;
  void FormatTyrePressure(int wheel, char* out, size_t size) const;
  // The static weight on a wheel for a car of total weight `weight` (N), in N or lbs.
  double CornerWeight(int wheel, double weight) const;
  void FormatCornerWeight(int wheel, double weight, char* out, size_t size) const;

  // The garage estimates (acceleration, top speed, cornering) into the labels and values;
  // "N/A" where a value cannot be computed.
  void EstimatePerformance();
  // The speed (m/s) at the rev limit in forward gear n (1 ..), on the loaded radius of the
  // driven tyres; 0 without the setup's tyre brand or compound, or without that gear.
  double TopSpeedInGear(int gear) const;
  // The loaded radius of the driven tyres for a drive layout (VehicleDescription::WheelDrive);
  // 0 without the setup's tyre brand or compound.
  double EffectiveTireRadius(int wheelDrive) const;
  // The setup's compound of its tyre brand, or null.
  const TireCompound* Compound() const;

  // Writes the setup file. Without force an unmodified setup writes nothing and gives 0.
  // The file is replaced in one step; 0 on success (modified cleared), -1 on any failure
  // (the old file kept, modified kept).
  int Write(const char* path, int force);
  // The text Write puts in the file.
  std::string WriteText();

  bool modified = false;
  int32_t units = 0;
  char unitTexts[6][16] = {};
  std::string notes;
  char tireBrand[64] = {};
  VehicleSetupValue wheelRecords[kWheels * kWheelRecords];
  VehicleSetupValue general[kGeneralRecords];
  GearRatioTable gears;
  uint8_t applySlowToFastDampers = 0;
  uint8_t springBasedAntiSway = 0;
  uint8_t allowNoAntiSway = 0;
  int32_t garageDisplayFlags = 0;
  int32_t rules = 0;
  double fuelUseEstimate = 0.0;  // laps per litre; 0 = unknown
  double wedgePushrod = 0.0;
  uint8_t custom = 1;
  uint8_t symmetric = 0;
  char estimateLabels[3][128] = {};
  char estimateValues[3][128] = {};
  float sliders[4] = {0.5f, 0.5f, 0.5f, 0.5f};  // Downforce, Balance, Ride, Gearing

  // Garage readings, written by the car model after driving (K and kPa).
  static constexpr float kReadingTemperature = 293.16f;
  static constexpr float kReadingPressure = 155.0f;
  float readingTemperatures[2];
  float brakeTemperature[kWheels];
  float brakeSecond[kWheels];
  float tyreTemperatures[kWheels][3];
  float tyrePressure[kWheels];
  // Garage readings back to their defaults.
  void ResetTemperatures();

  // The tyre compound's display text ("Unknown" without a brand's compound).
  const char* CompoundName() const;
};

// Laps per litre from the engine's fuel estimate and consumption, the track's "FuelUse",
// the track's player fuel factor and the profile's multiplier; 0 when the product is 0.
double FuelUseEstimate(double fuelEstimate, double fuelConsumption, int trackFuelUse, double trackPlayerFuelMult,
                       double profileMultiplier);

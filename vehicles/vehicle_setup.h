// VehicleSetup: the adjustable part of a car, each value an index into a range the car's
// physics file defines, with the gear-ratio table and the flags copied from that file.
#pragma once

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

  // The constraints of the garage rules over one record or (record -1) all of them.
  // Nothing is constrained yet: the garage-setup rules fill this in.
  void ApplyConstraints(int record);

  // Overall ratio of gear record k (kReverse .. kGear1 + 6) with the current final drive,
  // negative for reverse; 0 for other records.
  double GearRatio(int record) const;
  double FinalDriveRatio() const;
  // Enabled gear records from gear 1 up to the first disabled one.
  int ForwardGearCount() const;

  bool modified = false;
  int32_t units = 0;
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
  void ResetReadings();
};

// Laps per litre from the engine's fuel estimate and consumption, the track's "FuelUse",
// the track's player fuel factor and the profile's multiplier; 0 when the product is 0.
double FuelUseEstimate(double fuelEstimate, double fuelConsumption, int trackFuelUse, double trackPlayerFuelMult,
                       double profileMultiplier);

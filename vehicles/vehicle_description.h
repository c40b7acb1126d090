// VehicleDescription: every physical value of one car as read from its physics file (.hdv)
// and the companion files it names (engine, damage, gear ratios), and the reader that fills
// it together with a VehicleSetup. Lengths in m, masses in kg, angles in rad, temperatures
// in K and engine speeds in rad/s once loaded.
#pragma once

#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/util/dyn_string.h"
#include "vehicles/vehicle_setup.h"

// Six force vectors for motion towards left, right, up, down, aft and fore, then a rotation
// vector (axes: +x left, +y up, +z aft).
struct AeroDirectionBlock {
  double left[3] = {}, right[3] = {}, up[3] = {}, down[3] = {}, aft[3] = {}, fore[3] = {};
  double rot[3] = {};
};

struct FrontWingDescription {
  uint8_t present = 0;
  double maxHeight = 0.0;
  double drag[3] = {}, lift[3] = {};
  double liftHeight = 0.0, liftSideways = 0.0;
  double liftPeakYaw[2] = {0.0, 1.0};
  AeroDirectionBlock directions;
  double center[3] = {};
};

struct FenderDescription {
  uint8_t present = 0;
  double drag[3] = {}, lift[3] = {};
  double sideways = 0.0;
  double peakYaw[2] = {0.0, 1.0};
  double center[3] = {};
};

struct RearWingDescription {
  uint8_t present = 0;
  double drag[3] = {}, lift[3] = {};
  double liftSideways = 0.0;
  double liftPeakYaw[2] = {0.0, 1.0};
  AeroDirectionBlock directions;
  double center[3] = {};
};

struct BodyAeroDescription {
  double dragBase = 0.0, dragHeightAvg = 0.0, dragHeightDiff = 0.0, maxHeight = 0.0;
  double center[3] = {};
  AeroDirectionBlock directions;
};

struct DiffuserDescription {
  uint8_t present = 0;
  double base[3] = {};
  double baseLimit = DBL_MAX;
  double frontHeight = 0.0;
  double rake[3] = {};
  double rakeLimit = DBL_MAX;
  double rakeExtra = 0.0;
  double sideways = 0.0;
  double peakYaw[2] = {0.0, 1.0};
  double center[3] = {};
};

// Bump and rebound travel, bump stops and second-stage rates of a wheel or third spring.
struct SpringTravelDescription {
  double bumpTravel = 0.0, reboundTravel = 0.0;
  double bumpStopSpring = 0.0, bumpStopRisingSpring = 0.0;
  double bumpStopDamper = 0.0, bumpStopRisingDamper = 0.0;
  double bumpStage2 = 0.0, reboundStage2 = 0.0;
};

struct WheelDescription {
  SpringTravelDescription travel;
  double springMult = 1.0;
  double cgOffsetX = 0.0;
  double pushrodSpindle[3] = {0.0, -0.1, 0.0};
  double pushrodBody[3] = {0.0, 0.2, 0.0};
  double undertray[3] = {};
  double spinInertia = 1.0;
  double unread[2] = {1.0, 0.1};  // two values the physics file does not give
  double frictionTorque = 1.0;
  double brakeTorque = 1000.0;
  double brakeOptimumTemp = 773.16;  // K
  double brakeFadeRange = 1250.0;
  double brakeHeating = 0.00122;
  double brakeCooling[2] = {0.011, 0.00016};
  double brakeDuctCooling = 0.00015;
  double brakeDiscInertia = 0.7;
  double brakeWearRate = 2.6e-05;
  double brakeFailure[2] = {0.0065, 0.0005};
};

// The engine file's values; speeds in rad/s, temperatures in K.
struct EngineDescription {
  static constexpr int kMaxTorquePoints = 128;
  struct TorquePoint {
    double speed, brakeTorque, throttleTorque;
  };
  double fuelConsumption = 4.4e-05;
  double fuelEstimate = 1.0;
  double inertia = 0.0;
  double idleRPMLogic[2] = {0.0, 0.0};
  double idleThrottle = 1.0;
  double launchEfficiency = 0.0;
  double launchRPMLogic[2] = {300.0, 400.0};
  double revLimitLogic = 15.707963267948966;
  std::vector<TorquePoint> torque;
  double optimumOilTemp = 373.16;
  double combustionHeat = 75.0;
  double engineSpeedHeat = 0.0017;
  double oilMinimumCooling = 0.0007;
  double oilWaterHeatTransfer[2] = {0.0055, 5.5e-05};
  double waterMinimumCooling = 0.002;
  double radiatorCooling[2] = {0.00047, 0.00019};
  double lifetimeEngineRPM[2] = {1750.0, 50.0};
  double lifetimeOilTemp[2] = {393.16, 4.0};
  double lifetimeAvg = 10000.0;
  double lifetimeVar = 3600.0;
  double emission[3] = {0.0, 0.6, 0.0};
  uint8_t onboardStarter = 1;
  double starterTiming[3] = {1.5, 0.0, 0.0};

  // Brake and throttle torque at an engine speed (rad/s): none without points, the one
  // point's values, else interpolated, and extrapolated from the end pairs outside; a
  // throttle torque below the brake torque makes both their mean.
  void LookupTorque(double speed, double* brakeTorque, double* throttleTorque) const;
};

// How the car breaks; single precision as the damage models keep it.
struct DamageDescription {
  static constexpr int kWheels = 4;
  static constexpr int kParts = 12;
  struct Detachable {
    float detach = 0, random = 0;
    float pos[3] = {};
    float massInertia[4] = {};
    float collParams[3] = {};
  };
  struct WheelEntry {
    float massInertia[4] = {};
    float collParams[3] = {};
  };
  float radiusAdd = 0, radiusMult = 0, radiusMax = 0;
  float engine = 0;
  float aeroDiv = 0, aeroMin = 0;
  float vertMult = 0;
  Detachable frontWing, rearWing;
  float tireCutDull[2] = {8000.0f, 0.3f};
  float tireCutSharp[2] = {1000.0f, 0.6f};
  float wheelBend = 0, wheelDetach = 0, wheelRandom = 0;
  WheelEntry wheels[kWheels];
  Detachable parts[kParts];
  static constexpr size_t kNameSize = 32;
  char radiatorCoverInstance[2][kNameSize] = {};
  char deactivateInstance[2][kNameSize] = {};
  char activateInstance[2][kNameSize] = {};
  float wallSkidThresh = FLT_MAX;
};

class VehicleDescription {
 public:
  // Load modes.
  enum Mode : int { kVehicleFile = 0, kSetupFile = 1, kPathsOnly = 2, kNoCompanions = 3 };
  static constexpr double kRpmToRadPerSec = 0.10471975511965977;
  static constexpr double kDegToRad = 0.017453292519943295;
  static constexpr double kCelsiusToKelvin = 273.16;
  static constexpr int kMaxRangeCount = 10000;

  // What every new description starts with for the simplified model's pass timing
  // ("AIMinPassesPerTick", "AIRotationThreshold" in rad/s); tests may change them.
  struct Defaults {
    int aiMinPassesPerTick = 2;
    float aiRotationThreshold = 0.05f;
  };
  static Defaults& GetDefaults();

  VehicleDescription();

  // Reads a physics file (modes 0, 2, 3) or a garage setup file over a loaded pair (mode 1).
  // 0 after reading; -1 when the file cannot be opened or is not a valid setup file, with
  // nothing changed.
  int Load(const char* path, VehicleSetup& setup, int mode);

  // Engine and damage companion files; -1 (description unchanged) when not openable.
  int LoadEngineFile(const char* path, VehicleSetup& setup, double revMultiplier, double torqueMultiplier);
  int LoadDamageFile(const char* path);

  // Anti-sway rates for a setting value.
  double FrontAntiSwayRate(double value) const;
  double RearAntiSwayRate(double value) const;

  // Aerodynamic forces of the garage estimates, from a setting value s and a height h.
  void FenderForces(int side, double s, double* drag, double* lift) const;
  double FrontWingLift(double s, double h) const;
  void FrontWingDrag(double s, double out[3]) const;
  double RearWingLift(double s) const;
  void RearWingDrag(double s, double out[3]) const;
  double BodyLift(double radiator, double brakeDuct) const;
  void BodyDrag(double radiator, double brakeDuct, double h, double out[3]) const;
  double DiffuserDownforce(double h) const;

  // Identity and companion paths.
  DynString tireBrandFile;
  int32_t tireBrandCheck = -1;
  DynString gearFile, restrictorPlateFile, normalEngineFile, damageFile, physicalModelFile;
  int32_t rules = 0;
  int32_t garageDisplayFlags = 0;

  // [GENERAL]
  double mass = 0.0;
  double inertia[3] = {};
  double cgHeight = 0.2;
  double wedgePushrod = 0.0;
  double graphicalOffset[3] = {};
  char tireBrand[64] = {};
  double fuelTankPos[3] = {};
  double fuelTankMotion[2] = {560.0, 0.7};
  int32_t aiMinPassesPerTick;
  double aiRotationThreshold;
  double aiEvenSuspension = 1.0;
  double aiSpringRate = 0.7;
  double aiDamperSlow = 1.0;
  double aiDamperFast = 0.2;
  double aiDownforceZArm = 0.275;
  double aiDownforceBias = 1.0;
  double aiTorqueStab[3] = {};
  int32_t feelerFlags = 15;
  double feelerOffset[3] = {};
  uint8_t feelersAtCGHeight = 1;
  // Front left, front right, rear left, rear right, front, rear, right, left, top front
  // left, top front right, top rear left, top rear right, bottom.
  static constexpr int kFeelers = 13;
  float feelers[kFeelers][3] = {};

  // Aerodynamic bodies.
  FrontWingDescription frontWing;
  FenderDescription fenders[2];  // left, right
  RearWingDescription rearWing;
  BodyAeroDescription body;
  DiffuserDescription diffuser;
  double radiatorDrag = 0.0, radiatorLift = 0.0, brakeDuctDrag = 0.0, brakeDuctLift = 0.0;

  // [SUSPENSION]
  double fixInnerSuspHeight = -1.0;
  uint8_t applySlowToFastDampers = 0;
  uint8_t adjustSuspRates = 1;
  uint8_t alignWheels = 1;
  double frontWheelTrack = 0.0, rearWheelTrack = 0.0, leftWheelBase = 0.0, rightWheelBase = 0.0;
  uint8_t springBasedAntiSway = 0;
  uint8_t allowNoAntiSway = 1;
  double frontAntiSwayBase = 0.0, frontAntiSwayRate[2] = {};
  double rearAntiSwayBase = 0.0, rearAntiSwayRate[2] = {};
  SpringTravelDescription thirdSprings[2];  // front, rear

  // [CONTROLS]
  double autoUpshiftGripThresh = 0.63, autoDownshiftGripThresh = 0.63;
  double tractionControlGrip[2] = {1.0, 0.2}, tractionControlLevel[2] = {0.3, 0.9};
  uint8_t abs4Wheel = 1;
  double absGrip[2] = {1.0, 0.2}, absLevel[2] = {0.3, 0.9};
  uint8_t onboardBrakeBias = 0;

  // [ENGINE] and the engine file.
  uint8_t speedLimiter = 1;
  float revMultiplier = 1.0f;
  float torqueMultiplier = 1.0f;
  EngineDescription engine;
  DamageDescription damage;

  // [DRIVELINE]
  double clutchInertia = 0.0, clutchTorque = 0.0, clutchWear = 0.0, clutchFriction = 0.0, baulkTorque = 0.0;
  uint8_t allowManualOverride = 1, semiAutomatic = 1;
  double upshiftDelay = 0.1, upshiftClutchTime = 0.2, downshiftDelay = 0.1, downshiftClutchTime = 0.2;
  double downshiftBlipThrottle = 1.0;
  enum WheelDrive : int32_t { kRearDrive = 0, kFourDrive = 1, kFrontDrive = 2 };
  int32_t wheelDrive = kRearDrive;
  int32_t forwardGears = 0;
  double diffPumpTorque = 200.0;

  WheelDescription wheels[4];  // front left, front right, rear left, rear right

  // Bits of the required keys (those without a default) the last engine file gave.
  uint32_t engineKeysSeen = 0;
};

// The global description of the player's car, made on first use.
VehicleDescription& GetVehicleDescription();
VehicleSetup& GetVehicleSetup();

// One key the car-file readers know: the file ("hdv", "engine", "damage", "gears"), the
// section (empty for the engine file), and the key as written.
struct CarFileKey {
  std::string file, section, key;
};
std::vector<CarFileKey> KnownCarFileKeys();

// The demo stock car's physics: one table of its values (physics description, engine,
// damage and gear files), read by the generator that writes the files and by the tests that
// load them back. Sizes come from demo_car.h; units are those of the files (degrees, rpm,
// degrees Celsius), which docs/car-file-keys.md lists per key.
#pragma once

#include <string>
#include <vector>

#include "tools/lib/demo_car.h"

namespace demo_car_physics {

inline constexpr char kFolder[] = "Vehicles/Stock/";
inline constexpr char kHdvFile[] = "StockCar.hdv";
inline constexpr char kEngineFile[] = "StockCar_Engine.ini";
inline constexpr char kEngineRPFile[] = "StockCar_EngineRP.ini";
inline constexpr char kDamageFile[] = "StockCar_Damage.ini";
inline constexpr char kGearFile[] = "StockCar_Gears.ini";

// An adjustable value: its Range (minimum, step, count) and default Setting.
struct Adjustable {
  const char* name;  // the key without "Range"/"Setting"
  double minimum, step;
  int count, setting;
  double Value() const { return minimum + step * setting; }
};

// A fixed key and its value text as written (numbers, a tuple or a quoted text).
struct Fixed {
  const char* key;
  std::string value;
};

// One section of a file: fixed keys, then the adjustable values, then bare settings.
struct Section {
  std::string header;  // "[GENERAL]", or empty for the engine file
  std::vector<Fixed> fixed;
  std::vector<Adjustable> adjustable;
  std::vector<Fixed> settings;  // settings without a range ("Gear1Setting", ...)
};

// The values the tests check by name.
inline constexpr double kMass = 1545.0;
inline constexpr double kInertia[3] = {2900.0, 3000.0, 600.0};
inline constexpr double kCGHeight = 0.38;
inline constexpr double kFuelTankPos[3] = {0.0, 0.35, 1.6};
inline constexpr double kBodyDragBase = 0.46;
inline constexpr int kForwardGears = 4;
inline constexpr int kGearRatios[4][2] = {{12, 35}, {14, 29}, {14, 20}, {20, 20}};
inline constexpr int kFinalDrive[2] = {11, 40};
// A second, taller final drive (2.8) for runs that top out on the car's drag, not its rev
// limit; the setup's default stays the first.
inline constexpr int kSecondFinalDrive[2] = {10, 28};
inline constexpr int kBevel[2] = {10, 10};
inline constexpr double kEngineInertia = 0.15;
// The synchroniser overpowers the clutch and the engine, so a shift under power still meets
// the wheels' speed.
inline constexpr double kBaulkTorque = 2500.0;
inline constexpr double kBrakeTorque = 4000.0;
// Brake heat (share of the braking power), cooling (at rest and per m/s) and wear.
inline constexpr double kBrakeHeating = 6.5e-06;
inline constexpr double kBrakeCooling = 2e-04;
inline constexpr double kBrakeCoolingPerSpeed = 1e-05;
inline constexpr double kBrakeWearRate = 5e-20;
inline constexpr double kFuelConsumption = 4.6e-05;
inline constexpr double kIdleRPM[2] = {1800.0, 2400.0};
inline constexpr double kLaunchRPM[2] = {3500.0, 4500.0};
inline constexpr double kRevLimitLogic = 150.0;
inline constexpr double kRestrictorTorqueShare = 0.75;  // of the throttle torque

struct TorquePoint {
  double rpm, brakeTorque, throttleTorque;
};
const std::vector<TorquePoint>& TorqueCurve();

// The physics description's sections, in file order; the wheel sections hold the
// front or rear values.
const std::vector<Section>& HdvSections();
// An adjustable value of a section by name (null when absent).
const Adjustable* FindAdjustable(const std::string& header, const std::string& name);

// File texts.
std::string HdvText();
std::string EngineText(bool restrictorPlate);
std::string DamageText();
std::string GearText();

// The body-damage block of the damage file: the default dent limit, the limit of the
// restriction spheres, and the spheres (body coordinates, metres).
inline constexpr char kBodyDefaultLimit[] = "0.2";
inline constexpr char kBodyRestrictionLimit[] = "0.03";
struct BodySphere {
  enum Kind { kRestriction, kForceField } kind;
  double x, y, z, r;
};
const std::vector<BodySphere>& BodyDamageSpheres();
const std::vector<Fixed>& DamageKeys();

// The fuel the demo car burns a lap on the demo oval at racing speed (L): engine speed x
// "FuelConsumption" x throttle over the lap, as the computer cars burn it in the harness's
// ten-lap race.
inline constexpr double kOvalFuelPerLap = 0.8;
// "FuelEstimate": what the car burns a lap in "FuelConsumption"'s units (engine speed x
// throttle x time), on a track whose waypoint file's "FuelUse" is 1 as the demo oval's is.
// The setup's fuel-use estimate, 1 / ("FuelEstimate" x "FuelConsumption" x the fuel
// multipliers), is then the laps a litre lasts: 1.25 on the demo oval.
inline constexpr double kFuelEstimate = kOvalFuelPerLap / kFuelConsumption;
// The largest "Fuel" setting (L).
double TankLitres();
// The laps a full tank lasts on the demo oval: the season race's "PitWindow".
int OvalTankLaps();

}  // namespace demo_car_physics

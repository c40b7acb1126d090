// The demo stock car's physics values and the texts of its physics, engine, damage and
// gear-ratio files.
#include "tools/lib/demo_car_physics.h"

#include <cstdio>

namespace demo_car_physics {

namespace {

std::string Num(double v) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.10g", v);
  return text;
}

std::string Tuple(std::initializer_list<double> values) {
  std::string t = "(";
  for (double v : values) t += (t.size() > 1 ? "," : "") + Num(v);
  return t + ")";
}

std::string Quoted(const char* text) { return std::string("\"") + text + "\""; }

constexpr double kUndertrayOut = 0.7;
constexpr double kRideMinimum = 0.08, kRideStep = 0.0025;
// The ride-height setting index of a height in demo_car.h.
int RideIndex(double height) { return static_cast<int>((height - kRideMinimum) / kRideStep + 0.5); }

// A feeler point of the body box: x left, y up, z aft (demo_car.h).
std::string Feeler(double x, double y, double z) { return Tuple({x, y, z}); }

std::vector<Section> BuildHdv() {
  using namespace demo_car;
  const double hx = kWidth / 2, hz = kLength / 2, lo = kBodyBottom, hi = kRoofHeight;
  std::vector<Section> s;
  s.push_back({"[GENERAL]",
               {{"Rules", "0"},
                {"Mass", Num(kMass)},
                {"Inertia", Tuple({kInertia[0], kInertia[1], kInertia[2]})},
                {"CGHeight", Num(kCGHeight)},
                {"FuelTankPos", Tuple({kFuelTankPos[0], kFuelTankPos[1], kFuelTankPos[2]})},
                {"FuelTankMotion", Tuple({560, 0.7})},
                {"AIMinPassesPerTick", "2"},
                {"AIRotationThreshold", "0.05"},
                {"AIEvenSuspension", "1"},
                {"AISpringRate", "0.7"},
                {"AIDamperSlow", "1"},
                {"AIDamperFast", "0.2"},
                {"AITorqueStab", Tuple({1, 1, 1})},
                {"AIDownforceZArm", "0.275"},
                {"AIDownforceBias", "1"},
                // One unit of wedge lengthens the rear left spring so that the settled corner
                // loads move by the garage's 16.68 N: the length over the four corners'
                // compliances in series (spring and tyre) at the default springs.
                {"WedgePushrod", "0.00113"},
                {"GraphicalOffset", Tuple({0, 0, 0})},
                {"FeelerOffset", Tuple({0, 0, 0})},
                // From the floor under the middle of each axle: 0.7 m out, at the floor.
                {"FLUndertray", Tuple({kUndertrayOut, 0, 0})},
                {"FRUndertray", Tuple({-kUndertrayOut, 0, 0})},
                {"RLUndertray", Tuple({kUndertrayOut, 0, 0})},
                {"RRUndertray", Tuple({-kUndertrayOut, 0, 0})},
                {"FeelerFrontLeft", Feeler(hx, lo, -hz)},
                {"FeelerFrontRight", Feeler(-hx, lo, -hz)},
                {"FeelerRearLeft", Feeler(hx, lo, hz)},
                {"FeelerRearRight", Feeler(-hx, lo, hz)},
                {"FeelerFront", Feeler(0, lo, -hz)},
                {"FeelerRear", Feeler(0, lo, hz)},
                {"FeelerRight", Feeler(-hx, lo, 0)},
                {"FeelerLeft", Feeler(hx, lo, 0)},
                {"FeelerTopFrontLeft", Feeler(hx, hi, -hz)},
                {"FeelerTopFrontRight", Feeler(-hx, hi, -hz)},
                {"FeelerTopRearLeft", Feeler(hx, hi, hz)},
                {"FeelerTopRearRight", Feeler(-hx, hi, hz)},
                {"FeelerBottom", Feeler(0, lo, 0)},
                {"FeelersAtCGHeight", "1"},
                {"FeelerFlags", "0"},
                {"DamageFile", Quoted("StockCar_Damage")},
                {"TireBrand", Quoted("DEMO")}},
               {{"CGRight", 0.40, 0.005, 21, 10},
                {"CGRear", 0.44, 0.005, 17, 8},
                {"Wedge", -2.0, 0.25, 17, 8},
                {"Fuel", 1.0, 1.0, 68, 67},
                {"NumPitstops", 0.0, 1.0, 4, 0},
                {"Pitstop1", 1.0, 1.0, 68, 67},
                {"Pitstop2", 1.0, 1.0, 68, 67},
                {"Pitstop3", 1.0, 1.0, 68, 67}},
               {{"TireCompoundSetting", "0"}}});
  s.push_back({"[LEFTFENDER]", {}, {{"FenderFlare", 0.0, 1.0, 1, 0}}, {}});
  s.push_back({"[RIGHTFENDER]", {}, {{"FenderFlare", 0.0, 1.0, 1, 0}}, {}});
  s.push_back({"[BODYAERO]",
               {{"BodyDragBase", Num(kBodyDragBase)},
                // The drag is BodyDragBase's; the fore vector keeps the downforce.
                {"BodyFore", Tuple({0, -0.60, 0})},
                {"BodyAft", Tuple({0, 0, -0.5})},
                {"BodyLeft", Tuple({-1.5, 0, 0})},
                {"BodyRight", Tuple({1.5, 0, 0})},
                {"BodyUp", Tuple({0, -2, 0})},
                {"BodyDown", Tuple({0, 2, 0})},
                {"BodyRot", Tuple({200, 300, 100})},
                {"BodyCenter", Tuple({0, 0.4, 0.1})}},
               {{"Radiator", 0.0, 1.0, 1, 0}, {"BrakeDuct", 0.0, 1.0, 1, 0}},
               {}});
  s.push_back({"[SUSPENSION]",
               {{"PhysicalModelFile", Quoted("StockCar")},
                {"FrontWheelTrack", "0"},
                {"RearWheelTrack", "0"},
                {"LeftWheelBase", "0"},
                {"RightWheelBase", "0"},
                {"AlignWheels", "1"},
                {"AdjustSuspRates", "1"},
                {"AllowNoAntiSway", "1"},
                {"FrontAntiSwayBase", "0"},
                {"FrontAntiSwayRate", Tuple({0, 1})},
                {"RearAntiSwayBase", "0"},
                {"RearAntiSwayRate", Tuple({0, 1})}},
               {{"FrontAntiSway", 0.0, 1.0, 1, 0},
                {"RearAntiSway", 0.0, 1.0, 1, 0},
                {"FrontToeIn", -0.5, 0.125, 9, 4},
                {"RearToeIn", -0.5, 0.125, 9, 4},
                {"LeftFenderFlare", 0.0, 1.0, 1, 0},
                {"RightFenderFlare", 0.0, 1.0, 1, 0},
                {"LeftCaster", 0.0, 0.5, 13, 6},
                {"RightCaster", 0.0, 0.5, 13, 6},
                {"LeftTrackBar", -0.05, 0.0125, 9, 4},
                {"RightTrackBar", -0.05, 0.0125, 9, 4},
                {"Front3rdPacker", 0.0, 1.0, 1, 0},
                {"Front3rdSpring", 0.0, 1.0, 1, 0},
                {"Front3rdSlowBump", 0.0, 1.0, 1, 0},
                {"Front3rdFastBump", 0.0, 1.0, 1, 0},
                {"Front3rdSlowRebound", 0.0, 1.0, 1, 0},
                {"Front3rdFastRebound", 0.0, 1.0, 1, 0},
                {"Rear3rdPacker", 0.0, 1.0, 1, 0},
                {"Rear3rdSpring", 0.0, 1.0, 1, 0},
                {"Rear3rdSlowBump", 0.0, 1.0, 1, 0},
                {"Rear3rdFastBump", 0.0, 1.0, 1, 0},
                {"Rear3rdSlowRebound", 0.0, 1.0, 1, 0},
                {"Rear3rdFastRebound", 0.0, 1.0, 1, 0}},
               {}});
  // The driving aids' tuning: traction control and antilock as gain and offset on the
  // tyres' grip with the strengths of levels 1 and 2, antilock per wheel; an automatic
  // up-shift waits only while the driven wheels spin far past their peak slip (a higher
  // gear is what stops a milder spin), a down-shift for wheels within their peak; the bias
  // is adjustable from the cockpit.
  s.push_back({"[CONTROLS]",
               {{"TractionControlGrip", "(1.0, 0.2)"},
                {"TractionControlLevel", "(0.3, 0.9)"},
                {"ABS4Wheel", "1"},
                {"ABSGrip", "(1.0, 0.2)"},
                {"ABSLevel", "(0.3, 0.9)"},
                {"AutoUpshiftGripThresh", "3.0"},
                {"AutoDownshiftGripThresh", "1.0"},
                {"OnboardBrakeBias", "1"}},
               {{"SteerLock", 10.0, 1.0, 21, 10},
                {"RearBrake", 0.30, 0.01, 31, 10},
                {"BrakePressure", 0.5, 0.05, 11, 10},
                {"HandbrakePress", 0.0, 1.0, 1, 0}},
               {}});
  s.push_back({"[ENGINE]",
               {{"Normal", Quoted("StockCar_Engine")}, {"RestrictorPlate", Quoted("StockCar_EngineRP")}, {"SpeedLimiter", "1"}},
               {{"RevLimit", 8500.0, 100.0, 11, 5}, {"EngineMap", 0.0, 1.0, 1, 0}, {"EngineBrakingMap", 0.0, 1.0, 1, 0}},
               {}});
  s.push_back({"[DRIVELINE]",
               {{"ClutchInertia", "0.05"},
                {"ClutchTorque", "1500"},
                {"ClutchWear", "0"},
                {"ClutchFriction", "15"},
                {"BaulkTorque", Num(kBaulkTorque)},
                {"WheelDrive", Quoted("REAR")},
                {"GearFile", Quoted("StockCar_Gears")},
                {"ForwardGears", std::to_string(kForwardGears)}},
               {{"DiffPump", 0.0, 1.0, 1, 0},
                {"DiffPower", 0.0, 0.05, 21, 12},
                {"DiffCoast", 0.0, 0.05, 21, 8},
                {"DiffPreload", 0.0, 50.0, 21, 10}},
               {{"Gear1Setting", "0"},
                {"Gear2Setting", "1"},
                {"Gear3Setting", "2"},
                {"Gear4Setting", "3"},
                {"ReverseSetting", "0"},
                {"FinalDriveSetting", "0"}}});
  const char* wheels[4] = {"[FRONTLEFT]", "[FRONTRIGHT]", "[REARLEFT]", "[REARRIGHT]"};
  for (int w = 0; w < 4; ++w) {
    const bool front = w < 2;
    s.push_back({wheels[w],
                 {{"SpringMult", "1"},
                  {"PushrodSpindle", Tuple({0, -0.1, 0})},
                  {"PushrodBody", Tuple({0, 0.2, 0})},
                  {"BumpTravel", Num(front ? 0.05 : 0.06)},
                  {"ReboundTravel", "-0.1"},
                  {"BumpStage2", "0.1"},
                  {"ReboundStage2", "-0.1"},
                  {"BumpStopSpring", "200000"},
                  {"BumpStopRisingSpring", "2e+06"},
                  {"BumpStopDamper", "2000"},
                  {"BrakeTorque", Num(kBrakeTorque)},
                  {"FrictionTorque", "10"},
                  {"SpinInertia", "1.5"},
                  // A working window that holds a cold disc (0.84 of the effect at 20 C);
                  // heat, cooling and wear in the full model's units: a stop from 60 m/s
                  // warms a front disc by about 200 K, a hot disc cools with a time constant
                  // of about 35 s at 60 m/s (140 s at rest), and 1000 such stops wear less
                  // than half of the disc.
                  {"BrakeOptimumTemp", "500"},
                  {"BrakeFadeRange", "1250"},
                  {"BrakeHeating", Num(kBrakeHeating)},
                  {"BrakeCooling", Tuple({kBrakeCooling, kBrakeCoolingPerSpeed})},
                  {"BrakeWearRate", Num(kBrakeWearRate)}},
                 // Slight negative camber in front; the live rear axle stands upright.
                 {{"Camber", -3.0, 0.25, 25, front ? 8 : 12},
                  {"Pressure", 140.0, 5.0, 21, 7},
                  {"RideHeight", kRideMinimum, kRideStep, 41, RideIndex(front ? kFrontRideHeight : kRearRideHeight)},
                  {"Packer", 0.0, 0.0025, 21, 0},
                  front ? Adjustable{"Spring", 60000.0, 5000.0, 17, 6} : Adjustable{"Spring", 40000.0, 2500.0, 17, 8},
                  {"SlowBump", 2000.0, 250.0, 33, 8},
                  {"FastBump", 500.0, 250.0, 17, 4},
                  {"SlowRebound", 4000.0, 250.0, 33, 12},
                  {"FastRebound", 1000.0, 250.0, 17, 8},
                  {"BrakeDisc", 0.028, 0.001, 5, 2},
                  {"BrakePad", 0.0, 1.0, 4, 1}},
                 {}});
  }
  return s;
}

std::string SectionText(const Section& section) {
  std::string t = section.header + "\n";
  for (const Fixed& f : section.fixed) t += std::string(f.key) + "=" + f.value + "\n";
  for (const Adjustable& a : section.adjustable) {
    t += std::string(a.name) + "Range=" + Tuple({a.minimum, a.step, static_cast<double>(a.count)}) + "\n";
    t += std::string(a.name) + "Setting=" + std::to_string(a.setting) + "\n";
  }
  for (const Fixed& f : section.settings) t += std::string(f.key) + "=" + f.value + "\n";
  return t + "\n";
}

}  // namespace

const std::vector<TorquePoint>& TorqueCurve() {
  static const std::vector<TorquePoint> curve = {
      {1000, -40, 380},  {2000, -50, 470},  {3000, -60, 560},  {4000, -70, 620},   {5000, -80, 670},
      {6000, -90, 700},  {6500, -95, 705},  {7000, -100, 695}, {7500, -110, 670},  {8000, -120, 635},
      {8500, -130, 590}, {9000, -140, 530}, {9500, -150, 450}};
  return curve;
}

const std::vector<Section>& HdvSections() {
  static const std::vector<Section> sections = BuildHdv();
  return sections;
}

const Adjustable* FindAdjustable(const std::string& header, const std::string& name) {
  for (const Section& s : HdvSections())
    if (s.header == header)
      for (const Adjustable& a : s.adjustable)
        if (name == a.name) return &a;
  return nullptr;
}

double TankLitres() {
  const Adjustable* fuel = FindAdjustable("[GENERAL]", "Fuel");
  return fuel != nullptr && fuel->count > 0 ? fuel->minimum + fuel->step * (fuel->count - 1) : 0.0;
}

int OvalTankLaps() { return static_cast<int>(TankLitres() / kOvalFuelPerLap + 1e-9); }

std::string HdvText() {
  std::string t = "// The demo stock car's physics description.\n\n";
  for (const Section& s : HdvSections()) t += SectionText(s);
  return t;
}

std::string EngineText(bool restrictorPlate) {
  std::string t = restrictorPlate ? "// The demo stock car's engine with a restrictor plate.\n"
                                  : "// The demo stock car's engine.\n";
  for (const TorquePoint& p : TorqueCurve()) {
    const double throttle = restrictorPlate ? p.throttleTorque * kRestrictorTorqueShare : p.throttleTorque;
    t += "RPMTorque=" + Tuple({p.rpm, p.brakeTorque, throttle}) + "\n";
  }
  // The temperature and lifetime keys stand at the values a description starts with, so
  // loading the file changes none of them (engine speeds written in rpm).
  const double rpmPerRad = 9.549296585513721;
  t += "IdleRPMLogic=" + Tuple({kIdleRPM[0], kIdleRPM[1]}) + "\n";
  t += "LaunchRPMLogic=" + Tuple({kLaunchRPM[0], kLaunchRPM[1]}) + "\n";
  t += "LaunchEfficiency=1.0\n";  // launch control fitted
  t += "RevLimitLogic=" + Num(kRevLimitLogic) + "\n";
  t += "EngineInertia=" + Num(kEngineInertia) + "\n";
  t += "FuelConsumption=" + Num(kFuelConsumption) + "\n";
  t += "FuelEstimate=" + Num(kFuelEstimate) + "\n";
  t += "OnboardStarter=1\n";
  t += "OptimumOilTemp=100\n";
  t += "CombustionHeat=75\n";
  t += "EngineSpeedHeat=0.0017\n";
  t += "OilMinimumCooling=0.0007\n";
  t += "OilWaterHeatTransfer=(0.0055,5.5e-05)\n";
  // Water cooling that holds the water near 95 C at racing speeds (lapping the demo oval).
  t += "WaterMinimumCooling=0.016\n";
  t += "RadiatorCooling=(0.00047,0.00019)\n";
  t += "LifetimeEngineRPM=" + Tuple({1750.0 * rpmPerRad, 50.0 * rpmPerRad}) + "\n";
  t += "LifetimeOilTemp=(120,4)\n";
  t += "LifetimeAvg=10000\n";
  t += "LifetimeVar=3600\n";
  t += "EngineEmission=(0,0.6,0)\n";
  t += "StarterTiming=(1.5,0,0)\n";
  return t;
}

const std::vector<Fixed>& DamageKeys() {
  static const std::vector<Fixed> keys = [] {
    // Tuned on the contact pass's own hits, where a head-on hit spreads over about five
    // probes (the largest carrying 12000 at 30 m/s and 20600 at 50 m/s) and a front
    // corner's contact lies 1.5 m or more from its hub: 30 m/s head-on damages the aero
    // only, 50 m/s fails the engine, a hard corner hit bends that wheel and can take it off.
    std::vector<Fixed> k = {{"RadiusAdd", "0.3"},          {"RadiusMult", "0.0002"},
                            {"RadiusMax", "2.0"},          {"Engine", "16000"},
                            {"AeroDiv", "1e-05"},          {"AeroMin", "3000"},
                            {"TireCutDull", "(20000,0.2)"}, {"TireCutSharp", "(5000,0.3)"},
                            {"WheelBend", "6000"},         {"WheelDetach", "12000"},
                            {"WheelRandom", "0.3"}};
    static const char* const mass[4] = {"Wheel0MassInertia", "Wheel1MassInertia", "Wheel2MassInertia",
                                        "Wheel3MassInertia"};
    static const char* const coll[4] = {"Wheel0CollParams", "Wheel1CollParams", "Wheel2CollParams",
                                        "Wheel3CollParams"};
    for (int w = 0; w < 4; ++w) {
      k.push_back({mass[w], "(25,1.2,0.8,0.8)"});
      k.push_back({coll[w], "(5625,45,1.0)"});
    }
    k.push_back({"WallSkidThresh", "500"});
    return k;
  }();
  return keys;
}

const std::vector<BodySphere>& BodyDamageSpheres() {
  // Left is +x, the front -z; the wheels sit at x +-0.81, z +-1.4 (demo_car.h).
  static const std::vector<BodySphere> spheres = {
      {BodySphere::kRestriction, 0.0, 0.9, 0.2, 0.8},      // the cockpit
      {BodySphere::kRestriction, 0.81, 0.33, -1.4, 0.45},  // the wheel wells
      {BodySphere::kRestriction, -0.81, 0.33, -1.4, 0.45},
      {BodySphere::kRestriction, 0.81, 0.33, 1.4, 0.45},
      {BodySphere::kRestriction, -0.81, 0.33, 1.4, 0.45},
      {BodySphere::kForceField, 0.0, 0.55, -1.75, 0.4},  // the engine block
  };
  return spheres;
}

std::string DamageText() {
  std::string t = "// The demo stock car's damage values.\n[PHYSICAL]\n";
  for (const Fixed& f : DamageKeys()) t += std::string(f.key) + "=" + f.value + "\n";
  // The body's dents, after the physics block's end: how far a vertex may move (a 5.1 m
  // body dents by at most 0.2 m), far less around the cockpit and the wheel wells, and the
  // engine block that pushes dents back out.
  t += "\n// Body dents.\n";
  t += "DefaultLimit=" + std::string(kBodyDefaultLimit) + "\n";
  t += "RestrictionLimit=" + std::string(kBodyRestrictionLimit) + "\n";
  char line[128];
  for (const BodySphere& s : BodyDamageSpheres()) {
    std::snprintf(line, sizeof(line), "%s=(%g,%g,%g,%g)\n",
                  s.kind == BodySphere::kRestriction ? "RestrictionSphere" : "ForceFieldSphere", s.x, s.y, s.z, s.r);
    t += line;
  }
  return t + "\n";
}

std::string GearText() {
  std::string t = "// The demo stock car's gear ratios (driving, driven teeth).\n[GEAR_RATIOS]\n";
  for (const auto& r : kGearRatios) t += "Ratio=(" + std::to_string(r[0]) + "," + std::to_string(r[1]) + ")\n";
  t += "\n[FINAL_DRIVE]\n";
  t += "Ratio=(" + std::to_string(kFinalDrive[0]) + "," + std::to_string(kFinalDrive[1]) + ")\n";
  t += "Ratio=(" + std::to_string(kSecondFinalDrive[0]) + "," + std::to_string(kSecondFinalDrive[1]) + ")\n";
  t += "Bevel=(" + std::to_string(kBevel[0]) + "," + std::to_string(kBevel[1]) + ")\n\n";
  return t;
}

}  // namespace demo_car_physics

// The full car model's driving aids on the demo car: the shift-request filters, automatic
// shifting and "Auto Reverse", launch control, the steering reduction and opposite lock,
// traction control, stability control, antilock, the help aids on the demo oval's racing line
// (and their brake cap) and spin recovery.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/ai_db.h"
#include "ai/track_info.h"
#include "ai/waypoint.h"
#include "dynamics/body_math.h"
#include "dynamics/tests/hd_step_fixture.h"
#include "engine/util/record_tree.h"
#include "player/plrfile.h"
#include "shell/game_database.h"
#include "shell/random.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

using hdstep::HDStepTest;

class HDAidsTest : public HDStepTest {
 protected:
  void TearDown() override {
    auto& aids = GetPlayerFile().drivingAids;
    aids.autoShiftOverrideTime.Reset();
    aids.manualShiftOverrideTime.Reset();
    aids.autoReverse.Reset();
    aids.speedSensitiveSteering.Reset();
    HDStepTest::TearDown();
  }
  // The car at rest on the flat, every aid off.
  HDVehicle& Car() {
    HDVehicle& car = BuildCar();
    FlatGround();
    RunTicks(car, 160);
    for (int aid = 0; aid < HDVehicle::kAids; ++aid) car.SetAid(aid, 0);
    car.StartEngine(true);
    return car;
  }
  // Every body moving at `speed` along the nose turned by `slide` (rad, positive to the left).
  static void Move(HDVehicle& car, double speed, double slide) {
    const Mat3d& o = car.GetChassis()->orientation;
    const Vec3d v = (o.Column(2) * -std::cos(slide) - o.Column(0) * std::sin(slide)) * speed;
    SetVelocity(car, v);
    for (int c = 0; c < 4; ++c) car.GetWheel(c).spin = -speed * std::cos(slide) / car.GetWheel(c).radius;
  }
  // A wheel's brake pressure read back from its torque.
  static double Pressure(const HDVehicle& car, int w) {
    const HDWheel& wheel = car.GetWheel(w);
    return (wheel.brakeTorque - wheel.brakeTorqueOffset) / (wheel.brakeTorqueGain * wheel.brakeEffectiveness);
  }
  // A gear engaged with no shift running, the engine between the gear's shift points.
  static void InGear(HDVehicle& car, int gear) {
    HDVehicle::Powertrain& p = car.GetPowertrain();
    p.gear = p.targetGear = gear;
    p.shiftActive = false;
    p.shiftTimer = 0.0;
    const HDVehicle::AidTuning& a = car.GetAidTuning();
    car.SetEngineSpeed(gear > 0 ? 0.5 * (a.downshiftSpeeds[gear] + a.upshiftSpeed) : p.engagedSpeed + 10.0);
  }
  static void Read(HDVehicle& car, const HDVehicle::DriverInputs& in) {
    car.SetDriverInputs(in);
    car.ReadControls();
  }
};

TEST_F(HDAidsTest, ShiftRequestsPassTheShiftModeAndTheOverrideTime) {
  HDVehicle& car = Car();
  auto& profile = GetPlayerFile().drivingAids;
  struct Case {
    const char* what;
    int shiftMode;
    bool manualAllowed;
    int lastKind;       // the kind of the shift just before (3 manual up, 6 automatic up, 5 down)
    float overrideTime;  // "Auto Shift Override Time"
    int request;
    bool shifts;
  };
  const Case kCases[] = {
      {"free", 0, false, 3, 0.55f, 1, true},
      {"up against an automatic up-shift just made", 0, false, 6, 0.55f, 1, false},
      {"down after an automatic up-shift", 0, false, 6, 0.55f, -1, true},
      {"down against an automatic down-shift", 0, false, 5, 0.55f, -1, false},
      {"the override time is over", 0, false, 6, 0.0f, 1, true},
      {"mode 1 drops up-shifts", 1, false, 3, 0.55f, 1, false},
      {"mode 1 keeps down-shifts", 1, false, 3, 0.55f, -1, true},
      {"mode 2 drops down-shifts", 2, false, 3, 0.55f, -1, false},
      {"mode 2 keeps up-shifts", 2, false, 3, 0.55f, 1, true},
      {"mode 3 drops up", 3, false, 3, 0.55f, 1, false},
      {"mode 3 drops down", 3, false, 3, 0.55f, -1, false},
      {"mode 3 with manual shifting allowed", 3, true, 3, 0.55f, 1, true},
  };
  profile.manualShiftOverrideTime.Set(1000.0f);  // no automatic shift after a manual one
  for (const Case& c : kCases) {
    car.SetAid(HDVehicle::kShiftMode, c.shiftMode);
    car.GetAidTuning().manualAllowed = c.manualAllowed;
    profile.autoShiftOverrideTime.Set(c.overrideTime);
    // The earlier shift, of the kind the case needs, ending in third.
    InGear(car, c.lastKind == 5 ? 4 : 2);
    car.ShiftTo(3, c.lastKind == 3 ? 0 : 4);
    InGear(car, 3);
    Read(car, HDVehicle::DriverInputs());  // released
    HDVehicle::DriverInputs in;
    in.shiftUp = c.request > 0, in.shiftDown = c.request < 0;
    Read(car, in);
    EXPECT_EQ(car.GetTargetGear(), c.shifts ? 3 + c.request : 3) << c.what;
  }
  // One shift per press: holding the button changes one gear; a new press another.
  car.SetAid(HDVehicle::kShiftMode, 0);
  InGear(car, 2);
  HDVehicle::DriverInputs up;
  up.shiftUp = true;
  Read(car, HDVehicle::DriverInputs());
  Read(car, up);
  Read(car, up);
  Read(car, up);
  EXPECT_EQ(car.GetTargetGear(), 3);
  Read(car, HDVehicle::DriverInputs());
  Read(car, up);
  EXPECT_EQ(car.GetTargetGear(), 4);
}

TEST_F(HDAidsTest, AutomaticShiftingRules) {
  HDVehicle& car = Car();
  auto& profile = GetPlayerFile().drivingAids;
  profile.manualShiftOverrideTime.Set(0.0f);
  const HDVehicle::Powertrain& p = car.GetPowertrain();
  const HDVehicle::AidTuning& a = car.GetAidTuning();
  EXPECT_NEAR(a.upshiftSpeed, car.GetMaxEngineSpeed() * 0.955, 1e-9);
  struct Case {
    const char* what;
    int shiftMode, gear;
    double engine, throttle, slip;
    int target;
  };
  const double engaged = p.engagedSpeed;
  const Case kCases[] = {
      {"neutral to first on the throttle", 3, 0, engaged + 10.0, 0.3, 0.0, 1},
      {"not below the engaged speed", 3, 0, engaged - 10.0, 0.3, 0.0, 0},
      {"not in mode 2", 2, 0, engaged + 10.0, 0.3, 0.0, 0},
      {"first to neutral off the throttle at idle", 3, 1, engaged - 10.0, 0.1, 0.0, 0},
      {"not in mode 1", 1, 1, engaged - 10.0, 0.1, 0.0, 1},
      {"up above the upshift speed", 3, 2, a.upshiftSpeed + 1.0, 1.0, 0.0, 3},
      {"not up in mode 2", 2, 2, a.upshiftSpeed + 1.0, 1.0, 0.0, 2},
      {"not up while the wheels spin far past their peak", 3, 2, a.upshiftSpeed + 1.0, 1.0, 5.0, 2},
      {"not up from the top gear", 3, p.forwardGears, a.upshiftSpeed + 1.0, 1.0, 0.0, p.forwardGears},
      {"down below the gear's downshift speed", 3, 3, a.downshiftSpeeds[3] - 1.0, 0.0, 0.0, 2},
      {"not down while the wheels slide", 3, 3, a.downshiftSpeeds[3] - 1.0, 0.0, 1.5, 3},
      {"not down in mode 1", 1, 3, a.downshiftSpeeds[3] - 1.0, 0.0, 0.0, 3},
      {"nothing between the shift points", 3, 3, a.downshiftSpeeds[3] + 1.0, 0.5, 0.0, 3},
      {"nothing in mode 0", 0, 2, a.upshiftSpeed + 1.0, 1.0, 0.0, 2},
  };
  for (const Case& c : kCases) {
    car.SetAid(HDVehicle::kShiftMode, c.shiftMode);
    InGear(car, c.gear);
    car.SetEngineSpeed(c.engine);
    for (int w = 0; w < 4; ++w) car.GetWheel(w).slipValue = c.slip;
    HDVehicle::DriverInputs in;
    in.throttle = c.throttle;
    Read(car, in);
    EXPECT_EQ(car.GetTargetGear(), c.target) << c.what;
    if (c.target != c.gear) {
      EXPECT_EQ(car.GetLastShiftKind(), c.target > c.gear ? 6 : 5) << c.what;
    }
  }
}

TEST_F(HDAidsTest, AutoReverseSwapsThePedalsAndSumsThem) {
  HDVehicle& car = Car();
  GetPlayerFile().drivingAids.autoReverse.Set(1);
  GetPlayerFile().drivingAids.manualShiftOverrideTime.Set(0.0f);
  car.SetAid(HDVehicle::kShiftMode, 3);
  const double tick = car.GetTickLength();
  // In neutral at rest, the brake held at 0.5 for a little over 2 s engages reverse.
  InGear(car, 0);
  car.SetEngineSpeed(car.GetPowertrain().stallSpeed);
  HDVehicle::DriverInputs brake;
  brake.brake = 0.5;
  const int needed = static_cast<int>(std::ceil(1.0 / (0.5 * tick)));
  for (int i = 0; i < needed - 1; ++i) Read(car, brake);
  EXPECT_EQ(car.GetTargetGear(), 0);
  Read(car, brake);
  Read(car, brake);
  EXPECT_EQ(car.GetTargetGear(), -1);
  // In reverse the pedals swap: the brake pedal drives.
  InGear(car, -1);
  HDVehicle::DriverInputs pedal;
  pedal.brake = 0.7;
  Read(car, pedal);
  EXPECT_DOUBLE_EQ(car.GetRawInputs().throttle, 0.7);
  // The (swapped) throttle held for a second in all leaves reverse; a release restarts the sum.
  for (int i = 0; i < needed / 2; ++i) Read(car, pedal);
  Read(car, HDVehicle::DriverInputs());
  for (int i = 0; i < needed / 2 + 2; ++i) Read(car, pedal);
  EXPECT_EQ(car.GetTargetGear(), -1);
  for (int i = 0; i < needed; ++i) Read(car, pedal);
  EXPECT_EQ(car.GetTargetGear(), 0);
}

TEST_F(HDAidsTest, LaunchControlThroughItsStates) {
  HDVehicle& car = Car();
  HDVehicle::Powertrain& p = car.GetPowertrain();
  ASSERT_GT(p.launchAvailable, 0.0);
  Random& random = GetSimulationRandom();
  random.Seed();
  InGear(car, 0);
  HDVehicle::DriverInputs in;
  in.launch = true;
  in.throttle = 1.0;
  uint32_t index = random.GetIndex();
  Read(car, in);
  EXPECT_EQ(car.GetLaunchState(), 1);
  EXPECT_EQ(car.GetHoldState(), 1);
  EXPECT_EQ(random.GetIndex(), index + 2);  // the sound's volume and pitch
  const auto expectSound = [&](uint32_t at) {
    const VehicleSounds& sounds = owner_.GetSounds();
    const VehicleSounds::Request& r = sounds.GetRequest(42);
    const float share = sounds.IsLocalCar() ? 1.0f : GetPlayerFile().sound.otherVolumeRatio.Get();
    EXPECT_EQ(r.requested, 1);
    EXPECT_FLOAT_EQ(r.volume, (1.0f - 0.15f * random.GetUniform(static_cast<int>(at))) * share);
    EXPECT_FLOAT_EQ(r.pitch, 1.0f + 0.1f * random.GetBell(static_cast<int>(at + 1)));
  };
  expectSound(index);
  EXPECT_EQ(car.GetControlInputs().brake, 1.0);
  EXPECT_EQ(car.GetControlInputs().clutch, 1.0);
  // Armed, shift requests are dropped; the throttle is cut between the launch speeds.
  in.shiftUp = true;
  car.SetEngineSpeed(p.launchSpeeds[1] + 1.0);
  Read(car, in);
  EXPECT_EQ(car.GetTargetGear(), 0);
  EXPECT_EQ(car.GetControlInputs().throttle, 0.0);
  in.shiftUp = false;
  // Released: launching, with the same sound.
  in.launch = false;
  index = random.GetIndex();
  Read(car, in);
  EXPECT_EQ(car.GetLaunchState(), 2);
  EXPECT_EQ(random.GetIndex(), index + 2);
  expectSound(index);
  // Lifting the throttle ends it.
  in.throttle = 0.5;
  Read(car, in);
  EXPECT_EQ(car.GetLaunchState(), 0);
  // Not armed while moving.
  Move(car, 5.0, 0.0);
  in.launch = true;
  Read(car, in);
  EXPECT_EQ(car.GetLaunchState(), 0);
}

TEST_F(HDAidsTest, SteeringReductionAndOppositeLock) {
  HDVehicle& car = Car();
  GetPlayerFile().drivingAids.speedSensitiveSteering.Set(1.0f);
  car.RefreshDrivingAids();
  for (int aid = 0; aid < HDVehicle::kAids; ++aid) car.SetAid(aid, 0);
  const double k = car.GetSpeedSensitiveFactor();
  ASSERT_GT(k, 0.5);
  HDVehicle::DriverInputs in;
  in.steering = 1.0;
  // The reduction reaches 1 - k at 64 m/s and stays there.
  for (double speed : {64.0, 80.0}) {
    Move(car, speed, 0.0);
    Read(car, in);
    EXPECT_NEAR(car.GetControlInputs().steering, 1.0 - k, 1e-12) << speed;
  }
  Move(car, 32.0, 0.0);
  Read(car, in);
  EXPECT_NEAR(car.GetControlInputs().steering, 1.0 - k * 0.5, 1e-12);
  // Opposite lock: the driver steering into a slide gets the lock the slide asks for.
  car.SetAid(HDVehicle::kOppositeLock, 1);
  const double ratio = car.GetSteeringLock() / car.GetMaxSteeringLock();
  const double factor = 1.0 - (1.0 - std::cos(20.0 * M_PI / 64.0)) * k * 0.5;
  struct Case {
    double slide, steering, expected;
  };
  const double big = 0.9 * ratio;  // |slide / ratio| = 0.9, beyond the reduction at 20 m/s
  const Case kCases[] = {
      {-big, -0.2, -0.2 * 0.9},              // steering right into a slide to the right
      {big, 0.2, 0.2 * 0.9},                 // and to the left
      {-big, 0.2, 0.2 * factor},             // steering against it: only the reduction
      {-2.0 * ratio, -0.5, -0.5},            // the factor is at most 1
      {-0.1 * ratio, -0.2, -0.2 * factor},   // a small slide below the reduction
  };
  for (const Case& c : kCases) {
    Move(car, 20.0, c.slide);
    in.steering = c.steering;
    Read(car, in);
    EXPECT_NEAR(car.GetControlInputs().steering, c.expected, 1e-9) << c.slide << " " << c.steering;
  }
  // Not at a crawl.
  Move(car, 2.0, -big);
  in.steering = -0.2;
  Read(car, in);
  EXPECT_NEAR(car.GetControlInputs().steering, -0.2 * (1.0 - (1.0 - std::cos(2.0 * M_PI / 64.0)) * k * 0.5), 1e-9);
}

TEST_F(HDAidsTest, TractionControlAndAntilockActBeyondTheirGrip) {
  HDVehicle& car = Car();
  const HDVehicle::AidTuning& a = car.GetAidTuning();
  ASSERT_TRUE(a.antilockPerWheel);
  struct Case {
    double slip;  // the slip value: 1 at the tyre's peak
    bool acts;
  };
  const Case kCases[] = {{0.8, false}, {1.0, false}, {1.25, false}, {2.0, true}, {4.0, true}};
  double lastCut = 0.0;
  for (const Case& c : kCases) {
    for (int level = 1; level <= 2; ++level) {
      Move(car, 20.0, 0.0);
      InGear(car, 3);
      for (int w = 0; w < 4; ++w) car.GetWheel(w).slipValue = c.slip;
      const double f = std::min(1.0, 1.0 / c.slip + 0.2);
      // Traction control on the throttle: the read-out is the throttle removed.
      car.SetAid(HDVehicle::kThrottleControl, level);
      car.SetAid(HDVehicle::kAntilockBrakes, 0);
      HDVehicle::DriverInputs in;
      in.throttle = 1.0;
      Read(car, in);
      const double cut = (1.0 - f) * a.tractionLevel[level - 1];
      EXPECT_NEAR(car.GetThrottleReduction(), cut, 1e-12) << c.slip << " level " << level;
      EXPECT_EQ(cut > 0.0, c.acts) << c.slip;
      // Held off by the override control.
      in.tractionOverride = true;
      Read(car, in);
      EXPECT_EQ(car.GetThrottleReduction(), 0.0);
      // Antilock per wheel on the pressures.
      car.SetAid(HDVehicle::kThrottleControl, 0);
      HDVehicle::DriverInputs brake;
      brake.brake = 1.0;
      Read(car, brake);
      const double free = Pressure(car, 0);
      car.SetAid(HDVehicle::kAntilockBrakes, level);
      Read(car, brake);
      EXPECT_NEAR(Pressure(car, 0), free * ((f - 1.0) * a.antilockLevel[level - 1] + 1.0), 1e-9) << c.slip;
    }
    if (c.acts) {
      EXPECT_GT(1.0 - std::min(1.0, 1.0 / c.slip + 0.2), lastCut);  // growing with the slip
      lastCut = 1.0 - std::min(1.0, 1.0 / c.slip + 0.2);
    }
  }
  // The common mode takes the least gripping wheel for all four.
  car.GetAidTuning().antilockPerWheel = false;
  car.SetAid(HDVehicle::kAntilockBrakes, 2);
  for (int w = 0; w < 4; ++w) car.GetWheel(w).slipValue = w == 3 ? 2.0 : 0.5;
  HDVehicle::DriverInputs brake;
  brake.brake = 1.0;
  Read(car, brake);
  const double f = 1.0 / 2.0 + 0.2;
  car.SetAid(HDVehicle::kAntilockBrakes, 0);
  for (int w = 0; w < 4; ++w) {
    const double aided = Pressure(car, w);
    Read(car, brake);
    EXPECT_NEAR(aided, Pressure(car, w) * ((f - 1.0) * a.antilockLevel[1] + 1.0), 1e-9) << w;
    car.SetAid(HDVehicle::kAntilockBrakes, 2);
    Read(car, brake);
    car.SetAid(HDVehicle::kAntilockBrakes, 0);
  }
}

TEST_F(HDAidsTest, StabilityControlSplitsTheBrakes) {
  HDVehicle& car = Car();
  struct Case {
    int level;
    double slide, split;
  };
  // Level 2: (0.2 - 0.04) x 0.9 = 0.144; level 1: (0.2 - 0.08) x 0.45 = 0.054; the limits
  // 0.3 and 0.15; nothing inside the deadband.
  const Case kCases[] = {{2, 0.2, 0.144}, {1, 0.2, 0.054}, {2, -0.2, -0.144}, {2, 0.6, 0.3},
                         {1, 0.6, 0.15},  {2, 0.03, 0.0}, {1, -0.07, 0.0}};
  for (const Case& c : kCases) {
    car.SetAid(HDVehicle::kStabilityControl, 0);
    Move(car, 20.0, c.slide);
    InGear(car, 3);
    HDVehicle::DriverInputs in;
    in.brake = 1.0;
    Read(car, in);
    double free[4];
    for (int w = 0; w < 4; ++w) free[w] = Pressure(car, w);
    car.SetAid(HDVehicle::kStabilityControl, c.level);
    Read(car, in);
    // A slide to the left (the car yawing too far right) brakes the left wheels.
    for (int w = 0; w < 4; ++w) {
      const double d = w == 0 || w == 2 ? c.split : -c.split;
      EXPECT_NEAR(Pressure(car, w), free[w] + d, 1e-5) << c.level << " " << c.slide << " wheel " << w;
    }
    EXPECT_GE(car.GetControlInputs().throttle, std::min(1.75 * std::fabs(c.split), 0.175) - 1e-5);
  }
  // Not at a crawl nor backwards.
  for (double speed : {2.0, -20.0}) {
    car.SetAid(HDVehicle::kStabilityControl, 2);
    Move(car, speed, 0.2);
    HDVehicle::DriverInputs in;
    in.brake = 0.5;
    Read(car, in);
    EXPECT_NEAR(Pressure(car, 0), Pressure(car, 1), 1e-9) << speed;
  }
}

TEST_F(HDAidsTest, TheHelpAidsCapTheBrakeTemperature) {
  HDVehicle& car = Car();
  struct Case {
    int brakeHelp, steeringHelp;
    double expected;
  };
  const Case kCases[] = {{0, 0, 1200.0}, {1, 0, 1148.16}, {0, 3, 1148.16}};
  for (const Case& c : kCases) {
    car.SetAid(HDVehicle::kBrakeHelp, c.brakeHelp);
    car.SetAid(HDVehicle::kSteeringHelp, c.steeringHelp);
    for (int w = 0; w < 4; ++w) car.GetWheel(w).brakeTemp = 1200.0;
    car.GetWheel(3).brakeTemp = 900.0;
    Read(car, HDVehicle::DriverInputs());
    for (int w = 0; w < 3; ++w) EXPECT_EQ(car.GetWheel(w).brakeTemp, c.expected) << w;
    EXPECT_EQ(car.GetWheel(3).brakeTemp, 900.0);
  }
}

// The help aids and spin recovery on the demo oval's racing line (the car placed on it; the
// controls read without stepping).
class HDHelpAidsTest : public HDAidsTest {
 protected:
  void SetUp() override {
    HDAidsTest::SetUp();
    const std::string aiw = std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval/Oval.AIW";
    ASSERT_TRUE(GetAIDatabase().ReadWaypointFile(aiw.c_str()));
    GetAIDatabase().RestartWith(1.0f, TrackInfo::kSpeedway);
    for (int i = 0; i < GetAIDatabase().GetWaypointCount(); ++i) GetAIDatabase().GetWaypoint(i)->plannedSpeed = 20.0f;
  }
  void TearDown() override {
    GetAIDatabase().SetDefaults();
    GetGameDatabase().Clear();
    GetSceneList().LoadFrom(VORTREK_DEMO_PATH("/no-such-folder/"));
    GetPlayerFile().drivingAids.steeringHelpFunctionality.Reset();
    HDAidsTest::TearDown();
  }
  // The car on waypoint `index`'s racing point, turned `yaw` (rad, positive to the right: a
  // positive yaw angle turns the nose toward -x) from the line's direction, moving along its
  // nose at `speed`.
  static void Place(HDVehicle& car, int index, double yaw, double speed) {
    const Waypoint* w = GetAIDatabase().GetWaypoint(index);
    const double heading = std::atan2(-w->direction.x, -w->direction.z) + yaw;
    Mat3d o;
    body_math::AnglesToMatrix(Vec3d{0.0, heading, 0.0}, o);
    car.Teleport(Vec3d{w->racingPoint.x, w->racingPoint.y + 0.5, w->racingPoint.z}, o);
    SetVelocity(car, car.GetChassis()->orientation.Column(2) * -speed);
  }
  // The car at `position` (raised 0.5 m), level, its nose along `toward`'s horizontal part.
  static void PlaceAt(HDVehicle& car, const Vec3d& position, const Vec3d& toward, double speed) {
    Mat3d o;
    body_math::AnglesToMatrix(Vec3d{0.0, std::atan2(-toward.x, -toward.z), 0.0}, o);
    car.Teleport(position + Vec3d{0.0, 0.5, 0.0}, o);
    SetVelocity(car, car.GetChassis()->orientation.Column(2) * -speed);
  }
  static Vec3d D(const Vec3f& v) { return Vec3d{v.x, v.y, v.z}; }
  // The current scene's "Track Type" (none for null).
  static void SetTrackType(const char* type) {
    GetGameDatabase().Clear();
    const std::string entry = type != nullptr ? std::string("    Track Type=") + type + "\n" : "";
    ASSERT_TRUE(GetGameDatabase().LoadText(("SeasonRaces\n{\n  Oval\n  {\n" + entry + "  }\n}\n").c_str(), "game.gdb"));
    ASSERT_EQ(GetSceneList().LoadFrom(VORTREK_DEMO_PATH("/Tracks/")), 1);
    ASSERT_TRUE(GetSceneList().SelectByName("Oval"));
  }
};

TEST_F(HDHelpAidsTest, BrakeHelpBrakesAboveTheLinesSpeed) {
  HDVehicle& car = Car();
  struct Case {
    int level;
    double speed, brake, throttle;
    double expectedBrake, expectedThrottle;
  };
  // The line's 20 m/s: from 17 m/s on x = 1 + (v - 20) / 3, 1 from 20 m/s.
  const Case kCases[] = {
      {1, 30.0, 0.0, 1.0, 0.5, 1.0},   {2, 30.0, 0.0, 1.0, 1.0, 0.0},  {1, 18.5, 0.2, 0.0, 0.35, 0.0},
      {2, 18.5, 0.2, 0.0, 0.5, 0.0},   {1, 18.5, 0.8, 0.0, 0.8, 0.0},  {2, 16.0, 0.0, 1.0, 0.0, 1.0},
  };
  for (const Case& c : kCases) {
    car.SetAid(HDVehicle::kBrakeHelp, c.level);
    Place(car, 40, 0.0, c.speed);
    InGear(car, 3);  // above idle: the throttle is the driver's and the help's
    HDVehicle::DriverInputs in;
    in.brake = c.brake, in.throttle = c.throttle;
    Read(car, in);
    EXPECT_NEAR(car.GetControlInputs().brake, c.expectedBrake, 1e-3) << c.level << " " << c.speed;
    if (c.expectedThrottle == 0.0) {
      EXPECT_EQ(car.GetControlInputs().throttle, 0.0) << c.level << " " << c.speed;
    }
  }
}

TEST_F(HDHelpAidsTest, SteeringHelpSteersBackToTheLine) {
  HDVehicle& car = Car();
  // Level 3 steers by the command alone: turned right of the line it steers left (positive
  // steering), turned left it steers right.
  car.SetAid(HDVehicle::kSteeringHelp, 3);
  for (double yaw : {-0.1, 0.1}) {
    Place(car, 40, yaw, 20.0);
    Read(car, HDVehicle::DriverInputs());
    const double steering = car.GetControlInputs().steering;
    EXPECT_GT(steering * yaw, 0.0) << yaw;
    EXPECT_LE(std::fabs(steering), 1.0);
  }
  // Beside the line, parallel to it: it steers toward the line (positive to the left).
  for (double side : {-3.0, 3.0}) {
    Place(car, 40, 0.0, 20.0);
    const Mat3d o = car.GetChassis()->orientation;
    car.Teleport(car.GetReferencePosition() + o.Column(0) * side, o);
    SetVelocity(car, o.Column(2) * -20.0);
    Read(car, HDVehicle::DriverInputs());
    EXPECT_LT(car.GetControlInputs().steering * side, 0.0) << side;
  }
  // Levels 1 and 2 blend: the driver's steering keeps its sign, limited in size unless the
  // help asks for more the same way.
  GetPlayerFile().drivingAids.steeringHelpFunctionality.Set(0);
  car.SetAid(HDVehicle::kSteeringHelp, 2);
  Place(car, 40, 0.0, 20.0);
  HDVehicle::DriverInputs in;
  in.steering = 1.0;
  Read(car, in);
  const double ratio = car.GetSteeringLock() / car.GetMaxSteeringLock();
  EXPECT_LE(car.GetControlInputs().steering, std::max(6.5 * M_PI / 180.0 / ratio, 0.0) + 1e-9);
  EXPECT_GT(car.GetControlInputs().steering, 0.0);
  // The grip bonus with bit 0 of "Steering Help Functionality".
  GetPlayerFile().drivingAids.steeringHelpFunctionality.Set(1);
  Read(car, in);
  EXPECT_NEAR(car.GetWheel(0).dryLatGrip, car.GetWheel(0).dryLatGripCopy * 1.1026, 1e-12);
  EXPECT_NEAR(car.GetWheel(2).dryLatGrip, car.GetWheel(2).dryLatGripCopy * 1.1264, 1e-12);
  EXPECT_EQ(car.GetWheel(3).gripOffset, 1477.0);
  car.SetAid(HDVehicle::kSteeringHelp, 0);
  Read(car, in);  // back to the base grip
  EXPECT_EQ(car.GetWheel(0).dryLatGrip, car.GetWheel(0).dryLatGripCopy);
  EXPECT_EQ(car.GetWheel(3).gripOffset, 0.0);
}

TEST_F(HDAidsTest, TheGripBonusGrowsWithTheLoadAndTheSpeed) {
  HDVehicle& car = Car();
  HDWheel& wheel = car.GetWheel(0);
  const double staticLoad = wheel.cornerLoad + wheel.unsprungMass * 9.81;
  ASSERT_GT(staticLoad, 0.0);
  // The tyre's most force with and without 1477 N of bonus, the car moving at `speed`.
  auto bonus = [&](double speed) {
    Move(car, speed, 0.0);
    wheel.gripOffset = 0.0;
    car.TireContact(wheel, car.GetTime());
    const double base = wheel.maxForce;
    wheel.gripOffset = 1477.0;
    car.TireContact(wheel, car.GetTime());
    const double with = wheel.maxForce;
    wheel.gripOffset = 0.0;
    return with - base;
  };
  // Standing, the sticking patch holds the car without it; through the slip speed floor it
  // grows to the whole bonus, in proportion to the load up to the static load.
  const double floor = wheel.slipSpeedFloor;
  EXPECT_EQ(bonus(0.0), 0.0);
  const double loadShare = std::min(1.0, wheel.tyreLoad / staticLoad);
  ASSERT_GT(loadShare, 0.5);
  // (The wheel's ground speed is a hair below the body's along the slightly pitched chassis.)
  EXPECT_NEAR(bonus(0.25 * floor), 0.25 * 1477.0 * loadShare, 0.1);
  EXPECT_NEAR(bonus(2.0 * floor), 1477.0 * loadShare, 1e-6);
  // A lightly loaded tyre gains as little.
  wheel.verticalRate *= 0.1;
  const double light = bonus(2.0 * floor);
  EXPECT_NEAR(light, 1477.0 * wheel.tyreLoad / staticLoad, 1e-6);  // the load of the last contact
  EXPECT_LT(light, 0.2 * 1477.0);
}

TEST_F(HDHelpAidsTest, SpinRecoveryTurnsTheCarToTheLine) {
  HDVehicle& car = Car();
  car.SetAid(HDVehicle::kSpinRecovery, 2);
  // Turned well away from the line at rest: a torque about the up axis toward it.
  Place(car, 40, 1.0, 0.0);
  Read(car, HDVehicle::DriverInputs());
  const Vec3d up = car.GetChassis()->orientation.Column(1);
  const double* aid = car.GetAidForce();
  EXPECT_NEAR(aid[3] * up.x + aid[4] * up.y + aid[5] * up.z, -25000.0, 10.0);  // less 500 x the yaw rate
  Place(car, 40, -1.0, 0.0);
  Read(car, HDVehicle::DriverInputs());
  EXPECT_NEAR(aid[3] * up.x + aid[4] * up.y + aid[5] * up.z, 25000.0, 10.0);
  // Facing along the line on the track: nothing.
  Place(car, 40, 0.0, 0.0);
  Read(car, HDVehicle::DriverInputs());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(aid[i], 0.0) << i;
  // Not while moving.
  Place(car, 40, 1.0, 5.0);
  Read(car, HDVehicle::DriverInputs());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(aid[i], 0.0) << i;
}

TEST_F(HDHelpAidsTest, OnASuperspeedwayOnlyTheSteeringHelpWorks) {
  HDVehicle& car = Car();
  struct Case {
    const char* trackType;  // null: no "Track Type" entry
    bool brakes;
  };
  const Case kCases[] = {{"Superspeedway", false}, {"SUPERSPEEDWAY", false}, {"Speedway", true}, {nullptr, true}};
  for (const Case& c : kCases) {
    SetTrackType(c.trackType);
    for (int level = 1; level <= 2; ++level) {
      // 30 m/s against the line's 20: brake help would brake fully.
      car.SetAid(HDVehicle::kBrakeHelp, level);
      car.SetAid(HDVehicle::kSteeringHelp, 3);
      Place(car, 40, 0.1, 30.0);
      InGear(car, 3);
      HDVehicle::DriverInputs in;
      in.throttle = 1.0;
      Read(car, in);
      const char* what = c.trackType != nullptr ? c.trackType : "(none)";
      EXPECT_EQ(car.GetControlInputs().brake > 0.0, c.brakes) << what << " level " << level;
      EXPECT_EQ(car.GetControlInputs().throttle > 0.0, !c.brakes || level == 1) << what << " level " << level;
      EXPECT_GT(car.GetControlInputs().steering, 0.0) << what << " level " << level;  // turned right: steers left
    }
  }
}

TEST_F(HDHelpAidsTest, SteeringHelpRateModes) {
  HDVehicle& car = Car();
  const double tick = car.GetTickLength();
  for (int functionality : {2, 3}) {
    GetPlayerFile().drivingAids.steeringHelpFunctionality.Set(functionality);
    // Level 3 gives the bare command the rate modes work from.
    car.SetAid(HDVehicle::kSteeringHelp, 3);
    Place(car, 40, 0.1, 20.0);
    Read(car, HDVehicle::DriverInputs());
    const double command = car.GetControlInputs().steering;
    ASSERT_GT(command, 0.05);
    ASSERT_LT(command, 0.8);
    // Level 1 follows the command at 10 times the difference a second.
    car.SetAid(HDVehicle::kSteeringHelp, 1);
    Read(car, HDVehicle::DriverInputs());
    double followed = car.GetControlInputs().steering;
    ASSERT_LT(followed, command);
    for (int i = 0; i < 3; ++i) {
      Read(car, HDVehicle::DriverInputs());
      followed += (command - followed) * 10.0 * tick;
      EXPECT_NEAR(car.GetControlInputs().steering, followed, 1e-9) << functionality << " tick " << i;
    }
    // Level 2 adds the driver's input with at least 0.2 of authority, within +-1.
    car.SetAid(HDVehicle::kSteeringHelp, 2);
    struct Case {
      double raw, expected;
    };
    const double authority = std::max(0.2, 1.0 - command);
    const Case kCases[] = {{0.0, command},
                           {-0.5, command - 0.5 * authority},
                           {1.0, std::min(1.0, command + authority)},
                           {-1.0, std::max(-1.0, command - authority)}};
    for (const Case& c : kCases) {
      HDVehicle::DriverInputs in;
      in.steering = c.raw;
      Read(car, in);
      EXPECT_NEAR(car.GetControlInputs().steering, c.expected, 1e-9) << functionality << " raw " << c.raw;
    }
  }
}

TEST_F(HDHelpAidsTest, SpinRecoveryPushesOffTheTrackAndKeepsToItsLimits) {
  VehicleSlot slot;
  HDVehicle& car = GetHDVehicle();
  ASSERT_TRUE(car.Build(slot.GetVehicle(), hdv_.c_str(), ""));
  for (int aid = 0; aid < HDVehicle::kAids; ++aid) car.SetAid(aid, 0);
  const double* aid = car.GetAidForce();
  const Waypoint* w = GetAIDatabase().GetWaypoint(40);
  const Vec3d outside = D(w->position) + D(w->perp) * (w->widths[1] + 10.0);
  // Off the track, stopped, nose toward the next waypoint after the one nearest the chassis:
  // level 2 pushes 2000 N along it.
  Vec3d toNext = D(w->next->position) - outside;
  for (int i = 0; i < 4; ++i) {
    PlaceAt(car, outside, toNext, 0.0);
    const Vec3d at = car.GetChassis()->position;
    const Waypoint* nearest = GetAIDatabase().FindNearestWaypoint(
        Vec3f(static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z)));
    ASSERT_NE(nearest, nullptr);
    toNext = D(nearest->next->position) - at;
  }
  struct Case {
    const char* what;
    int level;
    bool autopitInPits;
    double push;
  };
  const Case kCases[] = {{"level 2", 2, false, 2000.0}, {"level 1", 1, false, 0.0}, {"autopit in the pits", 2, true, 0.0}};
  for (const Case& c : kCases) {
    car.SetAid(HDVehicle::kSpinRecovery, c.level);
    car.SetAid(HDVehicle::kAutopit, c.autopitInPits ? 1 : 0);
    car.SetPitState(c.autopitInPits, 0);
    PlaceAt(car, outside, toNext, 0.0);
    Read(car, HDVehicle::DriverInputs());
    const Vec3d forward = car.GetChassis()->orientation.Column(2) * -1.0;
    EXPECT_NEAR(aid[0] * forward.x + aid[1] * forward.y + aid[2] * forward.z, c.push, 1e-6) << c.what;
    for (int i = 3; i < 6; ++i) EXPECT_EQ(aid[i], 0.0) << c.what;
  }
  // Turned away with "Autopit" in the pits: the torque, and the car held on its brakes.
  car.SetAid(HDVehicle::kSpinRecovery, 2);
  car.SetAid(HDVehicle::kAutopit, 1);
  car.SetPitState(true, 0);
  PlaceAt(car, outside, toNext * -1.0, 0.0);
  HDVehicle::DriverInputs in;
  in.throttle = 1.0;
  Read(car, in);
  const Vec3d up = car.GetChassis()->orientation.Column(1);
  EXPECT_NEAR(std::fabs(aid[3] * up.x + aid[4] * up.y + aid[5] * up.z), 25000.0, 10.0);
  EXPECT_EQ(car.GetControlInputs().throttle, 0.0);
  EXPECT_EQ(car.GetControlInputs().brake, 1.0);
  car.SetAid(HDVehicle::kAutopit, 0);
  car.SetPitState(false, 0);
  // No help on its roof, with an out-reason, or on its own grid spot.
  const Vec3d line = D(GetAIDatabase().GetWaypoint(40)->direction) * -1.0;  // facing backwards
  Mat3d flipped;
  body_math::AnglesToMatrix(Vec3d{0.0, std::atan2(-line.x, -line.z), M_PI}, flipped);
  car.Teleport(D(w->racingPoint) + Vec3d{0.0, 1.0, 0.0}, flipped);
  Read(car, HDVehicle::DriverInputs());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(aid[i], 0.0) << "on its roof " << i;
  PlaceAt(car, D(w->racingPoint), line, 0.0);
  slot.GetStatus().outReason = 1;
  Read(car, HDVehicle::DriverInputs());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(aid[i], 0.0) << "out of the race " << i;
  slot.GetStatus().outReason = 0;
  Read(car, HDVehicle::DriverInputs());
  EXPECT_NE(aid[4], 0.0) << "the same spot while racing";
  const TrackSpot grid = GetAIDatabase().GetGridSpot(slot.GetStatus().GetStartPlace());
  const Vec3d gridForward = D(grid.orientation.Column(2)) * -1.0;
  PlaceAt(car, D(grid.position) + gridForward * 4.0, gridForward * -1.0, 0.0);
  Read(car, HDVehicle::DriverInputs());
  EXPECT_NE(aid[4], 0.0) << "4 m from the grid spot";
  PlaceAt(car, D(grid.position) + gridForward * 2.0, gridForward * -1.0, 0.0);
  Read(car, HDVehicle::DriverInputs());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(aid[i], 0.0) << "on the grid spot " << i;
  car.Reset();
}

TEST_F(HDAidsTest, WithoutWaypointsTheHelpAidsDoNothing) {
  HDVehicle& car = Car();
  GetAIDatabase().SetDefaults();
  for (int aid : {HDVehicle::kBrakeHelp, HDVehicle::kSteeringHelp, HDVehicle::kSpinRecovery}) car.SetAid(aid, 2);
  const Mat3d& o = car.GetChassis()->orientation;
  car.Teleport(car.GetReferencePosition() + Vec3d{50.0, 0.0, 0.0}, o);
  SetVelocity(car, o.Column(2) * -30.0);
  HDVehicle::DriverInputs in;
  in.steering = 0.3, in.throttle = 0.7;
  Read(car, in);
  EXPECT_EQ(car.GetControlInputs().brake, 0.0);
  EXPECT_GT(car.GetControlInputs().throttle, 0.0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(car.GetAidForce()[i], 0.0) << i;
}

}  // namespace

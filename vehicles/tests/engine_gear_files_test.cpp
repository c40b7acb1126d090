// Engine, damage and gear-ratio files: multipliers, torque points and their limits, the
// range checks, the torque lookup, damage defaults, and gear sorting and ratios.
#include <limits>

#include "vehicles/tests/car_file_fixture.h"

namespace {

using VS = VehicleSetup;
constexpr double kRpm = VehicleDescription::kRpmToRadPerSec;

// Builds n torque lines with rising speeds 10, 20, 30 and so on, and braking torque below throttle
// torque. Neither the order check nor the brake check has anything to report, so only the number
// of points matters.
std::string Points(int n) {
  std::string t;
  for (int i = 1; i <= n; ++i) t += "RPMTorque=(" + std::to_string(i * 10) + ",-1,10)\n";
  return t;
}

// Counts occurrences of `what`, moving on by one character after each match, so overlapping
// matches count too.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The car file is read from top to bottom, and the multipliers known when Normal is reached are
// the ones applied to the engine file it names. Order within [ENGINE] therefore changes the
// result, which the second car file shows.
TEST_F(CarFileTest, RevMultiplierBeforeNormalScalesEverySpeed) {
  Write("eng.ini", "RPMTorque=(1000,-10,100)\nRPMTorque=(2000,-20,200)\nIdleRPMLogic=(800,1000)\n"
                   "LaunchRPMLogic=(3000,4000)\nRevLimitLogic=100\nLifetimeEngineRPM=(5000,100)\nEngineInertia=0.2\n"
                   "IdleThrottle=0.8\n");
  const std::string path =
      Write("car.hdv", "[ENGINE]\nRevMultiplier=1.1\nTorqueMultiplier=2\nNormal=\"eng\"\n\n");
  VehicleDescription d;
  VehicleSetup s;
  ASSERT_EQ(d.Load(path.c_str(), s, VehicleDescription::kVehicleFile), 0);
  const EngineDescription& e = d.engine;
  // As a double, 1.1f is about 2.4e-8 above 1.1. At 2000 rpm that is roughly 5e-6 rad/s, more than
  // the 1e-6 tolerance below, so the plain literal 1.1 would fail the comparison.
  const double kRev = 1.1f;  // the multiplier is kept in single precision
  ASSERT_EQ(e.torque.size(), 2u);
  EXPECT_NEAR(e.torque[1].speed, 2000 * kRev * kRpm, 1e-6);
  EXPECT_NEAR(e.torque[1].throttleTorque, 400, 1e-9);
  EXPECT_NEAR(e.idleRPMLogic[0], 800 * kRev * kRpm, 1e-6);
  EXPECT_NEAR(e.launchRPMLogic[1], 4000 * kRev * kRpm, 1e-6);
  EXPECT_NEAR(e.revLimitLogic, 100 * kRev * kRpm, 1e-6);
  EXPECT_NEAR(e.lifetimeEngineRPM[1], 100 * kRev * kRpm, 1e-6);
  // Inertia follows the torque multiplier, 0.2 * 2 = 0.4, whereas the idle throttle follows the
  // rev multiplier, 0.8 to about 0.88.
  EXPECT_NEAR(e.inertia, 0.4, 1e-7);
  EXPECT_NEAR(e.idleThrottle, 0.8 * kRev, 1e-12);
  // The same multiplier after Normal does not reach the engine file.
  const std::string late = Write("late.hdv", "[ENGINE]\nNormal=\"eng\"\nRevMultiplier=1.1\n\n");
  VehicleDescription d2;
  ASSERT_EQ(d2.Load(late.c_str(), s, VehicleDescription::kVehicleFile), 0);
  EXPECT_NEAR(d2.engine.torque[1].speed, 2000 * kRpm, 1e-9);
  EXPECT_EQ(d2.engine.idleThrottle, 0.8);
}

// A file that breaks a check still loads with 0; the complaint appears only in the trace. The
// limit of 128 points is reported once when the 128th point arrives and again for the 129th, which
// is dropped.
TEST_F(CarFileTest, EngineFileChecksAndTorqueLimits) {
  struct Case {
    const char* what;
    std::string text;
    // Torque points expected from the file; 0 means the file has none, and the point set before
    // loading must survive.
    size_t points;
    std::vector<std::pair<std::string, size_t>> traces;  // message part, times
  } cases[] = {
      {"127 points", Points(127), 127, {{"Too many RPM-torque points", 0}}},
      {"128 points", Points(128), 128, {{"Too many RPM-torque points", 1}}},
      {"129 points", Points(129), 128, {{"Too many RPM-torque points", 2}}},
      {"out of order", "RPMTorque=(2000,-1,10)\nRPMTorque=(1000,-1,10)\n", 2,
       {{"RPM-torque curve out of order @ 1000.0", 1}}},
      {"brake above throttle", "RPMTorque=(1000,50,10)\n", 1, {{"RPM-torque brake > throttle @ 1000.0", 1}}},
      {"bad ranges", "IdleRPMLogic=(1000,900)\nLaunchRPMLogic=(3000,3000)\n", 0,
       {{"Bad engine idle range", 1}, {"Bad engine launch range", 1}}},
      {"good ranges", "IdleRPMLogic=(900,1000)\nLaunchRPMLogic=(3000,3100)\n", 0,
       {{"Bad engine", 0}}},
      {"keys end at the first empty line", "RPMTorque=(1000,-1,10)\n\nRPMTorque=(2000,-1,10)\n", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("e.ini", c.text);
    VehicleDescription d;
    VehicleSetup s;
    // A recognisable point already in the table. A file with points replaces it, so one point in
    // the file leaves a table of one and not two.
    const EngineDescription::TorquePoint previous{1.0, 2.0, 3.0};
    d.engine.torque = {previous};
    ASSERT_EQ(d.LoadEngineFile(path.c_str(), s, 1.0, 1.0), 0);
    const std::string trace = TakeTrace();
    // No point keeps the table as it was.
    EXPECT_EQ(d.engine.torque.size(), c.points == 0 ? 1 : c.points);
    if (c.points == 0) {
      EXPECT_EQ(d.engine.torque[0].throttleTorque, 3.0);
    }
    // Messages are matched by part, so "Bad engine" with a count of 0 rules out both the idle and
    // the launch complaint.
    for (const auto& [message, times] : c.traces) EXPECT_EQ(Count(trace, message), times) << message;
  }
  VehicleDescription d;
  VehicleSetup s;
  EXPECT_EQ(d.LoadEngineFile((dir_ + "/none.ini").c_str(), s, 1.0, 1.0), -1);
}

// Speeds outside the table continue the nearest segment in a straight line. At 50 the first
// segment gives -10 + 5 = -5 and 50 - 50 = 0; at 400 the last one, falling from 150 to 100, gives
// 50. Where throttle torque comes out below braking torque, both take the mean: 40 and 30 become
// 35. Two points at the same speed have no slope, so the first point's values are used.
TEST(EngineTorque, Lookup) {
  using P = EngineDescription::TorquePoint;
  struct Case {
    const char* what;
    std::vector<P> table;
    double speed, brake, throttle;
  } cases[] = {
      {"no point", {}, 100, 0, 0},
      {"one point", {{100, -10, 50}}, 300, -10, 50},
      {"between", {{100, -10, 50}, {200, -20, 150}}, 150, -15, 100},
      {"below", {{100, -10, 50}, {200, -20, 150}, {300, -30, 100}}, 50, -5, 0},
      {"above", {{100, -10, 50}, {200, -20, 150}, {300, -30, 100}}, 400, -40, 50},
      {"throttle below brake", {{100, -10, 50}, {200, 40, 30}}, 200, 35, 35},
      {"two points at one speed", {{100, -10, 50}, {100, -20, 80}}, 150, -10, 50},
  };
  for (const Case& c : cases) {
    EngineDescription e;
    e.torque = c.table;
    // Starting values that no row expects, so the row without points proves that both outputs are
    // written as 0.
    double brake = 99, throttle = 99;
    e.LookupTorque(c.speed, &brake, &throttle);
    EXPECT_DOUBLE_EQ(brake, c.brake) << c.what;
    EXPECT_DOUBLE_EQ(throttle, c.throttle) << c.what;
  }
}

TEST_F(CarFileTest, DamageFileKeysAndDefaults) {
  const std::string path = Write("d.ini", "// damage\n[PHYSICAL]\nRadiusAdd=0.5\nPart11Pos=(1,2,3)\n"
                                          "DeactivateInstance=wing,\"spoiler\"\nWheel2CollParams=(1,2,3)\n\nEngine=5\n");
  VehicleDescription d;
  // Defaults are read before the load, straight after construction, and the file sets none of
  // these three.
  EXPECT_EQ(d.damage.wallSkidThresh, std::numeric_limits<float>::max());
  EXPECT_EQ(d.damage.tireCutDull[0], 8000.0f);
  EXPECT_EQ(d.damage.tireCutSharp[1], 0.6f);
  ASSERT_EQ(d.LoadDamageFile(path.c_str()), 0);
  EXPECT_EQ(d.damage.radiusAdd, 0.5f);
  // The number inside a key is the array index itself, without an offset: Part11Pos fills
  // parts[11] and Wheel2CollParams fills wheels[2].
  EXPECT_EQ(d.damage.parts[11].pos[2], 3.0f);
  // Instance names are stored in upper case, and quotes around them are optional.
  EXPECT_STREQ(d.damage.deactivateInstance[0], "WING");
  EXPECT_STREQ(d.damage.deactivateInstance[1], "SPOILER");
  EXPECT_EQ(d.damage.wheels[2].collParams[1], 2.0f);
  EXPECT_EQ(d.damage.engine, 0.0f);  // after the empty line
  EXPECT_EQ(d.LoadDamageFile((dir_ + "/none.ini").c_str()), -1);
}

// Pairs are sorted by second over first number, largest ratio first: 35/12 = 2.92, 29/14 = 2.07,
// 20/14 = 1.43, 20/20 = 1. A comment line does not end a section but an empty line does, so (1,99)
// is not read.
TEST_F(CarFileTest, GearFileSortingAndRatios) {
  const std::string path = Write("g.ini", "[GEAR_RATIOS]\nRatio=(20,20)\nRatio=(12,35)\nRatio=(14,20)\n"
                                          "// comment\nRatio=(14,29)\n\nRatio=(1,99)\n[FINAL_DRIVE]\nRatio=(11,40)\n"
                                          "Ratio=(10,40)\n");
  GearRatioTable t;
  ASSERT_TRUE(t.Load(path.c_str()));
  ASSERT_EQ(t.ratios.size(), 4u);
  const GearRatioTable::Pair sorted[4] = {{12, 35}, {14, 29}, {14, 20}, {20, 20}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t.ratios[i], sorted[i]);
  ASSERT_EQ(t.finalDrives.size(), 2u);
  EXPECT_EQ(t.finalDrives[0], GearRatioTable::Pair(10, 40));
  // The default bevel (30, 42) multiplies the final drive by 1.4.
  EXPECT_DOUBLE_EQ(t.FinalDriveRatio(1), 40.0 / 11 * 1.4);
  // The gear, final drive and bevel ratios multiply: 2.917 * 3.636 * 1.4 is about 14.85. An index
  // outside either list gives 0, as the next lines check.
  EXPECT_DOUBLE_EQ(t.OverallRatio(0, 1), 35.0 / 12 * 40.0 / 11 * 1.4);
  EXPECT_EQ(t.OverallRatio(4, 0), 0.0);
  EXPECT_EQ(t.OverallRatio(0, 2), 0.0);
  EXPECT_EQ(t.OverallRatio(-1, 0), 0.0);
  EXPECT_EQ(t.FinalDriveRatio(-1), 0.0);
  // The first number of a pair is the divisor. A zero there, in a gear or in the bevel, makes the
  // ratio 0 where a plain division would give infinity.
  t.ratios[3] = {0, 20};
  EXPECT_EQ(t.OverallRatio(3, 0), 0.0);
  t.bevel = {0, 10};
  EXPECT_EQ(t.FinalDriveRatio(0), 0.0);
  // Tooth counts of 100,000 multiply beyond 32 bits.
  t.bevel = {100000, 100000};
  t.ratios = {{100000, 100000}};
  t.finalDrives = {{100000, 100000}};
  EXPECT_DOUBLE_EQ(t.OverallRatio(0, 0), 1.0);
  EXPECT_FALSE(t.Load((dir_ + "/none.ini").c_str()));
  // A load that fails leaves the table as it was, here with the single pair assigned above.
  EXPECT_EQ(t.ratios.size(), 1u);
}

// Settings are indices into the sorted ratio lists. Bevel=(1,1) replaces the default bevel, so the
// final drive is plainly 40/10 = 4.
TEST_F(CarFileTest, SetupGearRatiosFollowTheRecords) {
  Write("g.ini", "[GEAR_RATIOS]\nRatio=(10,30)\nRatio=(10,20)\n\n[FINAL_DRIVE]\nRatio=(10,40)\nBevel=(1,1)\n\n");
  const std::string path = Write("c.hdv", "[DRIVELINE]\nGearFile=\"g\"\nForwardGears=2\nGear1Setting=0\n"
                                          "Gear2Setting=1\nReverseSetting=0\nFinalDriveSetting=5\n\n");
  VehicleDescription d;
  VehicleSetup s;
  ASSERT_EQ(d.Load(path.c_str(), s, VehicleDescription::kVehicleFile), 0);
  // Only one final drive exists, so the setting 5 is brought back to index 0.
  EXPECT_EQ(s.general[VS::kFinalDrive].count, 1);
  EXPECT_EQ(s.general[VS::kFinalDrive].index, 0);
  // First gear is 30/10 * 4 = 12 and second 20/10 * 4 = 8. Reverse uses the same list with its own
  // setting, and its ratio is negated. A setting that is not a gear, such as fuel, gives 0.
  EXPECT_DOUBLE_EQ(s.GearRatio(VS::kGear1), 12.0);
  EXPECT_DOUBLE_EQ(s.GearRatio(VS::kGear1 + 1), 8.0);
  EXPECT_DOUBLE_EQ(s.GearRatio(VS::kReverse), -12.0);
  EXPECT_EQ(s.GearRatio(VS::kFuel), 0.0);
  EXPECT_DOUBLE_EQ(s.FinalDriveRatio(), 4.0);
  EXPECT_EQ(s.ForwardGearCount(), 2);
}

}  // namespace

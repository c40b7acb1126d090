// The garage's top speed in gear and performance estimates: drive layouts, a fixture car
// simple enough to follow by hand, the labels in both unit systems, the time limit, and the
// demo car.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "dynamics/tests/tire_test_fixture.h"
#include "dynamics/tire_manager.h"
#include "player/plrfile.h"
#include "tools/lib/demo_car_physics.h"
#include "tools/lib/demo_tyres.h"
#include "tools/lib/tbc_writer.h"
#include "vehicles/vehicle_description.h"

namespace {

using VS = VehicleSetup;

// The global description and setup each test fills are made new again after it.
class EstimateTest : public TireTest {
 protected:
  void SetUp() override {
    TireTest::SetUp();
    // A brand "FIX" whose compound grips 1.2 at every load, front radius 0.30, rear 0.35.
    tbc::Brand b = demo_tyres::DemoBrand();
    b.compounds.clear();
    auto block = [](const char* prefix, const char* radius) {
      return tbc::WheelBlock{prefix,
                             {{"Radius", radius},
                              {"DryLatLong", "(1.2,1.2)"},
                              {"LoadSens", "(0,1,100000)"},
                              {"LatCurve", "\"Lateral\""},
                              {"BrakingCurve", "\"Braking\""},
                              {"TractiveCurve", "\"Tractive\""}}};
    };
    b.compounds.push_back({"Fixed", 0, {block("FRONT:", "0.30"), block("REAR:", "0.35")}});
    Write("T/FIX.tbc", tbc::TbcText(b));
    GetTireManager().LoadFrom(folder_.Path() + "/T/");
    ASSERT_NE(GetTireManager().FindBrand("FIX"), nullptr);
    FixtureCar();
    TakeTrace();
  }
  void TearDown() override {
    GetTireManager().FreeAll();
    GetVehicleDescription() = VehicleDescription();
    GetVehicleSetup() = VehicleSetup();
    GetPlayerFile().game.measurementUnits.Reset();
    TireTest::TearDown();
  }

  // 1000 kg, CG half way, 0.4 m high; one gear of overall ratio 4; a flat 500 Nm to a rev
  // limit of 600 rad/s; no aerodynamics.
  static void FixtureCar() {
    VehicleDescription& d = GetVehicleDescription();
    d = VehicleDescription();
    d.mass = 1000.0;
    d.cgHeight = 0.4;
    d.wheelDrive = VehicleDescription::kRearDrive;
    d.engine.torque = {{0.0, 0.0, 500.0}, {1000.0, 0.0, 500.0}};
    VehicleSetup& s = GetVehicleSetup();
    s = VehicleSetup();
    std::snprintf(s.tireBrand, sizeof s.tireBrand, "FIX");
    s.general[VS::kTireCompound].count = 1;
    s.general[VS::kCGRear].minimum = 0.5;
    s.general[VS::kRevLimit].minimum = 600.0;
    s.gears.ratios = {{10, 40}};
    s.gears.finalDrives = {{10, 10}};
    s.gears.bevel = {10, 10};
    s.general[VS::kFinalDrive].count = 1;
    s.general[VS::kGear1].count = 1;
    s.general[VS::kGear1].enabled = 1;
    for (int g = 1; g < VS::kMaxGears; ++g) s.general[VS::kGear1 + g].enabled = 0;
  }

  static double Value(int i) { return std::atof(GetVehicleSetup().estimateValues[i]); }
};

TEST_F(EstimateTest, TopSpeedInGearForEachDriveLayout) {
  VehicleSetup& s = GetVehicleSetup();
  ASSERT_DOUBLE_EQ(s.GearRatio(VS::kGear1), 4.0);
  struct Case {
    int drive;
    double radius;
  };
  for (const Case& c : {Case{VehicleDescription::kRearDrive, 0.35 * 0.98 * 0.98},
                        Case{VehicleDescription::kFourDrive, (0.30 + 0.35) / 2 * 0.98},
                        Case{VehicleDescription::kFrontDrive, 0.30 * 0.98}}) {
    GetVehicleDescription().wheelDrive = c.drive;
    EXPECT_NEAR(s.TopSpeedInGear(1), c.radius * 600.0 / 4.0, 1e-12) << c.drive;
  }
  EXPECT_EQ(s.TopSpeedInGear(2), 0.0);  // a disabled gear
  EXPECT_EQ(s.TopSpeedInGear(0), 0.0);
  std::snprintf(s.tireBrand, sizeof s.tireBrand, "NONE");
  EXPECT_EQ(s.TopSpeedInGear(1), 0.0);
}

TEST_F(EstimateTest, FixtureCarByHand) {
  const double radius = 0.35 * 0.98 * 0.98;
  const double force = 500.0 * 4.0 / radius;  // below the traction limit 1000 x 0.59 x 9.81 x 1.2
  ASSERT_LT(force, 1000.0 * 0.59 * 9.81 * 1.2);
  const double a = force / 1000.0;
  const double limit = radius * 600.0 / 4.0;  // the speed at the rev limit
  double top = 0.0;
  while (top <= limit) top += 0.135;  // the first step past the limit has no drive
  struct Case {
    int units;
    const char* accelLabel;
    double target, topFactor;
    const char* unit;
  };
  for (const Case& c : {Case{0, "EST. ACCEL. (0-150 kph):", 150 / 3.6, 3.6, "kph"},
                        Case{1, "EST. ACCEL. (0-100 mph):", 44.704, 2.236936292054402, "mph"}}) {
    SCOPED_TRACE(c.unit);
    GetPlayerFile().game.measurementUnits.Set(c.units);
    GetVehicleSetup().EstimatePerformance();
    const VehicleSetup& s = GetVehicleSetup();
    EXPECT_STREQ(s.estimateLabels[0], c.accelLabel);
    EXPECT_STREQ(s.estimateLabels[1], "EST. TOP SPEED:");
    EXPECT_STREQ(s.estimateLabels[2], "EST. CORNERING:");
    char text[64];
    std::snprintf(text, sizeof text, "%.2f s", c.target / a);
    EXPECT_STREQ(s.estimateValues[0], text);
    std::snprintf(text, sizeof text, "%d %s", static_cast<int>(top * c.topFactor), c.unit);
    EXPECT_STREQ(s.estimateValues[1], text);
    // Constant grip 1.2: the whole weight times the grip, whatever the transfer.
    EXPECT_STREQ(s.estimateValues[2], "1.20 g");
  }
  EXPECT_EQ(TakeTrace(), "");
}

TEST_F(EstimateTest, NotAvailable) {
  // Drag that holds the car just below 150 kph: the integration stops at its time limit.
  GetPlayerFile().game.measurementUnits.Set(0);
  GetVehicleDescription().body.dragBase = 500.0 * 4.0 / (0.35 * 0.98 * 0.98) / (41.5 * 41.5);
  GetVehicleSetup().EstimatePerformance();
  EXPECT_STREQ(GetVehicleSetup().estimateValues[0], "N/A");
  EXPECT_GT(Value(1), 140.0);
  // A rev limit below the target speed: the acceleration reaches 0 before it.
  FixtureCar();
  GetVehicleSetup().general[VS::kRevLimit].minimum = 300.0;
  GetVehicleSetup().EstimatePerformance();
  EXPECT_STREQ(GetVehicleSetup().estimateValues[0], "N/A");
  // No brand: nothing to estimate.
  FixtureCar();
  std::snprintf(GetVehicleSetup().tireBrand, sizeof GetVehicleSetup().tireBrand, "NONE");
  GetVehicleSetup().EstimatePerformance();
  for (const char* v : GetVehicleSetup().estimateValues) EXPECT_STREQ(v, "N/A");
}

TEST_F(EstimateTest, DemoCarIsPlausible) {
  GetTireManager().LoadFrom(std::string(VORTREK_DEMO_DIR) + "/" + demo_tyres::kFolder);
  const std::string hdv = std::string(VORTREK_DEMO_DIR) + "/" + demo_car_physics::kFolder + demo_car_physics::kHdvFile;
  ASSERT_EQ(GetVehicleDescription().Load(hdv.c_str(), GetVehicleSetup(), VehicleDescription::kVehicleFile), 0);
  GetPlayerFile().game.measurementUnits.Set(0);
  GetVehicleSetup().EstimatePerformance();
  const double accel = Value(0), top = Value(1) / 3.6, corner = Value(2);
  EXPECT_GT(accel, 5.5);
  EXPECT_LT(accel, 8.0);
  EXPECT_GT(top, 78.0);
  EXPECT_LT(top, 86.0);
  EXPECT_GT(corner, 1.2);
  EXPECT_LT(corner, 1.7);
  EXPECT_NE(std::string(GetVehicleSetup().estimateValues[1]).find("kph"), std::string::npos);
}

}  // namespace

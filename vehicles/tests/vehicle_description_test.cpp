// The physics-description reader: the demo car against the generator's table, the reader's
// edge cases, companion files and engine choice, setup files, direction checks, anti-sway
// and aerodynamic formulas, and hostile files.
#include <cmath>
#include <functional>
#include <map>

#include "dynamics/tire_manager.h"
#include "tools/lib/demo_car_physics.h"
#include "tools/lib/demo_tyres.h"
#include "vehicles/tests/car_file_fixture.h"

namespace {

namespace dcp = demo_car_physics;
using VS = VehicleSetup;

// The setup record an adjustable value of a section fills.
const VehicleSetupValue* Record(const VehicleSetup& s, const std::string& header, const std::string& name) {
  // The position in kWheelNames is used as the wheel record number and the position in
  // kWheelSections as the wheel number, so both lists must keep VehicleSetup's order and hold at
  // least kWheelRecords names.
  static const char* const kWheelSections[] = {"[FRONTLEFT]", "[FRONTRIGHT]", "[REARLEFT]", "[REARRIGHT]"};
  static const char* const kWheelNames[] = {"Camber",  "Pressure",    "RideHeight",  "Packer",    "Spring",  "SlowBump",
                                            "FastBump", "SlowRebound", "FastRebound", "BrakeDisc", "BrakePad"};
  // A wheel section with a name outside kWheelNames does not stop here; it falls through to the
  // general lookup below.
  for (int w = 0; w < 4; ++w)
    if (header == kWheelSections[w])
      for (int r = 0; r < VS::kWheelRecords; ++r)
        if (name == kWheelNames[r]) return &s.Wheel(w, r);
  // Both fender sections use the same name, so only the header tells the sides apart. A header
  // other than [LEFTFENDER] gives the right one.
  if (name == "FenderFlare") return &s.general[header == "[LEFTFENDER]" ? VS::kLeftFenderFlare : VS::kRightFenderFlare];
  // Built once, on the first call that gets here. The section plays no part in this lookup, so a
  // name can stand for one general record only.
  static const std::map<std::string, int> general = {
      {"CGRight", VS::kCGRight}, {"CGRear", VS::kCGRear}, {"Wedge", VS::kWedge}, {"Fuel", VS::kFuel},
      {"NumPitstops", VS::kNumPitstops}, {"Pitstop1", VS::kPitstop1}, {"Pitstop2", VS::kPitstop2},
      {"Pitstop3", VS::kPitstop3}, {"Radiator", VS::kRadiator}, {"BrakeDuct", VS::kBrakeDuct},
      {"FrontAntiSway", VS::kFrontAntiSway}, {"RearAntiSway", VS::kRearAntiSway}, {"FrontToeIn", VS::kFrontToeIn},
      {"RearToeIn", VS::kRearToeIn}, {"LeftFenderFlare", VS::kLeftFenderFlare},
      {"RightFenderFlare", VS::kRightFenderFlare}, {"LeftCaster", VS::kLeftCaster}, {"RightCaster", VS::kRightCaster},
      {"LeftTrackBar", VS::kLeftTrackBar}, {"RightTrackBar", VS::kRightTrackBar},
      {"Front3rdPacker", VS::kFront3rdPacker}, {"Front3rdSpring", VS::kFront3rdSpring},
      {"Front3rdSlowBump", VS::kFront3rdSlowBump}, {"Front3rdFastBump", VS::kFront3rdFastBump},
      {"Front3rdSlowRebound", VS::kFront3rdSlowRebound}, {"Front3rdFastRebound", VS::kFront3rdFastRebound},
      {"Rear3rdPacker", VS::kRear3rdPacker}, {"Rear3rdSpring", VS::kRear3rdSpring},
      {"Rear3rdSlowBump", VS::kRear3rdSlowBump}, {"Rear3rdFastBump", VS::kRear3rdFastBump},
      {"Rear3rdSlowRebound", VS::kRear3rdSlowRebound}, {"Rear3rdFastRebound", VS::kRear3rdFastRebound},
      {"SteerLock", VS::kSteerLock}, {"RearBrake", VS::kRearBrake}, {"BrakePressure", VS::kBrakePressure},
      {"HandbrakePress", VS::kHandbrakePress}, {"RevLimit", VS::kRevLimit}, {"EngineMap", VS::kEngineMap},
      {"EngineBrakingMap", VS::kEngineBrakingMap}, {"DiffPump", VS::kDiffPump}, {"DiffPower", VS::kDiffPower},
      {"DiffCoast", VS::kDiffCoast}, {"DiffPreload", VS::kDiffPreload}};
  // Null marks a name without a record, and the caller asserts on it before reading, so a value
  // added to the generator's table but not here fails with its section and name.
  const auto it = general.find(name);
  return it == general.end() ? nullptr : &s.general[it->second];
}

// Scale from the file's unit to the stored one.
double Scale(const std::string& name) {
  // These values are written in degrees and kept in radians, so minimum and step are both
  // multiplied; a camber step of 0.5 becomes 0.0087266. The rev limit goes from rpm to rad/s, and
  // the rest are kept as written.
  for (const char* deg : {"Camber", "FrontToeIn", "RearToeIn", "LeftCaster", "RightCaster", "SteerLock"})
    if (name == deg) return VehicleDescription::kDegToRad;
  return name == "RevLimit" ? VehicleDescription::kRpmToRadPerSec : 1.0;
}

using DemoCarTest = CarFileTest;

TEST_F(DemoCarTest, LoadsWithoutTraceAndEqualsTheGeneratorTable) {
  VehicleDescription d;
  VehicleSetup s;
  // The tyre brands have to be in the manager before the car is read, because Load looks the car's
  // brand up there and traces one it does not know, which would break the empty-trace check below.
  GetTireManager().LoadFrom(std::string(VORTREK_DEMO_DIR) + "/" + demo_tyres::kFolder);
  ASSERT_EQ(d.Load(DemoPath(dcp::kHdvFile).c_str(), s, VehicleDescription::kVehicleFile), 0);
  EXPECT_EQ(TakeTrace(), "");
  // The demo brand is found: its two compounds, the dry one chosen.
  EXPECT_STREQ(s.tireBrand, demo_tyres::kBrandName);
  EXPECT_EQ(s.general[VS::kTireCompound].count, 2);
  EXPECT_EQ(s.general[VS::kTireCompound].index, 0);

  EXPECT_EQ(d.mass, dcp::kMass);
  // Values taken over without a conversion are compared exactly; those that are scaled or narrowed
  // to float get a tolerance.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(d.inertia[i], dcp::kInertia[i]);
    EXPECT_EQ(d.fuelTankPos[i], dcp::kFuelTankPos[i]);
  }
  EXPECT_EQ(d.cgHeight, dcp::kCGHeight);
  EXPECT_EQ(d.aiMinPassesPerTick, 2);
  EXPECT_DOUBLE_EQ(d.aiRotationThreshold, 0.05);
  EXPECT_EQ(d.feelerFlags, 0);
  EXPECT_FLOAT_EQ(d.feelers[0][0], static_cast<float>(demo_car::kWidth / 2));
  EXPECT_FLOAT_EQ(d.feelers[8][1], static_cast<float>(demo_car::kRoofHeight));
  EXPECT_FLOAT_EQ(d.feelers[12][1], static_cast<float>(demo_car::kBodyBottom));
  EXPECT_EQ(d.body.dragBase, dcp::kBodyDragBase);
  EXPECT_EQ(d.body.directions.rot[1], 300.0);
  // One check covers four flags: it passes only while each of them is still clear, which is how an
  // element the file does not give is left.
  EXPECT_FALSE(d.frontWing.present || d.rearWing.present || d.diffuser.present || d.fenders[0].present);
  EXPECT_EQ(d.clutchTorque, 1500.0);
  EXPECT_EQ(d.baulkTorque, dcp::kBaulkTorque);
  EXPECT_EQ(d.wheelDrive, VehicleDescription::kRearDrive);
  EXPECT_EQ(d.forwardGears, dcp::kForwardGears);
  EXPECT_EQ(d.wheels[3].brakeTorque, dcp::kBrakeTorque);
  // Brake temperatures are written in Celsius and kept in kelvin with an offset of 273.16, so 500
  // is stored as 773.16.
  EXPECT_DOUBLE_EQ(d.wheels[0].brakeOptimumTemp, 500 + 273.16);
  EXPECT_EQ(d.wheels[1].travel.bumpStopRisingSpring, 2e6);
  EXPECT_EQ(d.wheels[2].travel.reboundStage2, -0.1);
  EXPECT_EQ(d.allowNoAntiSway, 1);
  EXPECT_EQ(s.allowNoAntiSway, 1);

  // Every adjustable value: minimum, step, count and index.
  for (const dcp::Section& section : dcp::HdvSections()) {
    // Driven by the table the demo file is generated from, so a value added there is checked
    // without a change to this loop, as long as Record and Scale know its name.
    for (const dcp::Adjustable& a : section.adjustable) {
      const VehicleSetupValue* r = Record(s, section.header, a.name);
      ASSERT_NE(r, nullptr) << section.header << a.name;
      const double k = Scale(a.name);
      EXPECT_NEAR(r->minimum, a.minimum * k, 1e-12) << section.header << a.name;
      EXPECT_NEAR(r->step, a.step * k, 1e-12) << section.header << a.name;
      EXPECT_EQ(r->count, a.count) << section.header << a.name;
      EXPECT_EQ(r->index, a.setting) << section.header << a.name;
    }
  }
  // From here on the chosen settings are checked in stored units: 942.48 rad/s is 9000 rpm, and
  // the steering lock of 0.3491 rad further down is 20 degrees.
  EXPECT_NEAR(s.general[VS::kRevLimit].Value(), 942.48, 0.005);
  EXPECT_EQ(s.Wheel(0, VS::kSpring).Value(), 90000.0);
  EXPECT_EQ(s.Wheel(3, VS::kSpring).Value(), 60000.0);
  EXPECT_NEAR(s.Wheel(1, VS::kRideHeight).Value(), 0.11, 1e-12);
  EXPECT_NEAR(s.Wheel(2, VS::kRideHeight).Value(), 0.14, 1e-12);
  EXPECT_EQ(s.general[VS::kFuel].Value(), 68.0);
  EXPECT_NEAR(s.general[VS::kRearBrake].Value(), 0.40, 1e-12);
  EXPECT_NEAR(s.general[VS::kSteerLock].Value(), 0.3491, 5e-5);

  // Gears: the table, the enabled gears, the ratios.
  ASSERT_EQ(s.gears.ratios.size(), 4u);
  for (int g = 0; g < 4; ++g) {
    EXPECT_EQ(s.gears.ratios[g].first, dcp::kGearRatios[g][0]);
    EXPECT_EQ(s.gears.ratios[g].second, dcp::kGearRatios[g][1]);
    // In the demo car gear g uses row g of the table, so index and gear number run together; in
    // general the index may be any row.
    EXPECT_EQ(s.general[VS::kGear1 + g].index, g);
  }
  EXPECT_EQ(s.ForwardGearCount(), 4);
  // The record after the fourth gear is the fifth gear, which a four-speed car must leave
  // disabled.
  EXPECT_EQ(s.general[VS::kGear1 + 4].enabled, 0);
  // This is the overall ratio from engine to wheel with the final drive already in it: 10.61 /
  // 3.636 leaves about 2.92 for the gearbox alone.
  EXPECT_NEAR(s.GearRatio(VS::kGear1), 10.61, 0.005);
  EXPECT_NEAR(s.FinalDriveRatio(), 3.636, 0.0005);
  // The sign carries the direction, so reverse has a negative ratio.
  EXPECT_LT(s.GearRatio(VS::kReverse), 0.0);

  // Engine: the normal file, speeds in rad/s.
  const auto& curve = dcp::TorqueCurve();
  // A fatal check, because the loop reads both curves with the same index.
  ASSERT_EQ(d.engine.torque.size(), curve.size());
  for (size_t i = 0; i < curve.size(); ++i) {
    EXPECT_DOUBLE_EQ(d.engine.torque[i].speed, curve[i].rpm * VehicleDescription::kRpmToRadPerSec);
    EXPECT_EQ(d.engine.torque[i].brakeTorque, curve[i].brakeTorque);
    EXPECT_EQ(d.engine.torque[i].throttleTorque, curve[i].throttleTorque);
  }
  EXPECT_EQ(d.engine.inertia, dcp::kEngineInertia);
  EXPECT_EQ(d.engine.fuelConsumption, dcp::kFuelConsumption);
  EXPECT_DOUBLE_EQ(d.engine.idleRPMLogic[1], dcp::kIdleRPM[1] * VehicleDescription::kRpmToRadPerSec);
  EXPECT_DOUBLE_EQ(d.engine.revLimitLogic, dcp::kRevLimitLogic * VehicleDescription::kRpmToRadPerSec);
  // The temperature and lifetime keys are written at the starting values.
  const EngineDescription fresh;
  // The tolerances allow for rounding when the written numbers are converted back to stored units.
  EXPECT_NEAR(d.engine.lifetimeEngineRPM[0], fresh.lifetimeEngineRPM[0], 1e-6);
  EXPECT_NEAR(d.engine.lifetimeOilTemp[0], fresh.lifetimeOilTemp[0], 1e-9);
  EXPECT_NEAR(d.engine.optimumOilTemp, fresh.optimumOilTemp, 1e-9);

  // Damage.
  EXPECT_FLOAT_EQ(d.damage.radiusMult, 2e-4f);
  EXPECT_FLOAT_EQ(d.damage.tireCutDull[0], 20000.0f);
  EXPECT_FLOAT_EQ(d.damage.tireCutSharp[1], 0.3f);
  EXPECT_FLOAT_EQ(d.damage.wheels[3].massInertia[0], 25.0f);
  EXPECT_FLOAT_EQ(d.damage.wheels[2].collParams[0], 5625.0f);
  EXPECT_FLOAT_EQ(d.damage.wallSkidThresh, 500.0f);

  // Companion paths are stored; the fuel-use estimate waits for the track's "FuelUse".
  // (The extension ".INI" is appended to the names; the path layer folds its case.)
  EXPECT_NE(std::string(d.normalEngineFile.CStr()).find("StockCar_Engine.INI"), std::string::npos);
  EXPECT_NE(std::string(d.restrictorPlateFile.CStr()).find("StockCar_EngineRP.INI"), std::string::npos);
  EXPECT_NE(std::string(d.gearFile.CStr()).find("StockCar_Gears.INI"), std::string::npos);
  EXPECT_NE(std::string(d.damageFile.CStr()).find("StockCar_Damage.INI"), std::string::npos);
  // Zero depends on the AI database's fuel use being 0 here, which is why the test that changes
  // that shared value puts it back.
  EXPECT_EQ(s.fuelUseEstimate, 0.0);

  // The rev-limited speeds on the 0.33 m wheel.
  const double radius = demo_car::kWheelRadius;
  // In metres per second, as wheel radius x rev limit / overall ratio: 0.33 x 942.48 / 10.61 =
  // 29.3 in first gear. No further division by the final drive is needed.
  const double expected[4] = {29.3, 41.3, 59.9, 85.5};
  for (int g = 0; g < 4; ++g)
    EXPECT_NEAR(radius * s.general[VS::kRevLimit].Value() / s.GearRatio(VS::kGear1 + g), expected[g], 0.1);
}

// Each case is a small car file with a check of what Load left in a fresh description and setup
// and of what it traced. All of them must load with 0: bad values are dropped or limited one by
// one and do not make the load fail.
TEST_F(CarFileTest, ReaderEdgeCases) {
  struct Case {
    const char* what;
    std::string text;
    // The checks take const references, so the generic lambdas below can only read the loaded
    // pair.
    std::function<void(const VehicleDescription&, const VehicleSetup&, const std::string& trace)> check;
  };
  const std::vector<Case> cases = {
      {"a section header without an empty line before it is lost",
       "[GENERAL]\nMass=1200\n[DRIVELINE]\nForwardGears=5\n\n",
       [](auto& d, auto&, auto&) {
         // An empty line is what ends a section. Without it [DRIVELINE] is just another line of
         // [GENERAL], and ForwardGears, which does not belong there, leaves the gear count at 0.
         EXPECT_EQ(d.mass, 1200.0);
         EXPECT_EQ(d.forwardGears, 0);
       }},
      {"camber range in degrees, a setting clamped to the count",
       "[FRONTLEFT]\nCamberRange=(-3,0.5,13)\nCamberSetting=20\n\n",
       [](auto&, auto& s, auto&) {
         // -3 degrees is -0.05236 rad and 0.5 degrees is 0.0087266 rad. With 13 positions the last
         // index is 12, so a setting of 20 ends at 12.
         EXPECT_NEAR(s.Wheel(0, VS::kCamber).minimum, -0.05236, 1e-5);
         EXPECT_NEAR(s.Wheel(0, VS::kCamber).step, 0.0087266, 1e-7);
         EXPECT_EQ(s.Wheel(0, VS::kCamber).index, 12);
       }},
      {"a comment-only line keeps the section open; the last occurrence wins",
       "[GENERAL]\nMass=1100\n// note\nMass=1300\nCGHeight=(0.5)\n\n",
       [](auto& d, auto&, auto&) {
         // The comment line does not count as empty; if it did, the second Mass would fall outside
         // the section and 1100 would stay. A single number may also stand in brackets, as
         // CGHeight does.
         EXPECT_EQ(d.mass, 1300.0);
         EXPECT_EQ(d.cgHeight, 0.5);
       }},
      {"short tuples and non-finite numbers are ignored",
       "[GENERAL]\nInertia=(1,2)\nFuelTankPos=(1,nan,2)\nCGHeight=inf\n\n",
       [](auto& d, auto&, auto& trace) {
         // A tuple is taken whole or not at all: two numbers for three leave the first element at
         // 0, and so does a nan in second place. CGHeight keeps its starting value of 0.2.
         EXPECT_EQ(d.inertia[0], 0.0);
         EXPECT_EQ(d.fuelTankPos[0], 0.0);
         EXPECT_EQ(d.cgHeight, 0.2);
         EXPECT_NE(trace.find("FuelTankPos ignored"), std::string::npos);
         EXPECT_NE(trace.find("CGHeight ignored"), std::string::npos);
       }},
      {"range counts are limited to 0 .. 10000",
       "[GENERAL]\nFuelRange=(1,1,1e12)\nFuelSetting=20000\nWedgeRange=(0,1,-5)\nWedgeSetting=3\n\n",
       [](auto&, auto& s, auto& trace) {
         // 1e12 is cut to 10000 positions, so the setting of 20000 ends at the last index, 9999.
         // The negative count becomes 0, and an empty range keeps index 0 whatever the setting.
         EXPECT_EQ(s.general[VS::kFuel].count, 10000);
         EXPECT_EQ(s.general[VS::kFuel].index, 9999);
         EXPECT_EQ(s.general[VS::kWedge].count, 0);
         EXPECT_EQ(s.general[VS::kWedge].index, 0);
         EXPECT_NE(trace.find("FuelRange count"), std::string::npos);
       }},
      {"a setting before its range has no step to name; a range given again shorter clamps it",
       "[GENERAL]\nWedgeSetting=7\nWedgeRange=(0,1,4)\nFuelRange=(1,1,9)\nFuelSetting=8\nFuelRange=(1,1,3)\n\n",
       [](auto&, auto& s, auto&) {
         // WedgeSetting meets a count of 0 and is lost; the range that follows does not bring the
         // 7 back, or the index would be 3. FuelSetting=8 fits the first range of 9, then the
         // shorter range of 3 pulls it down to 2.
         EXPECT_EQ(s.general[VS::kWedge].count, 4);
         EXPECT_EQ(s.general[VS::kWedge].index, 0);
         EXPECT_EQ(s.general[VS::kFuel].count, 3);
         EXPECT_EQ(s.general[VS::kFuel].index, 2);
       }},
      {"a tyre brand with an extension asks for the name without it",
       "[GENERAL]\nTireBrand=\"DEMO.tbc\"\n\n",
       [](auto&, auto& s, auto& trace) {
         // The extension is cut before the name is stored and looked up, so the message shows the
         // short name too.
         EXPECT_STREQ(s.tireBrand, "DEMO");
         EXPECT_NE(trace.find("*.hdv file references unknown tire compound \"DEMO\""), std::string::npos);
       }},
      {"the texts copied to the setup",
       "[GENERAL]\nRules=1\nGarageDisplayFlags=3\nWedgePushrod=0.25\nNotes=\"first\"\nNotes=\" second\"\n\n"
       "[SUSPENSION]\nApplySlowToFastDampers=1\nSpringBasedAntiSway=1\nAllowNoAntiSway=0\n\n",
       [](auto& d, auto& s, auto&) {
         // The rules are kept in both objects. Notes is the exception to the last occurrence
         // winning: repeated lines are joined in file order, with the leading space of the second
         // kept.
         EXPECT_EQ(d.rules, 1);
         EXPECT_EQ(s.rules, 1);
         EXPECT_EQ(s.garageDisplayFlags, 3);
         EXPECT_EQ(s.wedgePushrod, 0.25);
         EXPECT_EQ(s.notes, "first second");
         EXPECT_EQ(s.applySlowToFastDampers, 1);
         EXPECT_EQ(s.springBasedAntiSway, 1);
         EXPECT_EQ(s.allowNoAntiSway, 0);
       }},
      {"keys of the description without a default are reported missing",
       "[GENERAL]\nMass=1000\n\n",
       [](auto&, auto&, auto& trace) {
         // A missing key only gives a message. The last check makes sure that a key the file does
         // give is not reported as well.
         for (const char* key : {"Inertia", "FuelTankPos", "AITorqueStab", "ClutchInertia", "BaulkTorque",
                                 "WheelDrive", "ForwardGears", "EngineInertia", "IdleRPMLogic"})
           EXPECT_NE(trace.find(std::string("missing ") + key), std::string::npos) << key;
         EXPECT_EQ(trace.find("missing Mass"), std::string::npos);
       }},
      {"wheel drive texts, unknown texts ignored",
       "[DRIVELINE]\nWheelDrive=\"front\"\nWheelDrive=\"SIDEWAYS\"\n\n",
       [](auto& d, auto&, auto&) { EXPECT_EQ(d.wheelDrive, VehicleDescription::kFrontDrive); }},
      {"degrees, kelvin and present flags", 
       "[FRONTWING]\nFWDragParams=(1,2,3)\nFWLiftPeakYaw=(90,2)\n\n[DIFFUSER]\nDiffuserLimits=(1,2,3)\n\n"
       "[REARLEFT]\nBrakeOptimumTemp=400\n\n[ENGINE]\nRevMultiplier=1.5\nRevLimitRange=(6000,100,3)\n\n",
       [](auto& d, auto& s, auto&) {
         // One key of an element is enough to mark it present. For the peak yaw only the first
         // number is an angle: 90 becomes 1.5707963, while the 2 after it stays as written.
         EXPECT_EQ(d.frontWing.present, 1);
         EXPECT_EQ(d.frontWing.drag[2], 3.0);
         EXPECT_NEAR(d.frontWing.liftPeakYaw[0], 1.5707963, 1e-6);
         EXPECT_EQ(d.frontWing.liftPeakYaw[1], 2.0);
         // The order of the tuple is not the order one might expect: the extra for rake comes
         // first, then the base limit, then the rake limit.
         EXPECT_EQ(d.diffuser.rakeExtra, 1.0);
         EXPECT_EQ(d.diffuser.baseLimit, 2.0);
         EXPECT_EQ(d.diffuser.rakeLimit, 3.0);
         EXPECT_DOUBLE_EQ(d.wheels[2].brakeOptimumTemp, 673.16);
         // The multiplier applies to the range as well as the unit scale: 6000 x 1.5 = 9000 rpm,
         // stored as about 942.48 rad/s.
         EXPECT_NEAR(s.general[VS::kRevLimit].minimum, 6000 * 1.5 * VehicleDescription::kRpmToRadPerSec, 1e-9);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("case.hdv", c.text);
    // A fresh pair for each case, because Load keeps what a file does not give and values would
    // otherwise carry over from the case before.
    VehicleDescription d;
    VehicleSetup s;
    ASSERT_EQ(d.Load(path.c_str(), s, VehicleDescription::kVehicleFile), 0);
    // The trace is taken after each load, so a check sees the messages of its own case and none
    // are left for the next.
    c.check(d, s, TakeTrace());
  }
}

TEST_F(CarFileTest, GearSettingsSpreadOverTheForwardGears) {
  // Nine rows make index 8 a valid row; with fewer, the highest setting below would be clamped and
  // the spread would change.
  Write("g.ini", "[GEAR_RATIOS]\nRatio=(10,40)\nRatio=(10,35)\nRatio=(10,30)\nRatio=(10,25)\nRatio=(10,20)\n"
                 "Ratio=(10,15)\nRatio=(10,12)\nRatio=(10,10)\nRatio=(10,9)\n\n[FINAL_DRIVE]\nRatio=(10,40)\n\n");
  // Only two settings are given for five gears. They are treated as the two ends of a list and not
  // as the settings of gears 1 and 4: the 8 given for gear 4 lands on gear 5, and gear 4 gets 8 x
  // 0.75 = 6.
  const std::string path =
      Write("five.hdv", "[DRIVELINE]\nGearFile=\"g\"\nForwardGears=5\nGear1Setting=0\nGear4Setting=8\n\n");
  VehicleDescription d;
  VehicleSetup s;
  ASSERT_EQ(d.Load(path.c_str(), s, VehicleDescription::kVehicleFile), 0);
  // Positions 0, 0.25, 0.5, 0.75, 1 between the given indices 0 and 8.
  const int expected[5] = {0, 2, 4, 6, 8};
  for (int g = 0; g < 5; ++g) EXPECT_EQ(s.general[VS::kGear1 + g].index, expected[g]) << g;
  EXPECT_EQ(s.ForwardGearCount(), 5);
  // Spreading stops at the forward gear count, so the sixth gear's record stays disabled.
  EXPECT_EQ(s.general[VS::kGear1 + 5].enabled, 0);
}

// Load writes over the pair it is given and does not clear it first: Mass is replaced, while
// CGHeight, absent from the second file, stays at 0.3. Code that wants a clean car has to start
// with new objects.
TEST_F(CarFileTest, ASecondLoadKeepsValuesItDoesNotGive) {
  const std::string first = Write("a.hdv", "[GENERAL]\nMass=1400\nCGHeight=0.3\n\n");
  const std::string second = Write("b.hdv", "[GENERAL]\nMass=1500\n\n");
  VehicleDescription d;
  VehicleSetup s;
  ASSERT_EQ(d.Load(first.c_str(), s, VehicleDescription::kVehicleFile), 0);
  ASSERT_EQ(d.Load(second.c_str(), s, VehicleDescription::kVehicleFile), 0);
  EXPECT_EQ(d.mass, 1500.0);
  EXPECT_EQ(d.cgHeight, 0.3);
  // A file that cannot be found returns -1 and leaves the earlier values in place.
  EXPECT_EQ(d.Load((dir_ + "/absent.hdv").c_str(), s, VehicleDescription::kVehicleFile), -1);
  EXPECT_EQ(d.mass, 1500.0);
}

TEST_F(CarFileTest, TracesAreDroppedDuringTheFrameLoop) {
  const std::string path = Write("t.hdv", "[BODYAERO]\nBodyLeft=(1,0,0)\n\n");
  VehicleDescription d;
  VehicleSetup s;
  // The same file is loaded in two phases. It gives a direction message, so the silence in the
  // frame phase comes from the phase and not from the file; the load itself works in both.
  GetGame().SetPhase(kPhaseFrame);
  ASSERT_EQ(d.Load(path.c_str(), s, VehicleDescription::kNoCompanions), 0);
  EXPECT_EQ(TakeTrace(), "");
  GetGame().SetPhase(kPhaseRestart);
  ASSERT_EQ(d.Load(path.c_str(), s, VehicleDescription::kNoCompanions), 0);
  EXPECT_NE(TakeTrace().find("+x force applied when moving in +x direction"), std::string::npos);
}

TEST_F(CarFileTest, EngineChoiceByRestrictorPlateAndMode) {
  // The two engine files differ only in throttle torque, 100 against 75, so that one number tells
  // which of them was read.
  Write("n.ini", "RPMTorque=(1000,-10,100)\n");
  Write("rp.ini", "RPMTorque=(1000,-10,75)\n");
  const std::string path = Write("e.hdv", "[ENGINE]\nNormal=\"n\"\nRestrictorPlate=\"rp\"\n\n");
  struct Case {
    const char* plate;  // null: no value
    int mode;
    double torque;      // 0: no engine file loaded
  } cases[] = {{"true", 0, 75}, {"YES", 0, 75}, {"1", 0, 75}, {"1.0", 0, 75}, {"false", 0, 100},
               {nullptr, 0, 100}, {"true", 2, 0}, {nullptr, 2, 0}, {"true", 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.plate ? c.plate : "(none)") + " mode " + std::to_string(c.mode));
    // Set before Load, which reads the race value while it chooses the engine file. A null here
    // stands for a race file that does not give the value.
    SetSeasonRaceValue("RestrictorPlate", c.plate);
    VehicleDescription d;
    VehicleSetup s;
    ASSERT_EQ(d.Load(path.c_str(), s, c.mode), 0);
    // An empty torque table means that no engine file was read; testing for it first avoids
    // indexing an empty vector.
    EXPECT_EQ(d.engine.torque.empty() ? 0.0 : d.engine.torque[0].throttleTorque, c.torque);
    // Storing the paths and reading the files are separate steps. Outside kNoCompanions both paths
    // are stored, including the one for the engine that was not chosen; with it both stay empty.
    const bool paths = c.mode != VehicleDescription::kNoCompanions;
    EXPECT_EQ(std::string(d.normalEngineFile.CStr()).empty(), !paths);
    EXPECT_EQ(std::string(d.restrictorPlateFile.CStr()).empty(), !paths);
  }
  // The season value is shared by the whole process, so it is cleared before the tests that
  // follow.
  SetSeasonRaceValue("RestrictorPlate", nullptr);

  // The track's tyre brand override replaces the file's brand; an empty one does not.
  const std::string branded = Write("b.hdv", "[GENERAL]\nTireBrand=\"Own.tbc\"\n\n");
  for (const auto& [override, expected] : {std::pair{"Track.tbc", "Track"}, std::pair{"", "Own"}}) {
    // The empty override comes last, so the value left behind is one that Load treats as no
    // override. The extension is cut from the track's name just as from the car's own.
    SetSeasonRaceValue("TireBrandOverride", override);
    VehicleDescription d;
    VehicleSetup s;
    ASSERT_EQ(d.Load(branded.c_str(), s, VehicleDescription::kVehicleFile), 0);
    EXPECT_STREQ(s.tireBrand, expected) << override;
  }
  // A missing engine file does not fail the load; the car loads with 0 and a message gives the
  // name with the extension added.
  const std::string missing = Write("m.hdv", "[ENGINE]\nNormal=\"nowhere\"\n\n");
  VehicleDescription d;
  VehicleSetup s;
  ASSERT_EQ(d.Load(missing.c_str(), s, VehicleDescription::kVehicleFile), 0);
  EXPECT_NE(TakeTrace().find("Could not find nowhere.INI"), std::string::npos);
}

// The body's directions follow the axes +x left, +y up and +z aft. Air has to push against the
// motion, so moving left must give a force towards -x; a force with the same sign as the motion is
// reported.
TEST_F(CarFileTest, DirectionChecksAndRotations) {
  struct Case {
    const char* line;
    const char* message;  // null: none
  } cases[] = {
      {"BodyLeft=(1,0,0)", "+x force applied when moving in +x direction"},
      {"BodyRight=(-1,0,0)", "-x force applied when moving in -x direction"},
      {"BodyUp=(0,1,0)", "+y force applied when moving in +y direction"},
      {"BodyDown=(0,-1,0)", "-y force applied when moving in -y direction"},
      {"BodyAft=(0,0,1)", "+z force applied when moving in +z direction"},
      {"BodyFore=(0,0,-1)", "-z force applied when moving in -z direction"},
      {"BodyLeft=(-1,0,0) BodyRight=(1,0,0) BodyUp=(0,-1,0) BodyDown=(0,1,0) BodyAft=(0,0,-1) BodyFore=(0,0,1)",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string path = Write("dir.hdv", std::string("[BODYAERO]\n") + c.line + "\n\n");
    VehicleDescription d;
    VehicleSetup s;
    ASSERT_EQ(d.Load(path.c_str(), s, VehicleDescription::kNoCompanions), 0);
    const std::string trace = TakeTrace();
    if (c.message == nullptr) {
      // Searches for the part that all six messages share, so a warning about any axis would fail
      // the correct set.
      EXPECT_EQ(trace.find("force applied"), std::string::npos);
    } else {
      EXPECT_NE(trace.find(c.message), std::string::npos);
    }
  }
  // Rotation values are stored without their sign: -1 and -3 become 1 and 3, and -5 becomes 5.
  const std::string path = Write("rot.hdv", "[FRONTWING]\nFWRot=(-1,2,-3)\n\n[REARWING]\nRWRot=(-4,-5,6)\n\n");
  VehicleDescription d;
  VehicleSetup s;
  ASSERT_EQ(d.Load(path.c_str(), s, VehicleDescription::kNoCompanions), 0);
  EXPECT_EQ(d.frontWing.directions.rot[0], 1.0);
  EXPECT_EQ(d.frontWing.directions.rot[2], 3.0);
  EXPECT_EQ(d.rearWing.directions.rot[1], 5.0);
}

TEST(VehicleDescriptionFormulas, AntiSwayRates) {
  VehicleDescription d;
  // Base, factor and exponent are chosen so that the two bars give different results. The power
  // law is base + factor x setting ^ exponent: at setting 3 the front gives 100 + 2 x 9 = 118 and
  // the rear 50 + 3 x 3 = 59.
  d.frontAntiSwayBase = 100;
  d.frontAntiSwayRate[0] = 2;
  d.frontAntiSwayRate[1] = 2;
  d.rearAntiSwayBase = 50;
  d.rearAntiSwayRate[0] = 3;
  d.rearAntiSwayRate[1] = 1;
  struct Case {
    uint8_t allowNo, springBased;
    double v, front, rear;
  } cases[] = {
      {1, 0, 0.0, 0.0, 50.0},     // allow-no: a front setting of 0 means no bar; the rear has no such case
      {1, 0, 3.0, 118.0, 59.0},   // power law
      {0, 0, 0.0, 100.0, 50.0},
      {0, 1, 30.0, 130.0, 80.0},  // spring-based: the setting is the rate
  };
  for (const Case& c : cases) {
    // Both flags are read at each call and not fixed by a load, so one description can go through
    // all the cases. Spring-based simply adds the setting to the base: 100 + 30 = 130.
    d.allowNoAntiSway = c.allowNo;
    d.springBasedAntiSway = c.springBased;
    EXPECT_DOUBLE_EQ(d.FrontAntiSwayRate(c.v), c.front);
    EXPECT_DOUBLE_EQ(d.RearAntiSwayRate(c.v), c.rear);
  }
}

TEST(VehicleDescriptionFormulas, AerodynamicForces) {
  VehicleDescription d;
  // The outputs start at 1 so that the checks show an absent element writing zeros and not leaving
  // the caller's values alone.
  double drag = 1, lift = 1, v[3] = {1, 1, 1};
  // Absent elements give nothing.
  d.FenderForces(0, 2.0, &drag, &lift);
  EXPECT_EQ(drag, 0.0);
  EXPECT_EQ(lift, 0.0);
  EXPECT_EQ(d.FrontWingLift(2.0, 0.1), 0.0);
  d.FrontWingDrag(2.0, v);
  EXPECT_EQ(v[0] + v[1] + v[2], 0.0);
  EXPECT_EQ(d.RearWingLift(2.0), 0.0);
  EXPECT_EQ(d.DiffuserDownforce(0.1), 0.0);
  // Present elements.
  d.fenders[1] = {1, {1, 2, 3}, {4, 5, 6}, 0, {0, 1}, {}};
  // Fender drag and lift are each a quadratic in the setting, constant term first: at 2 the drag
  // is 1 + 4 + 12 = 17 and the lift 4 + 10 + 24 = 38.
  d.FenderForces(1, 2.0, &drag, &lift);
  EXPECT_EQ(drag, 1 + 2 * 2 + 3 * 4);
  EXPECT_EQ(lift, 4 + 5 * 2 + 6 * 4);
  // The lift adds a height term to the quadratic in the setting, and the wing's own centre height
  // counts in it: (0.1 + 0.2) x 10 + 1 x 2 x 2 + 1 = 8.
  d.frontWing.present = 1;
  d.frontWing.lift[0] = 1;
  d.frontWing.lift[2] = 1;
  d.frontWing.liftHeight = 10;
  d.frontWing.center[1] = 0.2;
  d.frontWing.drag[1] = 3;
  d.frontWing.directions.right[0] = -4;
  d.frontWing.directions.down[1] = -6;
  EXPECT_DOUBLE_EQ(d.FrontWingLift(2.0, 0.1), (0.1 + 0.2) * 10 + 4 + 1);
  // Sideways and vertical drag come from the direction table as magnitudes, -4 and -6 giving 4 and
  // 6. Only the z part follows the setting: 3 x 2 = 6.
  d.FrontWingDrag(2.0, v);
  EXPECT_EQ(v[0], 4.0);
  EXPECT_EQ(v[1], 6.0);
  EXPECT_EQ(v[2], 6.0);
  d.rearWing.present = 1;
  d.rearWing.lift[1] = -2;
  EXPECT_EQ(d.RearWingLift(3.0), -6.0);
  // The first argument is the radiator setting and the second the brake duct setting. Using 2 and
  // 3 with different coefficients makes swapped arguments show: the lift is 0.06 + 0.4 - 0.6 =
  // -0.14, where -0.6 is the upward part of the forward direction.
  d.body.dragBase = 0.46;
  d.body.dragHeightAvg = 2;
  d.body.directions.fore[1] = -0.6;
  d.body.directions.right[0] = 1.5;
  d.body.directions.down[1] = 2;
  d.radiatorDrag = 0.1;
  d.radiatorLift = 0.2;
  d.brakeDuctDrag = 0.01;
  d.brakeDuctLift = 0.02;
  EXPECT_DOUBLE_EQ(d.BodyLift(2, 3), 3 * 0.02 + 2 * 0.2 - 0.6);
  // The third argument is a height weighted by dragHeightAvg, so z is 0.03 + 0.2 + 0.2 + 0.46 =
  // 0.89. Sideways and vertical drag do not depend on the settings.
  d.BodyDrag(2, 3, 0.1, v);
  EXPECT_EQ(v[0], 1.5);
  EXPECT_EQ(v[1], 2.0);
  EXPECT_DOUBLE_EQ(v[2], 3 * 0.01 + 2 * 0.1 + 0.1 * 2 + 0.46);
  // A quadratic in ride height, with the front height added to the linear coefficient: 3 x 0.01 +
  // 0.1 x (2 + 0.5) + 1 = 1.28.
  d.diffuser.present = 1;
  d.diffuser.base[0] = 1;
  d.diffuser.base[1] = 2;
  d.diffuser.base[2] = 3;
  d.diffuser.frontHeight = 0.5;
  EXPECT_DOUBLE_EQ(d.DiffuserDownforce(0.1), 3 * 0.01 + 0.1 * 2.5 + 1);
}

// A setup file only picks positions inside ranges that a vehicle file has already given, so the
// car is loaded first and the same pair is passed to each setup load.
TEST_F(CarFileTest, SetupFilesOverALoadedPair) {
  const std::string hdv = Write("car.hdv",
                                "[GENERAL]\nMass=1000\nFuelRange=(1,1,50)\nFuelSetting=10\n\n"
                                "[FRONTLEFT]\nSpringRange=(1000,100,10)\nSpringSetting=2\n\n");
  VehicleDescription d;
  VehicleSetup s;
  ASSERT_EQ(d.Load(hdv.c_str(), s, VehicleDescription::kVehicleFile), 0);
  // Drops the messages about keys this short car file leaves out, so that the exact trace checks
  // below see only those of the setup files.
  TakeTrace();

  // The mass belongs to the car and may not appear in a setup. The file is refused as a whole: the
  // fuel setting in front of the bad key is not applied either, and the index stays at 10.
  const std::string illegal = Write("bad.svm", "[GENERAL]\nFuelSetting=20\nMASS=1500\n\n");
  EXPECT_EQ(d.Load(illegal.c_str(), s, VehicleDescription::kSetupFile), -1);
  EXPECT_NE(TakeTrace().find("bad.svm is an illegal .SVM file"), std::string::npos);
  EXPECT_EQ(d.mass, 1000.0);
  EXPECT_EQ(s.general[VS::kFuel].index, 10);
  // A missing setup returns -1 as well, but without a message; only the trace tells the two
  // failures apart.
  EXPECT_EQ(d.Load((dir_ + "/none.svm").c_str(), s, VehicleDescription::kSetupFile), -1);
  EXPECT_EQ(TakeTrace(), "");

  const std::string good = Write("good.svm",
                                 "[GENERAL]\nNotes=\"part one,\"\nNotes=\" part two\"\nSymmetric=1\nFuelSetting=20\n\n"
                                 "[FRONTLEFT]\nSpringSetting=99\n\n[BASIC]\nDownforce=0.25\nBalance=0.75\nRide=0.1\n"
                                 "Gearing=0.9\nCustom=0\n\n");
  s.custom = 0;
  ASSERT_EQ(d.Load(good.c_str(), s, VehicleDescription::kSetupFile), 0);
  EXPECT_EQ(TakeTrace(), "");
  EXPECT_EQ(s.notes, "part one, part two");
  EXPECT_EQ(s.symmetric, 1);
  EXPECT_EQ(s.general[VS::kFuel].index, 20);
  // The ten positions come from the vehicle file, so a setting of 99 ends at index 9.
  EXPECT_EQ(s.Wheel(0, VS::kSpring).index, 9);
  // The sliders are kept in the order downforce, balance, ride, gearing.
  EXPECT_FLOAT_EQ(s.sliders[0], 0.25f);
  EXPECT_FLOAT_EQ(s.sliders[3], 0.9f);
  EXPECT_EQ(s.custom, 0);
  // Custom and symmetric start at 1 and 0 before each setup file.
  const std::string plain = Write("plain.svm", "[GENERAL]\nFuelSetting=5\n\n");
  ASSERT_EQ(d.Load(plain.c_str(), s, VehicleDescription::kSetupFile), 0);
  EXPECT_EQ(s.custom, 1);
  EXPECT_EQ(s.symmetric, 0);
  // The notes are emptied too, so text from the setup loaded before does not run on into this one.
  EXPECT_EQ(s.notes, "");
}

TEST_F(CarFileTest, HostileFilesLoadOrAreRefused) {
  std::string longLine(500, 'A');
  std::string binary;
  // 37 is odd, so the pattern passes through all 256 byte values before it repeats, zero bytes and
  // line ends included, and is the same on every run.
  for (int i = 0; i < 2048; ++i) binary += static_cast<char>((i * 37) & 0xff);
  // Among these are counts just outside the int range, a number too large for a double, overlong
  // lines, a file without a final line end, companion names that climb out of the folder, and gear
  // counts far too high or negative.
  const std::vector<std::string> texts = {
      "[GENERAL]\nFuelRange=(1,1,2147483648)\nFuelSetting=-2147483649\nCGRearRange=(1,1,-1e300)\n\n",
      "[GENERAL]\nMass=nan\nInertia=(inf,-inf,nan)\nCGHeight=1e400\n\n",
      "[GENERAL]\n" + longLine + "\nMass=(" + longLine + "\n\n",
      "[GENERAL]\nMass=1\n[FRONTLEFT]\n[ENGINE]\n[DRIVELINE]\nForwardGears=7\nGear7Setting=3",
      "[DRIVELINE]\nGearFile=\"../../../../../../etc/passwd\"\nForwardGears=100000\n\n[GENERAL]\n"
      "DamageFile=\"sub/dir\\\\x\"\n\n",
      binary,
      "[DRIVELINE]\nForwardGears=-5\nGear1Setting=1\nGear2Setting=2\n\n",
  };
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string path = Write("hostile.hdv", texts[i]);
    // Each text is tried in all four modes, with a fresh pair so that nothing carries over.
    for (int mode = 0; mode <= 3; ++mode) {
      VehicleDescription d;
      VehicleSetup s;
      const int result = d.Load(path.c_str(), s, mode);
      // Either result is fine; what matters is that the state left behind keeps the rules checked
      // below.
      EXPECT_TRUE(result == 0 || result == -1);
      for (const VehicleSetupValue& v : s.general) {
        EXPECT_GE(v.count, 0);
        EXPECT_LE(v.count, VehicleDescription::kMaxRangeCount);
        // An empty range must have index 0, and any other an index inside it, so later code can
        // use the index without checking it again.
        EXPECT_TRUE(v.count <= 0 ? v.index == 0 : v.index >= 0 && v.index < v.count);
      }
      // Nan and overflowing numbers are not stored, so the mass stays usable whatever the file
      // says.
      EXPECT_TRUE(std::isfinite(d.mass));
    }
  }
}

TEST(VehicleSetupFuel, FuelUseEstimate) {
  struct Case {
    int fuelUse;
    double playerMult, profileMult, expected;
  } cases[] = {{0, 1.0, 1.0, 0.0}, {1, 1.0, 1.0, 1.0 / (1.0 * 4.6e-5)}, {3, 1.5, 2.0, 1.0 / (4.6e-5 * 3 * 1.5 * 2.0)},
               {2, 0.0, 1.0, 0.0}};
  // The estimate is one over the product of all five factors: 4.6e-5 x 3 x 1.5 x 2 gives about
  // 2415. When a factor is 0 the result is 0 and not a division by zero.
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(FuelUseEstimate(1.0, 4.6e-5, c.fuelUse, c.playerMult, c.profileMult), c.expected) << c.fuelUse;
}

// The demo car's estimate is the laps a litre lasts: on the demo oval ("FuelUse" 1) the
// 0.8 L it burns a lap give 1.25 laps a litre, so 7.2 L last 9 laps; a track that doubles
// the fuel use halves it.
TEST_F(CarFileTest, FuelUseEstimateIsLapsPerLitreAndFollowsTheTrack) {
  // The database is shared by all tests in the process, so the value is kept here and put back at
  // the end.
  const int before = GetAIDatabase().GetFuelUse();
  for (int fuelUse : {1, 2}) {
    SCOPED_TRACE(fuelUse);
    // Has to come before Load, which works the estimate out while it reads the car.
    GetAIDatabase().SetFuelUse(fuelUse);
    VehicleDescription d;
    VehicleSetup s;
    ASSERT_EQ(d.Load(DemoPath(dcp::kHdvFile).c_str(), s, VehicleDescription::kVehicleFile), 0);
    // With fuel use 1 this is 1 / 0.8 = 1.25 laps a litre, and with 2 it is 0.625, so 7.2 litres
    // last 9 and 4.5 laps.
    EXPECT_NEAR(s.fuelUseEstimate, 1.0 / (dcp::kOvalFuelPerLap * fuelUse), 1e-6);
    EXPECT_NEAR(7.2 * s.fuelUseEstimate, 9.0 / fuelUse, 1e-5);
  }
  GetAIDatabase().SetFuelUse(before);
}

}  // namespace

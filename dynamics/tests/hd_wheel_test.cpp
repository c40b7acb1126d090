// Fitting tyre compounds to the full model's wheel records: spring rates with and without the
// half-rate aid, lobes, temperatures, the season's heat multiplier, the grip multiplier, the
// lateral stiffness, missing curves, the wet-grip reference and a tyre change.
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "dynamics/hd_wheel.h"
#include "dynamics/tests/tire_test_fixture.h"
#include "player/plrfile.h"
#include "presentation/specialfx.h"
#include "tools/lib/demo_tyres.h"
#include "tools/lib/tbc_writer.h"
#include "shell/game_database.h"
#include "vehicles/scene_list.h"

namespace {

class TyreFitTest : public TireTest {
 protected:
  void TearDown() override {
    GetPlayerFile().drivingAids.halfRate.Reset();
    // A test's season database would give the tyres of later tests its track's heat factor.
    GetGameDatabase().Clear();
    GetSpecialFX().GetTerrainMaterials().Clear();
    GetSpecialFX().PlayerTireWear = 1.0f;
    GetPlayerFile().game.tireWearMultiplier[GetPlayerFile().game.settingsType.Get()].Reset();
    TireTest::TearDown();
  }

  // The demo curves with a test compound (lobes without a count, no optimum temperature, a
  // camber of 95 degrees) and one naming a curve the brand lacks.
  const TireBrand& FixtureBrand() {
    tbc::Brand b = demo_tyres::DemoBrand();
    b.compounds.clear();
    b.compounds.push_back({"Fixture",
                           0,
                           {{"ALL:",
                             {{"SpringBase", "50000"},
                              {"SpringkPa", "1000"},
                              {"LobeLift", "0.002"},
                              {"LobesPerRev", "0"},
                              {"OptimumTemp", "0"},
                              {"CamberLatLong", "(95,0.1,0.5)"},
                              {"LatCurve", "\"Lateral\""},
                              {"BrakingCurve", "\"Braking\""},
                              {"TractiveCurve", "\"Tractive\""}}}}});
    b.compounds.push_back({"Missing curve", 0, {{"ALL:", {{"LatCurve", "\"Lateral\""}, {"BrakingCurve", "\"Nope\""}}}}});
    brand_.Load(Write("Fixture.tbc", tbc::TbcText(b)).c_str());
    return brand_;
  }

  TireBrand brand_;
};

TEST_F(TyreFitTest, FixtureCompound) {
  const TireBrand& brand = FixtureBrand();
  ASSERT_EQ(TakeTrace(), "");
  struct Case {
    int halfRate;
    double rate, floor, damper;
  };
  for (const Case& c : {Case{0, 200000.0, 16.0, 500.0}, Case{1, 0.9200000166893005 * 200000.0, 20.0, 0.9200000166893005 * 500.0}}) {
    SCOPED_TRACE(c.halfRate);
    GetPlayerFile().drivingAids.halfRate.Set(c.halfRate);
    HDWheel w;
    w.setPressure = 150.0;
    double reference = -1.0;
    ASSERT_TRUE(FitTire(w, brand, 0, 2, 1.0, &reference));
    EXPECT_NEAR(w.verticalRate, c.rate, 1e-6);
    EXPECT_EQ(w.slipSpeedFloor, c.floor);
    EXPECT_EQ(w.inverseSlipSpeedFloor, 1.0 / c.floor);
    EXPECT_NEAR(w.tireDamper, c.damper, 1e-9);
    EXPECT_EQ(w.lobeLift, 0.0);  // no lobes
    EXPECT_EQ(w.inverseOptimumTemp, 0.0);
    EXPECT_EQ(w.tempGripLimit, DBL_MAX);
    EXPECT_EQ(w.heating[0], TireWheelData().heating1);  // no "TireHeatMult"
    const double value = w.latCurve->Evaluate(1.0, 0.0001);
    EXPECT_DOUBLE_EQ(w.inverseLatStiffness, 0.0001 / value);
    EXPECT_DOUBLE_EQ(w.heating[1], TireWheelData().heating2 * w.inverseLatStiffness);
    EXPECT_DOUBLE_EQ(w.wearRate, TireWheelData().wearRate * w.inverseLatStiffness);
    EXPECT_EQ(w.pressure, 150.0);
    EXPECT_EQ(w.treadTemps[1], 20.0 + 273.16);
    EXPECT_EQ(w.gasTemp, 20.0 + 273.16);
    EXPECT_DOUBLE_EQ(w.pressurePerKelvin, 150.0 / (20.0 + 273.16));
    EXPECT_EQ(w.treadState, 1.0);
    EXPECT_EQ(w.camberScale, M_PI / 2 / (95 * M_PI / 180));
    EXPECT_DOUBLE_EQ(w.camberLongFactor, 0.5 * 2 / M_PI);
    EXPECT_EQ(reference, 0.0);  // no terrain materials
  }
  EXPECT_TRUE(Has(TakeTrace(), "Tire optimum camber angle should be less than 90 degrees"));

  // The current scene's heat multiplier and the grip multiplier.
  GetGameDatabase().Clear();
  ASSERT_TRUE(GetGameDatabase().Load(
      Write("heat.gdb", "SeasonRaces\n{\n  Oval\n  {\n    TireHeatMult=1.5\n  }\n}\n").c_str()));
  ASSERT_EQ(GetSceneList().LoadFrom(VORTREK_DEMO_PATH("/Tracks/")), 1);
  ASSERT_TRUE(GetSceneList().SelectByName("Oval"));
  HDWheel w;
  ASSERT_TRUE(FitTire(w, brand, 0, 0, 1.2, nullptr));
  EXPECT_DOUBLE_EQ(w.dryLatGrip, 1.3 * 1.2);
  EXPECT_DOUBLE_EQ(w.latWetLoss, (1.3 - 1.0) * 1.2);
  EXPECT_DOUBLE_EQ(w.dryLongGripCopy, 1.3 * 1.2);
  EXPECT_DOUBLE_EQ(w.heating[0], TireWheelData().heating1 * 1.5);

  // A missing curve is traced and left null; a compound the brand lacks changes nothing.
  ASSERT_TRUE(FitTire(w, brand, 1, 3, 1.0, nullptr));
  EXPECT_TRUE(Has(TakeTrace(), "Could not find one of tire slip curves Lateral/Nope/"));
  EXPECT_EQ(w.brakingCurve, nullptr);
  EXPECT_NE(w.latCurve, nullptr);
  EXPECT_FALSE(FitTire(w, brand, 2, 3, 1.0, nullptr));
  EXPECT_TRUE(Has(TakeTrace(), "Tire brand doesn't have compound index 2"));
}

TEST_F(TyreFitTest, DemoTyreWetReferenceAndTyreChange) {
  TireBrand demo;
  demo.Load((std::string(VORTREK_DEMO_DIR) + "/" + demo_tyres::kFolder + demo_tyres::kFile).c_str());
  TerrainMaterial best, other;
  best.dryGrip = 1.0f;
  best.wetGripLoss = 0.25f;
  other.dryGrip = 0.8f;
  other.wetGripLoss = 0.1f;
  GetSpecialFX().GetTerrainMaterials().Add(other);
  GetSpecialFX().GetTerrainMaterials().Add(best);
  GetPlayerFile().drivingAids.halfRate.Set(0);
  HDWheel w;
  w.setPressure = 175.0;
  double reference = 0.0;
  ASSERT_TRUE(FitTire(w, demo, 0, 1, 1.1, &reference));
  EXPECT_EQ(TakeTrace(), "");
  // At its starting temperature the gas gives the cold rate, not the hot GetSpringRate.
  EXPECT_DOUBLE_EQ(w.verticalRate, 175.0 * 1000 + 130000);
  EXPECT_LT(w.verticalRate, demo.compounds[0].GetSpringRate(demo.compounds[0].wheels[1], 175.0));
  // The wear rate takes the track's factor and the profile's option of the game mode.
  GetSpecialFX().PlayerTireWear = 2.0f;
  GetPlayerFile().game.tireWearMultiplier[GetPlayerFile().game.settingsType.Get()].Set(3);
  ASSERT_TRUE(FitTire(w, demo, 0, 1, 1.1, &reference));
  EXPECT_DOUBLE_EQ(w.wearRate, TireWheelData().wearRate * 2.0 * 3.0 * w.inverseLatStiffness);
  const double ratio = (demo_tyres::kWetLatLong[0] + demo_tyres::kWetLatLong[1]) /
                       (demo_tyres::kDryLatLong[0] + demo_tyres::kDryLatLong[1]);
  EXPECT_NEAR(reference, 0.75 * ratio, 1e-7);

  // A tyre change: the wheel again from its starting temperature and the new set pressure.
  w.gasTemp = 400.0;
  w.treadTemps[0] = 380.0;
  w.pressure = 210.0;
  w.setPressure = 160.0;
  ASSERT_TRUE(FitTire(w, demo, 0, 1, 1.1, &reference));
  EXPECT_EQ(w.treadTemps[0], demo_tyres::kStartingTemp + 273.16);
  EXPECT_EQ(w.gasTemp, demo_tyres::kStartingTemp + 273.16);
  EXPECT_DOUBLE_EQ(w.pressure, 160.0);
  EXPECT_DOUBLE_EQ(w.verticalRate, 160.0 * 1000 + 130000);
}

// The bumped height skips the sines of a material without bumps; every result must be the
// bits of the height plus the bump, the sign of a zero height included.
TEST(BumpedHeight, SameBitsAsTheHeightPlusTheBump) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    float amplitude, frequency;
    double height, x, z;
  };
  const Case cases[] = {
      {0.0f, 2.0f, 1.25, 3.0, -7.0},     // no bumps: the height as it was
      {0.0f, 2.0f, 0.0, -3.0, 7.0},      // +0 stays +0
      {0.0f, 2.0f, -0.0, 3.0, 7.0},      // -0 plus +0: +0
      {0.0f, 2.0f, -0.0, -1.0, -2.0},    // -0 plus -0: -0
      {-0.0f, 2.0f, -0.0, 1.0, 2.0},     // a negative zero amplitude
      {0.0f, 2.0f, 5.0, inf, 0.0},       // the sine of an infinity: NaN
      {0.0f, NAN, 5.0, 1.0, 1.0},        // a frequency that is not a number
      {0.015f, 3.0f, 0.5, 12.3, -4.56},  // with bumps
      {0.015f, 3.0f, -0.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    TerrainMaterial m;
    m.bumpAmplitude = c.amplitude;
    m.bumpFrequency = c.frequency;
    const double expected = c.height + TerrainBump(&m, c.x, c.z);
    const double got = BumpedHeight(&m, c.height, c.x, c.z);
    EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(expected))
        << c.amplitude << " " << c.height << " " << c.x << " " << c.z;
  }
  EXPECT_EQ(std::bit_cast<uint64_t>(BumpedHeight(nullptr, -0.0, 1.0, 1.0)), std::bit_cast<uint64_t>(-0.0 + 0.0));
}

}  // namespace

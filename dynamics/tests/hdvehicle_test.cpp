// The full car model built from car files: build settings, the driving aids, the career
// multipliers, aero damage, the operations on the model, detached wheels and the wheel-body
// alignment, refused builds, the garage hand-over and tyre changes.
#include "dynamics/hdvehicle.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dynamics/body_math.h"
#include "dynamics/tests/multibody_test_support.h"
#include "dynamics/tests/tire_test_fixture.h"
#include "player/career.h"
#include "player/career_season.h"
#include "player/plrfile.h"
#include "presentation/vehgfx.h"
#include "replay/data_logger.h"
#include "shell/call_log.h"
#include "shell/config.h"
#include "shell/force_feedback.h"
#include "tests/unit_support/test_files.h"
#include "tools/lib/demo_car.h"
#include "tools/lib/demo_car_model.h"
#include "tools/lib/demo_car_physics.h"
#include "tools/lib/demo_tyres.h"
#include "tools/lib/tbc_writer.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_description.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCareerMode = 8;
constexpr int kMultiplayerMode = 5;

void Replace(std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// Aero values of the fixture car (the demo stock car has neither wings nor fender aero).
void AddAero(std::string& hdv) {
  Replace(hdv, "[LEFTFENDER]\n",
          "[LEFTFENDER]\nFenderCenter=(0.8,0.5,0)\nFenderDragParams=(0.05,0.01,0.002)\n"
          "FenderLiftParams=(-0.1,0.02,0.003)\n");
  Replace(hdv, "[RIGHTFENDER]\n",
          "[RIGHTFENDER]\nFenderCenter=(-0.8,0.5,0)\nFenderDragParams=(0.06,0.01,0.002)\n"
          "FenderLiftParams=(-0.12,0.02,0.003)\n");
  Replace(hdv, "[BODYAERO]\n",
          "[FRONTWING]\nFWDragParams=(0.1,0.01,0.001)\nFWLiftParams=(-0.4,-0.02,0.001)\n"
          "FWRange=(0,1,10)\nFWSetting=3\n\n"
          "[REARWING]\nRWDragParams=(0.2,0.02,0.0005)\nRWLiftParams=(-0.8,-0.05,0.002)\n"
          "RWRange=(0,1,10)\nRWSetting=4\n\n"
          "[BODYAERO]\nBodyDragHeightAvg=0.3\nBodyDragHeightDiff=0.2\nRadiatorDrag=0.05\n"
          "RadiatorLift=0.01\nBrakeDuctDrag=0.03\nBrakeDuctLift=0.02\n");
}

class HDVehicleTest : public TireTest {
 protected:
  void SetUp() override {
    TireTest::SetUp();
    GetPlayerFile().drivingAids.halfRate.Set(0);
    // The demo car's files beside the fixture's physics files.
    const std::string demo = std::string(VORTREK_DEMO_DIR) + "/Vehicles/Stock/";
    fs::create_directories(folder_ / "car");
    for (const auto& entry : fs::directory_iterator(demo)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("StockCar", 0) == 0) fs::copy_file(entry.path(), folder_ / ("car/" + name));
    }
    demoHdv_ = test_files::ReadText(demo + "StockCar.hdv");
    setup_ = demo + "Oval.race.svm";
    // The small model without a rear axle, and the same with its main body renamed.
    std::string model = demo_car::FourCornerModelText();
    Write("car/FourCorner.pm", model);
    for (size_t at; (at = model.find("\"body\"")) != std::string::npos;) model.replace(at, 6, "\"hull\"");
    Write("car/NoBody.pm", model);

    tbc::Brand fixture = demo_tyres::DemoBrand();
    fixture.curves.push_back({"Flat", 0.01, 1.0, {0.0, 0.0, 0.0, 0.0}});
    auto withCurve = [&](const char* name, const char* key, const char* curve) {
      tbc::Compound c = fixture.compounds[0];
      c.name = name;
      for (auto& [k, value] : c.blocks[0].keys) {
        if (k == key) value = std::string("\"") + curve + "\"";
      }
      return c;
    };
    const tbc::Compound missing = withCurve("Missing curve", "BrakingCurve", "Nope");
    const tbc::Compound flat = withCurve("Flat curve", "TractiveCurve", "Flat");
    fixture.compounds = {fixture.compounds[0], missing, flat};
    Write("brands/DEMO.tbc", tbc::TbcText(demo_tyres::DemoBrand()));
    Write("brands/FIX.tbc", tbc::TbcText(fixture));
    GetTireManager().LoadFrom(folder_ / "brands");
    ASSERT_NE(GetTireManager().FindBrand("FIX"), nullptr);
    TakeTrace();  // the flat curve's own refusal
  }

  void TearDown() override {
    GetHDVehicle().Reset();
    GetTireManager().FreeAll();
    PlayerFile& profile = GetPlayerFile();
    profile.drivingAids.halfRate.Reset();
    profile.game.settingsType.Reset();
    profile.multiplayer.multiAllowedAids.Reset();
    profile.drivingAids.autoLift.Reset();
    profile.drivingAids.autoBlip.Reset();
    profile.drivingAids.speedSensitiveSteering.Reset();
    for (int i = 0; i < PlayerFile::kDrivingAids; ++i) profile.SetDrivingAid(i, 0);
    GetCareer().SetCarMultipliers(nullptr);
    TireTest::TearDown();
  }

  // Writes the car's physics file, changed by `edit`, and returns its path.
  std::string Car(const std::function<void(std::string&)>& edit = {}) {
    std::string hdv = demoHdv_;
    if (edit) edit(hdv);
    return Write("car/Fixture.hdv", hdv);
  }
  bool Build(const std::string& hdv, const std::string& setup) {
    return GetHDVehicle().Build(owner_, hdv.c_str(), setup.c_str());
  }
  bool Build(const std::string& hdv) { return Build(hdv, setup_); }
  bool BuildDemo() { return Build(Car()); }

  std::string demoHdv_;
  std::string setup_;
  Vehicle owner_;
  mbtest::ModelFolder models_;
  mbtest::ScopedGains gains_{GetMultiBodyGains().kp, GetMultiBodyGains().kd};
};

TEST_F(HDVehicleTest, BuildSettingsFollowHalfRate) {
  struct Case {
    int halfRate;
    double tick, kp, kd;
  };
  for (const Case& c : {Case{0, 1.0 / 320, 65536.0, 512.0}, Case{1, 1.0 / 160, 16384.0, 256.0}}) {
    SCOPED_TRACE(c.halfRate);
    GetPlayerFile().drivingAids.halfRate.Set(c.halfRate);
    GetMultiBodyGains() = {1.0, 1.0};
    ASSERT_TRUE(BuildDemo());
    HDVehicle& car = GetHDVehicle();
    EXPECT_EQ(car.GetTickLength(), c.tick);
    EXPECT_EQ(car.GetTime(), 0.0);
    EXPECT_EQ(GetMultiBodyGains().kp, c.kp);
    EXPECT_EQ(GetMultiBodyGains().kd, c.kd);
    EXPECT_EQ(car.GetOwner(), &owner_);
  }
  EXPECT_EQ(TakeTrace(), "");
  EXPECT_FALSE(models_.HasErrorFile());
}

TEST_F(HDVehicleTest, TheDemoCarBindsItsBodiesAndFitsItsTyres) {
  ASSERT_TRUE(BuildDemo());
  HDVehicle& car = GetHDVehicle();
  EXPECT_EQ(car.GetBoundBodyCount(), 10);
  ASSERT_NE(car.GetChassis(), nullptr);
  EXPECT_EQ(car.GetChassis()->GetName(), "BODY");
  EXPECT_NE(car.GetRearAxle(), nullptr);
  EXPECT_NE(car.GetFuelTank(), nullptr);
  EXPECT_NE(car.GetHeadBody(), nullptr);
  for (int side = 0; side < 2; ++side) {
    ASSERT_NE(car.GetSteeringEnd(side), nullptr);
    // The chassis end of the steering bar: one of the chassis' own bar points.
    bool onChassis = false;
    for (int i = 0; i < car.GetChassis()->GetBarCount(); ++i) onChassis |= car.GetChassis()->GetBar(i) == car.GetSteeringEnd(side);
    EXPECT_TRUE(onChassis) << side;
  }
  for (int c = 0; c < HDVehicle::kWheels; ++c) {
    const HDWheel& w = car.GetWheel(c);
    EXPECT_EQ(w.corner, c);
    EXPECT_NE(w.wheelBody, nullptr);
    EXPECT_EQ(w.spindleBody != nullptr, c < 2);
    EXPECT_NE(w.latCurve, nullptr);
    // 175 kPa with the gas at its starting temperature: the rate of the set pressure.
    EXPECT_EQ(w.setPressure, 175.0);
    EXPECT_DOUBLE_EQ(w.pressure, 175.0);
    EXPECT_DOUBLE_EQ(w.verticalRate, 175.0 * 1000.0 + 130000.0);
  }
  EXPECT_EQ(car.GetTireBrand(), GetTireManager().FindBrand("DEMO"));
  EXPECT_EQ(car.GetCompoundIndex(), 0);
  // The pose's reference point is the car's centre of gravity.
  EXPECT_NEAR(Length(car.GetReferencePosition() - car.GetCentreOfGravity()), 0.0, 1e-12);
  EXPECT_EQ(TakeTrace(), "");
}

TEST_F(HDVehicleTest, StaticPlacementOfTheDemoCar) {
  ASSERT_TRUE(BuildDemo());
  HDVehicle& car = GetHDVehicle();
  MultiBody& model = car.GetModel();
  namespace dc = demo_car_physics;
  VehicleDescription description;
  VehicleSetup setup;
  description.Load(Car().c_str(), setup, VehicleDescription::kVehicleFile);
  description.Load(setup_.c_str(), setup, VehicleDescription::kSetupFile);
  // Masses: the main body takes what the other bodies (the head aside, the tank empty)
  // leave; the tank holds one step below the chosen litres.
  const VehicleSetupValue& fuelSetting = setup.general[VehicleSetup::kFuel];
  const double fuel = fuelSetting.minimum + (fuelSetting.index - 1) * fuelSetting.step;
  EXPECT_DOUBLE_EQ(car.GetChassis()->mass, dc::kMass - (4 * 25.0 + 2 * 15.0 + 70.0 + 1.0));
  EXPECT_EQ(car.GetChassis()->mass, 1344.0);
  EXPECT_DOUBLE_EQ(car.GetFuelTank()->mass, fuel * 0.726 + 1.0);
  // The whole car's centre of gravity (the head aside) on the setup's target.
  double total = 0.0;
  Vec3d moment;
  for (int i = 0; i < model.GetBodyCount(); ++i) {
    const PhysicsBody& b = *model.GetBody(i);
    if (&b == car.GetHeadBody()) continue;
    total += b.mass;
    moment = moment + b.position * b.mass;
  }
  EXPECT_DOUBLE_EQ(total, dc::kMass + fuel * 0.726);
  const Vec3d cg = car.GetCentreOfGravity();
  // The centre of gravity before the settle moved the wheels and axle down.
  double unsprungDrop = 0.0;
  for (int c = 0; c < 4; ++c) {
    const HDWheel& w = car.GetWheel(c);
    unsprungDrop += w.staticDeflection * (w.wheelBody->mass + (w.spindleBody != nullptr ? w.spindleBody->mass : 0.0));
  }
  unsprungDrop += 0.5 * (car.GetWheel(2).staticDeflection + car.GetWheel(3).staticDeflection) * car.GetRearAxle()->mass;
  const Vec3d mean = moment * (1.0 / total);
  EXPECT_NEAR(mean.x, cg.x, 1e-9);
  EXPECT_NEAR(mean.z, cg.z, 1e-9);
  EXPECT_NEAR(mean.y + unsprungDrop / total, cg.y, 1e-9);
  EXPECT_NEAR(cg.y, car.GetFloorHeight() + dc::kCGHeight, 1e-12);
  const Vec3d fl = car.GetModelWheelCentre(0), fr = car.GetModelWheelCentre(1), rl = car.GetModelWheelCentre(2),
              rr = car.GetModelWheelCentre(3);
  EXPECT_NEAR(cg.x, 0.5 * (fl.x + rl.x) + (0.5 * (fr.x + rr.x) - 0.5 * (fl.x + rl.x)) * 0.45, 1e-9);
  EXPECT_NEAR(cg.z, 0.5 * (fl.z + fr.z) + (0.5 * (rl.z + rr.z) - 0.5 * (fl.z + fr.z)) * 0.48, 1e-9);

  // Corner loads of the sprung weight, 48 % rear and 45 % right.
  const double weight = (car.GetChassis()->mass + car.GetFuelTank()->mass) * 9.81;
  const double loads[4] = {weight * 0.52 * 0.55, weight * 0.45 * 0.52, weight * 0.48 * 0.55, weight * 0.45 * 0.48};
  double sum = 0.0, unsprung = 0.0;
  for (int c = 0; c < 4; ++c) {
    const HDWheel& w = car.GetWheel(c);
    EXPECT_NEAR(w.cornerLoad, loads[c], 1e-6) << c;
    sum += w.cornerLoad;
    unsprung += w.unsprungMass * 9.81;
    EXPECT_DOUBLE_EQ(w.staticDeflection, (w.unsprungMass * 9.81 + w.cornerLoad) / w.staticTyreRate) << c;
    EXPECT_EQ(w.axleWheel, c >= 2) << c;
    EXPECT_EQ(w.unsprungMass, c < 2 ? 40.0 : 25.0 + 35.0) << c;
  }
  EXPECT_NEAR(sum, weight, 1e-6);
  EXPECT_NEAR(sum + unsprung, (dc::kMass + fuel * 0.726) * 9.81, 1e-6);

  // The frame: the graphics' floor (answered from the model file until the meshes are read)
  // is the meshes' floor, and the front wheels move by their static deflection only.
  EXPECT_NEAR(owner_.GetGraphics().GetFloorHeight(), demo_car::kBodyBottom, 0.001);
  for (int c = 0; c < 2; ++c) {
    EXPECT_NEAR(car.GetWheel(c).wheelBody->position.y, demo_car::Wheels()[c].hub.y - car.GetWheel(c).staticDeflection,
                0.001);
    EXPECT_NEAR(car.GetWheel(c).wheelBody->position.y, car.GetModelWheelCentre(c).y - car.GetWheel(c).staticDeflection,
                1e-6);
  }
  // The geometry signature over the model's wheel centres.
  float signature = 0.0f;
  const float lateral[4] = {static_cast<float>(fl.x), static_cast<float>(fr.x), static_cast<float>(rl.x),
                            static_cast<float>(rr.x)};
  const float along[4] = {static_cast<float>(fl.z), static_cast<float>(fr.z), static_cast<float>(rl.z),
                          static_cast<float>(rr.z)};
  const float factors[4][2] = {{1.13f, 1.31f}, {2.13f, 2.31f}, {3.13f, 3.31f}, {4.13f, 4.31f}};
  for (int c = 0; c < 4; ++c) signature += lateral[c] * factors[c][0] + along[c] * factors[c][1];
  EXPECT_EQ(car.GetGeometrySignature(), signature);
  // Every inertia component positive, no trace.
  EXPECT_GT(car.GetChassis()->inertia.x, 0.0);
  EXPECT_GT(car.GetChassis()->inertia.y, 0.0);
  EXPECT_GT(car.GetChassis()->inertia.z, 0.0);
  // The links: four per front corner, a kingpin kept, the steering lever finite; the bars'
  // rest lengths are those of the placed pose.
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(car.GetWheel(c).hasKingpin, 1) << c;
    EXPECT_GT(car.GetWheel(c).upperBallJoint.y, car.GetWheel(c).lowerBallJoint.y) << c;
    EXPECT_TRUE(std::isfinite(car.GetWheel(c).steeringLever)) << c;
  }
  for (int i = 0; i < model.GetBarCount(); ++i) {
    const MultiBodyBar& b = *model.GetBar(i);
    const double length = Length(HDVehicle::BodyToWorld(*b.posBody, b.posPoint->local) -
                                 HDVehicle::BodyToWorld(*b.negBody, b.negPoint->local));
    EXPECT_NEAR(b.posPoint->restLength, length, 1e-12) << b.name;
  }
  for (int i = 0; i < model.GetJointCount(); ++i) {
    const MultiBodyJoint& j = *model.GetJoint(i);
    EXPECT_NEAR(Length(HDVehicle::BodyToWorld(*j.posBody, j.posPoint->local) -
                       HDVehicle::BodyToWorld(*j.negBody, j.negPoint->local)), 0.0, 1e-12) << j.name;
  }
  EXPECT_EQ(TakeTrace(), "");

  // The physics file's own setup: 67 litres in the tank.
  ASSERT_TRUE(Build(Car(), ""));
  EXPECT_NEAR(car.GetFuelTank()->mass, 49.642, 1e-12);
  const double full[4] = {3910.0, 3199.0, 3609.0, 2953.0};
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(car.GetWheel(c).cornerLoad, full[c], 1.0) << c;
  // About 12.9 mm front left at the tyre's rate.
  EXPECT_NEAR(car.GetWheel(0).staticDeflection, 0.0129, 0.0005);
}

TEST_F(HDVehicleTest, PlacementEdgeCases) {
  HDVehicle& car = GetHDVehicle();
  const std::string svm = test_files::ReadText(setup_);
  auto setupWith = [&](const std::string& from, const std::string& to) {
    std::string text = svm;
    for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    return Write("car/Edge.svm", text);
  };
  // Overrides 0: the wheels keep the model's places (the demo's are symmetric already).
  ASSERT_TRUE(BuildDemo());
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(car.GetWheel(c).wheelBody->position.x, car.GetModelWheelCentre(c).x) << c;
    EXPECT_EQ(car.GetWheel(c).wheelBody->position.z, car.GetModelWheelCentre(c).z) << c;
  }
  const double halfTrack = car.GetModelWheelCentre(0).x;
  const double wheelBase = car.GetModelWheelCentre(2).z - car.GetModelWheelCentre(0).z;
  // A track override moves both wheels of the axle by half the change; a wheelbase override
  // moves the side's front and rear wheel.
  ASSERT_TRUE(Build(Car([&](std::string& t) {
    Replace(t, "FrontWheelTrack=0", "FrontWheelTrack=" + std::to_string(2 * halfTrack + 0.02));
    Replace(t, "LeftWheelBase=0", "LeftWheelBase=" + std::to_string(wheelBase + 0.1));
  })));
  EXPECT_NEAR(car.GetWheel(0).wheelBody->position.x, halfTrack + 0.01, 1e-6);
  EXPECT_NEAR(car.GetWheel(1).wheelBody->position.x, -halfTrack - 0.01, 1e-6);
  EXPECT_NEAR(car.GetWheel(0).wheelBody->position.z, car.GetModelWheelCentre(0).z - 0.05, 1e-6);
  EXPECT_NEAR(car.GetWheel(2).wheelBody->position.z, car.GetModelWheelCentre(2).z + 0.05, 1e-6);
  EXPECT_NEAR(car.GetWheel(3).wheelBody->position.z, car.GetModelWheelCentre(3).z, 1e-12);

  // Without the averaging, a front track of 1.6 with the graphics' front wheels at 0.82 and
  // -0.76 spreads them to 0.83 and -0.77.
  VehicleGraphics& graphics = owner_.GetGraphics();
  const Vec3f left = graphics.GetWheelCentre(0), right = graphics.GetWheelCentre(1);
  graphics.SetWheelCentre(0, Vec3f(0.82f, left.y, left.z));
  graphics.SetWheelCentre(1, Vec3f(-0.76f, right.y, right.z));
  ASSERT_TRUE(Build(Car([&](std::string& t) {
    Replace(t, "AlignWheels=1", "AlignWheels=0");
    Replace(t, "FrontWheelTrack=0", "FrontWheelTrack=1.6");
  })));
  EXPECT_NEAR(car.GetWheel(0).wheelBody->position.x, 0.83, 1e-6);
  EXPECT_NEAR(car.GetWheel(1).wheelBody->position.x, -0.77, 1e-6);
  graphics.SetWheelCentre(0, left);
  graphics.SetWheelCentre(1, right);

  // Fuel index 0: one step below the minimum, held at empty.
  ASSERT_TRUE(Build(Car(), setupWith("FuelSetting=50", "FuelSetting=0")));
  EXPECT_EQ(car.GetFuelTank()->mass, 1.0);

  // The half-rate aid: softer springs, less damping and extra damping from the lift
  // estimate; without it none.
  for (int halfRate : {0, 1}) {
    GetPlayerFile().drivingAids.halfRate.Set(halfRate);
    ASSERT_TRUE(Build(Car(AddAero)));
    EXPECT_EQ(car.GetSpringFactor(), halfRate ? 0.875 : 1.0);
    EXPECT_EQ(car.GetDamperFactor(), halfRate ? 0.9 : 1.0);
    EXPECT_NE(car.GetLiftEstimate(), 0.0f);
    for (int axle = 0; axle < 2; ++axle) EXPECT_EQ(car.GetExtraDamping(axle) != 0.0, halfRate == 1) << axle;
  }
  GetPlayerFile().drivingAids.halfRate.Set(0);
  // Each spring's free length: its settled length plus its compression under the load.
  for (int c = 0; c < 4; ++c) {
    const HDWheel& w = car.GetWheel(c);
    EXPECT_GT(w.wheelRate, 0.0) << c;
    EXPECT_NEAR(w.staticCompression * w.wheelRate, w.cornerLoad, 1e-6) << c;
    if (c != 2) {
      EXPECT_DOUBLE_EQ(w.suspension.referenceTravel, w.springLength + w.staticCompression) << c;
    }
    EXPECT_EQ(w.brakeTemp, 293.16) << c;
  }

  // Toe-in turns both front wheels' fronts toward the centre line; negative camber tilts
  // their tops inward.
  std::string aligned = svm;
  Replace(aligned, "FrontToeInSetting=4", "FrontToeInSetting=8");
  for (size_t at; (at = aligned.find("CamberSetting=12")) != std::string::npos;) aligned.replace(at, 16, "CamberSetting=4");
  ASSERT_TRUE(Build(Car(), Write("car/Aligned.svm", aligned)));
  for (int c = 0; c < 2; ++c) {
    HDWheel& w = car.GetWheel(c);
    EXPECT_EQ(w.useCornerRotation, 1);
    w.rotationAngle = 0.0;
    car.AlignWheelBody(c, w.spindleBody);
    const Mat3d body = car.GetChassis()->orientation;
    const Vec3d forward = HDVehicle::TransposedTimes(body, w.wheelBody->orientation.Column(2) * -1.0);
    const Vec3d top = HDVehicle::TransposedTimes(body, w.wheelBody->orientation.Column(1));
    const double inward = c == 0 ? -1.0 : 1.0;  // the left wheel's centre line lies towards -x
    EXPECT_GT(forward.x * inward, 0.0) << c;
    EXPECT_GT(top.x * inward, 0.0) << c;
  }

  // Caster: the upper arm's outer points move aft by d, the lower arm's forward by d, with
  // d = (tan c x (upper - lower ball joint height) - (their fore-aft difference)) / 2.
  auto outer = [&](const char* bar) {
    const MultiBodyBar* b = car.GetModel().FindBar(bar);
    return b->posBody == car.GetWheel(0).spindleBody ? b->posPoint->local : b->negPoint->local;
  };
  ASSERT_TRUE(Build(Car(), setupWith("LeftCasterSetting=6", "LeftCasterSetting=0")));
  const Vec3d upper0 = outer("fl_fore_upper"), lower0 = outer("fl_aft_lower");
  const double rise = car.GetWheel(0).upperBallJoint.y - car.GetWheel(0).lowerBallJoint.y;
  const double along = car.GetWheel(0).upperBallJoint.z - car.GetWheel(0).lowerBallJoint.z;
  ASSERT_TRUE(Build(Car(), setupWith("LeftCasterSetting=6", "LeftCasterSetting=4")));
  const double d = (std::tan(2.0 * 0.017453292519943295) * rise - along) * 0.5;
  EXPECT_GT(d, 0.0);
  // The spindle frame is the car's (the spindle is not turned), so z is fore-aft.
  EXPECT_NEAR(outer("fl_fore_upper").z - upper0.z, d, 1e-9);
  EXPECT_NEAR(outer("fl_aft_lower").z - lower0.z, -d, 1e-9);
  EXPECT_NEAR(outer("fl_fore_upper").y, upper0.y, 1e-12);

  // A front corner with three links: traced once, built, that wheel without a kingpin.
  std::string model = test_files::ReadText((folder_ / "car/StockCar.pm"));
  const size_t at = model.find("[BAR]\nname=\"fl_aft_lower\"");
  ASSERT_NE(at, std::string::npos);
  model.erase(at, model.find("\n\n", at) + 2 - at);
  Write("car/ThreeLinks.pm", model);
  TakeTrace();
  ASSERT_TRUE(Build(Car([](std::string& t) {
    Replace(t, "PhysicalModelFile=\"StockCar\"", "PhysicalModelFile=\"ThreeLinks\"");
  })));
  const std::string trace = TakeTrace();
  EXPECT_EQ(trace, "vortrek: Sorry, only support independent 5-link front suspensions right now\n");
  EXPECT_EQ(car.GetWheel(0).hasKingpin, 0);
  EXPECT_EQ(car.GetWheel(0).steeringLever, 0.0);
  EXPECT_EQ(car.GetWheel(1).hasKingpin, 1);
}

TEST_F(HDVehicleTest, BuildingTwiceGivesTheSameModel) {
  HDVehicle& car = GetHDVehicle();
  auto state = [&] {
    std::vector<double> v;
    MultiBody& model = car.GetModel();
    for (int i = 0; i < model.GetBodyCount(); ++i) {
      const PhysicsBody& b = *model.GetBody(i);
      v.insert(v.end(), {b.position.x, b.position.y, b.position.z, b.mass, b.inertia.x, b.inertia.y, b.inertia.z});
      v.insert(v.end(), std::begin(b.orientation.m), std::end(b.orientation.m));
    }
    for (int i = 0; i < model.GetBarCount(); ++i) v.push_back(model.GetBar(i)->posPoint->restLength);
    for (int c = 0; c < 4; ++c) {
      const HDWheel& w = car.GetWheel(c);
      v.insert(v.end(), {w.cornerLoad, w.staticDeflection, w.wheelRate, w.suspension.referenceTravel,
                         w.suspension.damper.springRate, w.steeringLever, w.verticalRate});
    }
    v.push_back(car.GetGeometrySignature());
    v.push_back(car.GetSettledHeadOffset().y);
    return v;
  };
  GetCallLog().SetEnabled(true);
  GetCallLog().Clear();
  ASSERT_TRUE(BuildDemo());
  const std::vector<double> first = state();
  // The build's steps in their order.
  std::vector<std::string> steps;
  for (const CallLogEntry& e : GetCallLog().Entries()) steps.push_back(CallLog::Format(e));
  GetCallLog().SetEnabled(false);
  GetCallLog().Clear();
  const std::vector<std::string> expected = {
      "HDVehicle::BuildSettings", "HDVehicle::CareerMultipliers", "HDVehicle::ReadFiles", "HDVehicle::BindParts",
      "HDVehicle::Assemble",      "HDVehicle::SetupWheels",       "HDVehicle::RefreshDrivingAids",
      "HDVehicle::PlaceHead"};
  EXPECT_EQ(steps, expected);
  ASSERT_TRUE(BuildDemo());
  EXPECT_TRUE(state() == first);
  // The body offset goes to the car's graphics for drawing.
  EXPECT_EQ(owner_.GetGraphics().GetBodyOffset().y, static_cast<float>(car.GetBodyOffset().y));
}

TEST_F(HDVehicleTest, DrivingAidsFromTheProfile) {
  ASSERT_TRUE(BuildDemo());
  HDVehicle& car = GetHDVehicle();
  PlayerFile& profile = GetPlayerFile();
  using A = HDVehicle::Aid;
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> profileAids;
    int mode;
    int allowedMask;
    std::vector<std::pair<int, int>> expected;
  };
  const Case kCases[] = {
      {"copied", {{A::kThrottleControl, 2}, {A::kSpinRecovery, 1}, {A::kAutopit, 1}}, 0, 0,
       {{A::kThrottleControl, 2}, {A::kSpinRecovery, 1}, {A::kAutopit, 1}, {A::kAntilockBrakes, 0}}},
      {"disallowed online", {{A::kThrottleControl, 2}, {A::kSteeringHelp, 1}}, kMultiplayerMode, ~(1 << A::kThrottleControl),
       {{A::kThrottleControl, 0}, {A::kSteeringHelp, 1}}},
      {"stability control", {{A::kStabilityControl, 1}}, 0, 0, {{A::kAntilockBrakes, 2}, {A::kStabilityControl, 1}}},
      {"brake help", {{A::kBrakeHelp, 1}, {A::kAntilockBrakes, 1}}, 0, 0, {{A::kAntilockBrakes, 2}}},
      {"disallowed stability control forces nothing", {{A::kStabilityControl, 1}}, kMultiplayerMode,
       ~(1 << A::kStabilityControl), {{A::kAntilockBrakes, 0}, {A::kStabilityControl, 0}}},
      {"shift mode", {{A::kShiftMode, 3}}, 0, 0, {{A::kAutoClutch, 1}, {A::kShiftMode, 3}}},
      {"no shift mode", {{A::kShiftMode, 0}}, 0, 0, {{A::kAutoClutch, 0}}},
  };
  for (const Case& c : kCases) {
    for (int i = 0; i < PlayerFile::kDrivingAids; ++i) profile.SetDrivingAid(i, 0);
    for (auto [aid, value] : c.profileAids) profile.SetDrivingAid(aid, value);
    profile.game.settingsType.Set(c.mode);
    profile.multiplayer.multiAllowedAids.Set(c.allowedMask);
    car.RefreshDrivingAids();
    for (auto [aid, value] : c.expected) EXPECT_EQ(car.GetAid(aid), value) << c.what << " aid " << aid;
  }

  for (int lift = 0; lift < 2; ++lift) {
    for (int blip = 0; blip < 2; ++blip) {
      profile.drivingAids.autoLift.Set(lift != 0);
      profile.drivingAids.autoBlip.Set(blip != 0);
      car.RefreshDrivingAids();
      EXPECT_EQ(car.GetShiftAssist(), lift + 2 * blip);
    }
  }
  profile.drivingAids.speedSensitiveSteering.Set(0.6f);
  car.RefreshDrivingAids();
  EXPECT_EQ(car.GetSpeedSensitiveFactor(), static_cast<double>(0.6f) * 0.925);
}

TEST_F(HDVehicleTest, CareerMultipliersOnlyInCareerMode) {
  const std::string hdv = Car(AddAero);
  const float supplied[6] = {1.1f, 2.0f, 1.5f, 1.3f, 1.0f, 1.0f};
  GetCareer().SetCarMultipliers(supplied);
  HDVehicle& car = GetHDVehicle();

  // Outside career mode: all 1.0, the values as the files give them.
  ASSERT_TRUE(Build(hdv));
  for (int i = 0; i < HDVehicle::kCareerMultipliers; ++i) EXPECT_EQ(car.GetCareerMultiplier(i), 1.0) << i;
  const HDWingAero front = car.GetFrontWing(), rear = car.GetRearWing();
  const HDRadiatorAero radiator = car.GetRadiator();
  const HDBodyAero body = car.GetBodyAero();
  const AeroElement fender = car.GetFender(0);
  const std::vector<HDVehicle::TorquePair> torque = car.GetTorqueTable();
  EXPECT_EQ(front.lift[0], -0.4);
  EXPECT_EQ(front.drag[1], 0.01);
  EXPECT_EQ(rear.lift[1], -0.05);
  EXPECT_EQ(fender.lift[2], 0.003);
  EXPECT_EQ(body.dragHeight, 0.3);
  ASSERT_FALSE(torque.empty());
  VehicleDescription description;
  VehicleSetup setup;
  description.Load(hdv.c_str(), setup, VehicleDescription::kVehicleFile);
  double closed = 0.0, open = 0.0;
  description.engine.LookupTorque(5 * 32.0, &closed, &open);
  EXPECT_EQ(torque[5].first, static_cast<float>(closed));
  EXPECT_EQ(torque[5].second, static_cast<float>(open - closed));
  EXPECT_GE((torque.size() - 1) * 32.0, car.GetMaxEngineSpeed());

  // In career mode: the career's six values, drag halved, lift times 1.5.
  GetPlayerFile().game.settingsType.Set(kCareerMode);
  ASSERT_TRUE(Build(hdv));
  for (int i = 0; i < HDVehicle::kCareerMultipliers; ++i) EXPECT_EQ(car.GetCareerMultiplier(i), static_cast<double>(supplied[i])) << i;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(car.GetFrontWing().lift[i], front.lift[i] * 1.5) << i;
    EXPECT_EQ(car.GetFrontWing().drag[i], front.drag[i] / 2.0) << i;
    EXPECT_EQ(car.GetRearWing().lift[i], rear.lift[i] * 1.5) << i;
    EXPECT_EQ(car.GetRearWing().drag[i], rear.drag[i] / 2.0) << i;
    EXPECT_EQ(car.GetBodyAero().diffuserBase[i], body.diffuserBase[i] * 1.5) << i;
    EXPECT_EQ(car.GetFender(0).lift[i], fender.lift[i] * 1.5) << i;
    EXPECT_EQ(car.GetFender(0).drag[i], fender.drag[i] / 2.0) << i;
  }
  EXPECT_EQ(car.GetFender(1).lift[0], -0.12 * 1.5);
  EXPECT_EQ(car.GetFrontWing().currentLift, front.currentLift * 1.5);
  EXPECT_EQ(car.GetFrontWing().currentDrag, front.currentDrag / 2.0);
  EXPECT_EQ(car.GetRadiator().dragRate, radiator.dragRate / 2.0);
  EXPECT_EQ(car.GetRadiator().liftRate, radiator.liftRate * 1.5);
  EXPECT_EQ(car.GetBodyAero().dragBase, body.dragBase / 2.0);
  EXPECT_EQ(car.GetBodyAero().dragHeight, body.dragHeight / 2.0);
  EXPECT_EQ(car.GetBodyAero().dragRake, body.dragRake / 2.0);
  // Undamaged is undamaged whatever the multipliers.
  EXPECT_EQ(car.GetAeroDamage(), 0.0);
  // Torque shape and rev range 1.0: the torque table as the engine file gives it.
  EXPECT_EQ(car.GetTorqueTable(), torque);
}

TEST_F(HDVehicleTest, TheSeasonsPlayerCareerSuppliesItsCarsValues) {
  GetConfig().SetSeasonDir(VORTREK_DEMO_PATH("/Season04/"));
  CareerSeason& season = static_cast<CareerSeason&>(GetCareerSeason());
  season.Reset();
  ASSERT_TRUE(season.LoadGameData());
  auto player = std::make_unique<CareerParticipant>();
  player->IsPlayer = 1;
  player->career = CreateCareer(0);
  player->career->StartNewCareer();
  Career* career = static_cast<Career*>(player->career.get());
  season.AppendParticipant(std::move(player));
  ASSERT_EQ(&GetCareer(), career);

  const std::string hdv = Car(AddAero);
  HDVehicle& car = GetHDVehicle();
  ASSERT_TRUE(Build(hdv));
  const HDWingAero front = car.GetFrontWing();
  const HDBodyAero body = car.GetBodyAero();
  const std::vector<HDVehicle::TorquePair> torque = car.GetTorqueTable();

  // Research level 0 of the generated game data: every value 1.0, the car as outside a career.
  GetPlayerFile().game.settingsType.Set(kCareerMode);
  ASSERT_TRUE(Build(hdv));
  for (int i = 0; i < HDVehicle::kCareerMultipliers; ++i) EXPECT_EQ(car.GetCareerMultiplier(i), 1.0) << i;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(car.GetFrontWing().lift[i], front.lift[i]) << i;
    EXPECT_EQ(car.GetFrontWing().drag[i], front.drag[i]) << i;
  }
  EXPECT_EQ(car.GetBodyAero().dragBase, body.dragBase);
  EXPECT_EQ(car.GetTorqueTable(), torque);

  // A research level better than level 0 changes the car.
  career->SetResearchLevel(2, 5);
  ASSERT_TRUE(Build(hdv));
  EXPECT_GT(car.GetCareerMultiplier(1), 1.0);
  EXPECT_LT(car.GetBodyAero().dragBase, body.dragBase);

  // A research type without an entry for its level: the career supplies nothing and the
  // model keeps its own values.
  season.GetDatabase().Clear();
  season.GetDatabase().LoadText("ResearchResults\n{\n  Short\n  {\n    Level0\n    {\n      G = 1.2\n      D = 1.2\n"
                                "      F = 1.2\n      A = 1.2\n      T = 1.2\n      R = 1.2\n    }\n  }\n}\n",
                                "test.gdb");
  career->SetResearchLevel(0, 3);
  float values[Career::kCarValues];
  EXPECT_FALSE(career->GetCarMultipliers(values));
  ASSERT_TRUE(Build(hdv));
  for (int i = 0; i < HDVehicle::kCareerMultipliers; ++i) EXPECT_EQ(car.GetCareerMultiplier(i), 1.0) << i;
  season.Reset();
}

TEST_F(HDVehicleTest, TorqueReshapingOnAFixtureTable) {
  // Values 50 .. 20 at 0 .. 320 rad/s (largest power at 192 rad/s), and a braking last entry.
  const double values[] = {50, 200, 300, 350, 360, 340, 300, 200, 100, 50, -5};
  std::vector<HDVehicle::TorquePair> table;
  for (double v : values) table.push_back({-20.0f, static_cast<float>(v + 20.0)});
  constexpr double kPeakSpeed = 192.0, kMaxSpeed = 288.0;
  struct Case {
    float shape, range;
  };
  GetPlayerFile().game.settingsType.Set(kCareerMode);
  for (const Case& c : {Case{1.2f, 1.0f}, Case{1.0f, 1.1f}, Case{1.2f, 1.1f}}) {
    SCOPED_TRACE(testing::Message() << c.shape << " " << c.range);
    const float supplied[6] = {1, 1, 1, 1, c.shape, c.range};
    GetCareer().SetCarMultipliers(supplied);
    ASSERT_TRUE(BuildDemo());
    HDVehicle& car = GetHDVehicle();
    car.SetTorqueTable(table, kMaxSpeed);
    car.ApplyCareerMultipliers();
    const auto& shaped = car.GetTorqueTable();
    for (size_t i = 0; i < table.size(); ++i) {
      const double speed = 32.0 * i, x = speed / kPeakSpeed, w = 1.0 - x * x * x * x;
      double expected = values[i];
      if (expected > 0.0) {
        if (w > 0.0) expected *= (static_cast<double>(c.shape) - 1.0) * w + 1.0;
        expected *= (static_cast<double>(c.range) - 1.0) * speed / kMaxSpeed + 1.0;
      }
      EXPECT_EQ(shaped[i].first, -20.0f) << i;
      EXPECT_NEAR(shaped[i].first + shaped[i].second, expected, 1e-4) << i;
    }
    if (c.shape == 1.0f) {
      EXPECT_NEAR(shaped[9].first + shaped[9].second, 50.0 * static_cast<double>(1.1f), 1e-4);  // at the maximum
      EXPECT_EQ(shaped[0].first + shaped[0].second, 50.0f);
    }
  }
  // No entry with positive power: nothing to shape.
  const float supplied[6] = {1, 1, 1, 1, 1.2f, 1.1f};
  GetCareer().SetCarMultipliers(supplied);
  ASSERT_TRUE(BuildDemo());
  const std::vector<HDVehicle::TorquePair> braking = {{-10.0f, 0.0f}, {-20.0f, 5.0f}, {-30.0f, 1.0f}};
  GetHDVehicle().SetTorqueTable(braking, 64.0);
  GetHDVehicle().ApplyCareerMultipliers();
  EXPECT_EQ(GetHDVehicle().GetTorqueTable(), braking);
}

TEST_F(HDVehicleTest, AeroDamageStaysInItsWindowAndRepairs) {
  ASSERT_TRUE(Build(Car(AddAero)));
  HDVehicle& car = GetHDVehicle();
  EXPECT_EQ(car.GetAeroDamage(), 0.0);
  const HDWingAero front = car.GetFrontWing(), rear = car.GetRearWing();
  struct Case {
    const char* what;
    bool rear;
    float amount;
    double lift, drag;  // above the as-loaded value afterwards
  };
  const Case kCases[] = {
      {"small A", false, 0.5f, 0.23 * 0.5, 0.18 * 0.5},
      {"A beyond the window", false, 2.0f, 0.25, 0.2},
      {"A taken back below the as-loaded value", false, -10.0f, 0.0, 0.0},
      {"small B", true, 0.25f, 0.23 * 0.25, 0.18 * 0.25},
      {"B lift held, drag not yet", true, 0.85f, 0.25, 0.18 * (0.25 + static_cast<double>(0.85f))},
  };
  for (const Case& c : kCases) {
    if (c.rear) car.AddAeroDamageB(c.amount);
    else car.AddAeroDamageA(c.amount);
    const HDWingAero& w = c.rear ? car.GetRearWing() : car.GetFrontWing();
    const HDWingAero& loaded = c.rear ? rear : front;
    EXPECT_NEAR(w.lift[0] - loaded.lift[0], c.lift, 1e-12) << c.what;
    EXPECT_NEAR(w.drag[0] - loaded.drag[0], c.drag, 1e-12) << c.what;
    // The coefficients of the current setting follow.
    const double s = w.setting;
    EXPECT_DOUBLE_EQ(w.currentLift, w.lift[0] + w.lift[1] * s + w.lift[2] * s * s) << c.what;
    EXPECT_DOUBLE_EQ(w.currentDrag, w.drag[0] + w.drag[1] * s + w.drag[2] * s * s) << c.what;
    // The other terms are not damaged.
    EXPECT_EQ(w.lift[1], loaded.lift[1]) << c.what;
  }
  EXPECT_NEAR(car.GetAeroDamage(), 0.25 + 0.18 * (0.25 + static_cast<double>(0.85f)), 1e-12);
  car.AddAeroDamageA(3.0f);
  car.RepairAeroDamage();
  EXPECT_NEAR(car.GetFrontWing().lift[0], front.lift[0] + 0.06, 1e-12);
  EXPECT_NEAR(car.GetFrontWing().drag[0], front.drag[0] + 0.04, 1e-12);
  EXPECT_NEAR(car.GetRearWing().lift[0], rear.lift[0] + 0.06, 1e-12);
  EXPECT_NEAR(car.GetRearWing().drag[0], rear.drag[0] + 0.04, 1e-12);
  EXPECT_NEAR(car.GetAeroDamage(), 0.2, 1e-12);
  EXPECT_DOUBLE_EQ(car.GetRearWing().currentDrag,
                   car.GetRearWing().drag[0] + car.GetRearWing().drag[1] * car.GetRearWing().setting +
                       car.GetRearWing().drag[2] * car.GetRearWing().setting * car.GetRearWing().setting);
  // A small damage stays through a repair.
  ASSERT_TRUE(Build(Car(AddAero)));
  car.AddAeroDamageA(0.1f);
  car.RepairAeroDamage();
  EXPECT_NEAR(car.GetAeroDamage(), (0.23 + 0.18) * static_cast<double>(0.1f), 1e-12);
}

TEST_F(HDVehicleTest, SetupAdjustmentsOnTheLiveModel) {
  auto diffuser = [](double frontHeight) {
    return [frontHeight](std::string& t) {
      AddAero(t);
      Replace(t, "WedgePushrod=0.00113", "WedgePushrod=0.01");
      Replace(t, "BrakeDuctRange=(0,1,1)", "BrakeDuctRange=(0,0.5,3)");
      Replace(t, "[BODYAERO]\n",
              "[DIFFUSER]\nDiffuserBase=(-1.2,0.3,0.05)\nDiffuserFrontHeight=" + std::to_string(frontHeight) +
                  "\nDiffuserRake=(0.1,0.2,0.3)\n\n[BODYAERO]\n");
    };
  };
  std::string svm = test_files::ReadText(setup_);
  Replace(svm, "BrakeDuctSetting=0", "BrakeDuctSetting=2");
  const std::string setup = Write("car/Duct.svm", svm);
  ASSERT_TRUE(Build(Car(diffuser(0.08)), setup));
  HDVehicle& car = GetHDVehicle();

  // The as-loaded copies are the constant terms; a front wing setting of 0 gives them.
  EXPECT_EQ(car.GetFrontWing().loadedLift, -0.4);
  EXPECT_EQ(car.GetFrontWing().loadedDrag, 0.1);
  EXPECT_EQ(car.GetRearWing().loadedLift, -0.8);
  car.ApplySetting(27, 0.0);
  EXPECT_EQ(car.GetFrontWing().currentLift, -0.4);
  EXPECT_EQ(car.GetFrontWing().currentDrag, 0.1);
  car.ApplySetting(28, 2.0);
  EXPECT_DOUBLE_EQ(car.GetRearWing().currentLift, -0.8 - 0.05 * 2 + 0.002 * 4);
  EXPECT_DOUBLE_EQ(car.GetRearWing().currentDrag, 0.2 + 0.02 * 2 + 0.0005 * 4);
  car.ApplySetting(9, 2.0);
  EXPECT_DOUBLE_EQ(car.GetFender(0).currentLift, -0.1 + 0.02 * 2 + 0.003 * 4);
  EXPECT_DOUBLE_EQ(car.GetFender(1).currentLift, -0.12);  // the right fender keeps its setting

  // The radiator's three terms, its bases with the brake duct's value (1.0).
  const HDRadiatorAero& radiator = car.GetRadiator();
  EXPECT_DOUBLE_EQ(radiator.dragBase, 1.0 * 0.03);
  EXPECT_DOUBLE_EQ(radiator.liftBase, 1.0 * 0.02);
  car.ApplySetting(29, 0.5);
  EXPECT_EQ(radiator.setting, 0.5);
  EXPECT_DOUBLE_EQ(radiator.currentDrag, 0.03 + 0.5 * 0.05);
  EXPECT_DOUBLE_EQ(radiator.currentLift, 0.02 + 0.5 * 0.01);
  EXPECT_DOUBLE_EQ(radiator.currentThird, radiator.thirdBase + 0.5 * radiator.thirdRate);

  // The diffuser's shape terms only for a positive front height.
  EXPECT_DOUBLE_EQ(car.GetBodyAero().diffuserShape[1], -1.0 / (0.08 * 0.08));
  EXPECT_DOUBLE_EQ(car.GetBodyAero().diffuserShape[2], 2.0 / 0.08);
  EXPECT_EQ(car.GetBodyAero().diffuserBase[0], -1.2);

  // Id 5 (front anti-sway) and ids outside 3..29 change nothing.
  const HDWingAero front = car.GetFrontWing();
  const double freeLength = car.GetWheel(2).suspension.referenceTravel;
  for (int id : {5, 0, 2, 30, -1, 13}) car.ApplySetting(id, 7.0);
  EXPECT_EQ(car.GetFrontWing().currentLift, front.currentLift);
  EXPECT_EQ(car.GetWheel(2).suspension.referenceTravel, freeLength);

  // The same wedge twice changes the rear left spring's free length once.
  const double wedge = car.GetLastWedge();
  car.ApplySetting(3, wedge + 1.0);
  const double once = car.GetWheel(2).suspension.referenceTravel;
  EXPECT_NEAR(once - freeLength, 0.01, 1e-15);
  const double rightRear = car.GetWheel(3).suspension.referenceTravel;
  car.ApplySetting(3, wedge + 1.0);
  EXPECT_EQ(car.GetWheel(2).suspension.referenceTravel, once);
  EXPECT_EQ(car.GetWheel(3).suspension.referenceTravel, rightRear);

  // The track bar: the setup's own value moves nothing, a change moves the body-side point
  // of the pivot by the change.
  MultiBodyJoint* pivot = car.FindTrackBarJoint();
  ASSERT_NE(pivot, nullptr);
  const bool bodyPositive = pivot->posBody == car.GetChassis();
  JointPoint* bodySide = bodyPositive ? pivot->posPoint : pivot->negPoint;
  const Vec3d local = bodySide->local, world = pivot->position;
  VehicleDescription description;
  VehicleSetup values;
  description.Load(Car(diffuser(0.08)).c_str(), values, VehicleDescription::kVehicleFile);
  description.Load(setup.c_str(), values, VehicleDescription::kSetupFile);
  const double setting = values.general[VehicleSetup::kRightTrackBar].Value();
  car.ApplySetting(14, setting);
  EXPECT_NEAR(Length(bodySide->local - local), 0.0, 1e-15);
  EXPECT_NEAR(Length(pivot->position - world), 0.0, 1e-12);
  car.ApplySetting(14, setting + 0.025);
  EXPECT_NEAR(bodySide->local.y - local.y, 0.025, 1e-12);
  EXPECT_EQ(bodySide->local.x, local.x);
  // Both ends of the joint meet at the new point.
  PhysicsBody* axle = car.GetRearAxle();
  JointPoint* axleSide = bodyPositive ? pivot->negPoint : pivot->posPoint;
  EXPECT_NEAR(Length(HDVehicle::BodyToWorld(*axle, axleSide->local) -
                     HDVehicle::BodyToWorld(*car.GetChassis(), bodySide->local)), 0.0, 1e-12);

  // Without a positive front height the shape terms are 0.
  ASSERT_TRUE(Build(Car(diffuser(0.0)), setup));
  for (double v : car.GetBodyAero().diffuserShape) EXPECT_EQ(v, 0.0);
}

TEST_F(HDVehicleTest, TeleportMoveByStopMotionAndExternalForce) {
  ASSERT_TRUE(BuildDemo());
  HDVehicle& car = GetHDVehicle();
  MultiBody& model = car.GetModel();
  PhysicsBody& chassis = *car.GetChassis();
  // Each body's place in the chassis' frame and its orientation relative to the chassis.
  auto relative = [&] {
    std::vector<Vec3d> out;
    for (int i = 0; i < model.GetBodyCount(); ++i) {
      const PhysicsBody& b = *model.GetBody(i);
      out.push_back(HDVehicle::WorldToBody(chassis, b.position));
      for (int k = 0; k < 3; ++k) out.push_back(HDVehicle::TransposedTimes(chassis.orientation, b.orientation.Column(k)));
    }
    return out;
  };
  auto expectSame = [](const std::vector<Vec3d>& a, const std::vector<Vec3d>& b, const char* what) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(Length(a[i] - b[i]), 0.0, 1e-9) << what << " " << i;
  };
  const std::vector<Vec3d> shape = relative();

  car.SetReferencePoint({0.1, 0.3, -0.4});
  Mat3d turn;
  body_math::AnglesToMatrix({0.05, 2.1, -0.03}, turn);
  const Vec3d place{120.0, 3.5, -40.0};
  car.GetWheel(1).lastContactHeight[0] = 1.0;
  car.Teleport(place, turn);
  EXPECT_NEAR(Length(car.GetReferencePosition() - place), 0.0, 1e-9);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(chassis.orientation[i], turn[i], 1e-9) << i;
  expectSame(relative(), shape, "teleport");
  EXPECT_EQ(car.GetStepValue(), 0);
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(car.GetWheel(c).lastContactHeight[0], -DBL_MAX);
    EXPECT_EQ(car.GetWheel(c).lastContactHeight[1], -DBL_MAX);
  }

  std::vector<Vec3d> before;
  std::vector<Mat3d> turns;
  for (int i = 0; i < model.GetBodyCount(); ++i) {
    before.push_back(model.GetBody(i)->position);
    turns.push_back(model.GetBody(i)->orientation);
  }
  const Vec3d offset{-3.0, 0.25, 7.5};
  car.MoveBy(offset);
  for (int i = 0; i < model.GetBodyCount(); ++i) {
    EXPECT_NEAR(Length(model.GetBody(i)->position - (before[i] + offset)), 0.0, 1e-9) << i;
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(model.GetBody(i)->orientation[k], turns[i][k], 1e-12) << i;
  }

  // A force at a point: (point - centre) x force, handed on to the force feedback.
  double feltForce[3], feltTorque[3];
  GetForceFeedback().GetImpulse(feltForce, feltTorque);
  const Vec3d point = chassis.position + Vec3d{0.5, -0.2, 1.0}, force{100.0, 20.0, -300.0};
  car.AddExternalForce(point, force);
  const Vec3d torque = Cross(Vec3d{0.5, -0.2, 1.0}, force);
  const double* accumulated = car.GetExternalAccumulator();
  EXPECT_EQ(accumulated[0], 100.0);
  EXPECT_NEAR(accumulated[3], torque.x, 1e-9);
  EXPECT_NEAR(accumulated[4], torque.y, 1e-9);
  EXPECT_NEAR(accumulated[5], torque.z, 1e-9);
  double nowForce[3], nowTorque[3];
  GetForceFeedback().GetImpulse(nowForce, nowTorque);
  EXPECT_EQ(nowForce[2] - feltForce[2], -300.0);
  EXPECT_NEAR(nowTorque[0] - feltTorque[0], torque.x, 1e-9);

  for (int i = 0; i < model.GetBodyCount(); ++i) {
    model.GetBody(i)->velocity = {1.0, 2.0, 3.0};
    model.GetBody(i)->SetAngularVelocity({0.1, -0.2, 0.3});
  }
  for (int c = 0; c < 4; ++c) car.GetWheel(c).spin = 30.0;
  car.StopMotion();
  for (int i = 0; i < model.GetBodyCount(); ++i) {
    EXPECT_EQ(Length(model.GetBody(i)->velocity), 0.0) << i;
    EXPECT_EQ(Length(model.GetBody(i)->angularVelocity), 0.0) << i;
    EXPECT_EQ(Length(model.GetBody(i)->angularMomentum), 0.0) << i;
  }
  for (int c = 0; c < 4; ++c) EXPECT_EQ(car.GetWheel(c).spin, 0.0);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(car.GetExternalAccumulator()[i], 0.0) << i;
    EXPECT_EQ(car.GetStepAccumulator()[i], 0.0) << i;
  }
}

// Rotation by angle |v| about unit v / |v|.
Mat3d Rotation(const Vec3d& v) {
  const double t = Length(v);
  Mat3d r;
  if (t == 0.0) return r;
  const Vec3d n = v * (1.0 / t);
  const double c = std::cos(t), s = std::sin(t), k = 1.0 - c;
  r = Mat3d::FromRows({c + n.x * n.x * k, n.x * n.y * k - n.z * s, n.x * n.z * k + n.y * s},
                      {n.y * n.x * k + n.z * s, c + n.y * n.y * k, n.y * n.z * k - n.x * s},
                      {n.z * n.x * k - n.y * s, n.z * n.y * k + n.x * s, c + n.z * n.z * k});
  return r;
}

TEST_F(HDVehicleTest, DetachedWheelsAndTheWheelBodies) {
  ASSERT_TRUE(BuildDemo());
  HDVehicle& car = GetHDVehicle();
  MultiBody& model = car.GetModel();

  // A front corner: exactly the five bars that end on its spindle.
  car.DetachWheel(0);
  int bars = 0;
  for (int i = 0; i < model.GetBarCount(); ++i) {
    const MultiBodyBar& b = *model.GetBar(i);
    const bool onSpindle = b.posBody == car.GetWheel(0).spindleBody || b.negBody == car.GetWheel(0).spindleBody;
    EXPECT_EQ((b.flags & kConstraintDisabled) != 0, onSpindle) << b.name;
    bars += onSpindle;
  }
  EXPECT_EQ(bars, 5);
  EXPECT_EQ(car.GetWheel(0).detached, 1);
  EXPECT_EQ(car.GetWheel(0).spindleDetached, 1);
  // A rear corner without a spindle: its joint and hinge to the axle.
  car.DetachWheel(2);
  EXPECT_EQ(car.GetWheel(2).spindleDetached, 0);
  int joints = 0, hinges = 0;
  for (int i = 0; i < model.GetJointCount(); ++i) joints += (model.GetJoint(i)->flags & kConstraintDisabled) != 0;
  for (int i = 0; i < model.GetHingeCount(); ++i) {
    const MultiBodyHinge& h = *model.GetHinge(i);
    const bool off = (h.flags & kConstraintDisabled) != 0;
    hinges += off;
    if (off) {
      EXPECT_TRUE(h.posBody == car.GetWheel(2).wheelBody || h.negBody == car.GetWheel(2).wheelBody);
    }
  }
  EXPECT_EQ(joints, 1);
  EXPECT_EQ(hinges, 1);
  // The model still solves; the removed rows give nothing.
  model.ClearForces();
  model.Solve();
  for (int i = 0; i < model.GetSize(); ++i) EXPECT_TRUE(std::isfinite(model.GetVector()[i])) << i;
  for (int i = 0; i < model.GetBarCount(); ++i) {
    if (model.GetBar(i)->flags & kConstraintDisabled) {
      EXPECT_EQ(model.GetVector()[model.GetBar(i)->row], 0.0);
    }
  }

  // The detached wheel is parked at the origin, at rest and unturned.
  car.GetWheel(0).wheelBody->velocity = {1, 2, 3};
  car.AlignWheelBody(0, car.GetWheel(0).spindleBody);
  for (const PhysicsBody* b : {car.GetWheel(0).wheelBody, car.GetWheel(0).spindleBody}) {
    EXPECT_EQ(Length(b->position), 0.0);
    EXPECT_EQ(Length(b->velocity), 0.0);
    EXPECT_EQ(Length(b->angularVelocity), 0.0);
    EXPECT_EQ(b->orientation, Mat3d::Identity());
  }

  // An attached wheel: the parent's orientation turned by the corner rotation and the
  // wheel's angle about its axle; the parent's angular velocity plus the spin.
  PhysicsBody& parent = *car.GetWheel(1).spindleBody;
  body_math::AnglesToMatrix({0.1, -0.4, 0.2}, parent.orientation);
  parent.UpdateWorldInertia();
  parent.SetAngularVelocity({0.3, 0.1, -0.2});
  HDWheel& w = car.GetWheel(1);
  w.cornerRotation = {0.0, 0.05, 0.02};
  w.useCornerRotation = 1;
  w.rotationAngle = 0.7;
  w.spin = -25.0;
  car.AlignWheelBody(1, &parent);
  const Mat3d expected = parent.orientation * Rotation(w.cornerRotation) * Rotation({0.7, 0.0, 0.0});
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(w.wheelBody->orientation[i], expected[i], 1e-12) << i;
  const Vec3d spin = parent.angularVelocity + expected.Column(0) * -25.0;
  EXPECT_NEAR(Length(w.wheelBody->angularVelocity - spin), 0.0, 1e-9);
  w.useCornerRotation = 0;
  car.AlignWheelBody(1, &parent);
  const Mat3d plain = parent.orientation * Rotation({0.7, 0.0, 0.0});
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(w.wheelBody->orientation[i], plain[i], 1e-12) << i;

  // Spin removal: the axle component of L comes out and is returned.
  w.wheelBody->angularMomentum = plain.Column(0) * 4.0 + plain.Column(1) * 1.5 - plain.Column(2) * 0.5;
  EXPECT_NEAR(car.RemoveWheelSpin(1), 4.0, 1e-12);
  EXPECT_NEAR(Dot(w.wheelBody->angularMomentum, plain.Column(0)), 0.0, 1e-12);
  EXPECT_NEAR(Dot(w.wheelBody->angularMomentum, plain.Column(1)), 1.5, 1e-12);
  EXPECT_NEAR(Dot(w.wheelBody->angularMomentum, plain.Column(2)), -0.5, 1e-12);

  // Without a rear axle a rear corner hangs on its own spindle's bars.
  ASSERT_TRUE(Build(Car([](std::string& t) {
    Replace(t, "PhysicalModelFile=\"StockCar\"", "PhysicalModelFile=\"FourCorner\"");
  })));
  EXPECT_EQ(car.GetBoundBodyCount(), 9);
  EXPECT_EQ(car.GetRearAxle(), nullptr);
  car.DetachWheel(3);
  EXPECT_EQ(car.GetWheel(3).spindleDetached, 1);
  int rearBars = 0;
  for (int i = 0; i < car.GetModel().GetBarCount(); ++i) rearBars += (car.GetModel().GetBar(i)->flags & kConstraintDisabled) != 0;
  EXPECT_EQ(rearBars, 5);
  for (int i = 0; i < car.GetModel().GetJointCount(); ++i) EXPECT_EQ(car.GetModel().GetJoint(i)->flags, 0u);
}

TEST_F(HDVehicleTest, RefusedBuildsLeaveAClearedModel) {
  const std::string svm = test_files::ReadText(setup_);
  struct Case {
    const char* what;
    std::function<void(std::string&)> edit;
    int compound;  // the setup's compound index
    const char* trace;
    size_t lines = 1;  // of that text
  };
  // A compound index outside the brand cannot come from the files: the setup reader holds
  // it within the brand's compounds.
  const Case kCases[] = {
      {"missing brand", [](std::string& t) { Replace(t, "TireBrand=\"DEMO\"", "TireBrand=\"GONE\""); }, 0,
       "*.hdv file references unknown tire compound \"GONE\"", 2},  // the physics-file reader's and the build's
      {"missing curve", [](std::string& t) { Replace(t, "TireBrand=\"DEMO\"", "TireBrand=\"FIX\""); }, 1,
       "Could not find one of tire slip curves Lateral/Nope/Tractive"},
      {"curve without segments", [](std::string& t) { Replace(t, "TireBrand=\"DEMO\"", "TireBrand=\"FIX\""); }, 2,
       "Could not find one of tire slip curves Lateral/Braking/Flat"},
      {"model without body", [](std::string& t) { Replace(t, "PhysicalModelFile=\"StockCar\"", "PhysicalModelFile=\"NoBody\""); },
       0, "has no body \"body\""},
      {"no model file", [](std::string& t) { Replace(t, "PhysicalModelFile=\"StockCar\"", ""); }, 0,
       "Could not load physical model"},
  };
  HDVehicle& car = GetHDVehicle();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string setup = svm;
    Replace(setup, "TireCompoundSetting=0", "TireCompoundSetting=" + std::to_string(c.compound));
    const std::string setupPath = Write("car/Fixture.svm", setup);
    // A working build first, so the refusal has something to clear.
    ASSERT_TRUE(BuildDemo());
    TakeTrace();
    EXPECT_FALSE(Build(Car(c.edit), setupPath));
    const std::string trace = TakeTrace();
    // The build's own line, once (the readers may add the lines of their own lookups).
    size_t lines = 0;
    for (size_t at = trace.find(c.trace); at != std::string::npos; at = trace.find(c.trace, at + 1)) ++lines;
    EXPECT_EQ(lines, c.lines) << trace;
    EXPECT_FALSE(car.IsBuilt());
    EXPECT_EQ(car.GetChassis(), nullptr);
    EXPECT_EQ(car.GetModel().GetBodyCount(), 0);
    EXPECT_EQ(car.GetTireBrand(), nullptr);
    // Every operation is ignored and every getter gives zeros.
    car.Teleport({1, 2, 3}, Mat3d());
    car.MoveBy({1, 0, 0});
    car.AddExternalForce({0, 0, 0}, {1, 1, 1});
    car.StopMotion();
    car.DetachWheel(0);
    car.AddAeroDamageA(1.0f);
    car.AddAeroDamageB(1.0f);
    car.RepairAeroDamage();
    car.ApplyCareerMultipliers();
    car.AlignWheelBody(0, nullptr);
    car.InitTire(0);
    car.SetWheelValue(0, HDVehicle::kWheelSetPressure, 200.0);
    car.RefreshDrivingAids();
    car.Step(1.0);
    EXPECT_EQ(car.RemoveWheelSpin(0), 0.0);
    EXPECT_EQ(car.GetAeroDamage(), 0.0);
    EXPECT_EQ(car.GetWheelDamage(), 0.0);
    EXPECT_EQ(car.GetBoundBodyCount(), 0);
    EXPECT_EQ(car.GetExternalAccumulator()[0], 0.0);
    EXPECT_EQ(car.GetWheel(0).detached, 0);
    EXPECT_EQ(car.GetWheel(0).setPressure, 0.0);
    EXPECT_EQ(car.GetTime(), 0.0);
    EXPECT_EQ(Length(car.GetReferencePosition()), 0.0);
  }
}

TEST_F(HDVehicleTest, ResetHandsTheReadingsToTheGarageOnce) {
  ASSERT_TRUE(BuildDemo());
  HDVehicle& car = GetHDVehicle();
  for (int c = 0; c < 4; ++c) {
    HDWheel& w = car.GetWheel(c);
    w.brakeTemp = 600.0 + c;
    w.brakeThickness = 0.02 + c * 0.001;
    for (int k = 0; k < 3; ++k) w.treadTemps[k] = 350.0 + 10 * c + k;
    w.pressure = 180.0 + c;
    w.damage = 0.01 * c;
  }
  EXPECT_EQ(car.GetWheelDamage(), 0.03);
  car.Reset();
  // A second reset of the cleared model keeps what the first one handed over.
  car.Reset();
  const VehicleSetup& setup = GetVehicleSetup();
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(setup.brakeTemperature[c], static_cast<float>(600.0 + c));
    EXPECT_EQ(setup.brakeSecond[c], static_cast<float>(0.02 + c * 0.001));
    EXPECT_EQ(setup.tyreTemperatures[c][2], static_cast<float>(352.0 + 10 * c));
    EXPECT_EQ(setup.tyrePressure[c], static_cast<float>(180.0 + c));
  }
  EXPECT_EQ(setup.readingTemperatures[0], 293.16f);
  // The reset closes any telemetry log (the logger's own tests read the file it closes).
  EXPECT_FALSE(GetDataLogger().IsOpen());
  // The defaults of a cleared model.
  EXPECT_FALSE(car.IsBuilt());
  EXPECT_EQ(car.GetEngineTemperature(1), 293.16);
  for (int c = 0; c < 4; ++c) {
    const HDWheel& w = car.GetWheel(c);
    EXPECT_EQ(w.corner, c);
    EXPECT_EQ(w.brakeTemp, 293.16);
    EXPECT_EQ(w.brakeThickness, 0.028);
    EXPECT_EQ(w.treadTemps[1], 293.16);
    EXPECT_EQ(w.pressure, 155.0);
    EXPECT_EQ(w.damage, 0.0);
  }
  const_cast<VehicleSetup&>(setup).ResetTemperatures();
}

TEST_F(HDVehicleTest, ATyreChangeStartsANewTyreAtTheSetPressure) {
  ASSERT_TRUE(BuildDemo());
  HDVehicle& car = GetHDVehicle();
  HDWheel& w = car.GetWheel(2);
  const double start = w.startingTemp;
  for (double& t : w.treadTemps) t = 380.0;
  w.gasTemp = 370.0;
  w.treadState = 0.6;
  car.SetWheelValue(2, HDVehicle::kWheelSetPressure, 190.0);
  car.SetWheelValue(2, 2, 999.0);  // other kinds change nothing
  EXPECT_EQ(w.setPressure, 190.0);
  EXPECT_EQ(w.treadTemps[0], 380.0);  // not before the tyre is fitted
  car.InitTire(2);
  EXPECT_EQ(w.treadTemps[0], start);
  EXPECT_EQ(w.gasTemp, start);
  EXPECT_EQ(w.treadState, 1.0);
  EXPECT_DOUBLE_EQ(w.pressure, 190.0);
  EXPECT_DOUBLE_EQ(w.verticalRate, 190.0 * 1000.0 + 130000.0);
  EXPECT_EQ(car.GetWheel(3).setPressure, 175.0);
}

}  // namespace

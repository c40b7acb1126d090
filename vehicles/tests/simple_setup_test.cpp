// The simplified model's set-up: the demo car's values against its generator table, the
// worked examples of the set-up rules, probe points derived from a small graphics model, the
// unsprung mass of a multibody file, and the speed-planning aids.
#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <utility>

#include "ai/ai_db.h"
#include "player/plrfile.h"
#include "shell/game_database.h"
#include "tools/lib/demo_car_physics.h"
#include "tools/lib/demo_tyres.h"
#include "vehicles/scene_list.h"
#include "vehicles/tests/simple_car_fixture.h"

namespace {

using demo_car_physics::FindAdjustable;

double Table(const char* section, const char* name) {
  const demo_car_physics::Adjustable* a = FindAdjustable(section, name);
  EXPECT_NE(a, nullptr) << section << " " << name;
  return a != nullptr ? a->Value() : 0.0;
}

// The demo car's set-up, each value worked out from the generator's table of the car.
TEST_F(SimpleCarTest, TheDemoCarsSetUpFollowsItsTableOfValues) {
  Vehicle car;
  VehicleDescription d;
  VehicleSetup s;
  simple_car::LoadDemo(&d, &s);
  Build(car, d, s);

  const double r = Table("[GENERAL]", "CGRear"), c = Table("[GENERAL]", "CGRight"), f = 1.0 - r;
  const double shares[4] = {f * (1 - c), f * c, r * (1 - c), r * c};
  const char* sections[4] = {"[FRONTLEFT]", "[FRONTRIGHT]", "[REARLEFT]", "[REARRIGHT]"};
  // "AIEvenSuspension" 1: every wheel takes the mean spring and dampers.
  double k = 0, slow = 0, fast = 0;
  for (const char* w : sections) {
    k += Table(w, "Spring") / 4;
    slow += (Table(w, "SlowBump") + Table(w, "SlowRebound")) / 8;
    fast += (Table(w, "FastBump") + Table(w, "FastRebound")) / 8;
  }
  const TireCompound* compound = GetTireManager().FindBrand(demo_tyres::kBrandName)->FindCompound(demo_tyres::kDryCompound);
  ASSERT_NE(compound, nullptr);
  for (int w = 0; w < 4; ++w) {
    const SimpleWheel& wheel = car.GetWheel(w);
    EXPECT_NEAR(wheel.staticShare, shares[w], 1e-6) << w;
    EXPECT_NEAR(wheel.staticLoad, demo_car_physics::kMass * 9.81 * shares[w], 0.01) << w;
    const double t = compound->GetSpringRate(compound->wheels[w], Table(sections[w], "Pressure"));
    EXPECT_NEAR(wheel.seriesStiffness, k * t / (k + t), 0.5) << w;
    EXPECT_NEAR(wheel.springStiffness, k * t / (k + t) * d.aiSpringRate, 0.5) << w;
    EXPECT_NEAR(wheel.tyreShare, t / (k + t), 1e-6) << w;
    EXPECT_NEAR(wheel.damperFactor, fast * d.aiDamperFast + slow * d.aiDamperSlow, 0.01) << w;
    EXPECT_NEAR(wheel.supportConstant, (1 - d.aiSpringRate) * wheel.staticLoad, 0.01) << w;
  }

  // Engine: one torque pair per 32 rad/s up to the rev limit, less the clutch friction.
  const double revLimit = Table("[ENGINE]", "RevLimit") * VehicleDescription::kRpmToRadPerSec;
  EXPECT_NEAR(car.GetRevLimit(), revLimit, 1e-3);
  ASSERT_EQ(car.GetTorquePointCount(), static_cast<int>(std::floor(revLimit / 32)) + 2);
  for (int i = 0; i < 3; ++i) {
    double b, u;
    d.engine.LookupTorque(32.0 * i, &b, &u);
    EXPECT_NEAR(car.GetTorqueTable()[i * 2], b - d.clutchFriction, 1e-3) << i;
    EXPECT_NEAR(car.GetTorqueTable()[i * 2 + 1], u - b, 1e-3) << i;
  }
  // Shift points on the oval.
  const double up = revLimit * 0.955;
  const double idle = (demo_car_physics::kIdleRPM[0] + demo_car_physics::kIdleRPM[1]) / 2 * VehicleDescription::kRpmToRadPerSec;
  EXPECT_NEAR(car.GetUpshiftSpeed(), up, 1e-3);
  ASSERT_EQ(car.GetForwardGears(), demo_car_physics::kForwardGears);
  for (int g = 0; g <= 7; ++g) {
    double expected = idle * 1.03;
    if (g >= 2 && g <= demo_car_physics::kForwardGears) {
      const auto ratio = [](int gear) {
        const auto& p = demo_car_physics::kGearRatios[gear - 1];
        return static_cast<double>(p[1]) / p[0];
      };
      expected = std::max(up * ratio(g) / ratio(g - 1) * 0.705, idle * 1.03);
    }
    EXPECT_NEAR(car.GetDownshiftSpeed(g), expected, 1e-2) << g;
  }
  // Brakes after the balance.
  const double rear = Table("[CONTROLS]", "RearBrake");
  EXPECT_NEAR(car.GetBrakeCoefficient(0), 4000 * (1 - rear), 1e-2);
  EXPECT_NEAR(car.GetBrakeCoefficient(1), 4000 * rear, 1e-2);
  EXPECT_NEAR(car.GetWheel(0).brakeInverse, 1 / (4000 * (1 - rear)), 1e-9);
  EXPECT_NEAR(car.GetWheel(3).brakeInverse, 1 / (4000 * rear), 1e-9);
  // Aerodynamics: the body alone on the demo car; the arm blended fully to "AIDownforceZArm".
  double body[3];
  const double h = 0.1 * (2 * Table("[FRONTLEFT]", "RideHeight") + 2 * Table("[REARLEFT]", "RideHeight"));
  d.BodyDrag(0, 0, h, body);
  EXPECT_NEAR(car.GetDragCoefficient(2), body[2], 1e-5);
  EXPECT_NEAR(car.GetDownforceFactor(), -(d.BodyLift(0, 0) + d.DiffuserDownforce(h)), 1e-5);
  EXPECT_NEAR(car.GetCentreOfPressureArm(), d.aiDownforceZArm, 1e-6);
  // Fuel use: track factor x consumption x the profile's multiplier x "AI Additional Fuel Mult".
  const PlayerFile& profile = GetPlayerFile();
  EXPECT_NEAR(car.GetFuelUse(),
              demo_car_physics::kFuelConsumption * profile.game.fuelConsumptionMultiplier[0].Get() *
                  profile.game.aiAdditionalFuelMult.Get(),
              1e-10);
  EXPECT_NEAR(car.GetFuel(), Table("[GENERAL]", "Fuel"), 1e-4);
  EXPECT_NEAR(car.GetMass(), demo_car_physics::kMass + car.GetFuel() * 0.726, 1e-2);
  // The described feelers, moved by the offset; at the centre of mass's height for 0-7.
  for (int i = 0; i < Vehicle::kProbes; ++i) {
    const float* given = d.feelers[i];
    Vec3f expected = Vec3f(given[0], given[1], given[2]) + car.GetGraphicsOffset();
    if (i < 8) expected.y = 0.0f;
    EXPECT_NEAR(car.GetProbe(i).x, expected.x, 1e-5) << i;
    EXPECT_NEAR(car.GetProbe(i).y, expected.y, 1e-5) << i;
    EXPECT_NEAR(car.GetProbe(i).z, expected.z, 1e-5) << i;
  }
  // The loaded radius: the tyre grown to its size at 50 m/s, less 2 %.
  const double radius = compound->wheels[0].radius;
  EXPECT_NEAR(car.GetWheel(0).radius, (radius + 50.0 / radius * compound->wheels[0].radiusRPM) * 0.98, 1e-6);
}

// A road course: the oval and a road course in the scene list, the road course current.
class RoadCourse {
 public:
  RoadCourse() {
    char tmpl[] = "/tmp/vortrek_road_XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    for (const char* name : {"Oval", "Road"}) {
      const std::string folder = dir_ + "/" + name;
      (void)!std::system(("mkdir -p '" + folder + "'").c_str());
      std::ofstream(folder + "/" + name + ".scn") << "x";
      std::ofstream(folder + "/" + name + ".gdb")
          << name << "\n{\n" << (std::string(name) == "Road" ? "  Track Type=Road Course\n" : "") << "}\n";
    }
    GetSceneList().LoadFrom((dir_ + "/").c_str());
  }
  ~RoadCourse() {
    (void)!std::system(("mkdir -p '" + dir_ + "/none'").c_str());
    GetSceneList().LoadFrom((dir_ + "/none/").c_str());
    GetAIDatabase().SetFuelUse(0);  // selecting a scene applied its track values
    (void)!std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  bool Select(const char* name) { return GetSceneList().SelectByName(name); }

 private:
  std::string dir_;
};

// The set-up rules' own examples, on the demo car changed where each example says.
TEST_F(SimpleCarTest, SetUpRulesGiveTheirWorkedExamples) {
  VehicleDescription base;
  VehicleSetup baseSetup;
  simple_car::LoadDemo(&base, &baseSetup);
  const auto fixed = [](VehicleSetupValue& v, double value) {
    v.minimum = value;
    v.step = 0.0;
    v.count = 1;
    v.index = 0;
  };

  {  // Rear brake 0.6 with a front "BrakeTorque" of 4000.
    VehicleDescription d = base;
    VehicleSetup s = baseSetup;
    fixed(s.general[VehicleSetup::kRearBrake], 0.6);
    Vehicle car;
    Build(car, d, s);
    EXPECT_NEAR(car.GetBrakeCoefficient(0), 1600.0f, 1e-3);
    EXPECT_NEAR(car.GetWheel(0).brakeInverse, 0.000625f, 1e-9);
    EXPECT_NEAR(car.GetWheel(1).brakeInverse, 0.000625f, 1e-9);
  }
  {  // A rev limit of 800 rad/s: 27 torque points (0 to 832 rad/s).
    VehicleDescription d = base;
    VehicleSetup s = baseSetup;
    fixed(s.general[VehicleSetup::kRevLimit], 800.0);
    Vehicle car;
    Build(car, d, s);
    EXPECT_EQ(car.GetTorquePointCount(), 27);
  }
  {  // Upshift speed 760 with ratios 3.0 and 2.0 for gears 1 and 2.
    VehicleDescription d = base;
    VehicleSetup s = baseSetup;
    fixed(s.general[VehicleSetup::kRevLimit], 760.0 / 0.955);
    s.gears.ratios = {{1, 3}, {1, 2}};
    s.gears.finalDrives = {{1, 1}};
    s.gears.bevel = {1, 1};
    s.general[VehicleSetup::kFinalDrive].index = 0;
    s.general[VehicleSetup::kGear1].index = 0;
    s.general[VehicleSetup::kGear1 + 1].index = 1;
    d.forwardGears = 2;
    RoadCourse tracks;
    const struct {
      const char* track;
      double idleRpm;
      float downshift;
    } cases[] = {
        {"Road", 1000.0, 423.07f},
        {"Oval", 1000.0, 357.2f},
        // Never below idle x 1.03: an idle of 3500 rpm (366.5 rad/s) gives 377.5.
        {"Oval", 3500.0, 377.52f},
    };
    for (const auto& c : cases) {
      ASSERT_TRUE(tracks.Select(c.track));
      d.engine.idleRPMLogic[0] = d.engine.idleRPMLogic[1] = c.idleRpm * VehicleDescription::kRpmToRadPerSec;
      Vehicle car;
      Build(car, d, s);
      EXPECT_NEAR(car.GetUpshiftSpeed(), 760.0f, 1e-3);
      EXPECT_NEAR(car.GetDownshiftSpeed(2), c.downshift, 0.01f) << c.track << " " << c.idleRpm;
      EXPECT_NEAR(car.GetDownshiftSpeed(1), c.idleRpm * VehicleDescription::kRpmToRadPerSec * 1.03, 0.01);
    }
  }
  {  // "AIEvenSuspension": 1 gives every wheel the means, 0 keeps each wheel's own.
    for (double even : {1.0, 0.0}) {
      VehicleDescription d = base;
      VehicleSetup s = baseSetup;
      d.aiEvenSuspension = even;
      Vehicle car;
      Build(car, d, s);
      const float front = car.GetWheel(0).damperFactor, rear = car.GetWheel(2).damperFactor;
      const float frontStiff = car.GetWheel(0).seriesStiffness, rearStiff = car.GetWheel(2).seriesStiffness;
      if (even == 1.0) {
        EXPECT_EQ(frontStiff, rearStiff);
      } else {
        EXPECT_NE(frontStiff, rearStiff);  // the demo car's springs differ front and rear
      }
      (void)front;
      (void)rear;
      const double kFront = s.Wheel(0, VehicleSetup::kSpring).Value(), kRear = s.Wheel(2, VehicleSetup::kSpring).Value();
      const double t = car.GetWheel(0).seriesStiffness / (1.0 - car.GetWheel(0).tyreShare);  // s / (k / (k + t)) = t
      const double kUsed = even == 1.0 ? (kFront + kRear) / 2 : kFront;
      EXPECT_NEAR(car.GetWheel(0).tyreShare, t / (kUsed + t), 1e-5) << even;
    }
  }
  {  // "AlignWheels": centres at x 0.8 and -0.7 become 0.75 and -0.75.
    VehicleDescription d = base;
    VehicleSetup s = baseSetup;
    d.alignWheels = 1;
    Vehicle car;
    car.GetGraphics().SetWheelCentre(0, Vec3f(0.8f, 0.3f, -1.4f));
    car.GetGraphics().SetWheelCentre(1, Vec3f(-0.7f, 0.3f, -1.5f));
    car.GetGraphics().SetWheelCentre(2, Vec3f(0.8f, 0.3f, 1.4f));
    car.GetGraphics().SetWheelCentre(3, Vec3f(-0.7f, 0.3f, 1.4f));
    Build(car, d, s);
    EXPECT_FLOAT_EQ(car.GetGraphics().GetWheelCentre(0).x, 0.75f);
    EXPECT_FLOAT_EQ(car.GetGraphics().GetWheelCentre(1).x, -0.75f);
    EXPECT_FLOAT_EQ(car.GetGraphics().GetWheelCentre(0).z, -1.45f);
    EXPECT_FLOAT_EQ(car.GetGraphics().GetWheelCentre(1).z, -1.45f);
  }
}

// The light car's fuel use: the track's "AIFuelMult" (the scene's season-race factor the
// effects manager keeps, 1 without one) x "FuelConsumption" x the profile's "Fuel
// Consumption Multiplier" x "AI Additional Fuel Mult".
// The wheel centres a build leaves with the car's graphics belong to that build's model: once
// the graphics are released at a session's end, a car built without its graphics loaded (a
// dedicated server; the slot's next car) takes them from its own model again, not from the
// last car's (the demo's description keeps the model's track and wheelbase).
TEST_F(SimpleCarTest, ACarBuiltAfterItsGraphicsWereReleasedTakesItsWheelsFromItsOwnModel) {
  VehicleDescription d;
  VehicleSetup s;
  simple_car::LoadDemo(&d, &s);
  ASSERT_EQ(d.frontWheelTrack, 0.0);
  Vehicle fresh;
  Build(fresh, d, s);
  Vehicle car;
  VehicleDescription wide = d;
  wide.frontWheelTrack = wide.rearWheelTrack = 3.0;
  Build(car, wide, s);
  ASSERT_NEAR(car.GetWheel(0).attachment.x - car.GetWheel(1).attachment.x, 3.0f, 1e-4f);
  car.GetGraphics().Release();
  Build(car, d, s);
  for (int w = 0; w < 4; ++w) EXPECT_EQ(car.GetWheel(w).attachment, fresh.GetWheel(w).attachment) << w;
}

TEST_F(SimpleCarTest, FuelUseFollowsTheTracksFactorAndTheProfilesMultipliers) {
  VehicleDescription d;
  VehicleSetup s;
  simple_car::LoadDemo(&d, &s);
  PlayerFile& profile = GetPlayerFile();
  const struct {
    float track;
    int multiplier;
    float additional;
    double factor;  // of "FuelConsumption"
  } cases[] = {
      {1.0f, 1, 1.0f, 1.0},
      {1.25f, 1, 1.0f, 1.25},
      {1.25f, 3, 0.9f, 1.25 * 3 * 0.9f},
      {0.8f, 2, 1.0f, 0.8f * 2},
  };
  for (const auto& c : cases) {
    GetSpecialFX().AIFuelMult = c.track;
    profile.game.fuelConsumptionMultiplier[0].Set(c.multiplier);
    profile.game.aiAdditionalFuelMult.Set(c.additional);
    Vehicle car;
    Build(car, d, s);
    const double expected = demo_car_physics::kFuelConsumption * c.factor;
    EXPECT_NEAR(car.GetFuelUse(), expected, 1e-6 * expected) << c.track << " x " << c.multiplier << " x " << c.additional;
  }
  GetSpecialFX().AIFuelMult = 1.0f;
  profile.game.fuelConsumptionMultiplier[0].Reset();
  profile.game.aiAdditionalFuelMult.Reset();
}

// The aerodynamic coefficients of the demo car with and without wings and a diffuser, and
// the centre-of-pressure arm before and after its blend: the lifts' moment about the body's
// origin over the downforce, moved "AIDownforceBias" of the way to "AIDownforceZArm".
TEST_F(SimpleCarTest, TheCentreOfPressureArmIsTheLiftsMomentBlendedTowardsTheGivenArm) {
  VehicleDescription base;
  VehicleSetup s;
  simple_car::LoadDemo(&base, &s);
  ASSERT_EQ(base.aiDownforceZArm, 0.275);
  // The demo car: the body alone lifts (-0.6, at 0.1 aft of the rear axle), dragging 1.5
  // sideways and 2 vertically.
  ASSERT_EQ(base.body.directions.fore[1], -0.6);
  ASSERT_EQ(base.body.center[2], 0.1);
  ASSERT_FALSE(base.frontWing.present || base.rearWing.present || base.diffuser.present);
  const double h = 0.1 * (2 * Table("[FRONTLEFT]", "RideHeight") + 2 * Table("[REARLEFT]", "RideHeight"));
  double body[3];
  base.BodyDrag(0, 0, h, body);
  const struct {
    bool wings;      // the front and rear wings and the diffuser below
    bool bodyLifts;  // the demo body's lift, or none
    double bias;
  } cases[] = {{false, true, 0.0}, {false, true, 0.5}, {false, true, 1.0}, {true, true, 0.0},
               {true, true, 0.25}, {true, true, 1.0}, {false, false, 0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "wings " << c.wings << " body lift " << c.bodyLifts << " bias " << c.bias);
    VehicleDescription d = base;
    d.aiDownforceBias = c.bias;
    if (!c.bodyLifts) d.body.directions.fore[1] = 0.0;
    // Front wing: lift -0.3 and -0.5 a metre of height above its centre's 0.1 m, 0.4 m ahead
    // of the front axle; rear wing lift -0.5, 0.2 aft of the rear axle; diffuser -0.2, 0.3
    // ahead of it.
    if (c.wings) {
      d.frontWing.present = 1;
      d.frontWing.lift[0] = -0.3;
      d.frontWing.liftHeight = -0.5;
      d.frontWing.center[1] = 0.1;
      d.frontWing.center[2] = -0.4;
      d.frontWing.drag[0] = 0.05;
      d.frontWing.directions.right[0] = -0.2;
      d.frontWing.directions.down[1] = 0.1;
      d.rearWing.present = 1;
      d.rearWing.lift[0] = -0.5;
      d.rearWing.center[2] = 0.2;
      d.rearWing.drag[0] = 0.08;
      d.rearWing.directions.right[0] = 0.3;
      d.rearWing.directions.down[1] = -0.4;
      d.diffuser.present = 1;
      d.diffuser.base[0] = -0.2;
      d.diffuser.center[2] = -0.3;
    }
    Vehicle car;
    Build(car, d, s);
    const VehicleGraphics& g = car.GetGraphics();
    const double zFront = (g.GetWheelCentre(0).z + g.GetWheelCentre(1).z) / 2;
    const double zRear = (g.GetWheelCentre(2).z + g.GetWheelCentre(3).z) / 2;
    const double bodyLift = c.bodyLifts ? -0.6 : 0.0;
    const double frontLift = c.wings ? -0.3 - 0.5 * (h + 0.1) : 0.0, rearLift = c.wings ? -0.5 : 0.0;
    const double diffuser = c.wings ? -0.2 : 0.0;
    const double down = -(bodyLift + frontLift + rearLift + diffuser);
    // Before the blend; 0 without downforce.
    const double moment =
        bodyLift * (zRear + 0.1) + frontLift * (zFront - 0.4) + rearLift * (zRear + 0.2) + diffuser * (zRear - 0.3);
    const double arm = down != 0.0 ? -moment / down : 0.0;
    EXPECT_NEAR(car.GetDownforceFactor(), down, 1e-6);
    EXPECT_NEAR(car.GetWingCoefficient(), down, 1e-6);
    EXPECT_NEAR(car.GetDamagedWingCoefficient(), -(bodyLift + diffuser), 1e-6);
    EXPECT_NEAR(car.GetDragCoefficient(0), 1.5 + (c.wings ? 0.5 : 0.0), 1e-6);
    EXPECT_NEAR(car.GetDragCoefficient(1), 2.0 + (c.wings ? 0.5 : 0.0), 1e-6);
    EXPECT_NEAR(car.GetDragCoefficient(2), body[2] + (c.wings ? 0.13 : 0.0), 1e-6);
    EXPECT_NEAR(car.GetDragCoefficient(3), car.GetDragCoefficient(2), 0.0);
    EXPECT_NEAR(car.GetCentreOfPressureArm(), arm + (0.275 - arm) * c.bias, 1e-6);
  }
}

// Probe points derived from a small graphics model when the description gives none.
TEST_F(SimpleCarTest, ProbePointsComeFromTheGraphicsModelWithoutFeelers) {
  VehicleDescription base;
  VehicleSetup baseSetup;
  simple_car::LoadDemo(&base, &baseSetup);
  for (auto& f : base.feelers) f[0] = f[1] = f[2] = 0.0f;
  // The rear wing: narrow and low, wide and high, or narrow and tall.
  enum Wing { kNarrow, kWide, kTall };
  const auto model = [](Vehicle& car, Wing wing) {
    VehicleGraphics& g = car.GetGraphics();
    g.SetPart(VehicleGraphics::kPartBody, Vec3f(-0.9f, 0.2f, -2.5f), Vec3f(0.9f, 1.3f, 2.5f), Vec3f());
    for (int w = 0; w < 4; ++w) {
      const float x = (w & 1) == 0 ? 0.8f : -0.8f, z = w < 2 ? -1.4f : 1.4f;
      g.SetPart(VehicleGraphics::kPartWheelFL + w, Vec3f(-0.15f, -0.33f, -0.33f), Vec3f(0.15f, 0.33f, 0.33f), Vec3f(x, 0.33f, z));
      g.SetWheelCentre(w, Vec3f(x, 0.33f, z));
    }
    // The front wing reaches further forward than the body; the rear wing may stand out.
    g.SetPart(VehicleGraphics::kPartFrontWing, Vec3f(-0.7f, -0.05f, -0.2f), Vec3f(0.7f, 0.05f, 0.2f), Vec3f(0, 0.2f, -2.6f));
    // Towards (-0.1, 1, 0.8) the body's corner reaches 3.39; the narrow wing 3.28, the wide
    // one 3.55, the tall one 3.58. Towards (-0.5, 1, 0.8) (the wide top probes) the body's
    // corner reaches 3.75; the narrow wing 3.40, the wide one 3.95, the tall one 3.70.
    const float rear = wing == kWide ? 1.0f : 0.3f, height = wing == kWide ? 1.4f : wing == kTall ? 1.5f : 1.2f;
    g.SetPart(VehicleGraphics::kPartRearWing, Vec3f(-rear, -0.05f, -0.1f), Vec3f(rear, 0.05f, 0.1f), Vec3f(0, height, 2.4f));
  };
  const struct {
    int flags;
    bool adjustments;
    Wing wing;
    bool wingOnTop;  // the rear wing's corner replaces the body's for the top rear probes
  } cases[] = {{0, true, kNarrow, false}, {1, true, kNarrow, false}, {2, true, kNarrow, false},
               {4, false, kNarrow, false}, {4, true, kNarrow, false}, {0, true, kWide, true},
               {0, true, kTall, true},      {8, true, kNarrow, false}, {8, true, kWide, true},
               {8, true, kTall, false},     {12, true, kNarrow, false}};
  for (const auto& c : cases) {
    VehicleDescription d = base;
    d.feelerFlags = c.flags;
    GetPlayerFile().graphics.feelerAdjustments.Set(c.adjustments);
    Vehicle car;
    model(car, c.wing);
    Build(car, d, baseSetup);
    const Vec3f o = car.GetGraphicsOffset();
    // Front left lower corner: the outermost of body (0.9), wheel (0.8 + 0.15) and wing
    // (0.7) to the left, of body (-2.5), wheel (-1.4 - 0.33) and wing (-2.6 - 0.2) forward.
    Vec3f fl(0.95f, 0.0f, -2.8f);
    Vec3f rr(-0.95f, 0.0f, 2.5f);
    Vec3f right(-0.9f, 0.0f, 0.0f);
    Vec3f topRearLeft(-0.9f, 1.3f, 2.5f);  // body corner towards (-0.1, 1, 0.8)
    if (c.wingOnTop) topRearLeft = c.wing == kWide ? Vec3f(-1.0f, 1.45f, 2.5f) : Vec3f(-0.3f, 1.55f, 2.5f);
    // The top front probes: the body's corner towards (-0.1, 1, 0) and (0.1, 1, 0), or with
    // the wide top probes towards (-0.5, 1, -0.1) and (0.5, 1, -0.1), the front corners.
    // Without them the direction has no length component and the corner's z is any of the
    // roof's: it is not checked.
    Vec3f topFrontLeft(-0.9f, 1.3f, -2.5f), topFrontRight(0.9f, 1.3f, -2.5f);
    if (c.flags & 1) {
      fl.x = 0.62f * 0.9f + 0.38f * fl.x;
      fl.z = 0.62f * -2.5f + 0.38f * fl.z;
      rr.x = 0.62f * -0.9f + 0.38f * rr.x;
      rr.z = 0.62f * 2.5f + 0.38f * rr.z;
    }
    if (c.flags & 2) {
      fl.y = rr.y = -0.015f - o.y;
      right.y = -0.015f;
    }
    if ((c.flags & 4) && c.adjustments) {
      fl.x += 0.06f;
      rr.x -= 0.06f;
      right.x -= 0.07f;
      topRearLeft.y += 0.4f;
      for (Vec3f* top : {&topFrontLeft, &topFrontRight}) {
        top->y += 0.2f;
        top->z -= 0.25f;
      }
    }
    const auto near = [&](const Vec3f& got, const Vec3f& want, int i) {
      EXPECT_NEAR(got.x, want.x + o.x, 1e-5) << c.flags << " probe " << i;
      EXPECT_NEAR(got.y, want.y + o.y, 1e-5) << c.flags << " probe " << i;
      EXPECT_NEAR(got.z, want.z + o.z, 1e-5) << c.flags << " probe " << i;
    };
    near(car.GetProbe(0), fl, 0);
    near(car.GetProbe(3), rr, 3);
    near(car.GetProbe(6), right, 6);
    near(car.GetProbe(10), topRearLeft, 10);
    for (const auto& [i, want] : {std::pair{8, topFrontLeft}, std::pair{9, topFrontRight}}) {
      EXPECT_NEAR(car.GetProbe(i).x, want.x + o.x, 1e-5) << c.flags << " probe " << i;
      EXPECT_NEAR(car.GetProbe(i).y, want.y + o.y, 1e-5) << c.flags << " probe " << i;
      if (c.flags & 8) {
        EXPECT_NEAR(car.GetProbe(i).z, want.z + o.z, 1e-5) << c.flags << " probe " << i;
      }
    }
    EXPECT_EQ(car.GetProbesAdjusted(), c.wingOnTop ? 1 : 0) << c.flags << " wing " << c.wing;
    EXPECT_NEAR(car.GetProbe(12).y, (o.y + 0.2f) * 0.5f, 1e-5);
    // The graphics get the lower corners narrowed and shortened.
    EXPECT_NEAR(car.GetGraphics().GetProbePoint(0).x, car.GetProbe(0).x * 0.95f, 1e-6);
    EXPECT_NEAR(car.GetGraphics().GetProbePoint(0).z, car.GetProbe(0).z * 0.7f, 1e-6);
  }
  GetPlayerFile().graphics.feelerAdjustments.Reset();
}

TEST_F(SimpleCarTest, UnsprungMassComesFromTheWheelBodiesOfTheMultibodyFile) {
  char tmpl[] = "/tmp/vortrek_pm_XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  const std::string path = dir + "/car.pm";
  std::ofstream(path) << "[BODY]\nname=\"body\"\nmass=1000\ninertia=(1,1,1)\npos=(0,0.5,0)\n\n"
                         "[BODY]\nname=\"fl_wheel\"\nmass=20\ninertia=(1,1,1)\npos=(0.8,0.3,-1.4)\n\n"
                         "[BODY]\nname=\"fl_spindle\"\nmass=10\ninertia=(1,1,1)\npos=(0.7,0.3,-1.4)\n\n"
                         "[BODY]\nname=\"fr_wheel\"\nmass=20\ninertia=(1,1,1)\npos=(-0.8,0.3,-1.4)\n\n"
                         "[BODY]\nname=\"rl_wheel\"\nmass=22\ninertia=(1,1,1)\npos=(0.8,0.3,1.4)\n\n"
                         "[BODY]\nname=\"rr_wheel\"\nmass=22\ninertia=(1,1,1)\npos=(-0.8,0.34,1.4)\n\n"
                         "[BODY]\nname=\"rear_axle\"\nmass=50\ninertia=(1,1,1)\npos=(0,0.4,1.4)\n\n";
  Vehicle car;
  const float heights[4] = {-0.1f, -0.12f, -0.2f, -0.22f};
  for (int w = 0; w < 4; ++w) car.GetWheelRecord(w).attachment.y = heights[w];
  float mass = -1, height = -1;
  car.ComputeUnsprungMass(path.c_str(), &mass, &height);
  // fr_spindle, rl_spindle and rr_spindle are missing and add nothing.
  const double axleY = 0.4 - (0.3 + 0.34) / 2 + (heights[2] + heights[3]) / 2;
  const double sum = 20 * heights[0] + 10 * heights[0] + 20 * heights[1] + 22 * heights[2] + 22 * heights[3] + 50 * axleY;
  EXPECT_NEAR(mass, 144.0f, 1e-4);
  EXPECT_NEAR(height, sum / 144.0, 1e-5);

  car.ComputeUnsprungMass((dir + "/missing.pm").c_str(), &mass, &height);
  EXPECT_EQ(mass, 0.0f);
  EXPECT_EQ(height, 0.0f);
  (void)!std::system(("rm -rf '" + dir + "'").c_str());
}

// --- Speed planning -----------------------------------------------------------------------

TEST_F(SimpleCarTest, PlanningAidsAnswerTheirCases) {
  Vehicle car;
  Build(car);
  const PlanningPoint flat;  // (0, -9.81, 0)
  // A straight: 128 m/s.
  EXPECT_EQ(car.SolveCornerSpeed(0.0f, flat, 0.0f, 16.0f), 128.0f);
  // A corner of 100 m: the margin changes sign between the bracket's ends.
  const float v100 = car.SolveCornerSpeed(0.0f, flat, 0.01f, 16.0f);
  EXPECT_GT(v100, 20.0f);
  EXPECT_LT(v100, 60.0f);
  EXPECT_NEAR(v100, car.GetCornerSpeedGuess(100.0f, 1.0f), v100 * 0.1f);
  EXPECT_NEAR(car.GetCornerSpeedGuess(100.0f, 0.81f), car.GetCornerSpeedGuess(100.0f, 1.0f) * 0.9f, 1e-3);
  // Braking over a long enough distance ends at 0; over none keeps the speed.
  EXPECT_EQ(car.GetSpeedAfterBraking(40.0f, 1000.0f, 1.0f), 0.0f);
  EXPECT_EQ(car.GetSpeedAfterBraking(40.0f, 0.0f, 1.0f), 40.0f);
  const float after = car.GetSpeedAfterBraking(40.0f, 10.0f, 1.0f);
  EXPECT_GT(after, 30.0f);
  EXPECT_LT(after, 40.0f);
  // NaN margins give 0 and the call returns.
  PlanningPoint broken;
  broken.vertical = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(car.SolveCornerSpeed(0.0f, broken, 0.01f, 16.0f), 0.0f);
  // The lower bound reaching 0 with a negative margin: 0 (a point pulling the car off the
  // ground, so no grip is left at any speed).
  PlanningPoint lifting;
  lifting.vertical = 20.0f;
  EXPECT_EQ(car.SolveCornerSpeed(0.0f, lifting, 0.02f, 16.0f), 0.0f);
  // Braking and acceleration on a corner: less than on the straight, at the same speed.
  EXPECT_GT(car.SolveBrakingSpeed(30.0f, 0.0f, flat, 0.0f), car.SolveBrakingSpeed(30.0f, 0.0f, flat, 0.01f));
  EXPECT_GT(car.GetCornerAcceleration(20.0f, 0.0f, flat, 0.0f), 0.0f);
  EXPECT_GT(car.GetCornerAcceleration(20.0f, 0.0f, flat, 0.0f), car.GetCornerAcceleration(20.0f, 0.0f, flat, 0.02f));
  // Idling in neutral with the brakes on: the grip limit is a fraction of the pedal.
  car.SetMotion(Vec3f(0, 0.3f, 0), Mat3f(), Vec3f());
  double t = 0.0;
  Run(car, 0.5, &t);
  EXPECT_GT(car.GetGripLimit(), 0.0f);
  EXPECT_LE(car.GetGripLimit(), 1.0f);
}

// A car asked again after its mass or its tables changed answers as a car that was never
// asked: no answer of the old state is handed back.
TEST_F(SimpleCarTest, CornerSpeedsFollowTheMassAndTheTablesOfTheirTime) {
  const PlanningPoint flat;
  PlanningPoint banked;
  banked.lateral = 2.0f;
  banked.vertical = -9.5f;
  const auto ask = [&](const Vehicle& car, float curvature, const PlanningPoint& point) {
    return car.SolveCornerSpeed(0.01f, point, curvature, 16.0f);
  };
  // A fresh car set up as `car` now is, asked once.
  const auto fresh = [&](float fuel, int form, float curvature, const PlanningPoint& point) {
    Vehicle other;
    Build(other);
    other.SetFuel(fuel);
    if (form >= 0) other.RefreshPlanningTables(form);
    return ask(other, curvature, point);
  };
  Vehicle car;
  Build(car);
  const float fuel = car.GetFuel();
  for (float c : {0.01f, -0.01f, 0.02f}) {
    for (const PlanningPoint& p : {flat, banked}) {
      const float first = ask(car, c, p);
      EXPECT_EQ(std::bit_cast<uint32_t>(ask(car, c, p)), std::bit_cast<uint32_t>(first)) << c;
      EXPECT_EQ(std::bit_cast<uint32_t>(first), std::bit_cast<uint32_t>(fresh(fuel, -1, c, p))) << c;
    }
  }
  // A mirrored bend on a mirrored bank is its own question (its answer may differ).
  PlanningPoint mirrored = banked;
  mirrored.lateral = -banked.lateral;
  EXPECT_EQ(std::bit_cast<uint32_t>(ask(car, -0.01f, mirrored)), std::bit_cast<uint32_t>(fresh(fuel, -1, -0.01f, mirrored)));
  // Half the fuel: a lighter car.
  const float before = ask(car, 0.02f, banked);
  car.SetFuel(fuel * 0.5f);
  const float lighter = ask(car, 0.02f, banked);
  EXPECT_NE(lighter, before);
  EXPECT_EQ(std::bit_cast<uint32_t>(lighter), std::bit_cast<uint32_t>(fresh(fuel * 0.5f, -1, 0.02f, banked)));
  // The track's speed-profile form of the tables, then the racing form again.
  car.RefreshPlanningTables(1);
  const float profile = ask(car, 0.02f, banked);
  EXPECT_NE(profile, lighter);
  EXPECT_EQ(std::bit_cast<uint32_t>(profile), std::bit_cast<uint32_t>(fresh(fuel * 0.5f, 1, 0.02f, banked)));
  car.RefreshPlanningTables(0);
  const float racing = ask(car, 0.02f, banked);
  EXPECT_NE(racing, profile);
  EXPECT_EQ(std::bit_cast<uint32_t>(racing), std::bit_cast<uint32_t>(fresh(fuel * 0.5f, 0, 0.02f, banked)));
}

// A memo slot the caller names holds one question at a time: questions sharing a slot,
// asked in turn, each get their own answer, and a slot filled before the mass or the tables
// changed answers as a car that was never asked.
TEST_F(SimpleCarTest, CornerSpeedsInANamedSlotAnswerTheQuestionAsked) {
  PlanningPoint banked;
  banked.lateral = 2.0f;
  banked.vertical = -9.5f;
  const struct {
    float grade;
    PlanningPoint point;
    float curvature;
  } questions[] = {{0.0f, PlanningPoint(), 0.01f}, {0.01f, banked, 0.02f}, {0.01f, banked, -0.02f}, {-0.02f, banked, 0.005f}};
  const auto hashed = [&](float fuel, int form, const auto& q) {
    Vehicle other;
    Build(other);
    other.SetFuel(fuel);
    if (form >= 0) other.RefreshPlanningTables(form);
    return std::bit_cast<uint32_t>(other.SolveCornerSpeed(q.grade, q.point, q.curvature, 16.0f));
  };
  Vehicle car;
  Build(car);
  const float fuel = car.GetFuel();
  // Slots 7 and 7 + 4096 share one entry (the memo's size divides 4096).
  for (const uint32_t slot : {7u, 7u + 4096u}) {
    for (int round = 0; round < 2; ++round) {
      for (const auto& q : questions) {
        EXPECT_EQ(std::bit_cast<uint32_t>(car.SolveCornerSpeedInSlot(slot, q.grade, q.point, q.curvature, 16.0f)),
                  hashed(fuel, -1, q))
            << q.curvature << " round " << round;
      }
    }
  }
  const auto& q = questions[1];
  EXPECT_EQ(std::bit_cast<uint32_t>(car.SolveCornerSpeedInSlot(3, q.grade, q.point, q.curvature, 16.0f)), hashed(fuel, -1, q));
  car.SetFuel(fuel * 0.5f);
  EXPECT_EQ(std::bit_cast<uint32_t>(car.SolveCornerSpeedInSlot(3, q.grade, q.point, q.curvature, 16.0f)),
            hashed(fuel * 0.5f, -1, q));
  car.RefreshPlanningTables(1);
  EXPECT_EQ(std::bit_cast<uint32_t>(car.SolveCornerSpeedInSlot(3, q.grade, q.point, q.curvature, 16.0f)),
            hashed(fuel * 0.5f, 1, q));
}

TEST_F(SimpleCarTest, PlanningTablesLookUpExtrapolateAndScaleByForm) {
  PlanningTable table;
  for (int i = 0; i < PlanningTable::kEntries; ++i) table.entries[i] = static_cast<float>(i * i);
  table.scale = 0.5f;
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const struct {
    float argument;
    float value;
  } cases[] = {
      {0.0f, 0.0f},
      {-3.0f, 0.0f},           // below the table: entry 0
      {3.0f, 2.5f},            // index 1.5: entry 1 and half of the way to entry 2
      {28.0f, 196.0f},         // the last entry
      {30.0f, 196.0f + 27.0f}, // past the 14th interval: along its slope (169 -> 196)
      {nan, 0.0f},
      {-inf, 0.0f},
      {inf, 196.0f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(table.Lookup(c.argument), c.value) << c.argument;

  // The performance scale multiplies every wheel's grip, and form 1 takes the grip tables with
  // 0.93 (braking) and 0.86 (cornering) for form 0's grip usages, divided by the scale. The load moved
  // between the wheels grows with the grip: a load-blind tyre's sums scale with the grip alone.
  // A tyre whose grip falls with load loses more to the larger transfer (the loss grows with
  // its square), so its sums fall short of the scaled ones while no wheel reaches the load at
  // which the fall stops (sure while the whole car's load is below it); past that load the
  // grip grows in step with the load again and the sums may end either side.
  const auto& game = GetPlayerFile().game;
  for (const bool loadBlind : {true, false}) {
    Vehicle car;
    Build(car);
    if (loadBlind) {
      for (int w = 0; w < Vehicle::kWheels; ++w) car.GetWheelRecord(w).loadSensitivity = 0.0f;
      car.RefreshPlanningTables(0);
    }
    const PlanningTable braking0 = car.GetPlanningTable(Vehicle::kTableBraking);
    const PlanningTable lateral0 = car.GetPlanningTable(Vehicle::kTableLateralPositive);
    for (float scale : {1.0f, 1.25f}) {
      car.SetPerformanceScale(scale);  // refreshes form 0 with the grip scaled by it
      const PlanningTable brakingScaled = car.GetPlanningTable(Vehicle::kTableBraking);
      const PlanningTable lateralScaled = car.GetPlanningTable(Vehicle::kTableLateralPositive);
      car.RefreshPlanningTables(1);
      const PlanningTable& braking1 = car.GetPlanningTable(Vehicle::kTableBraking);
      const PlanningTable& lateral1 = car.GetPlanningTable(Vehicle::kTableLateralPositive);
      bool shortOfTheScale = false;
      for (int i = 1; i < PlanningTable::kEntries; ++i) {
        const float tolerance = braking0.entries[i] * 1e-5f;
        EXPECT_NEAR(braking1.entries[i], brakingScaled.entries[i] / game.aiBrakeGripUsage.Get() * 0.93f / scale, tolerance)
            << loadBlind << " " << scale << " " << i;
        EXPECT_NEAR(lateral1.entries[i], lateralScaled.entries[i] / game.aiCornerGripUsage.Get() * 0.86f / scale, tolerance)
            << loadBlind << " " << scale << " " << i;
        for (const auto& [scaled, base] : {std::pair(brakingScaled.entries[i], braking0.entries[i]),
                                           std::pair(lateralScaled.entries[i], lateral0.entries[i])}) {
          if (loadBlind) {
            EXPECT_NEAR(scaled, base * scale, tolerance) << scale << " " << i;
          } else if (static_cast<float>(i) * game.aiMaxLoad.Get() / 14.0f <= car.GetWheel(0).loadLimit) {
            EXPECT_LE(scaled, base * scale + tolerance) << scale << " " << i;
            shortOfTheScale |= scaled < base * scale - tolerance;
          }
        }
      }
      EXPECT_EQ(shortOfTheScale, !loadBlind && scale != 1.0f) << loadBlind << " " << scale;
      car.RefreshPlanningTables(0);
    }
  }

  // Zero brake coefficients: a grip limit of 0.
  VehicleDescription d;
  VehicleSetup s;
  simple_car::LoadDemo(&d, &s);
  for (WheelDescription& w : d.wheels) w.brakeTorque = 0.0;
  Vehicle noBrakes;
  Build(noBrakes, d, s);
  EXPECT_EQ(noBrakes.GetGripLimit(), 0.0f);
}

}  // namespace

namespace {

// Tyres, grip and the performance scale with the profile's variation bits.
TEST_F(SimpleCarTest, TyreGripAndPerformanceOperationsChangeTheModel) {
  Vehicle car;
  Build(car);
  const TireBrand* brand = GetTireManager().FindBrand(demo_tyres::kBrandName);
  ASSERT_NE(brand, nullptr);
  int wet = -1;
  for (int i = 0; i < brand->GetCompoundCount(); ++i) {
    if (TireCompoundFromName(brand->compounds[size_t(i)].name.c_str()) == 5) wet = i;
  }
  ASSERT_GE(wet, 0);
  const float dryGrip = car.GetWheel(2).grip;
  car.SetTire(2, wet);
  EXPECT_EQ(car.GetWheel(2).wetLook, 1);
  EXPECT_EQ(car.GetWheel(2).compound, wet);
  EXPECT_NE(car.GetWheel(2).grip, dryGrip);  // the wet compound's own dry grip
  EXPECT_EQ(car.GetWheel(1).wetLook, 0);
  car.SetAllTires(0, true);
  EXPECT_EQ(car.GetWheel(2).wetLook, 0);
  EXPECT_FLOAT_EQ(car.GetWheel(2).grip, dryGrip);
  // Compound codes by exact name.
  const struct {
    const char* name;
    int code;
  } names[] = {{"Hard Compound", 2}, {"Soft Compound", 3}, {"Intermediate Compound", 4}, {"Wet", 5},
               {"Monsoon Compound", 6}, {"Dry", 7}, {"wet compound", 1}, {"", 1}};
  for (const auto& n : names) EXPECT_EQ(TireCompoundFromName(n.name), n.code) << n.name;

  car.SetWheelValue(0.5f, 1);
  EXPECT_EQ(car.GetWheel(1).grip, 0.5f);
  EXPECT_EQ(car.GetWheel(0).grip, dryGrip);
  car.SetWheelValue(0.9f, -1);
  for (int w = 0; w < 4; ++w) EXPECT_EQ(car.GetWheel(w).grip, 0.9f);

  // A scale of 1.2 from 1: grip x 1.2; with all three variation bits the torque at full
  // throttle x 1.2^0.45, the gears / 1.2^0.27 and the fuel use x 1.2^0.25.
  Vehicle::SetPerformanceVariation(7);
  const float zero = car.GetTorqueTable()[20], extra = car.GetTorqueTable()[21];
  const float gear = car.GetGearRatio(2), fuelUse = car.GetFuelUse();
  car.SetPerformanceScale(1.2f);
  Vehicle::SetPerformanceVariation(0);
  EXPECT_NEAR(car.GetWheel(0).grip, 0.9f * 1.2f, 1e-5);
  EXPECT_FLOAT_EQ(car.GetTorqueTable()[20], zero);
  EXPECT_NEAR(car.GetTorqueTable()[21], (zero + extra) * std::pow(1.2f, 0.45f) - zero, 1e-2);
  EXPECT_NEAR(car.GetGearRatio(2), gear / std::pow(1.2f, 0.27f), 1e-5);
  EXPECT_NEAR(car.GetFuelUse(), fuelUse * std::pow(1.2f, 0.25f), 1e-9);
  EXPECT_EQ(car.GetPerformanceScale(), 1.2f);
  // Back to 1: the ratio is taken from the last scale.
  car.SetPerformanceScale(1.0f);
  EXPECT_NEAR(car.GetWheel(0).grip, 0.9f, 1e-5);
}

// Car files are outside input: values that would break the model are bounded.
TEST_F(SimpleCarTest, AbsurdCarFileValuesAreBounded) {
  VehicleDescription base;
  VehicleSetup baseSetup;
  simple_car::LoadDemo(&base, &baseSetup);
  const float inf = std::numeric_limits<float>::infinity();
  {
    VehicleDescription d = base;
    VehicleSetup s = baseSetup;
    s.general[VehicleSetup::kRevLimit].minimum = inf;
    d.forwardGears = 12;
    d.mass = 0.0;
    d.inertia[1] = -5.0;
    Vehicle car;
    Build(car, d, s);
    EXPECT_LE(car.GetTorquePointCount(), 2048);
    EXPECT_GE(car.GetTorquePointCount(), 2);
    EXPECT_EQ(car.GetForwardGears(), 7);
    car.SetMotion(Vec3f(0, 0.5f, 0), Mat3f(), Vec3f(0, 0, -10));
    car.SetAngularVelocity(Vec3f(0, 0.5f, 0));
    double t = 0.0;
    Run(car, 1.0, &t);
    EXPECT_TRUE(std::isfinite(car.GetPosition().x) && std::isfinite(car.GetPosition().y));
    EXPECT_TRUE(std::isfinite(car.GetAngularVelocity().y));
  }
  {
    VehicleDescription d = base;
    VehicleSetup s = baseSetup;
    s.general[VehicleSetup::kRevLimit].minimum = std::numeric_limits<float>::quiet_NaN();
    d.forwardGears = 0;
    Vehicle car;
    Build(car, d, s);
    EXPECT_EQ(car.GetTorquePointCount(), 2);
    EXPECT_EQ(car.GetForwardGears(), 1);
  }
  {  // A top gear of ratio 0: top speed in wheel terms 0.
    VehicleDescription d = base;
    VehicleSetup s = baseSetup;
    s.gears.ratios[static_cast<size_t>(s.general[VehicleSetup::kGear1 + 3].index)] = {0, 20};
    Vehicle car;
    Build(car, d, s);
    EXPECT_EQ(car.GetTopSpeedWheel(), 0.0f);
  }
}

}  // namespace

// Wear, fuel and failures of a light car on the demo track: the failure schedule by option,
// each failure with its condition, the engine's smoke stage and death, fuel, tyre wear and
// grip, the model refresh and the brake temperatures with their glow.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "player/plrfile.h"
#include "presentation/weather.h"
#include "race/steward.h"
#include "shell/call_log.h"
#include "shell/game.h"
#include "shell/random.h"
#include "vehicles/tests/track_car_fixture.h"

namespace {

constexpr float kNever = 3.4028235e38f;
constexpr float kFailNow = 1.1754944e-38f;

int Calls(const char* name) {
  int n = 0;
  for (const CallLogEntry& e : GetCallLog().Entries()) n += std::strcmp(e.call, name) == 0 ? 1 : 0;
  return n;
}

class VehicleWearTest : public DemoTrackCarTest {
 protected:
  void SetUp() override {
    DemoTrackCarTest::SetUp();
    owner_ = car().GetOwner();
    car().SetOwner(slot_);
    failures_ = GetPlayerFile().mechanicalFailures.failureRate[0].Get();
    session_ = GetGame().GetSession();
    GetGame().SetSession(7);
    GetGame().SetSessionPhase(5);
    slot_->GetStatus().outReason = 0;
    for (int i = 0; i < 5; ++i) car().SetFailureTime(i, kNever);
    GetCallLog().Clear();
    GetCallLog().SetEnabled(true);
  }
  void TearDown() override {
    GetCallLog().SetEnabled(false);
    GetCallLog().Clear();
    GetPlayerFile().mechanicalFailures.failureRate[0].Set(failures_);
    GetGame().SetSession(session_);
    GetGame().SetSessionPhase(0);
    slot_->GetStatus().outReason = 0;
    GetWeather().SetWetness(0.0f, 0.0f);
    car().SetOwner(owner_);
    DemoTrackCarTest::TearDown();
  }
  // The car moving at `speed` along z with the engine at `engine` of its rev limit.
  void Running(float speed, float engine) {
    Put(At(10, 0.0f), Vec3f(0.0f, 0.0f, speed));
    car().SetEngineSpeed(car().GetRevLimit() * engine);
  }
  int failures_ = 0, session_ = 0;
  VehicleSlot* owner_ = nullptr;
};

TEST_F(VehicleWearTest, TheScheduleByOptionAndSeed) {
  car().SetEngineLifetime(1000.0, 100.0);
  GetSteward().SetRaceLengthFactor(0.5f);
  struct Case {
    int option;
    int session;
    double divisor;  // 0: never
  };
  const Case cases[] = {{0, 7, 0.0}, {3, 7, 0.0}, {1, 7, 1.0}, {2, 5, 1.0}, {2, 7, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option * 10 + c.session);
    GetPlayerFile().mechanicalFailures.failureRate[0].Set(c.option);
    GetGame().SetSession(c.session);
    Random& random = GetSimulationRandom();
    const uint32_t index = random.GetIndex();
    car().ScheduleFailures();
    for (int i = 0; i < 5; ++i) {
      if (c.divisor == 0.0) {
        EXPECT_EQ(car().GetFailureTime(i), kNever);
        continue;
      }
      const double g = random.GetBell(static_cast<int>((index + i) % 256));
      EXPECT_FLOAT_EQ(car().GetFailureTime(i), static_cast<float>(2.1 * (1000.0 + g * 100.0) / c.divisor));
    }
  }
  GetSteward().SetRaceLengthFactor(1.0f);
}

TEST_F(VehicleWearTest, ACollisionEngineFailureWaitsForRevsThenComesAtTheNextUpdate) {
  GetPlayerFile().mechanicalFailures.failureRate[0].Set(3);
  car().ScheduleFailures();
  EXPECT_EQ(car().GetFailureTime(0), kNever);
  car().FailEngine();
  EXPECT_EQ(car().GetFailureTime(0), kFailNow);
  // Slow: the armed value is kept for the next try.
  Running(20.0f, 0.3f);
  car().UpdateWear(1.0);
  EXPECT_EQ(car().GetFailureTime(0), kFailNow);
  EXPECT_EQ(car().GetDamageState(), 0);
  // At half the rev limit the engine smokes or dies at once.
  Running(20.0f, 0.6f);
  car().UpdateWear(1.0);
  EXPECT_NE(car().GetFailureTime(0), kFailNow);
  EXPECT_GE(car().GetDamageState(), 1);
  // A smoking engine's timer is capped at 60 s with option 3.
  if (car().GetDamageState() == 1) {
    EXPECT_LE(car().GetFailureTime(0), 60.0f);
  }
}

TEST_F(VehicleWearTest, TheEngineSmokesThenDies) {
  GetPlayerFile().mechanicalFailures.failureRate[0].Set(1);
  const float torque0 = car().GetTorqueTable()[2];
  Random& random = GetSimulationRandom();
  // The update's model refresh (due on a freshly built car) draws one value before the
  // failure does. Draw until the value after it starts the smoke stage (p below 0.5); in a
  // process whose simulation stream was never seeded every value is 0.
  const auto failureDraw = [&random] { return random.GetUniform(static_cast<int>((random.GetIndex() + 1) % 256)); };
  while (failureDraw() >= 0.5f) random.DrawUniform();
  const float p = failureDraw();
  Running(20.0f, 0.6f);
  car().SetFailureTime(0, 0.5f);
  car().UpdateWear(1.0);
  const int marked = p < 0.3f ? 0 : p < 0.4f ? 1 : 2;
  EXPECT_EQ(car().GetSmokeMark(marked), -789.0f);
  EXPECT_FLOAT_EQ(car().GetTorqueTable()[2], torque0 * 0.9f);
  EXPECT_EQ(car().GetDamageState(), 1);
  const float expected = marked == 0 ? p * 1000.0f : marked == 1 ? (p - 0.3f) * 450.0f : (p - 0.4f) * 50.0f;
  EXPECT_FLOAT_EQ(car().GetFailureTime(0), expected);
  // The smoke follows the engine's load: (w / limit)^3 x throttle x 0.5.
  car().SetControls(1.0f, 0.0f, 0.0f);
  car().UpdateSmokeLevels();
  EXPECT_NEAR(car().GetSmokeLevel(marked), 0.6f * 0.6f * 0.6f * 0.5f, 1e-5f);
  // The timer runs out: the marked smoke settles at a fixed level and the engine dies.
  car().SetFailureTime(0, 0.5f);
  car().UpdateWear(1.0);
  for (int i = 0; i < 3; ++i) EXPECT_NE(car().GetSmokeMark(i), -789.0f);
  EXPECT_GE(car().GetSmokeMark(marked), 0.7f);
  EXPECT_LE(car().GetSmokeMark(marked), 1.0f);
  for (int i = 0; i < car().GetTorquePointCount() * 2; ++i) EXPECT_EQ(car().GetTorqueTable()[i], 0.0f);
  EXPECT_EQ(car().GetDamageState(), 2);
  EXPECT_EQ(slot_->GetStatus().outReason, 1);
  EXPECT_EQ(Calls("Commentary::OnVehicleEvent"), 1);
}

TEST_F(VehicleWearTest, EachFailureWithItsCondition) {
  GetPlayerFile().mechanicalFailures.failureRate[0].Set(1);
  // Brakes: not without braking, then the axle's capacity / 32.
  const float front = car().GetBrakeCoefficient(0), rear = car().GetBrakeCoefficient(1);
  Running(12.0f, 0.3f);
  car().SetFailureTime(1, 0.5f);
  car().UpdateWear(1.0);
  EXPECT_EQ(car().GetFailureTime(1), 0.0f);
  car().SetControls(0.0f, 1.0f, 0.0f);
  car().UpdateWear(1.0);
  EXPECT_TRUE(car().GetBrakeCoefficient(0) == front * 0.03125f || car().GetBrakeCoefficient(1) == rear * 0.03125f);
  EXPECT_EQ(car().GetDamageState(), 2);
  EXPECT_EQ(slot_->GetStatus().outReason, 5);
  // Gearbox: stuck, and no more gear changes.
  car().SetFailureTime(2, 0.5f);
  Running(12.0f, 0.6f);
  car().UpdateWear(1.0);
  EXPECT_EQ(car().IsGearboxStuck(), 1);
  const int target = car().GetTargetGear();
  car().ShiftGear(target + 1);
  EXPECT_EQ(car().GetTargetGear(), target);
  // Suspension: only at 10 m/s, then a sag and a wheel damage of 0.025.
  Running(5.0f, 0.6f);
  car().SetFailureTime(3, 0.5f);
  car().UpdateWear(1.0);
  EXPECT_EQ(car().GetWheelDamage(), 0.0f);
  Running(12.0f, 0.6f);
  car().UpdateWear(1.0);
  EXPECT_FLOAT_EQ(car().GetWheelDamage(), 0.025f);
  float sag = 0.0f;
  for (int w = 0; w < 4; ++w) sag += car().GetWheel(w).suspensionOffset;
  EXPECT_FLOAT_EQ(sag, 0.05f);
  // Tyre: one wheel's wear halved, which always ends at the floor, and the driver told. It
  // never dips below the floor, nor climbs back to it at the next update, even standing.
  car().SetFailureTime(4, 0.5f);
  car().UpdateWear(1.0);
  const auto failed = [&] {
    int n = 0;
    for (int w = 0; w < 4; ++w) {
      const float wear = car().GetWheel(w).wear;
      n += wear == 0.6875f ? 1 : 0;
      EXPECT_GE(wear, 0.6875f) << w;
    }
    return n;
  };
  EXPECT_EQ(failed(), 1);
  EXPECT_EQ(Calls("Driver::HandleRaceEvent"), 1);
  Running(0.0f, 0.0f);
  car().UpdateWear(1.0);
  EXPECT_EQ(failed(), 1);
  // The car built for the next session carries none of them.
  Build(car());
  EXPECT_EQ(car().IsGearboxStuck(), 0);
  EXPECT_EQ(car().GetWheelDamage(), 0.0f);
  EXPECT_EQ(car().GetBrakeCoefficient(0), front);
  EXPECT_EQ(car().GetBrakeCoefficient(1), rear);
  for (int w = 0; w < 4; ++w) EXPECT_EQ(car().GetWheel(w).wear, 1.0f) << w;
}

TEST_F(VehicleWearTest, NoFailuresWhereTheyAreExempt) {
  GetPlayerFile().mechanicalFailures.failureRate[0].Set(1);
  Running(20.0f, 0.6f);
  struct Case {
    const char* what;
    int session, phase;
    bool phaseTen;
    float speed;
    bool fails;
  };
  const Case cases[] = {
      {"qualifying", 5, 5, false, 20.0f, false},
      {"before the green", 7, 4, false, 20.0f, false},
      {"phase ten, slow", 7, 5, true, 20.0f, false},
      {"phase ten, fast", 7, 5, true, 31.0f, true},
      {"racing", 7, 5, false, 20.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GetGame().SetSession(c.session);
    GetGame().SetSessionPhase(c.phase);
    slot_->GetStatus().phaseWord = c.phaseTen ? VehicleStatus::kCountingCaution : 0;
    Running(c.speed, 0.6f);
    car().SetFailureTime(2, 0.5f);
    car().SetGearboxStuck(0);
    car().UpdateWear(1.0);
    EXPECT_EQ(car().IsGearboxStuck() != 0, c.fails);
  }
  slot_->GetStatus().phaseWord = 0;
}

TEST_F(VehicleWearTest, FuelRunsDryOnceAndTyresWearToTheirFloor) {
  Running(20.0f, 0.8f);
  car().SetControls(1.0f, 0.0f, 0.0f);
  car().SetFuel(0.001f);
  car().UpdateWear(1.0);
  EXPECT_EQ(car().GetFuel(), 0.0f);
  EXPECT_EQ(slot_->GetStatus().outReason, 8);
  EXPECT_FLOAT_EQ(car().GetMass(), car().GetEmptyMass());
  slot_->GetStatus().outReason = 0;
  car().UpdateWear(1.0);
  EXPECT_EQ(car().GetFuel(), 0.0f);
  EXPECT_EQ(slot_->GetStatus().outReason, 0);  // once
  // Tyres under load wear, never below 0.6875.
  for (int w = 0; w < 4; ++w) {
    car().GetWheelRecord(w).load = 4000.0f;
    car().GetWheelRecord(w).frictionScale = 0.5f;
  }
  const float before = car().GetWheel(0).wear;
  car().UpdateWear(1.0);
  EXPECT_LT(car().GetWheel(0).wear, before);
  for (int w = 0; w < 4; ++w) car().GetWheelRecord(w).wearRate = 1.0f;
  car().UpdateWear(1.0);
  for (int w = 0; w < 4; ++w) EXPECT_EQ(car().GetWheel(w).wear, 0.6875f);
}

TEST_F(VehicleWearTest, GripFollowsWetnessAndTheModelIsRefreshedEveryFewSeconds) {
  Running(0.0f, 0.0f);
  const SimpleWheel& wheel = car().GetWheel(0);
  for (float wet : {0.0f, 0.5f, 1.0f}) {
    GetWeather().SetWetness(wet, wet);
    car().UpdateWear(1.0);
    const float expected = (wheel.dryGrip + (wheel.wetGrip - wheel.dryGrip) * wet) * wheel.wear *
                           car().GetPerformanceScale() * 1.0f;
    EXPECT_FLOAT_EQ(wheel.grip, expected) << wet;
  }
  // A line drier than the rest of the track: each car's wetness is the weather's table at its
  // distance from the racing line, the track's grip following the same wetness.
  GetWeather().SetWetness(0.2f, 0.8f);
  float gripOnLine = 0.0f;
  for (float lateral : {0.0f, 1.0f, 2.5f, 6.0f}) {
    const Waypoint& w = *db().GetWaypoint(10);
    Put(w.racingPoint + w.perp * lateral);
    car().UpdateWear(1.0);
    const Waypoint* nearest = car().GetNearestWaypoint();
    ASSERT_NE(nearest, nullptr);
    const float off = std::fabs(Dot(car().GetPosition() - nearest->racingPoint, nearest->perp));
    const float wet = GetWeather().InterpolateWetness(off);
    const float trackGrip = GetWeather().GetDryGrip() + (GetWeather().GetWetGrip() - GetWeather().GetDryGrip()) * wet;
    EXPECT_FLOAT_EQ(wheel.grip, (wheel.dryGrip + (wheel.wetGrip - wheel.dryGrip) * wet) * wheel.wear *
                                    car().GetPerformanceScale() * trackGrip)
        << lateral;
    if (lateral == 0.0f) gripOnLine = wheel.grip;
  }
  EXPECT_LT(wheel.grip, gripOnLine);  // 6 m off the line: the wettest grip
  GetWeather().SetWetness(0.0f, 0.0f);
  // Refreshes over a minute of once-a-second updates: about one every 5.5 s of the race's
  // clock (the field tick's, never the frame's).
  DynMan& dyn = GetDynMan();
  const double start = dyn.GetFieldTime();
  double clock = start;
  car().UpdateWear(1.0);
  const long before = car().GetModelRefreshCount();
  for (int i = 0; i < 60; ++i) {
    clock += 1.0;
    dyn.SetFieldTime(clock);
    car().UpdateWear(1.0);
  }
  const long refreshes = car().GetModelRefreshCount() - before;
  EXPECT_GE(refreshes, 7);
  EXPECT_LE(refreshes, 18);
  // The frame's clock running on alone refreshes nothing: frames of another length end
  // between the field ticks elsewhere, and the race must not follow them.
  static double frameClock = 0.0;
  frameClock = clock;
  dyn.SetClockSource([] { return frameClock; });
  const long held = car().GetModelRefreshCount();
  for (int i = 0; i < 60; ++i) {
    frameClock += 1.0;
    car().UpdateWear(1.0);
  }
  dyn.SetClockSource(nullptr);
  EXPECT_EQ(car().GetModelRefreshCount(), held);
  dyn.SetFieldTime(start);
}

TEST_F(VehicleWearTest, BrakeGlowAndCoolingThatNeverOvershoots) {
  GetWeather().SetAmbientTemperature(20.0f);
  Running(0.0f, 0.0f);
  for (int w = 0; w < 4; ++w) car().GetWheelRecord(w).spin = 0.0f;
  struct Case {
    float kelvin, glow;
  };
  // Standing still, the step's cooling is tiny: the glow reads the temperature.
  for (const Case& c : {Case{1023.16f, 0.0f}, Case{1273.16f, 1.0f}, Case{1148.16f, 0.5f}}) {
    car().SetBrakeTemperature(0, c.kelvin);
    car().UpdateBrakeTemperatures(0.0);
    EXPECT_NEAR(car().GetBrakeGlow(0), c.glow, 1e-3f) << c.kelvin;
  }
  // A step far longer than the cooling time lands on the ambient, never past it.
  car().SetBrakeTemperature(0, 900.0f);
  car().UpdateBrakeTemperatures(1.0e6);
  EXPECT_NEAR(car().GetBrakeTemperature(0), 293.16f, 1e-2f);
}

}  // namespace

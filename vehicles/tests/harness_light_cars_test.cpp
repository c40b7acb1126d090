// Computer cars on the demo oval in the headless harness: ten light cars settle on the grid,
// and ten light cars driven by a scripted driver (pure pursuit on the track's centre line and
// one speed plan followed by a PI controller, shifting at each car's own shift points) lap
// the oval. Each test starts its own game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dynamics/hdvehicle.h"
#include "player/plrfile.h"
#include "tests/harness/race_harness.h"
#include "tests/harness/scripted_driver.h"
#include "tools/lib/track_description.h"
#include "vehicles/dynman.h"

namespace {

using harness::HarnessOptions;
using harness::RaceHarness;
using harness::ScriptedDriver;
using harness::SessionPlan;

// The race's formation phase: every car on its grid spot on the front straight.
SessionPlan TenLightCars() {
  SessionPlan plan{std::vector<int>(10, kModeSimplified)};
  plan.sessionType = 7;
  plan.sessionPhase = 3;
  plan.definitions = {"CAR03", "CAR08", "CAR11", "CAR17", "CAR24", "CAR31", "CAR42", "CAR48", "CAR55", "CAR88"};
  return plan;
}

HarnessOptions FieldTickFrames() {
  HarnessOptions o;
  o.frameStep = 1.0 / 40.0;  // one whole-field tick per frame
  return o;
}

bool Finite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST(HarnessLightCars, TenCarsSettleOnTheGrid) {
  RaceHarness h(FieldTickFrames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(TenLightCars()));
  DynMan& dyn = GetDynMan();
  ASSERT_EQ(dyn.GetVehicleCount(), 10);
  h.RunSeconds(3.0);
  for (int i = 0; i < 10; ++i) {
    const Vehicle& car = dyn.GetSlot(i)->GetVehicle();
    EXPECT_TRUE(Finite(car.GetPosition())) << i;
    EXPECT_LT(Length(car.GetVelocity()), 0.02f) << i;
    EXPECT_LT(Length(car.GetAngularVelocity()), 0.02f) << i;
    float load = 0.0f;
    for (int w = 0; w < Vehicle::kWheels; ++w) {
      const SimpleWheel& wheel = car.GetWheel(w);
      EXPECT_EQ(wheel.grounded, 1) << i << " " << w;
      // Each spring compressed by about its static load (the fuel's weight on top).
      EXPECT_NEAR(wheel.penetration * wheel.seriesStiffness, wheel.staticLoad, wheel.staticLoad * 0.08f) << i << " " << w;
      load += wheel.normalForce;
    }
    // On the front straight's 4 degree bank the wheels carry the weight's normal part.
    EXPECT_NEAR(load, car.GetMass() * 9.81f * std::cos(4.0f * 3.14159265f / 180.0f), car.GetMass() * 9.81f * 0.03f) << i;
  }
  h.EndSession();
  h.Finish();
}

TEST(HarnessLightCars, TenCarsDrivenByTheScriptedDriverLapTheOval) {
  RaceHarness h(FieldTickFrames());
  ASSERT_TRUE(h.Start());
  // No failure schedule: a failed tyre would sit on the wear floor, and the run shows the
  // wear alone.
  GetPlayerFile().mechanicalFailures.failureRate[0].Set(0);
  ASSERT_TRUE(h.BeginSession(TenLightCars()));
  DynMan& dyn = GetDynMan();
  ASSERT_EQ(dyn.GetVehicleCount(), 10);
  const track::TrackDescription track;
  std::vector<ScriptedDriver> drivers;
  std::vector<double> distance(10, 0.0), lastS(10, 0.0);
  for (int i = 0; i < 10; ++i) {
    dyn.GetSlot(i)->SetScriptedControl(true);  // the scripted driver, not the AI, drives
    const Vec3f p = dyn.GetSlot(i)->GetVehicle().GetPosition();
    double s, t;
    track.Project(Vec3d(p.x, p.y, p.z), &s, &t);
    drivers.emplace_back(track, t > 0 ? 3.0 : -3.0);  // each car keeps its grid column
    lastS[i] = s;
  }
  std::vector<float> fuel0, mass0;
  for (int i = 0; i < 10; ++i) {
    fuel0.push_back(dyn.GetSlot(i)->GetVehicle().GetFuel());
    mass0.push_back(dyn.GetSlot(i)->GetVehicle().GetMass());
  }
  // What each car's fuel use says it burns: its engine speed x throttle x fuel use over
  // every tick (the car burns by one reading a second).
  std::vector<double> dueBurn(10, 0.0);
  double worstOffset = 0.0;
  bool finite = true;
  float topSpeed = 0.0f;
  const double laps = 10.0;
  const double lapLength = track.Length();
  int frames = 0;
  const auto driveAll = [&](RaceHarness& game) {
    for (int i = 0; i < 10; ++i) {
      Vehicle& car = dyn.GetSlot(i)->GetVehicle();
      finite = finite && Finite(car.GetPosition()) && Finite(car.GetVelocity()) && Finite(car.GetAngularVelocity()) &&
               std::isfinite(car.GetEngineSpeed());
      const Vec3f p = car.GetPosition();
      double s, t;
      track.Project(Vec3d(p.x, p.y, p.z), &s, &t);
      double ds = s - lastS[i];
      if (ds < -lapLength / 2) ds += lapLength;
      if (ds > lapLength / 2) ds -= lapLength;
      distance[i] += ds;
      lastS[i] = s;
      worstOffset = std::max(worstOffset, std::fabs(t) / track.HalfWidth(s));
      topSpeed = std::max(topSpeed, Length(car.GetVelocity()));
      dueBurn[size_t(i)] += double(car.GetEngineSpeed()) * car.GetThrottle() * car.GetFuelUse() * game.GetFrameStep();
      drivers[size_t(i)].Drive(car, game.GetFrameStep());
    }
    ++frames;
    return RaceHarness::kGoOn;
  };
  // Until every car has covered ten laps (at most 15 simulated minutes).
  while (*std::min_element(distance.begin(), distance.end()) < laps * lapLength && frames < 40 * 900 && finite) {
    h.RunFrames(400, driveAll);
  }
  EXPECT_TRUE(finite);
  for (int i = 0; i < 10; ++i) EXPECT_GE(distance[i], laps * lapLength) << i;
  EXPECT_LT(worstOffset, 1.0);  // nobody left the racing surface
  EXPECT_GT(topSpeed, 55.0f);
  // About 33 s a lap on this plan: the field ran ten laps in under six minutes of game time.
  EXPECT_LT(frames, 40 * 360);
  // Over the ten laps each car burnt fuel as its fuel use says: within 4 % of its engine
  // speed x throttle x fuel use summed over every tick (the car burns by one reading a
  // second; the two differ by 0.2-1.9 %, the car's burn the lower). The scripted driver's
  // plan burns about 0.39 L a lap, half the computer drivers' (the cars' estimate of
  // 0.8 L a lap). Its mass fell by 0.726 kg a litre, and its tyres wore visibly, by a few
  // per cent, well clear of the floor.
  for (int i = 0; i < 10; ++i) {
    const Vehicle& car = dyn.GetSlot(i)->GetVehicle();
    const float burnt = fuel0[size_t(i)] - car.GetFuel();
    EXPECT_GT(burnt, 1.0f) << i;
    EXPECT_NEAR(burnt, dueBurn[size_t(i)], 0.04 * dueBurn[size_t(i)]) << i;
    EXPECT_NEAR(mass0[size_t(i)] - car.GetMass(), burnt * 0.726f, 0.01f * burnt) << i;
    for (int w = 0; w < Vehicle::kWheels; ++w) {
      EXPECT_LT(car.GetWheel(w).wear, 0.99f) << i << " " << w;
      EXPECT_GT(car.GetWheel(w).wear, 0.9f) << i << " " << w;
    }
  }
  h.EndSession();
  h.Finish();
}

}  // namespace

namespace {

// A pose on the track's centre line at s, heading along it, moving at `speed`.
void PlaceOnTrack(Vehicle& car, const track::TrackDescription& track, double s, double lane, float speed) {
  const Vec3d p = track.SurfacePoint(track.Wrap(s), lane);
  const Vec3d ahead = track.SurfacePoint(track.Wrap(s + 1.0), lane);
  Vec3f forward(float(ahead.x - p.x), 0.0f, float(ahead.z - p.z));
  forward = forward * (1.0f / Length(forward));
  const Vec3f up(0.0f, 1.0f, 0.0f);
  const Vec3f back = -forward;
  const Vec3f left = Cross(up, back);
  // Columns are the body axes in world coordinates.
  const Mat3f orientation = Mat3f::FromRows(left, up, back).Transposed();
  car.SetMotion(Vec3f(float(p.x), float(p.y) + 0.6f, float(p.z)), orientation, forward * speed);
}

// The full model follows a pinned mode-0 car: the car copies the model's pose and velocity
// after each step.
void PinFullModel(const Vehicle& car) {
  HDVehicle& model = GetHDVehicle();
  Mat3d m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m(r, c) = car.GetOrientation()(r, c);
  const Vec3f& p = car.GetPosition();
  const Vec3f& v = car.GetVelocity();
  model.Teleport(Vec3d{p.x, p.y, p.z}, m);
  MultiBody& bodies = model.GetModel();
  for (int i = 0; i < bodies.GetBodyCount(); ++i) bodies.GetBody(i)->velocity = Vec3d{v.x, v.y, v.z};
}

TEST(HarnessLightCars, AFollowerBehindALeaderAt70MetresASecondGetsItsSlipstream) {
  RaceHarness h(FieldTickFrames());
  ASSERT_TRUE(h.Start());
  // The player's car on the full model, and two light cars.
  SessionPlan plan{{kModeFullModel, kModeSimplified, kModeSimplified}};
  plan.sessionType = 7;
  plan.sessionPhase = 3;
  ASSERT_TRUE(h.BeginSession(plan));
  DynMan& dyn = GetDynMan();
  ASSERT_EQ(dyn.GetVehicleCount(), 3);
  Vehicle& full = dyn.GetSlot(0)->GetVehicle();
  Vehicle& leader = dyn.GetSlot(1)->GetVehicle();
  Vehicle& light = dyn.GetSlot(2)->GetVehicle();
  ASSERT_EQ(full.GetControlMode(), kModeFullModel);
  ASSERT_TRUE(GetHDVehicle().IsBuilt());
  const track::TrackDescription track;
  const double s0 = track.Length() / 2 - 60.0;  // on the back straight
  constexpr float kSpeed = 70.0f;
  // Each frame the leader runs at 70 m/s, the follower 7 m behind it; the third car stands
  // far away.
  const auto pin = [&](Vehicle& follower, Vehicle& away) {
    return [&](RaceHarness&) {
      PlaceOnTrack(leader, track, s0 + 7.0, 0.0, kSpeed);
      PlaceOnTrack(follower, track, s0, 0.0, kSpeed);
      PlaceOnTrack(away, track, s0 - 150.0, 0.0, 0.0f);
      for (const Vehicle* car : {&follower, &away}) {
        if (car->GetControlMode() == kModeFullModel) PinFullModel(*car);
      }
      return RaceHarness::kGoOn;
    };
  };
  const Vec3d heading = track.Heading(track.Wrap(s0));
  const auto along = [&](const Vec3f& v) { return v.x * heading.x + v.z * heading.z; };
  // The full model as the follower reads the field's air through its own car.
  h.RunSeconds(2.5, pin(full, light));
  const Vec3f air = full.GetDraftVelocity();
  EXPECT_GT(along(air), 0.1 * kSpeed);
  EXPECT_LT(along(air), 0.2 * kSpeed);
  const Vec3d slipstream = GetHDVehicle().GetSlipstreamVelocity();
  EXPECT_EQ(slipstream.x, air.x);
  EXPECT_EQ(slipstream.z, air.z);
  // Then a light car in the same place.
  h.RunSeconds(2.5, pin(light, full));
  EXPECT_GT(along(light.GetDraftVelocity()), 0.1 * kSpeed);
  EXPECT_LT(along(light.GetDraftVelocity()), 0.2 * kSpeed);
  h.EndSession();
  h.Finish();
}

}  // namespace

// The light model against the full model in the headless harness: the demo car built both ways
// from the same files, each driven round the demo oval by the oval's scripted driver (one speed
// plan, pure pursuit on the parametric centre line, the same PI controller; the light car
// shifting at its own shift points, the full model automatically), half a lap apart so
// neither feels the other. Lap time, speed trace, the turns' lowest speeds, the tyre's rolling
// radius, fuel and tyre wear over the measured lap; and the top speed on a flat plane.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "dynamics/hdvehicle.h"
#include "player/plrfile.h"
#include "tests/harness/full_car_oval_driver.h"
#include "tests/harness/light_car_oval_driver.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"
#include "vehicles/dynman.h"
#include "vehicles/tests/simple_car_fixture.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::BankedPose;
using harness::HarnessOptions;
using harness::RaceHarness;
using harness::SessionPlan;

constexpr double kBraking = 8.0;
// The friction the turns are planned with: the demo car's warm tyres hold about 0.95 g.
constexpr double kFriction = 0.95;
constexpr double kTraceStep = 5.0;  // m of lap distance between speed samples
constexpr float kFuel = 100.0f;

// One car's laps: the times it crossed the line, its speed every 5 m of the lap it drove
// after its first crossing, and its fuel at each crossing.
struct LapRecord {
  explicit LapRecord(const track::TrackDescription& track) : track_(track) {
    trace.assign(static_cast<size_t>(track.Length() / kTraceStep), -1.0);
  }
  void Add(double time, double s, double speed, float fuel) {
    const double length = track_.Length();
    if (hasLast_) {
      if (lastS_ > length - 100.0 && s < 100.0) {
        // Crossed the line between the two frames.
        const double f = (length - lastS_) / (s + length - lastS_);
        crossings.push_back(lastTime_ + f * (time - lastTime_));
        fuelAt.push_back(fuel);
      } else if (crossings.size() == 1 && s > lastS_) {
        // Samples of the measured lap at every multiple of 5 m passed since the last frame.
        for (size_t k = static_cast<size_t>(std::ceil(lastS_ / kTraceStep)); k * kTraceStep <= s && k < trace.size(); ++k) {
          const double f = (k * kTraceStep - lastS_) / (s - lastS_);
          trace[k] = lastSpeed_ + f * (speed - lastSpeed_);
        }
      }
    }
    hasLast_ = true;
    lastS_ = s, lastTime_ = time, lastSpeed_ = speed;
  }
  double LapTime() const { return crossings.size() >= 2 ? crossings[1] - crossings[0] : 0.0; }
  // The lowest speed in each half of the lap's turns (the oval's two turns).
  double TurnMinimum(int half) const {
    double v = 1e9;
    for (size_t k = 0; k < trace.size(); ++k) {
      const double s = k * kTraceStep;
      if (track_.Curvature(s) == 0.0 || trace[k] < 0.0 || (s < track_.Length() / 2) != (half == 0)) continue;
      v = std::min(v, trace[k]);
    }
    return v;
  }

  std::vector<double> crossings;
  std::vector<float> fuelAt;
  std::vector<double> trace;

 private:
  const track::TrackDescription& track_;
  bool hasLast_ = false;
  double lastS_ = 0.0, lastTime_ = 0.0, lastSpeed_ = 0.0;
};

Vec3f ToF(const Vec3d& v) { return Vec3f(float(v.x), float(v.y), float(v.z)); }

// The driver's own controls: no aid between the script and the full model; race control does
// not take the full model over for the pace lap, and no recovery pass puts a car back while
// it is placed for its run.
void DriversOwnControls() {
  GetPlayerFile().game.crashRecovery.Set(0);
  auto& aids = GetPlayerFile().drivingAids;
  aids.halfRate.Set(0);
  for (auto* aid : {&aids.steeringHelp, &aids.throttleControl, &aids.brakeHelp, &aids.antilockBrakes,
                    &aids.stabilityControl, &aids.shiftMode}) {
    aid->Set(0);
  }
  aids.autoPaceLap.Set(false);
  aids.autopit.Set(false);
}

HarnessOptions EightyFrames() {
  HarnessOptions options;
  options.frameStep = 1.0 / 80.0;  // four full-model ticks a frame, a field tick every other
  return options;
}

// The player's car on the full model and a computer car on the light one, both the demo car.
SessionPlan BothModels() {
  SessionPlan plan{{kModeFullModel, kModeSimplified}};
  plan.definitions = {"CAR03", "CAR08"};
  plan.sessionType = 7;
  plan.sessionPhase = 3;
  plan.beforeInit = DriversOwnControls;
  return plan;
}

TEST(HarnessModelComparison, TheLightAndTheFullModelLapTheOvalAlike) {
  RaceHarness h(EightyFrames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(BothModels()));
  DynMan& dyn = GetDynMan();
  ASSERT_EQ(dyn.GetVehicleCount(), 2);
  VehicleSlot& fullSlot = *dyn.GetSlot(0);
  Vehicle& player = fullSlot.GetVehicle();
  Vehicle& light = dyn.GetSlot(1)->GetVehicle();
  HDVehicle& model = GetHDVehicle();
  ASSERT_TRUE(model.IsBuilt());
  ASSERT_EQ(light.GetControlMode(), kModeSimplified);
  dyn.GetSlot(1)->SetScriptedControl(true);

  const track::TrackDescription track;
  const double length = track.Length();
  const harness::OvalSpeedPlan speeds(track, kBraking, kFriction);
  harness::OvalDriver fullDriver(track, speeds);
  harness::LightOvalDriver lightDriver(track, speeds);
  LapRecord fullLaps(track), lightLaps(track);
  const double sFull = 20.0, sLight = length / 2 + 20.0;
  float lightMass0 = 0.0f;
  double rollingRadius = 0.0;
  bool placed = false, fullDone = false;
  const auto drive = [&](RaceHarness& game) {
    const double now = dyn.GetGameClock();
    if (!placed) {
      // Flying starts at 40 m/s, each with its fuel for the run.
      player.SetFuel(kFuel);
      model.StopMotion();
      model.Teleport(track.SurfacePoint(sFull, 0.0) + track.SurfaceNormal(sFull) * (model.GetCentreOfGravity().y + 0.01),
                     BankedPose(track, sFull));
      model.SetVelocity(track.Heading(sFull) * 40.0);
      model.StartEngine(true);
      Mat3f o;
      const Mat3d m = BankedPose(track, sLight);
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) o(r, c) = float(m(r, c));
      light.SetFuel(kFuel);
      light.SetMotion(ToF(track.SurfacePoint(sLight, 0.0) + track.SurfaceNormal(sLight) * 0.6), o,
                      ToF(track.Heading(sLight)) * 40.0f);
      light.ResetEngineSpeed(true);
      lightMass0 = light.GetMass();
      placed = true;
      return RaceHarness::kGoOn;
    }
    double s = 0.0, t = 0.0;
    if (!fullDone) {
      model.SetAid(HDVehicle::kShiftMode, 3);
      model.SetAid(HDVehicle::kAutoClutch, 1);
      fullDriver.Drive(model, game.GetFrameStep());
      fullDriver.Where(model, &s, &t);
      const double speed = harness::OvalDriver::HorizontalSpeed(model);
      fullLaps.Add(now, s, speed, static_cast<float>(model.GetFuel()));
      // The free front wheel's rolling radius where the car passes 50 m/s on a straight.
      const double spin = std::fabs(model.GetWheel(0).spin);
      if (rollingRadius == 0.0 && track.Curvature(s) == 0.0 && std::fabs(speed - 50.0) < 0.5 && spin > 0.0)
        rollingRadius = speed / spin;
      if (fullLaps.crossings.size() >= 2) {
        // The full model's measured lap is done: it stops and stands aside.
        fullDone = true;
        fullSlot.SetPhysicsActive(false);
        fullSlot.SetCollidable(false);
      }
    }
    lightDriver.Drive(light, game.GetFrameStep());
    const Vec3f p = light.GetPosition();
    track.Project(Vec3d(p.x, p.y, p.z), &s, &t);
    lightLaps.Add(now, s, harness::LightOvalDriver::HorizontalSpeed(light), light.GetFuel());
    return RaceHarness::kGoOn;
  };
  // The full model runs its measured lap, the light car two laps (the fuel it burns is
  // counted once a second); at most 2 minutes.
  for (int chunk = 0; chunk < 12 && (lightLaps.crossings.size() < 3 || !fullDone); ++chunk) h.RunSeconds(10.0, drive);
  GetHDVehicle().ClearScriptedInputs();
  ASSERT_GE(fullLaps.crossings.size(), 2u);
  ASSERT_GE(lightLaps.crossings.size(), 3u);

  // Lap time within 3 %.
  const double fullLap = fullLaps.LapTime(), lightLap = lightLaps.LapTime();
  std::printf("lap: full %.3f s, light %.3f s\n", fullLap, lightLap);
  EXPECT_NEAR(lightLap, fullLap, 0.03 * fullLap);
  // The speed traces every 5 m: RMS at most 2 m/s, no sample 5 m/s apart.
  double sum = 0.0, worst = 0.0;
  int n = 0;
  for (size_t k = 0; k < fullLaps.trace.size(); ++k) {
    if (fullLaps.trace[k] < 0.0 || lightLaps.trace[k] < 0.0) continue;
    const double d = lightLaps.trace[k] - fullLaps.trace[k];
    sum += d * d;
    worst = std::max(worst, std::fabs(d));
    ++n;
  }
  ASSERT_GT(n, static_cast<int>(fullLaps.trace.size()) - 4);
  const double rms = std::sqrt(sum / n);
  std::printf("speed trace: rms %.2f m/s, worst %.2f m/s over %d samples\n", rms, worst, n);
  EXPECT_LE(rms, 2.0);
  EXPECT_LE(worst, 5.0);
  // Each turn's lowest speed within 2 %.
  for (int turn = 0; turn < 2; ++turn) {
    const double full = fullLaps.TurnMinimum(turn), lite = lightLaps.TurnMinimum(turn);
    std::printf("turn %d lowest: full %.2f m/s, light %.2f m/s\n", turn + 1, full, lite);
    EXPECT_NEAR(lite, full, 0.02 * full) << "turn " << turn + 1;
  }
  // The light tyre's radius against the full model's rolling radius at 50 m/s (the free front
  // wheel's speed over its spin): printed, not checked. The light radius lies 4.4 % above, as
  // docs/simplified-car-model.md explains and keeps.
  ASSERT_GT(rollingRadius, 0.0);
  std::printf("rolling radius at 50 m/s: full %.4f m, light %.4f m\n", rollingRadius, light.GetWheel(0).radius);
  // Fuel: the litres a lap within 10 % of each other; the light car's mass falls by 0.726 kg a
  // litre; its tyres wear and stay well above the floor.
  const double fullUse = fullLaps.fuelAt[0] - fullLaps.fuelAt[1];
  const double lightUse = (lightLaps.fuelAt[0] - lightLaps.fuelAt[2]) / 2.0;
  std::printf("fuel a lap: full %.3f l, light %.3f l\n", fullUse, lightUse);
  ASSERT_GT(fullUse, 0.0);
  EXPECT_NEAR(lightUse, fullUse, 0.1 * fullUse);
  const float burnt = kFuel - light.GetFuel();
  EXPECT_NEAR(lightMass0 - light.GetMass(), burnt * 0.726f, 0.01f * burnt);
  for (int w = 0; w < Vehicle::kWheels; ++w) {
    const float wear = light.GetWheel(w).wear;
    std::printf("wheel %d wear %.4f\n", w, wear);
    EXPECT_LT(wear, 0.999f) << w;
    EXPECT_GT(wear, 0.9f) << w;
  }
  h.EndSession();
  h.Finish();
}

// Both models at full throttle on a flat plane 6 km square (the oval's straights are too short
// to reach it) with the demo gearing, where the rev limit holds the car: both reach top gear
// at their rev limit, and the free front wheel's spin there agrees within 2 %, i.e. the same
// gearing gives the same top speed in wheel terms. On the road the light car is faster by
// its tyre's radius: the light radius lies 4.4 % above the full model's free rolling radius
// (docs/simplified-car-model.md keeps it), so the road speeds stand apart by the ratio of
// the two radii instead of within 2 %. Where drag holds the cars (the 2.8 final drive)
// they agree within 0.2 % (dynamics/tests/hd_limits_test.cpp).
// The light car's driver lifts while a rear tyre slides, as the AI does, and it is back at
// full throttle once the tyres hold the drive: in third gear the drive asks about 5 kN of
// each rear tyre at 33 m/s, the lightly loaded right rear (the car carries its weight to the
// left, and the light model splits the drive evenly between the driven wheels) holds about
// 4.8 kN with its grip falling with load (5.4 kN were it blind to load), and held flat out
// it spins, loses its side grip and the car spins round.
TEST(HarnessModelComparison, TopSpeedOnTheFlatWithTheDemoGearing) {
  RaceHarness h(EightyFrames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(BothModels()));
  DynMan& dyn = GetDynMan();
  Vehicle& light = dyn.GetSlot(1)->GetVehicle();
  HDVehicle& model = GetHDVehicle();
  ASSERT_TRUE(model.IsBuilt());
  dyn.GetSlot(1)->SetScriptedControl(true);
  // The plane's x and z run from -3000 to 3000 m: both cars start at z = 2500 heading along
  // -z, 200 m apart.
  GetHatTree().BuildFromList(0, simple_car::Ground(24, 250.0), simple_car::RoadTable());
  constexpr double kStart = 30.0;
  double fullTop = 0.0, lightTop = 0.0, fullSpin = 0.0, lightSpin = 0.0;
  // The light car's throttle: down by kLift a frame while a rear tyre slides (its force held
  // at its friction limit), otherwise up by kRestore a frame, never below kLeast.
  constexpr float kLift = 0.05f, kRestore = 0.02f, kLeast = 0.3f;
  float throttle = 1.0f, leastThrottle = 1.0f;
  bool placed = false;
  h.RunSeconds(45.0, [&](RaceHarness&) {
    model.SetAid(HDVehicle::kShiftMode, 3);
    model.SetAid(HDVehicle::kAutoClutch, 1);
    if (!placed) {
      model.StopMotion();
      model.Teleport(Vec3d{0.0, model.GetCentreOfGravity().y + 0.01, 2500.0}, Mat3d::Identity());
      model.SetVelocity(Vec3d{0.0, 0.0, -kStart});
      model.StartEngine(true);
      light.SetMotion(Vec3f(200.0f, 0.6f, 2500.0f), Mat3f(), Vec3f(0.0f, 0.0f, -float(kStart)));
      light.ResetEngineSpeed(true);
      placed = true;
    }
    HDVehicle::DriverInputs in;
    in.throttle = 1.0;
    model.SetDriverInputs(in);
    const bool sliding = light.GetTractionValue(2) < 1.0f || light.GetTractionValue(3) < 1.0f;
    throttle = sliding ? std::max(kLeast, throttle - kLift) : std::min(1.0f, throttle + kRestore);
    leastThrottle = std::min(leastThrottle, throttle);
    light.SetControls(throttle, 0.0f, 0.0f);
    harness::ShiftAtShiftPoints(light);
    const double full = harness::OvalDriver::HorizontalSpeed(model);
    const double lightSpeed = harness::LightOvalDriver::HorizontalSpeed(light);
    if (full > fullTop) {
      fullTop = full;
      fullSpin = std::fabs(model.GetWheel(0).spin);
    }
    if (lightSpeed > lightTop) {
      lightTop = lightSpeed;
      lightSpin = std::fabs(light.GetWheel(0).spin);
    }
    return RaceHarness::kGoOn;
  });
  model.ClearScriptedInputs();
  std::printf("top speed: full %.2f m/s (gear %d, engine %.0f of %.0f rad/s, front wheel %.1f rad/s), light %.2f m/s "
              "(gear %d of %d, engine %.0f of %.0f rad/s, front wheel %.1f rad/s; throttle %.2f, least %.2f)\n",
              fullTop, model.GetGear(), model.GetEngineSpeed(), model.GetPowertrain().limiterStart, fullSpin, lightTop,
              light.GetGear(), light.GetForwardGears(), light.GetEngineSpeed(), light.GetRevLimit(), lightSpin, throttle,
              leastThrottle);
  ASSERT_GT(fullSpin, 0.0);
  ASSERT_GT(lightSpin, 0.0);
  EXPECT_EQ(throttle, 1.0f);  // the top speed is the full-throttle one
  EXPECT_EQ(light.GetGear(), light.GetForwardGears());
  EXPECT_EQ(model.GetGear(), light.GetForwardGears());
  EXPECT_NEAR(lightSpin, fullSpin, 0.02 * fullSpin);
  // On the road they stand apart by the radii: the light front wheel rolls on its tyre's
  // radius, the full model's on its smaller free rolling radius.
  const double lightRadius = light.GetWheel(0).radius;
  EXPECT_NEAR(lightTop / lightSpin, lightRadius, 0.01 * lightRadius);
  h.EndSession();
  GetHatTree().Clear();
  h.Finish();
}

}  // namespace

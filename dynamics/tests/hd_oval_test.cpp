// The demo car's full model lapping the demo oval's own ground: ten laps under the scripted
// oval driver, consistent and near the speed plan's prediction, the tyres warming into their
// window with the pressure following the gas temperature.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "ai/ai_db.h"
#include "ai/track_info.h"
#include "ai/waypoint.h"
#include "dynamics/tests/hd_step_fixture.h"
#include "tests/harness/full_car_oval_driver.h"
#include "tools/lib/track_description.h"

namespace {

using hdstep::HDStepTest;
using hdstep::kTick;

constexpr double kCelsius = 273.16;
// The tyres' friction the turns are planned with: the demo car holds about 0.95 g on a flat
// circle with its tyres warm.
constexpr double kFriction = 0.95;

class HDOvalTest : public HDStepTest {
 protected:
  void SetUp() override {
    HDStepTest::SetUp();
    std::vector<HatInputTriangle> triangles;
    ASSERT_TRUE(hat_test::DemoOval(&triangles, &ovalTable_));
    GetHatTree().BuildFromList(2, triangles, ovalTable_);
  }
  // The car on the racing surface at lap distance `s` and lateral offset `t`, level with the
  // banked surface, moving along the track at `speed`.
  void Place(HDVehicle& car, double s, double t, double speed) {
    Mat3d o;
    o.SetColumn(0, track_.BankedLeft(s));
    o.SetColumn(1, track_.SurfaceNormal(s));
    o.SetColumn(2, track_.Heading(s) * -1.0);
    car.StopMotion();
    car.Teleport(track_.SurfacePoint(s, t) + track_.SurfaceNormal(s) * (car.GetCentreOfGravity().y + 0.01), o);
    car.SetVelocity(track_.Heading(s) * speed);
  }
  // Every tick: `drive` sets the inputs, the model steps; `each` sees the car after it.
  // Ends after `laps` crossings of the line or `limit` seconds; the crossing times in `lines`.
  template <class Drive, class Each>
  void Lap(HDVehicle& car, int laps, double limit, std::vector<double>* lines, Drive drive, Each each) {
    double last = -1.0;
    const double length = track_.Length();
    for (double t = 0.0; t < limit && static_cast<int>(lines->size()) < laps; t += kTick) {
      drive();
      car.Step(car.GetTime() + kTick);
      double s = 0.0, lateral = 0.0;
      track_.Project(car.GetReferencePosition(), &s, &lateral);
      if (last > length - 100.0 && s < 100.0) lines->push_back(car.GetTime());
      last = s;
      each(s, lateral);
    }
  }

  TerrainMaterialTable ovalTable_;
  const track::TrackDescription track_;
};

// Ten laps: nobody leaves the racing surface, the laps after the first agree within 1 % and
// lie within 10 % of what the speed plan predicts with the acceleration the car showed; by
// lap five the treads run at 60-120 C and every pressure has risen with its gas temperature
// at a constant p/T.
// Plain build only: ten laps of the full model; TheSteeringHelpAloneDrivesALap drives it
// around the oval under the sanitizers.
TEST_F(HDOvalTest, TenLapsUnderTheScriptedDriver) {
  HDVehicle& car = BuildCar();
  for (int aid = 0; aid < HDVehicle::kAids; ++aid) car.SetAid(aid, 0);
  car.SetAid(HDVehicle::kShiftMode, 3);
  car.SetAid(HDVehicle::kAutoClutch, 1);
  // New tyres at their starting temperature and set pressure; fuel for the ten laps.
  for (int c = 0; c < HDVehicle::kWheels; ++c) car.InitTire(c);
  car.SetFuel(100.0);
  const double start = 1.0;
  Place(car, start, 0.0, 40.0);
  car.StartEngine(true);
  const double braking = 8.0;
  const harness::OvalSpeedPlan plan(track_, braking, kFriction);
  harness::OvalDriver driver(track_, plan);
  double coldRatio[4], coldPressure[4];
  for (int c = 0; c < 4; ++c) {
    coldRatio[c] = car.GetWheel(c).pressure / car.GetWheel(c).gasTemp;
    coldPressure[c] = car.GetWheel(c).pressure;
  }
  // Full-throttle samples (speed, acceleration along the track) every 1/20 s.
  std::vector<std::pair<double, double>> full;
  double worstLateral = 0.0, previousSpeed = 0.0;
  long tick = 0;
  std::vector<double> lines;
  bool checkedTyres = false;
  Lap(
      car, 10, 400.0, &lines, [&] { driver.Drive(car, kTick); },
      [&](double, double lateral) {
        worstLateral = std::max(worstLateral, std::fabs(lateral));
        if (++tick % 16 == 0) {
          const double speed = harness::OvalDriver::HorizontalSpeed(car);
          if (car.GetRawInputs().throttle >= 1.0 && car.GetGear() == car.GetTargetGear() && tick > 320 * 5)
            full.emplace_back(speed, (speed - previousSpeed) / (16 * kTick));
          previousSpeed = speed;
        }
        if (lines.size() == 5 && !checkedTyres) {
          checkedTyres = true;
          for (int c = 0; c < 4; ++c) {
            const HDWheel& w = car.GetWheel(c);
            for (double tread : w.treadTemps) {
              EXPECT_GE(tread, 60.0 + kCelsius) << c;
              EXPECT_LE(tread, 120.0 + kCelsius) << c;
            }
            EXPECT_GT(w.pressure, coldPressure[c]) << c;
            EXPECT_NEAR(w.pressure / w.gasTemp, coldRatio[c], 1e-9 * coldRatio[c]) << c;
            std::printf("wheel %d: treads %.1f %.1f %.1f C, gas %.1f C, %.1f kPa (from %.1f)\n", c,
                        w.treadTemps[0] - kCelsius, w.treadTemps[1] - kCelsius, w.treadTemps[2] - kCelsius,
                        w.gasTemp - kCelsius, w.pressure, coldPressure[c]);
          }
        }
      });
  ASSERT_EQ(lines.size(), 10u) << "laps completed";
  EXPECT_TRUE(checkedTyres);
  // The racing surface is 18 m wide.
  EXPECT_LT(worstLateral, track_.HalfWidth(0.0));
  // The laps after the first (from the flying start to the first crossing of the line).
  std::vector<double> times;
  for (size_t i = 1; i < lines.size(); ++i) times.push_back(lines[i] - lines[i - 1]);
  const auto [fastest, slowest] = std::minmax_element(times.begin(), times.end());
  double mean = 0.0;
  for (double t : times) mean += t / times.size();
  // The acceleration the car showed at full throttle as a straight line in speed.
  ASSERT_GT(full.size(), 20u);
  double sv = 0, sa = 0, svv = 0, sva = 0;
  for (const auto& [v, a] : full) sv += v, sa += a, svv += v * v, sva += v * a;
  const double n = static_cast<double>(full.size());
  const double slope = (n * sva - sv * sa) / (n * svv - sv * sv), offset = (sa - slope * sv) / n;
  const double predicted = plan.PredictLapTime([&](double v) { return std::max(0.0, offset + slope * v); });
  std::printf("laps %.3f .. %.3f s (mean %.3f), predicted %.3f s; widest %.2f m off the centre line\n", *fastest,
              *slowest, mean, predicted, worstLateral);
  EXPECT_LT((*slowest - *fastest) / mean, 0.01);
  EXPECT_NEAR(mean, predicted, 0.1 * predicted);
}

// The steering help at level 3 steers alone: with no steering from the driver and only a
// throttle holding 30 m/s, a car started on the racing line follows it round a lap of the
// oval without leaving the racing surface and without swinging across it (a car started
// metres off the line at this speed is steered back harder than its tyres hold).
TEST_F(HDOvalTest, TheSteeringHelpAloneDrivesALap) {
  const std::string aiw = std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval/Oval.AIW";
  ASSERT_TRUE(GetAIDatabase().ReadWaypointFile(aiw.c_str()));
  GetAIDatabase().RestartWith(1.0f, TrackInfo::kSpeedway);
  HDVehicle& car = BuildCar();
  for (int aid = 0; aid < HDVehicle::kAids; ++aid) car.SetAid(aid, 0);
  car.SetAid(HDVehicle::kShiftMode, 3);
  car.SetAid(HDVehicle::kAutoClutch, 1);
  car.SetAid(HDVehicle::kSteeringHelp, 3);
  // On the racing line at the first waypoint, along the track.
  const Waypoint* first = GetAIDatabase().GetWaypoint(0);
  ASSERT_NE(first, nullptr);
  double s0 = 0.0, t0 = 0.0;
  track_.Project(Vec3d{first->racingPoint.x, first->racingPoint.y, first->racingPoint.z}, &s0, &t0);
  Place(car, s0, t0, 30.0);
  car.StartEngine(true);
  double integral = 0.0, worst = 0.0, steering = 0.0;
  std::vector<double> lines;
  Lap(
      car, 1, 120.0, &lines,
      [&] {
        const double error = 30.0 - harness::OvalDriver::HorizontalSpeed(car);
        integral = std::clamp(integral + error * kTick, -5.0, 5.0);
        HDVehicle::DriverInputs in;
        in.throttle = std::clamp(0.3 * error + 0.3 * integral, 0.0, 1.0);
        car.SetDriverInputs(in);
      },
      [&](double, double lateral) {
        worst = std::max(worst, std::fabs(lateral));
        steering = std::max(steering, std::fabs(car.GetControlInputs().steering));
      });
  GetAIDatabase().SetDefaults();
  std::printf("steering help alone: %zu lap(s), widest %.2f m off the centre line, steering at most %.3f\n",
              lines.size(), worst, steering);
  ASSERT_EQ(lines.size(), 1u) << "lap completed";
  EXPECT_LT(worst, track_.HalfWidth(0.0));
  EXPECT_LT(steering, 0.3);
}

}  // namespace

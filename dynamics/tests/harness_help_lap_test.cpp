// The steering help alone drives the player's full-model car round the demo oval in the
// game's frames. The profile's "Steering Help" holds 0..2 (the levels a player picks); level 3,
// the help steering on its own, is set on the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ai/ai_db.h"
#include "ai/waypoint.h"
#include "dynamics/hdvehicle.h"
#include "player/plrfile.h"
#include "tests/harness/full_car_oval_driver.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"
#include "race/pit_stop.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::RaceHarness;
using harness::SessionPlan;

TEST(HarnessHelpLap, TheSteeringHelpAloneDrivesALap) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  SessionPlan plan{{0}};
  plan.beforeInit = [] {
    auto& aids = GetPlayerFile().drivingAids;
    aids.halfRate.Set(0);
    for (auto* aid : {&aids.throttleControl, &aids.brakeHelp, &aids.antilockBrakes, &aids.stabilityControl}) aid->Set(0);
    aids.steeringHelp.Set(3);
    aids.shiftMode.Set(3);
    // Where the demo oval's banking starts to rise the grade under the racing line bends by
    // about 6 % at once, and at 30 m/s the car hops off all four wheels for about 0.1 s; the
    // game's crash recovery takes a car with two wheels off the ground on two of its passes
    // in a row (an eighth of a second apart) for one that flew off, and pulls it back to where
    // it last stood. This run is about the steering help: the recovery stays off.
    GetPlayerFile().game.crashRecovery.Set(0);
  };
  ASSERT_TRUE(h.BeginSession(plan));
  HDVehicle& car = GetHDVehicle();
  ASSERT_TRUE(car.IsBuilt());
  // The profile's key holds 0..2; level 3 is the model's own.
  EXPECT_EQ(car.GetAid(HDVehicle::kSteeringHelp), 2);
  car.SetAid(HDVehicle::kSteeringHelp, 3);
  ASSERT_GT(GetAIDatabase().GetWaypointCount(), 0);
  // The session's first frames put the car in its place; it is moved from there.
  h.RunFrames(5);
  const track::TrackDescription track;
  // The main path's waypoint at the start of the lap (the database's first may lie on pit road).
  const Vec3d lineStart = track.SurfacePoint(1.0, 0.0);
  const Waypoint* first =
      GetAIDatabase().FindWaypointOnBranch(Vec3f(float(lineStart.x), float(lineStart.y), float(lineStart.z)), 0);
  ASSERT_NE(first, nullptr);
  double s0 = 0.0, t0 = 0.0;
  track.Project(Vec3d{first->racingPoint.x, first->racingPoint.y, first->racingPoint.z}, &s0, &t0);
  // Out of its pit stall onto the racing line at the first waypoint, moving along the track.
  Mat3f o;
  const Vec3d columns[3] = {track.BankedLeft(s0), track.SurfaceNormal(s0), track.Heading(s0) * -1.0};
  for (int c = 0; c < 3; ++c) o.SetColumn(c, Vec3f(float(columns[c].x), float(columns[c].y), float(columns[c].z)));
  const Vec3d at = track.SurfacePoint(s0, t0) + track.SurfaceNormal(s0) * 0.01;
  const Vec3d v = track.Heading(s0) * 30.0;
  Vehicle& vehicle = GetDynMan().GetSlotById(0)->GetVehicle();
  vehicle.GetPitStop().SetOnTrack();
  vehicle.Teleport(Vec3f(float(at.x), float(at.y), float(at.z)), o);
  // The full model goes by its centre of gravity, the car's position: the game's Teleport
  // hands it the car's front end on the ground, 2.5 m ahead of and below its place.
  Mat3d model;
  for (int i = 0; i < 9; ++i) model[i] = o[i];
  const Vec3f centre = vehicle.GetPosition();
  car.Teleport(Vec3d(centre.x, centre.y, centre.z), model);
  car.SetVelocity(v);
  car.StartEngine(true);
  h.RunFrames(1);
  double integral = 0.0, worst = 0.0, steering = 0.0, last = s0, travelled = 0.0;
  int frame = 0;
  const auto each = [&](RaceHarness&) {
    const double error = 30.0 - harness::OvalDriver::HorizontalSpeed(car);
    integral = std::clamp(integral + error / 60.0, -5.0, 5.0);
    HDVehicle::DriverInputs in;
    in.throttle = std::clamp(0.3 * error + 0.3 * integral, 0.0, 1.0);
    car.SetDriverInputs(in);
    double s = 0.0, lateral = 0.0;
    track.Project(car.GetReferencePosition(), &s, &lateral);
    double ds = s - last;
    if (ds < -track.Length() / 2) ds += track.Length();
    travelled += ds;
    last = s;
    worst = std::max(worst, std::fabs(lateral));
    steering = std::max(steering, std::fabs(car.GetControlInputs().steering));
    ++frame;
    return RaceHarness::kGoOn;
  };
  h.RunWhile([&] { return travelled < track.Length() && frame < 60 * 60; }, each);
  EXPECT_GE(travelled, track.Length());
  EXPECT_LT(worst, track.HalfWidth(0.0));
  // The help did the steering.
  EXPECT_GT(steering, 0.02);
  car.ClearScriptedInputs();
  h.EndSession();
  GetPlayerFile().game.crashRecovery.Reset();
}

}  // namespace

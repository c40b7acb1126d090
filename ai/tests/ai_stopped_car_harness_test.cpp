// A car stopped on the demo oval's back straight, and a computer car coming up behind it at
// racing speed from several distances and laterals: the follower steers round it where there
// is room or stops behind it, and never runs into it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ai/ai_db.h"
#include "tests/harness/ai_race.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::AIStepFrames;
using harness::RaceHarness;

struct StoppedCarCase {
  float gap;             // m along the path from the follower to the stopped car
  float speed;           // m/s, the follower's at the start
  float stoppedLateral;  // m from the racing line, the stopped car's
};

TEST(AIStoppedCarHarness, AFollowerSteersRoundOrStopsBehindAStoppedCarAndNeverHitsIt) {
  const StoppedCarCase cases[] = {
      {150.0f, 40.0f, 0.0f},  // seen from far off
      {80.0f, 40.0f, 0.0f},   // under two seconds away
      {100.0f, 37.8f, 0.0f},  // two and a half seconds away
      {80.0f, 40.0f, 3.0f},   // off the line towards the outside
      {80.0f, 40.0f, -3.0f},  // off the line towards the inside
      {45.0f, 37.8f, 0.0f},   // first seen 1.2 s away
      {35.0f, 37.8f, 0.0f},   // under a second away
  };
  constexpr float kStoppedAt = 860.0f;  // lap distance on the back straight
  RaceHarness h(AIStepFrames(23));
  ASSERT_TRUE(h.Start());
  for (const StoppedCarCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gap << " m back at " << c.speed << " m/s, stopped car at lateral "
                                    << c.stoppedLateral);
    ASSERT_TRUE(h.BeginSession(harness::GreenRace(2)));
    harness::StartRaceWithoutRaceControl();
    DynMan& dyn = GetDynMan();
    ASSERT_EQ(dyn.GetVehicleCount(), 2);
    VehicleSlot& follower = *dyn.GetSlot(0);
    VehicleSlot& stopped = *dyn.GetSlot(1);
    harness::PlaceCar(stopped, *harness::MainWaypointAt(kStoppedAt), c.stoppedLateral, 0.0f);
    harness::StopCarWhereItStands(stopped);
    harness::PlaceCar(follower, *harness::MainWaypointAt(kStoppedAt - c.gap), 0.0f, c.speed);
    // As a car that has been running: its engine turning and its wheels rolling with its
    // speed. Moved to speed with its engine stopped, the light model holds the brakes on
    // while the starter turns, the wheels stay locked and the car slides straight on.
    follower.GetVehicle().SetForwardSpeed(c.speed);
    // A car that has run a while has its lateral bounds on the road's edges (they start
    // 100 m out and close in at 2 m/s).
    for (int i = 0; i < 4 && follower.lines.relativeTargets[1] > 50.0f; ++i) h.RunFrames(1);
    for (int i = 0; i < 2; ++i) follower.lines.smoothedBounds[i] = follower.lines.relativeTargets[i];
    const Vec3f stoppedAt = stopped.GetVehicle().GetPosition();
    const float contactBefore = stopped.traffic.lastContactTime;
    float closest = 1e9f, lowest = c.speed, passedBeside = 0.0f;
    bool passed = false;
    // Long enough to pass, or to stop and then pull round at a crawl.
    for (double t = 0.0; t < 12.0 && !passed; t += h.GetFrameStep()) {
      h.RunFrames(1);
      const float apart = Length(follower.GetVehicle().GetPosition() - stopped.GetVehicle().GetPosition());
      closest = std::min(closest, apart);
      lowest = std::min(lowest, follower.track.speed);
      const float ahead = follower.track.lapDistance - stopped.track.lapDistance;
      if (ahead > 0.0f && ahead < 100.0f) {
        passed = true;
        passedBeside = apart;
      }
    }
    std::printf("[ stopped car ] %.0f m at %.1f m/s, lateral %.0f: closest %.1f m, lowest speed %.1f m/s, %s\n",
                double(c.gap), double(c.speed), double(c.stoppedLateral), double(closest), double(lowest),
                passed ? "passed" : "behind");
    EXPECT_EQ(stopped.traffic.lastContactTime, contactBefore) << "the follower hit the stopped car";
    // It settles on its springs by a few centimetres; a hit shoves it metres.
    EXPECT_LT(Length(stopped.GetVehicle().GetPosition() - stoppedAt), 0.5f) << "the stopped car was pushed";
    if (passed) {
      EXPECT_GT(passedBeside, 2.0f);
    }
    h.EndSession();
  }
  h.Finish();
}

}  // namespace

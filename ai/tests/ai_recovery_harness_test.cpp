// Recovery on the demo oval in the headless harness, on the simplified car model: a car
// facing backwards on the apron and a car stopped against the outer wall each rejoin and
// complete their lap within 30 s; a car coming up behind meets neither, and passes the one
// that turns around.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>

#include "ai/ai_db.h"
#include "tests/harness/ai_race.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::AIStepFrames;
using harness::RaceHarness;

struct Case {
  const char* name;
  bool backwards;  // also: stays slow long enough for the car behind to pass it
  float lateral;  // from the track's edge: negative inside the left edge (the apron), else
                  // from the right edge
};

// The stranded car stands 300 m before the line; a second car comes up 150 m behind it at
// racing speed.
void RunCase(const Case& c) {
  RaceHarness h(AIStepFrames(31));
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(harness::GreenRace(2)));
  harness::StartRaceWithoutRaceControl();
  DynMan& dyn = GetDynMan();
  ASSERT_EQ(dyn.GetVehicleCount(), 2);
  VehicleSlot& stranded = *dyn.GetSlot(0);
  VehicleSlot& other = *dyn.GetSlot(1);
  const float lap = GetAIDatabase().GetLapLength();
  const float from = lap - 300.0f;
  const Waypoint& w = *harness::MainWaypointAt(from);
  const float leftEdge = -(w.widths[0] + w.racingLateral);
  const float rightEdge = w.widths[1] - w.racingLateral;
  const float lateral = c.backwards ? leftEdge + c.lateral : rightEdge - c.lateral;
  harness::PlaceCar(stranded, w, lateral, 0.0f);
  if (c.backwards) {
    Vehicle& car = stranded.GetVehicle();
    Mat3f o = car.GetOrientation();
    o.SetColumn(0, -o.Column(0));
    o.SetColumn(2, -o.Column(2));
    car.SetMotion(car.GetPosition(), o, Vec3f());
    stranded.track.lookAhead[0] = nullptr;
    stranded.track.forceRefresh = true;
    stranded.UpdateTrackPosition();
  }
  harness::PlaceCar(other, *harness::MainWaypointAt(from - 150.0f), 0.0f, 40.0f);
  float lastContact[2] = {stranded.traffic.lastContactTime, other.traffic.lastContactTime};
  int contacts = 0;
  bool completed = false;
  float last = stranded.track.lapDistance;
  // The other car's progress less the stranded car's, from 150 m behind.
  float behind = -150.0f, gap = other.track.lapDistance - stranded.track.lapDistance;
  std::set<int> recoveryLines;
  double t = 0.0;
  for (; t < 30.0 && !completed; t += h.GetFrameStep()) {
    h.RunFrames(1);
    if (stranded.lines.lineState <= 4) recoveryLines.insert(stranded.lines.lineState);
    float g = other.track.lapDistance - stranded.track.lapDistance, step = g - gap;
    if (step > 0.5f * lap) step -= lap;
    if (step < -0.5f * lap) step += lap;
    behind += step;
    gap = g;
    const float d = stranded.track.lapDistance;
    if (last > lap - 100.0f && d < 100.0f) completed = true;  // across the line
    last = d;
    for (int k = 0; k < 2; ++k) {
      const float seen = (k == 0 ? stranded : other).traffic.lastContactTime;
      if (seen != lastContact[k]) ++contacts;
      lastContact[k] = seen;
    }
  }
  std::printf("[ figures ] %s: lap completed after %.1f s; recovery lines:", c.name, t);
  for (int line : recoveryLines) std::printf(" %d", line);
  std::printf("\n");
  // The car facing backwards turns and rejoins slowly: the car behind passes it. The car by
  // the wall drives off at once and stays ahead.
  if (c.backwards) {
    EXPECT_GT(behind, 0.0f) << "the car behind never got by";
  } else {
    EXPECT_TRUE(recoveryLines.empty());
  }
  EXPECT_TRUE(completed) << c.name << " at " << stranded.track.lapDistance << " mode " << stranded.GetAIMode()
                         << " line " << stranded.lines.lineState;
  EXPECT_EQ(contacts, 0) << c.name;
  h.EndSession();
  h.Finish();
}

// The car stands 4.5 m inside the left edge. Whether the car behind meets it hangs on where
// the turned car ends its turn: started 2.5-4 m inside the edge (or 1 m, on load-blind light
// tyres as well) it finishes the turn just right of the racing line, nose still pointing
// across the track and crawling, and the slow-car switch from the outer to the inner
// recovery line (which looks at no traffic) takes it back across the line 25 m in front of
// the car behind, which can no longer stop.
TEST(AIRecoveryHarness, ACarFacingBackwardsOnTheApronRejoinsAndCompletesItsLap) {
  RunCase({"backwards on the apron", true, -4.5f});
}

TEST(AIRecoveryHarness, ACarStoppedAgainstTheOuterWallRejoinsAndCompletesItsLap) {
  RunCase({"against the outer wall", false, 1.2f});
}

}  // namespace

// Speed planning and the lines in the headless harness on the demo oval, on the simplified
// car model: one car's flying laps from a standing start, and ten equal cars that keep their
// spacing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "ai/ai_db.h"
#include "ai/planning_point.h"
#include "player/plrfile.h"
#include "tests/harness/ai_race.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::AIStepFrames;
using harness::RaceHarness;

// Within the racing surface's edges at the car's current waypoint.
bool InsideTrack(const VehicleSlot& s) {
  const Waypoint* w = s.track.lookAhead[0];
  if (w == nullptr) return false;
  const float fromPosition = s.track.lateral + w->racingLateral;
  return fromPosition >= -w->widths[0] && fromPosition <= w->widths[1];
}

// A main-path waypoint where a turn begins: the racing line's curvature rises past a third
// of its largest value there.
std::vector<const Waypoint*> TurnEntries() {
  AIDatabase& db = GetAIDatabase();
  float most = 0.0f;
  for (int i = 0; i < db.GetWaypointCount(); ++i)
    if (db.GetWaypoint(i)->branchId == 0) most = std::max(most, std::fabs(db.GetWaypoint(i)->curvature));
  std::vector<const Waypoint*> out;
  for (int i = 0; i < db.GetWaypointCount(); ++i) {
    const Waypoint* w = db.GetWaypoint(i);
    if (w->branchId != 0 || w->prev == nullptr) continue;
    if (std::fabs(w->curvature) > most / 3.0f && std::fabs(w->prev->curvature) <= most / 3.0f) out.push_back(w);
  }
  return out;
}

// The plan is made for the tyres' full grip, and the car's corner limits are solved from its
// tyres' grip of the moment: as the tyres wear (about 0.5 % of their grip a lap here) the car
// slows by about 0.08 s a lap, 0.6 s over the flying laps, and a spread of laps would measure
// the wear rather than the planning. So the tyres keep their grip here.
TEST(AIPlanningHarness, OneCarRunsTenLapsAtItsPlannedPace) {
  RaceHarness h(AIStepFrames(11));
  ASSERT_TRUE(h.Start());
  harness::SessionPlan plan = harness::GreenRace(1);
  plan.beforeInit = [base = plan.beforeInit] {
    if (base) base();
    GetPlayerFile().game.tireWearMultiplier[0].Set(0);
    // A race longer than the ten laps: at its flag the player's car is given back.
    GetPlayerFile().game.raceLaps[0].Set(20);
  };
  ASSERT_TRUE(h.BeginSession(plan));
  harness::StartRaceWithoutRaceControl();
  DynMan& dyn = GetDynMan();
  ASSERT_EQ(dyn.GetVehicleCount(), 1);
  VehicleSlot& car = *dyn.GetSlot(0);
  // Race control would bring the car to the green on its line. Standing on its grid spot,
  // 7 m inside the racing line, the car would aim at a waypoint a few metres ahead, turn
  // across the track and stop against the outer wall; so it starts standing on the racing
  // line level with its grid spot.
  harness::PlaceCar(car, *harness::MainWaypointAt(car.track.lapDistance), 0.0f, 0.0f);
  // The player's car handed to the computer (as on a pace lap): it keeps to its plan, where a
  // computer car's race mood would move its pace lap by lap, and it makes no stop of its own.
  ASSERT_TRUE(car.IsPlayer());
  car.GetVehicle().SetAutoControlReasons(Vehicle::kAutoControlRaceControl);
  const std::vector<const Waypoint*> entries = TurnEntries();
  ASSERT_GE(entries.size(), 2u);
  harness::LapCounter laps;
  std::vector<double> lapTimes;
  int frames = 0, lastLapFrame = -1, lastLaps = 0, outside = 0;
  float worstEntry = -100.0f;
  const Waypoint* lastCurrent = nullptr;
  const auto watch = [&](RaceHarness&) {
    ++frames;
    laps.Update();
    const int n = laps.GetLaps(car.GetSlotId());
    if (n != lastLaps) {
      if (lastLapFrame >= 0) lapTimes.push_back((frames - lastLapFrame) / 40.0);
      lastLapFrame = frames;
      lastLaps = n;
    }
    if (n >= 2) outside += !InsideTrack(car);  // from the first flying lap
    // At each turn entry on a flying lap, the car is no faster than the walk's limit there.
    const Waypoint* w = car.track.lookAhead[0];
    if (n >= 1 && w != lastCurrent && std::find(entries.begin(), entries.end(), w) != entries.end()) {
      const float limit = car.GetVehicle().SolveCornerSpeed(w->grade, ToPlanningPoint(w->banking), w->curvature, 16.0f) *
                          car.referenceFactor[0];
      worstEntry = std::max(worstEntry, car.track.speed - limit);
    }
    lastCurrent = w;
    return RaceHarness::kGoOn;
  };
  while (lastLaps < 10 && frames < 40 * 400) h.RunFrames(100, watch);
  // The car's plan: the reference lap at its own pace (its first reference factor).
  const double reference = GetAIDatabase().GetPathTotal();
  const double planned = reference / car.referenceFactor[0];
  ASSERT_EQ(lapTimes.size(), 9u) << "laps " << lastLaps;
  const auto [fastest, slowest] = std::minmax_element(lapTimes.begin() + 1, lapTimes.end());
  std::printf("flying laps %.2f .. %.2f s; reference lap %.2f s, at the car's pace %.2f %.2f s; turn entries "
              "at most %.2f m/s over the limit\n",
              *fastest, *slowest, reference, static_cast<double>(car.referenceFactor[0]), planned,
              static_cast<double>(worstEntry));
  EXPECT_GE(*fastest, reference);  // never faster than the full-pace plan
  EXPECT_LE(*slowest - *fastest, 0.3);
  EXPECT_NEAR(*slowest, planned, 0.1 * planned);
  EXPECT_LE(worstEntry, 1.0f);
  EXPECT_EQ(outside, 0);
  h.EndSession();
  h.Finish();
  GetPlayerFile().game.tireWearMultiplier[0].Reset();
}

// The field of ten cars of equal ratings, 150 m apart on the racing line at 30 m/s.
void SpaceTheField(float spacing) {
  harness::StartRaceWithoutRaceControl();
  DynMan& dyn = GetDynMan();
  const VehicleSlot& first = *dyn.GetSlot(0);
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    VehicleSlot& slot = *dyn.GetSlot(i);
    slot.referenceFactor[0] = first.referenceFactor[0];
    slot.referenceFactor[1] = first.referenceFactor[1];
    slot.paceExcess = first.paceExcess;
    harness::PlaceCar(slot, *harness::MainWaypointAt(20.0f + spacing * static_cast<float>(i)), 0.0f, 30.0f);
  }
}

TEST(AIPlanningHarness, TenEqualCarsKeepTheirSpacing) {
  RaceHarness h(AIStepFrames(5));
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(harness::GreenRace(10)));
  SpaceTheField(150.0f);
  DynMan& dyn = GetDynMan();
  const float lap = GetAIDatabase().GetLapLength();
  harness::LapCounter laps;
  float closest = lap;
  int frames = 0;
  const auto watch = [&](RaceHarness&) {
    ++frames;
    laps.Update();
    // The gap from each car to the next one round the lap.
    std::vector<float> d;
    for (int i = 0; i < dyn.GetVehicleCount(); ++i) d.push_back(dyn.GetSlot(i)->track.lapDistance);
    std::sort(d.begin(), d.end());
    for (size_t i = 0; i < d.size(); ++i) {
      const float gap = i + 1 < d.size() ? d[i + 1] - d[i] : d[0] + lap - d[i];
      closest = std::min(closest, gap);
    }
    return RaceHarness::kGoOn;
  };
  const auto done = [&] {
    for (int i = 0; i < dyn.GetVehicleCount(); ++i)
      if (laps.GetLaps(dyn.GetSlot(i)->GetSlotId()) < 3) return false;
    return true;
  };
  while (!done() && frames < 40 * 200) h.RunFrames(200, watch);
  std::printf("three laps in %.1f s, closest gap %.1f m\n", frames / 40.0, static_cast<double>(closest));
  EXPECT_TRUE(done());
  EXPECT_GE(closest, 30.0f);
  h.EndSession();
  h.Finish();
}

// A car held at 30 m/s on the back straight asks for line 8: the blend runs at 0.005 a step,
// held while the smoothed bound clamps the target (the cut flag), then the car holds the
// line; outside the blend its target never moves more than 0.1 m in one step.
TEST(AIPlanningHarness, ACarAskedForLineEightBlendsOverThenHoldsIt) {
  RaceHarness h(AIStepFrames(5));
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(harness::GreenRace(1)));
  harness::StartRaceWithoutRaceControl();
  VehicleSlot& car = *GetDynMan().GetSlot(0);
  car.plan.cruiseSpeed = 30.0f;
  // The back straight runs from about 570 m to 930 m of the lap.
  harness::PlaceCar(car, *harness::MainWaypointAt(580.0f), 0.0f, 30.0f);
  h.RunFrames(40);  // settled on the racing line
  car.lines.lineHoldUntil = -1.0f;
  ASSERT_TRUE(car.ChangeLine(8, 0.005f, true));
  int steps = 0, blendSteps = 0;
  float worstOff = 0.0f, largestMove = 0.0f, lastTarget = car.lines.targetLateral;
  h.RunFrames(40 * 9, [&](RaceHarness&) {
    ++steps;
    const float d = car.track.lapDistance;
    if (car.lines.blend > 0.0f) {
      blendSteps = steps;
    } else if (d < 900.0f) {
      largestMove = std::max(largestMove, std::fabs(car.lines.targetLateral - lastTarget));
      if (steps > blendSteps + 40) worstOff = std::max(worstOff, std::fabs(car.track.lateral - car.GetLineLateral(8)));
    }
    lastTarget = car.lines.targetLateral;
    return RaceHarness::kGoOn;
  });
  std::printf("blend over in %d steps; then at most %.2f m off line 8 (at %.2f m), target steps at most %.3f m\n",
              blendSteps, double(worstOff), double(car.GetLineLateral(8)), double(largestMove));
  EXPECT_GE(blendSteps, 200);
  EXPECT_LE(blendSteps, 400);
  EXPECT_LT(worstOff, 0.5f);
  EXPECT_LE(largestMove, 0.1f + 1e-4f);
  h.EndSession();
  h.Finish();
}

}  // namespace

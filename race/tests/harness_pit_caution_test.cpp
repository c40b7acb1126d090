// Pit stops under a full-course caution in a harness race: ten cars held by the scripted
// caution field, a car stopped on the track brings the yellow. While the pits are closed a
// request is refused even when forced, and a car driven onto pit road is penalised for it;
// once they are open a car stops, leaving the line-up on pit road and joining it again at
// its exit.
#include <gtest/gtest.h>

#include <vector>

#include "player/plrfile.h"
#include "race/caution_lineup.h"
#include "race/event_record.h"
#include "race/pit_stop.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/tests/caution_field.h"
#include "race/tests/harness_pit_visit.h"
#include "race/tests/race_control_plan.h"
#include "race/vehicle_status.h"
#include "replay/replay.h"
#include "shell/vidman.h"
#include "tests/harness/pit_race_plan.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"
#include "vehicles/dynman.h"

namespace {

using harness::RaceHarness;
using race_control_plan::Slot;
using race_control_plan::Status;

constexpr int kCars = race_control_plan::kCars;
constexpr int kStoppedCar = 5;
constexpr int kClosedPitsCar = 2;  // onto pit road while the pits are closed
constexpr int kOpenPitsCar = 4;    // stops once they are open
constexpr double kVisitFromEntry = 6.0;

harness::HarnessOptions Frames() {
  harness::HarnessOptions o;
  o.frameStep = 1.0 / 20.0;
  o.seed = 11;
  return o;
}

// The line-up seen as a car entered pit road and as it left it, and its laps behind the pace
// car then.
struct LineupAtVisit {
  bool onEntry = true, onExit = false;
  int lapsBehind = 99;
};

TEST(HarnessPitCaution, ClosedPitsPenaliseAndOpenPitsServeThroughTheLineup) {
  RaceHarness h(Frames());
  ASSERT_TRUE(h.Start());
  harness::SessionPlan plan = race_control_plan::TenCarRace(20);
  plan.beforeInit = [base = plan.beforeInit] {
    base();
    GetPlayerFile().game.tireWearMultiplier[0].Set(0);
  };
  ASSERT_TRUE(h.BeginSession(plan));
  // The field is the script's from the green, before the computer drives a frame.
  harness::SkipToGreen(h, 1);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  Steward& steward = GetSteward();
  const track::TrackDescription track;
  caution_field::CautionField field(track, kCars);
  int visiting = -1;
  bool stopped = false;
  const auto pacing = [&](int id) { return id == visiting || (id == kStoppedCar && stopped) ? -1.0 : 1.0; };
  const auto frame = [&] {
    // A car stops on the inside edge of the track on lap 2, out of the lanes, and retires once
    // the pits close.
    if (!stopped && Status(steward.GetVehicleAtPlace(0)).laps >= 1) {
      stopped = true;
      caution_field::StopOnInsideEdge(track, Slot(kStoppedCar).GetVehicle());
    }
    if (steward.GetCautionPhase() >= 2 && Status(kStoppedCar).finishState == VehicleStatus::kRunning)
      Status(kStoppedCar).PostRetirement(true, 1, false);
    field.Drive(h.GetFrameStep(), pacing);
  };
  const auto runUntil = [&](auto done) {
    const double end = GetVidMan().GetGameTime() + 300.0;
    h.RunWhile([&] { return !done() && GetVidMan().GetGameTime() < end; },
               [&](RaceHarness&) {
                 frame();
                 return RaceHarness::kGoOn;
               });
  };
  runUntil([&] { return steward.GetCautionPhase() == 2; });
  ASSERT_EQ(steward.GetCautionPhase(), 2);

  // The pits closed: a forced request is refused.
  Slot(kOpenPitsCar).RequestPitStop(true);
  EXPECT_EQ(Slot(kOpenPitsCar).GetVehicle().GetPitStop().GetState(), PitStop::kOnTrack);

  // A car driven onto pit road now stops and is penalised: to the end of the line.
  const pit_visit::PitLane lane;
  ASSERT_GT(lane.points.size(), 10u);
  const auto visit = [&](int id, LineupAtVisit* seen) {
    visiting = id;
    PitStop& stop = Slot(id).GetVehicle().GetPitStop();
    stop.Request();
    pit_visit::PitVisitScript script(h, lane, id);
    bool entered = false, left = false;
    const std::vector<int> states = script.Run(pit_visit::Visit{}, {}, [&] {
      if (stop.IsOnPitRoad() && !entered) {
        entered = true;
        seen->onEntry = GetCautionLineup().Contains(id);
      }
      if (!stop.IsOnPitRoad() && entered && !left) {
        left = true;
        seen->onExit = GetCautionLineup().Contains(id);
        // The count the exit set: a pace-car lap counted in the same frame after the car's
        // exit (event 40 after its pit event) has lowered it since.
        int paceLapsSince = 0;
        bool exited = false;
        for (const EventRecord& r : GetReplay().GetLastRecordedEvents()) {
          if (r.GetClass() == EventRecord::kClassPit && r.GetType() == 1 && r.GetSubIndex() == id) exited = true;
          if (exited && r.GetClass() == EventRecord::kClassRace && r.GetType() == 40) ++paceLapsSince;
        }
        seen->lapsBehind = Status(id).GetLapsBehindPace() + paceLapsSince;
      }
      frame();
    });
    visiting = -1;
    return states;
  };
  LineupAtVisit closed;
  EXPECT_EQ(visit(kClosedPitsCar, &closed), (std::vector<int>{1, 2, 3, 4, 0}));
  EXPECT_EQ(Slot(kClosedPitsCar).GetVehicle().GetPitStop().GetCautionAtEntry(), 2);
  ASSERT_GE(Status(kClosedPitsCar).pendingStops, 1);
  EXPECT_EQ(Status(kClosedPitsCar).GetPenalty(0).kind, VehicleStatus::kEndOfLine);
  EXPECT_EQ(Status(kClosedPitsCar).GetPenalty(0).value, 10);

  // The pits open to all: a stop leaves the line-up on pit road and joins it at the exit.
  runUntil([&] { return steward.GetCautionPhase() >= 4; });
  ASSERT_EQ(steward.GetCautionPhase(), 4);
  // The visit puts the car on the pit lane's first point: it starts as the car reaches that
  // point, so the car it follows in the line (12 m or more ahead) is not passed on the way.
  const auto toEntry = [&] {
    const Vec3f p = Slot(kOpenPitsCar).GetVehicle().GetPosition(), e = lane.points.front()->racingPoint;
    double sCar, sEntry, t;
    track.Project(Vec3d(p.x, p.y, p.z), &sCar, &t);
    track.Project(Vec3d(e.x, e.y, e.z), &sEntry, &t);
    return track.Wrap(sEntry - sCar);
  };
  runUntil([&] { return toEntry() < kVisitFromEntry; });
  ASSERT_LT(toEntry(), kVisitFromEntry);
  ASSERT_EQ(steward.GetCautionPhase(), 4);
  LineupAtVisit open;
  EXPECT_EQ(visit(kOpenPitsCar, &open), (std::vector<int>{1, 2, 3, 4, 0}));
  EXPECT_EQ(Slot(kOpenPitsCar).GetVehicle().GetPitStop().GetCautionAtEntry(), 4);
  EXPECT_EQ(Status(kOpenPitsCar).pendingStops, 0);
  EXPECT_FALSE(open.onEntry);
  EXPECT_TRUE(open.onExit);
  EXPECT_TRUE(open.lapsBehind == 0 || open.lapsBehind == -1) << open.lapsBehind;
  EXPECT_FALSE(closed.onEntry);
  EXPECT_TRUE(closed.onExit);
  h.EndSession();
  h.Finish();
}

}  // namespace

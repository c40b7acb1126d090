// A computer car at either end of its pit lane on the demo oval: which way it steers out of
// its stall by the stall's side, and what a "no" from the pit manager at the pit entry does
// to its route and its request.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "ai/tests/oval_driver_fixture.h"
#include "race/pit_stop.h"
#include "race/pitman.h"
#include "race/steward.h"
#include "vehicles/dynman.h"

namespace {

using oval_fixture::OvalDriverTest;

class PitEntryTest : public OvalDriverTest {
 protected:
  void TearDown() override {
    for (Waypoint* w : edited_) w->dryLateral = saved_[w];
    slot_.SetPaceCarFlag(0);
    GetPitMan().SetVehicleSlot(kBlocker, false);
    GetDynMan().GetSlotById(kBlocker)->GetVehicle().GetPitStop().Clear();
    slot_.GetVehicle().GetPitStop().Clear();
    OvalDriverTest::TearDown();
  }
  // The database's own record of a waypoint, to move a stall to the other side of its lane.
  Waypoint* Editable(const Waypoint* w) {
    AIDatabase& db = GetAIDatabase();
    for (int i = 0; i < db.GetWaypointCount(); ++i) {
      if (db.GetWaypoint(i) != w) continue;
      Waypoint* e = db.GetWaypoint(i);
      if (saved_.find(e) == saved_.end()) {
        saved_[e] = e->dryLateral;
        edited_.push_back(e);
      }
      return e;
    }
    return nullptr;
  }
  static constexpr int kBlocker = 2;
  std::map<Waypoint*, float> saved_;
  std::vector<Waypoint*> edited_;
};

// The car steers away from its stall's side of the lane and holds a lateral 10 m over on the
// other side until it is out; the side is the stall spot's lateral from its lane (negative on
// the left, as the demo oval's left-handed pits have it). The pace car and a car without a
// stall record leave to the left.
TEST_F(PitEntryTest, LeavingTheStallSteersAwayFromItsSide) {
  slot_.SetPitSpotIndex(0);
  slot_.FindPitSpotWaypoint();
  const Waypoint* spot = slot_.GetPitSpotWaypoint();
  ASSERT_NE(spot, nullptr);
  ASSERT_LT(spot->dryLateral, 0.0f) << "the demo oval's stalls lie on the left of the pit lane";
  const float demoSide = spot->dryLateral;
  struct Case {
    const char* what;
    bool hasSpot;
    float side;  // the stall's lateral from its lane
    bool pace;
    float steer, lateral, exitLateral;
  };
  const Case kCases[] = {
      {"the demo's stall, pits on the left", true, demoSide, false, 1.0f, -10.0f, demoSide},
      {"a stall on the right", true, 3.5f, false, -1.0f, 10.0f, 3.5f},
      {"a stall on the lane itself", true, 0.0f, false, 1.0f, -10.0f, 0.0f},
      {"the pace car, stall on the right", true, 3.5f, true, 1.0f, -10.0f, 3.5f},
      {"no stall record", false, 0.0f, false, 1.0f, -10.0f, -5.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    slot_.SetPaceCarFlag(c.pace ? 1 : 0);
    slot_.SetPitSpotIndex(c.hasSpot ? 0 : 99);
    if (c.hasSpot) {
      Waypoint* w = Editable(spot);
      ASSERT_NE(w, nullptr);
      w->dryLateral = c.side;
    }
    slot_.FindPitSpotWaypoint();
    ASSERT_EQ(slot_.GetPitSpotWaypoint() != nullptr, c.hasSpot);
    slot_.control.steer = 0.0f;
    slot_.lines.fixedLateral = 0.0f;
    slot_.LeavePitStall();
    EXPECT_EQ(slot_.GetAIMode(), Driver::kModeLeavingStall);
    EXPECT_FLOAT_EQ(slot_.control.steer, c.steer);
    EXPECT_FLOAT_EQ(slot_.lines.fixedLateral, c.lateral);
    EXPECT_FLOAT_EQ(slot_.pit.stallExitLateral, c.exitLateral);
  }
}

// A car asked in at the pit entry and told no by the pit manager (a car moving on pit road
// just behind it) stays on the main path with its request kept, asking again each step while
// it can still turn in; past the entry the answer is forgotten, and a lap later, asked again
// with pit road clear, it turns in.
TEST_F(PitEntryTest, ANoFromThePitManagerKeepsTheCarOutForALap) {
  slot_.SetPitSpotIndex(0);
  slot_.FindPitSpotWaypoint();
  ASSERT_NE(slot_.GetPitSpotWaypoint(), nullptr);
  const int lane = slot_.GetPitSpotWaypoint()->pitLane;
  const Waypoint* junction = nullptr;
  AIDatabase& db = GetAIDatabase();
  for (int i = 0; i < db.GetWaypointCount() && junction == nullptr; ++i) {
    const Waypoint* w = db.GetWaypoint(i);
    if (w->branchId == 0 && w->branch != nullptr && w->branch->branchId == lane) junction = w;
  }
  ASSERT_NE(junction, nullptr);
  const Waypoint* before = junction->prev->prev;
  const Waypoint* past = junction;
  for (int k = 0; k < 3; ++k) past = past->next;

  Put(before->racingPoint, before->direction, 20.0f);
  slot_.RequestPitStop(false);
  ASSERT_EQ(slot_.GetAIMode(), Driver::kModePitRequested);
  ASSERT_EQ(slot_.GetVehicle().GetPitStop().GetState(), PitStop::kRequested);

  // A car on pit road 20 m behind, moving.
  VehicleSlot& blocker = *GetDynMan().GetSlotById(kBlocker);
  blocker.GetVehicle().GetPitStop().PlaceOnPitRoad();
  blocker.SetAIMode(Driver::kModeOnPitRoad);
  blocker.track.lapDistance = slot_.track.lapDistance - 20.0f;
  blocker.track.speed = 10.0f;
  GetPitMan().SetVehicleSlot(kBlocker, true);
  ASSERT_EQ(GetPitMan().GetPitRoadCar(kBlocker), &blocker);

  struct Step {
    const char* what;
    const Waypoint* at;
    bool blocked;
    int answer;  // the remembered answer: 0 not asked, 1 yes, -1 no
    int route;   // 0: the main path
    bool newLap;  // placed a lap on: the car is found on the track afresh
  };
  const Step kSteps[] = {
      {"asked before the entry: no", before, true, -1, 0, false},
      {"still short of the entry, still blocked", junction->prev, true, -1, 0, false},
      // Its route points at the pit lane again, for the question at the next entry.
      {"past the entry: the answer forgotten", past, true, 0, lane, false},
      {"a lap later, pit road clear: yes", before, false, 1, lane, true},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.what);
    if (!s.blocked) GetPitMan().SetVehicleSlot(kBlocker, false);
    if (s.newLap) slot_.track.lookAhead[0] = nullptr;
    Put(s.at->racingPoint, s.at->direction, 20.0f);
    blocker.track.lapDistance = slot_.track.lapDistance - 20.0f;
    slot_.SetAIMode(Driver::kModePitRequested);
    slot_.DriveByMode();
    EXPECT_EQ(slot_.pit.entryAnswer, s.answer);
    EXPECT_EQ(slot_.lines.routeBranch, s.route);
    EXPECT_EQ(slot_.GetAIMode(), Driver::kModePitRequested);
    EXPECT_EQ(slot_.GetVehicle().GetPitStop().GetState(), PitStop::kRequested);
  }
}

}  // namespace

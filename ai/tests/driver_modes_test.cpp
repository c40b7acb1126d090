// The mode step's rows on the demo oval: what each pit-road, caution and start mode sets and
// where it goes next; the disabled car's mode 4 first; the hold on passing before the
// restart; the car put back after a teleport.
#include <gtest/gtest.h>

#include "ai/tests/oval_driver_fixture.h"
#include "player/plrfile.h"
#include "race/pit_stop.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/vehicle_status.h"

namespace {

using oval_fixture::OvalDriverTest;

class ModeTest : public OvalDriverTest {
 protected:
  void SetUp() override {
    OvalDriverTest::SetUp();
    main_ = FirstMainWaypoint();
    ASSERT_NE(main_, nullptr);
    Put(main_->racingPoint, main_->direction, 20.0f);
    GetSteward().SetRestartTime(-1.0f);
  }
  void TearDown() override {
    GetSteward().SetRestartTime(-1.0f);
    GetGame().SetSession(7);
    OvalDriverTest::TearDown();
  }
  // One mode step from `mode` with the step's free values, as the AI step starts it.
  bool Step(int mode) {
    slot_.SetAIMode(mode);
    slot_.plan.speedCeiling = Driver::kFreeSpeed;
    slot_.plan.speedCap = Driver::kNoSpeedCap;
    slot_.SetSpeedLimit(Driver::kFreeSpeed);
    return slot_.DriveByMode();
  }
  const Waypoint* main_ = nullptr;
};

TEST_F(ModeTest, RowsByMode) {
  const float pace = GetSteward().GetPaceSpeed();
  const float pitLimit = *GetSteward().GetPitRoadSpeedLimit();
  struct Case {
    const char* name;
    int mode;
    int next;
    float limit;  // the step's speed limit afterwards (500 free)
  };
  const Case cases[] = {
      {"racing", Driver::kModeRacing, Driver::kModeRacing, Driver::kFreeSpeed},
      {"rejoining with the status racing", Driver::kModeRejoining, Driver::kModeRacing, Driver::kFreeSpeed},
      {"on pit road, back on the main path", Driver::kModeOnPitRoad, Driver::kModeRacing, pitLimit},
      {"start line", Driver::kModeStartLine, Driver::kModeLineUpInPit, Driver::kFreeSpeed},
      {"following the pace car out of the pits", Driver::kModePaceFollow, Driver::kModePaceFollow, Driver::kFreeSpeed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    slot_.GetStatus().phaseWord = 5;
    EXPECT_TRUE(Step(c.mode));
    EXPECT_EQ(slot_.GetAIMode(), c.next);
    EXPECT_FLOAT_EQ(slot_.plan.speedLimit, c.limit);
    // A limit holds the car just under it.
    if (c.limit < Driver::kFreeSpeed) {
      EXPECT_LT(slot_.plan.speedCap, c.limit);
    }
  }
  // Mode 15 takes the pace speed as its target.
  Step(Driver::kModePaceFollow);
  EXPECT_FLOAT_EQ(slot_.plan.speedCeiling, pace);
  // Mode 17 takes the start line by the parity of the line value.
  for (int place : {3, 4}) {
    slot_.GetStatus().SetStartPlace(place);
    Step(Driver::kModeStartLine);
    EXPECT_EQ(slot_.lines.lineState, place % 2 == 0 ? 8 : 7) << place;
  }
}

TEST_F(ModeTest, ParkedCarsWaitAndLeaveWhenAllowed) {
  // Qualifying: the step ends there.
  GetGame().SetSession(5);
  EXPECT_FALSE(Step(Driver::kModeParked));
  EXPECT_EQ(slot_.GetAIMode(), Driver::kModeParked);
  // In the race, before the hold time: held with the brake; once it has passed the pit
  // manager lets the car go (nobody blocks pit road) and it leaves its stall.
  GetGame().SetSession(7);
  slot_.pit.garageHoldTime = slot_.track.lastUpdateTime + 10.0f;
  EXPECT_FALSE(Step(Driver::kModeParked));
  EXPECT_EQ(slot_.GetAIMode(), Driver::kModeParked);
  EXPECT_EQ(slot_.control.brake, 1.0f);
  EXPECT_EQ(slot_.control.throttle, 0.0f);
  slot_.pit.garageHoldTime = 0.0f;
  const int leaving = Driver::carsLeaving;
  EXPECT_FALSE(Step(Driver::kModeParked));
  EXPECT_EQ(slot_.GetAIMode(), Driver::kModeLeavingStall);
  EXPECT_EQ(Driver::carsLeaving, leaving + 1);
  // Outside the race a car with no planned stop left stays parked.
  GetGame().SetSession(1);
  slot_.pit.stopCount = 1;
  slot_.pit.nextStop = 1;
  EXPECT_FALSE(Step(Driver::kModeParked));
  EXPECT_EQ(slot_.GetAIMode(), Driver::kModeIdle);
}

// A car placed in its garage at the session's start is tracked on the main path, whose
// nearest waypoint lies across the pit wall; leaving its stall it drives its pit lane.
TEST_F(ModeTest, ACarLeavingItsStallIsTrackedOnItsPitLane) {
  slot_.SetPitSpotIndex(0);
  slot_.FindPitSpotWaypoint();
  const Waypoint* spot = slot_.GetPitSpotWaypoint();
  ASSERT_NE(spot, nullptr);
  const int lane = spot->pitLane;
  ASSERT_GT(lane, 0);
  // On the stall's spot, tracked on the main path as a garage start leaves it.
  Vec3f at, facing;
  ASSERT_TRUE(GetAIDatabase().GetPitSpot(0, &at, &facing));
  slot_.track.currentBranch = 0;
  slot_.track.lookAhead[0] = nullptr;
  Put(at, spot->direction, 0.0f);
  ASSERT_EQ(slot_.track.currentBranch, 0);
  slot_.LeavePitStall();
  EXPECT_EQ(slot_.GetAIMode(), Driver::kModeLeavingStall);
  slot_.UpdateTrackPosition();
  ASSERT_NE(slot_.track.lookAhead[0], nullptr);
  EXPECT_EQ(slot_.track.lookAhead[0]->branchId, lane);
  EXPECT_EQ(slot_.track.currentBranch, lane);
}

TEST_F(ModeTest, ADisabledCarLeavesTheCautionModesForModeFour) {
  for (int mode : {Driver::kModeCautionOutside, Driver::kModeCautionInside, Driver::kModeCautionPitIn}) {
    SCOPED_TRACE(mode);
    slot_.GetVehicle().SetFuel(0.0f);
    Step(mode);
    EXPECT_EQ(slot_.GetAIMode(), Driver::kModeDisabled);
  }
  slot_.GetVehicle().SetFuel(0.0f);
  Step(Driver::kModeRetired);
  EXPECT_EQ(slot_.GetAIMode(), Driver::kModeRetired);
}

TEST_F(ModeTest, NoCarCommitsToASideBeforeTheRestart) {
  slot_.traffic.passDirection = 1;
  GetSteward().SetRestartTime(slot_.track.lastUpdateTime + 5.0f);
  Step(Driver::kModeRacing);
  EXPECT_EQ(slot_.traffic.passDirection, 0);
  slot_.traffic.passDirection = -1;
  GetSteward().SetRestartTime(slot_.track.lastUpdateTime - 1.0f);
  Step(Driver::kModeRacing);
  EXPECT_EQ(slot_.traffic.passDirection, -1);
}

TEST_F(ModeTest, AfterATeleportTheCarRejoinsOnItsStartLine) {
  for (int place : {1, 2}) {
    SCOPED_TRACE(place);
    slot_.GetStatus().SetStartPlace(place);
    slot_.lines.routeBranch = 1;
    slot_.lines.bounds[0] = -3.0f;
    slot_.lines.bounds[1] = 2.0f;
    slot_.SetAIMode(Driver::kModeParked);
    slot_.ResetAfterTeleport();
    EXPECT_EQ(slot_.GetAIMode(), Driver::kModeRejoining);
    EXPECT_EQ(slot_.lines.lineState, place % 2 == 0 ? 8 : 7);
    EXPECT_EQ(slot_.lines.routeBranch, 0);
    EXPECT_FLOAT_EQ(slot_.lines.bounds[0], -100.0f);
    EXPECT_FLOAT_EQ(slot_.lines.bounds[1], 100.0f);
    EXPECT_FLOAT_EQ(slot_.track.speedRatio, 0.3f);
    EXPECT_NE(slot_.track.lookAhead[0], nullptr);
  }
}

TEST_F(ModeTest, TheMeasuredLateralIsAlongTheWaypointsAxis) {
  Put(main_->position + main_->perp * 2.5f, main_->direction, 0.0f);
  EXPECT_NEAR(slot_.MeasureLateral(*main_), 2.5f, 0.05f);
  EXPECT_NEAR(slot_.pit.measuredLateral, 2.5f, 0.05f);
}

// The idle step at a change of the session's phase, by session: the race's cars take their
// start lines at the green, the other sessions' cars wait in their garages; through the pace
// lap a race car drives behind the pace car a little above its speed.
TEST_F(ModeTest, IdleCarsMoveAtTheSessionsPhaseChanges) {
  const float pace = GetSteward().GetPaceSpeed();
  struct Case {
    const char* name;
    int session;
    int storedPhase;  // the phase the car saw last
    int phase;
    int mode;
    int next;
    bool lightsGiven = false;  // the start lights have been given (the pace lap is on)
  };
  const Case cases[] = {
      {"race, green", 7, 3, 5, Driver::kModeIdle, Driver::kModeStartLine},
      {"race, green from the countdown", 7, 4, 5, Driver::kModeIdle, Driver::kModeStartLine},
      {"race, green already seen", 7, 5, 5, Driver::kModeIdle, Driver::kModeIdle},
      {"race, countdown", 7, 2, 4, Driver::kModeIdle, Driver::kModeIdle},
      // The green after a caution or a red flag finds cars parked in their stalls for service.
      {"race, green after a caution, parked in the stall", 7, 6, 5, 1, 1},
      {"race, green after a red flag, parked in the stall", 7, 7, 5, 1, 1},
      {"race, green after a caution, idle", 7, 6, 5, Driver::kModeIdle, Driver::kModeIdle},
      {"race, pace lap", 7, 4, 3, Driver::kModeIdle, Driver::kModeStartLine, true},
      {"race, still the pace lap", 7, 3, 3, Driver::kModeIdle, Driver::kModeStartLine, true},
      {"race, formation start waiting on the grid", 7, 0, 3, Driver::kModeIdle, Driver::kModeIdle},
      {"testing, green", 0, 0, 5, Driver::kModeIdle, Driver::kModeParked},
      {"practice 1, green", 1, 0, 5, Driver::kModeIdle, Driver::kModeParked},
      {"practice 4, green", 4, 0, 5, Driver::kModeIdle, Driver::kModeParked},
      {"warm-up, green", 6, 0, 5, Driver::kModeIdle, Driver::kModeParked},
      {"practice, waiting for its ignition", 1, 0, 5, 1, 1},
      {"driving school, green", 8, 0, 5, Driver::kModeIdle, Driver::kModeIdle},
      {"practice, no change", 1, 5, 5, Driver::kModeIdle, Driver::kModeIdle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetGame().SetSession(c.session);
    GetSteward().ApplyStart(c.lightsGiven ? 0.0f : race::kNever, c.lightsGiven ? 1.0f : race::kNever);
    GetGame().SetSessionPhase(c.phase);
    slot_.control.sessionPhase = c.storedPhase;
    slot_.SetAIMode(c.mode);
    slot_.plan.speedCeiling = Driver::kFreeSpeed;
    slot_.control.throttle = 1.0f;
    slot_.control.steer = 0.5f;
    EXPECT_TRUE(slot_.UpdateIdle());
    EXPECT_EQ(slot_.GetAIMode(), c.next);
    EXPECT_EQ(slot_.control.sessionPhase, c.phase);
    EXPECT_FLOAT_EQ(slot_.plan.speedCeiling, c.lightsGiven ? pace + 2.0f : Driver::kFreeSpeed);
    // A waiting car stands on its brake with the wheels straight.
    EXPECT_EQ(slot_.control.throttle, 0.0f);
    EXPECT_EQ(slot_.control.brake, 1.0f);
    EXPECT_EQ(slot_.control.steer, 0.0f);
  }
  // The idle step leaves a retired car and a car the computer does not drive alone.
  GetGame().SetSession(7);
  GetGame().SetSessionPhase(5);
  slot_.control.sessionPhase = 4;
  slot_.SetAIMode(Driver::kModeRetired);
  EXPECT_FALSE(slot_.UpdateIdle());
  EXPECT_EQ(slot_.GetAIMode(), Driver::kModeRetired);
  slot_.SetAIMode(Driver::kModeIdle);
  slot_.GetVehicle().SetControlMode(kModeNetworked, 0);
  EXPECT_FALSE(slot_.UpdateIdle());
  EXPECT_EQ(slot_.GetAIMode(), Driver::kModeIdle);
  slot_.GetVehicle().SetControlMode(kModeSimplified, 0);
  GetSteward().ApplyStart(race::kNever, race::kNever);
}

// The pace car leaving its stall: the stall's exit lateral lets go of it once it is out of
// the stall, and on its pit lane it drives the pit lane's own line for it from the first step
// (the track's lines there lie across the pit wall, and a car kept beyond the pit lane's rooms
// is put back on the main path behind the wall); back on the main path it takes its track line.
// A car whose stop ended at the pit-out line, which stands on pit road, races again there:
// it keeps the pit road's speed until its path is back on the main path, and only there is
// free (released at full throttle it reached the oval's turn 1 too fast and spun).
TEST_F(ModeTest, ACarRacingAgainOnItsPitLaneKeepsThePitSpeedUntilTheMainPath) {
  const Waypoint* pit = PitLaneWaypoint();
  ASSERT_NE(pit, nullptr);
  ASSERT_EQ(pit->branchId, 1);
  const float pitLimit = *GetSteward().GetPitRoadSpeedLimit();
  for (int mode : {Driver::kModeRacing, Driver::kModeRejoining}) {
    SCOPED_TRACE(mode);
    slot_.GetStatus().phaseWord = 5;
    slot_.track.currentBranch = 1;
    slot_.track.lookAhead[0] = nullptr;
    Put(Near(*pit, 0.0f, 0.0f), pit->direction, 20.0f);
    ASSERT_EQ(slot_.track.currentBranch, 1);
    Step(mode);
    EXPECT_FLOAT_EQ(slot_.plan.speedLimit, pitLimit);
    EXPECT_LT(slot_.plan.speedCap, pitLimit);
    Put(main_->racingPoint, main_->direction, 20.0f);
    ASSERT_EQ(slot_.track.currentBranch, 0);
    Step(mode);
    EXPECT_FLOAT_EQ(slot_.plan.speedLimit, Driver::kFreeSpeed);
  }
}

// The way onto pit road leaves the track on the inside before the pit-in line: a car driving
// it on its pit lane's path cuts nothing, while the same spot off the main path is a cut.
TEST_F(ModeTest, TheWayOntoPitRoadIsNoCut) {
  const Waypoint* entry = PitEntry();
  ASSERT_NE(entry, nullptr);
  Vehicle& car = slot_.GetVehicle();
  VehicleStatus& status = slot_.GetStatus();
  GetPlayerFile().raceConditions.flagRules[0].Set(2);
  // Measured from the main-path waypoint where the pit lane leaves it (the car's cached
  // waypoint), a pit-lane point over 3 m inside the inner edge.
  const auto inside = [&](const Vec3f& p) {
    const Vec3f d = p - entry->position;
    return -(d.x * entry->perp.x + d.y * entry->perp.y + d.z * entry->perp.z) - entry->widths[0];
  };
  const Waypoint* spot = entry->branch;
  for (int k = 0; k < 40 && spot != nullptr && spot->branchId == 1 && inside(spot->position) <= 3.0f; ++k)
    spot = spot->next;
  ASSERT_NE(spot, nullptr);
  ASSERT_GT(inside(spot->position), 3.0f);
  for (const int branch : {1, 0}) {
    SCOPED_TRACE(branch);
    slot_.track.lookAhead[0] = nullptr;
    Put(entry->position, entry->direction, 20.0f);
    ASSERT_EQ(car.GetNearestWaypoint(), entry);
    car.SetMotion(spot->position + Vec3f(0, 0.5f, 0), car.GetOrientation(), car.GetVelocity());
    status.Reset();
    // Four seconds there, the path on the pit lane or on the main path, then back on the track.
    for (int i = 0; i < 80; ++i) {
      slot_.track.currentBranch = branch;
      status.CheckConduct(0.05, 0.05f * static_cast<float>(i));
    }
    car.SetMotion(entry->position + Vec3f(0, 0.5f, 0), car.GetOrientation(), car.GetVelocity());
    status.CheckConduct(0.05, 4.0f);
    EXPECT_EQ(status.GetCutOffences(), branch == 0 ? 1 : 0);
  }
  GetPlayerFile().raceConditions.flagRules[0].Reset();
}

TEST_F(ModeTest, ThePaceCarLeavesItsStallOnThePitLanesOwnLine) {
  const Waypoint* pit = PitLaneWaypoint();
  ASSERT_NE(pit, nullptr);
  ASSERT_EQ(pit->branchId, 1);
  slot_.SetPaceCarFlag(1);
  slot_.track.currentBranch = 1;
  slot_.track.lookAhead[0] = nullptr;
  Put(Near(*pit, 0.0f, -0.5f * pit->leftRoom), pit->direction, 1.0f);
  ASSERT_EQ(slot_.track.currentBranch, 1);
  // Parked, blending from a line beside the stall; the stall's exit lateral holds it.
  slot_.lines.lineState = 8;
  slot_.lines.previousLine = 13;
  slot_.lines.blend = 1.0f;
  slot_.lines.fixedLateral = -10.0f;
  Step(Driver::kModeLeavingStall);
  EXPECT_EQ(slot_.GetAIMode(), Driver::kModePitExitRoad);
  EXPECT_EQ(slot_.lines.fixedLateral, 0.0f);
  Step(Driver::kModePitExitRoad);
  EXPECT_EQ(slot_.GetAIMode(), Driver::kModePaceFollow);
  EXPECT_EQ(slot_.lines.lineState, 16);
  EXPECT_EQ(slot_.lines.blend, 0.0f);
  const float lateral = slot_.GetLineLateral(16, pit);
  EXPECT_GE(lateral, -pit->leftRoom);
  EXPECT_LE(lateral, pit->rightRoom);
  // On the main path, with no pace car out, its release line.
  Put(main_->racingPoint, main_->direction, 10.0f);
  ASSERT_EQ(slot_.track.currentBranch, 0);
  slot_.lines.lineHoldUntil = 0.0f;
  Step(Driver::kModePitExitRoad);
  EXPECT_EQ(slot_.lines.lineState, 12);
  slot_.SetPaceCarFlag(0);
}

}  // namespace

namespace {

using oval_fixture::OvalDriverTest;

// A computer car heading for its stop under a caution, still on the main path: it goes on
// while pit road is open (phases 3, 4 and 5, and the green; in phase 3 the caution check asks
// a lapped car in only when it must stop); while pit road is shut (the caution just out, the
// pits closed, the restart being prepared or withheld, the red flag) it withdraws the stop and
// takes the line-up's mode. Its pit request kept from the open phases took it down pit road
// while race control prepared the restart.
class CautionPitInTest : public OvalDriverTest {
 protected:
  void SetUp() override {
    OvalDriverTest::SetUp();
    main_ = FirstMainWaypoint();
    ASSERT_NE(main_, nullptr);
    slot_.GetVehicle().SetFuel(50.0f);
  }
  void TearDown() override {
    slot_.SetPitInputs(nullptr);
    slot_.GetVehicle().GetPitStop().Reset();
    GetSteward().SetCautionPhase(0, -1);
    GetSteward().SetPitRoadSpeedLimit(Steward::kDefaultSpeed);
    OvalDriverTest::TearDown();
  }
  // One mode step in `mode` with the stop asked for, under caution phase `phase`, the car
  // `lapsDown` laps behind the leader.
  void StepWithStop(int mode, int phase, int lapsDown) {
    GetSteward().SetCautionPhase(phase, -1);
    inputs_ = slot_.ReadPitInputs();
    inputs_.cautionPhase = phase;
    inputs_.laps = 5;
    inputs_.leaderLaps = 5 + lapsDown;
    slot_.SetPitInputs(&inputs_);
    slot_.GetVehicle().GetPitStop().Reset();
    slot_.GetVehicle().GetPitStop().Request();
    slot_.SetAIMode(mode);
    slot_.plan.speedCeiling = Driver::kFreeSpeed;
    slot_.plan.speedCap = Driver::kNoSpeedCap;
    slot_.SetSpeedLimit(Driver::kFreeSpeed);
    slot_.DriveByMode();
  }
  const Waypoint* main_ = nullptr;
  Driver::PitInputs inputs_;
};

TEST_F(CautionPitInTest, ACarTurnsForPitRoadOnlyWhileThePitsAreOpenToIt) {
  struct Case {
    int phase;
    int lapsDown;
    bool open;
  } cases[] = {
      {Steward::kCautionDetected, 0, false}, {Steward::kCautionPitsClosed, 0, false},
      {Steward::kCautionPitsLeadLap, 0, true}, {Steward::kCautionPitsLeadLap, 1, true},
      {Steward::kCautionPitsAll, 1, true},    {Steward::kCautionPitsAll + 1, 1, true},
      {Steward::kCautionRestart, 0, false},   {Steward::kCautionWithheld, 0, false},
      {Steward::kCautionRed, 0, false},
  };
  for (const int mode : {Driver::kModeCautionPitIn, Driver::kModePitRequested}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", phase " << c.phase << ", laps down " << c.lapsDown);
      Put(main_->racingPoint, main_->direction, 20.0f);
      ASSERT_EQ(slot_.track.currentBranch, 0);
      StepWithStop(mode, c.phase, c.lapsDown);
      EXPECT_EQ(slot_.GetAIMode(), c.open ? mode : int(Driver::kModeCautionOutside));
      EXPECT_EQ(slot_.GetVehicle().GetPitStop().GetState(), c.open ? PitStop::kRequested : PitStop::kOnTrack);
      if (!c.open) {
        EXPECT_EQ(slot_.lines.routeBranch, 0);
      }
    }
  }
  // Under green a car asked in goes on.
  Put(main_->racingPoint, main_->direction, 20.0f);
  StepWithStop(Driver::kModePitRequested, Steward::kCautionGreen, 0);
  EXPECT_EQ(slot_.GetAIMode(), Driver::kModePitRequested);
  EXPECT_EQ(slot_.GetVehicle().GetPitStop().GetState(), PitStop::kRequested);
  // A car already on its pit lane's way in when the restart is prepared goes on to its stall.
  const Waypoint* pit = PitLaneWaypoint();
  ASSERT_NE(pit, nullptr);
  slot_.track.currentBranch = 1;
  slot_.track.lookAhead[0] = nullptr;
  Put(Near(*pit, 0.0f, 0.0f), pit->direction, 20.0f);
  ASSERT_EQ(slot_.track.currentBranch, 1);
  StepWithStop(Driver::kModeCautionPitIn, Steward::kCautionRestart, 0);
  EXPECT_EQ(slot_.GetAIMode(), Driver::kModeCautionPitIn);
  EXPECT_EQ(slot_.GetVehicle().GetPitStop().GetState(), PitStop::kRequested);
}

// On its pit lane's way in, short of the pit-in line, a car heading for its stop keeps to the
// pit road's speed: under caution it has left the line-up (whatever the car it followed in the
// line does), under green it is no longer racing. A car of the green-flag mode left at full
// speed there ran the lead-in at up to about 32 m/s and braked hard at the pit-in line. On the
// main path the green-flag mode sets no limit of its own.
TEST_F(CautionPitInTest, OnItsWayInACarKeepsThePitRoadSpeed) {
  GetSteward().SetPitRoadSpeedLimit(15.0f);
  const Waypoint* pit = PitLaneWaypoint();
  ASSERT_NE(pit, nullptr);
  struct Case {
    int mode, phase;
  } cases[] = {{Driver::kModeCautionPitIn, Steward::kCautionPitsAll}, {Driver::kModePitRequested, Steward::kCautionGreen}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    slot_.track.currentBranch = 1;
    slot_.track.lookAhead[0] = nullptr;
    Put(Near(*pit, 0.0f, 0.0f), pit->direction, 20.0f);
    ASSERT_EQ(slot_.track.currentBranch, 1);
    StepWithStop(c.mode, c.phase, 0);
    EXPECT_EQ(slot_.GetAIMode(), c.mode);
    EXPECT_FLOAT_EQ(slot_.plan.speedLimit, 15.0f);
    EXPECT_LT(slot_.plan.speedCap, 15.0f);
    if (c.mode == Driver::kModeCautionPitIn) {
      EXPECT_FLOAT_EQ(slot_.plan.speedCeiling, 15.0f);
    }
  }
  Put(main_->racingPoint, main_->direction, 20.0f);
  ASSERT_EQ(slot_.track.currentBranch, 0);
  StepWithStop(Driver::kModePitRequested, Steward::kCautionGreen, 0);
  EXPECT_EQ(slot_.GetAIMode(), Driver::kModePitRequested);
  EXPECT_FLOAT_EQ(slot_.plan.speedLimit, Driver::kFreeSpeed);
}

}  // namespace

// One car's pit record without the game loop: the state machine and its pit events, the
// menu operations, the stall approach, the service's timing and the pit-road entry rules.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/ai_db.h"
#include "player/plrfile.h"
#include "presentation/onscreen.h"
#include "race/pit_crew.h"
#include "race/pit_stop.h"
#include "race/pit_timing.h"
#include "race/tests/race_event_fixture.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "shell/message_log.h"
#include "shell/random.h"

namespace {

// Slots: 0 networked, 1 a computer car, 2 networked, 3 the player's car on the full model.
class PitStopTest : public RaceEventTest {
 protected:
  static constexpr int kAi = 1;
  static constexpr int kRemote = 2;
  static constexpr int kPlayer = 3;

  void SetUp() override {
    RaceEventTest::SetUp();
    GetGame().SetSessionPhase(5);
    GetMessageLog().Clear();
    GetDynMan().SetPlayerVehicleBySlot(kPlayer);
    for (int id : {kAi, kRemote, kPlayer}) {
      Vehicle& car = Slot(id).GetVehicle();
      car.SetTankCapacity(68.0f);
      car.SetFuel(10.0f);
      Stop(id).Reset();
      Stop(id).GetMenu()[PitMenu::kFuel] = {0.0, 1.0 / 6, 6, 5, 5, 1, 0};
      Stop(id).GetMenu()[PitMenu::kTires] = {0.0, 1.0, 4, 3, 3, 1, 0};
      Slot(id).GetStatus().Reset();
    }
  }
  void TearDown() override {
    GetSteward().SetPitRoadSpeedLimit(Steward::kDefaultSpeed);
    GetSteward().GetPitLight(1).SetState(0);
    GetPlayerFile().game.speedUnits.Reset();
    GetPlayerFile().raceConditions.flagRules[0].Reset();
    GetPitCrew().Reset();
    GetDynMan().SetPlayerVehicleBySlot(0);
    RaceEventTest::TearDown();
  }
  static VehicleSlot& Slot(int id) { return *GetDynMan().GetSlotById(id); }
  static PitStop& Stop(int id) { return Slot(id).GetVehicle().GetPitStop(); }
  // The pit events posted since the last call, as their states; the queue emptied.
  static std::vector<int> PostedStates(int slot) {
    std::vector<int> states;
    EventQueue& q = GetSecondRaceEventQueue();
    for (int i = q.GetFirstIndex(); i < q.GetFirstIndex() + q.GetCount(); ++i) {
      const EventRecord& r = q.GetSlot(i);
      if (r.GetClass() == EventRecord::kClassPit && r.GetType() == 1 && r.GetSubIndex() == slot) states.push_back(r.GetU8(0));
    }
    q.Clear();
    return states;
  }
  static bool Shown(const char* text) { return GetMessageLog().FindLine(text) != nullptr; }
  // Puts the car on its stall spot (heading along -z, the spot's own heading) at `ahead` m
  // short of it and `across` m to the side, moving at `speed` m/s.
  static void PlaceNearStall(int id, float ahead, float across, float speed) {
    VehicleSlot& s = Slot(id);
    s.pitSpot.position = Vec3f(100.0f, 0.0f, 50.0f);
    s.pitSpot.orientation = Mat3f::Identity();
    s.GetVehicle().SetMotion(Vec3f(100.0f + across, 0.0f, 50.0f + ahead), Mat3f::Identity(), Vec3f(0.0f, 0.0f, -speed));
  }
};

TEST_F(PitStopTest, StateMachinePostsOneEventPerChange) {
  PitStop& p = Stop(kAi);
  struct Step {
    const char* what;
    void (*run)(PitStop&);
    int state;
    std::vector<int> posted;
  } steps[] = {
      {"request", [](PitStop& s) { s.Request(); }, 1, {1}},
      {"request again", [](PitStop& s) { s.Request(); }, 1, {}},
      {"cancel", [](PitStop& s) { s.Cancel(); }, 0, {0}},
      {"cancel in state 0", [](PitStop& s) { s.Cancel(); }, 0, {}},
      {"request", [](PitStop& s) { s.Request(); }, 1, {1}},
      {"not taken within 150 s", [](PitStop& s) { s.Update(151.0f); }, 0, {0}},
      {"pit-in line", [](PitStop& s) { s.EnterPitLane(); }, 2, {2}},
      {"pit-in line again", [](PitStop& s) { s.EnterPitLane(); }, 2, {}},
      {"pit-out line", [](PitStop& s) { s.LeavePitLane(); }, 0, {0}},
      {"placed in its stall", [](PitStop& s) { s.PlaceOnPitRoad(); }, 4, {}},
      {"request from state 4", [](PitStop& s) { s.Request(); }, 1, {1}},
      {"placed on the grid", [](PitStop& s) { s.Clear(); }, 0, {}},
  };
  for (const Step& step : steps) {
    step.run(p);
    EXPECT_EQ(p.GetState(), step.state) << step.what;
    EXPECT_EQ(PostedStates(kAi), step.posted) << step.what;
  }
  EXPECT_FALSE(p.IsOnPitRoad());
}

// A computer car that leaves pit road without reaching its stall drops its route to the pit
// lane, so that its driver asks for the stop again; after its stop, and for the player's car,
// the route is the driver's own business.
TEST_F(PitStopTest, AComputerCarPastItsStallDropsItsRouteToThePitLane) {
  struct Case {
    const char* what;
    int car;
    bool stopped;  // served in its stall before leaving
    int route;     // the route branch after the pit-out line
  };
  const Case kCases[] = {
      {"computer car past its stall", kAi, false, 0},
      {"computer car after its stop", kAi, true, 1},
      {"player's car past its stall", kPlayer, false, 1},
  };
  for (const Case& c : kCases) {
    VehicleSlot& slot = Slot(c.car);
    PitStop& p = Stop(c.car);
    p.Request();
    slot.lines.routeBranch = 1;
    p.EnterPitLane();
    if (c.stopped) p.PlaceOnPitRoad();
    p.LeavePitLane();
    EXPECT_EQ(p.GetState(), PitStop::kOnTrack) << c.what;
    EXPECT_EQ(slot.lines.routeBranch, c.route) << c.what;
    slot.lines.routeBranch = 0;
  }
}

// A car on pit road whose path drops back onto the main path keeps its visit while it is not
// driving forward (reversing in its recovery near the pit entrance, or standing), its request
// and route with it; driving forward on the main path it leaves pit road.
TEST_F(PitStopTest, ACarReversingOntoTheMainPathKeepsItsPitVisit) {
  VehicleSlot& slot = Slot(kAi);
  PitStop& p = Stop(kAi);
  Vehicle& car = slot.GetVehicle();
  // Its stall far down pit road.
  slot.pitSpot.position = Vec3f(0.0f, 0.0f, -500.0f);
  slot.pitSpot.orientation = Mat3f::Identity();
  p.Request();
  slot.lines.routeBranch = 1;
  p.EnterPitLane();
  slot.track.currentBranch = 1;
  car.SetMotion(Vec3f(), Mat3f::Identity(), Vec3f(0.0f, 0.0f, -10.0f));
  p.Update(1.0f);
  ASSERT_EQ(p.GetState(), PitStop::kOnPitRoad);
  // Along -z is forward: reversing, then standing, on the main path.
  slot.track.currentBranch = 0;
  for (const float vz : {3.0f, 0.0f}) {
    SCOPED_TRACE(vz);
    car.SetMotion(Vec3f(), Mat3f::Identity(), Vec3f(0.0f, 0.0f, vz));
    p.Update(1.1f);
    EXPECT_EQ(p.GetState(), PitStop::kOnPitRoad);
    EXPECT_TRUE(p.IsOnPitRoad());
    EXPECT_EQ(slot.lines.routeBranch, 1);
  }
  // Back on the pit lane's path it goes on to its stall; forward on the main path it has left.
  slot.track.currentBranch = 1;
  car.SetMotion(Vec3f(), Mat3f::Identity(), Vec3f(0.0f, 0.0f, -5.0f));
  p.Update(1.2f);
  EXPECT_EQ(p.GetState(), PitStop::kOnPitRoad);
  slot.track.currentBranch = 0;
  p.Update(1.3f);
  EXPECT_EQ(p.GetState(), PitStop::kOnTrack);
  EXPECT_FALSE(p.IsOnPitRoad());
  EXPECT_EQ(slot.lines.routeBranch, 0);
  slot.track.currentBranch = 0;
  car.SetMotion(Vec3f(), Mat3f::Identity(), Vec3f());
}

TEST_F(PitStopTest, RemoteCarsReplayEntryAndExitWithoutPosting) {
  PitStop& p = Stop(kRemote);
  // The crossings are counted over the process, like the steps: earlier tests' are in it.
  const int crossings = p.GetPitLaneCrossings();
  p.ApplyEvent(PitStop::kOnPitRoad, 12.0f);
  EXPECT_TRUE(p.IsOnPitRoad());
  EXPECT_EQ(p.GetState(), PitStop::kOnPitRoad);
  EXPECT_EQ(p.GetStateTime(), 12.0f);
  p.ApplyEvent(PitStop::kInStall, 14.0f);
  p.ApplyEvent(PitStop::kLeaving, 30.0f);
  p.ApplyEvent(PitStop::kOnTrack, 33.0f);
  EXPECT_FALSE(p.IsOnPitRoad());
  EXPECT_EQ(p.GetPitLaneCrossings() - crossings, 2);
  EXPECT_TRUE(PostedStates(kRemote).empty());
  // A local car takes the state only.
  Stop(kAi).ApplyEvent(PitStop::kOnPitRoad, 5.0f);
  EXPECT_FALSE(Stop(kAi).IsOnPitRoad());
  EXPECT_TRUE(PostedStates(kAi).empty());
}

TEST_F(PitStopTest, MenuOperations) {
  PitStop& p = Stop(kAi);
  EXPECT_EQ(p.GetChoiceCount(PitMenu::kServePenalty), 1);
  p.SetPenalty(true);
  EXPECT_EQ(p.GetChoiceCount(PitMenu::kServePenalty), 2);
  EXPECT_EQ(p.GetMenu()[PitMenu::kServePenalty].current, 1);
  p.GetMenu()[PitMenu::kServePenalty].current = 0;
  p.SetPenalty(true);  // already two choices: the choice stays
  EXPECT_EQ(p.GetMenu()[PitMenu::kServePenalty].current, 0);
  p.SetRepair(true);
  EXPECT_EQ(p.GetChoiceCount(PitMenu::kDamage), 2);
  p.SetRepair(false);
  EXPECT_EQ(p.GetChoiceCount(PitMenu::kDamage), 1);
  EXPECT_EQ(p.GetChoiceCount(12), 0);
  // Entering under a caution: nothing to choose in the serve item until the car leaves.
  GetSteward().SetCautionPhase(4, 0);
  p.EnterPitLane();
  EXPECT_EQ(p.GetChoiceCount(PitMenu::kServePenalty), 0);
  p.NextChoice(PitMenu::kServePenalty);
  EXPECT_EQ(p.GetMenu()[PitMenu::kServePenalty].current, 0);
  p.LeavePitLane();
  EXPECT_EQ(p.GetChoiceCount(PitMenu::kServePenalty), 2);
  // Fuel requests take the choice that covers them; the tyre choice is clamped.
  p.SetFuelChoice(5.0);
  EXPECT_EQ(p.GetMenu()[PitMenu::kFuel].current, 1);
  p.SetFuelChoice(30.0);
  EXPECT_EQ(p.GetMenu()[PitMenu::kFuel].current, 3);
  p.SetTyreChoice(7);
  EXPECT_EQ(p.GetMenu()[PitMenu::kTires].current, 3);
  p.NextChoice(PitMenu::kFuel);
  p.NextChoice(PitMenu::kFuel);
  p.NextChoice(PitMenu::kFuel);
  EXPECT_EQ(p.GetMenu()[PitMenu::kFuel].current, 5);
}

TEST_F(PitStopTest, StallApproach) {
  struct Case {
    const char* what;
    float ahead, across, speed, stallDistance;
    bool player;
    int state;  // after the test, from state 2
  } cases[] = {
      {"far, target far", 40.0f, 0.0f, 10.0f, 80.0f, true, 2},
      {"far and past the spot near the target", -30.0f, 0.0f, 10.0f, 20.0f, true, 4},
      {"far and past the spot near the target: a computer car", -30.0f, 0.0f, 10.0f, 20.0f, false, 2},
      {"not there yet", 3.0f, 0.0f, 0.0f, 3.0f, true, 2},
      {"overran by more than 5 m", -6.0f, 0.0f, 0.0f, 0.0f, true, 4},
      {"short of the spot, still rolling", 1.0f, 0.0f, 0.5f, 0.0f, true, 2},
      {"short of the spot, stopped", 1.0f, 0.0f, 0.1f, 0.0f, true, 3},
      {"past the spot below 2 m/s", -1.0f, 1.0f, 1.9f, 0.0f, false, 3},
      {"past the spot at 2.1 m/s", -1.0f, 1.0f, 2.1f, 0.0f, false, 2},
      {"2 m to the side and past: skipped", -1.0f, 2.0f, 0.0f, 0.0f, true, 4},
      {"2 m to the side and short: waits", 1.0f, 2.0f, 0.0f, 0.0f, true, 2},
  };
  for (const Case& c : cases) {
    const int id = c.player ? kPlayer : kAi;
    Stop(id).Reset();
    Stop(id).EnterPitLane();
    GetMessageLog().Clear();
    PlaceNearStall(id, c.ahead, c.across, c.speed);
    Slot(id).plan.stallDistance = c.stallDistance;
    Stop(id).CheckStallApproach();
    EXPECT_EQ(Stop(id).GetState(), c.state) << c.what;
    EXPECT_EQ(Shown("Pitstop Skipped: Poor Pit Lane Entrance"), c.state == 4) << c.what;
  }
  // A car turned across the stall (heading test failed) past the spot skips.
  Stop(kPlayer).Reset();
  Stop(kPlayer).EnterPitLane();
  PlaceNearStall(kPlayer, -1.0f, 0.0f, 0.0f);
  Slot(kPlayer).pitSpot.orientation = Mat3f::FromRows(Vec3f(0, 0, 1), Vec3f(0, 1, 0), Vec3f(-1, 0, 0));
  Stop(kPlayer).CheckStallApproach();
  EXPECT_EQ(Stop(kPlayer).GetState(), PitStop::kLeaving);
}

// A computer car stopped in its stall with 10 of 68 litres: four tyres and two cans.
TEST_F(PitStopTest, ServiceTiming) {
  PitStop& p = Stop(kAi);
  Vehicle& car = Slot(kAi).GetVehicle();
  const auto serve = [&](float start) {
    p.EnterPitLane();
    PlaceNearStall(kAi, 0.5f, 0.0f, 0.0f);
    p.CheckStallApproach();
    EXPECT_EQ(p.GetState(), PitStop::kInStall);
    p.Update(start);
    EXPECT_TRUE(p.IsServiceRunning());
  };
  serve(100.0f);
  // Set 13 ("BOTH_2C"): 14.1 s plus at most 20 %, plus 2 x a bell value for a computer car.
  const float length = p.GetServiceEnd() - p.GetServiceStart();
  EXPECT_GE(length, 14.1f - 8.0f);
  EXPECT_LE(length, 14.1f * 1.2f + 8.0f);
  EXPECT_EQ(p.GetCrewSet(), 13);
  EXPECT_FLOAT_EQ(p.GetFuelTarget(), 68.0f);
  // Fuel flows at 12 L/s from the fuelling start.
  const float from = p.GetFuelStartTime();
  p.Update(from + 1.0f);
  EXPECT_NEAR(car.GetFuel(), 22.0f, 1e-3f);
  p.Update(from + 2.5f);
  EXPECT_NEAR(car.GetFuel(), 40.0f, 1e-3f);
  // Jacks: the right side first with the pits on the left (at 5.3 s crew time), lifted 0.18.
  const bool pitsLeft = GetAIDatabase().IsPlayerPitOnLeft();
  p.Update(100.0f + 8.0f);
  EXPECT_GT(p.GetJackLift(pitsLeft ? 1 : 0), 0.0f);
  EXPECT_EQ(p.GetJackLift(pitsLeft ? 0 : 1), 0.0f);
  // The service end: the tank full, state 4, the duration kept, the jacks down.
  p.Update(p.GetServiceEnd());
  EXPECT_EQ(p.GetState(), PitStop::kLeaving);
  EXPECT_FALSE(p.IsServiceRunning());
  EXPECT_FLOAT_EQ(car.GetFuel(), 68.0f);
  EXPECT_NEAR(p.GetLastStopDuration(), length, 1e-3f);
  EXPECT_EQ(p.GetJackLift(0) + p.GetJackLift(1), 0.0f);
  p.LeavePitLane();

  // "Splash" into 5 litres of room adds 5 litres.
  car.SetFuel(63.0f);
  p.GetMenu()[PitMenu::kFuel].current = 1;
  p.GetMenu()[PitMenu::kTires].current = 0;
  serve(300.0f);
  EXPECT_FLOAT_EQ(p.GetFuelTarget(), 68.0f);
  EXPECT_EQ(p.GetCrewSet(), 1);
  p.Update(p.GetServiceEnd());
  EXPECT_FLOAT_EQ(car.GetFuel(), 68.0f);
  p.LeavePitLane();

  // A repair with nothing else lasts at least 8 s.
  p.GetMenu()[PitMenu::kFuel].current = 0;
  p.SetRepair(true);
  serve(500.0f);
  EXPECT_EQ(p.GetCrewSet(), 0);
  EXPECT_GE(p.GetServiceEnd() - p.GetServiceStart(), 8.0f - 2.0f * 6.0f);
  p.LeavePitLane();
}

// The changed wheels get the pressures of the menu's pressure items (left: wheels 0 and 2,
// right: 1 and 3); the others keep the tyre they had.
TEST_F(PitStopTest, NewTyresTakeTheMenuPressures) {
  struct Case {
    int tyres;
    std::vector<float> fitted;  // per wheel, 0 where no tyre was fitted
  } cases[] = {
      {PitMenu::kNoTires, {0.0f, 0.0f, 0.0f, 0.0f}},
      {PitMenu::kLeftTires, {145.0f, 0.0f, 155.0f, 0.0f}},
      {PitMenu::kRightTires, {0.0f, 150.0f, 0.0f, 160.0f}},
      {PitMenu::kBothTires, {145.0f, 150.0f, 155.0f, 160.0f}},
  };
  float start = 100.0f;
  for (const Case& c : cases) {
    PitStop& p = Stop(kAi);
    p.Reset();
    p.GetMenu()[PitMenu::kFuel] = {0.0, 1.0 / 6, 6, 0, 0, 1, 0};
    p.GetMenu()[PitMenu::kTires] = {0.0, 1.0, 4, c.tyres, 3, 1, 0};
    // 140 kPa in steps of 5; the setup's choice 2, changed per wheel.
    for (int w = 0; w < 4; ++w) p.GetMenu()[PitMenu::kLeftFrontPressure + w] = {140.0, 5.0, 21, 1 + w, 2, 1, 0};
    p.EnterPitLane();
    PlaceNearStall(kAi, 0.5f, 0.0f, 0.0f);
    ASSERT_TRUE(p.CheckStallApproach()) << c.tyres;
    p.Update(start);
    ASSERT_TRUE(p.IsServiceRunning()) << c.tyres;
    for (int w = 0; w < 4; ++w) EXPECT_EQ(p.GetFittedPressure(w), c.fitted[w]) << c.tyres << " wheel " << w;
    p.Update(p.GetServiceEnd());
    p.LeavePitLane();
    start += 200.0f;
  }
}

// The adjustments page the player opened closes when the player's service starts; a
// computer car's service leaves it open.
TEST_F(PitStopTest, PlayersServiceClosesTheAdjustmentsPage) {
  GetOnScreen().ShowInfoPage(OnScreen::kPitstopPage, true);
  float start = 100.0f;
  for (int id : {kAi, kPlayer}) {
    PitStop& p = Stop(id);
    p.EnterPitLane();
    PlaceNearStall(id, 0.5f, 0.0f, 0.0f);
    ASSERT_TRUE(p.CheckStallApproach()) << id;
    p.Update(start);
    ASSERT_TRUE(p.IsServiceRunning()) << id;
    EXPECT_EQ(GetOnScreen().GetSelectedInfoPage(), id == kAi ? OnScreen::kPitstopPage : -1) << id;
    p.Update(p.GetServiceEnd());
    p.LeavePitLane();
    start += 200.0f;
  }
}

TEST_F(PitStopTest, ServiceLengthBoundsAndServedStopAndGo) {
  PitStop& p = Stop(kPlayer);
  VehicleStatus& status = Slot(kPlayer).GetStatus();
  // The player's car draws no extra of its own: target + the crew's extra + the penalty.
  status.ApplyPenalty(VehicleStatus::kStopAndGo, 10);
  EXPECT_EQ(p.GetChoiceCount(PitMenu::kServePenalty), 2);
  p.GetMenu()[PitMenu::kFuel].current = 0;
  p.GetMenu()[PitMenu::kTires].current = 0;
  p.EnterPitLane();
  PlaceNearStall(kPlayer, 0.5f, 0.0f, 0.0f);
  p.CheckStallApproach();
  p.Update(10.0f);
  EXPECT_EQ(p.GetCrewSet(), 0);
  EXPECT_FLOAT_EQ(p.GetServiceEnd() - p.GetServiceStart(), 10.0f);
  p.Update(20.0f);
  p.LeavePitLane();
  GetSecondRaceEventQueue().Clear();
  // A stop-and-go of 255 s is cut to the 100 s bound.
  status.ClearPendingPenalties();
  status.ApplyPenalty(VehicleStatus::kStopAndGo, 255);
  p.GetMenu()[PitMenu::kServePenalty].current = 1;
  p.EnterPitLane();
  PlaceNearStall(kPlayer, 0.5f, 0.0f, 0.0f);
  p.CheckStallApproach();
  p.Update(50.0f);
  EXPECT_FLOAT_EQ(p.GetServiceEnd() - p.GetServiceStart(), 100.0f);
}

// Under a caution a car leaving pit road joins the line-up again at the exit. The pace car
// pulls out of its garage spot on pit road to lead the field: it never joins the line-up (a car
// lined up behind it would follow a car of lap 0 and be judged to have lapped the field).
TEST_F(PitStopTest, UnderCautionACarRejoinsTheLineupAtThePitExitButThePaceCarNever) {
  GetSteward().SetCautionPhase(Steward::kCautionPitsAll, 0);
  GetCautionLineup().Clear();
  for (int id : {kAi, DynMan::kPaceCarSlot}) {
    Stop(id).EnterPitLane();
    Stop(id).LeavePitLane();
  }
  EXPECT_TRUE(GetCautionLineup().Contains(kAi));
  EXPECT_FALSE(GetCautionLineup().Contains(DynMan::kPaceCarSlot));
  GetCautionLineup().Clear();
}

TEST_F(PitStopTest, EntryMessagesAndPenalties) {
  PitStop& p = Stop(kPlayer);
  GetSteward().SetPitRoadSpeedLimit(24.5872f);
  p.EnterPitLane();
  EXPECT_TRUE(Shown("Pit Lane Speed Limit: 55 MPH"));
  p.LeavePitLane();
  GetPlayerFile().game.speedUnits.Set(1);
  p.EnterPitLane();
  EXPECT_TRUE(Shown("Pit Lane Speed Limit: 89 KPH"));
  p.LeavePitLane();
  // A pending stop-and-go under a caution.
  Slot(kPlayer).GetStatus().ApplyPenalty(VehicleStatus::kStopAndGo, 10);
  GetSteward().SetCautionPhase(4, 0);
  p.EnterPitLane();
  EXPECT_TRUE(Shown("Cannot serve stop/go under a yellow flag!"));
  EXPECT_EQ(p.GetChoiceCount(PitMenu::kServePenalty), 0);
  p.LeavePitLane();
  EXPECT_EQ(Slot(kPlayer).GetStatus().pendingStops, 1);
  // The wrong entrance: only from phase 5 and with no stop pending.
  GetMessageLog().Clear();
  GetGame().SetSessionPhase(4);
  p.ReportWrongEntrance();
  EXPECT_FALSE(Shown("Incorrect Pit Lane Entrance, Pitstop Will Not Occur"));
  GetGame().SetSessionPhase(5);
  p.Request();
  p.ReportWrongEntrance();
  EXPECT_FALSE(Shown("Incorrect Pit Lane Entrance, Pitstop Will Not Occur"));
  p.Cancel();
  p.ReportWrongEntrance();
  EXPECT_TRUE(Shown("Incorrect Pit Lane Entrance, Pitstop Will Not Occur"));
}

TEST_F(PitStopTest, ClosedPitsAndRedLightPenalties) {
  struct Case {
    int caution;
    bool redLight;
    int session;
    const char* penalty;  // the first class-4 type-23 kind, or null
    int kind;
    float fine;
  } cases[] = {
      {2, false, 7, "Pitted On Closed Pitlane", VehicleStatus::kEndOfLine, 0.0f},
      {8, false, 7, "Pitted On Closed Pitlane", VehicleStatus::kEndOfLine, 0.0f},
      {4, false, 7, nullptr, 0, 0.0f},
      {0, true, 7, "Entering Pits Under Red", VehicleStatus::kStopAndGo, 0.0f},
      {0, true, 5, nullptr, 0, 1000.0f},
  };
  GetPlayerFile().raceConditions.flagRules[0].Set(2);
  for (const Case& c : cases) {
    GetGame().SetSession(c.session);
    GetSteward().SetCautionPhase(c.caution, 0);
    GetSteward().GetPitLight(1).SetState(c.redLight ? Steward::kPitClosed : 0);
    VehicleStatus& status = Slot(kAi).GetStatus();
    status.Reset();
    status.ClearFines();
    Stop(kAi).Reset();
    GetSecondRaceEventQueue().Clear();
    Stop(kAi).EnterPitLane();
    PlaceNearStall(kAi, 0.5f, 0.0f, 0.0f);
    Stop(kAi).CheckStallApproach();
    Stop(kAi).Update(10.0f);
    int kind = 0;
    EventQueue& q = GetSecondRaceEventQueue();
    for (int i = q.GetFirstIndex(); i < q.GetFirstIndex() + q.GetCount(); ++i) {
      const EventRecord& r = q.GetSlot(i);
      if (r.GetClass() == EventRecord::kClassRace && r.GetType() == 23 && kind == 0) kind = r.GetU8(0);
    }
    EXPECT_EQ(kind, c.kind) << c.caution << " " << c.redLight;
    EXPECT_FLOAT_EQ(status.GetFines(), c.fine) << c.caution << " " << c.redLight;
    Stop(kAi).LeavePitLane();
  }
}

// The pace car goes in and out of pit road to lead the field whatever the pit-road light
// shows, and a disabled car coasting to the inside edge may roll onto pit road: race control
// judges neither for its entry (under red, or into closed pits), while a running computer car
// entering the same way is penalised.
TEST_F(PitStopTest, ThePaceCarAndADisabledCarAreNotJudgedForTheirEntry) {
  struct ForgetDisabled {
    ~ForgetDisabled() { GetSteward().Restart(); }
  } forget;
  GetPlayerFile().raceConditions.flagRules[0].Set(2);
  struct Case {
    const char* what;
    int caution;
    bool redLight;
    int session;
  } cases[] = {
      {"under red in the race", 0, true, 7},
      {"under red in practice", 0, true, 1},
      {"into the pits closed by a caution", 2, false, 7},
  };
  for (const Case& c : cases) {
    for (int id : {kAi, int(DynMan::kPaceCarSlot), kRemote}) {
      SCOPED_TRACE(testing::Message() << c.what << ", car " << id);
      GetSteward().Restart();
      GetGame().SetSessionPhase(5);
      // Car kRemote stands for the disabled car: listed by race control, judged for nothing.
      if (id == kRemote) GetSteward().NoteDisabledCar(kRemote);
      GetGame().SetSession(c.session);
      GetSteward().SetCautionPhase(c.caution, 0);
      GetSteward().GetPitLight(1).SetState(c.redLight ? Steward::kPitClosed : 0);
      VehicleStatus& status = Slot(id).GetStatus();
      status.Reset();
      status.ClearFines();
      Stop(id).Reset();
      GetSecondRaceEventQueue().Clear();
      Stop(id).EnterPitLane();
      PlaceNearStall(id, 0.5f, 0.0f, 0.0f);
      Stop(id).CheckStallApproach();
      Stop(id).Update(10.0f);
      int penalties = 0;
      EventQueue& q = GetSecondRaceEventQueue();
      for (int i = q.GetFirstIndex(); i < q.GetFirstIndex() + q.GetCount(); ++i) {
        const EventRecord& r = q.GetSlot(i);
        if (r.GetClass() == EventRecord::kClassRace && r.GetType() == 23 && r.GetSubIndex() == id) ++penalties;
      }
      const bool judged = id == kAi;
      EXPECT_EQ(penalties, judged && c.session == 7 ? 1 : 0);
      EXPECT_FLOAT_EQ(status.GetFines(), judged && c.session != 7 ? 1000.0f : 0.0f);
      Stop(id).LeavePitLane();
      GetSecondRaceEventQueue().Clear();
    }
  }
}

}  // namespace

namespace {

// The player's car driven through pit road at 10 m/s over the limit: `before` metres above
// the limit before its stop (or without one), `after` metres after it.
class PitRoadSpeedTest : public PitStopTest {
 protected:
  struct Outcome {
    int kind = 0;       // the posted penalty's kind, 0 none
    bool served = false;  // event 24
    bool disqualified = false;
    std::string line;   // the message shown
  };
  Outcome Drive(float before, bool stop, float after, int caution, bool passThroughPending, int id = kPlayer) {
    GetGame().SetSession(7);
    GetMessageLog().SetScreenSize(4000, 1000);
    GetMessageLog().Clear();
    VehicleStatus& status = Slot(id).GetStatus();
    status.ClearPendingPenalties();
    if (passThroughPending) status.ApplyPenalty(VehicleStatus::kPassThrough, 0);
    GetSteward().SetCautionPhase(caution, 0);
    GetSteward().SetPitRoadSpeedLimit(24.5872f);
    PitStop& p = Stop(id);
    p.Reset();
    p.GetMenu()[PitMenu::kFuel].current = 0;
    p.GetMenu()[PitMenu::kTires].current = 0;
    p.EnterPitLane();
    GetSecondRaceEventQueue().Clear();
    GetMessageLog().Clear();
    const float speed = 24.5872f + 10.0f;
    Vehicle& car = Slot(id).GetVehicle();
    car.SetMotion(Vec3f(0, 0, 0), Mat3f::Identity(), Vec3f(0, 0, -speed));
    if (before > 0.0f) p.CheckPitRoadSpeed(before / speed);
    if (stop) {
      PlaceNearStall(id, 0.5f, 0.0f, 0.0f);
      p.CheckStallApproach();
      car.SetMotion(Vec3f(0, 0, 0), Mat3f::Identity(), Vec3f(0, 0, -speed));
    }
    if (after > 0.0f) p.CheckPitRoadSpeed(after / speed);
    car.SetMotion(Vec3f(0, 0, 0), Mat3f::Identity(), Vec3f(0, 0, -5.0f));
    p.CheckPitRoadSpeed(1.0f);  // within the limit: nothing more
    p.LeavePitLane();
    Outcome out;
    EventQueue& q = GetSecondRaceEventQueue();
    for (int i = q.GetFirstIndex(); i < q.GetFirstIndex() + q.GetCount(); ++i) {
      const EventRecord& r = q.GetSlot(i);
      if (r.GetClass() != EventRecord::kClassRace) continue;
      if (r.GetType() == 23) out.kind = r.GetU8(0);
      if (r.GetType() == 24) out.served = true;
      if (r.GetType() == 28) out.disqualified = true;
    }
    for (int i = 0; i < MessageLog::kSlots; ++i) {
      const MessageLine& line = GetMessageLog().GetLine(i);
      if (line.IsLive() && std::strstr(line.text, "Pit Lane Speed Limit") == nullptr) out.line = line.text;
    }
    q.Clear();
    return out;
  }
};

TEST_F(PitRoadSpeedTest, SpeedingOnPitRoad) {
  using VS = VehicleStatus;
  struct Case {
    const char* what;
    float before;
    bool stop;
    float after;
    int caution;
    bool passThrough;
    int kind;
    bool served, disqualified;
    const char* line;
  } cases[] = {
      {"7.5 m: no mark", 7.4f, true, 0.0f, 0, false, 0, false, false, ""},
      {"8 m before the stop", 8.0f, true, 0.0f, 0, false, VS::kPassThrough, false, false,
       "Pass Through Penalty: Sped Into Pit Lane"},
      {"8 m after the stop", 0.0f, true, 8.0f, 0, false, VS::kPassThrough, false, false,
       "Pass Through Penalty: Sped Out Of Pit Lane"},
      {"both", 8.0f, true, 8.0f, 0, false, VS::kStopAndGo, false, false, "Stop/Go Penalty: Sped Into And Out Of Pit Lane"},
      {"15 m without a stop", 15.0f, false, 0.0f, 0, false, VS::kStopAndGo, false, false,
       "Stop/Go Penalty: Sped Into And Out Of Pit Lane"},
      {"8 m while serving a pass-through", 8.0f, false, 0.0f, 0, true, VS::kStopAndGo, false, false,
       "Stop/Go Penalty: Sped Into Pit Lane While Serving A Pass Through Penalty"},
      {"under caution", 8.0f, true, 0.0f, 4, false, VS::kEndOfLine, false, false,
       "Start At End Of Longest Line Penalty: Speeding In Pitlane"},
      {"150 m", 150.0f, false, 0.0f, 0, false, VS::kStopAndGo, false, false, "Stop/Go Penalty: Sped Into And Out Of Pit Lane"},
      {"150.1 m", 150.1f, false, 0.0f, 0, false, 0, false, true, "Disqualified: Excessive Speeding In Pitlane"},
      {"a clean drive-through serves the pass-through", 0.0f, false, 0.0f, 0, true, 0, true, false, ""},
      {"a clean stop does not", 0.0f, true, 0.0f, 0, true, 0, false, false, ""},
  };
  for (const Case& c : cases) {
    const Outcome out = Drive(c.before, c.stop, c.after, c.caution, c.passThrough);
    EXPECT_EQ(out.kind, c.kind) << c.what;
    EXPECT_EQ(out.served, c.served) << c.what;
    EXPECT_EQ(out.disqualified, c.disqualified) << c.what;
    EXPECT_EQ(out.line, c.line) << c.what;
  }
}

// The pace car is no competitor: however fast it drives pit road it is neither penalised
// nor disqualified.
TEST_F(PitRoadSpeedTest, ThePaceCarIsNeverJudged) {
  struct Case {
    const char* what;
    float before, after;
    int caution;
  } cases[] = {
      {"8 m in and out", 8.0f, 8.0f, 0}, {"under caution", 8.0f, 0.0f, 4}, {"150.1 m", 150.1f, 0.0f, 0},
  };
  for (const Case& c : cases) {
    Slot(DynMan::kPaceCarSlot).GetStatus().Reset();
    const Outcome out = Drive(c.before, false, c.after, c.caution, false, DynMan::kPaceCarSlot);
    EXPECT_EQ(out.kind, 0) << c.what;
    EXPECT_FALSE(out.disqualified) << c.what;
    EXPECT_EQ(Slot(DynMan::kPaceCarSlot).GetStatus().finishState, VehicleStatus::kRunning) << c.what;
    EXPECT_EQ(Slot(DynMan::kPaceCarSlot).GetStatus().pendingStops, 0) << c.what;
  }
  Slot(DynMan::kPaceCarSlot).GetStatus().Reset();
}

// A disabled car rolls through pit road on what speed it has left: neither penalised nor
// disqualified for it. A running car driven the same way is.
TEST_F(PitRoadSpeedTest, ADisabledCarIsNotJudgedForItsSpeed) {
  struct ForgetDisabled {
    ~ForgetDisabled() { GetSteward().Restart(); }
  } forget;
  for (const bool disabled : {false, true}) {
    SCOPED_TRACE(disabled ? "disabled" : "running");
    GetSteward().Restart();
    GetGame().SetSessionPhase(5);
    if (disabled) GetSteward().NoteDisabledCar(kAi);
    for (const float before : {15.0f, 150.1f}) {
      Slot(kAi).GetStatus().Reset();
      const Outcome out = Drive(before, false, 0.0f, 0, false, kAi);
      EXPECT_EQ(out.kind == VehicleStatus::kStopAndGo, !disabled && before < 150.0f) << before;
      EXPECT_EQ(out.disqualified, !disabled && before > 150.0f) << before;
    }
  }
  Slot(kAi).GetStatus().Reset();
}

}  // namespace

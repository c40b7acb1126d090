// A car's race status without the game around it: line crossings fed directly, the penalty
// queue, retirement and disqualification, and the running order's sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ai/ai_db.h"
#include "player/plrfile.h"
#include "race/event_queue.h"
#include "race/pace_car.h"
#include "race/steward.h"
#include "race/tests/race_event_fixture.h"
#include "race/vehicle_status.h"
#include "frontend/toolkit/options.h"
#include "shell/game.h"
#include "shell/message_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

class VehicleStatusTest : public RaceEventTest {
 protected:
  void SetUp() override {
    RaceEventTest::SetUp();
    GetPlayerFile().game.raceLaps[0].Set(10);
    GetPlayerFile().raceConditions.flagRules[0].Set(2);
    GetGame().SetPhase(kPhaseFrame);
    GetSteward().Restart();
    Field({kModeSimplified, kModeSimplified, kModeNetworked, kModeSimplified}, kModeSimplified);
    for (int i = 0; i < 4; ++i) {
      Car(i).Reset();
      Car(i).SetPlace(i + 1);
    }
    GetSteward().SetRaceLength(10);
  }
  void TearDown() override {
    GetGame().SetPhase(0);
    GetPlayerFile().game.raceLaps[0].Reset();
    GetPlayerFile().raceConditions.flagRules[0].Reset();
    GetPaceCar().SetDeployed(false);
    RaceEventTest::TearDown();
  }
  static VehicleStatus& Car(int id) { return GetDynMan().GetSlotById(id)->GetStatus(); }
  static void Dispatch() { GetSecondRaceEventQueue().ProcessAll(); }
  // The countdown, then the green at `time` given with every car behind the line (the
  // skip's start).
  static void Green(float time) {
    GetSteward().ApplyStart(time - 2.0f, time);
    for (int i = 0; i < 4; ++i) Car(i).SetLineState(2);
    GetSteward().GiveGreenFlag(time, EventRecord::kNoCar);
    Dispatch();
  }
  // One lap of crossings: sector 1, sector 2, the finish, `lap` seconds after `start`.
  static void Lap(VehicleStatus& s, float start, float lap) {
    s.OnLineCrossing(1, start + lap / 3);
    s.OnLineCrossing(2, start + 2 * lap / 3);
    s.OnLineCrossing(0, start + lap);
  }
};

TEST_F(VehicleStatusTest, CrossingRules) {
  struct Case {
    const char* name;
    std::function<void()> run;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"the first crossing after the green completes no lap",
       [] {
         Green(10.0f);
         Car(0).OnLineCrossing(0, 14.0f);
       },
       [] {
         EXPECT_EQ(Car(0).laps, 0);
         EXPECT_FALSE(Car(0).HasNotCrossed());
         EXPECT_EQ(Car(0).GetLapStart(), 10.0f);  // lap 1 still starts at the green
         EXPECT_EQ(Car(0).GetLineState(), 0);
       }},
      {"a lap counts from the green",
       [] {
         Green(10.0f);
         Car(0).OnLineCrossing(0, 14.0f);
         Lap(Car(0), 14.0f, 30.0f);
       },
       [] {
         EXPECT_EQ(Car(0).laps, 1);
         EXPECT_FLOAT_EQ(Car(0).GetLapTime(0), 34.0f);
         EXPECT_FLOAT_EQ(Car(0).GetLapStartTime(1), 10.0f);
         EXPECT_FLOAT_EQ(Car(0).bestLap, 34.0f);
         EXPECT_EQ(Car(0).GetLapsLed(), 1);
       }},
      {"a wrong-way measure above 10 m blocks counting",
       [] {
         Green(10.0f);
         Car(0).OnLineCrossing(0, 14.0f);
         Car(0).SetWrongWay(10.5f);
         Lap(Car(0), 14.0f, 30.0f);
       },
       [] {
         EXPECT_EQ(Car(0).laps, 0);
         EXPECT_EQ(Car(0).GetLineState(), 0);
       }},
      {"10 m of wrong way still counts",
       [] {
         Green(10.0f);
         Car(0).OnLineCrossing(0, 14.0f);
         Car(0).SetWrongWay(10.0f);
         Lap(Car(0), 14.0f, 30.0f);
       },
       [] { EXPECT_EQ(Car(0).laps, 1); }},
      {"a remote car's crossings apply as the machine driving it judged them",
       [] {
         Green(10.0f);
         // The skip's line state was set where the car is driven, not here.
         Car(2).SetLineState(0);
         Car(2).ApplyLineCrossing(-1.0f, 14.0f, 0, 0);
         Car(2).ApplyLineCrossing(10.0f, 24.0f, 1, 0);
         Car(2).ApplyLineCrossing(20.0f, 34.0f, 2, 0);
         Car(2).ApplyLineCrossing(34.0f, 44.0f, 0, 1);
         // A crossing marked as before the start is taken as one (its lap starts there).
         Car(3).ApplyLineCrossing(-1.0f, 15.0f, 0, VehicleStatus::kPreRaceLaps);
       },
       [] {
         EXPECT_EQ(Car(2).laps, 1);
         EXPECT_FLOAT_EQ(Car(2).GetLapTime(0), 34.0f);
         EXPECT_EQ(Car(2).GetLineState(), 0);
         EXPECT_FLOAT_EQ(Car(3).GetLapStart(), 15.0f);
         EXPECT_EQ(Car(3).laps, 0);
       }},
      {"sector 2 before sector 1 is ignored",
       [] {
         Green(10.0f);
         Car(0).OnLineCrossing(0, 14.0f);
         Car(0).OnLineCrossing(2, 20.0f);
         Car(0).OnLineCrossing(0, 44.0f);
       },
       [] {
         EXPECT_EQ(Car(0).GetLineState(), 0);
         EXPECT_EQ(Car(0).laps, 0);
       }},
      {"a pre-race crossing in the formation gives the green at its time",
       [] {
         GetGame().SetSessionPhase(3);
         for (int i = 0; i < 4; ++i) Car(i).SetLineState(2);
         Car(1).OnLineCrossing(0, 7.5f);
         Dispatch();
       },
       [] {
         EXPECT_EQ(GetGame().GetSessionPhase(), 5);
         EXPECT_FLOAT_EQ(GetSteward().GetGreenTime(), 7.5f);
         EXPECT_FALSE(Car(1).HasNotCrossed());  // the car that took the green has crossed
         EXPECT_EQ(Car(1).GetTimingState(), VehicleStatus::kTiming);
         EXPECT_TRUE(Car(0).HasNotCrossed());
         // Told to wait for the green (status 9), the computer car's driver takes the
         // green as its release: rejoining, status 5.
         EXPECT_EQ(Car(0).GetStatusWord(), 5);
         EXPECT_EQ(GetDynMan().GetSlotById(0)->GetAIMode(), Driver::kModeRejoining);
         EXPECT_FLOAT_EQ(Car(0).GetLapStart(), 7.5f);
       }},
      {"the leader's tenth lap ends the race; the next car finishes at its crossing",
       [] {
         Green(0.0f);
         Car(0).OnLineCrossing(0, 1.0f);
         Car(1).OnLineCrossing(0, 2.0f);
         for (int lap = 0; lap < 10; ++lap) {
           Lap(Car(0), 1.0f + 30.0f * lap, 30.0f);
           if (lap < 9) Lap(Car(1), 2.0f + 30.0f * lap, 30.0f);
         }
         Car(1).SetPlace(2);
         Lap(Car(1), 272.0f, 40.0f);
       },
       [] {
         EXPECT_EQ(GetGame().GetSessionPhase(), 8);
         EXPECT_EQ(Car(0).finishState, VehicleStatus::kFinished);
         EXPECT_FLOAT_EQ(Car(0).totalRaceTime, 301.0f);
         EXPECT_EQ(Car(1).finishState, VehicleStatus::kFinished);
         EXPECT_EQ(Car(1).laps, 10);
         EXPECT_FLOAT_EQ(Car(1).totalRaceTime, 312.0f);
         EXPECT_EQ(Car(0).GetLapsLed(), 10);
         EXPECT_TRUE(GetSteward().IsResultsEligible());
         EXPECT_FALSE(Car(0).IsScoring(0));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.run();
    c.check();
    GetSecondRaceEventQueue().Clear();
  }
}

// A race started from the formation lap has no countdown: the leader's crossing gives the
// green, and every car's first full lap after it counts, the leader's and the others' alike.
// On a client the green is the host's alone: a crossing seen there starts nothing.
TEST_F(VehicleStatusTest, AFormationLapStartCountsEveryCarsFirstLap) {
  const auto greensPosted = [] {
    const EventQueue& q = GetSecondRaceEventQueue();
    int n = 0;
    for (int i = q.GetFirstIndex(); i != q.GetEndIndex(); ++i) n += q.GetSlot(i).GetType() == 38 ? 1 : 0;
    return n;
  };
  for (const bool client : {false, true}) {
    SCOPED_TRACE(client ? "a client" : "a single machine");
    SetUp();
    GetGame().SetRole(client ? kRoleClient : kRoleOther);
    GetGame().SetSessionPhase(race::kPhaseFormation);
    for (int i = 0; i < 4; ++i) Car(i).SetLineState(2);
    // Car 2, driven on another machine, leads the field over the line.
    Car(2).ApplyLineCrossing(-1.0f, 7.5f, 0, VehicleStatus::kPreRaceLaps);
    if (client) {
      EXPECT_EQ(GetGame().GetSessionPhase(), race::kPhaseFormation);
      EXPECT_FALSE(GetSteward().IsGreenGiven());
      EXPECT_EQ(greensPosted(), 0);
      // The host's green, as its event 38 applies it here.
      GetSteward().ApplyGreenFlag(7.5f, 2);
    } else {
      EXPECT_EQ(greensPosted(), 1);
    }
    EXPECT_EQ(GetGame().GetSessionPhase(), race::kPhaseGreen);
    EXPECT_FLOAT_EQ(GetSteward().GetGreenTime(), 7.5f);
    // The cars behind cross after the green, then each runs a lap of 30 s.
    Car(0).OnLineCrossing(0, 9.0f);
    Car(1).OnLineCrossing(0, 10.0f);
    Car(2).ApplyLineCrossing(7.5f, 37.5f, 0, 1);
    Lap(Car(0), 9.0f, 30.0f);
    Lap(Car(1), 10.0f, 30.0f);
    for (int id = 0; id < 3; ++id) EXPECT_EQ(Car(id).laps, 1) << "car " << id;
    // Lap 1 of a car behind the leader runs from the green to its second crossing.
    EXPECT_FLOAT_EQ(Car(0).GetLapTime(0), 31.5f);
    EXPECT_FLOAT_EQ(Car(2).GetLapTime(0), 30.0f);
    GetSecondRaceEventQueue().Clear();
    GetGame().SetRole(kRoleOther);
  }
}

TEST_F(VehicleStatusTest, LapsBeyondTheCapacityCountButAreNotRecorded) {
  GetPlayerFile().game.raceLaps[0].Set(2000);
  Car(0).Reset();
  GetSteward().SetRaceLength(2000);
  EXPECT_EQ(Car(0).GetLapCapacity(), 1000);
  Green(0.0f);
  Car(0).OnLineCrossing(0, 1.0f);
  for (int lap = 0; lap < 1001; ++lap) {
    Lap(Car(0), 1.0f + 30.0f * lap, 30.0f);
    GetSecondRaceEventQueue().Clear();
  }
  EXPECT_EQ(Car(0).laps, 1001);
  EXPECT_GT(Car(0).GetLapTime(999), 0.0f);
  EXPECT_EQ(Car(0).GetLapTime(1000), -1.0f);
  EXPECT_EQ(Car(0).GetLapStartTime(1001), -1.0f);
}

TEST_F(VehicleStatusTest, PenaltyQueue) {
  using P = VehicleStatus::Penalty;
  struct Case {
    const char* name;
    std::vector<P> applied;  // kind and value of each event 23, in order
    P expected;
    int count;
  };
  const Case cases[] = {
      {"a first stop-and-go", {{1, 0, 5}}, {1, 4, 5}, 1},
      {"a first end-of-line penalty", {{3, 0, 5}}, {3, 8, 5}, 1},
      {"stop-and-go over a pass-through", {{2, 0, 5}, {1, 0, 7}}, {1, 4, 7}, 1},
      {"stop-and-go over end of line", {{3, 0, 5}, {1, 0, 7}}, {1, 4, 7}, 1},
      {"a second stop-and-go adds 15", {{1, 0, 5}, {1, 0, 9}}, {1, 4, 20}, 1},
      {"pass-through over end of line", {{3, 0, 5}, {2, 0, 6}}, {2, 4, 6}, 1},
      {"pass-through over a stop-and-go is dropped", {{1, 0, 5}, {2, 0, 6}}, {1, 4, 5}, 1},
      {"end of line over anything is dropped", {{2, 0, 5}, {3, 0, 6}}, {2, 4, 5}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VehicleStatus& s = Car(1);
    s.Reset();
    for (const P& p : c.applied) {
      s.Penalize("Cut Track", p.kind, p.value);
      Dispatch();
    }
    EXPECT_EQ(s.pendingStops, c.count);
    EXPECT_EQ(s.GetPenalty(0).kind, c.expected.kind);
    EXPECT_EQ(s.GetPenalty(0).lapsLeft, c.expected.lapsLeft);
    EXPECT_EQ(s.GetPenalty(0).value, c.expected.value);
    s.MarkPenaltyServed(0);
    Dispatch();
    EXPECT_EQ(s.pendingStops, 0);
  }
}

TEST_F(VehicleStatusTest, AnIgnoredStopAndGoDisqualifiesOnlyPlayerAndComputerCars) {
  Green(0.0f);
  for (int id : {0, 2}) {
    SCOPED_TRACE(id);
    VehicleStatus& s = Car(id);
    s.Penalize("Cut Track", VehicleStatus::kStopAndGo, 0);
    Dispatch();
    s.OnLineCrossing(0, 1.0f);
    for (int lap = 0; lap < 5; ++lap) {
      Lap(s, 1.0f + 30.0f * lap, 30.0f);
      // The network-driven car's crossings are fed here directly: its events 8 would replay them.
      if (id == 2) GetSecondRaceEventQueue().Clear();
      Dispatch();
    }
  }
  EXPECT_EQ(Car(0).finishState, VehicleStatus::kDisqualified);
  // A network-driven car keeps its penalty without the disqualification.
  EXPECT_EQ(Car(2).finishState, VehicleStatus::kRunning);
  EXPECT_EQ(Car(2).pendingStops, 1);
  EXPECT_EQ(Car(2).GetPenalty(0).lapsLeft, 0);
}

TEST_F(VehicleStatusTest, AFinishedCarWithAPendingPenaltyLosesALap) {
  GetSteward().SetRaceLength(2);
  Green(0.0f);
  VehicleStatus& s = Car(0);
  s.OnLineCrossing(0, 1.0f);
  Lap(s, 1.0f, 30.0f);
  s.Penalize("Cut Track", VehicleStatus::kPassThrough, 0);
  Dispatch();
  Lap(s, 31.0f, 30.0f);
  EXPECT_EQ(s.finishState, VehicleStatus::kFinished);
  EXPECT_EQ(s.laps, 1);
  EXPECT_EQ(s.GetLapsLed(), 1);
  // Its race time is that of the lap it is scored with, as is the sum of its laps' times; so
  // it stays after another penalty takes that lap too.
  ASSERT_GT(s.GetLapTime(0), 0.0f);
  EXPECT_FLOAT_EQ(s.totalRaceTime, s.GetLapTime(0));
  s.Penalize("Cut Track", VehicleStatus::kPassThrough, 0);
  Dispatch();
  EXPECT_EQ(s.laps, 0);
  EXPECT_FLOAT_EQ(s.totalRaceTime, 0.0f);
}

TEST_F(VehicleStatusTest, RetirementAndDisqualification) {
  VehicleSlot& slot = *GetDynMan().GetSlotById(1);
  VehicleStatus& s = slot.GetStatus();
  slot.GetVehicle().Teleport(Vec3f(500, 0, 500), Mat3f());
  s.PostRetirement(true, 1, false);
  Dispatch();
  EXPECT_EQ(s.finishState, VehicleStatus::kRetired);
  EXPECT_EQ(s.outReason, 1);
  EXPECT_EQ(slot.GetFlags() & (VehicleSlot::kFlagCollidable | VehicleSlot::kFlagPhysicsActive), 0u);
  EXPECT_EQ(slot.GetVehicle().GetGraphics().GetLODMultiplier(), 0.5f);
  s.PostRetirement(false, 0, true);
  EXPECT_EQ(s.finishState, VehicleStatus::kRunning);
  GetSecondRaceEventQueue().Clear();

  // A disqualified car sorts last whatever its laps.
  s.laps = 5;
  s.Disqualify("Wrong Way");
  Dispatch();
  EXPECT_EQ(s.finishState, VehicleStatus::kDisqualified);
  EXPECT_TRUE(Steward::RunsAhead(*GetDynMan().GetSlotById(0), slot, true));
  EXPECT_FALSE(Steward::RunsAhead(slot, *GetDynMan().GetSlotById(0), true));
  s.Disqualify("Wrong Way");  // once only
  EXPECT_EQ(GetSecondRaceEventQueue().GetCount(), 0);
}

TEST_F(VehicleStatusTest, TheRaceOrder) {
  auto& a = Car(0);
  auto& b = Car(1);
  const VehicleSlot& sa = *GetDynMan().GetSlotById(0);
  const VehicleSlot& sb = *GetDynMan().GetSlotById(1);
  struct Case {
    const char* name;
    std::function<void()> set;
    bool aAhead;
  };
  const Case cases[] = {
      {"more laps first", [&] { a.laps = 3, b.laps = 2; }, true},
      {"running before finished at equal laps", [&] { a.laps = b.laps = 3, b.Finish(); }, true},
      {"two finished cars by total time",
       [&] {
         a.laps = b.laps = 3;
         a.Finish(), b.Finish();
         a.totalRaceTime = 91.0f, b.totalRaceTime = 90.0f;
       },
       false},
      {"line state, higher first", [&] { a.laps = b.laps = 3, a.SetLineState(1), b.SetLineState(2); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    a.Reset(), b.Reset();
    a.SetPlace(2), b.SetPlace(1);
    // Reset marks both as not yet crossed in a race; crossed cars here.
    a.SetLineState(0), b.SetLineState(0);
    c.set();
    EXPECT_EQ(Steward::RunsAhead(sa, sb, true), c.aAhead);
    EXPECT_EQ(Steward::RunsAhead(sb, sa, true), !c.aAhead);
  }
}

}  // namespace

namespace {

// The wrong-way rule on the player's car, by the lap distance the Steward refreshes.
TEST_F(VehicleStatusTest, WrongWay) {
  Field({kModeFullModel, kModeSimplified}, kModeSimplified);
  GetAIDatabase().SetTrackValues(1500.0f, 0);
  struct Case {
    const char* name;
    int flagRules;
    float back;  // metres driven backwards
    bool warned;
    bool disqualified;
  };
  const Case cases[] = {
      {"10 m is allowed", 2, 9.5f, false, false},
      {"past 10 m: a warning", 2, 20.0f, true, false},
      {"past 125 m: disqualified", 2, 130.0f, true, true},
      {"rules off: nothing", 0, 130.0f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetPlayerFile().raceConditions.flagRules[0].Set(c.flagRules);
    GetMessageLog().Clear();
    VehicleStatus& s = Car(0);
    s.Reset();
    float d = 700.0f;
    s.SetLapDistance(d);
    s.CheckRules(0.1, 0);
    for (float back = 0.0f; back < c.back; back += 2.5f) {
      d -= 2.5f;
      s.SetLapDistance(d);
      s.CheckRules(0.1, 0);
    }
    Dispatch();
    EXPECT_EQ(GetMessageLog().FindLine("Wrong Way") != nullptr, c.warned);
    EXPECT_EQ(s.finishState == VehicleStatus::kDisqualified, c.disqualified);
    // Driving forward again resets the measure.
    if (c.disqualified) continue;
    s.SetLapDistance(d + 1.0f);
    s.CheckRules(0.1, 0);
    EXPECT_EQ(s.GetWrongWay(), 0.0f);
  }
  GetAIDatabase().SetTrackValues(3.0f, 0);
}

TEST_F(VehicleStatusTest, VehicleAtPlaceFallsBackToThePlaceNumber) {
  Steward& steward = GetSteward();
  Car(0).SetPlace(3);
  Car(1).SetPlace(1);
  Car(2).SetPlace(2);
  Car(3).SetPlace(4);
  steward.SetRunningOrderEntry(0, 3);
  EXPECT_EQ(steward.GetVehicleAtPlace(0), 3);  // the table's entry
  steward.SetRunningOrderEntry(1, -1);
  EXPECT_EQ(steward.GetVehicleAtPlace(1), 2);  // empty: the car in place 2
  EXPECT_EQ(steward.GetVehicleAtPlace(9), 0);  // nobody: the first car
}

// The grid walkthrough advances the pre-race show each frame; the step it reports reaches
// every machine's show as one event (class 2, type 9), once: the jet is then flown.
TEST_F(VehicleStatusTest, TheWalkthroughAnnouncesThePreRaceShowsStep) {
  Options& options = GetOptions();
  options.ResetJetFlyover();
  ASSERT_EQ(options.GetJetState(), Options::kJetArmed);
  GetGame().SetSessionPhase(2);
  for (int frame = 0; frame < 3; ++frame) {
    GetSteward().Step();
    Dispatch();
  }
  EXPECT_EQ(options.GetJetState(), Options::kJetFlown);
  const std::vector<std::string> calls = Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Options::StepPreRaceShow"), 1);
  // In the countdown the show no longer advances.
  options.ResetJetFlyover();
  GetGame().SetSessionPhase(4);
  GetSteward().Step();
  Dispatch();
  EXPECT_EQ(options.GetJetState(), Options::kJetArmed);
  options.ResetJetFlyover();
}

// A ten-lap race of three cars: the front end hears of every counted lap of a car that did
// not finish at it, and of every finisher once, the winner's finish at the race length and
// the others' at the flag alike.
TEST_F(VehicleStatusTest, TheFrontEndHearsOfEveryCountedLapAndEveryFinisher) {
  PlayerFile& profile = GetPlayerFile();
  // The player's finish would hand its car over through the front end; here it only counts.
  profile.drivingAids.noAIControl.Set(1);
  Green(10.0f);
  const struct {
    int car;
    float lap;
  } field[] = {{0, 30.0f}, {1, 31.0f}, {3, 40.0f}};
  struct Crossing {
    float time;
    int car;
    int line;
  };
  std::vector<Crossing> crossings;
  for (const auto& f : field) {
    const float first = 14.0f + static_cast<float>(f.car) * 0.5f;
    crossings.push_back({first, f.car, 0});
    for (int lap = 0; lap < 12; ++lap) {
      const float start = first + static_cast<float>(lap) * f.lap;
      crossings.push_back({start + f.lap / 3, f.car, 1});
      crossings.push_back({start + 2 * f.lap / 3, f.car, 2});
      crossings.push_back({start + f.lap, f.car, 0});
    }
  }
  std::stable_sort(crossings.begin(), crossings.end(),
                   [](const Crossing& a, const Crossing& b) { return a.time < b.time; });
  for (const Crossing& c : crossings) Car(c.car).OnLineCrossing(c.line, c.time);
  Dispatch();
  profile.drivingAids.noAIControl.Reset();
  const std::vector<std::string> calls = Calls();
  for (const auto& f : field) {
    SCOPED_TRACE(f.car);
    const VehicleStatus& s = Car(f.car);
    ASSERT_EQ(s.finishState, VehicleStatus::kFinished);
    const std::string id = "(" + std::to_string(f.car) + ")";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Options::OnCarFinished" + id), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Options::OnLeaderLapCompleted" + id), s.laps - 1);
  }
  EXPECT_EQ(Car(0).laps, 10) << "the winner finished at the race length";
  EXPECT_EQ(Car(3).laps, 8) << "the slow car finished at the flag";
}

// A car leaving the grid order in the warm-up moves every car behind it up one place.
TEST_F(VehicleStatusTest, LeavingTheGridOrderMovesTheCarsBehindUp) {
  for (int i = 0; i < 4; ++i) Car(i).SetStartPlace(i + 1);
  GetSteward().HandleGridOrderLeave(1, 0.0f);
  EXPECT_EQ(Car(0).GetStartPlace(), 1);
  EXPECT_EQ(Car(1).GetStartPlace(), 2);
  EXPECT_EQ(Car(2).GetStartPlace(), 2);
  EXPECT_EQ(Car(3).GetStartPlace(), 3);
}

// Every lap is led by the car that completes it first, even when that car's place still
// holds the order from before its crossing (a car crossing the line in the pit lane is sorted
// again only after it): the laps led add up to the race's laps. The second car takes the lead
// at the given lap.
TEST_F(VehicleStatusTest, EveryLapIsLedByTheFirstCarToCompleteIt) {
  constexpr int kLaps = 10;
  for (int takeover : {1, 4, kLaps}) {
    SCOPED_TRACE(takeover);
    SetUp();
    Green(0.0f);
    float last[2] = {1.0f, 2.0f};
    Car(0).OnLineCrossing(0, last[0]);
    Car(1).OnLineCrossing(0, last[1]);
    for (int lap = 1; lap <= kLaps; ++lap) {
      const float base = 30.0f * static_cast<float>(lap);
      if (lap < takeover) {
        Lap(Car(0), last[0], base + 1.0f - last[0]);
        Lap(Car(1), last[1], base + 2.0f - last[1]);
        last[0] = base + 1.0f, last[1] = base + 2.0f;
        continue;
      }
      // The second car crosses first, its place still 2; the order is sorted after it.
      Lap(Car(1), last[1], base + 0.5f - last[1]);
      Car(1).SetPlace(1);
      Car(0).SetPlace(2);
      Lap(Car(0), last[0], base + 1.0f - last[0]);
      last[0] = base + 1.0f, last[1] = base + 0.5f;
    }
    EXPECT_EQ(Car(1).laps, kLaps);
    EXPECT_EQ(Car(0).GetLapsLed(), takeover - 1);
    EXPECT_EQ(Car(1).GetLapsLed(), kLaps - (takeover - 1));
    EXPECT_EQ(Car(0).GetLapsLed() + Car(1).GetLapsLed(), kLaps);
    GetSecondRaceEventQueue().Clear();
  }
}

}  // namespace

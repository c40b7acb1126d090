// Conduct on track, fed to a car's race status directly: wall riding episodes, cut
// measures, blue flags and contact scores, in a race and outside it, with the flag rules on
// and off. Messages show for the player's car only; every car is judged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/ai_db.h"
#include "player/plrfile.h"
#include "race/event_queue.h"
#include "race/steward.h"
#include "race/tests/race_event_fixture.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "shell/message_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

constexpr int kRace = 7;
constexpr int kQualifying = 5;
constexpr int kPractice = 1;

class VehicleConductTest : public RaceEventTest {
 protected:
  void SetUp() override {
    RaceEventTest::SetUp();
    GetCallLog().SetEnabled(false);
    GetGame().SetPhase(kPhaseFrame);
    GetGame().SetSessionPhase(5);
    GetAIDatabase().SetTrackValues(1500.0f, 0);
  }
  void TearDown() override {
    GetAIDatabase().SetTrackValues(3.0f, 0);
    GetPlayerFile().raceConditions.flagRules[0].Reset();
    GetPlayerFile().raceConditions.unsportsmanlikeSensitivitity[0].Reset();
    GetGame().SetPhase(0);
    GetMessageLog().Clear();
    RaceEventTest::TearDown();
  }
  // The player's car in slot 0, computer cars in 1 and 2, each status reset for `session`.
  static void Start(int session, int flagRules) {
    GetGame().SetSession(session);
    GetPlayerFile().raceConditions.flagRules[0].Set(flagRules);
    Field({kModeFullModel, kModeSimplified, kModeSimplified}, kModeSimplified);
    for (int i = 0; i < 3; ++i) {
      Car(i).Reset();
      Car(i).SetPlace(i + 1);
    }
    GetMessageLog().Clear();
    GetSecondRaceEventQueue().Clear();
  }
  static VehicleStatus& Car(int id) { return GetDynMan().GetSlotById(id)->GetStatus(); }
  static void Dispatch() { GetSecondRaceEventQueue().ProcessAll(); }
  // What the car got: "" nothing, "warning", "stop-and-go <value>", "disqualified".
  static std::string Outcome(int id) {
    Dispatch();
    const VehicleStatus& s = Car(id);
    if (s.finishState == VehicleStatus::kDisqualified) return "disqualified";
    if (s.pendingStops > 0 && s.GetPenalty(0).kind == VehicleStatus::kStopAndGo) {
      return "stop-and-go " + std::to_string(s.GetPenalty(0).value);
    }
    return "";
  }
  static bool Shown(const char* text) { return GetMessageLog().FindLine(text) != nullptr; }
  // A wall episode of `seconds` at `speed`, contacts every 0.0625 s from `start` (a step
  // that adds up exactly).
  static void RideWall(int id, float start, float seconds, float speed) {
    for (int i = 0; i * 0.0625f <= seconds; ++i) Car(id).NoteWallContact(start + i * 0.0625f, speed);
  }
  // One excursion of `seconds` 3 m inside the inner edge, then back on the track.
  static void Cut(int id, float seconds) {
    Car(id).UpdateCut(3.0f, true, 0.5 * seconds);
    Car(id).UpdateCut(2.5f, true, 0.5 * seconds);
    Car(id).UpdateCut(-1.0f, true, 0.05);
  }
};

TEST_F(VehicleConductTest, RidingTheWall) {
  Start(kRace, 2);
  // Short, slow or interrupted episodes are no offence.
  RideWall(0, 0.0f, 1.875f, 30.0f);
  RideWall(0, 10.0f, 3.0f, 14.0f);
  RideWall(0, 20.0f, 1.5f, 30.0f);
  RideWall(0, 21.8125f, 1.5f, 30.0f);  // a 0.3125 s gap ends the episode
  EXPECT_EQ(Car(0).GetWallOffences(), 0);
  // A gap under 0.25 s does not: one offence per episode however long it lasts.
  RideWall(0, 30.0f, 1.5f, 30.0f);
  RideWall(0, 31.6875f, 3.0f, 30.0f);
  EXPECT_EQ(Car(0).GetWallOffences(), 1);
  EXPECT_EQ(Outcome(0), "");
  EXPECT_TRUE(Shown("Warning: Riding Wall"));
  RideWall(0, 40.0f, 2.0f, 30.0f);
  EXPECT_EQ(Outcome(0), "stop-and-go 0");
  EXPECT_TRUE(Shown("Stop/Go Penalty: Riding Wall"));
  // A computer car is judged the same, silently.
  GetMessageLog().Clear();
  RideWall(1, 0.0f, 2.0f, 30.0f);
  RideWall(1, 5.0f, 2.0f, 30.0f);
  EXPECT_EQ(Outcome(1), "stop-and-go 0");
  EXPECT_FALSE(Shown("Riding Wall"));

  // Qualifying: the timed lap is lost, with or without flag rules.
  for (int rules : {2, 0}) {
    Start(kQualifying, rules);
    Car(0).ApplyCountdown(0.0f);
    ASSERT_EQ(Car(0).GetTimingState(), VehicleStatus::kTiming);
    RideWall(0, 0.0f, 2.0f, 30.0f);
    EXPECT_EQ(Car(0).GetTimingState(), VehicleStatus::kLapWillNotCount) << rules;
    EXPECT_TRUE(Shown("Lap Time Will Not Count: Riding Wall")) << rules;
    EXPECT_EQ(Outcome(0), "") << rules;
  }
  // Flag rules 0 in a race: nothing.
  Start(kRace, 0);
  RideWall(0, 0.0f, 2.0f, 30.0f);
  RideWall(0, 5.0f, 2.0f, 30.0f);
  EXPECT_EQ(Outcome(0), "");
  EXPECT_FALSE(Shown("Riding Wall"));
}

TEST_F(VehicleConductTest, CuttingTheTrack) {
  struct Case {
    int session;
    float measure;
    int earlier;  // offences before this one
    const char* outcome;
    bool warned;
  };
  const Case kCases[] = {
      {kRace, 1.7f, 0, "", false},
      {kRace, 1.75f, 0, "", true},
      {kRace, 2.75f, 0, "stop-and-go 0", false},
      {kRace, 1.75f, 2, "stop-and-go 0", false},
      {kPractice, 1.7f, 0, "", false},
      {kPractice, 1.75f, 0, "", true},
      {kPractice, 2.75f, 0, "stop-and-go 0", false},
      {kPractice, 2.75f, 2, "", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.session) + " " + std::to_string(c.measure) + " after " + std::to_string(c.earlier));
    Start(c.session, 2);
    for (int i = 0; i < c.earlier; ++i) Cut(0, 1.8f);
    GetSecondRaceEventQueue().Clear();
    GetMessageLog().Clear();
    Car(0).ApplyCountdown(0.0f);
    Cut(0, c.measure);
    EXPECT_EQ(Outcome(0), c.outcome);
    EXPECT_EQ(Shown("Warning: Cut Track"), c.warned);
    // Outside a race a judged cut loses the lap.
    const bool judged = c.measure >= 1.75f;
    EXPECT_EQ(Car(0).GetTimingState() == VehicleStatus::kLapWillNotCount, c.session != kRace && judged);
  }
  // Moving backwards or staying within 2 m of the edge measures nothing.
  Start(kRace, 2);
  for (int i = 0; i < 100; ++i) Car(0).UpdateCut(3.0f, false, 0.05);
  for (int i = 0; i < 100; ++i) Car(0).UpdateCut(1.5f, true, 0.05);
  Car(0).UpdateCut(-1.0f, true, 0.05);
  EXPECT_EQ(Car(0).GetCutOffences(), 0);
  // Flag rules 0: no penalty, but outside a race the lap is still lost.
  Start(kPractice, 0);
  Car(0).ApplyCountdown(0.0f);
  Cut(0, 3.0f);
  EXPECT_EQ(Outcome(0), "");
  EXPECT_EQ(Car(0).GetTimingState(), VehicleStatus::kLapWillNotCount);
}

// A car race control lists as disabled coasts over the apron to stop where it can: however
// long it runs inside the edge it is neither warned nor penalised, and an excursion it had
// begun before it failed is dropped, not judged once it is back on the track.
TEST_F(VehicleConductTest, ADisabledCarIsNotJudgedForCuttingTheTrack) {
  struct ForgetDisabled {
    ~ForgetDisabled() { GetSteward().Restart(); }
  } forget;
  Start(kRace, 2);
  GetSteward().NoteDisabledCar(1);
  GetSecondRaceEventQueue().Clear();
  Cut(1, 6.0f);
  EXPECT_EQ(Outcome(1), "");
  EXPECT_EQ(Car(1).GetCutOffences(), 0);
  // Half an excursion, then the failure, then the rest of it: nothing.
  GetSteward().Restart();
  Start(kRace, 2);
  Car(1).UpdateCut(3.0f, true, 2.0);
  GetSteward().NoteDisabledCar(1);
  GetSecondRaceEventQueue().Clear();
  Car(1).UpdateCut(3.0f, true, 2.0);
  Car(1).UpdateCut(-1.0f, true, 0.05);
  EXPECT_EQ(Outcome(1), "");
  EXPECT_EQ(Car(1).GetCutOffences(), 0);
  // A car still running beside it is judged as before.
  Cut(2, 3.0f);
  EXPECT_EQ(Outcome(2), "stop-and-go 0");
}

TEST_F(VehicleConductTest, BlueFlags) {
  struct Case {
    const char* name;
    int session;
    int phase;
    float behind;   // metres the lapping car is behind on the road
    float seconds;  // how long it stays there
    bool pitLane;
    const char* outcome;
  };
  const Case kCases[] = {
      {"29 s", kRace, 5, 20.0f, 29.0f, false, ""},
      {"30 s", kRace, 5, 20.0f, 30.05f, false, "stop-and-go 0"},
      {"26 m behind in a race", kRace, 5, 26.0f, 31.0f, false, ""},
      {"45 m behind in practice", kPractice, 5, 45.0f, 31.0f, false, "stop-and-go 0"},
      {"55 m behind in practice", kPractice, 5, 55.0f, 31.0f, false, ""},
      {"in the pit lane", kRace, 5, 20.0f, 31.0f, true, ""},
      {"under caution", kRace, 6, 20.0f, 31.0f, false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Start(c.session, 2);
    GetGame().SetSessionPhase(c.phase);
    // Car 1 is a lap down at 800 m; car 2 a lap ahead, `behind` metres back on the road.
    Car(1).laps = 3;
    Car(1).SetLapDistance(800.0f);
    Car(2).laps = 4;
    Car(2).SetLapDistance(800.0f - c.behind);
    Car(0).laps = 3;
    Car(0).SetLapDistance(200.0f);
    GetDynMan().GetSlotById(1)->GetVehicle().SetPitLaneFlag(c.pitLane ? 1 : 0);
    for (float t = 0.0f; t < c.seconds; t += 0.1f) Car(1).CheckConduct(0.1, t);
    EXPECT_EQ(Outcome(1), c.outcome);
    GetDynMan().GetSlotById(1)->GetVehicle().SetPitLaneFlag(0);
  }
  // A grid astride the line at the green: the car still short of its first crossing is just
  // behind the car past the line, not a lap ahead of it, and nobody is shown the blue flag.
  Start(kRace, 2);
  GetGame().SetSessionPhase(5);
  const float lap = GetAIDatabase().GetLapLength();
  ASSERT_GT(lap, 20.0f);
  for (int car : {0, 1, 2}) {
    Car(car).laps = 0;
    Car(car).SetLineState(0);
  }
  Car(0).SetLapDistance(lap - 30.0f);
  Car(1).SetLapDistance(10.0f);
  Car(2).SetLapDistance(lap - 5.0f);
  for (float t = 0.0f; t < 31.0f; t += 0.1f) {
    for (int car : {0, 1, 2}) Car(car).CheckConduct(0.1, t);
  }
  for (int car : {0, 1, 2}) EXPECT_EQ(Outcome(car), "") << "car " << car;
}

TEST_F(VehicleConductTest, DangerousContact) {
  // A square hit from behind at `speed` on a car of equal mass scores speed / 5.
  auto hit = [](int other, float now, float speed) {
    const float closing[3] = {0.0f, 0.0f, speed};
    const float line[3] = {0.0f, 0.0f, 1.0f};
    Car(0).RecordContact(other, now, closing, line, 1500.0f, 1500.0f);
  };
  auto settle = [](float now) { Car(0).CheckConduct(0.0, now); };

  Start(kRace, 2);
  GetPlayerFile().raceConditions.unsportsmanlikeSensitivitity[0].Set(1.0f);
  hit(1, 10.0f, 5.0f);
  settle(11.4f);
  EXPECT_TRUE(Car(0).HasPendingContactScore());  // finished 1.5 s later
  settle(11.5f);
  EXPECT_EQ(Outcome(0), "");
  EXPECT_TRUE(Shown("Warning: Dangerous Driving"));
  EXPECT_EQ(Car(0).GetDangerousOffences(), 1);
  // 8.9 s after the offence (at 11.5 s), then 1.9 s after that touch: not scored.
  hit(1, 20.4f, 20.0f);
  settle(25.0f);
  hit(1, 22.3f, 20.0f);
  settle(30.0f);
  EXPECT_EQ(Car(0).GetDangerousOffences(), 1);
  // A second offence: stop-and-go of value 10, a third: disqualified.
  hit(1, 40.0f, 5.0f);
  settle(42.0f);
  EXPECT_EQ(Outcome(0), "stop-and-go 10");
  hit(2, 60.0f, 6.0f);
  settle(62.0f);
  EXPECT_EQ(Outcome(0), "disqualified");

  struct Case {
    const char* name;
    int session;
    float speed;
    float sideways;  // closing speed across the line
    int otherMode;
    const char* outcome;
    int offences;
  };
  const Case kCases[] = {
      {"10 m/s: twice the threshold", kRace, 10.0f, 0.0f, kModeSimplified, "stop-and-go 10", 1},
      {"a network car", kRace, 10.0f, 0.0f, kModeNetworked, "stop-and-go 10", 1},
      {"below the threshold", kRace, 4.9f, 0.0f, kModeSimplified, "", 0},
      {"a pure side rub", kRace, 0.0f, 20.0f, kModeSimplified, "", 0},
      {"the other car player-driven", kRace, 10.0f, 0.0f, kModeFullModel, "", 0},
      {"outside a race: a warning", kPractice, 10.0f, 0.0f, kModeSimplified, "", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Start(c.session, 2);
    GetDynMan().GetSlotById(1)->GetVehicle().SetControlMode(c.otherMode, 0);
    const float closing[3] = {c.sideways, 0.0f, c.speed};
    const float line[3] = {0.0f, 0.0f, 1.0f};
    Car(0).RecordContact(1, 5.0f, closing, line, 1500.0f, 1500.0f);
    Car(0).CheckConduct(0.0, 7.0f);
    EXPECT_EQ(Outcome(0), c.outcome);
    EXPECT_EQ(Car(0).GetDangerousOffences(), c.offences);
  }
  // Flag rules 0, or a computer car's own touches: never scored.
  Start(kRace, 0);
  hit(1, 5.0f, 20.0f);
  settle(8.0f);
  EXPECT_EQ(Car(0).GetDangerousOffences(), 0);
  Start(kRace, 2);
  const float closing[3] = {0.0f, 0.0f, 20.0f};
  const float line[3] = {0.0f, 0.0f, 1.0f};
  Car(1).RecordContact(2, 5.0f, closing, line, 1500.0f, 1500.0f);
  Car(1).CheckConduct(0.0, 8.0f);
  EXPECT_EQ(Car(1).GetDangerousOffences(), 0);
}

}  // namespace

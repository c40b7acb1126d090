// The order under caution without the game around it: the player's car and three computer
// cars on a straight, the line-up set by the test, each check called directly. Cars look down
// their -z axis, so a lap distance d puts a car at z = -d and "left" is -x.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/ai_db.h"
#include "player/plrfile.h"
#include "race/caution_lineup.h"
#include "race/event_queue.h"
#include "race/pace_car.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/tests/caution_fixture.h"
#include "shell/game.h"
#include "shell/message_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

constexpr int kPlayer = 0;
constexpr float kStep = 0.1f;

class CautionOrderTest : public CautionFixture {
 protected:
  void SetUp() override {
    SetUpRace({kModeFullModel, kModeSimplified, kModeSimplified, kModeSimplified});
    GetCallLog().SetEnabled(false);
    GetDynMan().SetPlayerVehicleBySlot(kPlayer);
    for (int i = 0; i < 4; ++i) {
      Status(i).laps = 5;
      GetDynMan().GetSlotById(i)->SetCarNumber(10 + i);
    }
    GetSteward().PostCautionPhase(Steward::kCautionPitsClosed, -1);
    // Cars 1, 2 and the player in the outside line, car 3 not counting.
    for (int car : {1, 2, kPlayer}) {
      Status(car).SetCautionCount(true);
      GetCautionLineup().AddCar(car, 1.0f);
    }
    Put(1, 700.0f, 30.0f);
    Put(2, 680.0f, 30.0f);
    Put(kPlayer, 660.0f, 30.0f);
    Put(3, 200.0f, 30.0f);
    GetMessageLog().Clear();
    GetSecondRaceEventQueue().Clear();
  }

  // The car at lap distance d, `left` metres left of the centre, moving at `speed`.
  static void Put(int id, float d, float speed, float left = 0.0f) {
    VehicleStatus& s = Status(id);
    s.SetLapDistance(d);
    s.SetLineState(d < kLap / 3.0f ? 0 : d < 2.0f * kLap / 3.0f ? 1 : 2);
    GetDynMan().GetSlotById(id)->GetVehicle().SetMotion(Vec3f(-left, 0.0f, -d), Mat3f::Identity(),
                                                        Vec3f(0.0f, 0.0f, -speed));
  }
  // Runs the player's check each frame for `seconds`.
  static void Check(float seconds, int mode = VehicleStatus::kOrderEachFrame) {
    for (float t = 0.0f; t < seconds - 1e-4f; t += kStep) Status(kPlayer).CheckCautionOrder(mode, kStep);
  }
  static bool Shown(const std::string& text) {
    const MessageLog& log = GetMessageLog();
    for (const std::string& piece : MessageLog::WrapText(text.c_str(), log.GetScreenWidth())) {
      if (log.FindLine(piece.c_str()) == nullptr) return false;
    }
    return true;
  }
  // The penalties (event 23) and disqualifications (28) posted for a car.
  static int Posted(int type, int car) {
    int n = 0;
    EventQueue& q = GetSecondRaceEventQueue();
    for (int i = q.GetFirstIndex(); i != q.GetEndIndex(); ++i) {
      n += q.GetSlot(i).GetType() == type && q.GetSlot(i).GetSubIndex() == car ? 1 : 0;
    }
    return n;
  }
};

TEST_F(CautionOrderTest, TheFollowInstructionNamesTheCarAheadOrThePaceCar) {
  // Behind car #12 in the outside line, told as the check begins with the car's caution count.
  Status(kPlayer).SetCautionCount(true);
  Check(kStep);
  EXPECT_EQ(Status(kPlayer).GetOrderFollow(), 2);
  EXPECT_TRUE(Shown("Under Caution: Stay Behind Car #12"));
  // A car that stops holding its position is not followed: the next one ahead is.
  GetMessageLog().Clear();
  Status(2).SetHoldingPosition(false);
  Check(kStep);
  EXPECT_TRUE(Shown("Under Caution: Stay Behind Car #11"));
  // First in line behind the pace car; the inside line's forms.
  GetMessageLog().Clear();
  GetCautionLineup().RemoveCar(1);
  GetCautionLineup().RemoveCar(2);
  GetPaceCar().Deploy(false);
  Check(kStep);
  EXPECT_TRUE(Shown("Under Caution: Stay Behind the Pace Car"));
  // With one lap left for the leader the instruction is no longer told.
  GetMessageLog().Clear();
  for (int i = 0; i < 4; ++i) Status(i).laps = 19;
  GetCautionLineup().Clear();
  GetCautionLineup().AddCar(1, 2.0f);
  GetCautionLineup().AddCar(kPlayer, 2.0f);
  Check(kStep);
  EXPECT_EQ(Status(kPlayer).GetOrderFollow(), 1);
  EXPECT_EQ(GetMessageLog().CountLive(), 0);
}

TEST_F(CautionOrderTest, InsideLineFormsOnThePaceLap) {
  GetGame().SetSessionPhase(race::kPhaseFormation);
  GetCautionLineup().Clear();
  // Places: car 1 first, the player third: both inside, the player behind car 1.
  Status(1).SetPlace(1);
  Status(2).SetPlace(2);
  Status(kPlayer).SetPlace(3);
  Status(3).SetPlace(4);
  GetCautionLineup().SetFromGrid(2.0f);
  ASSERT_FALSE(GetCautionLineup().IsInOutsideLine(kPlayer));
  Check(kStep);
  EXPECT_TRUE(Shown("Pace Lap: Stay Behind Car #11 On Inside Line"));
  GetMessageLog().Clear();
  GetPaceCar().Deploy(false);
  Status(1).SetHoldingPosition(false);
  Check(kStep);
  EXPECT_TRUE(Shown("Pace Lap: Stay Behind the Pace Car On Inside Line"));
}

TEST_F(CautionOrderTest, DrivingTooSlowAndAcceleratingTooEarly) {
  struct Case {
    const char* name;
    int sessionPhase;
    int cautionPhase;
    bool countdownScheduled;
    float gapBehind;  // to the car to follow (m)
    float speed;
    float seconds;
    const char* warning;     // shown first, or null
    const char* penalty;     // stop-and-go reason, or null
    bool movedToBack;
  };
  const Case cases[] = {
      {"slow under yellow", race::kPhaseYellow, 2, false, 60.0f, 5.0f, 5.2f, "Warning: Driving Too Slow Under Yellow",
       nullptr, true},
      {"slow under yellow, not yet 5 s", race::kPhaseYellow, 2, false, 60.0f, 5.0f, 4.8f,
       "Warning: Driving Too Slow Under Yellow", nullptr, false},
      {"held up close behind its car", race::kPhaseYellow, 2, false, 20.0f, 5.0f, 8.0f, nullptr, nullptr, false},
      {"at the pace, under yellow", race::kPhaseYellow, 2, false, 60.0f, 30.0f, 8.0f, nullptr, nullptr, false},
      {"slow on the pace lap before the countdown", race::kPhaseFormation, 0, false, 60.0f, 5.0f, 9.7f,
       "Warning: Driving Too Slow", "Driving Too Slow", false},
      {"slow on the pace lap after the countdown", race::kPhaseFormation, 0, true, 60.0f, 5.0f, 9.7f,
       "Warning: Driving Too Slow", nullptr, true},
      {"early on the pace lap", race::kPhaseFormation, 0, true, 60.0f, 60.0f, 5.2f,
       "Warning: Accelerating Too Early", "Accelerated Too Early", false},
      {"early while the restart is prepared", race::kPhaseYellow, 6, false, 60.0f, 60.0f, 5.2f,
       "Warning: Accelerating Too Early", "Accelerated Too Early", false},
      {"fast under yellow is not early", race::kPhaseYellow, 2, false, 60.0f, 60.0f, 5.2f, nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetSteward().SetCautionPhase(c.cautionPhase, -1);
    if (c.countdownScheduled) {
      GetSteward().ApplyStart(race::Now() - 10.0f, race::Now() - 5.0f);
    } else {
      GetSteward().ApplyStart(race::kNever, race::kNever);
    }
    GetGame().SetSessionPhase(c.sessionPhase);
    // The player follows car 1, ahead of car 2 in the line.
    GetCautionLineup().Clear();
    for (int car : {1, kPlayer, 2}) GetCautionLineup().AddCar(car, 1.0f);
    Status(kPlayer).SetCautionCount(true);
    Put(kPlayer, 700.0f - c.gapBehind, 20.0f);
    Check(kStep);  // the follow instruction
    GetMessageLog().Clear();
    GetSecondRaceEventQueue().Clear();
    Put(kPlayer, 700.0f - c.gapBehind, c.speed);
    Check(c.seconds);
    if (c.warning != nullptr) {
      EXPECT_TRUE(Shown(c.warning)) << c.warning;
    } else {
      EXPECT_EQ(GetMessageLog().CountLive(), 0);
    }
    EXPECT_EQ(Posted(23, kPlayer), c.penalty != nullptr ? 1 : 0);
    if (c.penalty != nullptr) {
      EXPECT_TRUE(Shown(std::string("Stop/Go Penalty: ") + c.penalty)) << c.penalty;
    }
    EXPECT_EQ(Shown("Driving Too Slow: Moved To End Of Line"), c.movedToBack);
    // Moved to the back: it joined again behind car 2.
    EXPECT_EQ(GetCautionLineup().GetLinePosition(kPlayer), c.movedToBack ? 2 : 1);
  }
}

// A car race control has listed as disabled coasts as it can: too slow on the pace lap, it is
// neither warned nor penalised nor moved to the back of its line.
// While the computer drives the player's car (race control's pace lap here), nothing it does
// is judged: too slow, too early, cutting the track; given back, the same is judged again.
TEST_F(CautionOrderTest, TheComputerDrivingThePlayersCarIsNeitherWarnedNorPenalised) {
  Vehicle& car = GetDynMan().GetSlotById(kPlayer)->GetVehicle();
  const struct {
    const char* name;
    float speed;
    bool cut;
  } cases[] = {{"slow", 5.0f, false}, {"early", 60.0f, false}, {"a cut", 20.0f, true}};
  for (bool computer : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (computer ? ", the computer driving" : ", the player driving"));
      car.SetAutoControlReasons(computer ? Vehicle::kAutoControlRaceControl : 0);
      GetSteward().SetCautionPhase(0, -1);
      GetSteward().ApplyStart(race::kNever, race::kNever);
      GetGame().SetSessionPhase(race::kPhaseFormation);
      GetCautionLineup().Clear();
      for (int other : {1, kPlayer, 2}) GetCautionLineup().AddCar(other, 1.0f);
      Status(kPlayer).SetCautionCount(true);
      Put(kPlayer, 640.0f, 20.0f);
      Check(kStep);  // the follow instruction
      GetMessageLog().Clear();
      GetSecondRaceEventQueue().Clear();
      Put(kPlayer, 640.0f, c.speed);
      if (c.cut) {
        Status(kPlayer).UpdateCut(10.0f, true, 3.0);
        Status(kPlayer).UpdateCut(0.0f, true, kStep);
      } else {
        Check(9.7f);
      }
      // Warned or penalised when the player drives; neither when the computer does.
      EXPECT_EQ(GetMessageLog().CountLive() > 0 || Posted(23, kPlayer) > 0, !computer);
      if (computer) {
        EXPECT_EQ(Posted(23, kPlayer), 0);
      }
    }
  }
  car.SetAutoControlReasons(0);
}

TEST_F(CautionOrderTest, ADisabledCarIsNotJudged) {
  GetSteward().SetCautionPhase(0, -1);
  GetSteward().ApplyStart(race::kNever, race::kNever);
  GetGame().SetSessionPhase(race::kPhaseFormation);
  GetCautionLineup().Clear();
  for (int car : {1, kPlayer, 2}) GetCautionLineup().AddCar(car, 1.0f);
  Status(kPlayer).SetCautionCount(true);
  Put(kPlayer, 640.0f, 20.0f);
  Check(kStep);
  // The list of disabled cars lasts until race control's next session start.
  struct ForgetDisabled {
    ~ForgetDisabled() { GetSteward().Restart(); }
  } forget;
  GetSteward().NoteDisabledCar(kPlayer);
  GetMessageLog().Clear();
  GetSecondRaceEventQueue().Clear();
  Put(kPlayer, 640.0f, 5.0f);
  Check(9.7f);
  EXPECT_EQ(GetMessageLog().CountLive(), 0);
  EXPECT_EQ(Posted(23, kPlayer), 0);
  EXPECT_EQ(GetCautionLineup().GetLinePosition(kPlayer), 1);
}

TEST_F(CautionOrderTest, DroppingBackEndsHoldingPosition) {
  Put(kPlayer, 600.0f, 5.0f);
  Check(4.4f);
  EXPECT_TRUE(Status(kPlayer).IsHoldingPosition());
  Check(0.2f);
  EXPECT_FALSE(Status(kPlayer).IsHoldingPosition());
  // Back at the pace it keeps station again.
  Put(kPlayer, 600.0f, 30.0f);
  Check(kStep);
  EXPECT_TRUE(Status(kPlayer).IsHoldingPosition());
}

TEST_F(CautionOrderTest, PassingTheCarToFollow) {
  struct Case {
    const char* name;
    int cautionPhase;
    int mode;
    bool enteredPits;
    const char* shown;  // the message for the player
    int penalties;
  };
  const Case cases[] = {
      {"under yellow: a warning", 2, VehicleStatus::kOrderEachFrame, false,
       "Warning: You Are Ahead Of The Car You Should Be Following", 0},
      {"as the green is withheld", 7, VehicleStatus::kOrderPhaseChange, false,
       "Stop/Go Penalty: Illegally Passed Before Green", 1},
      {"at the finish", 2, VehicleStatus::kOrderFinish, false, "Stop/Go Penalty: Illegally Passed Before Finish", 1},
      {"into the pits", 2, VehicleStatus::kOrderEachFrame, true,
       "Stop/Go Penalty: Illegally Passed Before Pit Entrance", 1},
      {"after the withheld green a pass on the outside is racing", 7, VehicleStatus::kOrderEachFrame, false, nullptr,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetSteward().SetCautionPhase(c.cautionPhase, -1);
    Status(kPlayer).SetCautionCount(true);
    Put(kPlayer, 660.0f, 30.0f);
    Check(kStep);
    GetMessageLog().Clear();
    GetSecondRaceEventQueue().Clear();
    // 5 m past car 2 on the right.
    Put(kPlayer, 685.0f, 30.0f, -4.0f);
    if (c.enteredPits) {
      Check(kStep);
      Status(kPlayer).NotePitEntry(race::Now());
    } else {
      Check(kStep, c.mode);
    }
    Check(kStep);  // judged once per check
    if (c.shown != nullptr) {
      EXPECT_TRUE(Shown(c.shown)) << c.shown;
    } else {
      EXPECT_EQ(GetMessageLog().CountLive(), 0);
    }
    EXPECT_EQ(Posted(23, kPlayer), c.penalties);
  }
}

// A car on pit road has given up its place in the line-up: driving past the line-up there is
// no pass, neither as it enters nor as the green is withheld.
TEST_F(CautionOrderTest, DrivingPitRoadPassesNoOne) {
  Check(kStep);
  GetMessageLog().Clear();
  GetDynMan().GetSlotById(kPlayer)->GetVehicle().SetPitLaneFlag(1);
  Status(kPlayer).NotePitEntry(race::Now());
  Put(kPlayer, 685.0f, 30.0f, -4.0f);
  Check(1.0f);
  Put(kPlayer, 720.0f, 30.0f, -4.0f);
  Check(1.0f, VehicleStatus::kOrderPhaseChange);
  EXPECT_EQ(Posted(23, kPlayer), 0);
  EXPECT_FALSE(Shown("Warning: You Are Ahead Of The Car You Should Be Following"));
  EXPECT_FALSE(Shown("Stop/Go Penalty: Illegally Passed Before Pit Entrance"));
  GetDynMan().GetSlotById(kPlayer)->GetVehicle().SetPitLaneFlag(0);
}

// On the same lap the lap distances decide: 934 m behind the car to follow (566 m ahead of it
// the nearer way round, as after rejoining the line-up from pit road) is no pass.
TEST_F(CautionOrderTest, FarBehindTheCarToFollowOnItsLapIsNoPass) {
  Put(1, 1220.0f, 30.0f);
  Put(2, 1200.0f, 30.0f);
  Put(kPlayer, 266.0f, 30.0f);
  Check(kStep);
  GetSteward().SetCautionPhase(Steward::kCautionWithheld, -1);
  Check(kStep, VehicleStatus::kOrderPhaseChange);
  EXPECT_EQ(Posted(23, kPlayer), 0);
  EXPECT_FALSE(Shown("Warning: You Are Ahead Of The Car You Should Be Following"));
  EXPECT_FALSE(Shown("Stop/Go Penalty: Illegally Passed Before Green"));
}

// Far from the car it follows a car has passed no one, whichever way round the lap the gap is
// read: out of the pits more than half a lap short of it on a lap fewer (ahead the nearer way
// round), or placed behind a car it leads by half a lap and more on the same lap count (ahead
// by lap distance). A car that passed the car it follows close by and then drew far away is still
// ahead when the green is withheld.
TEST_F(CautionOrderTest, FarFromTheCarToFollowOnlyAPassMadeCloseByCounts) {
  struct Case {
    const char* name;
    int laps;          // car 2 runs 5 laps
    float firstAt;     // first put here (5 m past car 2 is 685 m), or not (negative)
    float at;          // then here, at the withheld green
    int penalties;
  };
  const Case cases[] = {
      {"550 m ahead the nearer way round, a lap fewer", 4, -1.0f, 1230.0f, 0},
      {"770 m ahead by lap distance, 730 m behind on the road", 5, -1.0f, 1450.0f, 0},
      {"passed close by, then 300 m ahead", 5, 685.0f, 980.0f, 1},
      // A car slowing for pit road with the car to follow, a lap ahead, coming round behind it.
      {"300 m ahead the nearer way round, a lap fewer, then caught to 50 m", 4, 980.0f, 730.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status(kPlayer).laps = c.laps;
    if (c.firstAt > 0.0f) {
      Put(kPlayer, c.firstAt, 30.0f);
      Check(kStep);
    }
    Put(kPlayer, c.at, 30.0f);
    Check(1.0f);
    EXPECT_EQ(Shown("Warning: You Are Ahead Of The Car You Should Be Following"), c.penalties > 0);
    GetSteward().SetCautionPhase(Steward::kCautionWithheld, -1);
    Check(kStep, VehicleStatus::kOrderPhaseChange);
    EXPECT_EQ(Posted(23, kPlayer), c.penalties);
    EXPECT_EQ(Shown("Stop/Go Penalty: Illegally Passed Before Green"), c.penalties > 0);
    TearDown();
    SetUp();
  }
}

// A car nearest the pit lane keeps the lap distance it had when it took the pit lane. Read at
// the pit exit, a car that entered pit road just ahead of the car it must follow (which left
// pit road first and is out of reach ahead by the time its distance is measured again) looked
// ahead of it, and that standing lasted to the withheld green: a stop-and-go for a pass never
// made. A kept distance is out of reach; only distances measured on the main path judge a pass.
TEST_F(CautionOrderTest, ALapDistanceKeptFromThePitLaneJudgesNoPass) {
  for (const bool kept : {true, false}) {
    SCOPED_TRACE(kept ? "kept from the pit lane" : "measured on the road");
    // 5 m past car 2 (680 m): kept from the pit entrance, or truly there.
    Put(kPlayer, 685.0f, 30.0f);
    if (kept) Status(kPlayer).MarkLapDistanceKept();
    Check(kStep);
    // Measured again on the road: 180 m behind car 2, then caught up to 40 m behind it.
    Put(kPlayer, 500.0f, 30.0f);
    Check(kStep);
    Put(kPlayer, 640.0f, 30.0f);
    Check(kStep);
    GetSteward().SetCautionPhase(Steward::kCautionWithheld, -1);
    Check(kStep, VehicleStatus::kOrderPhaseChange);
    EXPECT_EQ(Posted(23, kPlayer), kept ? 0 : 1);
    EXPECT_EQ(Shown("Stop/Go Penalty: Illegally Passed Before Green"), !kept);
    TearDown();
    SetUp();
  }
}

TEST_F(CautionOrderTest, LappingTheFieldUnderYellowCostsTheLapsThenTheRace) {
  Check(kStep);
  // A whole lap and 5 m ahead of the car it follows.
  Status(kPlayer).laps = 6;
  Put(kPlayer, 685.0f, 30.0f);
  Check(kStep);
  EXPECT_TRUE(Shown("Stop/Go Penalty: Lapped Field Under Yellow"));
  EXPECT_TRUE(Shown("1 Lap Also Deducted"));
  EXPECT_EQ(Status(kPlayer).laps, 5);
  EXPECT_EQ(Posted(23, kPlayer), 1);
  // A new car to follow starts the check over, its messages gone; two laps this time.
  GetCautionLineup().RemoveCar(2);
  Put(kPlayer, 690.0f, 30.0f);
  Check(kStep);
  EXPECT_FALSE(Shown("1 Lap Also Deducted"));
  EXPECT_EQ(Status(kPlayer).GetOrderFollow(), 1);
  Status(kPlayer).laps = 7;
  Put(kPlayer, 705.0f, 30.0f);
  Check(kStep);
  EXPECT_EQ(Posted(28, kPlayer), 1);
  EXPECT_TRUE(Shown("Disqualified: Lapped Field Multiple Times"));
}

TEST_F(CautionOrderTest, AlongsideOnTheLeftAtTheRestart) {
  struct Case {
    const char* name;
    int car;
    bool roadCourse;
    int laps;
    float along;  // ahead of the car to follow (m)
    float left;
    const char* shown;
    int penalties;
  };
  const Case cases[] = {
      {"after a lap", kPlayer, false, 5, 1.0f, 2.0f, "Stop/Go Penalty: Passed On Left During Restart", 1},
      {"before a lap", kPlayer, false, 0, -1.0f, 2.0f, "Stop/Go Penalty: Illegally Passed On Left", 1},
      {"not far enough inside", kPlayer, false, 5, 1.0f, 1.4f, nullptr, 0},
      {"not alongside", kPlayer, false, 5, -3.0f, 2.0f, nullptr, 0},
      {"on the right", kPlayer, false, 5, 1.0f, -2.0f, nullptr, 0},
      {"a road course", kPlayer, true, 5, 1.0f, 2.0f, nullptr, 0},
      {"a computer car: judged, nothing shown", 3, false, 5, 1.0f, 2.0f, nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetSteward().SetRoadCourse(c.roadCourse);
    GetSteward().SetCautionPhase(Steward::kCautionWithheld, -1);
    GetCautionLineup().Clear();
    for (int car : {1, 2, c.car}) GetCautionLineup().AddCar(car, 1.0f);
    Status(c.car).SetCautionCount(true);
    Status(c.car).laps = c.laps;
    Put(c.car, 600.0f, 30.0f);
    Status(c.car).CheckCautionOrder(VehicleStatus::kOrderEachFrame, kStep);
    GetMessageLog().Clear();
    GetSecondRaceEventQueue().Clear();
    Put(c.car, 680.0f + c.along, 30.0f, c.left);
    for (int i = 0; i < 3; ++i) Status(c.car).CheckCautionOrder(VehicleStatus::kOrderEachFrame, kStep);
    if (c.shown != nullptr) {
      EXPECT_TRUE(Shown(c.shown)) << c.shown;
    } else {
      EXPECT_EQ(GetMessageLog().CountLive(), 0);
    }
    EXPECT_EQ(Posted(23, c.car), c.penalties);
    Put(c.car, 200.0f, 30.0f);
  }
}

TEST_F(CautionOrderTest, NoOrderRulesWithoutFlagRules) {
  GetPlayerFile().raceConditions.flagRules[0].Set(0);
  Put(kPlayer, 600.0f, 5.0f);
  for (int i = 0; i < 100; ++i) Status(kPlayer).CheckRules(kStep, 0);
  EXPECT_EQ(GetMessageLog().CountLive(), 0);
  GetPlayerFile().raceConditions.flagRules[0].Set(2);
  for (int i = 0; i < 10; ++i) Status(kPlayer).CheckRules(kStep, 0);
  EXPECT_TRUE(Shown("Warning: Driving Too Slow Under Yellow"));
}

}  // namespace

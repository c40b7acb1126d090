// The caution line-up without the game around it: joining, leaving and moving back, the
// queries the drivers and the order check read, the restart order and the broadcast.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ai/ai_db.h"
#include "net/netcomm.h"
#include "race/pace_car.h"
#include "race/race_control.h"
#include "race/caution_lineup.h"
#include "race/event_queue.h"
#include "race/packed_state.h"
#include "race/tests/race_event_fixture.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "shell/message_log.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

constexpr float kLap = 1500.0f;

class CautionLineupTest : public RaceEventTest {
 protected:
  void SetUp() override {
    RaceEventTest::SetUp();
    Field(std::vector<int>(6, kModeSimplified), kModeSimplified);
    GetAIDatabase().SetTrackValues(kLap, GetAIDatabase().GetWaypointCount());
    for (int i = 0; i < 6; ++i) {
      Status(i).Reset();
      Status(i).SetPlace(i + 1);
      Status(i).SetStartPlace(0);  // none, whatever a test before set: the place stands for it
      GetSteward().SetRunningOrderEntry(i, i);
    }
    GetMessageLog().Clear();
    Lineup().Clear();
  }
  void TearDown() override {
    Lineup().Clear();
    GetAIDatabase().SetTrackValues(0.0f, GetAIDatabase().GetWaypointCount());
    GetMessageLog().Clear();
    for (int i = 0; i < Steward::kPlaces; ++i) GetSteward().SetRunningOrderEntry(i, Steward::kEmptyPlace);
    RaceEventTest::TearDown();
  }
  static CautionLineup& Lineup() { return GetCautionLineup(); }
  static VehicleStatus& Status(int id) { return GetDynMan().GetSlotById(id)->GetStatus(); }
  static std::vector<int> Line(const LineupLine& line) {
    std::vector<int> cars;
    for (int i = 0; i < line.GetCount(); ++i) cars.push_back(line.GetCar(i));
    return cars;
  }
  static std::vector<int> Outside() { return Line(Lineup().GetOutsideLine()); }
  static std::vector<int> Inside() { return Line(Lineup().GetInsideLine()); }
  // The types of the race events posted since the queue was last cleared.
  static std::vector<int> PostedTypes() {
    std::vector<int> types;
    EventQueue& q = GetSecondRaceEventQueue();
    for (int i = q.GetFirstIndex(); i != q.GetEndIndex(); ++i) types.push_back(q.GetSlot(i).GetType());
    return types;
  }
};

TEST_F(CautionLineupTest, CarsJoinLeaveAndMoveBackInOneLine) {
  for (int car : {2, 0, 4, 2}) Lineup().AddCar(car, 10.0f);  // a car joins once
  EXPECT_EQ(Outside(), (std::vector<int>{2, 0, 4}));
  EXPECT_TRUE(Inside().empty());
  EXPECT_TRUE(Status(0).IsHoldingPosition());
  EXPECT_EQ(Lineup().GetCarAhead(4), 0);
  EXPECT_EQ(Lineup().GetCarAhead(2), CautionLineup::kNoCar);
  EXPECT_EQ(Lineup().GetLinePosition(4), 2);
  EXPECT_EQ(Lineup().GetLinePosition(5), CautionLineup::kNoCar);
  EXPECT_EQ(Lineup().GetLinePosition(-1), -1);
  EXPECT_TRUE(Lineup().IsLastInLine(4));
  EXPECT_FALSE(Lineup().IsLastInLine(0));
  EXPECT_EQ(Lineup().GetLeadCar(0), 2);

  // A car that dropped back does not count as a car to follow.
  Status(0).SetHoldingPosition(false);
  EXPECT_EQ(Lineup().GetCarAhead(4), 2);
  Status(0).SetHoldingPosition(true);

  Lineup().MoveToBack(2);
  EXPECT_EQ(Outside(), (std::vector<int>{0, 4, 2}));
  EXPECT_EQ(Lineup().GetOutsideLine().GetTime(2), 3.4028235e38f);
  Lineup().MoveToBack(5);  // not in the line-up: stays out
  EXPECT_FALSE(Lineup().Contains(5));
  Lineup().RemoveCar(4);
  EXPECT_EQ(Outside(), (std::vector<int>{0, 2}));
  Lineup().Clear();
  EXPECT_EQ(Lineup().GetCount(), 0);
  EXPECT_EQ(Lineup().GetLeadCar(0), CautionLineup::kNoCar);
}

// The pace car leaves its stall through the pit exit like a car after its stop; it leads the
// line-up and never joins it (in it, the car behind it followed it in the line).
TEST_F(CautionLineupTest, ThePaceCarNeverJoins) {
  VehicleSlot* pace = GetDynMan().GetSlotById(DynMan::kPaceCarSlot);
  ASSERT_NE(pace, nullptr);
  const int flag = pace->GetPaceCarFlag();
  pace->SetPaceCarFlag(1);  // as the session's pace car has it
  Lineup().AddCar(0, 10.0f);
  Lineup().AddCar(DynMan::kPaceCarSlot, 11.0f);
  Lineup().AddCar(1, 12.0f);
  EXPECT_EQ(Outside(), (std::vector<int>{0, 1}));
  EXPECT_FALSE(Lineup().Contains(DynMan::kPaceCarSlot));
  EXPECT_EQ(Lineup().GetCarAhead(1), 0);
  pace->SetPaceCarFlag(flag);
}

TEST_F(CautionLineupTest, GridOrderPutsOddPlacesInside) {
  Lineup().SetFromGrid(20.0f);
  EXPECT_EQ(Inside(), (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(Outside(), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(Lineup().GetCarAlongside(2), 3);
  EXPECT_EQ(Lineup().GetCarAlongside(5), 4);
  EXPECT_FALSE(Lineup().IsInOutsideLine(0));
  EXPECT_EQ(Lineup().GetLeadCar(0), 1);
  EXPECT_EQ(Lineup().GetChangeTime(), 20.0);
  // The same order again is no change.
  Lineup().SetFromGrid(30.0f);
  EXPECT_EQ(Lineup().GetChangeTime(), 20.0);
  Status(0).SetPlace(2);
  Status(1).SetPlace(1);
  Lineup().SetFromGrid(40.0f);
  EXPECT_EQ(Inside(), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(Lineup().GetChangeTime(), 40.0);
}

// Car 0 leads on lap 20 at 300 m; cars 1 to 5 run in that order behind it.
TEST_F(CautionLineupTest, RestartOrderByLapsLeft) {
  struct Car {
    int laps;
    float distance;
    bool endOfLine;
  };
  struct Case {
    const char* name;
    int raceLaps;
    std::vector<Car> cars;  // cars 1 to 5
    std::vector<int> outside, inside;
    bool tooFewMessage;
  };
  const Car lead{20, 200.0f, false}, downBehind{19, 100.0f, false}, downAhead{19, 400.0f, false},
      twoDown{18, 700.0f, false}, penalised{20, 150.0f, true};
  const Case cases[] = {
      {"11 left: lapped cars inside, one down but ahead stays out", 31,
       {lead, downBehind, downAhead, twoDown, lead}, {0, 1, 3, 5}, {2, 4}, false},
      {"10 left: single file", 30, {lead, downBehind, downAhead, twoDown, lead}, {0, 1, 2, 3, 4, 5}, {}, true},
      {"1 left: single file without a message", 21, {lead, downBehind, lead, twoDown, lead}, {0, 1, 2, 3, 4, 5}, {},
       false},
      {"end-of-line penalty to the back of the longer line", 31,
       {penalised, downBehind, twoDown, downBehind, lead}, {0, 5}, {2, 3, 4, 1}, false},
      {"end-of-line penalties to the outside when the lines are equal", 31,
       {penalised, downBehind, lead, twoDown, penalised}, {0, 3, 1, 5}, {2, 4}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lineup().Clear();
    GetMessageLog().Clear();
    GetSecondRaceEventQueue().Clear();
    GetSteward().SetRaceLength(c.raceLaps);
    Status(0).laps = 20;
    Status(0).SetLapDistance(300.0f);
    Status(0).SetLineState(0);
    for (int i = 1; i <= 5; ++i) {
      VehicleStatus& s = Status(i);
      s.ClearPendingPenalties();
      s.laps = c.cars[static_cast<size_t>(i - 1)].laps;
      s.SetLapDistance(c.cars[static_cast<size_t>(i - 1)].distance);
      s.SetLineState(0);
      if (c.cars[static_cast<size_t>(i - 1)].endOfLine) s.ApplyPenalty(VehicleStatus::kEndOfLine, 0);
    }
    for (int i = 0; i < 6; ++i) Lineup().AddCar(i, 50.0f + static_cast<float>(i));
    Lineup().BuildRestart();
    EXPECT_EQ(Outside(), c.outside);
    EXPECT_EQ(Inside(), c.inside);
    EXPECT_EQ(GetMessageLog().FindLine(CautionLineup::kTooFewLapsMessage) != nullptr, c.tooFewMessage);
    const std::vector<int> posted = PostedTypes();
    EXPECT_EQ(std::count(posted.begin(), posted.end(), 24), c.cars[0].endOfLine + c.cars[4].endOfLine);
    // Once per caution: a second build leaves the order alone.
    Lineup().MoveToBack(0);
    const std::vector<int> outside = Outside();
    Lineup().BuildRestart();
    EXPECT_EQ(Outside(), outside);
  }
}

TEST_F(CautionLineupTest, DoubleFiledLineupPlacesLateJoiners) {
  GetSteward().SetRaceLength(50);
  Status(0).laps = 20;
  Status(1).laps = 20;
  for (int car : {0, 1}) Lineup().AddCar(car, 1.0f);
  Lineup().BuildRestart();
  Status(2).laps = 18;  // more than a lap down: inside
  Status(3).laps = 19;  // one lap down: outside
  Lineup().AddCar(2, 2.0f);
  Lineup().AddCar(3, 3.0f);
  Status(4).laps = 20;
  Status(4).ApplyPenalty(VehicleStatus::kEndOfLine, 0);
  Lineup().AddCar(4, 4.0f);  // to the end of the longer line
  EXPECT_EQ(Outside(), (std::vector<int>{0, 1, 3, 4}));
  EXPECT_EQ(Inside(), (std::vector<int>{2}));
}

// The car a car out of the pits waits for: before each join the query names the car the
// joining car then follows, single file and double-filed (a lapped car inside, an end-of-line
// penalty at the end of the longer line), past a last car that dropped back, and the pace
// car (kNoCar) for a line still empty.
TEST_F(CautionLineupTest, ACarAboutToJoinKnowsWhomItWillFollow) {
  const auto join = [](int car, float time) {
    const int expected = Lineup().GetCarToJoinBehind(car);
    Lineup().AddCar(car, time);
    EXPECT_EQ(Lineup().GetCarAhead(car), expected) << "car " << car;
    return expected;
  };
  GetSteward().SetRaceLength(50);
  for (int car = 0; car < 6; ++car) Status(car).laps = 20;
  EXPECT_EQ(join(0, 1.0f), CautionLineup::kNoCar);
  EXPECT_EQ(join(1, 2.0f), 0);
  Status(1).SetHoldingPosition(false);  // dropped back: the car before it is followed
  EXPECT_EQ(Lineup().GetCarToJoinBehind(2), 0);
  Status(1).SetHoldingPosition(true);
  EXPECT_EQ(Lineup().GetCarToJoinBehind(1), 0);  // a listed car: its car ahead
  Lineup().BuildRestart();
  Status(2).laps = 18;
  EXPECT_EQ(join(2, 3.0f), CautionLineup::kNoCar);  // the first of the inside line
  Status(3).laps = 17;
  EXPECT_EQ(join(3, 4.0f), 2);
  Status(4).ApplyPenalty(VehicleStatus::kEndOfLine, 0);
  EXPECT_EQ(join(4, 5.0f), 1);  // two in each line: the outside line's end
  EXPECT_EQ(join(5, 6.0f), 4);
  EXPECT_EQ(Outside(), (std::vector<int>{0, 1, 4, 5}));
  EXPECT_EQ(Inside(), (std::vector<int>{2, 3}));
}

TEST_F(CautionLineupTest, BroadcastAndItsHandler) {
  Field({kModeSimplified, kModeNetworked, kModeSimplified, kModeNetworked}, kModeSimplified);
  for (int car : {0, 1, 2}) Lineup().AddCar(car, 1.0f);
  Lineup().Broadcast(5.0f);
  EXPECT_EQ(Lineup().GetChangeTime(), 5.0);
  Lineup().Broadcast(6.0f);  // nothing changed
  EXPECT_EQ(Lineup().GetChangeTime(), 5.0);
  EventQueue& q = GetSecondRaceEventQueue();
  const EventRecord& sent = q.GetSlot(q.GetEndIndex() - 1);
  ASSERT_EQ(sent.GetType(), 37);
  ASSERT_EQ(sent.GetSize(), 3);
  EXPECT_EQ(sent.GetU8(1), 0x41);  // car 1 holding, outside

  // A client rebuilds both lines; network-driven cars take their holding flag.
  GetGame().SetRole(kRoleClient);
  const uint8_t two[] = {0x00, 0x81, 0x42, 0x83};
  Lineup().TakeBroadcast(two, 4, 9.0f);
  EXPECT_EQ(Outside(), (std::vector<int>{0, 2}));
  EXPECT_EQ(Inside(), (std::vector<int>{1, 3}));
  EXPECT_FALSE(Status(1).IsHoldingPosition());
  EXPECT_FALSE(Status(3).IsHoldingPosition());
  EXPECT_TRUE(Status(2).IsHoldingPosition());  // driven here: keeps its own
  EXPECT_EQ(Lineup().GetChangeTime(), 9.0);
  Lineup().TakeBroadcast(two, 4, 12.0f);
  EXPECT_EQ(Lineup().GetChangeTime(), 9.0);
  const uint8_t changed[] = {0x00, 0x81, 0x42, 0xC3};
  Lineup().TakeBroadcast(changed, 4, 14.0f);
  EXPECT_EQ(Lineup().GetChangeTime(), 14.0);
  EXPECT_TRUE(Status(3).IsHoldingPosition());
}

TEST_F(CautionLineupTest, ClientAsksTheHostForItsPlayersCar) {
  Field({kModeNetworked, kModeFullModel, kModeNetworked}, kModeNetworked);
  GetDynMan().SetPlayerVehicleBySlot(1);
  GetGame().SetRole(kRoleClient);
  GetSecondRaceEventQueue().Clear();
  Status(1).SetLapsBehindPace(2);
  Lineup().AddCar(1, 1.0f);
  Lineup().MoveToBack(1);
  Lineup().RemoveCar(1);
  EXPECT_FALSE(Lineup().Contains(1));
  EXPECT_EQ(PostedTypes(), (std::vector<int>{43, 45, 44}));
  EventQueue& q = GetSecondRaceEventQueue();
  EXPECT_EQ(q.GetSlot(q.GetFirstIndex()).GetI32(0), 2);
  EXPECT_EQ(q.GetSlot(q.GetFirstIndex()).GetSubIndex(), 1);

  // The host applies them.
  GetGame().SetRole(kRoleOther);
  q.ProcessAll();
  EXPECT_FALSE(Lineup().Contains(1));  // joined, moved back, left
  Lineup().AddCar(0, 1.0f);
  EXPECT_EQ(Outside(), (std::vector<int>{0}));
  GetDynMan().SetPlayerVehicleBySlot(0);
}

// A network-driven car counts as a car to follow (and as the caution's lead car) only while
// its last state is under 3 s old; the pace car's clock on a client is its last state's time.
TEST_F(CautionLineupTest, NetworkCarsCountWhileTheirStateIsRecent) {
  Field({kModeSimplified, kModeNetworked, kModeNetworked, kModeNetworked, kModeSimplified, kModeNetworked},
        kModeNetworked);
  const double now = GetVidMan().GetGameTime();
  EventRecord state;
  state.SetHeader(EventRecord::kClassState, 0, VehicleStateLayout::kFullSize, 1, 42.5f, 0);
  GetNetComm().RecordRemoteState(1, state, now - 1.0);
  GetNetComm().RecordRemoteState(2, state, now - 3.0);
  GetNetComm().RecordRemoteState(3, state, now - 5.0);
  GetNetComm().RecordRemoteState(3, state, now - 0.5);  // the newest state counts
  struct Case {
    int car;
    bool known;
  };
  const Case cases[] = {{0, true}, {1, true}, {2, false}, {3, true}, {5, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(CautionLineup::IsPositionKnown(*GetDynMan().GetSlotById(c.car)), c.known) << c.car;
  }
  // Car 4 follows the nearest car ahead whose position is known.
  for (int car : {0, 1, 2, 4}) Lineup().AddCar(car, 1.0f);
  EXPECT_EQ(Lineup().GetCarAhead(4), 1);

  // The pace car's clock: the session clock, on a network client its last state's time.
  const float session = race::Now();
  EXPECT_EQ(GetPaceCar().GetClock(), session);
  GetNetComm().SetRoleForTest(true, false, false);
  GetGame().SetRole(kRoleClient);
  EXPECT_EQ(GetPaceCar().GetClock(), session) << "no state from the host yet";
  state.SetHeader(EventRecord::kClassState, 0, VehicleStateLayout::kFullSize, DynMan::kPaceCarSlot, 42.5f, 0);
  GetNetComm().RecordRemoteState(DynMan::kPaceCarSlot, state, now);
  EXPECT_EQ(GetPaceCar().GetClock(), 42.5f);
  GetNetComm().SetRoleForTest(false, false, false);
  GetGame().SetRole(kRoleOther);
  EXPECT_EQ(GetPaceCar().GetClock(), session);
}

}  // namespace

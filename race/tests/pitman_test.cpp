// The pit manager: the pit-road table and the computer cars' pit permission.
#include <gtest/gtest.h>

#include <vector>

#include "ai/ai_db.h"
#include "ai/driver.h"
#include "race/pitman.h"
#include "race/tests/race_event_fixture.h"
#include "race/vehicle_status.h"
#include "shell/random.h"

namespace {

class FixedSource : public RandomSource {
 public:
  uint32_t TickCount() override { return 1234; }
  uint64_t TimeStampCounter() override { return 987654321ull; }
};

class PitManTest : public RaceEventTest {
 protected:
  void SetUp() override {
    RaceEventTest::SetUp();
    Field({kModeSimplified, kModeSimplified, kModeSimplified, kModeSimplified}, kModeSimplified);
    GetPitMan().Restart();
    for (int id = 0; id < 4; ++id) GetDynMan().GetSlotById(id)->GetVehicle().GetPitStop().Reset();
  }
  void TearDown() override {
    GetPitMan().Restart();
    GetSimulationRandom().SetSource(nullptr);
    RaceEventTest::TearDown();
  }
  static VehicleSlot& Slot(int id) { return *GetDynMan().GetSlotById(id); }
};

TEST_F(PitManTest, PitRoadTable) {
  PitMan& pm = GetPitMan();
  pm.SetVehicleSlot(2, true);
  EXPECT_EQ(pm.GetPitRoadCar(2), &Slot(2));
  pm.SetVehicleSlot(2, false);
  EXPECT_EQ(pm.GetPitRoadCar(2), nullptr);
  pm.SetVehicleSlot(10, true);  // outside 0-9: ignored
  pm.SetVehicleSlot(-1, true);
  EXPECT_EQ(pm.GetPitRoadCar(10), nullptr);
  EXPECT_EQ(pm.GetLastSlot(), -1);
}

TEST_F(PitManTest, AMovingCarJustBehindOnPitRoadBlocksTheEntry) {
  GetGame().SetSession(7);
  const float lap = GetAIDatabase().lapLength;
  GetAIDatabase().lapLength = 1500.0f;
  struct Case {
    float distance;  // the other car's track distance from the asking car
    int mode;
    float speed;
    bool onPitRoad;
    bool allowed;
  } cases[] = {
      {-20.0f, Driver::kModeOnPitRoad, 10.0f, true, false},
      {-45.0f, Driver::kModeOnPitRoad, 10.0f, true, true},
      {-10.5f, Driver::kModeOnPitRoad, 10.0f, true, true},
      {-20.0f, Driver::kModeParked, 10.0f, true, true},
      {-20.0f, Driver::kModeOnPitRoad, 1.0f, true, true},
      {-20.0f, Driver::kModeOnPitRoad, 10.0f, false, true},  // left pit road: the entry is cleared
      {20.0f, Driver::kModeOnPitRoad, 10.0f, true, true},
  };
  for (const Case& c : cases) {
    PitMan& pm = GetPitMan();
    VehicleSlot& other = Slot(2);
    PitStop& stop = other.GetVehicle().GetPitStop();
    stop.Reset();
    if (c.onPitRoad) stop.EnterPitLane();
    pm.SetVehicleSlot(2, true);
    other.SetAIMode(c.mode);
    other.track.speed = c.speed;
    Slot(1).track.lapDistance = 500.0f;
    other.track.lapDistance = 500.0f + c.distance;
    EXPECT_EQ(pm.MayEnterPits(Slot(1)), c.allowed) << c.distance << " " << c.mode << " " << c.speed;
    if (!c.onPitRoad) {
      EXPECT_EQ(pm.GetPitRoadCar(2), nullptr);
    }
    stop.LeavePitLane();
    pm.SetVehicleSlot(2, false);
  }
  GetAIDatabase().lapLength = lap;
}

TEST_F(PitManTest, EntryProbabilityTable) {
  PitEntryFigures f;
  f.plannedRun = 10.0f;
  struct Case {
    float elapsed, freeShare, laps, rating, runEndLap, lapTime, timeLeft;
    float p;
  } cases[] = {
      {0.1f, 0.9f, 4.0f, 5.0f, 0, 0, 0, 0.8f},   {0.1f, 0.5f, 4.0f, 5.0f, 0, 0, 0, 0.1f},
      {0.1f, 0.2f, 4.0f, 5.0f, 0, 0, 0, 0.01f},  {0.1f, 0.9f, 3.0f, 3.0f, 0, 0, 0, 0.25f},
      {0.1f, 0.9f, 3.0f, 8.0f, 0, 0, 0, 0.85f},  {0.1f, 0.9f, 3.0f, 5.0f, 0, 0, 0, 0.7f},
      {0.3f, 0.9f, 8.0f, 5.0f, 0, 0, 0, 0.8f},   {0.3f, 0.5f, 8.0f, 5.0f, 0, 0, 0, 0.2f},
      {0.3f, 0.9f, 6.0f, 4.0f, 0, 0, 0, 0.66f},  {0.3f, 0.9f, 6.0f, 3.9f, 0, 0, 0, 0.4f},
      {0.6f, 0.9f, 6.0f, 5.0f, 8.0f, 60.0f, 1200.0f, 0.1f},
      {0.6f, 0.9f, 6.0f, 5.0f, 20.0f, 60.0f, 1200.0f, 0.3f},  // the run's time capped at 360 s
      {0.6f, 0.9f, 6.0f, 5.0f, 20.0f, 60.0f, 100.0f, 1.0f},
      {0.6f, 0.9f, 4.0f, 5.0f, 20.0f, 60.0f, 1200.0f, 1.0f},
  };
  for (const Case& c : cases) {
    f.laps = c.laps;
    f.rating = c.rating;
    f.runEndLap = c.runEndLap;
    f.lapTime = c.lapTime;
    EXPECT_FLOAT_EQ(PitMan::EntryProbability(c.elapsed, c.freeShare, f, c.timeLeft), c.p) << c.elapsed << " " << c.laps;
  }
}

TEST_F(PitManTest, OutsideTheRaceEntriesAreAtLeast18SecondsApart) {
  GetGame().SetSession(5);
  FixedSource source;
  Random& random = GetSimulationRandom();
  random.SetSource(&source);
  random.Seed();
  PitMan& pm = GetPitMan();
  PitEntryFigures f;
  f.plannedRun = 20.0f;
  f.rating = 6.0f;
  std::vector<float> entries;
  int firstQuarter = 0, lastQuarter = 0;
  for (int second = 0; second < 3600; ++second) {
    const float now = static_cast<float>(second);
    f.laps = static_cast<float>(second / 60 % 20);
    f.runEndLap = 20.0f;
    for (int car = 0; car < 4; ++car) {
      if (pm.MayEnterPits(Slot(car), f, now, 0.0f, 3600.0f)) {
        entries.push_back(now);
        if (now < 900.0f) ++firstQuarter;
        if (now >= 2700.0f) ++lastQuarter;
      }
    }
  }
  ASSERT_GT(entries.size(), 10u);
  for (size_t i = 1; i < entries.size(); ++i) EXPECT_GE(entries[i] - entries[i - 1], 18.0f) << i;
  // From three quarters on every asking car is let in as soon as the spacing allows.
  EXPECT_GE(lastQuarter, 49);
  EXPECT_LT(firstQuarter, lastQuarter);
  // A driver whose run is not done is never let in.
  f.runCount = 0;
  EXPECT_FALSE(pm.MayEnterPits(Slot(0), f, 3000.0f, 0.0f, 3600.0f));
}

// Outside the race a car that has run the session's laps comes in as soon as pit road lets
// it: neither its run counter nor the spacing of the entries holds it out.
TEST_F(PitManTest, OutsideTheRaceACarThatHasRunTheSessionsLapsComesIn) {
  GetGame().SetSession(5);
  PitMan& pm = GetPitMan();
  PitEntryFigures f;
  f.runCount = 0;
  EXPECT_FALSE(pm.MayEnterPits(Slot(0), f, 100.0f, 0.0f, 3600.0f));
  Slot(0).GetStatus().finishState = VehicleStatus::kFinished;
  EXPECT_TRUE(pm.MayEnterPits(Slot(0), f, 100.0f, 0.0f, 3600.0f));
  EXPECT_TRUE(pm.MayEnterPits(Slot(0), f, 101.0f, 0.0f, 3600.0f));
  Slot(0).GetStatus().finishState = VehicleStatus::kRunning;
}

// Outside the race a car past its planned run is let in about once in twenty laps; one whose
// fuel is about to run out comes in whenever pit road lets it (before, a practice car kept out
// by the draw ran dry on the track). A moving car just ahead on pit road still holds it out.
TEST_F(PitManTest, OutsideTheRaceACarLowOnFuelComesInUnlessPitRoadIsBlocked) {
  GetGame().SetSession(5);
  FixedSource source;
  Random& random = GetSimulationRandom();
  random.SetSource(&source);
  random.Seed();
  PitMan& pm = GetPitMan();
  PitEntryFigures f;
  f.plannedRun = 4.0f;
  f.laps = 6.0f;
  const auto asked = [&](int fuelLaps) {
    f.fuelLaps = fuelLaps;
    int yes = 0;
    for (int step = 0; step < 10; ++step) yes += pm.MayEnterPits(Slot(0), f, 300.0f + 20.0f * step, 0.0f, 1800.0f) ? 1 : 0;
    return yes;
  };
  EXPECT_LT(asked(PitMan::kLowFuelLaps), 5);
  EXPECT_EQ(asked(PitMan::kLowFuelLaps - 1), 10);
  EXPECT_EQ(asked(0), 10);
  // Blocked by a car moving on pit road just behind.
  const float lap = GetAIDatabase().lapLength;
  GetAIDatabase().lapLength = 1500.0f;
  VehicleSlot& other = Slot(2);
  other.GetVehicle().GetPitStop().Reset();
  other.GetVehicle().GetPitStop().EnterPitLane();
  pm.SetVehicleSlot(2, true);
  other.SetAIMode(Driver::kModeOnPitRoad);
  other.track.speed = 10.0f;
  Slot(0).track.lapDistance = 500.0f;
  other.track.lapDistance = 480.0f;
  EXPECT_EQ(asked(0), 0);
  other.GetVehicle().GetPitStop().LeavePitLane();
  pm.SetVehicleSlot(2, false);
  GetAIDatabase().lapLength = lap;
}

}  // namespace

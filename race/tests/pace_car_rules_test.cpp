// The pace car's own rules each frame: it deploys under caution once it stands inside its
// release window (a deployment after the pits closed counting as a lap led), it pulls onto
// its release line once the line-up's first car has closed up behind it, and still out
// after the green it is sent in. Without waypoints its lap distance is 0: the window is
// moved around it.
#include <gtest/gtest.h>

#include <vector>

#include "ai/ai_db.h"
#include "race/caution_lineup.h"
#include "race/event_queue.h"
#include "race/pace_car.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/tests/caution_fixture.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

class PaceCarRulesTest : public CautionFixture {
 protected:
  void SetUp() override {
    SetUpRace(std::vector<int>(4, kModeSimplified));
    window_[0] = GetAIDatabase().paceCarRelease[0];
    window_[1] = GetAIDatabase().paceCarRelease[1];
    GetPaceCar().SetDeployed(false);
  }
  void TearDown() override {
    GetAIDatabase().paceCarRelease[0] = window_[0];
    GetAIDatabase().paceCarRelease[1] = window_[1];
    CautionFixture::TearDown();
  }
  static VehicleSlot& PaceSlot() { return *GetDynMan().GetSlotById(DynMan::kPaceCarSlot); }
  static void SetWindow(float from, float to) {
    GetAIDatabase().paceCarRelease[0] = from;
    GetAIDatabase().paceCarRelease[1] = to;
  }
  static int Posted(int type) {
    int n = 0;
    EventQueue& q = GetSecondRaceEventQueue();
    for (int i = q.GetFirstIndex(); i != q.GetEndIndex(); ++i) n += q.GetSlot(i).GetType() == type ? 1 : 0;
    return n;
  }

  float window_[2] = {};
};

// Cars look down their -z axis: with the identity orientation both cars head towards -z.
TEST_F(PaceCarRulesTest, ReleasedOntoItsLineOnceTheFirstCarHasClosedUpBehindIt) {
  struct Case {
    const char* name;
    float alongTrack;  // the first car's distance behind the pace car along the lap (< 0 ahead)
    float onAxis;      // the pace car's distance ahead along the first car's forward axis
    float aside;       // the first car's offset across its axis
    float waited;      // seconds since the deployment, in laps at the formation speed
    bool released;
  };
  const Case cases[] = {
      {"25 m back on a straight", 25.0f, 25.0f, 0.0f, 0.0f, true},
      {"30 m back on a straight", 30.0f, 29.9f, 0.0f, 0.0f, true},
      {"31 m back on a straight", 31.0f, 31.0f, 0.0f, 0.0f, false},
      {"in the other lane, 28 m ahead on its axis", 28.5f, 28.0f, 6.0f, 0.0f, true},
      {"40 m along a turn, 29 m on the axis", 40.0f, 29.0f, 0.0f, 0.0f, true},
      {"within 50 m the axis decides: 25 m along, 35 m on the axis", 25.0f, 35.0f, 0.0f, 0.0f, false},
      {"49 m along, 20 m on the axis", 49.0f, 20.0f, 0.0f, 0.0f, true},
      {"60 m back is measured along the track only", 60.0f, 20.0f, 0.0f, 0.0f, false},
      {"half a lap back", 0.5f * kLap - 1.0f, 20.0f, 0.0f, 0.0f, false},
      {"level with it in the other lane", 1.0f, 0.5f, 6.0f, 0.0f, true},
      {"just passed by it in the other lane", 3.0f, 2.0f, 6.0f, 0.0f, true},
      // A first car ahead of the pace car is caught and passed before the release.
      {"still a metre ahead in the other lane", -1.0f, -1.0f, 6.0f, 0.0f, false},
      {"10 m ahead of it", -10.0f, -10.0f, 0.0f, 0.0f, false},
      {"45 m ahead of it", -45.0f, -45.0f, 0.0f, 0.0f, false},
      {"300 m ahead of it", -300.0f, -300.0f, 0.0f, 0.0f, false},
      {"just under half a lap ahead", -(0.5f * kLap - 1.0f), 20.0f, 0.0f, 0.0f, false},
      // A lap's time after the deployment a first car anywhere behind it releases it.
      {"60 m back, just short of a lap's time", 60.0f, 60.0f, 0.0f, 0.99f, false},
      {"60 m back after a lap's time", 60.0f, 60.0f, 0.0f, 1.01f, true},
      {"half a lap back after a lap's time", 0.5f * kLap - 1.0f, 20.0f, 0.0f, 1.01f, true},
      {"10 m ahead after a lap's time", -10.0f, -10.0f, 0.0f, 1.01f, false},
      {"300 m ahead after a lap's time", -300.0f, -300.0f, 0.0f, 1.01f, false},
  };
  const double lapTime = kLap / GetSteward().GetFormationSpeed();
  PaceCar& pace = GetPaceCar();
  const Mat3f straight = Mat3f::Identity();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetSteward().SetCautionPhase(Steward::kCautionPitsClosed, -1);
    GetCautionLineup().Clear();
    GetCautionLineup().AddCar(1, race::Now());
    pace.Deploy(true);
    VehicleSlot& paceSlot = PaceSlot();
    paceSlot.SetCurrentLine(11);
    // The pace car just past the line (lap distance 0); the first car short of it.
    paceSlot.GetVehicle().SetMotion(Vec3f(0.0f, 0.0f, 0.0f), straight, Vec3f(0.0f, 0.0f, -20.0f));
    // A first car ahead of the pace car lies just past the line too.
    Status(1).SetLapDistance(c.alongTrack >= 0.0f ? kLap - c.alongTrack : -c.alongTrack);
    Status(1).SetLineState(c.alongTrack >= 0.0f ? 2 : -c.alongTrack < kLap / 3.0f ? 0 : 1);
    GetDynMan().GetSlotById(1)->GetVehicle().SetMotion(Vec3f(c.aside, 0.0f, c.onAxis), straight,
                                                       Vec3f(0.0f, 0.0f, -20.0f));
    pace.Update(c.waited * lapTime);
    EXPECT_EQ(pace.IsReleasePending(), !c.released);
    if (c.released) {
      EXPECT_EQ(paceSlot.lines.lineState, PaceCar::kReleaseLine);
      EXPECT_FLOAT_EQ(paceSlot.lines.changeRate, 0.005f);
    } else {
      EXPECT_EQ(paceSlot.lines.lineState, 11);
    }
  }
  // With nobody in the line-up it waits.
  GetCautionLineup().Clear();
  pace.Deploy(true);
  pace.Update();
  EXPECT_TRUE(pace.IsReleasePending());
  // A deployment without a pending release (the pace lap's) is never moved aside.
  GetCautionLineup().AddCar(1, race::Now());
  pace.Deploy(false);
  PaceSlot().SetCurrentLine(11);
  pace.Update();
  EXPECT_FALSE(pace.IsReleasePending());
  EXPECT_NE(PaceSlot().lines.lineState, PaceCar::kReleaseLine);
}

TEST_F(PaceCarRulesTest, DeploysUnderCautionInsideItsWindowAndCountsALapFromThePitsClosing) {
  struct Case {
    int phase;
    bool deploys;
    int lapEvents;
  };
  // Its lap distance 0 lies inside [0, 0.1 lap].
  const Case cases[] = {
      {Steward::kCautionGreen, false, 0},    {Steward::kCautionDetected, true, 0},  {Steward::kCautionPitsClosed, true, 1},
      {Steward::kCautionPitsLeadLap, true, 1}, {Steward::kCautionPitsAll, true, 1}, {Steward::kCautionRestart, false, 0},
      {Steward::kCautionWithheld, false, 0},
  };
  PaceCar& pace = GetPaceCar();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    SetWindow(0.0f, 0.1f);
    GetSteward().SetCautionPhase(c.phase, -1);
    pace.SetDeployed(false);
    GetSecondRaceEventQueue().Clear();
    pace.Update();
    EXPECT_EQ(pace.IsDeployed(), c.deploys);
    EXPECT_EQ(pace.IsReleasePending(), c.deploys);
    EXPECT_EQ(Posted(40), c.lapEvents);
    // Outside its window it stays in its garage spot: no time has passed.
    SetWindow(0.08f, 0.1f);
    pace.SetDeployed(false);
    GetSecondRaceEventQueue().Clear();
    pace.Update();
    EXPECT_FALSE(pace.IsDeployed());
    EXPECT_EQ(Posted(40), 0);
  }
}

TEST_F(PaceCarRulesTest, StillOutAfterTheGreenItIsSentIn) {
  PaceCar& pace = GetPaceCar();
  GetSteward().SetCautionPhase(Steward::kCautionPitsAll, -1);
  pace.Deploy(true);
  pace.Update();
  EXPECT_FALSE(pace.IsPitRequested()) << "under caution it stays out";
  GetSteward().SetCautionPhase(Steward::kCautionGreen, -1);
  pace.Update();
  EXPECT_TRUE(pace.IsPitRequested());
  EXPECT_TRUE(pace.IsDeployed());
  // It leaves the track at the end of its lap.
  pace.OnLineCrossing(Steward::kSector2Line);
  pace.OnLineCrossing(Steward::kFinishLine);
  EXPECT_FALSE(pace.IsDeployed());
  // In its garage it is not sent anywhere again.
  pace.Update();
  EXPECT_FALSE(pace.IsPitRequested());
}

// A line is reported at every step while the car is over it. Sent in while still over the
// finish line it has just crossed (the restart that its own lap brought), it runs the lap and
// leaves at the next crossing.
TEST_F(PaceCarRulesTest, SentInOnTheLineItLeavesAtTheEndOfTheNextLap) {
  PaceCar& pace = GetPaceCar();
  GetSteward().SetCautionPhase(Steward::kCautionPitsAll, -1);
  pace.Deploy(false);
  pace.OnLineCrossing(Steward::kSector2Line);
  pace.OnLineCrossing(Steward::kFinishLine);
  pace.SendToPits();
  pace.OnLineCrossing(Steward::kFinishLine);
  EXPECT_TRUE(pace.IsDeployed()) << "still over the line it crossed";
  for (int line : {Steward::kSector1Line, Steward::kSector2Line}) pace.OnLineCrossing(line);
  EXPECT_TRUE(pace.IsDeployed());
  pace.OnLineCrossing(Steward::kFinishLine);
  EXPECT_FALSE(pace.IsDeployed());
}

}  // namespace

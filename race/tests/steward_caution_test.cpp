// The caution rules of race control without the game around them: the pits-open rule, the
// phase changes every machine applies, the restart test and the pace car's laps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/ai_db.h"
#include "player/plrfile.h"
#include "race/caution_lineup.h"
#include "shell/game_database.h"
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

constexpr float kLap = CautionFixture::kLap;

TEST(PitsMayOpen, WindowLapsAndMargin) {
  // The pit lane begins at 1300 m: the reference D is 1200 m and the window [-270, 1230).
  struct Case {
    const char* name;
    float pace;
    int paceLaps;
    float cautionStart;
    int asked;
    float margin;
    bool open;
  };
  const Case cases[] = {
      {"past D, caution began well before it", 1210.0f, 0, 500.0f, 0, 200.0f, true},
      {"short of D", 1100.0f, 5, 500.0f, 0, 200.0f, false},
      {"past the window's end wraps to its start", 1240.0f, 5, 500.0f, 0, 200.0f, false},
      {"caution began within the margin: one more lap", 1210.0f, 0, 1100.0f, 0, 200.0f, false},
      {"caution began within the margin, a lap done", 1210.0f, 1, 1100.0f, 0, 200.0f, true},
      {"caution began just past the window's end", 1210.0f, 0, 1240.0f, 0, 200.0f, true},
      {"open to all asks a lap", 1210.0f, 0, 500.0f, 1, 200.0f, false},
      {"open to all after a lap", 1210.0f, 1, 500.0f, 1, 200.0f, true},
      {"open to all, caution within the margin", 1210.0f, 1, 1100.0f, 1, 200.0f, false},
      {"a long race-time margin (0.75 lap) takes a lap", 1210.0f, 0, 500.0f, 0, 0.75f * kLap, false},
      {"a road course's margin (0.6 lap) takes a lap", 1210.0f, 0, 500.0f, 0, 0.6f * kLap, false},
      {"a road course's margin, caution before it", 1210.0f, 0, 200.0f, 0, 0.6f * kLap, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Steward::PitsMayOpenAt(c.pace, c.paceLaps, c.cautionStart, c.asked, 1300.0f, kLap, c.margin), c.open)
        << c.name;
  }
  EXPECT_FALSE(Steward::PitsMayOpenAt(10.0f, 9, 0.0f, 0, 1300.0f, 0.0f, 200.0f)) << "no lap length";
}

TEST(IncidentSliding, MotionOverTheGroundAcrossTheHeading) {
  const Vec3f north(0.0f, 0.0f, -1.0f);
  // Nose down a 10 % grade: the heading over the ground is still north.
  const Vec3f pitched = Normalized(Vec3f(0.0f, -0.1f, -1.0f));
  struct Case {
    const char* name;
    Vec3f velocity, forward;
    bool sliding;
  };
  const Case cases[] = {
      {"dropping onto the track after a placement (0.3 m: 2.4 m/s down)", {0.0f, -2.4f, 0.0f}, north, false},
      {"dropping with a creep across", {0.05f, -2.4f, 0.0f}, north, false},
      {"sliding sideways above 0.1 m/s", {0.2f, 0.0f, 0.0f}, north, true},
      {"sliding sideways while it drops", {3.0f, -2.4f, 0.0f}, north, true},
      {"creeping sideways at 0.1 m/s", {0.1f, 0.0f, 0.0f}, north, false},
      {"driving along its heading", {0.0f, 0.0f, -30.0f}, north, false},
      {"going backwards along its heading", {0.0f, 0.0f, 5.0f}, north, false},
      {"at 55 degrees to its heading", {0.819f, 0.0f, -0.574f}, north, false},
      {"at 65 degrees to its heading", {0.906f, 0.0f, -0.423f}, north, true},
      {"down a grade along its heading", pitched * 20.0f, pitched, false},
      {"nose pointing straight down, moving", {1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(Steward::IsSlidingSideways(c.velocity, c.forward), c.sliding) << c.name;
}

class StewardCautionTest : public CautionFixture {
 protected:
  void SetUp() override { SetUpRace(std::vector<int>(4, kModeSimplified)); }
  static bool Shown(const char* text) { return GetMessageLog().FindLine(text) != nullptr; }
  static int Posted(int type) {
    int n = 0;
    EventQueue& q = GetSecondRaceEventQueue();
    for (int i = q.GetFirstIndex(); i != q.GetEndIndex(); ++i) n += q.GetSlot(i).GetType() == type ? 1 : 0;
    return n;
  }
};

TEST_F(StewardCautionTest, EachPhaseChangeShowsItsMessageAndSessionPhase) {
  struct Step {
    int phase;
    const char* message;
    int sessionPhase;
  };
  const Step steps[] = {
      {1, "Yellow Flag: Detected, Pits Closed", race::kPhaseYellow},
      {2, "Yellow Flag: Pits Closed", race::kPhaseYellow},
      {3, "Yellow Flag: Pits Open To Lead Lap Vehicles", race::kPhaseYellow},
      {4, "Yellow Flag: Pits Open To All Vehicles", race::kPhaseYellow},
      {6, "Yellow Flag: Prepare to Re-start", race::kPhaseYellow},
      {7, "Green Flag: May Pass On Outside", race::kPhaseGreen},
      {0, "Green Flag: Resume Normal Racing", race::kPhaseGreen},
  };
  Steward& steward = GetSteward();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.phase);
    GetMessageLog().Clear();
    steward.PostCautionPhase(s.phase, -1);
    EXPECT_EQ(steward.GetCautionPhase(), s.phase);
    EXPECT_TRUE(Shown(s.message)) << s.message;
    EXPECT_EQ(GetGame().GetSessionPhase(), s.sessionPhase);
  }
  EXPECT_EQ(Posted(22), 7);
  // The same phase again posts its event but changes nothing.
  GetMessageLog().Clear();
  steward.SetCautionPhase(0, -1);
  EXPECT_FALSE(Shown("Green Flag: Resume Normal Racing"));
}

TEST_F(StewardCautionTest, PhaseChangeEffects) {
  Steward& steward = GetSteward();
  // A caution names its car; entering it resets the caution counters and the line-up.
  Status(2).SetLapsBehindPace(3);
  GetCautionLineup().AddCar(1, 1.0f);
  GetDynMan().GetSlotById(2)->SetCarNumber(7);
  steward.PostCautionPhase(1, 2);
  EXPECT_TRUE(Shown("Yellow Flag: Detected (Car #7), Pits Closed"));
  EXPECT_EQ(Status(2).GetLapsBehindPace(), 0);
  EXPECT_EQ(GetCautionLineup().GetCount(), 0);
  EXPECT_EQ(steward.GetCautionCar(), 2);
  // Near the end no restart message; a road course never allows passing on the outside.
  steward.SetCautionPhase(4, -1);
  Status(0).laps = 19;
  GetMessageLog().Clear();
  steward.SetCautionPhase(6, -1);
  EXPECT_FALSE(Shown("Yellow Flag: Prepare to Re-start"));
  EXPECT_TRUE(GetCautionLineup().IsDoubleFile());
  steward.SetRoadCourse(true);
  steward.SetCautionPhase(7, -1);
  EXPECT_TRUE(Shown("Withholding Green Flag Until Track Order Has Settled"));
  EXPECT_FALSE(Shown("Green Flag: May Pass On Outside"));
  // The green clears every car's caution count.
  Status(1).SetCautionCount(true);
  steward.SetCautionPhase(0, -1);
  EXPECT_FALSE(Status(1).IsCountingCaution());
}

TEST_F(StewardCautionTest, RequestCautionOnlyUnderFullFlagRules) {
  struct Case {
    int session;
    int flagRules;
    bool caution;
  };
  const Case cases[] = {{race::kRace, 2, true}, {race::kRace, 1, false}, {race::kRace, 0, false}, {race::kWarmup, 2, false}};
  for (const Case& c : cases) {
    GetSteward().SetCautionPhase(0, -1);
    GetMessageLog().Clear();
    GetGame().SetSession(c.session);
    GetPlayerFile().raceConditions.flagRules[0].Set(c.flagRules);
    GetSteward().RequestCaution("Rain");
    EXPECT_EQ(GetSteward().GetCautionPhase(), c.caution ? 1 : 0) << c.session << " " << c.flagRules;
    EXPECT_EQ(Shown("Rain"), c.caution);
    EXPECT_EQ(Shown("Yellow Flag: Detected, Pits Closed"), c.caution);
  }
}

// The line-up's first car is car 1; the clock stands at 0 s.
TEST_F(StewardCautionTest, RestartWaitsForThePaceCarTheLapAndTheLineup) {
  struct Case {
    const char* name;
    bool paceOut;
    float distance;
    int lineState;
    float changeTime;
    bool ready;
  };
  const Case cases[] = {
      {"pace car still out", true, 1400.0f, 2, -10.0f, false},
      {"first car short of three quarters of the lap", false, 1000.0f, 1, -10.0f, false},
      {"first car just past the line, still in sector 2", false, 20.0f, 2, -10.0f, true},
      {"line-up changed 2 s ago", false, 1400.0f, 2, -2.0f, false},
      {"settled", false, 1400.0f, 2, -5.0f, true},
  };
  Steward& steward = GetSteward();
  for (const Case& c : cases) {
    GetCautionLineup().Clear();
    const uint8_t entries[] = {0x41, 0x42};
    GetCautionLineup().TakeBroadcast(entries, 2, c.changeTime);
    if (c.paceOut) GetPaceCar().Deploy(false); else GetPaceCar().SetDeployed(false);
    Status(1).SetLapDistance(c.distance);
    Status(1).SetLineState(c.lineState);
    EXPECT_EQ(steward.IsRestartReady(), c.ready) << c.name;
  }
}

TEST_F(StewardCautionTest, WithholdingTheGreenTellsTheField) {
  // The restart held by an unsettled line-up, then the first car counting its last caution
  // lap falls back short of the line: the field is told the green is withheld.
  Steward& steward = GetSteward();
  GetPaceCar().SetDeployed(false);
  const uint8_t entries[] = {0x41};
  GetCautionLineup().TakeBroadcast(entries, 1, -1.0f);
  Status(1).SetLapDistance(1400.0f);
  Status(1).SetLineState(2);
  EXPECT_FALSE(steward.IsRestartReady());
  Status(1).SetLapDistance(300.0f);
  Status(1).SetLineState(0);
  Status(1).SetLapsBehindPace(1);
  EXPECT_FALSE(steward.IsRestartReady());
  EXPECT_TRUE(Shown("Withholding Green Flag Until Track Order Has Settled"));
  EXPECT_EQ(Posted(40), 1);
}

// Race control learns of a disabled car whichever model drives it: a light-model car that
// loses a wheel is listed and taken out of the line-up (event 44, once), and joins it no more
// until its damage is reset; the full model's engine-failure notice lists a car whose damage
// state it leaves alone, and that car stays listed.
TEST_F(StewardCautionTest, ADisabledCarLeavesTheLineupAndJoinsItNoMore) {
  Steward& steward = GetSteward();
  steward.Restart();
  GetSecondRaceEventQueue().Clear();
  steward.SetCautionPhase(2, -1);
  CautionLineup& lineup = GetCautionLineup();
  for (int car : {0, 1, 2}) lineup.AddCar(car, 1.0f);
  Vehicle& car1 = GetDynMan().GetSlotById(1)->GetVehicle();
  steward.NoteDisabledCars();
  EXPECT_EQ(Posted(44), 0);
  car1.DetachPart(0);
  ASSERT_EQ(car1.GetDamageState(), 2);
  steward.NoteDisabledCars();
  steward.NoteDisabledCars();
  EXPECT_EQ(Posted(44), 1);
  EXPECT_TRUE(steward.IsDisabledCar(1));
  GetSecondRaceEventQueue().ProcessAll();
  EXPECT_FALSE(lineup.Contains(1));
  EXPECT_EQ(lineup.GetCarAhead(2), 0);
  // Its next crossing (or pit exit) under caution does not bring it back.
  lineup.AddCar(1, 2.0f);
  EXPECT_FALSE(lineup.Contains(1));
  // Repaired in the garage, it runs and may join again.
  car1.ResetCollisionDamage();
  steward.NoteDisabledCars();
  EXPECT_FALSE(steward.IsDisabledCar(1));
  lineup.AddCar(1, 3.0f);
  EXPECT_TRUE(lineup.Contains(1));
  // The engine-failure notice: listed at once, one event however often it comes.
  GetSecondRaceEventQueue().Clear();
  steward.NoteDisabledCar(2);
  steward.NoteDisabledCar(2);
  steward.NoteDisabledCars();
  EXPECT_EQ(Posted(44), 1);
  EXPECT_TRUE(steward.IsDisabledCar(2));
  GetSecondRaceEventQueue().ProcessAll();
  EXPECT_FALSE(lineup.Contains(2));
  // A new session forgets the list.
  steward.Restart();
  EXPECT_FALSE(steward.IsDisabledCar(2));
}

// The margin comes from the race's own values as race control reads them at the session
// start: "AIRaceTimeMid" and "FormationSpeedMPH" of the current season race (the formation
// speed also from "DefaultScoring"), the lap length and the road-course flag.
TEST_F(StewardCautionTest, PitOpenMarginFromTheRacesMidTimeAndFormationSpeed) {
  struct Case {
    const char* name;
    const char* scoring;  // "DefaultScoring" keys
    const char* race;     // the season race's keys
    float lap;
    bool roadCourse;
    float margin;
  };
  constexpr float kMph = 0.44704f;
  const Case cases[] = {
      {"no mid time: the floor", "", "", kLap, false, 200.0f},
      {"a short mid time: the floor", "", "AIRaceTimeMid=5\nFormationSpeedMPH=50\n", kLap, false, 200.0f},
      {"between", "", "AIRaceTimeMid=20\nFormationSpeedMPH=50\n", kLap, false, 20.0f * 50.0f * kMph * 1.25f},
      {"the scoring's formation speed", "FormationSpeedMPH=60\n", "AIRaceTimeMid=20\n", kLap, false,
       20.0f * 60.0f * kMph * 1.25f},
      {"the race's formation speed over the scoring's", "FormationSpeedMPH=60\n", "AIRaceTimeMid=20\nFormationSpeedMPH=40\n",
       kLap, false, 20.0f * 40.0f * kMph * 1.25f},
      {"without a formation speed the default 22.22 m/s", "", "AIRaceTimeMid=20\n", kLap, false,
       20.0f * 22.222221f * 1.25f},
      {"a long mid time on an oval: 0.75 lap", "", "AIRaceTimeMid=60\nFormationSpeedMPH=50\n", kLap, false, 0.75f * kLap},
      {"the demo's mid time on an oval: below the cap", "", "AIRaceTimeMid=32.5\nFormationSpeedMPH=50\n", kLap, false,
       32.5f * 50.0f * kMph * 1.25f},
      {"the demo's mid time on a road course: 0.6 lap", "", "AIRaceTimeMid=32.5\nFormationSpeedMPH=50\n", kLap, true,
       0.6f * kLap},
      {"between on a road course", "", "AIRaceTimeMid=20\nFormationSpeedMPH=50\n", kLap, true,
       20.0f * 50.0f * kMph * 1.25f},
      {"a lap too short for the floor: the cap holds", "", "AIRaceTimeMid=5\n", 200.0f, false, 150.0f},
      {"a negative mid time counts as none", "", "AIRaceTimeMid=-40\n", kLap, false, 200.0f},
  };
  Steward& steward = GetSteward();
  const std::string track = GetPlayerFile().GetCurrentTrackName();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetGameDatabase().Clear();
    const std::string text = std::string("DefaultScoring\n{\n") + c.scoring + "}\nSeasonRaces\n{\n  " + track +
                             "\n  {\n" + c.race + "  }\n}\n";
    ASSERT_TRUE(GetGameDatabase().LoadText(text.c_str(), "test.gdb"));
    steward.Restart();
    steward.SetRoadCourse(c.roadCourse);
    GetAIDatabase().SetTrackValues(c.lap, GetAIDatabase().GetWaypointCount());
    EXPECT_NEAR(steward.GetPitOpenMargin(), c.margin, 0.01f);
  }
  GetGameDatabase().Clear();
  steward.Restart();
}

// A car that ended the last session on pit road (its flag is cleared only as it leaves pit
// road) starts the next one off it: otherwise it never joined a caution's line-up and never
// brought a yellow until it next drove pit road.
TEST_F(StewardCautionTest, EverySessionStartsWithNoCarOnPitRoad) {
  DynMan& dyn = GetDynMan();
  for (int id : {0, 2, DynMan::kPaceCarSlot}) dyn.GetSlotById(id)->GetVehicle().SetPitLaneFlag(1);
  GetSteward().Restart();
  for (int id = 0; id < DynMan::kSlots; ++id) EXPECT_EQ(dyn.GetSlotById(id)->GetVehicle().GetPitLaneFlag(), 0) << id;
}

TEST_F(StewardCautionTest, EveryPaceCarLapUnderCautionLowersEveryCounter) {
  GetSteward().SetCautionPhase(2, -1);
  PaceCar& pace = GetPaceCar();
  pace.Deploy(true);
  for (int i = 0; i < 4; ++i) Status(i).SetLapsBehindPace(2);
  for (int lap = 0; lap < 2; ++lap) {
    for (int line : {1, 2, 0}) pace.OnLineCrossing(line);
  }
  GetSecondRaceEventQueue().ProcessAll();
  EXPECT_EQ(pace.GetLapCount(), 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Status(i).GetLapsBehindPace(), 0) << i;
  // Asked to pit, it leaves the track at its next finish-line crossing.
  pace.SendToPits();
  pace.OnLineCrossing(1);
  pace.OnLineCrossing(2);
  EXPECT_TRUE(pace.IsDeployed());
  pace.OnLineCrossing(0);
  EXPECT_FALSE(pace.IsDeployed());
  // Under green a crossing only notes its line.
  GetSteward().SetCautionPhase(0, -1);
  pace.Deploy(false);
  for (int line : {1, 2, 0}) pace.OnLineCrossing(line);
  GetSecondRaceEventQueue().ProcessAll();
  EXPECT_EQ(pace.GetLapCount(), 0);
}

// A caution in any of its phases when the leader takes the checkered flag ends with the
// finish: the next frames leave no caution phase, keep the session at the flag without a
// green message, and send the pace car in; no new caution starts after the flag.
TEST_F(StewardCautionTest, ACautionRunningIntoTheFinishEndsWithIt) {
  Steward& steward = GetSteward();
  for (int phase : {1, 2, 3, 4, 6, 7}) {
    SCOPED_TRACE(phase);
    SetUpRace(std::vector<int>(4, kModeSimplified));
    steward.SetCautionPhase(phase, -1);
    GetPaceCar().Deploy();
    ASSERT_TRUE(GetPaceCar().IsDeployed());
    Status(0).laps = kRaceLaps;
    Status(0).Finish();
    GetGame().SetSessionPhase(race::kPhaseCheckered);
    GetMessageLog().Clear();
    steward.Step();
    steward.Step();
    EXPECT_EQ(steward.GetCautionPhase(), 0);
    EXPECT_EQ(GetGame().GetSessionPhase(), race::kPhaseCheckered);
    EXPECT_FALSE(Shown("Green Flag: Resume Normal Racing"));
    EXPECT_TRUE(GetPaceCar().IsPitRequested());
    steward.RequestCaution("Debris");
    EXPECT_EQ(steward.GetCautionPhase(), 0);
    GetPaceCar().SetDeployed(false);
  }
}

}  // namespace

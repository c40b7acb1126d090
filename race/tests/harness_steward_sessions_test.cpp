// Race control's session clock in whole harness sessions: a practice from its start to the
// end of its "Duration" with the pit light and a red flag holding the clock, a testing day
// green at once, and the reconnaissance laps before a race. One standing car keeps each
// frame cheap; the frames are long (the clock's rules read no car).
#include <gtest/gtest.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "frontend/toolkit/options.h"
#include "player/plrfile.h"
#include "presentation/camera_cinematic.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/tests/race_control_plan.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "shell/vidman.h"
#include "tests/harness/private_installation.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"

namespace {

using harness::HarnessOptions;
using harness::RaceHarness;
using harness::SessionPlan;

constexpr int kPracticeTwo = 2;
constexpr float kSessionStart = 5.0f;

HarnessOptions LongFrames() {
  HarnessOptions o;
  o.frameStep = 0.25;
  return o;
}

SessionPlan OneCar(int session) {
  SessionPlan plan{{kModeSimplified}};
  plan.sessionType = session;
  plan.raceControl = true;
  return plan;
}

// A race of one car with or without reconnaissance laps, the walkthrough as given and no
// formation lap, in frames of half a second (the longest the game's frame clock takes).
SessionPlan ReconnaissancePlan(bool walkthrough, bool reconnaissance = true) {
  SessionPlan plan = OneCar(race::kRace);
  plan.beforeInit = [walkthrough, reconnaissance] {
    PlayerFile& p = GetPlayerFile();
    p.raceConditions.reconnaissance[0].Set(reconnaissance ? 1 : 0);
    p.raceConditions.gridWalkthrough[0].Set(walkthrough ? 1 : 0);
    p.raceConditions.formationLap[0].Set(0);
  };
  return plan;
}

HarnessOptions HalfSecondFrames() {
  HarnessOptions o;
  o.frameStep = 0.5;
  return o;
}

// Frames until the session phase is `phase` or `seconds` of game time have passed; the
// session time at which it was first seen (race::kNever when not).
float RunUntilPhase(RaceHarness& h, int phase, double seconds) {
  const double end = GetVidMan().GetGameTime() + seconds;
  h.RunWhile([&] { return GetGame().GetSessionPhase() != phase && GetVidMan().GetGameTime() < end; });
  return GetGame().GetSessionPhase() == phase ? race::Now() : race::kNever;
}

TEST(HarnessStewardSessions, PracticeRunsFromItsStartToItsDurationAndARedFlagHoldsTheClock) {
  RaceHarness h(LongFrames());
  ASSERT_TRUE(h.Start());
  SessionPlan plan = OneCar(kPracticeTwo);
  plan.beforeInit = [] {
    // A one-minute second practice: the demo's race entry names no duration for it.
    RecordNode* races = GetGameDatabase().Find("SeasonRaces");
    RecordNode* oval = races != nullptr ? races->FindChild("Oval") : nullptr;
    ASSERT_NE(oval, nullptr);
    ASSERT_EQ(oval->FindChild("Practice2Duration"), nullptr);
    GetGameDatabase().LoadText("Practice2Duration = 1\n", "test", oval);
  };
  ASSERT_TRUE(h.BeginSession(plan));
  Steward& steward = GetSteward();
  EXPECT_EQ(GetGame().GetSessionPhase(), race::kPhaseBefore);
  EXPECT_EQ(steward.GetStartTime(), kSessionStart);
  EXPECT_EQ(steward.GetEndTime(), kSessionStart + 60.0f);
  EXPECT_EQ(steward.GetRaceLength(), 2147483647) << "no lap limit";
  EXPECT_EQ(steward.GetPitLight(1).GetState(), Steward::kPitClosed);
  EXPECT_TRUE(race_control_plan::ShowsItsState(steward.GetPitLight(1)));
  // The pit light opens with the session.
  const float green = RunUntilPhase(h, race::kPhaseGreen, 20.0);
  EXPECT_NEAR(green, kSessionStart, 0.3f);
  EXPECT_EQ(steward.GetPitLight(1).GetState(), Steward::kPitOpen);
  EXPECT_TRUE(race_control_plan::ShowsItsState(steward.GetPitLight(1)));
  // Ten seconds of red flag move the end by the time they lasted.
  h.RunFrames(40);
  const float endBefore = steward.GetEndTime();
  GetGame().SetSessionPhase(race::kPhaseRed);
  h.RunFrames(40);
  GetGame().SetSessionPhase(race::kPhaseGreen);
  EXPECT_NEAR(steward.GetEndTime(), endBefore + 10.0f, 0.3f);
  const float checkered = RunUntilPhase(h, race::kPhaseCheckered, 120.0);
  EXPECT_NEAR(checkered, kSessionStart + 70.0f, 0.3f);
  EXPECT_EQ(steward.GetPitLight(1).GetState(), Steward::kPitClosed);
  EXPECT_TRUE(race_control_plan::ShowsItsState(steward.GetPitLight(1)));
  h.EndSession();
  h.Finish();
}

// Without a lap limit a practice runs for its "Duration" in minutes from the database (the
// demo's first practice: 30) or, without one, an hour; the flag falls that long after the
// session's start at 5 s. Half-second frames.
TEST(HarnessStewardSessions, PracticeEndsAfterItsDurationOrAnHour) {
  RaceHarness h(HalfSecondFrames());
  ASSERT_TRUE(h.Start());
  for (const auto& [session, end] : {std::pair{1, 1805.0f}, std::pair{kPracticeTwo, 3605.0f}}) {
    SCOPED_TRACE(session);
    ASSERT_TRUE(h.BeginSession(OneCar(session)));
    EXPECT_EQ(GetSteward().GetEndTime(), end);
    EXPECT_EQ(GetSteward().GetRaceLength(), 2147483647) << "no lap limit";
    EXPECT_NEAR(RunUntilPhase(h, race::kPhaseCheckered, end + 60.0), end, 0.6f);
    h.EndSession();
  }
  h.Finish();
}

TEST(HarnessStewardSessions, ATestingDayIsGreenAtOnce) {
  RaceHarness h(LongFrames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(OneCar(race::kTesting)));
  EXPECT_EQ(GetGame().GetSessionPhase(), race::kPhaseGreen);
  EXPECT_EQ(GetSteward().GetPitLight(1).GetState(), Steward::kPitOpen);
  EXPECT_EQ(GetSteward().GetEndTime(), race::kNever);
  h.RunFrames(20);
  EXPECT_EQ(GetGame().GetSessionPhase(), race::kPhaseGreen);
  h.EndSession();
  h.Finish();
}

// The reconnaissance laps: open from 5 s with the pit light, which closes 900 s after that;
// the race moves on at 1800 s (its end time, checked as set; a test's frames stop at the
// light).
TEST(HarnessStewardSessions, ReconnaissanceLapsBeforeTheRace) {
  RaceHarness h(HalfSecondFrames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(ReconnaissancePlan(false)));
  Steward& steward = GetSteward();
  EXPECT_EQ(GetGame().GetSessionPhase(), race::kPhaseBefore);
  EXPECT_EQ(steward.GetEndTime(), 1800.0f);
  EXPECT_NEAR(RunUntilPhase(h, race::kPhaseReconnaissance, 20.0), kSessionStart, 0.6f);
  EXPECT_EQ(steward.GetPitLight(1).GetState(), Steward::kPitOpen);
  const double end = GetVidMan().GetGameTime() + 1000.0;
  h.RunWhile([&] { return steward.GetPitLight(1).GetState() == Steward::kPitOpen && GetVidMan().GetGameTime() < end; });
  EXPECT_EQ(steward.GetPitLight(1).GetState(), Steward::kPitClosed);
  EXPECT_NEAR(race::Now(), kSessionStart + 900.0f, 0.6f);
  EXPECT_EQ(GetGame().GetSessionPhase(), race::kPhaseReconnaissance);
  h.EndSession();
  h.Finish();
}

// Reconnaissance laps with the grid walkthrough: the laps end at 1500 s and the walkthrough
// takes the last 300 s up to 1800 s (the walk's show ending sooner does not cut it short
// after reconnaissance laps); then the countdown.
TEST(HarnessStewardSessions, ReconnaissanceLapsThenTheWalkthrough) {
  RaceHarness h(HalfSecondFrames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(ReconnaissancePlan(true)));
  EXPECT_EQ(GetGame().GetSessionPhase(), race::kPhaseBefore);
  EXPECT_EQ(GetSteward().GetEndTime(), 1500.0f);
  EXPECT_NEAR(RunUntilPhase(h, race::kPhaseReconnaissance, 20.0), 5.0f, 0.6f);
  EXPECT_NEAR(RunUntilPhase(h, race::kPhaseWalkthrough, 1600.0), 1500.0f, 0.6f);
  EXPECT_EQ(GetSteward().GetEndTime(), 1800.0f);
  EXPECT_NEAR(RunUntilPhase(h, race::kPhaseCountdown, 400.0), 1800.0f, 0.6f);
  h.EndSession();
  h.Finish();
}

// "Grid Walkthrough" alone in a scene without a pre-race show (no script file beside it): the
// race begins in its walkthrough and holds it its whole 300 s, as nothing ends it sooner;
// then the countdown. (With the demo's show its end moves the race on: the pre-race show
// harness runs that.)
TEST(HarnessStewardSessions, AWalkthroughWithoutAShowLastsItsFiveMinutes) {
  harness::PrivateInstallation install;
  ASSERT_TRUE(install.Ok());
  ASSERT_EQ(std::remove(install.Path("Tracks/Oval/Oval.cin").c_str()), 0);
  HarnessOptions options = HalfSecondFrames();
  options.installation = install.Root();
  RaceHarness h(options);
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(ReconnaissancePlan(true, false)));
  EXPECT_EQ(GetGame().GetSessionPhase(), race::kPhaseWalkthrough);
  EXPECT_EQ(GetSteward().GetEndTime(), 300.0f);
  h.RunFrames(2);
  EXPECT_EQ(GetCinematicPlayer().GetState(), CinematicPlayer::kIdle) << "no show chosen";
  EXPECT_NEAR(RunUntilPhase(h, race::kPhaseCountdown, 400.0), 300.0f, 0.6f);
  h.EndSession();
  h.Finish();
}

}  // namespace

namespace {

// "Restart Race" asks the front end for a restart confirmation in a race under way only.
TEST(StewardRestartControl, AsksInARaceUnderWayOnly) {
  const auto at = [](int phase) {
    Steward::RestartControlState s;
    s.pressed = true;
    s.session = race::kRace;
    s.phase = phase;
    return s;
  };
  struct Case {
    const char* name;
    Steward::RestartControlState state;
    bool asks;
  };
  std::vector<Case> cases = {
      {"green", at(race::kPhaseGreen), true},
      {"formation", at(race::kPhaseFormation), true},
      {"checkered", at(race::kPhaseCheckered), true},
      {"countdown", at(race::kPhaseCountdown), false},
      {"walkthrough", at(race::kPhaseWalkthrough), false},
  };
  const auto with = [&](const char* name, auto change) {
    Steward::RestartControlState s = at(race::kPhaseGreen);
    change(s);
    cases.push_back({name, s, false});
  };
  with("not pressed", [](auto& s) { s.pressed = false; });
  with("a network game", [](auto& s) { s.networkGame = true; });
  with("a client", [](auto& s) { s.authoritative = false; });
  with("replay playback", [](auto& s) { s.playingBack = true; });
  with("a request stands", [](auto& s) { s.requestStanding = true; });
  with("in the monitor", [](auto& s) { s.monitor = true; });
  with("qualifying", [](auto& s) { s.session = race::kQualifying; });
  for (const Case& c : cases) EXPECT_EQ(Steward::RestartControlAsks(c.state), c.asks) << c.name;
}

// The control's key in a green race reaches the front end's restart request, once.
TEST(HarnessStewardSessions, RestartRaceInAGreenRaceAsksForTheRestart) {
  RaceHarness h(HalfSecondFrames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(ReconnaissancePlan(false, false)));
  ASSERT_NE(RunUntilPhase(h, race::kPhaseGreen, 60.0), race::kNever);
  Options& options = GetOptions();
  EXPECT_FALSE(options.IsRestartRequested());
  constexpr int kRestartKey = 17;  // the control's default key
  h.RunFrames(1, [](RaceHarness& g) {
    g.PressKey(kRestartKey);
    return RaceHarness::kGoOn;
  });
  h.RunFrames(1);
  EXPECT_TRUE(options.IsRestartRequested());
  options.Restart();
  h.EndSession();
  h.Finish();
}

}  // namespace

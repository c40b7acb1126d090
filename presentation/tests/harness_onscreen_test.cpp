// The in-race display in the headless race harness on the demo oval (recording device): the
// icon strip through a ten-lap race of scripted computer cars (follow and yellow on the pace
// lap, green with pit road open, low fuel while the viewed car's tank is nearly dry, white on
// the leader's last lap, the checkered flag at the end), and a client whose link drops
// seeing "Connection lost" once.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "frontend/toolkit/options.h"
#include "net/netcomm.h"
#include "player/plrfile.h"
#include "presentation/icon_strip.h"
#include "presentation/onscreen.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/tests/race_control_plan.h"
#include "shell/game.h"
#include "shell/message_log.h"
#include "shell/vidman.h"
#include "tests/harness/race_harness.h"
#include "tests/harness/scripted_field.h"
#include "tools/lib/track_description.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::HarnessOptions;
using harness::RaceHarness;
using harness::SessionPlan;

constexpr int kScanSpace = 57;
constexpr int kLaps = 10;

// Two field ticks per frame, as the race-control harness races run.
HarnessOptions RaceFrames() {
  HarnessOptions o;
  o.frameStep = 1.0 / 20.0;
  o.seed = 7;
  return o;
}

using race_control_plan::RunUntil;

// The icons the strip shows now, slot by slot (kIconNone for a hidden slot).
std::vector<int> ShownIcons() {
  std::vector<int> icons;
  const IconStrip& strip = GetOnScreen().GetIconStrip();
  for (int i = 0; i < IconStrip::kSlots; ++i) icons.push_back(strip.Slot(i).shown ? strip.Slot(i).icon : kIconNone);
  return icons;
}

TEST(HarnessOnScreen, TheIconStripFollowsATenLapRace) {
  RaceHarness h(RaceFrames());
  ASSERT_TRUE(h.Start());
  SessionPlan plan = race_control_plan::TenCarRace(kLaps);
  plan.beforeInit = [base = plan.beforeInit] {
    base();
    // The script drives on through a caution; no incident brings one out here.
    GetPlayerFile().raceConditions.flagRules[0].Set(1);
    GetPlayerFile().game.showRaceStatusTabs.Set(1);
  };
  ASSERT_TRUE(h.BeginSession(plan));
  Game& game = GetGame();
  Steward& steward = GetSteward();
  DynMan& dyn = GetDynMan();
  ASSERT_NE(dyn.GetViewedSlot(), nullptr);

  // The front end's popups step with every display frame: the quit confirmation's grows
  // while it stands and shrinks away after.
  Options& options = GetOptions();
  options.SetQuitState(Options::kQuitConfirm);
  h.RunFrames(2);  // the display's update reads the real time of the frame before
  EXPECT_GT(options.GetQuitPopupScale(), 0.0f);
  options.SetQuitState(Options::kQuitNone);
  h.RunFrames(30);
  EXPECT_EQ(options.GetQuitPopupScale(), 0.0f);

  // The pace lap: the yellow, pit road open and "follow the car ahead".
  RunUntil(h, 20.0, [&] { return game.GetSessionPhase() == race::kPhaseFormation; });
  ASSERT_EQ(game.GetSessionPhase(), race::kPhaseFormation);
  h.RunFrames(5);
  {
    const std::vector<int> icons = ShownIcons();
    EXPECT_EQ(icons[0], kIconFlagYellow);
    EXPECT_EQ(icons[3], kIconPitOpen);
    EXPECT_EQ(icons[4], kIconNone);
    EXPECT_EQ(icons[5], kIconFollow);
  }
  h.RunFrames(1, [](RaceHarness& g) {
    g.PressKey(kScanSpace);
    return RaceHarness::kGoOn;
  });
  h.RunFrames(2);
  ASSERT_EQ(game.GetSessionPhase(), race::kPhaseGreen);

  const track::TrackDescription track;
  harness::ScriptedField field(track, race_control_plan::kCars);
  Vehicle& viewed = dyn.GetViewedSlot()->GetVehicle();
  const float fullTank = viewed.GetFuel();
  const float lowFuel = 1.2f / viewed.GetLapsPerFuelUnit();
  ASSERT_GT(viewed.GetLapsPerFuelUnit(), 0.0f);
  ASSERT_GT(fullTank, lowFuel);

  // What each frame showed, by the race's stage.
  std::set<int> greenIcons[IconStrip::kSlots], lastLapIcons[IconStrip::kSlots];
  bool lowFuelShown = false, lowFuelAfterRefill = false;
  int refillFrame = -1;
  const auto drive = [&](RaceHarness& g) {
    field.Drive(g.GetFrameStep());
    const float since = race::Now() - steward.GetGreenTime();
    // Thirty seconds into the race the viewed car's tank runs nearly dry for two seconds.
    if (since >= 30.0f && since < 32.0f) viewed.SetFuel(lowFuel);
    if (since >= 32.0f && refillFrame < 0) {
      viewed.SetFuel(fullTank);
      refillFrame = g.GetFrame();
    }
    const std::vector<int> icons = ShownIcons();
    if (since >= 31.0f && since < 32.0f) lowFuelShown = lowFuelShown || icons[4] == kIconLowFuel;
    if (refillFrame >= 0 && g.GetFrame() > refillFrame + 1) lowFuelAfterRefill |= icons[4] == kIconLowFuel;
    if (game.GetSessionPhase() == race::kPhaseGreen && since > 3.0f) {
      VehicleSlot* leader = dyn.GetSlotById(steward.GetVehicleAtPlace(0));
      const bool lastLap = leader != nullptr && leader->GetStatus().laps >= kLaps - 1;
      for (int i = 0; i < IconStrip::kSlots; ++i) (lastLap ? lastLapIcons : greenIcons)[i].insert(icons[i]);
    }
    return RaceHarness::kGoOn;
  };
  RunUntil(h, 480.0, [&] { return steward.AllCarsFinished(); }, drive);
  ASSERT_EQ(game.GetSessionPhase(), race::kPhaseCheckered);
  h.RunFrames(5);

  // Under green: the green flag alone in the session's slot, the car's own status hidden
  // (it is green too), pit road open and nothing to follow.
  EXPECT_EQ(greenIcons[0], std::set<int>{kIconFlagGreen});
  EXPECT_EQ(greenIcons[1], std::set<int>{kIconNone});
  EXPECT_EQ(greenIcons[3], std::set<int>{kIconPitOpen});
  EXPECT_EQ(greenIcons[5], std::set<int>{kIconNone});
  EXPECT_TRUE(lowFuelShown);
  EXPECT_FALSE(lowFuelAfterRefill);
  // The leader's last lap: the white flag beside the green one.
  EXPECT_TRUE(lastLapIcons[1].count(kIconFlagWhite)) << "no white flag on the last lap";
  EXPECT_EQ(lastLapIcons[0], std::set<int>{kIconFlagGreen});
  // The end: the checkered flag.
  EXPECT_EQ(ShownIcons()[0], kIconFlagCheck);
  h.EndSession();
  h.Finish();
}

// Seconds left of the live "Connection lost" line, -1 when none shows.
float ConnectionLostLine() {
  const MessageLine* line = GetMessageLog().FindLine("Connection lost");
  return line != nullptr && line->IsLive() ? line->remaining : -1.0f;
}

TEST(HarnessOnScreen, AClientWhoseLinkDropsSeesConnectionLostOnce) {
  HarnessOptions options;
  options.frameStep = 1.0 / 30.0;
  RaceHarness h(options);
  ASSERT_TRUE(h.Start());
  SessionPlan plan{{kModeSimplified, kModeSimplified, kModeSimplified}};
  plan.sessionType = race::kRace;
  plan.sessionPhase = race::kPhaseGreen;
  plan.beforeInit = [] { GetNetComm().SetRoleForTest(true, false, false); };
  ASSERT_TRUE(h.BeginSession(plan));
  ASSERT_EQ(GetNetComm().GetMode(), 3);
  h.RunSeconds(2.0);
  EXPECT_LT(ConnectionLostLine(), 0.0f);

  NetComm::LinkState lost;
  lost.activePlayers = 2;
  lost.connectionLost = true;
  GetNetComm().SetLinkStateForTest(lost);
  h.RunFrames(1);
  const float first = ConnectionLostLine();
  EXPECT_GT(first, MessageLog::kLifetime - 0.1f);
  // Never renewed while the link stays gone: the line runs out and does not come back.
  h.RunSeconds(3.0);
  EXPECT_NEAR(ConnectionLostLine(), first - 3.0f, 0.1f);
  h.RunSeconds(3.0);
  EXPECT_LT(ConnectionLostLine(), 0.0f);
  h.RunSeconds(2.0);
  EXPECT_LT(ConnectionLostLine(), 0.0f);

  GetNetComm().SetLinkStateForTest(NetComm::LinkState{});
  GetNetComm().SetRoleForTest(false, false, false);
  h.EndSession();
  h.Finish();
}

}  // namespace

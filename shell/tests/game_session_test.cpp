/*
 * Checks how Game reacts to changes of session, session phase and pause. The fixture's tests put a
 * recording object behind the GameSessionCalls interface, so each change can be compared with the
 * exact sequence of operations it triggers. Tables of cases drive the session and phase tests:
 * settings first, then the starting state, then a cleared record, then the change under test. The
 * last test leaves the default operations in place and reads the results off real vehicle slots.
 * Message log, dictionary, player profile and DynMan are reached through global getters, so the
 * tests reset what they touch.
 */
#include "shell/game_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/plrfile.h"
#include "shell/dictionary.h"
#include "shell/game.h"
#include "shell/message_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using Calls = std::vector<std::string>;

// Answers the questions as set up and records every operation by name.
class RecordingCalls : public GameSessionCalls {
 public:
  bool network = false;
  bool host = false;
  int gameMode = 1;
  bool player = true;
  Calls calls;

  bool IsNetworkGame() override { return network; }
  bool IsHost() override { return host; }
  int GetGameMode() override { return gameMode; }
  bool HasPlayerVehicle() override { return player; }
  // The operations only note their names and move no car, so a test sees which ones ran and in
  // what order, but not their effect.
  void KeepPlacesAsStart() override { calls.push_back("KeepPlacesAsStart"); }
  void RestoreStartPlaces() override { calls.push_back("RestoreStartPlaces"); }
  void HostPlaceCarsForRace() override { calls.push_back("HostPlaceCarsForRace"); }
  void ApplyServerQualifyOrder() override { calls.push_back("ApplyServerQualifyOrder"); }
  void AssignGarageIndices() override { calls.push_back("AssignGarageIndices"); }
  void ClearGarageIndices() override { calls.push_back("ClearGarageIndices"); }
  void AssignPitStalls() override { calls.push_back("AssignPitStalls"); }
  void AssignPlacesFromGrid() override { calls.push_back("AssignPlacesFromGrid"); }
  void ComputeSeasonStandings() override { calls.push_back("ComputeSeasonStandings"); }
  void MoveCarsToStart() override { calls.push_back("MoveCarsToStart"); }
  void ResetStewardForPhase() override { calls.push_back("ResetStewardForPhase"); }
  void StartPaceLap() override { calls.push_back("StartPaceLap"); }
  void StartPlayerRules() override { calls.push_back("StartPlayerRules"); }
};

class GameSessionTest : public ::testing::Test {
 protected:
  // The recorder has to be installed before the first session change, or the default operations
  // would run on the global vehicle list. The detail of 3 matches the level of the messages these
  // tests log and look up.
  void SetUp() override {
    game_.SetSessionCalls(&recorder_);
    GetMessageLog().Clear();
    GetPlayerFile().game.messageCenterDetail.Set(3);
  }
  // One test adds a translation for PAUSED and each SetSession writes the profile, so both would
  // otherwise leak into later tests.
  void TearDown() override {
    GetMessageLog().Clear();
    GetDictionary().Clear();
    GetPlayerFile().game.raceSession.Reset();
  }

  Game game_;
  RecordingCalls recorder_;
};

TEST_F(GameSessionTest, SessionChangesPlaceTheCars) {
  // The failure message prints this as a number: 0 single player, 1 host, 2 client.
  enum Net { kSingle, kHost, kClient };
  struct Case {
    Net net;
    int from;
    int to;
    int gameMode;
    int phase;
    Calls calls;
  };
  // The tail shared by the network race rows; what differs is who places the cars before it.
  const Calls race = {"RestoreStartPlaces", "AssignGarageIndices", "AssignPitStalls"};
  // Takes the first list by value, so the shared tail stays unchanged. For a client, one call plus
  // the three of the tail gives four.
  auto with = [](Calls first, const Calls& rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
  };
  // Order matters in these lists: a host going 5 to 7 keeps the qualifying places before
  // RestoreStartPlaces reads them back. The row 4 to 4 shows that setting the same session again
  // still acts.
  const Case cases[] = {
      // Single player: practice 2..4 and qualifying after practice 4 take the grid order.
      {kSingle, 1, 2, 1, kPhaseSetup, {"AssignPlacesFromGrid"}},
      {kSingle, 0, 3, 1, kPhaseSetup, {"AssignPlacesFromGrid"}},
      {kSingle, 3, 4, 1, kPhaseSetup, {"AssignPlacesFromGrid"}},
      {kSingle, 4, 4, 1, kPhaseSetup, {"AssignPlacesFromGrid"}},
      {kSingle, 4, 5, 1, kPhaseSetup, {"AssignPlacesFromGrid"}},
      {kSingle, 1, 5, 1, kPhaseSetup, {}},
      {kSingle, 0, 1, 1, kPhaseSetup, {}},
      // Qualifying to warm-up keeps the qualifying order; the championship records it.
      {kSingle, 5, 6, 1, kPhaseSetup, {"KeepPlacesAsStart", "AssignGarageIndices", "AssignPitStalls"}},
      {kSingle, 5, 6, 4, kPhaseSetup,
       {"KeepPlacesAsStart", "AssignGarageIndices", "AssignPitStalls", "ComputeSeasonStandings"}},
      {kSingle, 5, 6, 8, kPhaseSetup, {"KeepPlacesAsStart", "AssignGarageIndices", "AssignPitStalls"}},
      // Warm-up to race goes back to the start places with fresh garage indices.
      {kSingle, 6, 7, 1, kPhaseSetup, {"RestoreStartPlaces", "ClearGarageIndices", "AssignGarageIndices"}},
      {kSingle, 5, 7, 1, kPhaseSetup, {}},
      {kSingle, 7, 8, 1, kPhaseSetup, {}},
      // Network: the host keeps the qualifying order; the race is placed by host or server.
      {kHost, 5, 6, 4, kPhaseSetup, {"KeepPlacesAsStart"}},
      {kHost, 5, 7, 1, kPhaseSetup, with({"KeepPlacesAsStart", "HostPlaceCarsForRace"}, race)},
      {kHost, 6, 7, 1, kPhaseFrame, with({"HostPlaceCarsForRace"}, race)},
      {kHost, 1, 2, 1, kPhaseSetup, {}},
      {kClient, 5, 7, 1, kPhaseSetup, with({"ApplyServerQualifyOrder"}, race)},
      {kClient, 5, 6, 1, kPhaseSetup, {}},
      {kClient, 6, 7, 1, kPhaseFrame, with({"ApplyServerQualifyOrder"}, race)},
  };
  for (const Case& c : cases) {
    // A client is the case where network is true and host is false.
    recorder_.network = c.net != kSingle;
    recorder_.host = c.net == kHost;
    recorder_.gameMode = c.gameMode;
    // Entering the starting session may trigger operations of its own, so the record is cleared
    // afterwards and holds only what the change to the target session causes.
    game_.SetSession(c.from);
    recorder_.calls.clear();
    game_.SetPhase(c.phase);
    game_.SetSession(c.to);
    EXPECT_EQ(recorder_.calls, c.calls) << "net " << c.net << ": " << c.from << " -> " << c.to << " mode "
                                        << c.gameMode;
    EXPECT_EQ(game_.GetSession(), c.to);
    EXPECT_EQ(GetPlayerFile().game.raceSession.Get(), c.to);
  }
}

// Only the copy in the profile is limited to 0..8: 12 is stored as 8 and -2 as 0, while the game
// itself goes on reporting 12.
TEST_F(GameSessionTest, ProfileSessionIsClampedToItsBounds) {
  game_.SetSession(12);
  EXPECT_EQ(game_.GetSession(), 12);
  EXPECT_EQ(GetPlayerFile().game.raceSession.Get(), 8);
  game_.SetSession(-2);
  EXPECT_EQ(GetPlayerFile().game.raceSession.Get(), 0);
}

TEST_F(GameSessionTest, SessionPhasesActOnlyDuringTheFrameLoop) {
  struct Case {
    int phase;
    int n;
    Calls calls;
    bool paceMessage;
    bool player;
  };
  // The two frame rows with phase 5 differ only in the player's car: without one, StartPlayerRules
  // is left out. The restart rows repeat 3 and 5, which do act in the frame loop, to show that
  // they are ignored outside it.
  const Case cases[] = {
      {kPhaseFrame, 0, {"MoveCarsToStart", "ResetStewardForPhase"}, false, true},
      {kPhaseFrame, 1, {}, false, true},
      {kPhaseFrame, 2, {"MoveCarsToStart", "ResetStewardForPhase"}, false, true},
      {kPhaseFrame, 3, {"StartPaceLap"}, true, true},
      {kPhaseFrame, 4, {"MoveCarsToStart", "ResetStewardForPhase"}, false, true},
      {kPhaseFrame, 5, {"ResetStewardForPhase", "StartPlayerRules"}, false, true},
      {kPhaseFrame, 5, {"ResetStewardForPhase"}, false, false},
      {kPhaseFrame, 6, {}, false, true},
      {kPhaseFrame, 9, {}, false, true},
      {kPhaseRestart, 3, {}, false, true},
      {kPhaseInit, 0, {}, false, true},
      {kPhaseRestart, 5, {}, false, true},
  };
  for (const Case& c : cases) {
    // Without this, the line logged by the row with phase 3 would still be found in the row with
    // phase 4.
    GetMessageLog().Clear();
    game_.SetPhase(kPhaseSetup);
    // Setting an unchanged session phase does nothing, so the second of two neighbouring rows with
    // 5 would record no calls without this step.
    game_.SetSessionPhase(-1);  // a different phase to start from
    recorder_.calls.clear();
    recorder_.player = c.player;
    game_.SetPhase(c.phase);
    game_.SetSessionPhase(c.n);
    EXPECT_EQ(game_.GetSessionPhase(), c.n);
    EXPECT_EQ(recorder_.calls, c.calls) << "phase " << c.phase << " n " << c.n;
    const MessageLine* pace = GetMessageLog().FindLine("Beginning Pace Lap");
    EXPECT_EQ(pace != nullptr, c.paceMessage) << "n " << c.n;
    // EXPECT_EQ carries on after a failure, so a missing line must not be dereferenced here.
    if (pace != nullptr) {
      EXPECT_EQ(pace->level, 3);
      EXPECT_EQ(pace->colour, MessageLog::kWhite);
    }
  }

  // The same phase twice: nothing the second time.
  game_.SetPhase(kPhaseFrame);
  // The table ends on session phase 5, so this first 0 is a real change and the second one is the
  // repeat.
  game_.SetSessionPhase(0);
  recorder_.calls.clear();
  game_.SetSessionPhase(0);
  EXPECT_TRUE(recorder_.calls.empty());
}

TEST_F(GameSessionTest, ClearingPauseRemovesThePausedLines) {
  // Without a translation the key itself is the line.
  game_.SetPaused(1);
  EXPECT_TRUE(game_.IsPaused());
  GetMessageLog().AddMessage("PAUSED", 3);
  GetMessageLog().AddMessage("Screen Saved", 3);
  // Setting pause again leaves the line alone; only clearing it removes the line.
  game_.SetPaused(1);
  EXPECT_NE(GetMessageLog().FindLine("PAUSED"), nullptr);
  game_.SetPaused(0);
  EXPECT_FALSE(game_.IsPaused());
  EXPECT_EQ(GetMessageLog().FindLine("PAUSED"), nullptr);
  EXPECT_NE(GetMessageLog().FindLine("Screen Saved"), nullptr);

  // With one, the translated line goes.
  ASSERT_EQ(GetDictionary().Add("PAUSED", "En pause"), 0);
  GetMessageLog().AddMessage("En pause", 3);
  GetMessageLog().AddMessage("PAUSED", 3);
  // The game is already unpaused here, yet the line is still removed. The lookup now yields the
  // translation, so the untranslated PAUSED stays.
  game_.SetPaused(0);
  EXPECT_EQ(GetMessageLog().FindLine("En pause"), nullptr);
  EXPECT_NE(GetMessageLog().FindLine("PAUSED"), nullptr);
}

// The managers' own operations reach every car in DynMan's in-use list.
TEST(GameSessionManagers, DefaultCallsWalkEveryCar) {
  DynMan& dyn = GetDynMan();
  dyn.ResetSlots();
  // Any mode other than kModeUnused puts a slot in use, so BuildVehicleList finds three cars.
  for (int i = 0; i < 3; ++i) dyn.GetSlotById(i)->GetVehicle().SetControlMode(i == 1 ? kModeFullModel : kModeSimplified, 0);
  dyn.SetVehicleCount(dyn.BuildVehicleList());
  dyn.SetPlayerVehicleBySlot(1);
  // Stops the test here on failure, since the loops below dereference list positions 0 to 2.
  ASSERT_EQ(dyn.GetVehicleCount(), 3);
  // The smallest grid value comes first, so 30, 10, 20 become places 3, 1, 2.
  const int grid[] = {30, 10, 20};
  for (int i = 0; i < 3; ++i) dyn.GetSlot(i)->GetStatus().SetGridValue(grid[i]);

  Game game;
  game.SetSession(3);  // practice 3: places from the grid
  EXPECT_EQ(dyn.GetSlot(0)->GetStatus().GetPlace(), 3);
  EXPECT_EQ(dyn.GetSlot(1)->GetStatus().GetPlace(), 1);
  EXPECT_EQ(dyn.GetSlot(2)->GetStatus().GetPlace(), 2);

  game.SetSession(5);
  // Set after entering session 5, so that nothing done on entry can overwrite these places.
  dyn.GetSlot(0)->GetStatus().SetPlace(1);  // qualifying result
  dyn.GetSlot(1)->GetStatus().SetPlace(3);
  dyn.GetSlot(2)->GetStatus().SetPlace(2);
  game.SetSession(6);
  for (int i = 0; i < 3; ++i) {
    VehicleSlot& slot = *dyn.GetSlot(i);
    EXPECT_EQ(slot.GetStatus().GetStartPlace(), slot.GetStatus().GetPlace()) << i;
    // Pit spots count from 0 and places from 1, so places 1, 3, 2 give spots 0, 2, 1.
    EXPECT_EQ(slot.GetPitSpotIndex(), slot.GetStatus().GetPlace() - 1) << i;
    EXPECT_EQ(slot.GetGarageSubIndex(), 0) << i;
  }

  // Only the current place changes; the start place kept on entering session 6 is still 1, and the
  // race must bring it back.
  dyn.GetSlot(0)->GetStatus().SetPlace(2);  // warm-up shuffled the order
  game.SetSession(7);
  EXPECT_EQ(dyn.GetSlot(0)->GetStatus().GetPlace(), 1);
  EXPECT_EQ(dyn.GetSlot(0)->GetPitSpotIndex(), 0);

  // The phase has to be set first, because session phases act only in the frame loop.
  game.SetPhase(kPhaseFrame);
  game.SetSessionPhase(3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(dyn.GetSlot(i)->GetStatus().IsInPaceLap()) << i;

  // The player's car counts while it is in use.
  GameSessionCalls calls;
  EXPECT_TRUE(calls.HasPlayerVehicle());
  dyn.GetSlotById(1)->GetVehicle().SetControlMode(kModeUnused, 0);
  EXPECT_FALSE(calls.HasPlayerVehicle());

  // This test runs without the fixture, so it has to clean up the global objects itself.
  dyn.ResetSlots();
  dyn.SetVehicleCount(0);
  GetMessageLog().Clear();
  GetPlayerFile().game.raceSession.Reset();
}

}  // namespace

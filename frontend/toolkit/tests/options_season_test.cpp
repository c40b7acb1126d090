// Options and the championship history: the end of a championship race on a fake world (the
// movies, the champion, the standings lists), and in whole harness sessions: a three-race
// season run to its end through OnChampionshipRaceEnd, and which sessions the hand-over to
// driving makes count in the history's totals.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/options.h"
#include "frontend/toolkit/tests/fake_options_world.h"
#include "player/career_history.h"
#include "player/plrfile.h"
#include "player/season.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::RaceHarness;
using harness::SessionPlan;

// A finished season of one race: the player won it unless an opponent is given more wins.
Season& FinishedSeason(CareerHistory& history, const char* playerName, int opponentWins) {
  Season& season = history.AppendSeason();
  for (int i = 0; i < 3; ++i) season.AppendEvent("Oval");
  season.SetStatus(Season::kStatusFinished);
  SeasonEntrant& player = *season.GetPlayerEntrant();
  player.name = playerName;
  player.active = true;
  player.finishResult[0] = 1;
  player.finishPosition[0] = 1;
  SeasonEntrant& rival = *season.GetOpponent(0);
  rival.active = true;
  for (int r = 1; r <= opponentWins; ++r) {
    rival.finishResult[r] = 1;
    rival.finishPosition[r] = 1;
  }
  // A classified finish out of first place is no win.
  rival.finishResult[0] = 1;
  rival.finishPosition[0] = 2;
  return season;
}

TEST(OptionsSeason, TheChampionshipRaceEndCrownsTheChampion) {
  const struct {
    const char* name;
    const char* driver;
    int opponentWins;
    bool movies;
    bool champion;
    std::vector<std::string> movies_;
  } cases[] = {
      {"a champion with movies", "Ann Lee", 1, true, true, {"winRace.bik", "Ann Lee.bik"}},
      {"a champion without movies", "Ann Lee", 0, false, true, {}},
      {"a rival with more wins", "Ann Lee", 2, true, false, {"winRace.bik"}},
      {"a name leading outside the movie folder", "..\\..\\x", 0, true, true, {"winRace.bik"}},
      {"a name with a folder", "a/b", 0, true, true, {"winRace.bik"}},
      {"a name with a drive", "C:x", 0, true, true, {"winRace.bik"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OptionsOnFakeWorld o;
    FakeOptionsWorld& w = o.world;
    w.gameMode = 4;
    w.playMovies = c.movies;
    w.playerPlace = 1;
    FinishedSeason(w.history, c.driver, c.opponentWins);
    o.options.OnChampionshipRaceEnd();
    EXPECT_EQ(w.history.totalChampionships, c.champion ? 1 : 0);
    EXPECT_EQ(w.movies, c.movies_);
    EXPECT_EQ(w.standingsRebuilds, (std::vector<std::pair<int, int>>{{17, 0}, {19, 1}}));
    EXPECT_EQ(w.frontEndExitCodeSet, 3);
    EXPECT_TRUE(w.Called("StopAllSpeech"));
  }
}

// A championship race left before its green flag was never run: the season keeps its
// standings and stays at that race, and the player has no start to count.
TEST(OptionsSeason, ARaceLeftBeforeTheGreenIsNotScored) {
  OptionsOnFakeWorld o;
  FakeOptionsWorld& w = o.world;
  w.gameMode = 4;
  w.session = 7;
  w.greenGiven = false;
  w.resultsEligible = true;
  Season& season = w.history.AppendSeason();
  season.AppendEvent("Oval");
  season.SetStatus(Season::kStatusRunning);
  season.SetRaceSession(Season::kRace);
  season.GetPlayerEntrant()->active = true;
  season.GetOpponent(0)->active = true;
  w.history.SetRaceCounts(true);
  const int race = season.GetCurrentRace();
  o.options.OnChampionshipRaceEnd();
  EXPECT_EQ(season.GetCurrentRace(), race);
  EXPECT_EQ(season.GetRaceSession(), Season::kRace);
  EXPECT_EQ(season.GetStatus(), Season::kStatusRunning);
  EXPECT_EQ(season.GetPlayerEntrant()->seasonPoints, 0);
  EXPECT_EQ(season.GetOpponent(0)->seasonPoints, 0);
  EXPECT_FALSE(w.history.GetRaceCounts());
  EXPECT_EQ(w.history.totalRaces, 0);
  EXPECT_EQ(w.frontEndExitCodeSet, 3);
  // Given the green, the same race is scored and the season moves on.
  w.greenGiven = true;
  o.options.OnChampionshipRaceEnd();
  EXPECT_NE(season.GetRaceSession(), Season::kRace);
}

TEST(OptionsSeason, WithoutASeasonTheRaceEndOnlyRebuildsTheListsAndEnds) {
  OptionsOnFakeWorld o;
  o.world.playerPlace = 2;
  o.world.playMovies = true;
  o.options.OnChampionshipRaceEnd();
  EXPECT_TRUE(o.world.movies.empty());
  EXPECT_EQ(o.world.standingsRebuilds.size(), 2u);
  EXPECT_EQ(o.world.frontEndExitCodeSet, 3);
  EXPECT_EQ(o.options.AdvanceSeasonRace(), 1);
}

TEST(OptionsSeason, TheConstructorsMovieNeedsTheFirstPlaceOfAFinishedSeason) {
  const struct {
    int status;
    bool movies;
    bool played;
  } cases[] = {{Season::kStatusFinished, true, true}, {Season::kStatusRunning, true, false},
               {Season::kStatusFinished, false, false}};
  for (const auto& c : cases) {
    OptionsOnFakeWorld o;
    o.world.playMovies = c.movies;
    Season& season = o.world.history.AppendSeason();
    season.SetStatus(c.status);
    // The fake world labels a vehicle by its file: the player's make alone, so first.
    season.GetPlayerEntrant()->vehFile = "MAKE";
    season.GetPlayerEntrant()->active = true;
    o.options.PlayConstructorsMovie();
    EXPECT_EQ(o.world.movies, c.played ? std::vector<std::string>{"winconstructors.bik"} : std::vector<std::string>{})
        << "status " << c.status << " movies " << c.movies;
  }
}

TEST(OptionsSeason, StartingAndContinuingASeason) {
  {
    SCOPED_TRACE("a new season replaces the one in progress");
    OptionsOnFakeWorld o;
    FakeOptionsWorld& w = o.world;
    w.playMovies = true;
    w.scenePath = "Tracks\\Oval\\Oval";
    w.history.StartNewSeason();
    EXPECT_EQ(o.options.StartSeasonRace(), 0);
    EXPECT_EQ(w.session, 4);
    EXPECT_EQ(w.history.GetSeasonCount(), 1);
    EXPECT_TRUE(w.Called("SelectProfileTrack"));
    EXPECT_TRUE(w.Called("StopAllSpeech"));
    EXPECT_EQ(w.movies, std::vector<std::string>{"Oval.bik"});
  }
  for (bool record : {false, true}) {
    SCOPED_TRACE(record ? "a championship race recording its replay" : "a championship race without a replay");
    OptionsOnFakeWorld o;
    FakeOptionsWorld& w = o.world;
    w.gameMode = 2;
    w.session = 0;
    w.recordReplays = record;
    w.replayRecording = !record;
    w.history.AppendSeason().SetRaceSession(Season::kQualifying);
    o.options.StartChampionshipRace();
    EXPECT_TRUE(w.Called("SelectGameMode"));
    EXPECT_EQ(w.gameMode, 4);
    EXPECT_EQ(w.replayRecording, record);
    EXPECT_EQ(w.frontEndExitCodeSet, 1);
    EXPECT_TRUE(w.fieldFixed);
    EXPECT_EQ(w.session, Season::kQualifying);
  }
  const struct {
    int session;
    int seasonSession;
    bool switched;
  } cases[] = {{4, Season::kRace, true}, {7, Season::kRace, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "continuing at session " << c.session);
    OptionsOnFakeWorld o;
    o.world.session = c.session;
    o.world.history.AppendSeason().SetRaceSession(c.seasonSession);
    o.options.ContinueSeason();
    EXPECT_EQ(o.world.session, c.seasonSession);
    EXPECT_EQ(o.world.Called("SetSession"), c.switched);
    EXPECT_TRUE(o.world.Called("SelectProfileTrack"));
  }
}

// --- Whole sessions -----------------------------------------------------------------------

constexpr int kOpponents = 3;
constexpr int kPlayerSlot = kOpponents;  // the player follows the opponents
constexpr int kRaces = 3;

// Nobody drives: the input layer keeps no controller slot for the tests that follow.
harness::HarnessOptions NoController() {
  harness::HarnessOptions options;
  options.virtualController = false;
  return options;
}

SessionPlan SeasonRacePlan() {
  SessionPlan plan{{1, 1, 1, 0}};
  plan.sessionType = 7;
  plan.beforeInit = [] {
    ASSERT_TRUE(GetPlayerFile().GetCareerHistory().PrepareCurrentRace());
    DynMan& dyn = GetDynMan();
    dyn.SetVehicleCount(dyn.BuildVehicleList());
  };
  return plan;
}

void SetResult(int slot, int place) {
  VehicleStatus& s = GetDynMan().GetSlotById(slot)->GetStatus();
  s.SetPlace(place);
  s.laps = 10;
  s.bestLap = 30.0f + static_cast<float>(place);
  s.finishState = VehicleStatus::kFinished;
}

// The player wins the first and the last race, opponent 1 the second: two wins against one,
// so the season's end makes the player champion. Each race is handed to the driver (the
// race counts) and ended through OnChampionshipRaceEnd, which records it once.
TEST(OptionsSeasonHarness, AThreeRaceSeasonRunsToItsChampion) {
  RaceHarness h(NoController());
  ASSERT_TRUE(h.Start());
  PlayerFile& p = GetPlayerFile();
  p.game.settingsType.Set(4);
  p.game.opponents[4].Set(kOpponents);
  p.game.playMovies.Set(false);
  // The demo calendar holds the oval once; this season visits it three times.
  RecordNode* order = GetGameDatabase().Find("RaceOrder");
  ASSERT_NE(order, nullptr);
  ASSERT_TRUE(GetGameDatabase().LoadText("Oval=2\nOval=3\n", "three-races", order));
  CareerHistory& history = p.GetCareerHistory();
  history.Clear();
  history.StartNewSeason();
  history.GetCurrentSeason()->AddEvent("Oval");
  const int winners[kRaces] = {kPlayerSlot, 1, kPlayerSlot};
  for (int race = 0; race < kRaces; ++race) {
    SCOPED_TRACE(race);
    ASSERT_EQ(history.GetCurrentSeason()->GetCurrentRace(), race);
    ASSERT_EQ(history.GetCurrentSeason()->GetStatus(), Season::kStatusRunning);
    history.GetCurrentSeason()->SetRaceSession(Season::kRace);
    ASSERT_TRUE(h.BeginSession(SeasonRacePlan()));
    // The profile's reload at the session's start reads the history again.
    Season& season = *history.GetCurrentSeason();
    Options& options = GetOptions();
    h.RunFrames(1, [&](RaceHarness&) {
      options.PlayEventMovies();
      GetSteward().ApplyGreenFlag(0.0f);
      return RaceHarness::kGoOn;
    });
    EXPECT_TRUE(history.GetRaceCounts());
    h.RunFrames(2);
    // The winner first, the player second when not winning, the others behind.
    int place = 2;
    if (winners[race] != kPlayerSlot) SetResult(kPlayerSlot, place++);
    for (int slot = 0; slot <= kPlayerSlot; ++slot) {
      if (slot == winners[race]) {
        SetResult(slot, 1);
      } else if (slot != kPlayerSlot) {
        SetResult(slot, place++);
      }
    }
    SetFrontEndExitCode(0);
    options.OnChampionshipRaceEnd();
    EXPECT_EQ(GetFrontEndExitCode(), 3);
    EXPECT_EQ(history.totalRaces, race + 1) << "each race counts once";
    EXPECT_EQ(season.GetPlayerEntrant()->finishPosition[race], winners[race] == kPlayerSlot ? 1 : 2);
    if (race + 1 < kRaces) {
      // The next race is prepared.
      EXPECT_EQ(season.GetCurrentRace(), race + 1);
      EXPECT_EQ(season.GetRaceSession(), Season::kBeforeQualifying);
      EXPECT_EQ(history.totalChampionships, 0);
    }
    h.EndSession();
    EXPECT_EQ(history.totalRaces, race + 1) << "the session's end counts no championship race";
  }
  EXPECT_EQ(history.GetCurrentSeason()->GetStatus(), Season::kStatusFinished);
  EXPECT_EQ(history.totalWins, 2);
  EXPECT_EQ(history.totalChampionships, 1);
  h.Finish();
}

// The hand-over to driving makes a season's race count once it has its green flag; a race
// never handed over (only watched), one left before the green, and the sessions of other game
// modes do not count.
TEST(OptionsSeasonHarness, TheHandOverMakesARaceCount) {
  const struct {
    const char* name;
    int mode;
    int session;
    bool handOver;
    bool green;
    int races;
  } cases[] = {
      {"a career race driven", 8, 7, true, true, 1},
      {"a career race left before the green", 8, 7, true, false, 0},
      {"a quick race driven: not the championship's", 2, 7, true, true, 0},
      {"a practice driven", 1, 1, true, true, 0},
      {"a career race not handed over", 8, 7, false, true, 0},
  };
  RaceHarness h(NoController());
  ASSERT_TRUE(h.Start());
  PlayerFile& p = GetPlayerFile();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    p.game.settingsType.Set(c.mode);
    CareerHistory& history = p.GetCareerHistory();
    history.Clear();
    SessionPlan plan{{0, 1, 1}};
    plan.sessionType = c.session;
    ASSERT_TRUE(h.BeginSession(plan));
    h.RunFrames(1, [&](RaceHarness&) {
      if (c.handOver) GetOptions().PlayEventMovies();
      if (c.green) GetSteward().ApplyGreenFlag(0.0f);
      return RaceHarness::kGoOn;
    });
    h.RunFrames(2);
    SetResult(0, 1);
    h.EndSession();
    EXPECT_EQ(history.totalRaces, c.races);
    EXPECT_EQ(history.totalWins, c.races);
    EXPECT_FALSE(history.GetRaceCounts()) << "spent by the session's result";
  }
  h.Finish();
}

}  // namespace

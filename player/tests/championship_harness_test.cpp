// A championship weekend in the headless race harness with the demo field: the season puts
// its entrants in the slots, qualifying gives the grid on the move to the warm-up, the race
// gives the standings and the player's totals, and "Championship.bch" holds it all when the
// profile is read again. The demo installation's season values are read back too.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/util/record_tree.h"
#include "platform/os/os_path.h"
#include "player/career_history.h"
#include "player/plrfile.h"
#include "player/season_race_control.h"
#include "race/vehicle_status.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::RaceHarness;
using harness::SessionPlan;

// Race control with the laps each slot led and the event counted as complete.
class WeekendControl : public SeasonRaceControl {
 public:
  int lapsLed[10] = {};
  int GetLapsLed(int slot) const override { return slot >= 0 && slot < 10 ? lapsLed[slot] : 0; }
  bool IsEventComplete() const override { return true; }
};

constexpr int kOpponents = 5;
constexpr int kPlayerSlot = kOpponents;  // the player follows the opponents

// The session with the season's field: the harness fills slots 0..5, the season then puts
// its entrants there and switches the rest off.
SessionPlan SeasonPlan(int session) {
  SessionPlan plan{{1, 1, 1, 1, 1, 0}};
  plan.sessionType = session;
  plan.beforeInit = [] {
    ASSERT_TRUE(GetPlayerFile().GetCareerHistory().PrepareCurrentRace());
    DynMan& dyn = GetDynMan();
    dyn.SetVehicleCount(dyn.BuildVehicleList());
  };
  return plan;
}

VehicleStatus& Status(int slot) { return GetDynMan().GetSlotById(slot)->GetStatus(); }

void SetResult(int slot, int place, int laps, float bestLap) {
  VehicleStatus& s = Status(slot);
  s.SetPlace(place);
  s.laps = laps;
  s.bestLap = bestLap;
  s.finishState = 1;
}

TEST(ChampionshipHarness, AWeekendOfTheSeason) {
  WeekendControl control;
  SetSeasonRaceControl(&control);
  // No controller: nobody drives, and the input layer keeps no controller slot for the
  // tests that follow.
  harness::HarnessOptions options;
  options.virtualController = false;
  RaceHarness h(options);
  ASSERT_TRUE(h.Start());
  PlayerFile& p = GetPlayerFile();
  p.game.settingsType.Set(4);
  p.game.opponents[4].Set(kOpponents);
  p.GetCareerHistory().Clear();
  p.GetCareerHistory().StartNewSeason();
  p.GetCareerHistory().GetCurrentSeason()->AddEvent("Oval");
  p.GetCareerHistory().GetCurrentSeason()->AdvanceSession();  // to qualifying
  char name[64];
  p.GetProfileName(name, sizeof name);

  // Qualifying: the entrants in their slots, the slots after them off, the season's race
  // lengths (the oval's 200 laps at the championship's "Race Length" 0.1).
  ASSERT_TRUE(h.BeginSession(SeasonPlan(5)));
  {
    const Season& season = *p.GetCareerHistory().GetCurrentSeason();
    ASSERT_EQ(season.CountActiveOpponents(), kOpponents);
    DynMan& dyn = GetDynMan();
    for (int slot = 0; slot <= 8; ++slot) {
      SCOPED_TRACE(slot);
      VehicleSlot& car = *dyn.GetSlotById(slot);
      if (slot > kPlayerSlot) {
        EXPECT_EQ(car.GetVehicle().GetControlMode(), kModeUnused);
        continue;
      }
      const SeasonEntrant& e = slot == kPlayerSlot ? *season.GetPlayerEntrant() : *season.GetOpponent(slot);
      EXPECT_EQ(car.GetVehicle().GetControlMode(), slot == kPlayerSlot ? kModeFullModel : kModeSimplified);
      EXPECT_EQ(std::string(car.GetDriverName()), e.name);
      EXPECT_EQ(std::string(car.GetVehicleFile()), e.vehFile);
      EXPECT_EQ(car.GetStatus().GetStartPlace(), slot + 1);
      EXPECT_FALSE(SameVehicleFile(e.vehFile.c_str(), p.driver.vehicleFile.Get()) && slot != kPlayerSlot);
    }
    EXPECT_EQ(season.GetPlayerEntrant()->name, name);
    EXPECT_EQ(p.game.raceLaps[0].Get(), 20);
    EXPECT_EQ(p.game.qualifyLaps[0].Get(), 2);
    EXPECT_EQ(p.game.raceTime[0].Get(), 12);
    EXPECT_EQ(p.game.raceSession.Get(), 5);
  }
  h.RunFrames(3);
  // The player takes the pole; slot 0 qualifies last.
  SetResult(kPlayerSlot, 1, 3, 30.5f);
  for (int slot = 0; slot < kOpponents; ++slot) SetResult(slot, slot == 0 ? 6 : slot + 1, 3, 31.0f);
  GetGame().SetSession(6);
  {
    const Season& season = *p.GetCareerHistory().GetCurrentSeason();
    EXPECT_EQ(season.GetPlayerEntrant()->polesTaken, 1);
    EXPECT_EQ(season.GetPlayerEntrant()->currentGridPosition, 0);
    EXPECT_EQ(season.GetOpponent(0)->currentGridPosition, 5);
    EXPECT_EQ(season.GetOpponent(1)->currentGridPosition, 1);
  }
  h.EndSession();

  // The race starts from that grid.
  p.GetCareerHistory().GetCurrentSeason()->AdvanceSession();  // warm-up
  p.GetCareerHistory().GetCurrentSeason()->AdvanceSession();  // race
  ASSERT_TRUE(h.BeginSession(SeasonPlan(7)));
  EXPECT_EQ(Status(kPlayerSlot).GetStartPlace(), 1);
  EXPECT_EQ(Status(0).GetStartPlace(), 6);
  EXPECT_EQ(p.game.raceSession.Get(), 7);
  h.RunFrames(3);
  // Slot 1 wins after leading the most laps; the player is second having led some.
  SetResult(1, 1, 20, 30.2f);
  SetResult(kPlayerSlot, 2, 20, 30.1f);
  for (int slot : {0, 2, 3, 4}) SetResult(slot, slot + 3, 19, 31.0f);
  control.lapsLed[1] = 12;
  control.lapsLed[kPlayerSlot] = 8;
  p.FinishSeasonIfOver();
  // The front end counts the championship race itself; the Steward's Post does not.
  p.GetCareerHistory().SetRaceCounts(true);
  p.GetCareerHistory().RecordRaceResult();
  h.EndSession();

  const RecordNode* scoring = GetGameDatabase().Find("SeasonScoringInfo");
  ASSERT_NE(scoring, nullptr);
  const int second = std::atoi(scoring->ChildAt(1)->GetValue());
  const int first = std::atoi(scoring->ChildAt(0)->GetValue());
  {
    const CareerHistory& history = p.GetCareerHistory();
    const Season& season = *p.GetCareerHistory().GetCurrentSeason();
    const SeasonEntrant& player = *season.GetPlayerEntrant();
    EXPECT_EQ(player.finishPosition[0], 2);
    EXPECT_EQ(player.seasonPoints, second + 5);
    EXPECT_EQ(player.pointsPosition, 1);
    EXPECT_EQ(season.GetOpponent(1)->seasonPoints, first + 10);
    EXPECT_EQ(season.GetOpponent(1)->pointsPosition, 0);
    EXPECT_EQ(season.GetPointsLeader(), season.GetOpponent(1));
    EXPECT_EQ(history.totalRaces, 1);
    EXPECT_EQ(history.totalPoles, 1);
    EXPECT_EQ(history.totalWins, 0);
    EXPECT_EQ(history.totalPointsScored, second + 5);
    EXPECT_FLOAT_EQ(history.avgFinishPosition, 2.0f);
    EXPECT_EQ(history.totalLaps, 20);  // the race's: the Steward's Post counts no championship session
    EXPECT_FALSE(history.GetRaceCounts());
  }

  // Post saved the profile and its history; reading the profile again gives the same.
  char path[1024];
  ASSERT_EQ(p.GetChampionshipPath(path, sizeof path), 0);
  ASSERT_TRUE(os::FileExists(path)) << path;
  const int points = p.GetCareerHistory().GetCurrentSeason()->GetPlayerEntrant()->seasonPoints;
  p.GetCareerHistory().Clear();
  ASSERT_EQ(p.Load(), 0);
  {
    const CareerHistory& history = p.GetCareerHistory();
    ASSERT_EQ(history.GetSeasonCount(), 1);
    const Season& season = *p.GetCareerHistory().GetCurrentSeason();
    EXPECT_EQ(season.GetPlayerEntrant()->seasonPoints, points);
    EXPECT_EQ(season.GetPlayerEntrant()->finishPosition[0], 2);
    EXPECT_EQ(season.GetStatus(), Season::kStatusRunning);
    EXPECT_EQ(history.totalPointsScored, second + 5);
    EXPECT_EQ(history.totalLaps, 20);
    ASSERT_FALSE(history.GetTrackStats().empty());
    EXPECT_EQ(history.GetTrackStats()[0].totalNumLaps, 20);
    EXPECT_FLOAT_EQ(history.GetTrackStats()[0].bestLapTime, 30.1f);
  }

  // A grand prix race is not the championship's: the Steward's Post leaves the history as it
  // is, its win and its laps too.
  p.game.settingsType.Set(3);
  SessionPlan plan{{0, 1, 1}};
  ASSERT_TRUE(h.BeginSession(plan));
  h.RunFrames(3);
  SetResult(0, 1, 10, 29.9f);
  p.GetCareerHistory().SetRaceCounts(true);
  h.EndSession();
  EXPECT_EQ(p.GetCareerHistory().totalRaces, 1);
  EXPECT_EQ(p.GetCareerHistory().totalWins, 0);
  EXPECT_EQ(p.GetCareerHistory().totalLaps, 20);
  EXPECT_FALSE(p.GetCareerHistory().GetRaceCounts());
  h.Finish();
  SetSeasonRaceControl(nullptr);
}

// The demo installation's season: points for 43 places falling with the place, and the
// oval's race lengths, read through the game database.
TEST(ChampionshipDemo, TheSeasonHasScoringAndRaceLengths) {
  Config& config = GetConfig();
  const std::string previousSeason = config.GetSeasonDir();
  config.SetSeasonDir(VORTREK_DEMO_PATH("/Season04/"));
  LoadGameDatabase();
  ASSERT_EQ(GetSceneList().LoadFrom(VORTREK_DEMO_PATH("/Tracks/")), 1);
  const RecordNode* scoring = GetGameDatabase().Find("SeasonScoringInfo");
  ASSERT_NE(scoring, nullptr);
  ASSERT_EQ(scoring->CountChildren(), 43);
  for (int i = 1; i < 43; ++i) {
    EXPECT_LT(std::atoi(scoring->ChildAt(i)->GetValue()), std::atoi(scoring->ChildAt(i - 1)->GetValue())) << i;
  }
  EXPECT_EQ(Season::RacePoints(1, false, false), 180);
  EXPECT_EQ(Season::RacePoints(44, true, false), 5);
  char value[32];
  for (auto [key, expected] : {std::pair{"QualifyLaps", "2"}, {"QualifyTime", "20"}, {"RaceLaps", "200"},
                               {"RaceTime", "120"}}) {
    ASSERT_EQ(GameDatabase::GetSeasonRaceValue(value, sizeof value, key, "Oval"), 0) << key;
    EXPECT_STREQ(value, expected);
  }
  config.SetSeasonDir(previousSeason.c_str());
  GetGameDatabase().Clear();
  GetSceneList().LoadFrom("/nonexistent/");
}

}  // namespace

// The demo installation's championship on the headless front end: what the generator wrote
// for it read back (the pages, the cars' makes, the oval's date, the car icons in the options
// archive), a season begun with the mouse from MAIN MENU to the start of its first race, with
// the warning before a running season is replaced, and its race run to the season's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/screens/app_gizmo_factory.h"
#include "frontend/screens/app_lists.h"
#include "frontend/screens/championship_lists.h"
#include "frontend/screens/tests/screens_test_support.h"
#include "player/career_history.h"
#include "player/plrfile.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "tests/unit_support/test_paths.h"
#include "tools/lib/demo_championship_screens.h"
#include "tools/lib/demo_drivers.h"
#include "tools/lib/demo_front_end.h"
#include "tools/lib/demo_race_weekend_screens.h"
#include "vehicles/dynman.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle_definition.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

namespace dfe = demo_front_end;
namespace dch = demo_championship;

// The profile's "Run Sessions" value that runs the race alone.
constexpr int kRunRaceOnly = 2;

// The demo's season, tracks and cars loaded as the game loads them; put back afterwards.
class DemoChampionship : public screens_test::FrontEndPasses {
 protected:
  DemoChampionship() : screens_test::FrontEndPasses(HeadlessFrontEnd::Installation::kDemoCopy) {}
  void SetUp() override {
    ASSERT_TRUE(fe_.DemoCopied());
    savedScenes_ = GetSceneList();
    savedVehicles_ = GetVehicleList();
    GetGameDatabase().Clear();
    ASSERT_TRUE(GetGameDatabase().Load(VORTREK_DEMO_PATH("/Season04/game.gdb")));
    ASSERT_GT(GetSceneList().LoadFrom(VORTREK_DEMO_PATH("/Tracks/")), 0);
    ASSERT_GT(GetVehicleList().LoadFrom(VORTREK_DEMO_PATH("/Vehicles/")), 0);
    FrontEndPasses::SetUp();
  }
  void TearDown() override {
    for (int slot = 0; slot < DynMan::kListSize; ++slot) GetDynMan().GetSlotById(slot)->GetStatus() = VehicleStatus();
    GetDynMan().ResetSlots();
    GetDynMan().SetVehicleCount(0);
    GetSteward().Restart();
    GetGame().SetPaused(0);
    GetGame().SetSession(0);
    FrontEndPasses::TearDown();
    GetPlayerFile().GetCareerHistory().Clear();
    GetGameDatabase().Clear();
    GetSceneList() = savedScenes_;
    GetVehicleList() = savedVehicles_;
  }
  // The field a championship session loads: the player's car in slot 0 and computer cars
  // in slots 1 .. count - 1, every race status fresh.
  static void LoadField(int count) {
    DynMan& dyn = GetDynMan();
    dyn.ResetSlots();
    for (int slot = 0; slot < count; ++slot) {
      VehicleSlot* car = dyn.GetSlotById(slot);
      car->GetVehicle().SetControlMode(slot == 0 ? kModeFullModel : kModeSimplified, 0);
      car->SetAIMode(Driver::kModeIdle);
      car->GetStatus().Reset();
    }
    dyn.SetVehicleCount(dyn.BuildVehicleList());
    GetSteward().Restart();
  }
  template <typename T>
  static T* Unique(int index) {
    return dynamic_cast<T*>(GetFrontEndManager()->GetUniqueGizmo(index));
  }

  SceneList savedScenes_;
  VehicleList savedVehicles_;
};

TEST_F(DemoChampionship, TheDemoHoldsTheChampionshipsPagesMakesDateAndIcons) {
  char date[32] = {};
  EXPECT_EQ(GameDatabase::GetSeasonRaceValue(date, sizeof date, "Date", "Oval"), 0);
  EXPECT_STREQ(date, "Jun 14");
  // Every race car carries its team's make.
  int made = 0;
  for (int i = 0; i < GetVehicleList().GetCount(); ++i) {
    const VehicleDefinition* car = GetVehicleList().GetDefinition(i);
    const std::string make = dch::MakeOfTeam(car->team);
    EXPECT_EQ(make, car->manufacturer) << car->filePath;
    made += make.empty() ? 0 : 1;
  }
  EXPECT_EQ(made, demo_drivers::kDriverCount);

  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  AppGizmoFactory* m = GetFrontEndManager();
  for (const char* page : {dch::kMainPage, dch::kNewSeasonWarning, dch::kResumePage, dch::kMonitorPage,
                           dch::kPreRaceDrivers, dch::kPreRaceMakes, dch::kPostRaceDrivers, dch::kPostRaceMakes,
                           dch::kSeasonSummary, dch::kDeleteConfirm}) {
    EXPECT_NE(m->FindPage(page), nullptr) << page;
  }
  // The four standings lists and the event choice exist once each, as the championship's.
  for (int unique : {16, 17, 18, 19}) EXPECT_NE(Unique<ChampionshipStandingsList>(unique), nullptr) << unique;
  ASSERT_NE(Unique<SeasonEventScrollBox>(3), nullptr);
  // The race display's icon names find the icons in the options archive.
  for (const char* icon : {"Car03icon.tga", "Car55icon.tga"}) {
    EXPECT_NE(m->LoadSurface(icon, false, true, true), nullptr) << icon;
  }
}

TEST_F(DemoChampionship, ASeasonBegunFromMainMenuAndTheWarningOverARunningOne) {
  CareerHistory& history = GetPlayerFile().GetCareerHistory();
  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  history.Clear();
  ClickDemoButton(dch::kChampionshipX, dch::kChampionshipY);
  ASSERT_EQ(CurrentPage(), dch::kMainPage);
  EXPECT_EQ(GetPlayerFile().game.settingsType.Get(), 4);
  // The calendar a new season runs: the demo's one race.
  SeasonEventScrollBox* events = Unique<SeasonEventScrollBox>(3);
  ASSERT_NE(events, nullptr);
  ASSERT_EQ(events->ItemCount(), 1);
  EXPECT_EQ(events->GetItem(0)->GetText(), "Vortrek Demo 200");

  // No season under way: New Season goes on to the car, whose Continue starts the season.
  ClickDemoButton(dch::kNewSeasonX, dch::kRowY);
  ASSERT_EQ(CurrentPage(), dfe::kTeamDriverPage);
  ClickDemoButton(dfe::kRightX, dfe::kRowY);
  ASSERT_EQ(CurrentPage(), dch::kResumePage);
  const Season* season = history.GetCurrentSeason();
  ASSERT_NE(season, nullptr);
  EXPECT_EQ(season->GetStatus(), Season::kStatusRunning);
  EXPECT_EQ(season->GetCurrentRace(), 0);
  EXPECT_EQ(championship::NextRaceEventName(history), "Vortrek Demo 200");

  // Back on the main page, New Season over the running season shows the warning first.
  ClickDemoButton(dfe::kLeftX, dfe::kRowY);
  ASSERT_EQ(CurrentPage(), dch::kMainPage);
  ClickDemoButton(dch::kNewSeasonX, dch::kRowY);
  EXPECT_EQ(CurrentPage(), dch::kNewSeasonWarning);
  ClickDemoButton(dch::kContinueX, dch::kRowY);
  ASSERT_EQ(CurrentPage(), dfe::kTeamDriverPage);
  ClickDemoButton(dfe::kRightX, dfe::kRowY);
  ASSERT_EQ(CurrentPage(), dch::kResumePage);
  EXPECT_EQ(history.GetSeasonCount(), 1) << "the running season was given up for the new one";

  // The standings before the race: every entrant on 0 points, then the makes; Start begins
  // the race's session.
  ClickDemoButton(dch::kContinueX, dch::kRowY);
  ASSERT_EQ(CurrentPage(), dch::kPreRaceDrivers);
  ChampionshipStandingsList* drivers = Unique<ChampionshipStandingsList>(16);
  ASSERT_NE(drivers, nullptr);
  EXPECT_EQ(drivers->RowCount(), 1 + history.GetCurrentSeason()->CountActiveOpponents());
  ClickDemoButton(dch::kContinueX, dch::kRowY);
  ASSERT_EQ(CurrentPage(), dch::kPreRaceMakes);
  ChampionshipStandingsList* makes = Unique<ChampionshipStandingsList>(18);
  ASSERT_NE(makes, nullptr);
  EXPECT_GE(makes->RowCount(), 1);
  EXPECT_EQ(ClickDemoButton(dch::kContinueX, dch::kRowY), 1);
  EXPECT_TRUE(Called("Options::ShowSessionMonitor"));
}

// The season's one race run from the front end as the game runs it: the field the session
// loads, the championship monitor's Next Session over to the race (qualifying passed over and
// simulated), the green flag, Finish Session, and the post-race monitor's results grid, whose
// next drawing completes the race with the session simulator. The race is then followed from
// the post-race monitor: the championship's monitor records it, the standings after it list
// the simulated result, and the season, over after the demo's one race, ends on the main page
// and in its summary.
TEST_F(DemoChampionship, TheSimulatedRaceReachesTheStandingsAndTheSeasonEnds) {
  CareerHistory& history = GetPlayerFile().GetCareerHistory();
  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  history.Clear();
  ClickDemoButton(dch::kChampionshipX, dch::kChampionshipY);
  ClickDemoButton(dch::kNewSeasonX, dch::kRowY);
  ClickDemoButton(dfe::kRightX, dfe::kRowY);
  ClickDemoButton(dch::kContinueX, dch::kRowY);
  ClickDemoButton(dch::kContinueX, dch::kRowY);
  ASSERT_EQ(CurrentPage(), dch::kPreRaceMakes);
  ASSERT_EQ(ClickDemoButton(dch::kContinueX, dch::kRowY), 1);
  Season& season = *history.GetCurrentSeason();
  const int field = 1 + season.CountActiveOpponents();
  ASSERT_GE(field, 2);
  const int startSession = GetGame().GetSession();
  ASSERT_LT(startSession, Season::kRace);

  // The session loaded: the player's car in slot 0, the opponents' behind it, the front end
  // in the frame loop on the championship's monitor.
  LoadField(field);
  GetGame().SetPhase(kPhaseFrame);
  // Only the race is run: Next Session passes over the sessions before it and qualifying.
  GetPlayerFile().raceConditions.runSessions[0].Set(kRunRaceOnly);
  GetFrontEndManager()->GoToPage(dch::kMonitorPage, false);
  Pass(1);
  ClickDemoButton(dch::kMonitorX, dch::kMonitorY + dch::kMonitorStep);  // Next Session
  ASSERT_EQ(GetGame().GetSession(), Season::kRace);
  EXPECT_EQ(season.GetRaceSession(), Season::kRace);
  Pass(1);
  // Qualifying passed over was simulated when the race was reached: its order is the race's
  // grid (the player, who set no lap, at its back), and the race itself has nothing run.
  std::vector<int> grid;
  for (int slot = 0; slot < field; ++slot) {
    const VehicleStatus& status = GetDynMan().GetSlotById(slot)->GetStatus();
    EXPECT_EQ(status.laps, 0) << slot;
    EXPECT_EQ(status.finishState, VehicleStatus::kRunning) << slot;
    grid.push_back(status.GetStartPlace());
  }
  EXPECT_EQ(grid[0], field);
  std::sort(grid.begin(), grid.end());
  for (int place = 1; place <= field; ++place) EXPECT_EQ(grid[static_cast<size_t>(place - 1)], place);
  // The race session loaded: every car on the grid, none finished.
  for (int slot = 0; slot < field; ++slot) GetDynMan().GetSlotById(slot)->GetStatus().Reset();
  GetSteward().Restart();

  // The race under way; Finish Session ends it and the results grid completes it when drawn.
  GetGame().SetPaused(0);
  GetSteward().ApplyGreenFlag(0.0f);
  Pass(1);
  ClickDemoButton(dch::kMonitorX, dch::kMonitorY + 2 * dch::kMonitorStep);  // Finish Session
  RaceGridList* results = Unique<RaceGridList>(kUniquePostRaceGrid);
  ASSERT_NE(results, nullptr);
  EXPECT_TRUE(results->IsMarkedForRebuild());
  EXPECT_FALSE(GetSteward().AllCarsFinished());
  GetFrontEndManager()->GoToPage(dfe::kPostRaceMonitor, false);
  Pass(1);
  ASSERT_TRUE(GetSteward().AllCarsFinished());
  EXPECT_FALSE(results->IsMarkedForRebuild());
  EXPECT_EQ(results->RowCount(), field + 1);  // the headings and the cars
  // Places 1..field, each once; the winner is the entrant whose car took the first.
  std::vector<bool> placed(static_cast<size_t>(field), false);
  for (int slot = 0; slot < field; ++slot) {
    const int place = GetDynMan().GetSlotById(slot)->GetStatus().GetPlace();
    ASSERT_GE(place, 1) << slot;
    ASSERT_LE(place, field) << slot;
    EXPECT_FALSE(placed[static_cast<size_t>(place - 1)]) << place;
    placed[static_cast<size_t>(place - 1)] = true;
  }
  std::string winner;
  for (int i = -1; i < season.CountActiveOpponents(); ++i) {
    const SeasonEntrant* entrant = i < 0 ? season.GetPlayerEntrant() : season.GetOpponent(i);
    const VehicleSlot* car = GetDynMan().GetSlotById(entrant->GetSlot());
    if (car != nullptr && car->GetStatus().GetPlace() == 1) winner = entrant->name;
  }
  ASSERT_FALSE(winner.empty());

  // The post-race monitor's Standings leads to the championship's monitor, whose Standings
  // records the race.
  ClickDemoButton(dch::kPostRaceStandingsX, dch::kPostRaceStandingsY);
  ASSERT_EQ(CurrentPage(), dch::kMonitorPage);
  ClickDemoButton(dch::kMonitorX, dch::kMonitorY + 3 * dch::kMonitorStep);
  ASSERT_EQ(CurrentPage(), dch::kPostRaceDrivers);
  EXPECT_EQ(season.GetStatus(), Season::kStatusFinished);
  // The season holds the race as the cars finished it; the player did not drive it, so the
  // history's own totals do not count it.
  for (int i = -1; i < season.CountActiveOpponents(); ++i) {
    const SeasonEntrant* entrant = i < 0 ? season.GetPlayerEntrant() : season.GetOpponent(i);
    EXPECT_EQ(entrant->finishPosition[0], GetDynMan().GetSlotById(entrant->GetSlot())->GetStatus().GetPlace())
        << entrant->name;
  }
  EXPECT_EQ(history.totalRaces, 0);
  ChampionshipStandingsList* drivers = Unique<ChampionshipStandingsList>(17);
  ASSERT_NE(drivers, nullptr);
  ASSERT_EQ(drivers->RowCount(), field);
  // The most points lead, a tie going to the better finish. That is mostly the winner, but
  // the laps led come from the race's driven start only (the simulated rest credits none): a
  // car that led that lap and finished second scores the bonuses and more than a winner
  // without them. Every row has its position and no row more points than the one above.
  const SeasonEntrant* leader = nullptr;
  for (int i = -1; i < season.CountActiveOpponents(); ++i) {
    const SeasonEntrant* entrant = i < 0 ? season.GetPlayerEntrant() : season.GetOpponent(i);
    if (leader == nullptr || entrant->seasonPoints > leader->seasonPoints ||
        (entrant->seasonPoints == leader->seasonPoints && entrant->finishPosition[0] < leader->finishPosition[0])) {
      leader = entrant;
    }
  }
  ASSERT_NE(leader, nullptr);
  EXPECT_EQ(std::string(drivers->GetChildText(0)).rfind("1\t" + leader->name + "\t", 0), 0u)
      << drivers->GetChildText(0) << " (the winner: " << winner << ")";
  int above = -1;
  for (int row = 0; row < field; ++row) {
    const std::string text = drivers->GetChildText(row);
    EXPECT_EQ(text.rfind(std::to_string(row + 1) + "\t", 0), 0u) << text;
    const int points = std::stoi(text.substr(text.rfind('\t') + 1));
    if (above >= 0) {
      EXPECT_LE(points, above) << text;
    }
    above = points;
  }

  ClickDemoButton(dch::kContinueX, dch::kRowY);
  ASSERT_EQ(CurrentPage(), dch::kPostRaceMakes);
  ChampionshipStandingsList* makes = Unique<ChampionshipStandingsList>(19);
  ASSERT_NE(makes, nullptr);
  EXPECT_EQ(makes->GetScope(), StandingsList::kThisRace);
  ASSERT_EQ(makes->RowCount(), 2) << "Tarsk and Orvel";
  EXPECT_EQ(std::string(makes->GetChildText(0)).rfind("1\t", 0), 0u);
  // The season is over: its last advance goes to the main page.
  ClickDemoButton(dch::kContinueX, dch::kRowY);
  EXPECT_EQ(CurrentPage(), dch::kMainPage);
  EXPECT_EQ(championship::NextRaceEventName(history), "");

  // The post-race monitor's Continue after the season's last race shows its summary.
  GetFrontEndManager()->GoToPage(dfe::kPostRaceMonitor, false);
  Pass(1);
  GetGame().SetSession(0);
  ClickDemoButton(dfe::kRightX, dfe::kRowY);
  EXPECT_EQ(CurrentPage(), dch::kSeasonSummary);
}

}  // namespace

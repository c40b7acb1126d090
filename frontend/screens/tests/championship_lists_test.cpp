// The championship's lists over a two-race calendar and a four-car season of two makes
// ("Tarsk" and "Orvel"): lifetime totals and best laps, the schedule following the season,
// the entrants with their icons, the player's summary, the four standings lists before and
// after a race recorded from the cars' results, the event choice and the next race.
#include "frontend/screens/championship_lists.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/util/tests/temp_folder.h"
#include "frontend/screens/app_gizmo_factory.h"
#include "frontend/screens/app_type_table.h"
#include "frontend/toolkit/tests/widget_fixture.h"
#include "player/career_history.h"
#include "player/plrfile.h"
#include "player/season.h"
#include "race/vehicle_status.h"
#include "shell/game_database.h"
#include "tools/lib/image_writer.h"
#include "vehicles/dynman.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

constexpr char kDatabase[] =
    "SeasonRaces\n{\n"
    "  Oval\n  {\n    Date=Mar 2\n    EventName=Harbor 200\n    VenueName=Harbor Speedway\n  }\n"
    "  Road\n  {\n    Date=Apr 9\n    EventName=Ridge Classic\n    VenueName=Ridge Park\n  }\n"
    "}\n"
    "RaceOrder\n{\n  Oval=1\n  Road=2\n}\n"
    "SeasonScoringInfo\n{\n  Place1=10\n  Place2=5\n  Place3=5\n  Place4=0\n}\n";

// The cars: slot n drives CARn; the player is in slot 3.
constexpr const char* kNames[] = {"Ann", "Bea", "Cal", "Pat"};
constexpr const char* kMakes[] = {"Tarsk", "Orvel", "Tarsk", "Orvel"};
constexpr int kPlayerSlot = 3;

std::vector<std::string> Rows(const Generic_SelectBox& list) {
  std::vector<std::string> rows;
  for (int i = 0; i < list.RowCount(); ++i) rows.push_back(list.GetChildText(i));
  return rows;
}

class ChampionshipListsTest : public WidgetFixture {
 protected:
  void SetUp() override {
    MakeManagerWithFonts(1);
    savedVehicles_ = GetVehicleList();
    GetGameDatabase().Clear();
    ASSERT_TRUE(GetGameDatabase().LoadText(kDatabase, "game.gdb"));
    const std::string folder = tmp_.Path() + "/Vehicles";
    for (int i = 0; i < 4; ++i) {
      const std::string dir = folder + "/CAR" + std::to_string(i);
      ASSERT_TRUE(std::filesystem::create_directories(dir));
      std::ofstream(dir + "/CAR" + std::to_string(i) + ".veh")
          << "Number=" << i << "\nDriver=\"" << kNames[i] << "\"\nManufacturer=\"" << kMakes[i]
          << "\"\nClasses=\"DEMO\"\n";
    }
    ASSERT_EQ(GetVehicleList().LoadFrom(folder.c_str()), 4);
    PlayerFile& p = GetPlayerFile();
    savedRaceSession_ = p.game.raceSession.Get();
    history().Clear();
    for (int slot = 0; slot < 4; ++slot) Status(slot) = VehicleStatus();
  }
  void TearDown() override {
    for (int slot = 0; slot < 4; ++slot) Status(slot) = VehicleStatus();
    history().Clear();
    GetPlayerFile().game.raceSession.Set(savedRaceSession_);
    GetVehicleList() = savedVehicles_;
    GetGameDatabase().Clear();
    WidgetFixture::TearDown();
  }

  static CareerHistory& history() { return GetPlayerFile().GetCareerHistory(); }
  static VehicleStatus& Status(int slot) { return GetDynMan().GetSlotById(slot)->GetStatus(); }

  // The season of both races at its first, the player and three opponents in their slots.
  Season& StartSeason() {
    Season& s = history().AppendSeason();
    s.AppendEvent("Oval");
    s.AppendEvent("Road");
    s.SetStatus(Season::kStatusRunning);
    s.SetCurrentRace(0);
    for (int slot = 0; slot < 4; ++slot) {
      SeasonEntrant& e = slot == kPlayerSlot ? *s.GetPlayerEntrant() : *s.GetOpponent(slot);
      e.name = kNames[slot];
      e.vehFile = "CAR" + std::to_string(slot) + ".veh";
      e.originalGridPosition = e.currentGridPosition = slot;
      e.controlType = slot == kPlayerSlot ? 0 : 1;
      e.active = true;
    }
    return s;
  }
  // The current race run with these places (by slot) and recorded: the standings and the
  // next race, as the season does after a race.
  static void RunRace(Season& s, const int (&places)[4]) {
    for (int slot = 0; slot < 4; ++slot) {
      Status(slot).SetPlace(places[slot]);
      Status(slot).finishState = 1;
    }
    GetPlayerFile().game.raceSession.Set(Season::kRace);
    s.SetRaceSession(Season::kRace);
    s.AdvanceSession();
  }

  template <typename T>
  std::unique_ptr<T> Make(const char* name) {
    Gizmo* made = CreateChampionshipGizmo(name, 1);
    auto* typed = dynamic_cast<T*>(made);
    EXPECT_NE(typed, nullptr) << name;
    if (typed == nullptr) {
      delete made;
      return nullptr;
    }
    typed->SetManager(manager_);
    typed->SetAttributeSet(set_.get());
    typed->SetRect(100, 400, 100, 500);
    return std::unique_ptr<T>(typed);
  }

  TempFolder tmp_;
  VehicleList savedVehicles_;
  int savedRaceSession_ = 0;
};

TEST_F(ChampionshipListsTest, TheLifetimeTotalsAndTheBestLaps) {
  CareerHistory& h = history();
  h.totalLaps = 412;
  h.avgRaceDistance = 87.25f;
  h.totalRaces = 9;
  h.avgStartPosition = 4.5f;
  h.avgFinishPosition = 3.04f;
  h.totalPoles = 2;
  h.totalWins = 3;
  h.totalPointsScored = 1234;
  TrackStat oval;
  oval.trackName = "OVAL";  // the history's file gives names upper-cased
  oval.trackFile = "Tracks\\Oval\\Oval.scn";
  oval.bestLapTime = 92.1f;
  TrackStat unknown;
  unknown.trackName = "Nowhere";
  unknown.trackFile = "Tracks\\Nowhere\\Nowhere.scn";
  ASSERT_TRUE(h.AddTrackStat(oval));
  ASSERT_TRUE(h.AddTrackStat(unknown));
  char name[64] = {};
  GetPlayerFile().GetProfileName(name, sizeof name);

  auto stats = Make<CareerStatsList>("APP_SelectBox_CareerStats");
  auto laps = Make<CareerStatsList>("APP_SelectBox_CareerBestLaps");
  ASSERT_TRUE(stats && laps);
  stats->Bind();
  laps->Bind();
  const std::vector<std::string> totals = {std::string("NAME:\t \t") + name,
                                           "EXPERIENCE (LAPS):\t \t412",
                                           "AVERAGE RACE LENGTH (%):\t \t87.2",
                                           "STARTS:\t \t9",
                                           "AVERAGE START:\t \t4.5",
                                           "AVERAGE FINISH:\t \t3.0",
                                           "POLES:\t \t2",
                                           "WINS:\t \t3",
                                           "POINTS:\t \t1234"};
  EXPECT_EQ(Rows(*stats), totals);
  const std::vector<std::string> best = {"Harbor Speedway - Harbor 200\t \t1:32.100", "Nowhere\t \t--:--.--"};
  EXPECT_EQ(Rows(*laps), best);
  EXPECT_FALSE(stats->AreRowsSelectable());
  EXPECT_FALSE(laps->AreRowsSelectable());

  // The page shown again reads the history again.
  h.totalWins = 4;
  stats->OnRefresh();
  EXPECT_EQ(Rows(*stats)[7], "WINS:\t \t4");
}

TEST_F(ChampionshipListsTest, BestLapTimes) {
  struct Case {
    float seconds;
    const char* text;
  };
  const Case cases[] = {{92.1f, "1:32.100"}, {59.9995f, "1:00.000"}, {5.25f, "0:05.250"},
                        {3725.5f, "62:05.500"}, {0.0f, "--:--.--"}, {-3.0f, "--:--.--"}};
  for (const Case& c : cases) EXPECT_EQ(championship::BestLapText(c.seconds), c.text) << c.seconds;
}

TEST_F(ChampionshipListsTest, TheScheduleSelectsTheCurrentRaceAndFollowsTheSeason) {
  auto schedule = Make<SeasonScheduleList>("APP_SelectBox_SeasonSchedule");
  ASSERT_TRUE(schedule);
  const std::vector<std::string> calendar = {"Mar 2\tHarbor 200\tHarbor Speedway", "Apr 9\tRidge Classic\tRidge Park"};
  // Without a season: the calendar a new one runs, nothing selected.
  schedule->Bind();
  EXPECT_EQ(Rows(*schedule), calendar);
  EXPECT_EQ(schedule->GetSelectedIndex(), -1);

  Season& s = StartSeason();
  schedule->Refresh();
  EXPECT_EQ(Rows(*schedule), calendar);
  EXPECT_EQ(schedule->GetSelectedIndex(), 0);
  RunRace(s, {1, 2, 4, 3});
  ASSERT_EQ(s.GetCurrentRace(), 1);
  // The screens' refresh reaches it through the manager's list.
  manager_->RefreshRegisteredGizmos();
  EXPECT_EQ(schedule->GetSelectedIndex(), 1);
  EXPECT_STREQ(schedule->GetSelectedData(), "Road");
}

TEST_F(ChampionshipListsTest, TheEntrantsWithTheirCarIconsAtMostTenRows) {
  for (int i = 0; i < 4; ++i) fe_.Put("CAR" + std::to_string(i) + "icon.tga", WriteTga(ArgbPicture(40, 40), 32, false));
  Season& s = StartSeason();
  // A full field: six more opponents in CAR0 .. CAR4 (CAR4 has no icon), no race run yet.
  for (int i = 3; i < Season::kOpponents; ++i) {
    SeasonEntrant& e = *s.GetOpponent(i);
    e.name = "Extra" + std::to_string(i);
    e.vehFile = "Vehicles\\CAR" + std::to_string(i % 5) + "\\CAR" + std::to_string(i % 5) + ".VEH";
    e.originalGridPosition = i + 1;
    e.active = true;
  }
  auto stats = Make<SeasonStatsList>("APP_SelectBox_SeasonStats");
  ASSERT_TRUE(stats);
  stats->Bind();
  ASSERT_EQ(stats->RowCount(), SeasonStatsList::kMaxRows);
  // The player first, then the opponents: icon column, position, name, points, wins.
  s.GetOpponent(0)->seasonPoints = 15;
  s.GetOpponent(0)->finishPosition[0] = 1;
  stats->OnRefresh();
  EXPECT_STREQ(stats->GetChildText(0), "\t1\tPat\t0\t0");
  EXPECT_STREQ(stats->GetChildText(1), "\t1\tAnn\t15\t1");
  EXPECT_EQ(stats->IconName(0), "CAR3icon.tga");
  EXPECT_EQ(stats->IconName(5), "CAR4icon.tga");
  EXPECT_EQ(stats->IconName(9), "CAR3icon.tga");
  for (int n = 0; n < stats->RowCount(); ++n) {
    EXPECT_EQ(stats->IconFrame(n) != nullptr, stats->IconName(n) != "CAR4icon.tga") << n;
  }
  EXPECT_EQ(stats->IconName(10), "");
  // Drawing places each visible row's icon.
  int box[4] = {0, 0, 0, 0};
  EXPECT_EQ(stats->DrawRows(box), 0);
}

// After a race the field reads as the standings do, each car's icon on its own row.
TEST_F(ChampionshipListsTest, TheFieldIsInTheStandingsOrderWithEachIconOnItsRow) {
  Season& s = StartSeason();
  RunRace(s, {1, 2, 4, 3});
  auto stats = Make<SeasonStatsList>("APP_SelectBox_SeasonStats");
  ASSERT_TRUE(stats);
  stats->Bind();
  // Bea and Pat share 10 points; Bea's second place puts her ahead (the season's own ties).
  EXPECT_EQ(Rows(*stats), (std::vector<std::string>{"\t1\tAnn\t15\t1", "\t2\tBea\t10\t0", "\t3\tPat\t10\t0",
                                                    "\t4\tCal\t5\t0"}));
  const std::vector<std::string> icons = {"CAR0icon.tga", "CAR1icon.tga", "CAR3icon.tga", "CAR2icon.tga"};
  for (int n = 0; n < 4; ++n) EXPECT_EQ(stats->IconName(n), icons[static_cast<size_t>(n)]) << n;
}

TEST_F(ChampionshipListsTest, ThePlayersSummary) {
  auto summary = Make<PlayerSeasonSummaryList>("APP_Selbox_ChampPlayerSeasonSummary");
  ASSERT_TRUE(summary);
  char name[64] = {};
  GetPlayerFile().GetProfileName(name, sizeof name);
  const std::string player = std::string("SELECTED PLAYER:\t \t") + name;
  summary->Bind();
  EXPECT_EQ(Rows(*summary), (std::vector<std::string>{player, "DRIVERS POSITION/POINTS:\t \t",
                                                      "CONSTRUCTORS POSITION/POINTS:\t \t", "NEXT RACE:\t \t"}));
  Season& s = StartSeason();
  RunRace(s, {1, 2, 4, 3});
  summary->OnRefresh();
  // Pat is third on 10 (behind Bea on the same points with a second place); Orvel and
  // Tarsk share the lead on 20.
  EXPECT_EQ(Rows(*summary), (std::vector<std::string>{player, "DRIVERS POSITION/POINTS:\t \t3/10",
                                                      "CONSTRUCTORS POSITION/POINTS:\t \t1/20",
                                                      "NEXT RACE:\t \tRidge Classic"}));
  EXPECT_FALSE(summary->AreRowsSelectable());
}

TEST_F(ChampionshipListsTest, TheStandingsBeforeAndAfterARecordedRace) {
  Season& s = StartSeason();
  const char* const names[] = {"APP_Unique_Selbox_CH_PreraceDriverStandings",
                               "APP_Unique_Selbox_CH_PostraceDriverStandings",
                               "APP_Unique_Selbox_CH_PreraceConstructorStandings",
                               "APP_Unique_Selbox_CH_PostraceConstructorStandings"};
  std::unique_ptr<ChampionshipStandingsList> lists[4];
  for (int i = 0; i < 4; ++i) {
    lists[i] = Make<ChampionshipStandingsList>(names[i]);
    ASSERT_TRUE(lists[i]);
    lists[i]->Bind();
    EXPECT_EQ(lists[i]->GetArgument(), 1);
  }
  EXPECT_EQ(lists[0]->GetKind(), ChampionshipStandingsList::kDrivers);
  EXPECT_EQ(lists[3]->GetKind(), ChampionshipStandingsList::kConstructors);
  // No race run: every driver on 0 and in the lead; the two makes share it.
  EXPECT_EQ(Rows(*lists[0]), (std::vector<std::string>{"1\tPat\t0", "1\tAnn\t0", "1\tBea\t0", "1\tCal\t0"}));
  EXPECT_EQ(Rows(*lists[2]), (std::vector<std::string>{"1\tOrvel\t0", "1\tTarsk\t0"}));

  // Race 1: Ann, Bea, Pat, Cal (every car takes the bonus of the most laps led: no car led).
  RunRace(s, {1, 2, 4, 3});
  // Marked: rebuilt at the next drawing, not before.
  lists[0]->MarkForRebuild();
  EXPECT_EQ(Rows(*lists[0])[0], "1\tPat\t0");
  int t = 0, b = 0, l = 0, r = 0;
  lists[0]->Draw(&t, &b, &l, &r);
  EXPECT_FALSE(lists[0]->IsRebuildPending());
  // Bea and Pat on 10: Bea's second place puts her ahead.
  EXPECT_EQ(Rows(*lists[0]), (std::vector<std::string>{"1\tAnn\t15", "2\tBea\t10", "3\tPat\t10", "4\tCal\t5"}));
  lists[2]->RebuildNow(StandingsList::kSeason);
  EXPECT_EQ(Rows(*lists[2]), (std::vector<std::string>{"1\tOrvel\t20", "1\tTarsk\t20"}));

  // Race 2: Pat, Bea, Cal, Ann; Ann and Bea end on 20, Ann's win first.
  RunRace(s, {4, 2, 3, 1});
  ASSERT_EQ(s.GetStatus(), Season::kStatusFinished);
  // What the end of a championship race asks of the post-race lists.
  lists[1]->RebuildNow(StandingsList::kSeason);
  lists[3]->RebuildNow(StandingsList::kThisRace);
  EXPECT_EQ(Rows(*lists[1]), (std::vector<std::string>{"1\tPat\t25", "2\tAnn\t20", "3\tBea\t20", "4\tCal\t15"}));
  EXPECT_EQ(Rows(*lists[3]), (std::vector<std::string>{"1\tOrvel\t25", "2\tTarsk\t15"}));
  // The scope asked for last holds for later rebuilds.
  lists[3]->MarkForRebuild();
  lists[3]->Draw(&t, &b, &l, &r);
  EXPECT_EQ(lists[3]->GetScope(), StandingsList::kThisRace);
  EXPECT_EQ(Rows(*lists[3]), (std::vector<std::string>{"1\tOrvel\t25", "2\tTarsk\t15"}));
  lists[3]->RebuildNow(StandingsList::kSeason);
  EXPECT_EQ(Rows(*lists[3]), (std::vector<std::string>{"1\tOrvel\t45", "2\tTarsk\t35"}));
  lists[1]->RebuildNow(StandingsList::kThisRace);
  EXPECT_EQ(Rows(*lists[1]), (std::vector<std::string>{"1\tPat\t15", "2\tBea\t10", "3\tCal\t10", "4\tAnn\t5"}));
  for (const auto& list : lists) EXPECT_FALSE(list->AreRowsSelectable());
}

TEST_F(ChampionshipListsTest, MakesOfCarsWithoutAMakeAndAFieldWithoutAnyRace) {
  Season& s = StartSeason();
  s.GetOpponent(1)->vehFile = "Unknown.veh";  // Bea's car is in no list: no make
  auto makes = Make<ChampionshipStandingsList>("APP_Unique_Selbox_CH_PostraceConstructorStandings");
  auto race = Make<ChampionshipStandingsList>("APP_Unique_Selbox_CH_PostraceDriverStandings");
  ASSERT_TRUE(makes && race);
  // Nothing run yet: this race's standings are empty.
  race->RebuildNow(StandingsList::kThisRace);
  makes->RebuildNow(StandingsList::kThisRace);
  EXPECT_EQ(race->RowCount(), 0);
  EXPECT_EQ(makes->RowCount(), 0);
  RunRace(s, {1, 2, 4, 3});
  makes->RebuildNow(StandingsList::kSeason);
  // Bea's 10 points count for no make.
  EXPECT_EQ(Rows(*makes), (std::vector<std::string>{"1\tTarsk\t20", "2\tOrvel\t10"}));
}

TEST_F(ChampionshipListsTest, TheNextRaceReadOut) {
  auto text = Make<NextRaceText>("APP_TextValue_CH_NextRace");
  ASSERT_TRUE(text);
  auto shown = [&] {
    text->ComputeText();
    return std::string(text->GetCaptionText(1));
  };
  EXPECT_EQ(shown(), "") << "no season";
  Season& s = StartSeason();
  EXPECT_EQ(shown(), "Harbor 200");
  RunRace(s, {1, 2, 4, 3});
  EXPECT_EQ(shown(), "Ridge Classic");
  s.SetCurrentRace(7);
  EXPECT_EQ(shown(), "") << "a race outside the calendar";
  s.SetCurrentRace(1);
  RunRace(s, {1, 2, 4, 3});
  ASSERT_EQ(s.GetStatus(), Season::kStatusFinished);
  EXPECT_EQ(shown(), "") << "the season over";
}

TEST_F(ChampionshipListsTest, TheEventChoiceMakesTheClickedEventsSceneCurrent) {
  const SceneList savedScenes = GetSceneList();
  ASSERT_GT(GetSceneList().LoadFrom(VORTREK_DEMO_PATH("/Tracks/")), 0);
  ASSERT_TRUE(GetSceneList().SelectByName("Oval"));
  auto events = Make<SeasonEventScrollBox>("APP_Unique_ScrollBox_SeasonEventSelect");
  ASSERT_TRUE(events);
  events->Bind();
  ASSERT_EQ(events->ItemCount(), 2);
  EXPECT_EQ(events->GetItem(0)->GetText(), "Harbor 200");
  EXPECT_EQ(events->GetItem(1)->GetText(), "Ridge Classic");
  EXPECT_EQ(events->SceneOf(1), "Road");
  EXPECT_EQ(events->GetSelectedIndex(), 0) << "the current scene's event";
  // A click inside the selected event applies its scene: the profile's scene follows.
  PlayerFile& p = GetPlayerFile();
  const std::string savedScene = p.scene.sceneDescription.Get();
  p.scene.sceneDescription.Set("Elsewhere");
  const ScrollBoxItem* oval = events->GetItem(0);
  manager_->SetMousePosition(oval->GetX() + 1, oval->GetY() + 1);
  events->OnMouseDown();
  EXPECT_STREQ(p.scene.sceneDescription.Get(), "Oval");
  // A click beside the item applies nothing.
  p.scene.sceneDescription.Set("Elsewhere");
  manager_->SetMousePosition(oval->GetX() + oval->GetWidth() + 5, oval->GetY() + 1);
  events->OnMouseDown();
  EXPECT_STREQ(p.scene.sceneDescription.Get(), "Elsewhere");
  p.scene.sceneDescription.Set(savedScene.c_str());
  // Bound again (a new season), the items are the same.
  events->Bind();
  EXPECT_EQ(events->ItemCount(), 2);
  GetSceneList() = savedScenes;
}

// The factory's class for each name is the one the championship's builder makes.
const std::type_info& KindOf(const Gizmo& g) { return typeid(g); }

TEST_F(ChampionshipListsTest, TheFactoryMakesTheseClasses) {
  for (const char* name : {"APP_SelectBox_CareerStats", "APP_SelectBox_CareerBestLaps", "APP_SelectBox_SeasonSchedule",
                           "APP_SelectBox_SeasonStats", "APP_Selbox_ChampPlayerSeasonSummary",
                           "APP_Unique_Selbox_CH_PreraceDriverStandings", "APP_Unique_Selbox_CH_PostraceDriverStandings",
                           "APP_Unique_Selbox_CH_PreraceConstructorStandings",
                           "APP_Unique_Selbox_CH_PostraceConstructorStandings",
                           "APP_Unique_ScrollBox_SeasonEventSelect", "APP_TextValue_CH_NextRace"}) {
    const int index = FindAppType(name);
    ASSERT_GE(index, 0) << name;
    std::unique_ptr<Gizmo> made(CreateScreenClass(kAppTypes[index], index));
    std::unique_ptr<Gizmo> own(CreateChampionshipGizmo(name, index));
    ASSERT_TRUE(made && own) << name;
    EXPECT_EQ(KindOf(*made), KindOf(*own)) << name;
  }
  EXPECT_EQ(CreateChampionshipGizmo("APP_SelectBox_CareerCars", 0), nullptr);
  EXPECT_EQ(CreateChampionshipGizmo(nullptr, 0), nullptr);
}

}  // namespace

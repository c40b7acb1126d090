// The statistics lists: the track's rows from its season-race entry (a missing key leaves its
// row out) and the team's rows, refilled when the profile's choice changes.
#include "frontend/screens/stats_lists.h"
#include "frontend/screens/text_values.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "frontend/toolkit/tests/widget_fixture.h"
#include "player/plrfile.h"
#include "shell/dictionary.h"
#include "shell/game_database.h"
#include "tests/unit_support/test_paths.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle_definition.h"
#include "vehicles/vehicle_list.h"

namespace {

// The demo's scenes with a season-race entry of the test's own for the oval (the statistics
// lists and the event and track read-outs read it); the game
// database, scene list and profile keys come back afterwards.
class SceneReadoutTest : public WidgetFixture {
 protected:
  void SetUp() override {
    manager_ = &fe_.MakeManager<TestScreenManager>();
    savedScenes_ = GetSceneList();
    PlayerFile& p = GetPlayerFile();
    savedScene_ = p.scene.sceneFile.Get();
    savedVehicle_ = p.driver.vehicleFile.Get();
    savedMode_ = p.game.settingsType.Get();
    savedLaps_ = p.game.raceLaps[2].Get();
    ASSERT_GT(GetSceneList().LoadFrom(VORTREK_DEMO_PATH("/Tracks/")), 0);
    ASSERT_TRUE(GetSceneList().SelectByName("Oval"));
    GetGameDatabase().Clear();
    ASSERT_TRUE(GetGameDatabase().LoadText(
        "SeasonRaces\n{\n  Oval\n  {\n    Track Type=Speedway\n    Length=1.5 miles\n    Capacity=80000\n"
        "    Track Record=29.802\n    EventName=Harbor 200\n    TrackName=Demo Oval\n    Location=Harbor Falls\n"
        "    VenueName=Harbor Speedway\n    RaceLaps=200\n  }\n}\n",
        "game.gdb"));
    p.game.settingsType.Set(2);
    p.game.raceLaps[2].Set(25);
  }
  void TearDown() override {
    GetGameDatabase().Clear();
    GetSceneList() = savedScenes_;
    PlayerFile& p = GetPlayerFile();
    p.scene.sceneFile.Set(savedScene_.c_str());
    p.driver.vehicleFile.Set(savedVehicle_.c_str());
    p.game.settingsType.Set(savedMode_);
    p.game.raceLaps[2].Set(savedLaps_);
    WidgetFixture::TearDown();
  }
  static std::vector<std::string> Rows(const Generic_SelectBox& list) {
    std::vector<std::string> rows;
    for (int i = 0; i < list.RowCount(); ++i) rows.push_back(list.GetChildText(i));
    return rows;
  }

  SceneList savedScenes_;
  std::string savedScene_, savedVehicle_;
  int savedMode_ = 0, savedLaps_ = 0;
};

TEST_F(SceneReadoutTest, TrackRowsLeaveOutAbsentKeysAndEndWithTheModesLaps) {
  std::unique_ptr<Gizmo> made(CreateStatsList("APP_TextValue_TrackStats", 11));
  auto* list = dynamic_cast<TrackStatsList*>(made.get());
  ASSERT_NE(list, nullptr);
  list->SetManager(manager_);
  list->Bind();
  const std::vector<std::string> expected = {"TYPE:\t \tSpeedway", "LENGTH:\t \t1.5 miles", "CAPACITY:\t \t80000",
                                             "TRACK RECORD:\t \t29.802", "NO. OF LAPS:\t \t25"};
  EXPECT_EQ(Rows(*list), expected);
  // Filled for this scene: a frame with the same choice changes nothing.
  GetPlayerFile().game.raceLaps[2].Set(30);
  list->OnFrame();
  EXPECT_EQ(Rows(*list).back(), "NO. OF LAPS:\t \t25");
  GetPlayerFile().scene.sceneFile.Set("Tracks/Oval/Other.scn");
  list->OnFrame();
  EXPECT_EQ(Rows(*list).back(), "NO. OF LAPS:\t \t30");
}

TEST_F(SceneReadoutTest, TeamRowsFollowTheChosenCar) {
  std::unique_ptr<Gizmo> made(CreateStatsList("APP_TextValue_TeamStats", 12));
  auto* list = dynamic_cast<TeamStatsList*>(made.get());
  ASSERT_NE(list, nullptr);
  list->SetManager(manager_);
  VehicleList& cars = GetVehicleList();
  const VehicleList savedCars = cars;
  ASSERT_GT(cars.LoadFrom(VORTREK_DEMO_PATH("/Vehicles/")), 1);
  // Two cars of different teams, and a record for the first one's driver.
  const VehicleDefinition* first = cars.GetDefinition(0);
  const VehicleDefinition* other = nullptr;
  for (int i = 1; i < cars.GetCount() && other == nullptr; ++i)
    if (std::string(cars.GetDefinition(i)->team) != first->team) other = cars.GetDefinition(i);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(GetGameDatabase().LoadText(
      (std::string(first->driverName) + "\n{\n  Nationality=Nowhere\n  Wins=3\n}\n").c_str(), "x.rcd"));

  GetPlayerFile().driver.vehicleFile.Set(first->filePath.c_str());
  list->Bind();
  std::vector<std::string> rows = Rows(*list);
  ASSERT_EQ(rows.size(), 14u);
  const std::string firstTeam = first->fullTeamName[0] != 0 ? first->fullTeamName : first->team;
  EXPECT_EQ(rows[0], "TEAM:\t \t" + firstTeam);
  EXPECT_EQ(rows[7], std::string("DRIVER:\t \t") + first->driverName);
  EXPECT_EQ(rows[8], "NATIONALITY:\t \tNowhere");
  EXPECT_EQ(rows[12], "WINS:\t \t3");
  EXPECT_EQ(rows[9], "DATE OF BIRTH:\t \t");  // absent from the record: empty

  // Another car chosen: the next frame fills the rows for it.
  GetPlayerFile().driver.vehicleFile.Set(other->filePath.c_str());
  list->OnFrame();
  rows = Rows(*list);
  const std::string otherTeam = other->fullTeamName[0] != 0 ? other->fullTeamName : other->team;
  EXPECT_EQ(rows[0], "TEAM:\t \t" + otherTeam);
  EXPECT_EQ(rows[7], std::string("DRIVER:\t \t") + other->driverName);
  cars = savedCars;
}

TEST_F(SceneReadoutTest, EventAndTrackReadOutsShowTheScenesEntry) {
  // The dictionary starts empty here, so clearing it at the end puts it back.
  ASSERT_EQ(GetDictionary().GetCount(), 0);
  GetDictionary().Add("Harbor 200", "Harbour 200");
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {{"APP_TextValue_CurrentEvent", "HARBOUR 200"},  // translated, then upper case
                        {"APP_TextValue_CurrentTrack", "DEMO OVAL"},
                        {"APP_TextValue_CurrentTrackLocation", "Harbor Falls"},
                        {"APP_TextValue_CurrentVenue", "Harbor Speedway"},
                        {"APP_TextValue_TrackNumLaps", "200"}};
  for (const Case& c : cases) {
    std::unique_ptr<Gizmo> made(CreateTextValue(c.name, 0));
    auto* readout = dynamic_cast<AppTextValue*>(made.get());
    ASSERT_NE(readout, nullptr) << c.name;
    readout->ComputeText();
    EXPECT_EQ(readout->GetCaptionText(1), c.text) << c.name;
  }
  GetDictionary().Clear();
}

TEST(StatsListFactory, OtherNamesMakeNothing) {
  EXPECT_EQ(CreateStatsList("APP_TextValue_CurrentTrack", 0), nullptr);
  EXPECT_EQ(CreateStatsList(nullptr, 0), nullptr);
  std::unique_ptr<Gizmo> career(CreateStatsList("app_textvalue_careertrackstats", 4));
  EXPECT_NE(dynamic_cast<TrackStatsList*>(career.get()), nullptr);
}

}  // namespace

// The scene list: names from the scene files, the race order of the game database, each
// scene's own ".gdb" merged under "SeasonRaces", its checksum, the profile's scene and the
// per-track lookups, on a small tree of its own and on the demo installation.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/util/file_names.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "shell/game_database.h"
#include "vehicles/scene_list.h"

namespace {

// Each test gets an empty temporary folder and a game database that holds a race order and nothing
// else. The tests write small scene trees under that folder, load a scene list from them and check
// its entries, selection and lookups. The database, player profile and path cache are shared by
// the whole process, so the fixture clears the database before and after each test, and tests that
// change the profile put its texts back.
class SceneListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vortrek_scenes_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    GetGameDatabase().Clear();
    GetGameDatabase().LoadText("RaceOrder\n{\n  Speedway=1\n  Oval=2\n  Road=3\n}\n", "game.gdb");
  }
  void TearDown() override {
    GetGameDatabase().Clear();
    const std::string cmd = "rm -rf '" + dir_ + "'";
    (void)!std::system(cmd.c_str());
    // The tree was removed by a shell command, not through the path layer, so what the cache
    // remembers of it no longer holds.
    os::FlushPathCache();
  }
  // A failed assertion here returns from this helper only; the calling test runs on with the
  // failure recorded. The stream is a temporary, so the file is complete and closed when the
  // statement ends.
  void Write(const std::string& relative, const std::string& text) {
    const std::string path = dir_ + "/" + relative;
    ASSERT_TRUE(os::MakeDirectories(path.substr(0, path.find_last_of('/')).c_str()));
    std::ofstream(path) << text;
  }
  std::vector<std::string> Names(const SceneList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i) names.push_back(list.GetEntry(i)->name);
    return names;
  }
  std::string dir_;
};

TEST_F(SceneListTest, NamesOrderMergeAndChecksum) {
  Write("Tracks/Road/Road.scn", "x");
  Write("Tracks/Road/Road.gdb", "Road\n{\n  EventName=Road Race\n  Track Type=ROAD Course\n}\n");
  Write("Tracks/Extra/Extra.scn", "x");  // not in the race order
  Write("Tracks/Oval/Oval.scn", "x");
  Write("Tracks/Oval/Oval.gdb",
        "Oval\n{\n  EventName=Oval 200\n  Location=Harbor Falls\n  TrackName=A very long track name\n}\n");
  Write("Tracks/Speedway/Speedway Night,Late Show.scn", "x");
  Write("Tracks/Speedway2/Speedway Day.scn", "x");  // same name: one entry, the later path
  SceneList list;
  // Five scene files give four entries, because both Speedway files yield the name "Speedway":
  // what follows the first space is not part of it.
  ASSERT_EQ(list.LoadFrom((dir_ + "/Tracks/").c_str()), 4);
  // Speedway, Oval and Road follow their numbers 1, 2 and 3 in the race order; Extra has no number
  // and comes last.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Speedway", "Oval", "Road", "Extra"}));
  EXPECT_EQ(std::string(list.GetEntry(0)->path), dir_ + "/Tracks\\Speedway2\\Speedway Day");
  EXPECT_TRUE(list.GetEntry(2)->roadCourse);
  EXPECT_FALSE(list.GetEntry(1)->roadCourse);
  uint32_t sum = 0;
  ASSERT_TRUE(FileChecksum((dir_ + "/Tracks/Oval/Oval.gdb").c_str(), 115, 211, &sum));
  EXPECT_EQ(list.GetEntry(1)->checksum, static_cast<int32_t>(sum));
  // Extra has no ".gdb" beside its scene, which leaves -1 as its checksum.
  EXPECT_EQ(list.GetEntry(3)->checksum, -1);

  // The lookups over the merged records.
  char text[64];
  EXPECT_EQ(GameDatabase::GetSeasonRaceValue(text, sizeof text, "Location", "OVAL"), 0);
  EXPECT_STREQ(text, "Harbor Falls");
  // Eight bytes hold seven characters and the terminator, so the name is cut to "A very " and the
  // call still gives 0.
  char small[8] = "xxxxxxx";
  EXPECT_EQ(GameDatabase::GetSeasonRaceValue(small, sizeof small, "TrackName", "Oval"), 0);
  EXPECT_STREQ(small, "A very ");
  // The buffer still holds "Harbor Falls" here, so the empty text shows that a failed lookup
  // clears it.
  EXPECT_EQ(GameDatabase::GetSeasonRaceValue(text, sizeof text, "NoKey", "Oval"), 1);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(GameDatabase::GetSeasonRaceValue(text, sizeof text, "EventName", "Nowhere"), 1);
  EXPECT_TRUE(GameDatabase::IsRoadCourse("road"));
  EXPECT_FALSE(GameDatabase::IsRoadCourse("Oval"));
  // With entry 1 current, the 0 for "road race" below is shown to be the value for no match and
  // not the current index.
  ASSERT_TRUE(list.SelectByName("oval"));
  EXPECT_EQ(list.FindByEventName("Road Race"), 2);
  EXPECT_EQ(list.FindByEventName("road race"), 0);  // exact text only

  // Selection.
  EXPECT_FALSE(list.SelectByName("Nowhere"));
  EXPECT_TRUE(list.SelectByFile("C:\\Other\\ROAD2.SCN"));  // the entry's name begins it
  EXPECT_EQ(list.GetCurrentIndex(), 2);
  // The match runs one way: "ROAD2" begins with the whole name "Road", but "Ro" holds only part of
  // it.
  EXPECT_FALSE(list.SelectByFile("Ro.scn"));
  EXPECT_TRUE(list.SelectByIndex(3));
  EXPECT_FALSE(list.SelectByIndex(4));
  EXPECT_TRUE(list.IsListed("EXTRA"));
  EXPECT_FALSE(list.IsListed("Extr"));
  EXPECT_EQ(list.FindByFile("x\\oval.scn"), list.GetEntry(1));
}

TEST_F(SceneListTest, ApplyCurrentWritesTheProfile) {
  Write("Tracks/Oval/Oval.scn", "x");
  Write("Tracks/Oval/Oval.AIW", "x");
  Write("Tracks/Road/Road.scn", "x");  // no waypoint file
  SceneList list;
  ASSERT_EQ(list.LoadFrom((dir_ + "/Tracks").c_str()), 2);
  PlayerFile& profile = GetPlayerFile();
  // Resetting the profile leaves its texts: the scene's three are put back by hand.
  const std::string scene = profile.scene.sceneFile.Get(), waypoints = profile.scene.aiDatabaseFile.Get(),
                    description = profile.scene.sceneDescription.Get();
  ASSERT_TRUE(list.SelectByName("Oval"));
  list.ApplyCurrent();
  // The profile's path is the entry's path with an upper-case extension, not the file's spelling
  // on disk.
  EXPECT_EQ(std::string(profile.scene.sceneFile.Get()), dir_ + "/Tracks\\Oval\\Oval.SCN");
  EXPECT_EQ(std::string(profile.scene.aiDatabaseFile.Get()), dir_ + "/Tracks\\Oval\\Oval.AIW");
  EXPECT_STREQ(profile.scene.sceneDescription.Get(), "Oval");
  EXPECT_STREQ(list.GetCurrentName(), "Oval");
  ASSERT_TRUE(list.SelectByName("Road"));
  list.ApplyCurrent();
  EXPECT_EQ(std::string(profile.scene.sceneFile.Get()), dir_ + "/Tracks\\Road\\Road.SCN");
  // Without one: the folder above the scene's, named after itself.
  EXPECT_EQ(std::string(profile.scene.aiDatabaseFile.Get()), dir_ + "/Tracks\\Tracks.AIW");
  profile.ResetToDefaults();
  profile.scene.sceneFile.Set(scene.c_str());
  profile.scene.aiDatabaseFile.Set(waypoints.c_str());
  profile.scene.sceneDescription.Set(description.c_str());
}

TEST_F(SceneListTest, DemoOvalFromItsOwnDatabaseFile) {
  GetGameDatabase().Clear();
  ASSERT_TRUE(GetGameDatabase().Load(VORTREK_DEMO_PATH("/Season04/game.gdb")));
  // The process-wide list is loaded and Oval selected before the calls below, which take no track
  // name.
  SceneList& list = GetSceneList();
  ASSERT_EQ(list.LoadFrom(VORTREK_DEMO_PATH("/Tracks/")), 1);
  ASSERT_TRUE(list.SelectByName("Oval"));
  EXPECT_NE(list.GetCurrent()->checksum, -1);
  char text[64];
  const struct {
    int (*get)(char*, size_t);
    const char* value;
  } kCases[] = {{GameDatabase::GetEventName, "Vortrek Demo 200"},
                {GameDatabase::GetLocation, "Harbor Falls"},
                {GameDatabase::GetTrackName, "Demo Oval"},
                {GameDatabase::GetVenueName, "Harbor Falls Speedway"}};
  for (const auto& c : kCases) {
    EXPECT_EQ(c.get(text, sizeof text), 0) << c.value;
    EXPECT_STREQ(text, c.value);
  }
  EXPECT_FALSE(GameDatabase::IsRoadCourse("Oval"));
  EXPECT_EQ(GameDatabase::GetSeasonRaceValue(text, sizeof text, "RestrictorPlate"), 0);
  EXPECT_STREQ(text, "0");
}

}  // namespace

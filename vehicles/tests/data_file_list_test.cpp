// The scene and vehicle lists find their files in the configured folders and below,
// whatever the case of the extension; the demo installation has one of each.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "platform/os/os_path.h"
#include "shell/config.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle_list.h"

namespace {

// Builds a small tree of empty-looking files in a fresh temporary folder, points the configured
// track and vehicle folders at parts of it, and compares the counts the two lists report after
// loading. The configuration is shared by the whole process, so SetUp keeps both folders and
// TearDown restores them before deleting the tree.
class DataFileListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a literal, because mkdtemp writes the unique name over the X's in place.
    char tmpl[] = "/tmp/vortrek_lists_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    savedTracks_ = GetConfig().GetTracksDir();
    savedVehicles_ = GetConfig().GetVehiclesDir();
  }
  void TearDown() override {
    GetConfig().SetTracksDir(savedTracks_.c_str());
    GetConfig().SetVehiclesDir(savedVehicles_.c_str());
    const std::string cmd = "rm -rf '" + dir_ + "'";
    (void)!std::system(cmd.c_str());
    os::FlushPathCache();
  }
  void Touch(const std::string& relative) {
    const std::string path = dir_ + "/" + relative;
    // The parent folders must exist first, since ofstream creates the file but no folders. An
    // assertion failing here leaves only this helper, not the calling test.
    ASSERT_TRUE(os::MakeDirectories(path.substr(0, path.find_last_of('/')).c_str()));
    std::ofstream(path) << "x";
  }

  std::string dir_;
  std::string savedTracks_;
  std::string savedVehicles_;
};

TEST_F(DataFileListTest, CountsFilesBelowTheFolder) {
  Touch("Tracks/Oval/OVAL.SCN");
  Touch("Tracks/Road/road.scn");
  Touch("Tracks/Deep/a/b/Deep.Scn");
  Touch("Tracks/notes.txt");
  Touch("Tracks/scn");               // no extension
  Touch("Tracks/Oval/Oval.scn.bak");  // another extension
  Touch("Vehicles/Stock/Stock.veh");
  Touch("Vehicles/Stock/Stock.hdv");

  const struct {
    std::string tracks;
    std::string vehicles;
    int scenes;
    int cars;
  } kCases[] = {
      {dir_ + "/Tracks", dir_ + "/Vehicles/", 3, 1},
      {dir_ + "\\TRACKS\\oval\\", dir_ + "/vehicles", 1, 1},  // folders match in any case
      {dir_ + "/Vehicles/", dir_ + "/Tracks/", 0, 0},
      {dir_ + "/NoSuchFolder/", dir_ + "/Tracks/Oval/OVAL.SCN", 0, 0},  // a file is no folder
  };
  for (const auto& c : kCases) {
    GetConfig().SetTracksDir(c.tracks.c_str());
    GetConfig().SetVehiclesDir(c.vehicles.c_str());
    // The same lists are loaded again for each row, so a load must replace the earlier entries:
    // the scene count goes from 3 to 1 and then to 0.
    GetSceneList().LoadAll();
    GetVehicleList().LoadAll();
    EXPECT_EQ(GetSceneList().GetCount(), c.scenes) << c.tracks;
    EXPECT_EQ(GetVehicleList().GetCount(), c.cars) << c.vehicles;
  }
}

// Reads the demo folders themselves, not the temporary tree.
TEST_F(DataFileListTest, DemoInstallationHasASceneAndAVehicle) {
  GetConfig().SetTracksDir(VORTREK_DEMO_PATH("/Tracks/"));
  GetConfig().SetVehiclesDir(VORTREK_DEMO_PATH("/Vehicles/"));
  GetSceneList().LoadAll();
  GetVehicleList().LoadAll();
  EXPECT_GE(GetSceneList().GetCount(), 1);
  EXPECT_GE(GetVehicleList().GetCount(), 1);
}

}  // namespace

// Before a session the front end makes the field's cars and the track choice valid: a car
// whose vehicle file is gone takes the first definition, and a track the scene list does not
// name gives way to the list's current scene.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/util/ascii.h"
#include "engine/util/tests/temp_folder.h"
#include "frontend/screens/run_front_end.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "vehicles/dynman.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

namespace fs = std::filesystem;

class SessionValidity : public ::testing::Test {
 protected:
  void SetUp() override { savedCount_ = GetDynMan().GetVehicleCount(); }
  void TearDown() override {
    GetDynMan().ResetSlots();
    GetDynMan().SetVehicleCount(savedCount_);
    GetVehicleList() = VehicleList();
    GetSceneList() = SceneList();
    GetPlayerFile().scene.sceneDescription.Set("");
    GetPlayerFile().scene.sceneFile.Set("");
  }
  // Vehicle files C<n>.veh, each in its own folder, read into the vehicle list.
  int LoadVehicles(std::initializer_list<int> numbers) {
    for (int n : numbers) {
      const fs::path folder = fs::path(folder_.Path()) / "V" / ("C" + std::to_string(n));
      fs::create_directories(folder);
      std::ofstream(folder / ("C" + std::to_string(n) + ".veh")) << "Number=\"" << n << "\"\nDriver=\"D" << n << "\"\n";
    }
    GetVehicleList() = VehicleList();
    return GetVehicleList().LoadFrom((folder_.Path() + "/V").c_str());
  }
  std::string PathOf(int number) const {
    const VehicleList& list = GetVehicleList();
    for (int i = 0; i < list.GetCount(); ++i) {
      if (std::atoi(list.GetDefinition(i)->number) == number) return list.GetDefinition(i)->filePath;
    }
    return "";
  }

  TempFolder folder_;
  int savedCount_ = 0;
};

TEST_F(SessionValidity, ACarWhoseVehicleFileIsGoneTakesTheFirstDefinition) {
  ASSERT_EQ(LoadVehicles({1, 2, 3}), 3);
  DynMan& dynman = GetDynMan();
  dynman.SetVehicleCount(2);
  ASSERT_NE(dynman.GetSlot(0), nullptr);
  ASSERT_NE(dynman.GetSlot(1), nullptr);
  // Car 0 names car 2's file in another letter case; car 1 names car 3's, which goes.
  std::string upper = PathOf(2);
  AsciiUpperInPlace(upper.data());
  dynman.GetSlot(0)->SetVehicleFile(upper.c_str());
  dynman.GetSlot(1)->SetVehicleFile(PathOf(3).c_str());
  fs::remove_all(folder_ / "V/C3");
  os::FlushPathCache();
  ASSERT_EQ(LoadVehicles({}), 2);
  GetVehicleList().SetCurrentIndex(1);

  MakeVehicleSlotsValid();
  EXPECT_EQ(std::string(dynman.GetSlot(0)->GetVehicleFile()), upper);
  EXPECT_EQ(std::string(dynman.GetSlot(1)->GetVehicleFile()), GetVehicleList().GetDefinition(0)->filePath);
  EXPECT_EQ(GetVehicleList().GetCurrentIndex(), 1);
}

TEST_F(SessionValidity, WithoutDefinitionsTheCarsStayAsTheyAre) {
  GetDynMan().SetVehicleCount(1);
  GetDynMan().GetSlot(0)->SetVehicleFile("VEHICLES\\GONE\\GONE.VEH");
  MakeVehicleSlotsValid();
  EXPECT_STREQ(GetDynMan().GetSlot(0)->GetVehicleFile(), "VEHICLES\\GONE\\GONE.VEH");
}

TEST_F(SessionValidity, ATrackNoSceneNamesGivesWayToTheCurrentScene) {
  struct Case {
    bool scenes;         // the list holds "Oval" and "Speedway", "Speedway" current
    const char* chosen;  // the profile's "Scene Description"
    const char* after;   // the description afterwards
    bool applied;        // the scene file was set from the current scene
  };
  const Case cases[] = {
      {true, "oval night", "oval night", false},  // "Oval" begins it
      {true, "Speedway", "Speedway", false},
      {true, "Ova", "Speedway", true},  // shorter than every name
      {true, "Dirt", "Speedway", true},
      {false, "Dirt", "Dirt", false},  // no scene to apply
  };
  fs::create_directories(folder_ / "T");
  for (const char* scene : {"Oval", "Speedway"}) std::ofstream(fs::path(folder_.Path()) / "T" / (std::string(scene) + ".scn")) << "\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    GetSceneList() = SceneList();
    if (c.scenes) {
      ASSERT_EQ(GetSceneList().LoadFrom((folder_.Path() + "/T/").c_str()), 2);
      ASSERT_TRUE(GetSceneList().SelectByName("Speedway"));
    }
    GetPlayerFile().scene.sceneDescription.Set(c.chosen);
    GetPlayerFile().scene.sceneFile.Set("KEPT.SCN");
    MakeTrackChoiceValid();
    EXPECT_STREQ(GetPlayerFile().scene.sceneDescription.Get(), c.after);
    const std::string file = GetPlayerFile().scene.sceneFile.Get();
    if (c.applied) {
      EXPECT_NE(file.find("Speedway.SCN"), std::string::npos) << file;
    } else {
      EXPECT_EQ(file, "KEPT.SCN");
    }
  }
}

}  // namespace

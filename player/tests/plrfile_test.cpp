/*
 * Checks the shared profile that GetPlayerFile returns: the folder cut from the scene file's path,
 * the bindings left by Enter, and the getters that read a sleep time and vehicle filters from
 * keys. The tests all work on that one object, so the fixture puts the scene file back and resets
 * the keys after each of them. The Enter test also changes the save directory in the shared
 * configuration and restores it itself.
 */
#include "player/plrfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/util/tests/temp_folder.h"
#include "shell/config.h"
#include "shell/controls.h"

namespace {

class PlayerFileTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = GetPlayerFile().scene.sceneFile.Get(); }
  void TearDown() override {
    GetPlayerFile().scene.sceneFile.Set(saved_.c_str());
    GetPlayerFile().ResetToDefaults();
  }
  std::string saved_;
};

TEST_F(PlayerFileTest, SceneFolderIsTheSceneFileUpToItsLastSeparator) {
  struct Case {
    const char* file;
    size_t size;
    const char* folder;
  };
  // The size is what GetSceneFolder is told, and it must not exceed the 64 bytes of the real
  // buffer. With 7, six characters and the terminator fit, so "Tracks\\Oval\\" comes out as
  // "Tracks".
  const Case cases[] = {
      {"Tracks\\Oval\\Oval.scn", 64, "Tracks\\Oval\\"},
      {"/data/Tracks/Oval/Oval.scn", 64, "/data/Tracks/Oval/"},
      {"Tracks\\Oval/Oval.scn", 64, "Tracks\\Oval/"},
      {"Oval.scn", 64, ""},
      {"", 64, ""},
      {"Tracks\\Oval\\Oval.scn", 7, "Tracks"},  // cut to the buffer
  };
  for (const Case& c : cases) {
    GetPlayerFile().scene.sceneFile.Set(c.file);
    char out[64];
    // Filling the buffer first means that a result without its terminator, or one never written,
    // fails the comparison.
    std::fill(out, out + sizeof out, 'x');
    GetPlayerFile().GetSceneFolder(out, c.size);
    EXPECT_STREQ(out, c.folder) << c.file;
  }
}

// Without a controller, the profile Enter creates has the keyboard preset's bindings; the
// controls the preset does not name keep their registered pairs.
TEST_F(PlayerFileTest, EnterGivesTheControlsTheKeyboardPreset) {
  TempFolder tmp;
  const std::string savedSaveDir = GetConfig().GetSaveDir();
  GetConfig().SetSaveDir((tmp.Path() + "/").c_str());
  PlayerFile& profile = GetPlayerFile();
  profile.ResetKeys();
  const int hornKind = profile.controls.bindings[kControlHorn].GetFirst();
  const int hornCode = profile.controls.bindings[kControlHorn].GetSecond();
  // The registered pairs differ from the preset's.
  EXPECT_EQ(profile.controls.bindings[kControlAccelerate].GetSecond(), 30);
  EXPECT_EQ(profile.controls.bindings[kControlLookBehind].GetSecond(), 48);
  // A pair unlike the registered one, so the checks at the end show that Enter put the horn back.
  profile.controls.bindings[kControlHorn].Set(1, 7);
  EXPECT_EQ(profile.Enter(), 0);
  for (int c = 0; c < kNumControls; ++c) {
    BindingSource preset;
    // Controls the preset does not name have no pair to compare.
    if (!ControlPresetSource(1, c, &preset)) continue;
    EXPECT_EQ(profile.controls.bindings[c].GetFirst(), preset.kind) << c;
    EXPECT_EQ(profile.controls.bindings[c].GetSecond(), preset.code) << c;
  }
  EXPECT_EQ(profile.controls.bindings[kControlHorn].GetFirst(), hornKind);
  EXPECT_EQ(profile.controls.bindings[kControlHorn].GetSecond(), hornCode);
  profile.SetPath("");
  for (int i = 0; i < PlayerFile::kNewProfileFlags; ++i) profile.TakeNewProfileFlag(i);
  GetConfig().SetSaveDir(savedSaveDir.c_str());
}

TEST_F(PlayerFileTest, InactiveSleepAndVehicleFilterComeFromTheirKeys) {
  PlayerFile& profile = GetPlayerFile();
  EXPECT_EQ(profile.GetMessageLoopSleep(), 25);
  // 400 is above the limit of the getter, which gives 250.
  profile.game.inactiveSleepTime.Set(400);
  EXPECT_EQ(profile.GetMessageLoopSleep(), 250);
  EXPECT_STREQ(profile.GetVehicleFilter(0), "AND: Korvan ClosedWheel 2003");
  EXPECT_STREQ(profile.GetVehicleFilter(6), "AND: DrivingSchool");
  EXPECT_STREQ(profile.GetVehicleFilter(9), "");
  EXPECT_STREQ(profile.GetVehicleFilter(-1), "");
}

}  // namespace

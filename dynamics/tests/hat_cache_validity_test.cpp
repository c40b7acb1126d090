// When the game's build takes the cache file and when it rebuilds: modification times of
// the scene, its archive and terrain.ini (to the nanosecond), the profile's switch and the
// scene's full path; and the tree the real game builds in the effects manager's Init.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "dynamics/hat_tree.h"
#include "dynamics/tests/hat_test_grounds.h"
#include "engine/util/tests/temp_folder.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "presentation/specialfx.h"
#include "shell/config.h"
#include "shell/vidman.h"
#include "tests/harness/private_installation.h"
#include "tests/harness/race_harness.h"

namespace {

bool Touch(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "ab");
  return f != nullptr && std::fclose(f) == 0;
}

// Sets a file's modification time to another file's plus `nanoseconds`.
bool SetTimeFrom(const std::string& path, const std::string& from, long nanoseconds) {
  struct stat st;
  if (::stat(from.c_str(), &st) != 0) return false;
  timespec t = st.st_mtim;
  t.tv_nsec += nanoseconds;
  while (t.tv_nsec >= 1000000000L) {
    t.tv_nsec -= 1000000000L;
    ++t.tv_sec;
  }
  while (t.tv_nsec < 0) {
    t.tv_nsec += 1000000000L;
    --t.tv_sec;
  }
  const timespec times[2] = {t, t};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

class HatCacheValidityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = folder_.Path() + "/";
    os::MakeDirectories((root_ + "Tracks/A").c_str());
    os::MakeDirectories((root_ + "Tracks/B").c_str());
    for (const char* f : {"Tracks/A/Oval.scn", "Tracks/A/OVAL.MAS", "Tracks/B/Oval.scn", "terrain.ini"})
      ASSERT_TRUE(Touch(root_ + f));
    settings_.sceneFile = root_ + "Tracks/A/Oval.scn";
    settings_.userDataDir = root_ + "user/";
    settings_.terrainIniPath = root_ + "terrain.ini";
    cache_ = root_ + "user/HAT/Oval.hat";
    // Every input is older than the cache from here on.
    Build();
    ASSERT_TRUE(tree_.WasCacheWritten());
    ASSERT_TRUE(SetTimeFrom(cache_, settings_.terrainIniPath, 2000000000L));
  }
  bool Build() {
    tree_.BuildFromScene(2, nullptr, settings_, table_);
    return tree_.WasLoadedFromCache();
  }

  TempFolder folder_;
  std::string root_, cache_;
  HatSceneSettings settings_;
  TerrainMaterialTable table_ = hat_test::SmallTable();
  HatTree tree_;
};

TEST_F(HatCacheValidityTest, CacheIsUsedOnlyWhileEveryInputIsOlder) {
  EXPECT_EQ(HatTree::CachePath(settings_.userDataDir.c_str(), "Tracks\\Oval\\Oval.scn"),
            settings_.userDataDir + "HAT\\Oval.hat");
  EXPECT_TRUE(Build()) << "every input older";
  // A file written within the same second as the cache, a nanosecond later, invalidates it.
  for (const char* input : {"Tracks/A/Oval.scn", "Tracks/A/OVAL.MAS", "terrain.ini"}) {
    SCOPED_TRACE(input);
    ASSERT_TRUE(SetTimeFrom(root_ + input, cache_, 1));
    EXPECT_FALSE(Build()) << "rebuilt";
    EXPECT_TRUE(tree_.WasCacheWritten());
    ASSERT_TRUE(SetTimeFrom(cache_, root_ + input, 1000));
    EXPECT_TRUE(Build()) << "loaded again";
  }
  // The same time as the cache is not older.
  ASSERT_TRUE(SetTimeFrom(root_ + "terrain.ini", cache_, 0));
  EXPECT_FALSE(Build());
  ASSERT_TRUE(SetTimeFrom(cache_, root_ + "terrain.ini", 1000));
  // A missing archive or terrain.ini counts as older.
  std::remove((root_ + "Tracks/A/OVAL.MAS").c_str());
  EXPECT_TRUE(Build());
  // The profile's switch.
  settings_.alwaysRebuild = true;
  EXPECT_FALSE(Build());
}

TEST_F(HatCacheValidityTest, NoScnInThePathOrAnotherFolderNeverSharesTheTree) {
  HatSceneSettings other = settings_;
  other.sceneFile = root_ + "Tracks/B/Oval.scn";  // the same cache name
  ASSERT_TRUE(SetTimeFrom(other.sceneFile, settings_.terrainIniPath, 0));
  tree_.BuildFromScene(2, nullptr, other, table_);
  EXPECT_FALSE(tree_.WasLoadedFromCache());
  HatSceneSettings noScn = settings_;
  noScn.sceneFile = root_ + "Tracks/A/Oval.txt";
  tree_.BuildFromScene(2, nullptr, noScn, table_);
  EXPECT_FALSE(tree_.WasLoadedFromCache());
}

TEST_F(HatCacheValidityTest, BrokenCacheIsRebuilt) {
  std::vector<uint8_t> bytes = hat_test::ReadFileBytes(cache_);
  ASSERT_FALSE(bytes.empty());
  bytes[0] = 'X';
  ASSERT_TRUE(hat_test::WriteFileBytes(cache_, bytes));
  ASSERT_TRUE(SetTimeFrom(cache_, settings_.terrainIniPath, 2000000000L));
  EXPECT_FALSE(Build());
  EXPECT_TRUE(tree_.WasCacheWritten());
  EXPECT_TRUE(Build());
  // No scene: the tree stays empty and every query is null.
  EXPECT_EQ(tree_.GetPolyCount(), 0);
  HatQuery q;
  q.limit = 5;
  EXPECT_EQ(tree_.FindPoly(q), nullptr);
}

// The real game: the effects manager's Init builds the tree of the demo oval and writes its
// cache under the per-user data folder; the next session loads it; a cache older than
// terrain.ini is rebuilt; Post clears the tree.
// The installation here ships no prebuilt tree, so that the cache is made.
TEST(HatHarnessTest, SessionsBuildLoadAndClearTheTree) {
  harness::PrivateInstallation install;
  ASSERT_TRUE(install.Ok());
  ASSERT_EQ(std::remove(install.Path("Tracks/Oval/Oval.htb").c_str()), 0);
  harness::HarnessOptions options;
  options.installation = install.Root();
  harness::RaceHarness h(options);
  ASSERT_TRUE(h.Start());
  const std::string cache = h.GetDataFolder() + "/vortrek/HAT/Oval.hat";
  HatTree& tree = GetHatTree();
  EXPECT_EQ(tree.GetPolyCount(), 0);
  ASSERT_TRUE(h.BeginSession(harness::SessionPlan{{0}}));
  EXPECT_GT(GetSpecialFX().GetTerrainMaterialCount(), 0);
  EXPECT_GT(tree.GetPolyCount(), 1000);
  EXPECT_FALSE(tree.WasLoadedFromCache());
  EXPECT_TRUE(tree.WasCacheWritten());
  EXPECT_TRUE(os::FileExists(cache.c_str()));
  const int polys = tree.GetPolyCount();
  h.RunFrames(5);
  h.EndSession();
  EXPECT_EQ(tree.GetPolyCount(), 0);
  EXPECT_EQ(GetSpecialFX().GetTerrainMaterialCount(), 0);

  ASSERT_TRUE(h.BeginSession(harness::SessionPlan{{0}}));
  EXPECT_TRUE(tree.WasLoadedFromCache());
  EXPECT_EQ(tree.GetPolyCount(), polys);
  h.EndSession();

  // terrain.ini written after the cache (the cache is set back to a moment before it).
  char ini[256];
  GetTerrainIniPath(ini, sizeof(ini));
  ASSERT_TRUE(SetTimeFrom(cache, os::ResolvePath(ini), -1));
  ASSERT_TRUE(h.BeginSession(harness::SessionPlan{{0}}));
  EXPECT_FALSE(tree.WasLoadedFromCache());
  EXPECT_EQ(tree.GetPolyCount(), polys);
  h.EndSession();
  h.Finish();
}

// The demo installation's prebuilt tree: the game's session takes it, and it is, byte for
// byte, the tree the game builds from the scene it loaded with the materials it read.
TEST(HatHarnessTest, TheInstallationsPrebuiltTreeIsTheTreeTheGameBuilds) {
  harness::RaceHarness h;
  ASSERT_TRUE(h.Start());
  TempFolder folder;
  HatTree& tree = GetHatTree();
  ASSERT_TRUE(h.BeginSession(harness::SessionPlan{{0}}));
  EXPECT_TRUE(tree.WasLoadedPrebuilt());
  EXPECT_FALSE(tree.WasCacheWritten());
  EXPECT_GT(tree.GetPolyCount(), 1000);
  ASSERT_EQ(tree.SavePrebuilt((folder / "taken.htb").c_str(), 0), 0);
  HatSceneSettings settings;
  settings.sceneFile = GetPlayerFile().scene.sceneFile.Get();
  settings.userDataDir = folder.Path() + "/";
  settings.alwaysRebuild = true;
  tree.BuildFromScene(2, GetVidMan().GetTrackScene(), settings, GetSpecialFX().GetTerrainMaterials());
  EXPECT_FALSE(tree.WasLoadedPrebuilt());
  ASSERT_EQ(tree.SavePrebuilt((folder / "built.htb").c_str(), 0), 0);
  const std::vector<uint8_t> taken = hat_test::ReadFileBytes(folder / "taken.htb");
  EXPECT_GT(taken.size(), 1000u);
  EXPECT_TRUE(taken == hat_test::ReadFileBytes(folder / "built.htb"));
  h.EndSession();
  h.Finish();
}

}  // namespace

// The demo installation's profile: written by the profile's own writer with the demo's
// values, and read back by Load.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/util/data_file.h"
#include "engine/util/tests/temp_folder.h"
#include "player/plrfile.h"
#include "player/tests/profile_test_files.h"
#include "shell/game.h"
#include "tools/lib/demo_profile.h"

namespace {

TEST(DemoProfileTest, InstallationHoldsTheDemoProfileAndItLoads) {
  GetGame().SetPhase(kPhaseEnter);
  const std::string installed = std::string(VORTREK_DEMO_DIR) + "/" + demo_profile::kRelativePath;
  const std::string bytes = ReadBytes(installed);
  ASSERT_FALSE(bytes.empty()) << installed;

  // Byte for byte what the writer gives today (a stale demo installation fails here).
  TempFolder tmp;
  const std::string fresh = tmp / "Demo.PLR";
  ASSERT_TRUE(demo_profile::Write(fresh));
  EXPECT_TRUE(ReadBytes(fresh) == bytes);

  auto loaded = std::make_unique<PlayerFile>();
  loaded->SetPath(installed.c_str());
  ASSERT_EQ(loaded->Load(), 0);
  EXPECT_EQ(loaded->graphics.startingView.Get(), 2);
  EXPECT_EQ(loaded->graphics.rearview.Get(), 1);
  EXPECT_FLOAT_EQ(loaded->graphics.rearviewX.Get(), 0.3f);
  EXPECT_FLOAT_EQ(loaded->graphics.rearviewW.Get(), 0.4f);

  // Every record of the profile, section headers included, is on its line: a read finds
  // them all.
  DataFile file;
  ASSERT_TRUE(file.OpenRead(installed.c_str(), true));
  EXPECT_EQ(loaded->ReadProfileKeys(file), loaded->GetKeyList().GetCount());
}

}  // namespace

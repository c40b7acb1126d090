// The demo installation's race-weekend screens on the headless front end, clicked through
// with the mouse: MAIN MENU's Quick Race leads over the team-and-driver and circuit pages to
// a session start, and Exit with its confirmation ends the front end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "frontend/screens/app_gizmo_factory.h"
#include "frontend/screens/tests/screens_test_support.h"
#include "player/plrfile.h"
#include "tools/lib/demo_front_end.h"
#include "tools/lib/demo_race_weekend_screens.h"

namespace {

namespace dfe = demo_front_end;

class DemoRaceWeekend : public screens_test::FrontEndPasses {
 protected:
  DemoRaceWeekend() : screens_test::FrontEndPasses(HeadlessFrontEnd::Installation::kDemoCopy) {}
  void SetUp() override {
    ASSERT_TRUE(fe_.DemoCopied());
    FrontEndPasses::SetUp();
  }
};

TEST_F(DemoRaceWeekend, QuickRaceContinueAndStartBeginASession) {
  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  ASSERT_EQ(CurrentPage(), "MAIN MENU");
  ClickDemoButton(dfe::kQuickRaceX, dfe::kQuickRaceY);
  EXPECT_EQ(CurrentPage(), dfe::kTeamDriverPage);
  EXPECT_EQ(GetPlayerFile().game.settingsType.Get(), 2);
  ClickDemoButton(dfe::kRightX, dfe::kRowY);
  EXPECT_EQ(CurrentPage(), dfe::kSelectCircuitPage);
  EXPECT_EQ(ClickDemoButton(dfe::kRightX, dfe::kRowY), 1);
  EXPECT_TRUE(Called("Options::ShowSessionMonitor"));
}

TEST_F(DemoRaceWeekend, ExitAndYesEndTheFrontEndWithTheProfileSaved) {
  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  // The profile file goes, so that its return shows the save.
  // A game path: its separators are the file system's here.
  std::string gamePath = GetPlayerFile().GetPath();
  std::replace(gamePath.begin(), gamePath.end(), '\\', '/');
  const std::filesystem::path profile = gamePath;
  ASSERT_TRUE(std::filesystem::remove(profile)) << profile;
  ClickDemoButton(dfe::kExitX, dfe::kExitY);
  EXPECT_EQ(CurrentPage(), dfe::kExitConfirmPopup);
  EXPECT_EQ(ClickDemoButton(dfe::kYesX, dfe::kPopupY), -1);
  EXPECT_EQ(GetFrontEndManager(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(profile));
}

}  // namespace

// The demo installation's game screens on the headless front end: a first start (no profile
// in the save folder) opens the new-profile popup over the players' page, and MAIN MENU
// leads to the players' page and back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frontend/screens/app_gizmo_factory.h"
#include "frontend/screens/tests/screens_test_support.h"
#include "frontend/toolkit/gizmo.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/pictures.h"
#include "tools/lib/demo_front_end.h"
#include "tools/lib/demo_front_end_screens.h"

namespace {

namespace dfe = demo_front_end;

class DemoScreens : public screens_test::FrontEndPasses {
 protected:
  DemoScreens() : screens_test::FrontEndPasses(HeadlessFrontEnd::Installation::kDemoCopy) {}
  void SetUp() override {
    ASSERT_TRUE(fe_.DemoCopied());
    // A first start: the demo's own profile is not there.
    std::filesystem::remove_all(fe_.Folder() / "Save");
    std::filesystem::create_directories(fe_.Folder() / "Save");
    FrontEndPasses::SetUp();
  }
};

TEST_F(DemoScreens, AFirstStartOpensProfileCreationAndMainMenuLeadsToThePlayers) {
  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  AppGizmoFactory* manager = GetFrontEndManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_FALSE(std::filesystem::exists(fe_.Folder() / "osc.err"));
  EXPECT_EQ(CurrentPage(), dfe::kProfileAddPopup);
  ASSERT_EQ(manager->LayerStack().size(), 2u);
  EXPECT_EQ(manager->LayerStack()[0]->CurrentPage()->Name(), dfe::kPlayersPage);
  EXPECT_EQ(manager->GetTopLayer()->GetType(), Layer::kModal);
  // Closed without a new profile, MAIN MENU's first click would force the profile popup.
  GetPlayerFile().TakeNewProfileFlag(1);

  ClickDemoButton(dfe::kCloseButtonX, dfe::kCloseButtonY);
  EXPECT_EQ(CurrentPage(), dfe::kPlayersPage);
  ClickDemoButton(dfe::kBackButtonX, dfe::kBackButtonY);
  EXPECT_EQ(CurrentPage(), "MAIN MENU");
  // The game's banner is on MAIN MENU beside the toolkit's buttons.
  EXPECT_NE(dynamic_cast<Generic_Static_Picture*>(manager->FindGizmo("GAME TITLE")), nullptr);
  EXPECT_NE(manager->FindGizmo("OPTIONS"), nullptr);
  ClickDemoButton(dfe::kPlayersButtonX, dfe::kPlayersButtonY);
  EXPECT_EQ(CurrentPage(), dfe::kPlayersPage);
  ClickDemoButton(dfe::kBackButtonX, dfe::kBackButtonY);
  EXPECT_EQ(CurrentPage(), "MAIN MENU");
}

}  // namespace

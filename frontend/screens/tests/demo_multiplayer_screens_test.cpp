// The demo installation's multiplayer pages on the headless front end: MAIN MENU leads to the
// lobby, whose list, read-outs and buttons are the game's multiplayer classes, and every
// multiplayer page of the description opens.
#include <gtest/gtest.h>

#include <string>

#include "frontend/screens/multiplayer_screens.h"
#include "frontend/screens/tests/screens_test_support.h"
#include "tools/lib/demo_multiplayer_screens.h"

namespace {

namespace dfe = demo_front_end;

class DemoMultiplayerScreens : public screens_test::FrontEndPasses {
 protected:
  DemoMultiplayerScreens() : screens_test::FrontEndPasses(HeadlessFrontEnd::Installation::kDemoCopy) {}
  template <class T>
  T* Find(const char* name) {
    auto* g = dynamic_cast<T*>(GetFrontEndManager()->FindGizmo(name));
    EXPECT_NE(g, nullptr) << name;
    return g;
  }
};

TEST_F(DemoMultiplayerScreens, MainMenuLeadsToTheLobbyAndEveryPageOpens) {
  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  ASSERT_NE(GetFrontEndManager(), nullptr);
  ASSERT_EQ(CurrentPage(), "MAIN MENU");
  ClickDemoButton(dfe::kMultiplayerButtonX, dfe::kMultiplayerButtonY);
  ASSERT_EQ(CurrentPage(), "MPLOBBY");
  auto* list = Find<NetworkGameList>("GAME LIST");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->RowCount(), 1);
  // No browser runs outside a network session here: the idle text.
  EXPECT_EQ(list->GetRow(0)->GetCaptionText(1), readout::Translate(kNoRacesWord));
  Find<MPStatusText>("ENUM STATUS");
  Find<MultiplayerButton>("JOIN");
  Find<MultiplayerButton>("SORT PING");
  for (const char* page : dfe::kMultiplayerPages) {
    GetFrontEndManager()->GoToPage(page, true);
    EXPECT_TRUE(AsciiEqualNoCase(CurrentPage().c_str(), page)) << page;
  }
  GetFrontEndManager()->GoToPage(dfe::kMultiplayerPasswordPopup, true);
  EXPECT_TRUE(AsciiEqualNoCase(CurrentPage().c_str(), dfe::kMultiplayerPasswordPopup));
}

}  // namespace

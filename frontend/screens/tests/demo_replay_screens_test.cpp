// The demo installation's replay screens on the headless front end: MAIN MENU leads to the
// replay page, whose gizmos and popups are the game's replay classes, the playback controls
// page holds the transport, the slider and the read-outs, and the dictionary translates the
// attract mode's banner.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "frontend/screens/app_gizmo_factory.h"
#include "frontend/screens/replay_screens.h"
#include "frontend/screens/tests/screens_test_support.h"
#include "replay/tests/recording_fixture.h"
#include "tools/lib/demo_replay_screens.h"

namespace {

namespace dfe = demo_front_end;

// Walks the replay pages by clicks and by gizmo name. The fixture puts a single replay file in
// place before the base class sets up, which gives the list its one row to select. The two page
// tests make the first pass before they ask for the manager or a page, while the dictionary test
// only reads a file of the copied installation.
class DemoReplayScreens : public screens_test::FrontEndPasses {
 protected:
  DemoReplayScreens() : screens_test::FrontEndPasses(HeadlessFrontEnd::Installation::kDemoCopy) {}
  void SetUp() override {
    ASSERT_TRUE(fe_.DemoCopied());
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // base SetUp runs.
    std::ofstream(folder_.Path() + "/Demo Oval.Vcr") << "replay";
    FrontEndPasses::SetUp();
  }
  // The cast gives null both for a missing name and for a gizmo of another class. The failure is
  // not fatal, so a caller that uses the pointer must check it first.
  template <class T>
  T* Find(const char* name) {
    auto* g = dynamic_cast<T*>(GetFrontEndManager()->FindGizmo(name));
    EXPECT_NE(g, nullptr) << name;
    return g;
  }
  replay_fixture::ReplayFolder folder_;
};

TEST_F(DemoReplayScreens, MainMenuLeadsToTheReplayPageAndItsPopups) {
  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  ASSERT_NE(GetFrontEndManager(), nullptr);
  ASSERT_EQ(CurrentPage(), "MAIN MENU");
  ClickDemoButton(dfe::kReplaysButtonX, dfe::kReplaysButtonY);
  ASSERT_EQ(CurrentPage(), dfe::kReplayPage);
  auto* list = Find<ReplayFileList>("REPLAY FILES");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->RowCount(), 1);
  // GetRow counts from 0, while SelectRow below counts from 1 and means this same row.
  EXPECT_EQ(list->GetRow(0)->GetCaptionText(1), "Demo Oval");
  Find<ReplayText>("SELECTED REPLAY");
  Find<ReplayRecordingToggle>("RECORD REPLAYS");
  Find<ReplayButton>("PLAY REPLAY");

  // Delete asks first; the popup's No closes it again.
  list->SelectRow(1, false);
  ClickDemoButton(dfe::kReplayDeleteX, dfe::kReplayRowY);
  EXPECT_EQ(CurrentPage(), dfe::kReplayDeletePopup);
  EXPECT_NE(GetFrontEndManager()->FindGizmo("NO"), nullptr);
  // Brings the replay page back under the mouse, so that the Rename click does not land on the
  // delete popup.
  GetFrontEndManager()->DropPopups();
  EXPECT_EQ(CurrentPage(), dfe::kReplayPage);
  ClickDemoButton(dfe::kReplayRenameX, dfe::kReplayRowY);
  EXPECT_EQ(CurrentPage(), dfe::kReplayRenamePopup);
}

TEST_F(DemoReplayScreens, TheControlsPageHoldsTheTransportSliderAndReadouts) {
  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  ASSERT_NE(GetFrontEndManager(), nullptr);
  // Goes to the page by name, so no replay has to be chosen or played first.
  GetFrontEndManager()->GoToPage(dfe::kReplayControlsPage, false);
  ASSERT_EQ(CurrentPage(), dfe::kReplayControlsPage);
  Find<ReplayPositionSlider>("REPLAY POSITION SLIDER");
  for (const char* name : {"REPLAY NAME", "REPLAY MODE", "REPLAY POSITION", "REPLAY LENGTH", "REPLAY DRIVER"}) {
    Find<ReplayText>(name);
  }
  for (const char* name : {"TO BEGINNING", "REWIND", "STOP", "PLAYBACK", "FAST FORWARD", "TO END", "CHANGE CAR",
                           "CHANGE CAMERA", "MINIMIZE", "SAVE BOOKMARKS"}) {
    Find<ReplayButton>(name);
  }
}

TEST_F(DemoReplayScreens, TheDictionaryTranslatesTheAttractBanner) {
  std::ifstream in(fe_.Folder() / "Options/GAME.DIC");
  const std::string text(std::istreambuf_iterator<char>(in), {});
  // The searched text ends at the quote that opens the translation: the entry must exist, but its
  // translated wording is left open.
  EXPECT_NE(text.find("\"DEMO MODE - Press 'ESC' to exit\"=\""), std::string::npos);
}

}  // namespace

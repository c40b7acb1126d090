// The front end's pass on the headless front end: the first pass makes the game's manager
// and reads the installation's screen description, a quit pass takes it all down, and the
// next pass starts again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/screens/app_screen_manager.h"
#include "frontend/screens/run_front_end.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/osc_reader.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "tests/harness/headless_front_end.h"
#include "tools/lib/osc_writer.h"

namespace {

osc::Description RunnerDescription() {
  osc::Description d;
  osc::Layer layer;
  layer.name = "MAIN";
  osc::Page menu;
  menu.name = "Main Menu";
  osc::Page other;
  other.name = "Other";
  layer.pages = {menu, other};
  osc::Layer popups;
  popups.type = "MODAL";
  popups.name = "POPUPS";
  d.layers = {layer, popups};
  d.doPage = "Main Menu";
  return d;
}

TEST(FrontEndRunner, FirstPassReadsQuitTearsDownNextPassStartsAgain) {
  HeadlessFrontEnd fe;
  QuickFrontEndStarts quick(fe.Folder().Path() + "/");
  const std::string text = osc::Write(RunnerDescription());
  fe.Put("Options/optionsLayout.osc", std::vector<uint8_t>(text.begin(), text.end()));
  ASSERT_EQ(GetFrontEndManager(), nullptr);

  // Each frame of the headless front end is one pass.
  int frame = 0;
  bool quit = false;
  int code = kFrontEndExitRunning;
  fe.SetFrame([&] { code = RunFrontEnd(frame++, quit); });
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    frame = 0;
    quit = false;
    fe.Step();
    EXPECT_EQ(code, kFrontEndExitNothing);
    AppScreenManager* manager = GetFrontEndManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(GetScreenManager(), manager);
    EXPECT_TRUE(manager->IsInSession());
    EXPECT_EQ(std::string(manager->GetLayoutFile()), fe.OptionsPath("optionsLayout.osc"));
    ASSERT_EQ(manager->Layers().size(), 2u);
    EXPECT_EQ(manager->Layers()[0]->Pages().size(), 2u);
    EXPECT_STREQ(manager->GetCurrentPageName(), "MAIN MENU");
    // Later passes run the same manager.
    fe.Step();
    EXPECT_EQ(code, kFrontEndExitNothing);
    EXPECT_EQ(GetFrontEndManager(), manager);
    // The auto flag quits: the manager goes and the live pointer with it.
    quit = true;
    fe.Step();
    EXPECT_EQ(code, kFrontEndExitQuit);
    EXPECT_EQ(GetFrontEndManager(), nullptr);
    EXPECT_EQ(GetScreenManager(), nullptr);
  }
  fe.SetFrame(nullptr);
}

TEST(FrontEndRunner, TheApplicationManagersNamesAndFiles) {
  AppScreenManager manager;
  manager.SetName(std::string(200, 'n').c_str());
  EXPECT_EQ(std::string(manager.GetName()).size(), AppScreenManager::kMaxName);
  const std::string folder = GetConfig().GetOptionsDir();
  EXPECT_EQ(manager.GetDictionaryFile(), folder + "options.dic");
  EXPECT_EQ(manager.GetArchiveFile(), folder + "options.mas");
  EXPECT_EQ(manager.CreateGizmo("APP_Unique_Anything"), nullptr);
  EXPECT_EQ(manager.GetUniqueGizmo(9), nullptr);
}

}  // namespace

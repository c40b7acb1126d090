// The demo's option pages on the headless front end: the pages the generator writes are read
// back with their boxes, showing them changes no record, clicks on the arrows change the
// profile at once, and the profile's save writes the changed values.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "engine/util/tests/temp_folder.h"
#include "frontend/screens/option_sliders.h"
#include "frontend/screens/option_spin_boxes.h"
#include "frontend/screens/video_spin_boxes.h"
#include "frontend/screens/tests/option_spin_box_fixture.h"
#include "frontend/toolkit/osc_reader.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "tests/harness/headless_front_end.h"
#include "tools/lib/demo_front_end.h"
#include "tools/lib/demo_option_pages.h"

namespace {

// A manager that reads the installation's options folder and makes the option spin boxes,
// and with `everyKind` the pages' sliders and display boxes too. (A slider puts its stored
// value on its thumb's pixel when it is first shown, so only pages without them show without
// touching the profile.)
class OptionPagesManager : public TestScreenManager {
 public:
  explicit OptionPagesManager(const HeadlessFrontEnd& fe, bool everyKind = false)
      : layout_(fe.OptionsPath("optionsLayout.osc")),
        dictionary_(fe.OptionsPath("options.dic")),
        archive_(fe.OptionsPath("Options.mas")),
        everyKind_(everyKind) {}
  const char* GetLayoutFile() const override { return layout_.c_str(); }
  const char* GetDictionaryFile() const override { return dictionary_.c_str(); }
  const char* GetArchiveFile() const override { return archive_.c_str(); }
  Gizmo* CreateGizmo(const char* typeName) override {
    if (Gizmo* g = CreateOptionSpinBox(typeName)) return g;
    if (!everyKind_) return nullptr;
    if (Gizmo* g = CreateOptionSlider(typeName)) return g;
    return CreateVideoSpinBox(typeName);
  }

 private:
  std::string layout_, dictionary_, archive_;
  bool everyKind_;
};

class DemoOptionPages : public ::testing::Test {
 protected:
  virtual bool EveryKind() const { return false; }
  void SetUp() override {
    ASSERT_TRUE(fe_.DemoCopied());
    // The toolkit's description with the option pages, as the front end's step writes it.
    osc::Description layout;
    demo_front_end::ToolkitLayout(layout);
    demo_front_end::OptionPagesLayout(layout);
    demo_front_end::KeepLastPagePerName(layout);
    const std::string text = osc::Write(layout);
    fe_.Put("Options/optionsLayout.osc", std::vector<uint8_t>(text.begin(), text.end()));
    manager_ = &fe_.MakeManager<OptionPagesManager>(fe_, EveryKind());
    manager_->GetOscReader().Load(manager_, 0, 0, 1);
    manager_->BindAllGizmos();
  }
  // A click at (x, y) of the virtual screen, pressed and released over two frames.
  void Click(int x, int y) {
    fe_.MousePress(x, y);
    fe_.Step();
    fe_.MouseRelease(x, y);
    fe_.Step();
  }
  // The arrows of a page's box: x of the decrement and increment cells, and the row's y.
  struct Arrows {
    int down, up, y;
  };
  Arrows ArrowsOf(const char* page, const char* type) {
    for (const demo_front_end::OptionPage& p : demo_front_end::OptionPages()) {
      if (std::string(p.name) != page) continue;
      const int rows = static_cast<int>(p.boxes.size());
      for (int row = 0; row < rows; ++row) {
        if (std::string(p.boxes[static_cast<size_t>(row)]) != type) continue;
        const demo_front_end::OptionRowPlace at = demo_front_end::OptionRowAt(row, rows);
        return {at.boxX + 8, at.boxX + demo_front_end::kSpinBoxWidth - 8, at.y + demo_front_end::kSpinArrowSize / 2};
      }
    }
    ADD_FAILURE() << type << " is not on " << page;
    return {0, 0, 0};
  }

  HeadlessFrontEnd fe_{800, 600, HeadlessFrontEnd::Installation::kDemoCopy};
  QuickFrontEndStarts quick_{fe_.Folder().Path() + "/"};
  OptionProfileScope scope_;
  OptionPagesManager* manager_ = nullptr;
};

TEST_F(DemoOptionPages, EveryPageHoldsItsBoxesAndShowingThemChangesNothing) {
  const auto before = ProfileSnapshot(*scope_.profile);
  for (const demo_front_end::OptionPage& page : demo_front_end::OptionPages()) {
    ASSERT_NE(manager_->FindPage(page.name), nullptr) << page.name;
    for (const char* type : page.boxes) {
      auto* box = dynamic_cast<OptionSpinBox*>(manager_->FindGizmo(type));
      ASSERT_NE(box, nullptr) << type;
      EXPECT_NE(std::string(box->GetText()), "") << type;
      EXPECT_NE(box->GetAttributeEntry(0), nullptr) << type;
    }
    ASSERT_NE(manager_->GoToPage(page.name, false), 0) << page.name;
    EXPECT_STREQ(manager_->GetCurrentPageName(), page.name);
    fe_.Step(3);
  }
  manager_->BindAllGizmos();
  fe_.Step();
  EXPECT_EQ(ProfileSnapshot(*scope_.profile), before);
}

TEST_F(DemoOptionPages, ClicksOnTheArrowsChangeTheProfileAtOnceAndTheSaveWritesThem) {
  PlayerFile& profile = *scope_.profile;
  profile.graphics.shadows.Set(1);
  profile.drivingAids.antilockBrakes.Set(1);
  profile.game.basicDisplay.Set(2);
  manager_->RefreshRegisteredGizmos();

  ASSERT_NE(manager_->GoToPage("DISPLAY OPTIONS", false), 0);
  fe_.Step();
  const Arrows shadows = ArrowsOf("DISPLAY OPTIONS", "APP_SpinBox_GraphOpt_Shadows");
  Click(shadows.up, shadows.y);
  EXPECT_EQ(profile.graphics.shadows.Get(), 2);
  EXPECT_EQ(profile.game.basicDisplay.Get(), 0);
  auto* display = dynamic_cast<OptionSpinBox*>(manager_->FindGizmo("APP_SpinBox_GameOpt_BasicDisplay"));
  ASSERT_NE(display, nullptr);
  display->Refresh();
  EXPECT_STREQ(display->GetText(), "Custom");

  ASSERT_NE(manager_->GoToPage("DRIVING AIDS", false), 0);
  fe_.Step();
  const Arrows antilock = ArrowsOf("DRIVING AIDS", "APP_SpinBox_DrivingAid_AntilockBrakes");
  Click(antilock.down, antilock.y);
  EXPECT_EQ(profile.drivingAids.antilockBrakes.Get(), 0);
  Click(antilock.down, antilock.y);
  EXPECT_EQ(profile.drivingAids.antilockBrakes.Get(), 2);

  TempFolder folder;
  const std::string path = folder.Path() + "/Pages.PLR";
  profile.SetPath(path.c_str());
  ASSERT_EQ(profile.Save(), 0);
  std::ifstream in(path, std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(saved.find("Shadows=\"2\""), std::string::npos);
  EXPECT_NE(saved.find("Antilock Brakes=\"2\""), std::string::npos);
  EXPECT_NE(saved.find("Basic Display=\"0\""), std::string::npos);
}

class DemoOptionPagesWithSliders : public DemoOptionPages {
 protected:
  bool EveryKind() const override { return true; }
};

TEST_F(DemoOptionPagesWithSliders, EveryPageHoldsItsSlidersAndDisplayBoxes) {
  for (const demo_front_end::OptionPage& page : demo_front_end::OptionPages()) {
    for (const char* type : page.others) {
      Gizmo* g = manager_->FindGizmo(type);
      ASSERT_NE(g, nullptr) << type;
      EXPECT_NE(g->GetAttributeEntry(0), nullptr) << type;
      if (std::string(type).rfind("APP_Slider_", 0) == 0) {
        auto* slider = dynamic_cast<OptionSlider*>(g);
        ASSERT_NE(slider, nullptr) << type;
        EXPECT_GT(slider->GetX1(), slider->GetX0()) << type;
      } else {
        EXPECT_NE(dynamic_cast<OptionSpinBox*>(g), nullptr) << type;
      }
    }
    ASSERT_NE(manager_->GoToPage(page.name, false), 0) << page.name;
    fe_.Step(2);
  }
}

TEST_F(DemoOptionPagesWithSliders, DraggingTheMusicSliderSetsTheVolumeAndTheAudioPresetToCustom) {
  PlayerFile& profile = *scope_.profile;
  profile.game.basicAudio.Set(2);
  profile.sound.musicVolume.Set(0.5f);
  // The pages' frame steps run while the front end runs (the fixture puts the code back).
  SetFrontEndExitCode(kFrontEndExitRunning);
  ASSERT_NE(manager_->GoToPage("SOUND OPTIONS", false), 0);
  fe_.Step();
  auto* slider = dynamic_cast<OptionSlider*>(manager_->FindGizmo("APP_Slider_Sound_MusicVolume"));
  ASSERT_NE(slider, nullptr);
  const int y = (slider->GetY0() + slider->GetY1()) / 2;
  const int travel = slider->GetX1() - slider->GetX0();
  fe_.MousePress(slider->GetX0() + travel / 2, y);
  fe_.Step();
  fe_.MouseMove(slider->GetX0() + travel / 4, y);
  fe_.Step();
  fe_.MouseRelease(slider->GetX0() + travel / 4, y);
  fe_.Step();
  fe_.Step();
  EXPECT_NEAR(profile.sound.musicVolume.Get(), 0.25f, 1.0f / float(travel));
  EXPECT_EQ(profile.game.basicAudio.Get(), 0);
  EXPECT_EQ(slider->GetCaptionText(2), "25%");
}

}  // namespace

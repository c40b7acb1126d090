// The simple kinds drawn on the OpenGL back end and compared with golden images: the push
// button in its five states, a toggle up and down, three-line labels in each alignment and
// a row of three columns, all with the demo's button sheet and 14-pixel font.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/overlay/tests/gl_2d_fixture.h"
#include "engine/util/tests/temp_folder.h"
#include "frontend/toolkit/attribute_set.h"
#include "frontend/screens/app_screen_manager.h"
#include "frontend/screens/multiplayer_screens.h"
#include "frontend/toolkit/buttons.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/osc_reader.h"
#include "frontend/toolkit/slider.h"
#include "player/plrfile.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "frontend/toolkit/text_label.h"
#include "net/tests/memory_server_browser.h"
#include "tests/harness/game_globals.h"
#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/demo_front_end.h"
#include "shell/config.h"
#include "shell/dictionary.h"
#include "tools/lib/image_writer.h"

namespace {

// A row drawn by the column routine.
class ColumnRow : public Gizmo {
 public:
  void Draw(int*, int*, int*, int*) override { DrawRowColumns(*this); }
};

// A toggle bound to a value of the test.
class ValueToggle : public Generic_Button_Toggle {
 public:
  uint32_t* GetValuePointer() override { return &value; }
  uint32_t value = 0;
};

// The demo installation's options folder, dictionary (loaded as the game loads it) and search
// path for one test, with quick front-end starts logging into a folder of its own; all put
// back however the test ends.
class DemoOptionsFolder {
 public:
  explicit DemoOptionsFolder(const std::string& demo)
      : demo_(demo), savedOptions_(GetConfig().GetOptionsDir()), quick_(logs_.Path() + "/") {
    GetConfig().SetOptionsDir((demo + "/Options/").c_str());
    GetDictionary().Load(GetConfig().GetOptionsDir());
    EngineCore::AddSearchPath(demo.c_str());
  }
  ~DemoOptionsFolder() {
    GetDictionary().Clear();
    EngineCore::RemoveSearchPath(demo_.c_str());
    GetConfig().SetOptionsDir(savedOptions_.c_str());
  }

 private:
  std::string demo_;
  std::string savedOptions_;
  TempFolder logs_;
  QuickFrontEndStarts quick_;
};

// Two frames of the manager (the first binds the pictures), the second read back.
golden::Frame DrawTwoFrames(Gl2DFixture& g, AppScreenManager& manager) {
  SetFrontEndExitCode(kFrontEndExitRunning);
  for (int frame = 0; frame < 2; ++frame) {
    g.Clear(0xFF000000);
    g.device.BeginScene(1);
    EXPECT_EQ(manager.Draw(false), 0);
    g.device.EndScene(1);
  }
  return g.Frame();
}

}  // namespace

TEST(WidgetsGl, ButtonStatesToggleLabelsAndARow) {
  Gl2DFixture g(1024, 768);
  ASSERT_TRUE(g.ok);
  TempFolder folder;
  PutFile(folder, "Small.TGA", WriteTga(PaintRasterBitmapFont(14), 32, false));
  PutFile(folder, "Sheet.tga", WriteTga(demo_front_end::ButtonSheet(), 32, false));
  EngineCore::AddSearchPath(folder.Path().c_str());
  ThrowingErrorBoxes boxes;
  {
    TestScreenManager manager;
    ASSERT_TRUE(manager.AddFont("Small"));
    AttributeSet set(&manager);
    const int bw = demo_front_end::kButtonWidth, bh = demo_front_end::kButtonHeight;
    for (int state = 0; state < demo_front_end::kButtonStates; ++state) {
      ASSERT_NE(set.Frames().AddFrame(state * bh, state * bh + bh, 0, bw, "Sheet.tga", false, true, nullptr), nullptr);
    }
    // Lit captions (down and over) in yellow, the disabled one in grey: the same picture.
    ScreenManager::OptionsFont lit{"Lit", "Small.TGA", 0xFFFFD860, 1.0f, 1.0f};
    ScreenManager::OptionsFont off{"Off", "Small.TGA", 0xFF808080, 1.0f, 1.0f};
    ASSERT_TRUE(manager.AddFont(lit));
    ASSERT_TRUE(manager.AddFont(off));
    set.SetFont(1, "Small");
    set.SetFont(2, "Lit");
    set.SetFont(3, "Lit");
    set.SetFont(4, "Off");
    // Labels and rows: the font without pictures.
    AttributeSet textSet(&manager);
    textSet.SetFont(1, "Small");

    auto* layer = new Layer(Layer::kNormal);
    layer->SetRect(0, 599, 0, 799);
    manager.AddLayer(layer);
    auto* page = new Page;
    page->SetManager(&manager);
    page->SetName("PAGE");
    page->SetRect(0, 599, 0, 799);
    layer->AddPage(page);
    auto add = [&](Gizmo* gizmo, int top, int left, int width, int height, AttributeSet* gizmoSet) {
      gizmo->SetRect(top, top + height, left, left + width);
      gizmo->SetAttributeSet(gizmoSet);
      manager.AddPageGizmo(gizmo, layer, page);
      gizmo->FinishLoad();
    };
    // The push button in states 0 to 4, top to bottom.
    const char* captions[5] = {"Normal", "Down", "Over", "Over+Down", "Disabled"};
    for (int state = 0; state < 5; ++state) {
      auto* button = new Generic_Button_Normal;
      button->SetCaptionText(1, captions[state]);
      add(button, 20 + state * 48, 20, bw, bh, &set);
      if (state == 4) button->SetDisabled(true);
      else button->SetState(state);
    }
    // A toggle up (value 0) and down (value 1).
    for (int n = 0; n < 2; ++n) {
      auto* toggle = new ValueToggle;
      toggle->value = uint32_t(n);
      toggle->SetCaptionText(1, n == 0 ? "Toggle off" : "Toggle on");
      add(toggle, 20 + n * 48, 200, bw, bh, &set);
    }
    // Three-line labels, one per alignment, each wide enough for its lines.
    for (int a = 0; a < 3; ++a) {
      auto* label = new TextLabel(TextLabel::kLeft + a, -1);
      label->SetText("First line|Second|Third, the last");
      add(label, 300, 20 + a * 260, 240, 60, &textSet);
    }
    // A row of three columns: left, right-aligned with a gap, centred.
    auto* row = new ColumnRow;
    row->SetCaptionText(1, "Driver\t1:23.456\tLap 7");
    row->SetCaptionText(2, "10 200R20 400C 600");
    add(row, 420, 20, 760, 24, &textSet);
    ASSERT_EQ(manager.GoToPage("PAGE", false), 1);

    // A first frame: the toggles take their values' looks as they draw, so the second shows
    // them.
    g.device.BeginScene(1);
    layer->Draw();
    g.device.EndScene(1);
    constexpr uint32_t kBackground = 0x101010;
    g.Clear(0xFF000000 | kBackground);
    g.device.BeginScene(1);
    layer->Draw();
    g.device.EndScene(1);

    const golden::Frame f = g.Frame();
    const double s = 1.28;
    // Each state's cell shows at its button (the face colours of the sheet).
    const ArgbPicture sheet = demo_front_end::ButtonSheet();
    for (int state = 0; state < 5; ++state) {
      const uint32_t face = sheet.At(8, uint32_t(state * bh + 8)) & 0xFFFFFF;
      EXPECT_EQ(g.Pixel(f, int((20 + 8) * s), int((20 + state * 48 + 8) * s)), face) << "state " << state;
    }
    // The toggles: up shows the normal cell, down the down cell.
    EXPECT_EQ(g.Pixel(f, int(208 * s), int(28 * s)), sheet.At(8, 8) & 0xFFFFFF);
    EXPECT_EQ(g.Pixel(f, int(208 * s), int(76 * s)), sheet.At(8, uint32_t(bh + 8)) & 0xFFFFFF);
    golden::ExpectMatches("frontend/toolkit/tests/golden", "widgets_states_labels_row", f);
  }
  EngineCore::RemoveSearchPath(folder.Path().c_str());
}

// The demo installation's MAIN MENU as the game's manager reads it: the background, the
// title in the 24-pixel font and the two buttons.
TEST(WidgetsGl, TheGeneratedMainMenu) {
  Gl2DFixture g(1024, 768);
  ASSERT_TRUE(g.ok);
  const std::string demo = VORTREK_DEMO_DIR;
  DemoOptionsFolder options(demo);
  ThrowingErrorBoxes boxes;
  {
    AppScreenManager manager;
    manager.GetOscReader().Load(&manager, 0, 0, 1);
    ASSERT_STREQ(manager.GetCurrentPageName(), "MAIN MENU");
    const golden::Frame f = DrawTwoFrames(g, manager);
    // The "Options" button's normal cell behind its caption.
    const ArgbPicture sheet = demo_front_end::ButtonSheet();
    EXPECT_EQ(g.Pixel(f, int(340 * 1.28), int(310 * 1.28)), sheet.At(4, 10) & 0xFFFFFF);
    golden::ExpectMatches("frontend/toolkit/tests/golden", "widgets_demo_main_menu", f);
    manager.Shutdown();
  }
}

// The demo's OPTIONS page with its slider (the music volume) at half, its thumb in the middle
// of the groove: the track filled up to the thumb and the groove's own colour after it, the
// thumb over both, the label ending left of the groove and the value text right of it; the
// whole page against its golden image at 1024 x 768.
TEST(WidgetsGl, TheGeneratedSliderFillsItsTrackToTheThumb) {
  Gl2DFixture g(1024, 768);
  ASSERT_TRUE(g.ok);
  const std::string demo = VORTREK_DEMO_DIR;
  DemoOptionsFolder options(demo);
  ThrowingErrorBoxes boxes;
  {
    AppScreenManager manager;
    manager.GetOscReader().Load(&manager, 0, 0, 1);
    manager.GoToPage("OPTIONS", false);
    auto* slider = dynamic_cast<Slider*>(manager.FindGizmo("VOLUME"));
    ASSERT_NE(slider, nullptr);
    ASSERT_EQ(slider->GetCaptionText(1), "Music level");
    GetPlayerFile().sound.musicVolume.Set(0.5f);
    slider->SyncFromValue();
    ASSERT_EQ(slider->GetCaptionText(2), "50%");
    SetFrontEndExitCode(kFrontEndExitRunning);
    for (int frame = 0; frame < 2; ++frame) {
      slider->SetThumbOffset(100);
      g.Clear(0xFF000000);
      g.device.BeginScene(1);
      EXPECT_EQ(manager.Draw(false), 0);
      g.device.EndScene(1);
    }
    const golden::Frame f = g.Frame();
    const auto at = [&](int x, int y) { return g.Pixel(f, int(x * 1.28), int(y * 1.28)); };
    const ArgbPicture fill = demo_front_end::SliderFill();
    const ArgbPicture back = demo_front_end::SliderBackground();
    const ArgbPicture thumb = demo_front_end::SliderThumb();
    // The slider is at (200, 380); the groove runs from 340 to 540 over rows 388 to 396.
    EXPECT_EQ(at(380, 392), fill.At(180, 12) & 0xFFFFFF);
    EXPECT_EQ(at(500, 392), back.At(300, 12) & 0xFFFFFF);
    EXPECT_EQ(at(436, 386), thumb.At(2, 6) & 0xFFFFFF);
    // Light text pixels on the slider's rows: the label between its left edge and the
    // groove, the value text between the groove and its right edge.
    const auto inkBetween = [&](int x0, int x1) {
      int ink = 0;
      for (int y = int(380 * 1.28); y < int(404 * 1.28); ++y) {
        for (int x = int(x0 * 1.28); x < int(x1 * 1.28); ++x) {
          const uint32_t c = g.Pixel(f, x, y);
          if (((c >> 16) & 0xFF) > 128 && ((c >> 8) & 0xFF) > 128 && (c & 0xFF) > 128) ++ink;
        }
      }
      return ink;
    };
    EXPECT_GT(inkBetween(200, 338), 20) << "no label";
    EXPECT_GT(inkBetween(542, 600), 20) << "no value text";
    golden::ExpectMatches("frontend/toolkit/tests/golden", "widgets_demo_options_slider", f);
    manager.Shutdown();
  }
}

// Demo pages at 640 x 480 as the game's manager draws them, each against its golden image:
// the exit popup over MAIN MENU on its panel (the panel's colour round its question, also
// at the window's top-left corner, where its key-reading picture is a pixel), an option
// page's two columns and the garage's settings below its heading.
TEST(WidgetsGl, DemoPagesAt640x480) {
  Gl2DFixture g(640, 480);
  ASSERT_TRUE(g.ok);
  const std::string demo = VORTREK_DEMO_DIR;
  DemoOptionsFolder options(demo);
  ThrowingErrorBoxes boxes;
  const struct {
    const char* page;
    const char* golden;
  } pages[] = {{"EXIT CONFIRM", "demo_640_exit_popup"},
               {"JOYSTICK 1 OPTIONS", "demo_640_joystick_options"},
               {"BASIC GARAGE", "demo_640_garage"}};
  for (const auto& shown : pages) {
    AppScreenManager manager;
    manager.GetOscReader().Load(&manager, 0, 0, 1);
    ASSERT_EQ(manager.GoToPage(shown.page, false), 1) << shown.page;
    const golden::Frame f = DrawTwoFrames(g, manager);
    if (std::string(shown.page) == "EXIT CONFIRM") {
      const uint32_t panel = 0x2C3034;  // the demo's popup panel inside its rim
      EXPECT_EQ(g.Pixel(f, int(60 * 0.8), int(450 * 0.8)), panel) << "no panel below the question";
      EXPECT_EQ(g.Pixel(f, int(50 * 0.8), int(50 * 0.8)), panel) << "a box at the top-left corner";
    }
    golden::ExpectMatches("frontend/toolkit/tests/golden", shown.golden, f);
    manager.Shutdown();
  }
}

// The demo's network games page at 640 x 480 with two servers found: each row's name,
// players, ping and circuit in the columns under their headings, the selection bar over the
// chosen row inside the list, and each server's lamp in its own column after the circuit.
TEST(WidgetsGl, DemoGameListWithTwoServersAt640x480) {
  Gl2DFixture g(640, 480);
  ASSERT_TRUE(g.ok);
  DemoOptionsFolder options(VORTREK_DEMO_DIR);
  ThrowingErrorBoxes boxes;
  // The servers as a search leaves them in the browser's list.
  MemoryServerBrowser browser;
  ASSERT_TRUE(browser.Start());
  ASSERT_TRUE(MemoryServerBrowser::Add(
      0x7F000002, {{"hostname", "night race"}, {"numplayers", "3"}, {"maxplayers", "8"}, {"mapname", "Harbor Falls"}}, 40));
  ASSERT_TRUE(MemoryServerBrowser::Add(0x7F000003,
                                       {{"hostname", "locked game"}, {"password", "1"}, {"numplayers", "10"},
                                        {"maxplayers", "10"}, {"mapname", "Oval"}},
                                       160));
  {
    AppScreenManager manager;
    manager.GetOscReader().Load(&manager, 0, 0, 1);
    ASSERT_EQ(manager.GoToPage("MPLOBBY", false), 1);
    auto* list = dynamic_cast<NetworkGameList*>(manager.GetUniqueGizmo(kUniqueGameList));
    ASSERT_NE(list, nullptr);
    list->Fill();
    ASSERT_EQ(list->RowCount(), 2);
    ASSERT_EQ(list->SelectRow(2, false), 0);
    const golden::Frame f = DrawTwoFrames(g, manager);
    golden::ExpectMatches("frontend/toolkit/tests/golden", "demo_640_game_list", f);
    manager.Shutdown();
  }
  harness::RenewNetComm();
}

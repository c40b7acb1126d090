// The spin boxes drawn on the OpenGL back end and compared with golden images: a style-1
// spin box with its value and right-aligned label, and the demo's drop-down open on five
// entries with the pointer on the second.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/overlay/tests/gl_2d_fixture.h"
#include "engine/util/tests/temp_folder.h"
#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/spin_box.h"
#include "frontend/toolkit/tests/gl_layer_frames.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/demo_front_end.h"
#include "tools/lib/image_writer.h"

namespace {

// The drop-down with five entries of its own.
class FiveEntries : public Generic_DropDownMenuSpinBox {
 public:
  void OnBindValues() override {
    ClearEntries();
    for (const char* e : {"Low", "Medium", "High", "Ultra", "Custom"}) AddEntry(e);
    SetEntryCount(5);
  }
};

}  // namespace

TEST(SpinBoxGl, AStyleOneSpinBoxAndAnOpenDropDownMenu) {
  Gl2DFixture g(1024, 768);
  ASSERT_TRUE(g.ok);
  TempFolder folder;
  PutFile(folder, "Small.TGA", WriteTga(PaintRasterBitmapFont(14), 32, false));
  PutFile(folder, demo_front_end::kSpinBoxStrip, WriteTga(demo_front_end::SpinBoxStrip(), 32, false));
  PutFile(folder, demo_front_end::kSpinBoxMenu, WriteTga(demo_front_end::SpinBoxMenu(), 32, false));
  EngineCore::AddSearchPath(folder.Path().c_str());
  ThrowingErrorBoxes boxes;
  {
    TestScreenManager manager;
    ASSERT_TRUE(manager.AddFont("Small"));
    ScreenManager::OptionsFont lit{"Lit", "Small.TGA", 0xFFFFD860, 1.0f, 1.0f};
    ASSERT_TRUE(manager.AddFont(lit));
    AttributeSet set(&manager);
    set.SetFont(1, "Small");
    set.SetFont(2, "Lit");
    // The demo's frames per state: the strip's normal cell, its lit cell, or the menu.
    const int a = demo_front_end::kSpinArrowSize, w = demo_front_end::kSpinBoxWidth;
    const int m = demo_front_end::kSpinMenuHeight;
    for (int state = 0; state < 10; ++state) {
      const bool open = (state >= 3 && state <= 5) || state >= 8;
      const int top = open ? 0 : (state == 0 ? 0 : a);
      const char* surface = open ? demo_front_end::kSpinBoxMenu : demo_front_end::kSpinBoxStrip;
      ASSERT_NE(set.Frames().AddFrame(top, top + (open ? m : a), 0, w, surface, false, true, nullptr), nullptr);
    }

    auto* layer = new Layer(Layer::kNormal);
    layer->SetRect(0, 599, 0, 799);
    manager.AddLayer(layer);
    Page* pages[2] = {};
    for (int n = 0; n < 2; ++n) {
      pages[n] = new Page;
      pages[n]->SetManager(&manager);
      pages[n]->SetName(n == 0 ? "SPIN" : "MENU");
      pages[n]->SetRect(0, 599, 0, 799);
      layer->AddPage(pages[n]);
    }

    // The spin box: the value from position 1, the label ending at position 3's X.
    auto* spin = new SpinBox(1);
    spin->SetRect(200, 224, 200, 500);
    for (auto [x, y] : {std::pair{140, 0}, std::pair{150, 4}, std::pair{0, 4}, std::pair{130, 4}}) {
      spin->Positions().Append(uint16_t(x), uint16_t(y));
    }
    spin->SetAttributeSet(&set);
    spin->SetText("Medium");
    spin->SetCaptionText(1, "Detail level");
    manager.AddPageGizmo(spin, layer, pages[0]);
    spin->FinishLoad();

    // The drop-down laid out as the demo's, open, the pointer on its second row.
    auto* menu = new FiveEntries;
    menu->SetRect(200, 200 + a, 280, 280 + w);
    const std::pair<int, int> places[12] = {{a + 8, 4}, {0, 0},     {0, 0},     {0, 0},  {0, 0},         {a, a},
                                            {w - a, 0}, {w, a},     {w - a, a}, {w, 2 * a}, {w - a, m - a}, {w, m}};
    for (auto [x, y] : places) menu->Positions().Append(uint16_t(x), uint16_t(y));
    for (int row = 0; row < demo_front_end::kSpinMenuRows; ++row) {
      menu->Positions().Append(uint16_t(a + 8), uint16_t(a + 6 + 20 * row));
    }
    menu->SetAttributeSet(&set);
    manager.AddPageGizmo(menu, layer, pages[1]);
    menu->FinishLoad();
    menu->Bind();
    menu->SetState(Generic_DropDownMenuSpinBox::kOpen);
    manager.SetMousePosition(280 + a + 12, 200 + a + 6 + 20 + 6);

    struct Shot {
      const char* page;
      const char* golden;
    };
    for (const Shot& shot : {Shot{"SPIN", "spin_box_style1"}, Shot{"MENU", "spin_box_open_menu"}}) {
      SCOPED_TRACE(shot.golden);
      ASSERT_EQ(manager.GoToPage(shot.page, false), 1);
      golden::ExpectMatches("frontend/toolkit/tests/golden", shot.golden, DrawLayerFrames(g, *layer));
    }
    EXPECT_EQ(menu->GetHoveredIndex(), 1);
  }
  EngineCore::RemoveSearchPath(folder.Path().c_str());
}

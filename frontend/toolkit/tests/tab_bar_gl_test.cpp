// The tab bar drawn on the OpenGL back end at 1024 x 768 with the demo's tab picture and
// compared with a golden image: two rows of tabs, "Options" clicked open (selected, its
// children the second row) and the pointer on "Garage".
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/overlay/tests/gl_2d_fixture.h"
#include "engine/util/tests/temp_folder.h"
#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/tab_bar.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/demo_front_end.h"
#include "tools/lib/image_writer.h"

TEST(TabBarGl, TwoRowsWithASelectedTabAndOneUnderThePointer) {
  Gl2DFixture g(1024, 768);
  ASSERT_TRUE(g.ok);
  namespace dfe = demo_front_end;
  TempFolder folder;
  PutFile(folder, "Small.TGA", WriteTga(PaintRasterBitmapFont(14), 32, false));
  PutFile(folder, dfe::kTabPicture, WriteTga(dfe::TabPicture(), 32, false));
  EngineCore::AddSearchPath(folder.Path().c_str());
  ThrowingErrorBoxes boxes;
  {
    TestScreenManager manager;
    ASSERT_TRUE(manager.AddFont("Small"));
    AttributeSet set(&manager);
    set.SetFont(1, "Small");
    Page* page = AddFullScreenPage(manager, "TABS");

    // The demo's look: its picture, sizes and colours.
    auto* bar = new Generic_Tab_NavBar;
    bar->SetRect(100, 110, 150, 160);
    bar->SetAttributeSet(&set);
    bar->SetTexture(dfe::kTabPicture);
    bar->SetTabSize(dfe::kTabWidth, dfe::kTabHeight);
    bar->SetSpaces(dfe::kTabSpaceHorizontal, dfe::kTabSpaceVertical);
    bar->SetColours(0xE6304060, 0xF0F0C848, 0xEB6088D0);
    bar->SetFontColours(0xFFDCE0E8, 0xFF181818, 0xFFFFFFFF);
    auto root = std::make_unique<TabNode>();
    TabNode* race = root->AddChild("Race");
    for (const char* name : {"Practice", "Race Day"}) race->AddChild(name);
    TabNode* garage = root->AddChild("Garage");
    TabNode* options = root->AddChild("Options");
    for (const char* name : {"Audio", "Video"}) options->AddChild(name);
    bar->SetRoot(std::move(root));
    manager.AddPageGizmo(bar, page->GetLayer(), page);
    bar->FinishLoad();
    ASSERT_TRUE(options->item.IsCreated());
    ASSERT_NE(options->item.GetImage(), nullptr);

    // A click on "Options", then the pointer on "Garage" (virtual screen).
    const auto centre = [](const TabNode& tab, int* x, int* y) {
      int px = 0, py = 0, depth = 0, w = 0, h = 0;
      tab.item.GetPosition(&px, &py, &depth);
      tab.item.GetSize(&w, &h);
      *x = int((px + w / 2) / 1.28f);
      *y = int((py + h / 2) / 1.28f);
    };
    int x = 0, y = 0;
    centre(*options, &x, &y);
    manager.SetMousePosition(x, y);
    bar->OnMouseDown();
    ASSERT_EQ(bar->Rows().size(), 2u);
    EXPECT_EQ(options->notSelected, 0);
    centre(*garage, &x, &y);
    manager.SetMousePosition(x, y);

    for (int frame = 0; frame < 2; ++frame) {
      g.Clear(0xFF101418);
      g.device.BeginScene(1);
      bar->Update();
      g.device.EndScene(1);
    }
    const golden::Frame f = g.Frame();
    // Each tab's face is tinted by its state's colour: the selected one gold, the one under
    // the pointer blue, the others dark.
    const auto faceAt = [&](const TabNode& tab) {
      int px = 0, py = 0, depth = 0;
      tab.item.GetPosition(&px, &py, &depth);
      return g.Pixel(f, px + 8, py + 6);
    };
    const uint32_t selected = faceAt(*options), over = faceAt(*garage), plain = faceAt(*race);
    EXPECT_GT((selected >> 16) & 0xFF, (selected & 0xFF) + 64) << std::hex << selected;
    EXPECT_GT(over & 0xFF, (over >> 16) & 0xFF) << std::hex << over;
    EXPECT_LT((plain >> 16) & 0xFF, 0x60u) << std::hex << plain;
    golden::ExpectMatches("frontend/toolkit/tests/golden", "tab_bar_two_rows", f);
    manager.Shutdown();
  }
  EngineCore::RemoveSearchPath(folder.Path().c_str());
}

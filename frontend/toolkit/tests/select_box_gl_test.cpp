// The demo's list look read back from the generated installation ("LISTBOX" and its
// pictures in the options archive) and a select box drawn with it on the OpenGL back end,
// compared with a golden image: 20 two-column rows scrolled to row 5, the third visible row
// selected (highlight bar and font 2), and the thumb.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/overlay/tests/gl_2d_fixture.h"
#include "engine/util/tests/temp_folder.h"
#include "frontend/screens/app_screen_manager.h"
#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/frame_set.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/osc_reader.h"
#include "frontend/toolkit/select_box.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "shell/config.h"
#include "tools/lib/demo_front_end_select_box.h"
#include "tools/lib/image_writer.h"

namespace {

// The demo installation as the options folder and a search path, put back however the test
// ends.
struct DemoInstallation {
  const std::string demo = VORTREK_DEMO_DIR;
  const std::string savedOptions = GetConfig().GetOptionsDir();
  DemoInstallation() {
    GetConfig().SetOptionsDir((demo + "/Options/").c_str());
    EngineCore::AddSearchPath(demo.c_str());
  }
  ~DemoInstallation() {
    EngineCore::RemoveSearchPath(demo.c_str());
    GetConfig().SetOptionsDir(savedOptions.c_str());
  }
};

}  // namespace

TEST(SelectBoxGl, TheDemoListScrolledWithASelectedRowAndItsThumb) {
  Gl2DFixture g(1024, 768);
  ASSERT_TRUE(g.ok);
  TempFolder logs;
  QuickFrontEndStarts quick(logs.Path() + "/");
  DemoInstallation installation;
  ThrowingErrorBoxes boxes;
  {
    AppScreenManager manager;
    manager.GetOscReader().Load(&manager, 0, 0, 1);
    manager.GoToPage("OPTIONS", false);
    AttributeSet* set = manager.FindAttributeSet("LISTBOX");
    ASSERT_NE(set, nullptr);
    // What the generator wrote: the background in entries 0 to 2, the thumb and the bar.
    namespace dfe = demo_front_end;
    const struct {
      int entry, width, height;
    } entries[] = {{0, dfe::kListWidth, dfe::kListHeight},
                   {2, dfe::kListWidth, dfe::kListHeight},
                   {3, dfe::kListThumbWidth, dfe::kListThumbHeight},
                   {4, dfe::kListHighlightWidth, dfe::kListHighlightHeight}};
    for (const auto& e : entries) {
      const AttributeFrame* frame = set->Frames().GetFrame(e.entry);
      ASSERT_NE(frame, nullptr) << e.entry;
      EXPECT_EQ(frame->right - frame->left, e.width) << e.entry;
      EXPECT_EQ(frame->bottom - frame->top, e.height) << e.entry;
    }
    EXPECT_EQ(set->GetFont(1), "2003Tri14");
    EXPECT_EQ(set->GetFont(2), "ButtonLit");

    // The list at (200, 150) on the OPTIONS page.
    auto* list = new Generic_SelectBox;
    const int left = 200, top = 150;
    list->SetRect(top, top + dfe::kListHeight, left, left + dfe::kListWidth);
    list->Positions().Append(dfe::kListBarLeft, dfe::kListArrowHeight);
    list->Positions().Append(dfe::kListWidth, dfe::kListHeight - dfe::kListArrowHeight);
    list->Positions().Append(5, 4);
    list->SetCaptionText(2, "0 250R10");
    list->SetAttributeSet(set);
    Layer* layer = manager.GetTopLayer();
    Page* options = manager.FindPage("OPTIONS");
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(options, nullptr);
    manager.AddPageGizmo(list, layer, options);
    list->FinishLoad();
    for (int i = 1; i <= 20; ++i) {
      const std::string row = "Driver " + std::to_string(i) + "\t1:" + std::to_string(20 + i) + ".456";
      list->AddRow(row.c_str(), nullptr, nullptr, nullptr, false);
    }
    list->Layout();
    ASSERT_GT(list->GetMaxFirstRow(), 5);
    list->SetFirstRow(4);
    list->ScrollDown();
    ASSERT_EQ(list->GetFirstRow(), 5);
    ASSERT_EQ(list->SelectRow(8, false), 0);
    // Only the list is drawn, so the picture does not change with the page's other gizmos.
    for (int frame = 0; frame < 2; ++frame) {
      g.Clear(0xFF000000);
      g.device.BeginScene(1);
      list->Update();
      g.device.EndScene(1);
    }
    const golden::Frame f = g.Frame();
    const auto at = [&](int x, int y) { return g.Pixel(f, int(x * 1.28), int(y * 1.28)); };
    // The thumb in the bar's column, the highlight bar behind the third row at its left end.
    const ArgbPicture thumb = dfe::ListThumb();
    const int thumbTop = list->GetY0() + list->GetThumbOffset();
    EXPECT_EQ(at(list->GetX0() + 2, thumbTop + 3), thumb.At(2, 3) & 0xFFFFFF);
    const int rowTop = top + 4 + 2 * list->RowStep();
    EXPECT_EQ(at(left + 330, rowTop + list->GetRowHeight() / 2), dfe::ListHighlight().At(0, 0) & 0xFFFFFF);
    golden::ExpectMatches("frontend/toolkit/tests/golden", "select_box_demo_list", f);
    manager.Shutdown();
  }
}

// The scroll box and the check box drawn on the OpenGL back end with the demo's pictures and
// compared with golden images: six text items in two rows with the selected and the
// pointed-at item highlighted and the thumb on its track, and a ticked check box pointed
// at with its label.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/core/engine_core.h"
#include "engine/gfx/overlay/tests/gl_2d_fixture.h"
#include "engine/util/tests/temp_folder.h"
#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/check_box.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/scroll_box.h"
#include "frontend/toolkit/tests/gl_layer_frames.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/demo_front_end_lists.h"
#include "tools/lib/image_writer.h"

namespace dfe = demo_front_end;

TEST(ScrollBoxGl, SixItemsWithTheirHighlightsAndTheThumbAndATickedCheckBox) {
  Gl2DFixture g(1024, 768);
  ASSERT_TRUE(g.ok);
  TempFolder folder;
  PutFile(folder, "Small.TGA", WriteTga(PaintRasterBitmapFont(14), 32, false));
  PutFile(folder, dfe::kScrollBoxPanel, WriteTga(dfe::ScrollBoxPanel(), 32, false));
  PutFile(folder, dfe::kScrollBoxThumb, WriteTga(dfe::ScrollBoxThumb(), 32, false));
  PutFile(folder, dfe::kScrollBoxSelect, WriteTga(dfe::ScrollBoxSelect(), 32, false));
  PutFile(folder, dfe::kScrollBoxHover, WriteTga(dfe::ScrollBoxHover(), 32, false));
  PutFile(folder, dfe::kCheckBoxSheet, WriteTga(dfe::CheckBoxSheet(), 32, false));
  EngineCore::AddSearchPath(folder.Path().c_str());
  ThrowingErrorBoxes boxes;
  {
    TestScreenManager manager;
    ASSERT_TRUE(manager.AddFont("Small"));
    // The demo's two sets: the panel per state, thumb, selection and hover frames; the box
    // per check state.
    AttributeSet scrollSet(&manager);
    scrollSet.SetFont(1, "Small");
    const int w = dfe::kScrollBoxWidth, h = dfe::kScrollBoxHeight;
    for (int cell : {0, 0, 1, 2, 0}) {
      ASSERT_NE(scrollSet.Frames().AddFrame(cell * h, cell * h + h, 0, w, dfe::kScrollBoxPanel, false, true, nullptr),
                nullptr);
    }
    const int barW = w - dfe::kScrollBarLeft;
    scrollSet.Frames().AddFrame(0, dfe::kScrollThumbHeight, 0, barW, dfe::kScrollBoxThumb, false, true, nullptr);
    for (const char* frame : {dfe::kScrollBoxSelect, dfe::kScrollBoxHover}) {
      scrollSet.Frames().AddFrame(0, dfe::kScrollCellHeight, 0, dfe::kScrollCellWidth, frame, false, true, nullptr);
    }
    AttributeSet checkSet(&manager);
    checkSet.SetFont(1, "Small");
    const int s = dfe::kCheckBoxSize;
    for (int state = 0; state < dfe::kCheckBoxStates; ++state) {
      checkSet.Frames().AddFrame(state * s, state * s + s, 0, s, dfe::kCheckBoxSheet, false, true, nullptr);
    }
    Layer* layer = AddLayerWithPages(manager, "MAIN", {"SCROLL", "CHECK"});

    // The scroll box: bar arrows and track at the right, the item area inset; cells of the
    // highlight frames' size, four pixels between rows, centred ("4 0 c").
    auto* box = new Generic_ScrollBox;
    box->SetRect(150, 150 + h, 200, 200 + w);
    const int a = dfe::kScrollArrowSize, in = dfe::kScrollInset, bar = dfe::kScrollBarLeft;
    const std::pair<int, int> places[8] = {{bar, 0},      {w, a},         {bar, h - a}, {w, h},
                                           {in, in},      {bar - in, h - in}, {bar, a}, {w, h - a}};
    for (auto [x, y] : places) box->Positions().Append(uint16_t(x), uint16_t(y));
    box->SetAttributeSet(&scrollSet);
    box->SetCaptionText(2, "4 0 c");
    manager.AddPageGizmo(box, layer, manager.FindPage("SCROLL"));
    box->FinishLoad();
    const char* names[6] = {"Oval", "Speedway", "Road course", "Short track", "Superspeedway", "Night oval"};
    for (const char* name : names) {
      auto* item = new ScrollBoxTextItem(box);
      item->SetText(name, "Small");
      item->SetAlignment(ScrollBoxTextItem::kCentre);
      item->SetSize(dfe::kScrollCellWidth, dfe::kScrollCellHeight);
      box->AddItem(item, true);
    }
    box->SetGrid(2, 3, dfe::kScrollCellWidth, dfe::kScrollCellHeight);
    box->SetMaxScroll(40);
    box->Bind();
    box->SetScrollState(Generic_ScrollBox::kIdle);
    box->SetScroll(0);
    box->SetSelectedIndex(1);
    // The pointer on the second row's last item.
    const ScrollBoxItem* pointed = box->GetItem(5);
    manager.SetMousePosition(pointed->GetX() + 5, pointed->GetY() + 5);
    box->OnFrame();
    ASSERT_TRUE(box->IsHovering());
    EXPECT_EQ(box->GetHoveredIndex(), 5);
    EXPECT_EQ(box->GetTooltip(1), "Night oval");

    // The check box, ticked and pointed at, its label beside the box.
    auto* check = new Generic_CheckBox;
    check->SetRect(300, 300 + s, 300, 520);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{s, s}, std::pair{s + 8, 4}, std::pair{220, s - 4}}) {
      check->Positions().Append(uint16_t(x), uint16_t(y));
    }
    check->SetAttributeSet(&checkSet);
    check->SetCaptionText(1, "Sound effects");
    check->SetCaptionText(2, "l");
    manager.AddPageGizmo(check, layer, manager.FindPage("CHECK"));
    check->FinishLoad();
    check->Bind();
    check->OnMouseEnter();
    EXPECT_EQ(check->GetState(), Generic_CheckBox::kTickedOver);

    struct Shot {
      const char* page;
      const char* golden;
    };
    for (const Shot& shot : {Shot{"SCROLL", "scroll_box_two_rows"}, Shot{"CHECK", "check_box_ticked_over"}}) {
      SCOPED_TRACE(shot.golden);
      ASSERT_EQ(manager.GoToPage(shot.page, false), 1);
      golden::ExpectMatches("frontend/toolkit/tests/golden", shot.golden, DrawLayerFrames(g, *layer));
    }
  }
  EngineCore::RemoveSearchPath(folder.Path().c_str());
}

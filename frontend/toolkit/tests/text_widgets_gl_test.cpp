// The text input box drawn on the OpenGL back end and compared with a golden image: a field
// with its background picture, editing a text longer than it is wide, so that the end of
// the text and the caret show.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/overlay/tests/gl_2d_fixture.h"
#include "engine/util/tests/temp_folder.h"
#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/frame_set.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/tests/gl_layer_frames.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "frontend/toolkit/text_input_box.h"
#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/demo_front_end.h"
#include "tools/lib/image_writer.h"

TEST(TextWidgetsGl, AFieldShowsTheEndOfALongTextAndItsCaret) {
  Gl2DFixture g(1024, 768);
  ASSERT_TRUE(g.ok);
  TempFolder folder;
  PutFile(folder, "Small.TGA", WriteTga(PaintRasterBitmapFont(14), 32, false));
  // The demo's field background: a dark face inside a light rim.
  const ArgbPicture field = demo_front_end::InputBoxBackground();
  PutFile(folder, "Field.tga", WriteTga(field, 32, false));
  EngineCore::AddSearchPath(folder.Path().c_str());
  ThrowingErrorBoxes boxes;
  {
    TestScreenManager manager;
    ASSERT_TRUE(manager.AddFont("Small"));
    AttributeSet set(&manager);
    set.SetFont(1, "Small");
    const int w = demo_front_end::kInputBoxWidth, h = demo_front_end::kInputBoxHeight;
    ASSERT_NE(set.Frames().AddFrame(0, h, 0, w, "Field.tga", false, true, nullptr), nullptr);
    Page* page = AddFullScreenPage(manager, "PAGE");
    Layer* layer = page->GetLayer();
    auto* box = new Generic_Text_InputBox();
    box->SetRect(200, 200 + h, 100, 100 + w);
    box->Positions().Append(8, 4);
    box->Positions().Append(uint16_t(w - 8), uint16_t(h - 4));
    box->SetAttributeSet(&set);
    manager.AddPageGizmo(box, layer, page);
    box->FinishLoad();
    ASSERT_EQ(manager.GoToPage("PAGE", false), 1);
    box->SetText("A long line typed into a narrow field scrolls along, so that the end of it and the caret stay in view");
    box->SetEditing(true);

    constexpr uint32_t kBackground = 0x101010;
    const golden::Frame f = DrawLayerFrames(g, *layer, 0xFF000000 | kBackground);
    const double s = 1.28;
    // The rim and the face of the background at the field's corner.
    EXPECT_EQ(g.Pixel(f, int(101 * s), int(201 * s)), field.At(1, 1) & 0xFFFFFF);
    EXPECT_EQ(g.Pixel(f, int(105 * s), int(206 * s)), field.At(5, 6) & 0xFFFFFF);
    golden::ExpectMatches("frontend/toolkit/tests/golden", "text_widgets_input_box", f);
    manager.Shutdown();
  }
  EngineCore::RemoveSearchPath(folder.Path().c_str());
}

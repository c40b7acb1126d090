// The toolkit's drawing on the OpenGL back end, compared with a golden image: frames in the
// virtual 800 x 600 screen, the blit quad with a filled rectangle, and the manager's texts.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/gfx/overlay/tests/gl_2d_fixture.h"
#include "engine/gfx/texture/overlay_image.h"
#include "engine/gfx/texture/texture.h"
#include "engine/util/tests/temp_folder.h"
#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/blit.h"
#include "frontend/toolkit/gizmo.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/surface.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "shell/dictionary.h"
#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/image_writer.h"

namespace {

// Four quarters: red, green, blue, white.
ArgbPicture Quarters(uint32_t w, uint32_t h) {
  ArgbPicture p(w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const bool right = x >= w / 2, bottom = y >= h / 2;
      p.At(x, y) = bottom ? (right ? 0xFFFFFFFFu : 0xFF0000FFu) : (right ? 0xFF00FF00u : 0xFFFF0000u);
    }
  return p;
}

void WritePicture(const TempFolder& folder, const char* name, const ArgbPicture& picture) {
  PutFile(folder, name, WriteTga(picture, 32, false));
}

}  // namespace

TEST(ToolkitGl, FramesAndTheBlitQuadOnTheScreen) {
  Gl2DFixture g(1024, 768);
  ASSERT_TRUE(g.ok);
  TempFolder folder;
  WritePicture(folder, "picture.tga", Quarters(300, 200));
  WritePicture(folder, "sheet.tga", Quarters(128, 128));
  WritePicture(folder, "blit.tga", Quarters(200, 100));
  EngineCore::AddSearchPath(folder.Path().c_str());
  ThrowingErrorBoxes boxes;
  {
    TestScreenManager manager;
    ASSERT_EQ(Blit::Create(), 0);
    g.Clear(0xFF202020);

    // The picture at (100, 50) of the virtual screen: (128, 64) to (512, 320) here.
    ASSERT_NE(manager.LoadSurface("picture.tga", true, true, true), nullptr);
    Frame picture;
    ASSERT_TRUE(picture.Create(false));
    picture.SetSurfaceName("picture.tga");
    picture.SetPosition(100, 50);
    EXPECT_EQ(picture.Draw(manager), 0);

    // The sheet's bottom-right cell (white), 64 x 64 virtual pixels at (500, 50).
    Surface* sheet = manager.LoadSurface("sheet.tga", true, true, true);
    ASSERT_NE(sheet, nullptr);
    Frame cell;
    ASSERT_TRUE(cell.Create(false));
    cell.SetSurfaceName("sheet.tga");
    cell.Bind(*sheet);
    cell.SetPosition(500, 50);
    cell.SetSize(64, 64);
    cell.SetUV(0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(cell.Draw(manager), 0);

    // A picture through the blit quad at its own size, with a yellow bar filled across it.
    Texture* source = nullptr;
    ASSERT_EQ(Blit::CreateTexture(&source, "blit.tga", Texture::kFormatArgb,
                                  Texture::kSystemTexture | Texture::kNoColorKey), 0);
    EXPECT_TRUE(Blit::FillRect(20, 40, 179, 59, 0xFFFFFF00, source));
    Blit::ResetBatch();
    Blit::DrawQuad(source, 0, 0, 200, 100, nullptr, 600, 500, 200, 100, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                   0xFFFFFFFF);
    Blit::DestroyTexture(source);

    const golden::Frame f = g.Frame();
    EXPECT_EQ(g.Pixel(f, 140, 80), 0xFF0000u);    // the picture's red quarter
    EXPECT_EQ(g.Pixel(f, 500, 300), 0xFFFFFFu);   // its white quarter
    EXPECT_EQ(g.Pixel(f, 120, 60), 0x202020u);    // outside it
    EXPECT_EQ(g.Pixel(f, 680, 100), 0xFFFFFFu);   // the cell: all white
    EXPECT_EQ(g.Pixel(f, 610, 510), 0xFF0000u);   // the blit picture's red corner
    EXPECT_EQ(g.Pixel(f, 700, 550), 0xFFFF00u);   // the bar
    golden::ExpectMatches("frontend/toolkit/tests/golden", "toolkit_frames_blit", f);
    Blit::Destroy();
  }
  EngineCore::RemoveSearchPath(folder.Path().c_str());
}

namespace {

// The bounding box of the pixels that differ from the background in rows top..bottom.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
Box InkBox(const Gl2DFixture& g, const golden::Frame& f, int top, int bottom, uint32_t background) {
  Box b;
  for (int y = top; y <= bottom; ++y) {
    for (int x = 0; x < int(f.width); ++x) {
      if (g.Pixel(f, x, y) == background) continue;
      b.left = std::min(b.left, x);
      b.right = std::max(b.right, x);
      b.top = std::min(b.top, y);
      b.bottom = std::max(b.bottom, y);
    }
  }
  return b;
}

}  // namespace

// A text at (100, 50) of the virtual screen and a translated text centred in a rectangle,
// on an 800 x 600 and a 1024 x 768 screen: the same layout, scaled.
TEST(ToolkitGl, TextsAreLaidOutOnTheVirtualScreenAndScaled) {
  struct Case {
    int width, height;
    const char* golden;
  };
  const int savedW = View::ScreenWidth(), savedH = View::ScreenHeight();
  for (const Case& c : {Case{800, 600, "toolkit_text_800"}, Case{1024, 768, "toolkit_text_1024"}}) {
    SCOPED_TRACE(c.golden);
    Gl2DFixture g(c.width, c.height);
    ASSERT_TRUE(g.ok);
    TempFolder folder;
    PutFile(folder, "Words.TGA", WriteTga(PaintBitmapFont(WordFontSheet(2)), 32, false));
    EngineCore::AddSearchPath(folder.Path().c_str());
    GetDictionary().Add("KEY_CENTRED", "CENTRED");
    {
      TestScreenManager manager;
      ASSERT_TRUE(manager.AddFont("Words"));
      manager.SetCurrentFont("Words");
      constexpr uint32_t kBackground = 0x202020;
      g.Clear(0xFF000000 | kBackground);
      g.device.BeginScene(1);
      manager.DrawText("Words", "VORTREK 117", 100, 50, 0);
      manager.DrawTranslatedTextCentred("KEY_CENTRED", 200, 300, 600, 400);
      g.device.EndScene(1);

      const double sx = c.width / 800.0, sy = c.height / 600.0;
      const golden::Frame f = g.Frame();
      int w = 0, h = 0;
      manager.MeasureText("Words", "VORTREK 117", &w, &h);
      const Box text = InkBox(g, f, 0, int(200 * sy), kBackground);
      EXPECT_NEAR(text.left, 100 * sx, 2.0);
      EXPECT_NEAR(text.top, 50 * sy, 3.0);
      // The last glyph's advance ends in empty columns.
      EXPECT_NEAR(text.right - text.left + 1, w * sx, 3.0 * sx + 2.0);
      const Box centred = InkBox(g, f, int(250 * sy), c.height - 1, kBackground);
      EXPECT_NEAR((centred.left + centred.right) / 2.0, 400 * sx, 3.0);
      EXPECT_NEAR((centred.top + centred.bottom) / 2.0, 350 * sy, 3.0);
      golden::ExpectMatches("frontend/toolkit/tests/golden", c.golden, f);
    }
    GetDictionary().Clear();
    EngineCore::RemoveSearchPath(folder.Path().c_str());
  }
  View::SetScreenSize(savedW, savedH);
}

namespace {

// Five 80 x 40 cells side by side, one colour per state.
constexpr uint32_t kStateCellColours[5] = {0xFF800000, 0xFF008000, 0xFF00C0C0, 0xFF808000, 0xFF404040};

ArgbPicture StateSheet() {
  ArgbPicture p(400, 40);
  for (uint32_t y = 0; y < 40; ++y)
    for (uint32_t x = 0; x < 400; ++x) p.At(x, y) = kStateCellColours[x / 80];
  return p;
}

// A gizmo that draws its caption.
class CaptionGizmo : public Gizmo {
 public:
  void Draw(int* top, int* bottom, int* left, int* right) override { DrawCaption(top, bottom, left, right); }
};

}  // namespace

// A page centred in its layer with its background, a button in state 2 showing the third
// cell of a shared sheet, and a caption centred in a gizmo without positions.
TEST(ToolkitGl, APageWithAStateCellAndACentredCaption) {
  Gl2DFixture g(1024, 768);
  ASSERT_TRUE(g.ok);
  TempFolder folder;
  WritePicture(folder, "page.tga", ArgbPicture(400, 300, 0xFF203060));
  WritePicture(folder, "states.tga", StateSheet());
  PutFile(folder, "Words.TGA", WriteTga(PaintBitmapFont(WordFontSheet(2)), 32, false));
  EngineCore::AddSearchPath(folder.Path().c_str());
  ThrowingErrorBoxes boxes;
  {
    TestScreenManager manager;
    ASSERT_TRUE(manager.AddFont("Words"));
    AttributeSet set(&manager);
    for (int state = 0; state < 5; ++state) {
      ASSERT_NE(set.Frames().AddFrame(0, 40, 80 * state, 80 * state + 80, "states.tga", false, true, nullptr),
                nullptr);
    }
    for (int n = 1; n <= 4; ++n) set.SetFont(n, "Words");

    auto* layer = new Layer(Layer::kNormal);
    layer->SetRect(0, 599, 0, 799);
    manager.AddLayer(layer);
    auto* page = new Page;
    page->SetManager(&manager);
    page->SetName("PAGE");
    layer->AddPage(page);
    page->SetSurface(manager.LoadSurface("page.tga", true, true, true), true);
    EXPECT_EQ(page->Left(), 199);
    EXPECT_EQ(page->Top(), 149);

    auto* button = new Gizmo;
    button->SetRect(200, 240, 250, 330);
    button->SetAttributeSet(&set);
    manager.AddPageGizmo(button, layer, page);
    button->FinishLoad();
    button->SetOver(true);
    ASSERT_EQ(button->GetState(), Gizmo::kOver);

    auto* label = new CaptionGizmo;
    label->SetRect(300, 360, 250, 550);
    label->SetCaptionText(1, "CENTRED");
    label->SetAttributeSet(&set);
    manager.AddPageGizmo(label, layer, page);
    ASSERT_EQ(manager.GoToPage("PAGE", false), 1);

    constexpr uint32_t kBackground = 0x101010;
    g.Clear(0xFF000000 | kBackground);
    g.device.BeginScene(1);
    layer->Draw();
    g.device.EndScene(1);

    const golden::Frame f = g.Frame();
    const double sx = 1.28, sy = 1.28;
    EXPECT_EQ(g.Pixel(f, int(210 * sx), int(160 * sy)), 0x203060u);                // the page
    EXPECT_EQ(g.Pixel(f, int(150 * sx), int(100 * sy)), kBackground);               // outside it
    EXPECT_EQ(g.Pixel(f, int(290 * sx), int(220 * sy)), kStateCellColours[2] & 0xFFFFFF);  // state 2's cell
    int w = 0, h = 0;
    manager.SetCurrentFont("Words");
    manager.MeasureTranslatedText("CENTRED", &w, &h);
    const Box ink = InkBox(g, f, int(300 * sy), int(360 * sy), 0x203060);
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 400 * sx, 3.0 * sx + 2.0);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 330 * sy, 3.0 * sy + 2.0);
    golden::ExpectMatches("frontend/toolkit/tests/golden", "toolkit_page_states_caption", f);
  }
  EngineCore::RemoveSearchPath(folder.Path().c_str());
}

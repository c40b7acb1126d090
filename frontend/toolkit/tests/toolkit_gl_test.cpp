// The toolkit's drawing on the OpenGL back end, compared with a golden image: frames in the
// virtual 800 x 600 screen and the blit quad with a filled rectangle.
#include <gtest/gtest.h>

#include "engine/gfx/overlay/tests/gl_2d_fixture.h"
#include "engine/gfx/texture/overlay_image.h"
#include "engine/gfx/texture/texture.h"
#include "engine/util/tests/temp_folder.h"
#include "frontend/toolkit/blit.h"
#include "frontend/toolkit/surface.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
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

// Screen items drawn by the OpenGL back end (golden image): a row box with fitted texts,
// nine items placed by their anchors around one point, and the letterbox bars half out.
#include <gtest/gtest.h>

#include "engine/core/engine_core.h"
#include "engine/gfx/font/font.h"
#include "engine/gfx/overlay/tests/gl_2d_fixture.h"
#include "presentation/hud_pages.h"
#include "presentation/letterbox_fader.h"
#include "presentation/screen_item.h"

namespace {

const char* kGolden = "presentation/tests/golden";

TEST(ScreenItemGl, RowsAnchorsAndLetterboxBars) {
  Gl2DFixture g(320, 240);
  ASSERT_TRUE(g.ok);
  g.Clear(0xFF406080);
  Font* font = nullptr;
  ASSERT_EQ(EngineCore::LoadFontEx("ARIAL.TTF", 12, 400, 0xFFFFFFFF, 0, 0, &font), 0) << EngineCore::LastErrorText();

  // Four rows in a dark box on the left; the long text is cut to the box.
  ScreenItem rows;
  ASSERT_EQ(rows.CreateRows(4, "", 0xFF202020u, "", 0.05f, 0.2f, 0, 0.35f, 0.4f, 0, nullptr), 0);
  rows.Draw(nullptr);
  rows.DrawTextInRow("Lap 12", 0.0f, 0, 0, 0xFFFFFF00u, 1.0f, 1.0f, 6, "ARIAL", false);
  rows.DrawTextInRow("A driver with a very long name", 0.0f, 1, 0, 0xFFFFFFFFu, 1.0f, 1.0f, 6, "ARIAL", false);
  rows.DrawTextInRow("Last", 0.0f, 9, 0, 0xFF00FF00u, 1.0f, 1.0f, 8, "ARIAL", false);

  // Nine 14 x 10 items around (230, 120), each placed by its own anchor.
  const uint32_t colours[9] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu,
                               0xFFFF00FFu, 0xFFFFFFFFu, 0xFF808080u, 0xFFFF8000u};
  const int at[9][2] = {{250, 140}, {210, 140}, {230, 140}, {250, 100}, {210, 100},
                        {230, 100}, {250, 120}, {210, 120}, {230, 120}};
  ScreenItem items[9];
  for (int a = 0; a < 9; ++a) {
    ASSERT_EQ(items[a].CreateImage(colours[a], "", at[a][0], at[a][1], 0, 14, 10, a, nullptr), 0);
    items[a].Draw(nullptr);
  }

  // The bars half out: 0.05 of the height each.
  double now = 0.0;
  LetterboxFader fader;
  fader.SetClock([&now] { return now; });
  fader.ResetForScreen(320.0f, 240.0f);
  fader.Open(1.0f);
  now = 0.5;
  fader.Update();
  fader.Update();
  EXPECT_FLOAT_EQ(fader.GetBarFraction(), 0.05f);
  fader.Reset();
  GetHudPages().ResetForTest();

  const golden::Frame f = g.Frame();
  EXPECT_EQ(g.Pixel(f, 160, 5), 0u);     // top bar, 12 pixels
  EXPECT_EQ(g.Pixel(f, 160, 13), 0x406080u);
  EXPECT_EQ(g.Pixel(f, 160, 234), 0u);   // bottom bar
  EXPECT_EQ(g.Pixel(f, 230 - 7 + 1, 120 - 5 + 1), 0xFF8000u);  // anchor 8 centred on the point
  EXPECT_EQ(g.Pixel(f, 250 + 1, 140 + 1), 0xFF0000u);          // anchor 0: its top-left there
  golden::ExpectMatches(kGolden, "screen_items", f);
}

}  // namespace

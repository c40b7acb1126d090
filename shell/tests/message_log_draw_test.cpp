// The message log on screen: its live lines from the oldest in their level colours,
// centred, drawn by the OpenGL back end (golden image), and the font following the face.
#include "shell/message_log_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "engine/core/engine_core.h"
#include "engine/gfx/font/font.h"
#include "engine/gfx/overlay/tests/gl_2d_fixture.h"
#include "player/plrfile.h"
#include "shell/message_log.h"

namespace {

struct MessageLevel {
  int saved = GetPlayerFile().game.messageCenterDetail.Get();
  MessageLevel() { GetPlayerFile().game.messageCenterDetail.Set(3); }
  ~MessageLevel() { GetPlayerFile().game.messageCenterDetail.Set(saved); }
};

// The horizontal extent of pixels of a colour on one row (-1, -1 when none).
std::pair<int, int> RowSpan(const Gl2DFixture& g, const golden::Frame& f, int y0, int y1, uint32_t colour) {
  int lo = -1, hi = -1;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < int(f.width); ++x)
      if (g.Pixel(f, x, y) == colour) {
        if (lo < 0 || x < lo) lo = x;
        hi = std::max(hi, x);
      }
  return {lo, hi};
}

// A part of a frame.
golden::Frame Crop(const golden::Frame& f, int x0, int y0, int w, int h) {
  golden::Frame out;
  out.width = uint32_t(w);
  out.height = uint32_t(h);
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) out.pixels.push_back(f.pixels[size_t(y) * f.width + size_t(x)]);
  return out;
}

}  // namespace

// The layout is made for screens of 480 lines and more (a 14-point line is about 0.035 of
// such a screen): the log is drawn on 640 x 480 and the lines' part compared.
TEST(MessageLogDraw, LinesInTheirLevelColoursCentred) {
  MessageLevel level;
  Gl2DFixture g(640, 480);
  ASSERT_TRUE(g.ok);
  g.Clear(0xFF000000);
  MessageLog log;
  log.SetScreenSize(640, 480);
  log.AddMessage("Black flag", 1);
  log.AddMessage("Pit road closed", 2);
  log.AddMessage("PAUSED", 3);
  ASSERT_EQ(DrawMessageLog(log, nullptr), 0) << EngineCore::LastErrorText();
  Font* font = EngineCore::FindFont("ARIAL.TTF");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->PointSize(), 14);
  const golden::Frame f = g.Frame();

  // Lines from the top at 0.08 of the height, 0.035 of it apart, each centred.
  const int top = int(0.08f * 480 + 0.5f);
  const int step = int(0.035f * 480);
  const struct {
    const char* text;
    uint32_t colour;
  } lines[] = {{"Black flag", 0xFF0000}, {"Pit road closed", 0xFFFF00}, {"PAUSED", 0xFFFFFF}};
  for (int i = 0; i < 3; ++i) {
    const int y0 = top + int(i * 0.035f * 480 + 0.5f);
    const auto [lo, hi] = RowSpan(g, f, y0, y0 + step, lines[i].colour);
    ASSERT_GE(lo, 0) << lines[i].text;
    int width = 0;
    font->GetTextExtent(lines[i].text, &width, nullptr, 0);
    EXPECT_NEAR((lo + hi) / 2.0, 320.0, 3.0) << lines[i].text;
    EXPECT_LE(hi - lo + 1, width) << lines[i].text;
  }
  golden::ExpectMatches("shell/tests/golden", "message_log", Crop(f, 192, 32, 256, 80));
  ReleaseMessageLogFont();
  EXPECT_EQ(EngineCore::FindFont("ARIAL.TTF"), nullptr);
}

TEST(MessageLogDraw, TheFontFollowsTheFace) {
  MessageLevel level;
  Gl2DFixture g(64, 64);
  ASSERT_TRUE(g.ok);
  MessageLog log;
  log.SetScreenSize(64, 64);
  EXPECT_EQ(DrawMessageLog(log, nullptr), 0);  // no lines: no font either
  EXPECT_EQ(EngineCore::FontCount(), 0);
  log.AddMessage("x", 3);
  log.SetFont("TAHOMA.TTF");
  ASSERT_EQ(DrawMessageLog(log, nullptr), 0);
  ASSERT_NE(EngineCore::FindFont("TAHOMA"), nullptr);
  log.SetFont("VERDANA.TTF");
  ASSERT_EQ(DrawMessageLog(log, nullptr), 0);
  EXPECT_EQ(EngineCore::FindFont("TAHOMA"), nullptr);
  ASSERT_NE(EngineCore::FindFont("VERDANA"), nullptr);
  EXPECT_EQ(EngineCore::FindFont("VERDANA")->references, 1);
  // After the engine freed its fonts the drawing loads the face again.
  EngineCore::ReleaseAllFonts();
  ASSERT_EQ(DrawMessageLog(log, nullptr), 0);
  EXPECT_NE(EngineCore::FindFont("VERDANA"), nullptr);
  ReleaseMessageLogFont();
  EXPECT_EQ(EngineCore::FontCount(), 0);
}

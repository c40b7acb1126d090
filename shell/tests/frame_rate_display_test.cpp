// The frame-rate read-out: its rates and texts, and the two lines drawn in the demo's
// FTFRAMERATE font by the OpenGL back end (golden image).
#include "shell/frame_rate_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/overlay/tests/gl_2d_fixture.h"

TEST(FrameRateDisplay, RatesAreCountedAndCapped) {
  FrameRateDisplay d;
  d.Reset();
  EXPECT_STREQ(d.Line(0), "Ins: 0.00");
  EXPECT_STREQ(d.Line(1), "Ovr: 0");
  const struct {
    double seconds;
    const char* instant;
    const char* overall;
  } frames[] = {
      {0.02, "Ins: 50.00", "Ovr: 50"},
      {0.04, "Ins: 25.00", "Ovr: 33"},
      {0.0001, "Ins: 999.00", "Ovr: 49"},  // 3 frames over 0.0601 s
      {0.0, "Ins: 999.00", "Ovr: 66"},     // a frame without time: counted, no rate of its own
  };
  for (const auto& f : frames) {
    d.CountFrame(f.seconds);
    EXPECT_STREQ(d.Line(0), f.instant) << f.seconds;
    EXPECT_STREQ(d.Line(1), f.overall) << f.seconds;
  }
  // The overall rate is capped too.
  FrameRateDisplay fast;
  fast.Reset();
  for (int i = 0; i < 10; ++i) fast.CountFrame(0.0001);
  EXPECT_STREQ(fast.Line(1), "Ovr: 999");

  EXPECT_EQ(d.Mode(), FrameRateDisplay::kOff);
  d.Toggle();
  EXPECT_EQ(d.Mode(), FrameRateDisplay::kShown);
  d.Toggle();
  EXPECT_EQ(d.Mode(), FrameRateDisplay::kOff);
  d.PlaceForScreen(800, 600);
  EXPECT_EQ(d.X(), 792);  // the lines' right end
  EXPECT_EQ(d.Y(), 552);
}

TEST(FrameRateDisplay, DrawsBothLinesInItsFont) {
  Gl2DFixture g(96, 48);
  ASSERT_TRUE(g.ok);
  EngineCore::AddSearchPath(VORTREK_DEMO_DIR);
  g.Clear(0xFF102040);
  FrameRateDisplay d;
  d.Reset();
  d.CountFrame(1.0 / 60.0);
  d.CountFrame(1.0 / 30.0);
  d.SetPosition(4, 6);
  EXPECT_EQ(d.Draw(nullptr), 0);  // off: nothing drawn, nothing loaded
  EXPECT_EQ(EngineCore::FindFont(FrameRateDisplay::kFontFile), nullptr);
  d.Toggle();
  ASSERT_EQ(d.Draw(nullptr), 0) << EngineCore::LastErrorText();
  EXPECT_EQ(EngineCore::ArchiveCount(), 0);  // FONT.MAS was opened for the load only
  const golden::Frame f = g.Frame();
  // "I" of the first line: its stem two pixels in, rows 2 to 6 of the glyph.
  EXPECT_EQ(g.Pixel(f, 4 + 2, 6 + 3), 0xFFFFFFu);
  EXPECT_EQ(g.Pixel(f, 4, 6), 0x102040u);  // keyed background left alone
  golden::ExpectMatches("shell/tests/golden", "frame_rate", f);

  // Placed for a screen, the lines end at the right margin.
  g.Clear(0xFF102040);
  d.PlaceForScreen(96, 48);
  ASSERT_EQ(d.Draw(nullptr), 0);
  const golden::Frame placed = g.Frame();
  int left = 96, right = -1;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 96; ++x) {
      if (g.Pixel(placed, x, y) == 0x102040u) continue;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  EXPECT_GT(right, 96 - FrameRateDisplay::kRightMargin - 8);  // the last glyph ends at the margin
  EXPECT_LT(right, 96 - FrameRateDisplay::kRightMargin);
  EXPECT_GT(left, FrameRateDisplay::kLeftMargin);
  d.Release();
  EXPECT_EQ(EngineCore::FindFont(FrameRateDisplay::kFontFile), nullptr);
}

TEST(FrameRateDisplay, AMissingFontIsReported) {
  Gl2DFixture g(32, 32);
  ASSERT_TRUE(g.ok);
  FrameRateDisplay d;
  d.SetMode(FrameRateDisplay::kShown);
  EXPECT_EQ(d.Draw(nullptr), -1);
  d.Release();
}

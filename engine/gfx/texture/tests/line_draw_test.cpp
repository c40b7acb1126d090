// Lines on textures: clipping to the texture, Bresenham pixels, 16- and 32-bit writers.
#include <gtest/gtest.h>

#include "engine/gfx/texture/tests/texture_fixture.h"

namespace {

// Coordinates of every pixel differing from 0.
std::vector<std::pair<int, int>> SetPixels(Texture& t) {
  std::vector<std::pair<int, int>> out;
  // Rows are the outer loop, so the result is ordered by y and then x; expected lists must use the
  // same order.
  for (int y = 0; y < t.Height(); ++y)
    for (int x = 0; x < t.Width(); ++x)
      if (LockedPixel(t, 0, x, y) != 0) out.emplace_back(x, y);
  return out;
}

LineSegment Segment(float x1, float y1, float x2, float y2) {
  LineSegment s;
  s.x1 = x1, s.y1 = y1, s.x2 = x2, s.y2 = y2;
  return s;
}

}  // namespace

TEST(TextureLines, SegmentsAreClippedToTheTexture) {
  TextureFixture f;
  for (int format : {Texture::kFormatArgb, Texture::kFormat565}) {
    SCOPED_TRACE(format);
    Texture t;
    ASSERT_EQ(t.Init(64, 64, format, 1, Texture::kSystemTexture), 0);
    // Clipping leaves the ends at -0.5 and 63.5, which round to -1 and 64 and are clamped to 0 and
    // 63: one pixel in each of the 64 rows.
    const LineSegment diagonal = Segment(-10, -10, 100, 100);
    t.DrawLines(&diagonal, 0xFFFFFFFF, 1);
    const std::vector<std::pair<int, int>> set = SetPixels(t);
    ASSERT_EQ(set.size(), 64u);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(set[static_cast<size_t>(i)], std::make_pair(i, i));
    EXPECT_EQ(LockedPixel(t, 0, 5, 5), format == Texture::kFormat565 ? 0xFFFFu : 0xFFFFFFFFu);
  }
}

TEST(TextureLines, EverySegmentIsDrawnWithItsEnds) {
  TextureFixture f;
  Texture t;
  ASSERT_EQ(t.Init(16, 16, Texture::kFormatArgb, 1, Texture::kSystemTexture), 0);
  // The last segment survives because 15.4 is inside the 15.5 clip edge, and its y values 0 and
  // 0.4 both round to 0. In the x-major one the error runs 0, 4, 0, 4, 0, so y steps after x = 1
  // and x = 3.
  const LineSegment segments[] = {
      Segment(-5, 2, -1, 9),   // wholly left: dropped
      Segment(3, 3, 3, 3),     // one pixel
      Segment(10, 1, 10, 4),   // vertical: 4 pixels
      Segment(0, 12, 4, 14),   // x-major: 5 pixels
      Segment(15.4f, 0, 15.4f, 0.4f),  // rounds to one pixel at the edge
  };
  t.DrawLines(segments, 0xFF00FF00, 5);
  const std::vector<std::pair<int, int>> expected = {
      {15, 0}, {10, 1}, {10, 2}, {3, 3}, {10, 3}, {10, 4}, {0, 12}, {1, 12}, {2, 13}, {3, 13}, {4, 14}};
  EXPECT_EQ(SetPixels(t), expected);
}

// The last case is cut twice: x = 0 moves the start to (0, 50), then y = 80 cuts the remaining
// part at t = 30 / 50 = 0.6, giving (30, 80).
TEST(TextureLines, ClipSegmentCutsAtTheEdges) {
  struct Case {
    LineSegment in;
    int result;
    float x1, y1, x2, y2;
  } cases[] = {
      {Segment(-20, 5, -1, 50), 0, 0, 0, 0, 0},
      {Segment(10, 10, 110, 10), 2, 10, 10, 100, 10},   // crosses x = W
      {Segment(20, 40, 20, 140), 2, 20, 40, 20, 80},    // crosses y = H
      {Segment(-50, 0, 50, 100), 2, 0, 50, 30, 80},     // crosses x = 0 and y = H
  };
  for (const Case& c : cases) {
    LineSegment s = c.in;
    EXPECT_EQ(ClipSegment(&s, 0, 0, 100, 80), c.result);
    // A dropped segment has no visible ends to compare, so only its result is checked.
    if (c.result == 0) continue;
    EXPECT_FLOAT_EQ(s.x1, c.x1);
    EXPECT_FLOAT_EQ(s.y1, c.y1);
    EXPECT_FLOAT_EQ(s.x2, c.x2);
    EXPECT_FLOAT_EQ(s.y2, c.y2);
  }
}

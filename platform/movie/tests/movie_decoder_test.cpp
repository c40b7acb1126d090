/*
 * Checks the movie decoder against a movie made for each fixture test, so the right answer for
 * every pixel is known in advance. The fixture writes twelve small frames into a fresh temporary
 * directory, and the tests open that file by name or from memory, step or jump through it and
 * compare copied pixels with the colours put in. Because the red value encodes the frame index,
 * one pixel shows which frame was decoded. A last test, without the fixture, feeds in input that
 * must be refused.
 */
#include "platform/movie/movie_decoder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>

namespace {

// Frame i: a solid colour whose red byte is 10 x i, with a white top-left pixel.
std::vector<std::vector<uint8_t>> MakeFrames(int w, int h, int count) {
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> f(static_cast<size_t>(w) * h * 4);
    for (int p = 0; p < w * h; ++p) {
      f[p * 4 + 0] = 40;
      f[p * 4 + 1] = 80;
      // Red steps by 10 to tell frames apart: frame 11 gives 110, and the byte would only wrap
      // from frame 26 on.
      f[p * 4 + 2] = static_cast<uint8_t>(10 * i);
      f[p * 4 + 3] = 255;
    }
    // The white corner is the first pixel of the top row, so a picture flipped or shifted on the
    // way shows up at (0, 0).
    f[0] = f[1] = f[2] = 255;
    frames.push_back(f);
  }
  return frames;
}

class MovieDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vortrek_movie_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/TEST.BIK";
    std::string error;
    ASSERT_TRUE(mov::WriteTestMovie(path_, 16, 8, 10, MakeFrames(16, 8, 12), &error)) << error;
  }
  void TearDown() override { (void)!std::system(("rm -rf '" + dir_ + "'").c_str()); }
  // Copies a single pixel; its bytes lie in memory as B, G, R, A, so red is px[2]. The copy's
  // result is not looked at, so a frame must have been decoded first.
  uint8_t RedAt(const mov::Decoder& d, int x, int y) {
    uint8_t px[4];
    d.CopyRect(px, 4, 1, 1, mov::Rect{x, y, 1, 1}, mov::PixelLayout::kA8R8G8B8);
    return px[2];
  }
  std::string dir_, path_;
};

TEST_F(MovieDecoderTest, CountsFramesDecodesAndWraps) {
  std::string error;
  auto d = mov::Decoder::OpenFile(path_, &error);
  ASSERT_NE(d, nullptr) << error;
  EXPECT_EQ(d->Width(), 16);
  EXPECT_EQ(d->Height(), 8);
  EXPECT_EQ(d->FrameCount(), 12u);  // Matroska stores no count: counted at open
  EXPECT_DOUBLE_EQ(d->FrameRate(), 10.0);
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(d->DecodeNext());
    EXPECT_EQ(d->CurrentFrame(), i);
    EXPECT_EQ(RedAt(*d, 5, 5), 10 * i) << "frame " << i;
    EXPECT_EQ(RedAt(*d, 0, 0), 255);
  }
  ASSERT_TRUE(d->DecodeNext());
  EXPECT_EQ(d->CurrentFrame(), 0) << "after the last frame the movie starts again";
  EXPECT_EQ(RedAt(*d, 5, 5), 0);
}

TEST_F(MovieDecoderTest, GotoIsFrameExactAndBoundsAreKept) {
  std::ifstream in(path_, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  auto d = mov::Decoder::OpenMemory(bytes, &error);
  ASSERT_NE(d, nullptr) << error;
  // The order covers a jump forward, one back, the last frame and the return to the first.
  for (uint32_t f : {7u, 2u, 11u, 0u}) {
    ASSERT_TRUE(d->Goto(f)) << f;
    EXPECT_EQ(d->CurrentFrame(), static_cast<int>(f));
    EXPECT_EQ(RedAt(*d, 3, 3), 10 * f);
  }
  // The indexes end at 11; the refused jump must leave frame 0, the last one reached in the loop,
  // in place.
  EXPECT_FALSE(d->Goto(12));
  EXPECT_EQ(d->CurrentFrame(), 0);
}

TEST_F(MovieDecoderTest, CopiesIntoEveryLayoutClipped) {
  auto d = mov::Decoder::OpenFile(path_, nullptr);
  ASSERT_NE(d, nullptr);
  uint8_t none[4] = {};
  EXPECT_FALSE(d->CopyRect(none, 4, 1, 1, mov::Rect{0, 0, 1, 1}, mov::PixelLayout::kR5G6B5)) << "no frame yet";
  ASSERT_TRUE(d->Goto(3));  // red 30, green 80, blue 40
  // For 5-6-5 the parts are 3, 20 and 5, which make 0x1A85; for 1-5-5-5 they are 3, 10 and 5 with
  // the top bit set, which make 0x8D45.
  struct Case {
    mov::PixelLayout layout;
    int bytes;
    uint32_t expected;
  } cases[] = {
      {mov::PixelLayout::kR5G6B5, 2, (30u >> 3) << 11 | (80u >> 2) << 5 | (40u >> 3)},
      {mov::PixelLayout::kA1R5G5B5, 2, 0x8000u | (30u >> 3) << 10 | (80u >> 3) << 5 | (40u >> 3)},
      {mov::PixelLayout::kX8R8G8B8, 4, 0xFF000000u | 30u << 16 | 80u << 8 | 40u},
  };
  for (const Case& c : cases) {
    // A target of 4 x 4 pixels: the 16 x 8 frame is clipped to it (ASan sees any overrun).
    std::vector<uint8_t> target(4 * 4 * c.bytes, 0xAB);
    ASSERT_TRUE(d->CopyRect(target.data(), 4 * c.bytes, 4, 4, mov::Rect{0, 0, 16, 8}, c.layout));
    uint32_t v = 0;
    // Reads pixel (1, 2) of the target, number 9 in a row of 4, away from the white corner, and
    // joins its bytes lowest first.
    for (int i = 0; i < c.bytes; ++i) v |= static_cast<uint32_t>(target[(4 * 2 + 1) * c.bytes + i]) << (8 * i);
    EXPECT_EQ(v, c.expected);
  }
}

TEST(MovieDecoder, RefusesWhatIsNotAMovie) {
  std::string error;
  EXPECT_EQ(mov::Decoder::OpenMemory({1, 2, 3, 4, 5}, &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(mov::Decoder::OpenMemory({}, &error), nullptr);
  EXPECT_EQ(mov::Decoder::OpenFile("/nonexistent/movie.bik", &error), nullptr);
}

}  // namespace

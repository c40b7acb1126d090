// Frames that repeat the frame shown are left undrawn: which frames are drawn dry, which are
// taken as repeats and which are dropped, by what each frame folds into its digest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gpu/gl/frame_repeat.h"

namespace {

using gpu::gl::FrameRepeat;
using Outcome = FrameRepeat::Outcome;

// One frame: whether its drawer allows a repeat (before drawing), the picture it draws (a
// word standing for its work), whether it reads the back buffer, and what must come of it.
struct Frame {
  bool allowed;
  uint64_t picture;
  bool dry;  // drawn dry
  Outcome outcome;
  bool readsBackBuffer = false;
};

struct RepeatCase {
  const char* what;
  std::vector<Frame> frames;
};

TEST(FrameRepeat, OnlyFramesAlikeTheFrameShownAreLeftUndrawn) {
  constexpr Outcome kShow = Outcome::kShow, kRepeat = Outcome::kRepeat, kDrop = Outcome::kDrop;
  const std::vector<RepeatCase> cases{
      {"a still page: drawn until two frames came out alike, then left undrawn",
       {{true, 1, false, kShow}, {true, 1, false, kShow}, {true, 1, false, kShow},
        {true, 1, true, kRepeat}, {true, 1, true, kRepeat}}},
      {"a change without input: the dry frame is dropped, the next drawn in full",
       {{true, 1, false, kShow}, {true, 1, false, kShow}, {true, 1, false, kShow},
        {true, 1, true, kRepeat}, {true, 2, true, kDrop}, {true, 2, false, kShow},
        {true, 2, false, kShow}, {true, 2, true, kRepeat}}},
      {"a page that changes every frame is drawn every frame",
       {{true, 1, false, kShow}, {true, 2, false, kShow}, {true, 3, false, kShow},
        {true, 4, false, kShow}, {true, 5, false, kShow}}},
      {"a frame nobody allowed (input, a race) is drawn and ends every comparison",
       {{true, 1, false, kShow}, {true, 1, false, kShow}, {true, 1, false, kShow},
        {false, 1, false, kShow}, {true, 1, false, kShow}, {true, 1, false, kShow},
        {true, 1, false, kShow}, {true, 1, true, kRepeat}}},
      {"reading the back buffer while dry is never a repeat",
       {{true, 1, false, kShow}, {true, 1, false, kShow}, {true, 1, false, kShow},
        {true, 1, true, kDrop, true}, {true, 1, false, kShow}, {true, 1, true, kRepeat}}},
  };
  for (const RepeatCase& c : cases) {
    FrameRepeat repeat;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      const Frame& f = c.frames[i];
      if (f.allowed) repeat.Allow();
      EXPECT_EQ(repeat.Dry(), f.dry) << c.what << ", frame " << i;
      repeat.Mix(f.picture);
      if (f.readsBackBuffer && repeat.Dry()) repeat.Spoil();
      EXPECT_EQ(repeat.EndFrame(), f.outcome) << c.what << ", frame " << i;
    }
  }
}

TEST(FrameRepeat, BytesThatDifferAnywhereMakeAnotherDigest) {
  // A frame's work differs by one byte at any place of an upload, a tail shorter than a word
  // included: the page is drawn again.
  std::vector<unsigned char> bytes(77, 0x5A);
  for (size_t at : {size_t(0), size_t(31), size_t(32), size_t(70), size_t(76)}) {
    FrameRepeat repeat;
    for (int i = 0; i < 3; ++i) {
      repeat.Allow();
      repeat.Mix(bytes.data(), bytes.size());
      repeat.EndFrame();
    }
    std::vector<unsigned char> changed = bytes;
    changed[at] ^= 1;
    repeat.Allow();
    ASSERT_TRUE(repeat.Dry());
    repeat.Mix(changed.data(), changed.size());
    EXPECT_EQ(repeat.EndFrame(), Outcome::kDrop) << "byte " << at;
  }
}

TEST(FrameRepeat, AResetForgetsTheFrameShown) {
  FrameRepeat repeat;
  for (int i = 0; i < 3; ++i) {
    repeat.Allow();
    repeat.Mix(7);
    repeat.EndFrame();
  }
  repeat.Forget();
  repeat.Allow();
  EXPECT_FALSE(repeat.Dry());
  repeat.Mix(7);
  EXPECT_EQ(repeat.EndFrame(), Outcome::kShow);
}

}  // namespace

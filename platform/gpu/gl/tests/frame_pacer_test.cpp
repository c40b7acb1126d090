// The pacing of presents that should wait for the vertical blank, on a clock of the test's.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gpu/gl/frame_pacer.h"
#include "platform/gpu/gl/gl_device.h"

namespace {

using gpu::gl::FramePacer;

// `waits[i]` answers `presents[i]`, so both lists need the same length: the loop runs over
// `presents` and indexes `waits` unchecked.
struct PacerCase {
  const char* what;
  int hertz;
  std::vector<double> presents;  // when each present comes, seconds
  std::vector<double> waits;     // how long each must wait
};

TEST(FramePacer, PresentsAreKeptARefreshPeriodApart) {
  const double p = 1.0 / 60.0;
  // A present counts from the end of its wait, not from the call. In the second case the call at
  // 1.002 waits p - 0.002 and so goes out at 1.0 + p; the next, at 1.0 + p + 0.002, is again 0.002
  // into a period and waits p - 0.002.
  const std::vector<PacerCase> cases{
      {"the first present never waits", 60, {5.0}, {0.0}},
      {"a driver that returns at once: each present waits out the period", 60,
       {1.0, 1.002, 1.0 + p + 0.002, 1.0 + 2 * p + 0.010},
       {0.0, p - 0.002, p - 0.002, p - 0.010}},
      {"a driver that waits itself is never held further (jitter within the slack)", 60,
       {2.0, 2.0 + p - 0.0005, 2.0 + 2 * p, 2.0 + 3 * p + 0.0003}, {0.0, 0.0, 0.0, 0.0}},
      {"a slow frame is not made up for by the next", 60, {3.0, 3.1, 3.101}, {0.0, 0.0, p - 0.001}},
      {"the display's own rate", 100, {4.0, 4.001}, {0.0, 0.009}},
      {"an unknown rate is 60 Hz", 0, {4.0, 4.001}, {0.0, p - 0.001}},
      {"a clock that went backwards starts again", 60, {6.0, 5.0, 5.001}, {0.0, 0.0, p - 0.001}},
  };
  for (const PacerCase& c : cases) {
    // The pacer remembers the last present, so each case needs a fresh one.
    FramePacer pacer;
    pacer.SetRefreshRate(c.hertz);
    for (size_t i = 0; i < c.presents.size(); ++i) {
      EXPECT_NEAR(pacer.Delay(c.presents[i]), c.waits[i], 1e-9) << c.what << ", present " << i;
    }
  }
}

TEST(FramePacer, ARestartForgetsTheLastPresent) {
  FramePacer pacer;
  EXPECT_EQ(pacer.Delay(1.0), 0.0);
  // Without this, the present at 1.001 would fall within a period of the one at 1.0 and have to
  // wait.
  pacer.Restart();
  EXPECT_EQ(pacer.Delay(1.001), 0.0);
  EXPECT_GT(pacer.Delay(1.002), 0.0);
}

TEST(FramePacer, WhichPresentsWaitForTheVerticalBlank) {
  struct Case {
    bool windowed;
    uint32_t swapEffect, interval;
    bool waits;
  };
  // In a window with the default interval, the swap effect decides; full screen, the default
  // interval waits as one does, and immediate does not.
  const Case cases[]{
      {true, gpu::kSwapCopyVsync, gpu::kIntervalDefault, true},
      {true, gpu::kSwapCopy, gpu::kIntervalDefault, false},
      {true, gpu::kSwapDiscard, gpu::kIntervalDefault, false},
      {false, gpu::kSwapFlip, gpu::kIntervalDefault, true},
      {false, gpu::kSwapFlip, gpu::kIntervalOne, true},
      {false, gpu::kSwapDiscard, gpu::kIntervalImmediate, false},
  };
  for (const Case& c : cases) {
    gpu::PresentParams params;
    params.windowed = c.windowed;
    params.swapEffect = c.swapEffect;
    params.interval = c.interval;
    // Called on the class with parameters alone, so no device or context is made.
    EXPECT_EQ(gpu::gl::GlDevice::WaitsForVerticalBlank(params), c.waits)
        << "windowed " << c.windowed << " swap " << c.swapEffect << " interval " << c.interval;
  }
}

}  // namespace

// The dedicated server's timing windows: the processor time inside and outside the Game's
// frames, and the frame period's 99th-percentile spread, as the trace line gives them.
#include "net/dedicated/loop_times.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs frames at their deadlines i * target, except `latePairs` frames that start `lateMs`
// late (the frame after each is on time again, so each costs two deviations). Each frame takes
// 1 ms of processor time, 0.8 ms of it in the Game's frame.
std::vector<LoopTimes::Window> RunFrames(int framesPerWindow, int windows, int latePairs, double lateMs, double target) {
  LoopTimes times(target, (framesPerWindow - 0.5) * target);
  std::vector<LoopTimes::Window> out;
  const int frames = framesPerWindow * windows;
  for (int i = 0; i <= frames; ++i) {
    const bool late = i % framesPerWindow != 0 && i % framesPerWindow <= 2 * latePairs && i % 2 == 1;
    const double wall = i * target + (late ? lateMs / 1000.0 : 0.0);
    LoopTimes::Window w;
    if (times.FrameStart(wall, i * 0.001, &w)) out.push_back(w);
    times.AddGameCpu(0.0008);
  }
  return out;
}

TEST(LoopTimes, WindowsGiveTheProcessorShareAndThePeriodSpread) {
  const struct {
    const char* what;
    int frames;
    int latePairs;
    double lateMs;
    double spreadMs;
  } cases[] = {
      {"frames on their deadlines", 600, 0, 0.0, 0.0},
      {"ten deviations in a thousand stay under the percentile", 1000, 5, 3.0, 0.0},
      {"twelve in a thousand reach it", 1000, 6, 3.0, 3.0},
      {"every other frame late", 100, 50, 2.5, 2.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const double target = 1.0 / 60.0;
    const std::vector<LoopTimes::Window> windows = RunFrames(c.frames, 2, c.latePairs, c.lateMs, target);
    ASSERT_EQ(windows.size(), 2u);
    for (const LoopTimes::Window& w : windows) {
      EXPECT_EQ(w.frames, c.frames);
      EXPECT_NEAR(w.seconds, c.frames * target, 1e-9);
      EXPECT_NEAR(w.loopCpuPercent, 100.0 * 0.0002 / target, 1e-6);
      EXPECT_NEAR(w.gameCpuPercent, 100.0 * 0.0008 / target, 1e-6);
      EXPECT_NEAR(w.periodSpreadMs, c.spreadMs, 1e-6);
      EXPECT_NEAR(w.targetMs, 1000.0 * target, 1e-9);
    }
  }
}

TEST(LoopTimes, TheTraceLineReadsBack) {
  LoopTimes::Window w;
  w.frames = 601;
  w.seconds = 10.012;
  w.loopCpuPercent = 0.214;
  w.gameCpuPercent = 0.981;
  w.periodSpreadMs = 2.953;
  w.targetMs = 16.667;
  const std::string line = "[server_loop.cpp:90] Dedicated server: " + LoopTimes::Line(w);
  LoopTimes::Window back;
  ASSERT_TRUE(LoopTimes::Parse(line, &back)) << line;
  EXPECT_EQ(back.frames, 601);
  EXPECT_DOUBLE_EQ(back.seconds, 10.012);
  EXPECT_DOUBLE_EQ(back.loopCpuPercent, 0.214);
  EXPECT_DOUBLE_EQ(back.gameCpuPercent, 0.981);
  EXPECT_DOUBLE_EQ(back.periodSpreadMs, 2.953);
  EXPECT_DOUBLE_EQ(back.targetMs, 16.667);
  for (const char* other : {"", "Dedicated server: state 4", "Loop times: frames=3 seconds=x"}) {
    EXPECT_FALSE(LoopTimes::Parse(other, &back)) << other;
  }
}

}  // namespace

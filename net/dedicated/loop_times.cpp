// The dedicated server's timing windows.
#include "net/dedicated/loop_times.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Measures how evenly the server's loop runs and what it costs in processor time, and turns each
// window of frames into one text line and back. FrameStart collects one deviation per frame and
// closes the window once enough wall time has passed; the game's share arrives between these calls
// through AddGameCpu. Line and Parse must keep the same field order and wording.
constexpr double kPercentile = 0.99;
// Frames a window holds without growing its list: 10 s at the highest rate the profile allows.
constexpr size_t kReservedFrames = 10240;

}  // namespace

LoopTimes::LoopTimes(double targetPeriod, double windowSeconds)
    : target_(targetPeriod), windowLength_(windowSeconds) {
  deviations_.reserve(kReservedFrames);
}

bool LoopTimes::FrameStart(double wall, double cpu, Window* out) {
  if (!started_) {
    started_ = true;
    windowStart_ = lastStart_ = wall;
    windowCpu_ = cpu;
    gameCpu_ = 0.0;
    return false;
  }
  // The first call only sets the starting marks, so a deviation always has a previous frame: a 30
  // ms period against a 25 ms target stores 5 ms.
  deviations_.push_back(std::fabs(wall - lastStart_ - target_));
  lastStart_ = wall;
  const double seconds = wall - windowStart_;
  if (seconds < windowLength_ || deviations_.empty()) return false;

  Window w;
  w.frames = static_cast<int>(deviations_.size());
  w.seconds = seconds;
  w.gameCpuPercent = 100.0 * gameCpu_ / seconds;
  w.loopCpuPercent = 100.0 * std::max(0.0, cpu - windowCpu_ - gameCpu_) / seconds;
  // The smallest deviation that at least 99 % of the frames do not exceed.
  const size_t rank = static_cast<size_t>(std::ceil(kPercentile * static_cast<double>(deviations_.size()))) - 1;
  // With 250 frames the rank is ceil(247.5) - 1 = 247. nth_element reorders the list, which does
  // no harm because it is cleared below.
  std::nth_element(deviations_.begin(), deviations_.begin() + static_cast<long>(rank), deviations_.end());
  w.periodSpreadMs = 1000.0 * deviations_[rank];
  w.targetMs = 1000.0 * target_;
  if (out != nullptr) *out = w;

  deviations_.clear();
  windowStart_ = wall;
  windowCpu_ = cpu;
  gameCpu_ = 0.0;
  return true;
}

std::string LoopTimes::Line(const Window& w) {
  char text[192];
  std::snprintf(text, sizeof text,
                "Loop times: frames=%d seconds=%.3f loop-cpu=%.3f%% game-cpu=%.3f%% period-p99=%.3fms target=%.3fms",
                w.frames, w.seconds, w.loopCpuPercent, w.gameCpuPercent, w.periodSpreadMs, w.targetMs);
  return text;
}

bool LoopTimes::Parse(const std::string& line, Window* out) {
  const size_t at = line.find("Loop times: ");
  if (at == std::string::npos) return false;
  Window w;
  const int n = std::sscanf(line.c_str() + at,
                            "Loop times: frames=%d seconds=%lf loop-cpu=%lf%% game-cpu=%lf%% period-p99=%lfms "
                            "target=%lfms",
                            &w.frames, &w.seconds, &w.loopCpuPercent, &w.gameCpuPercent, &w.periodSpreadMs,
                            &w.targetMs);
  // A line cut short fails here and leaves *out as it was.
  if (n != 6) return false;
  *out = w;
  return true;
}

double ThreadCpuSeconds() {
  timespec t{};
  if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0.0;
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

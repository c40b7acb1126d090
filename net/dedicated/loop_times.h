// The dedicated server's own timing, for the trace: per frame the period since the previous
// frame began, and the processor time of the loop's thread inside the Game's frame and
// outside it. The figures are summed over windows of wall time (10 s); each closed window is
// one trace line at level 2, which the server's benchmark reads back.
#pragma once

#include <string>
#include <vector>

class LoopTimes {
 public:
  static constexpr double kWindowSeconds = 10.0;

  struct Window {
    int frames = 0;
    double seconds = 0.0;         // the window's wall time
    double loopCpuPercent = 0.0;  // the loop's processor time outside the Game's frames, % of a core
    double gameCpuPercent = 0.0;  // inside them
    double periodSpreadMs = 0.0;  // the 99th percentile of |period - target| over the window
    double targetMs = 0.0;        // the configured frame period
  };

  explicit LoopTimes(double targetPeriod, double windowSeconds = kWindowSeconds);

  // A frame begins at wall time `wall` with the thread's processor time `cpu` (seconds).
  // True when this closed a window, its figures in *out.
  bool FrameStart(double wall, double cpu, Window* out);
  // The processor time one Game frame took.
  void AddGameCpu(double seconds) { gameCpu_ += seconds; }

  // The trace line of a window, and its reading ("Loop times: ..."); Parse is false for any
  // other line.
  static std::string Line(const Window& w);
  static bool Parse(const std::string& line, Window* out);

 private:
  double target_;
  double windowLength_;
  bool started_ = false;
  double windowStart_ = 0.0;
  double windowCpu_ = 0.0;
  double lastStart_ = 0.0;
  double gameCpu_ = 0.0;
  std::vector<double> deviations_;  // |period - target| of each frame of the window, seconds
};

// The calling thread's processor time so far, in seconds.
double ThreadCpuSeconds();

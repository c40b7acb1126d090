// Presents with vertical sync wait for the display's refresh. OpenGL drivers that cannot
// wait for the vertical blank (software rasterisers, a virtual display) return from the
// swap at once, and a game asking for vertical sync would then draw as many frames as the
// processor allows. The pacer keeps such presents one refresh period apart: a present that
// comes sooner than that after the last one waits out the rest. A driver that does wait
// returns about a period after the last present, and is then never held further.
#pragma once

namespace gpu::gl {

class FramePacer {
 public:
  // The refresh period assumed when the display does not say: 60 Hz.
  static constexpr double kDefaultPeriod = 1.0 / 60.0;
  // Waits shorter than this are not made: the jitter of a driver that waits itself.
  static constexpr double kSlack = 0.001;

  // `hertz`: the display's refresh rate; 0 or less (unknown) gives 60 Hz.
  void SetRefreshRate(int hertz) { period_ = hertz > 0 ? 1.0 / hertz : kDefaultPeriod; }
  double Period() const { return period_; }

  // A present at `now` (a monotonic clock, seconds): how long to wait before the frame
  // counts as shown, 0 for the first present, one more than a period after the last, or a
  // clock that went backwards. Records the frame as shown at `now` plus that wait.
  double Delay(double now);

  // The next present starts a new run (after a pause, a reset or a change of mode).
  void Restart() { last_ = -1.0; }

 private:
  double period_ = kDefaultPeriod;
  double last_ = -1.0;  // when the last frame counted as shown; < 0: none yet
};

}  // namespace gpu::gl

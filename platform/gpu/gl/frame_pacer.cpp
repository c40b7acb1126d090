/*
 * Works out each present's wait from the time the previous frame counted as shown.
 */
#include "platform/gpu/gl/frame_pacer.h"

namespace gpu::gl {

double FramePacer::Delay(double now) {
  double wait = 0.0;
  if (last_ >= 0.0 && now >= last_) {
    // At 60 Hz, a present 5 ms after the last waits the remaining 11.7 ms.
    wait = last_ + period_ - now;
    if (wait < kSlack) wait = 0.0;
  }
  last_ = now + wait;
  return wait;
}

}  // namespace gpu::gl

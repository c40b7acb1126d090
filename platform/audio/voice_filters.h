// The per-voice filters of the mixer: a second-order low- or high-pass (Butterworth, one
// state per channel) and a small reverb (four feedback combs and two all-passes on the
// voice's mono sum, added to each channel).
#pragma once

#include <cstddef>
#include <vector>

namespace snd {

class Biquad {
 public:
  // Butterworth (Q = 1/sqrt 2) at `cutoff` Hz for output at `rate` Hz; the cut-off is kept
  // inside 1 Hz .. 0.45 x rate.
  void SetLowPass(double cutoff, double rate);
  void SetHighPass(double cutoff, double rate);
  void Reset();
  float Process(int channel, float x) {
    State& s = state_[channel];
    const float y = b0_ * x + s.z1;
    s.z1 = b1_ * x - a1_ * y + s.z2;
    s.z2 = b2_ * x - a2_ * y;
    // Keeps the state from decaying into denormals (slow) once the input falls silent.
    s.z1 = (s.z1 + 1e-18f) - 1e-18f;
    s.z2 = (s.z2 + 1e-18f) - 1e-18f;
    return y;
  }

 private:
  void Set(double cutoff, double rate, bool highPass);
  struct State {
    float z1 = 0, z2 = 0;
  };
  float b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  State state_[2];
};

class Reverb {
 public:
  // Delay lines sized for output at `rate` Hz (allocates; made on the game thread).
  explicit Reverb(int rate);
  // Decay time in seconds: the tail falls by 60 dB over it. Kept within 0.01..20 s.
  void SetTime(double seconds);
  void Reset();
  // The reverberated part for one input value (to be added to the dry signal).
  float Process(float x);

 private:
  struct Line {
    std::vector<float> buffer;
    size_t at = 0;
    float gain = 0;
  };
  int rate_;
  Line combs_[4];
  Line allPasses_[2];
};

}  // namespace snd

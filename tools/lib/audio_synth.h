// Small synthesis helpers shared by the generator's sounds: a repeatable noise source,
// second-order filters, loop-aware filtering and scaling to 16-bit samples.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/math/math_types.h"

namespace synth {

inline constexpr int kDefaultRate = 22050;

// A repeatable noise source (the generator's own; the same samples on every run).
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  double Next() {  // -1..1
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 23) - 1.0;
  }

 private:
  uint32_t state_;
};

// A second-order section with the usual band-pass, low-pass and high-pass designs.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

  static Biquad Make(double b0, double b1, double b2, double a0, double a1, double a2) {
    Biquad f;
    f.b0 = b0 / a0;
    f.b1 = b1 / a0;
    f.b2 = b2 / a0;
    f.a1 = a1 / a0;
    f.a2 = a2 / a0;
    return f;
  }
  static Biquad BandPass(double hz, double q, int rate = kDefaultRate) {
    const double w = 2 * kPiD * hz / rate, alpha = std::sin(w) / (2 * q);
    return Make(alpha, 0, -alpha, 1 + alpha, -2 * std::cos(w), 1 - alpha);
  }
  static Biquad LowPass(double hz, double q, int rate = kDefaultRate) {
    const double w = 2 * kPiD * hz / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
    return Make((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
  }
  static Biquad HighPass(double hz, double q, int rate = kDefaultRate) {
    const double w = 2 * kPiD * hz / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
    return Make((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
  }
  double Run(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// Filters a loop as the endless repetition it will be played as: two passes settle the
// filter's state, the third is kept, so the last sample leads into the first as any sample
// leads into the next.
inline std::vector<double> FilterLoop(const std::vector<double>& x, Biquad f) {
  std::vector<double> y(x.size());
  for (int pass = 0; pass < 3; ++pass) {
    for (size_t i = 0; i < x.size(); ++i) y[i] = f.Run(x[i]);
  }
  return y;
}

// Filters a one-shot sound from silence.
inline std::vector<double> FilterOnce(const std::vector<double>& x, Biquad f) {
  std::vector<double> y(x.size());
  for (size_t i = 0; i < x.size(); ++i) y[i] = f.Run(x[i]);
  return y;
}

// Scaled so the highest peak is at `peakDb` below full scale.
inline std::vector<int16_t> ToPcm(const std::vector<double>& x, double peakDb) {
  double peak = 0;
  for (double v : x) peak = std::max(peak, std::fabs(v));
  const double scale = peak > 0 ? 32767.0 * std::pow(10.0, peakDb / 20.0) / peak : 0.0;
  std::vector<int16_t> out(x.size());
  for (size_t i = 0; i < x.size(); ++i) out[i] = static_cast<int16_t>(std::lround(x[i] * scale));
  return out;
}

}  // namespace synth

#include "platform/audio/voice_filters.h"

#include <algorithm>
#include <cmath>

namespace snd {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kButterworthQ = 0.70710678118654752;
constexpr double kMinCutoff = 1.0;
constexpr double kMaxCutoffOfRate = 0.45;

// Comb and all-pass delays in seconds: mutually prime at the usual rates, so the echoes
// spread instead of ringing at one pitch.
constexpr double kCombDelays[4] = {0.0297, 0.0371, 0.0411, 0.0437};
constexpr double kAllPassDelays[2] = {0.0050, 0.0017};
constexpr float kAllPassGain = 0.7f;
constexpr float kWetLevel = 0.25f;  // each comb's share of the input
constexpr double kMinReverbTime = 0.01;
constexpr double kMaxReverbTime = 20.0;

// Adding and taking away a small constant turns values that decay towards zero into zero
// before they become denormal (which would slow the mixer down many times over).
constexpr float kDenormalGuard = 1e-18f;
float Flush(float v) { return (v + kDenormalGuard) - kDenormalGuard; }

}  // namespace

void Biquad::SetLowPass(double cutoff, double rate) { Set(cutoff, rate, false); }
void Biquad::SetHighPass(double cutoff, double rate) { Set(cutoff, rate, true); }

void Biquad::Set(double cutoff, double rate, bool highPass) {
  if (!(cutoff >= kMinCutoff)) cutoff = kMinCutoff;  // also NaN
  cutoff = std::min(cutoff, kMaxCutoffOfRate * rate);
  const double w = 2.0 * kPi * cutoff / rate;
  const double alpha = std::sin(w) / (2.0 * kButterworthQ);
  const double c = std::cos(w);
  const double a0 = 1.0 + alpha;
  const double b1 = highPass ? -(1.0 + c) : (1.0 - c);
  const double b0 = highPass ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
  b0_ = static_cast<float>(b0 / a0);
  b1_ = static_cast<float>(b1 / a0);
  b2_ = b0_;
  a1_ = static_cast<float>(-2.0 * c / a0);
  a2_ = static_cast<float>((1.0 - alpha) / a0);
}

void Biquad::Reset() {
  state_[0] = State{};
  state_[1] = State{};
}

Reverb::Reverb(int rate) : rate_(rate) {
  for (int i = 0; i < 4; ++i) {
    combs_[i].buffer.assign(std::max<size_t>(1, static_cast<size_t>(kCombDelays[i] * rate)), 0.0f);
  }
  for (int i = 0; i < 2; ++i) {
    allPasses_[i].buffer.assign(std::max<size_t>(1, static_cast<size_t>(kAllPassDelays[i] * rate)),
                                0.0f);
    allPasses_[i].gain = kAllPassGain;
  }
  SetTime(1.0);
}

void Reverb::SetTime(double seconds) {
  if (!(seconds >= kMinReverbTime)) seconds = kMinReverbTime;
  seconds = std::min(seconds, kMaxReverbTime);
  // A comb of delay d loses g per pass; -60 dB after `seconds` means g = 10^(-3 d / T).
  for (Line& comb : combs_) {
    const double delay = static_cast<double>(comb.buffer.size()) / rate_;
    comb.gain = static_cast<float>(std::pow(10.0, -3.0 * delay / seconds));
  }
}

void Reverb::Reset() {
  for (Line& line : combs_) std::fill(line.buffer.begin(), line.buffer.end(), 0.0f);
  for (Line& line : allPasses_) std::fill(line.buffer.begin(), line.buffer.end(), 0.0f);
}

float Reverb::Process(float x) {
  float sum = 0.0f;
  const float in = x * kWetLevel;
  for (Line& comb : combs_) {
    float& slot = comb.buffer[comb.at];
    const float y = slot;
    slot = Flush(in + y * comb.gain);
    if (++comb.at == comb.buffer.size()) comb.at = 0;
    sum += y;
  }
  for (Line& ap : allPasses_) {
    float& slot = ap.buffer[ap.at];
    const float delayed = slot;
    const float v = Flush(sum + ap.gain * delayed);
    slot = v;
    sum = delayed - ap.gain * v;
    if (++ap.at == ap.buffer.size()) ap.at = 0;
  }
  return sum;
}

}  // namespace snd

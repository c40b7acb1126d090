// Random: seeding, the mixed 32-bit value, the bell-shaped value and orderings.
#include "shell/random.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "platform/os/os_clock.h"

namespace {

// Table scales: a sequence value times these lies in 0..1, and (minus 1) in -1..1.
constexpr double kUniformScale = 3.051851e-5;
constexpr double kSignedScale = 6.103702e-5;
// Multiplier of the generator's own state.
constexpr uint32_t kStateMultiplier = 219837;
// Weight of the uniform table entry in the tick term of Next.
constexpr float kTickWeight = -3499.01f;
// 1 / (2 sqrt 2): the one-bit count of 32 random bits has deviation 2 sqrt 2.
constexpr float kGaussianScale = 0.35355338f;
constexpr int kHalfBits = 16;
// Uniform values summed per bell-table entry (their variance adds up to 1).
constexpr int kBellTerms = 12;

constexpr uint64_t kNanosPerMilli = os::kMonotonicFrequency / 1000;

}  // namespace

uint32_t RandomSource::TickCount() { return static_cast<uint32_t>(os::MonotonicTicks() / kNanosPerMilli); }

uint64_t RandomSource::TimeStampCounter() { return os::ReadTimeStampCounter(); }

Random& GetRandom() {
  static Random random;
  return random;
}

Random& GetSimulationRandom() {
  static Random random;
  return random;
}

RandomSource& Random::Source() {
  static RandomSource systemSource;
  return source_ != nullptr ? *source_ : systemSource;
}

void Random::SetSource(RandomSource* source) { source_ = source; }

void Random::Seed() {
  index_ = 0;
  sequence_.Seed(Source().TickCount());
  for (float& u : uniform_) u = static_cast<float>(sequence_.Next() * kUniformScale);
  for (float& s : signed_) s = static_cast<float>(sequence_.Next() * kSignedScale - 1.0);
  for (float& b : bell_) {
    double sum = 0.0;
    for (int k = 0; k < kBellTerms; ++k) sum += sequence_.Next() * kUniformScale;
    b = static_cast<float>(sum - 0.5 * kBellTerms);
  }
  state_ = static_cast<uint32_t>(Source().TimeStampCounter());
}

uint32_t Random::Next() {
  state_ = (state_ + 2u) * kStateMultiplier;
  const float f = uniform_[index_ % kTableSize];
  ++index_;
  const uint32_t counter = static_cast<uint32_t>(Source().TimeStampCounter());
  const uint32_t tick = Source().TickCount();
  const uint32_t weighted = static_cast<uint32_t>(static_cast<int32_t>(f * kTickWeight));
  const uint32_t odd = 2u * static_cast<uint32_t>(sequence_.Next()) + 1u;
  return (counter + state_) + (tick - weighted) * odd;
}

float Random::NextGaussian() {
  const uint32_t bits = Next();
  const float s = signed_[index_ % kTableSize];
  ++index_;
  return (static_cast<float>(std::popcount(bits) - kHalfBits) + 0.5f * s) * kGaussianScale;
}

uint32_t Random::Below(uint32_t n) {
  // Multiply-and-shift with rejection of the few values that would favour some results, so
  // every result is equally likely.
  const uint32_t threshold = static_cast<uint32_t>(-n) % n;
  for (;;) {
    const uint64_t product = static_cast<uint64_t>(Next()) * n;
    if (static_cast<uint32_t>(product) >= threshold) return static_cast<uint32_t>(product >> 32);
  }
}

bool Random::GenerateRandomOrdering(int lo, int hi, int* out) {
  if (lo > hi || out == nullptr) return false;
  const int64_t count = static_cast<int64_t>(hi) - lo + 1;
  // The whole int range has no buffer to hold it and no 32-bit draw to cover it.
  if (count > static_cast<int64_t>(UINT32_MAX)) return false;
  for (int64_t i = 0; i < count; ++i) out[i] = static_cast<int>(lo + i);
  // Fisher-Yates: each position takes one of the values not yet placed, at random.
  for (int64_t i = count - 1; i > 0; --i) {
    const int64_t j = Below(static_cast<uint32_t>(i + 1));
    std::swap(out[i], out[j]);
  }
  return true;
}

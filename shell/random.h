// Random: the game's random generator. It mixes a multiplicative state with the
// processor's time-stamp counter, the millisecond tick count and a 15-bit pseudo-random
// sequence, so its values differ from run to run; it also gives a bell-shaped value and
// random orderings of integer ranges.
#pragma once

#include <cstdint>

// The 15-bit pseudo-random sequence (values 0..32767) under the game's generator: a linear
// congruential sequence whose high bits are taken, so that a seed always gives the same
// values on every platform.
class Random15 {
 public:
  static constexpr int kMax = 32767;

  void Seed(uint32_t seed) { state_ = seed; }
  int Next() {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int>((state_ >> 16) & kMax);
  }

 private:
  uint32_t state_ = 1;
};

// Where the generator takes its time readings from. The default reads the monotonic clock
// and the time-stamp counter; tests give fixed sequences so that runs repeat.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Milliseconds since an arbitrary start.
  virtual uint32_t TickCount();
  // The processor's time-stamp counter.
  virtual uint64_t TimeStampCounter();
};

class Random {
 public:
  static constexpr int kTableSize = 256;

  Random() = default;
  Random(const Random&) = delete;
  Random& operator=(const Random&) = delete;

  // Index 0; seeds the 15-bit sequence with the tick count; fills the uniform table (0..1),
  // then the signed table (-1..1), one sequence value per entry; the state becomes the low
  // 32 bits of the time-stamp counter.
  void Seed();
  // A 32-bit value (all arithmetic modulo 2^32).
  uint32_t Next();
  // Approximately normal: mean 0, standard deviation close to 1.
  float NextGaussian();
  // Fills out[0 .. hi-lo] with every integer lo..hi once, in random order (an unbiased
  // shuffle; it always completes). `out` must hold hi - lo + 1 values. False when lo > hi
  // or `out` is null.
  bool GenerateRandomOrdering(int lo, int hi, int* out);

  // A value in 0..n-1 (n > 0) with every value equally likely.
  uint32_t Below(uint32_t n);

  // The time readings; null restores the default source. The source must outlive its use.
  void SetSource(RandomSource* source);

  float GetUniform(int i) const { return uniform_[i & (kTableSize - 1)]; }
  // The uniform table's entry at the shared running index (0..1); the index advances.
  float NextUniform() { return uniform_[index_++ % kTableSize]; }
  float GetSigned(int i) const { return signed_[i & (kTableSize - 1)]; }
  // The bell-shaped table: mean 0, standard deviation about 1 (twelve sequence values in
  // 0..1 less 6 per entry), filled by Seed after the other two.
  float GetBell(int i) const { return bell_[i & (kTableSize - 1)]; }
  // The shared running index's entry of each table; each draw advances the one index that
  // Next and NextGaussian advance too.
  float DrawUniform() { return uniform_[index_++ % kTableSize]; }
  float DrawSigned() { return signed_[index_++ % kTableSize]; }
  float DrawBell() { return bell_[index_++ % kTableSize]; }
  uint32_t GetIndex() const { return index_; }

 private:
  RandomSource& Source();

  uint32_t index_ = 0;
  float uniform_[kTableSize] = {};
  float signed_[kTableSize] = {};
  float bell_[kTableSize] = {};
  uint32_t state_ = 0;
  Random15 sequence_;
  RandomSource* source_ = nullptr;
};

// The presentation stream: cameras, sounds, effects and everything else that only changes
// what is seen and heard.
Random& GetRandom();
// The simulation stream: every draw that decides the race (the cars, the drivers' ratings,
// race control, the weather's forecast). It has its own time readings, so a seeded run
// repeats whatever the presentation draws.
Random& GetSimulationRandom();

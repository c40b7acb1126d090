// The power-curve lookup table.
#include "engine/math/power_curve.h"

#include <algorithm>
#include <cmath>

PowerCurveTable::PowerCurveTable(int size, float exponent) {
  if (size < 1) return;
  size_ = size;
  log2Size_ = static_cast<int>(std::lround(std::log2(static_cast<double>(size))));
  // Two more than the steps: entry 0, and a closing copy of the last value at index size + 1.
  entries_.resize(static_cast<size_t>(size) + 2);
  Refill(exponent);
}

void PowerCurveTable::Refill(float exponent) {
  exponent_ = exponent;
  if (!IsValid()) return;
  // Written directly because pow(0, 0) is 1, which would break the rule that entry 0 is 0.
  entries_[0] = {0.0f, 0.0f};
  for (int i = 1; i <= size_; ++i) {
    const float value = std::pow(static_cast<float>(i) / static_cast<float>(size_), exponent);
    entries_[i] = {value, value - entries_[i - 1].value};
  }
  entries_[size_ + 1] = {entries_[size_].value, 0.0f};
}

float PowerCurveTable::Lookup(float t) const {
  if (!IsValid()) return 0.0f;
  const float clamped = t > 0.0f ? std::min(t, 1.0f) : 0.0f;  // also maps NaN to 0
  // In the default rounding mode a tie goes to the even index, so size 1 with t = 0.5 reads entry
  // 0.
  const int i = static_cast<int>(std::nearbyint(static_cast<float>(size_) * clamped));
  return entries_[i].value * 255.0f;
}

// Career money: whole dollars in 32 bits. Sums and products that would leave that range
// stop at its limits instead of wrapping (a rich team must not turn bankrupt).
#pragma once

#include <cstdint>
#include <limits>

namespace career_money {

// a + b limited to the int32 range.
inline int32_t Add(int64_t a, int64_t b) {
  const int64_t sum = a + b;  // both fit in 32 bits, so the 64-bit sum is exact
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(sum);
}

// A real amount truncated toward zero, limited to the int32 range (NaN counts as 0).
inline int32_t Truncate(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// The career's rounding: x + 0.5, truncated.
inline int32_t Nearest(double value) { return Truncate(value + 0.5); }

// A payment is affordable when it is at most the bank, compared signed: a negative bank
// affords nothing but a payment of a negative amount.
inline bool Affords(int32_t bank, int64_t price) { return price <= bank; }

}  // namespace career_money

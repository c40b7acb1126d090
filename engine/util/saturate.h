// Conversions of floating values read from data to int that stay defined for any input:
// truncation toward zero within int's range, the nearest end of it beyond, and 0 for NaN
// (a plain cast of an out-of-range float is undefined).
#pragma once

#include <cmath>
#include <limits>

inline int TruncateToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0) return std::numeric_limits<int>::max();
  if (value <= -2147483649.0) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

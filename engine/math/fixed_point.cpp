// 16.16 fixed point and rounding.
#include "engine/math/fixed_point.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

int32_t Saturate(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace

int32_t FixedMul(int32_t a, int32_t b) {
  // 0x8000 is half a unit of the result, added before the shift so that halves go up: raw 3 x
  // 0x8000 gives 2, raw -3 x 0x8000 gives -1.
  const int64_t p = static_cast<int64_t>(a) * b + 0x8000;
  return static_cast<int32_t>(p >> 16);  // arithmetic shift; the narrowing wraps
}

int32_t FixedDiv(int32_t a, int32_t b) {
  if (b == 0) {
    if (a == 0) return 0;
    return a > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
  }
  // Widened before taking the magnitude, since the most negative int32_t has no positive
  // counterpart in 32 bits; b keeps its sign, so only a's is put back.
  const int64_t magnitude = std::llabs(static_cast<int64_t>(a)) << 16;
  int64_t q = magnitude / b;
  if (a < 0) q = -q;
  return Saturate(q);
}

int32_t RoundToInt(float f) {
  // Tested first because NaN fails both range comparisons and would reach the cast, which is
  // undefined for it.
  if (std::isnan(f)) return 0;
  // 2^31 is exact in float; the largest float below it still fits.
  if (f >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (f < -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::nearbyint(f));
}

int32_t FloatToFixed(float f) { return RoundToInt(f * 65536.0f); }

// 16.16 fixed-point arithmetic and float-to-integer rounding.
#pragma once

#include <cstdint>

inline constexpr int32_t kFixedOne = 0x10000;

// (a x b + 0.5) in 16.16 with a 64-bit intermediate: rounds halves up. A product outside
// the 32-bit range wraps.
int32_t FixedMul(int32_t a, int32_t b);
// a / b in 16.16, truncated toward zero. A zero divisor does not trap: the result is the
// largest value of a's sign (0 for 0 / 0); a quotient outside the 32-bit range saturates.
int32_t FixedDiv(int32_t a, int32_t b);
// Rounded to the nearest integer, halves to even (the processor's default rounding):
// 0.5 -> 0, 1.5 -> 2, 2.5 -> 2, -2.5 -> -2. Out-of-range values saturate; NaN gives 0.
int32_t RoundToInt(float f);
// f x 65536, rounded like RoundToInt.
int32_t FloatToFixed(float f);

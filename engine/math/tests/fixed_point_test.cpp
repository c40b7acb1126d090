/*
 * Checks 16.16 fixed-point arithmetic, where 0x10000 stands for 1.0, and the free functions that
 * put points, directions and matrices through row-vector transforms. The arithmetic tests run
 * tables of inputs against exact integers, covering rounding, signs and saturation. The transform
 * tests use small whole numbers, so float results can be compared with ==, and they also check
 * which bytes are written and that an output may overlap an input.
 */
#include "engine/math/fixed_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/math/point_transform.h"

TEST(FixedPoint, RoundingIsToNearestEven) {
  struct Case {
    float in;
    int32_t rounded, fixed;
  } cases[] = {
      {0.5f, 0, 0x8000},        {1.5f, 2, 0x18000},        {2.5f, 2, 0x28000},
      {-2.5f, -2, -0x28000},    {-0.5f, 0, -0x8000},       {0.49999997f, 0, 0x8000},
      {3.7f, 4, 242483},        {-3.7f, -4, -242483},       {1.0f / 131072, 0, 0},
      {3.0f / 131072, 0, 2},    {-3.0f / 131072, 0, -2},   {5.0f / 131072, 0, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundToInt(c.in), c.rounded) << c.in;
    EXPECT_EQ(FloatToFixed(c.in), c.fixed) << c.in;
  }
  // Values outside the integer range saturate instead of being undefined.
  EXPECT_EQ(RoundToInt(3e9f), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(RoundToInt(-3e9f), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(RoundToInt(NAN), 0);
  // 40000 x 65536 is about 2.6e9, above the int32 maximum, because 16.16 only reaches just under
  // 32768.
  EXPECT_EQ(FloatToFixed(40000.0f), std::numeric_limits<int32_t>::max());
}

TEST(FixedPoint, MultiplyAndDivideWithSigns) {
  struct Case {
    int32_t a, b, product, quotient;
  } cases[] = {
      {0x18000, 0x20000, 0x30000, 0xC000},     // 1.5 x 2 = 3, 1.5 / 2 = 0.75
      {-0x18000, 0x20000, -0x30000, -0xC000},  // signs of either operand
      {0x18000, -0x20000, -0x30000, -0xC000},
      {-0x18000, -0x20000, 0x30000, 0xC000},
      {1, 0x8000, 1, 2},                       // half an ulp rounds up...
      {-1, 0x8000, 0, -2},                     // ...towards +infinity
      {-0x10000, 0x30000, -0x30000, -0x5555},  // -1 / 3 truncates toward zero
      {0x10000, 0x30000, 0x30000, 0x5555},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FixedMul(c.a, c.b), c.product) << c.a << " * " << c.b;
    EXPECT_EQ(FixedDiv(c.a, c.b), c.quotient) << c.a << " / " << c.b;
  }
}

// A zero divisor saturates by the sign of the dividend, and 0 / 0 gives 0. Tiny divisors overflow
// as well: 1.0 divided by one unit would need 2^32.
TEST(FixedPoint, DivisionNeverTraps) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  struct Case {
    int32_t a, b, expect;
  } cases[] = {
      {0x10000, 0, kMax},   {-0x10000, 0, kMin}, {0, 0, 0},
      {0x10000, 1, kMax},   {-0x10000, 1, kMin}, {kMin, 0x10000, kMin},
      {kMin, -0x10000, kMax},  // 32768.0 does not fit
      {kMin, -1, kMax},
  };
  for (const Case& c : cases) EXPECT_EQ(FixedDiv(c.a, c.b), c.expect) << c.a << " / " << c.b;
}

TEST(PointTransform, StridesLeaveTheRestOfEachRecordAlone) {
  constexpr int kCount = 3;
  unsigned char in[kCount * kTransformPointsInputStride];
  // The 8 bytes past the last record are a guard that shows a write beyond the end.
  unsigned char out[kCount * kTransformPointsOutputStride + 8];
  // Different fill values for the two buffers, so padding copied from input to output would also
  // be noticed.
  std::memset(in, 0xAB, sizeof in);
  std::memset(out, 0xCD, sizeof out);
  for (int i = 0; i < kCount; ++i) {
    const float p[3] = {float(i), float(2 * i), float(-i)};
    std::memcpy(in + i * kTransformPointsInputStride, p, sizeof p);
  }
  Mat4f m = Mat4f::Identity();
  m(0, 0) = 2.0f;                     // scale x
  m.SetTranslation(Vec3f(10, 20, 30));
  // Record 2 holds (2, 4, -2) and must come out as (2 x 2 + 10, 4 + 20, -2 + 30) = (14, 24, 28).
  TransformPoints(in, out, kCount, m);
  for (int i = 0; i < kCount; ++i) {
    float p[3];
    std::memcpy(p, out + i * kTransformPointsOutputStride, sizeof p);
    EXPECT_EQ(p[0], 2.0f * i + 10);
    EXPECT_EQ(p[1], 2.0f * i + 20);
    EXPECT_EQ(p[2], -1.0f * i + 30);
    for (int b = 12; b < kTransformPointsOutputStride; ++b)
      EXPECT_EQ(out[i * kTransformPointsOutputStride + b], 0xCD) << "record " << i << " byte " << b;
    for (int b = 12; b < kTransformPointsInputStride; ++b)
      ASSERT_EQ(in[i * kTransformPointsInputStride + b], 0xAB);
  }
  for (size_t b = kCount * kTransformPointsOutputStride; b < sizeof out; ++b) EXPECT_EQ(out[b], 0xCD);
  TransformPoints(in, out, 0, m);  // nothing to do
}

TEST(PointTransform, PointDirectionAndAliasedProducts) {
  Mat4f m = Mat4f::Identity();
  m(0, 1) = 1.0f;  // x also feeds y
  m.SetTranslation(Vec3f(1, 2, 3));
  Vec3f p(1, 1, 1);
  // Input and output are the same object. y must be 1 + 1 + 2 = 4 from the old x; reading x after
  // it was overwritten with 2 would give 5.
  TransformPoint(p, p, m);
  EXPECT_EQ(p, Vec3f(2, 4, 4));
  Vec3f d(1, 1, 1);
  TransformDirection(d, d, m);
  EXPECT_EQ(d, Vec3f(1, 2, 1));

  Mat4f a = Mat4f::Identity(), b = Mat4f::Identity();
  for (int i = 0; i < 16; ++i) {
    a[i] = float(i + 1);
    b[i] = float((i * 7) % 5 - 2);
  }
  const Mat4f expect = a * b;
  // Worked by hand as a check on operator* itself, since the comparisons below rely on it: -2 + 2
  // - 3 + 8 = 5.
  EXPECT_EQ(expect(0, 0), 1 * b(0, 0) + 2 * b(1, 0) + 3 * b(2, 0) + 4 * b(3, 0));
  // The output overlaps the left operand, then the right, then both at once.
  Mat4f left = a, right = b, both = a;
  MultiplyMatrix4(left, b, left);
  MultiplyMatrix4(a, right, right);
  MultiplyMatrix4(both, both, both);
  EXPECT_EQ(left, expect);
  EXPECT_EQ(right, expect);
  EXPECT_EQ(both, a * a);
}

/*
 * Checks the PlainMathOps implementation of the MathOps interface, the switch that replaces the
 * current implementation, and the PowerCurveTable lookup table. Matrix results are compared with
 * the operators of math_types.h or with an identity they must satisfy, and colour results with
 * products written out by hand. The replacement test changes state shared through CurrentMathOps,
 * so it has to put the default back before it ends.
 */
#include "engine/math/math_ops.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/power_curve.h"
#include "engine/math/transform.h"

namespace {

// A rotation plus a translation with no scale, which is what a rigid inverse requires. Every call
// builds the same matrix.
Mat4f SampleTransform() {
  Transform t;
  t.SetRotation(EulerAngles(0.3f, -1.2f, 0.5f));
  t.SetPosition(Vec3f(4, -5, 6));
  return t.Matrix();
}

// A tolerance of 0 demands equal elements, which the tests of in-place results use.
void ExpectMat4Near(const Mat4f& a, const Mat4f& b, float tol = 1e-5f) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tol) << "element " << i;
}

}  // namespace

TEST(MathOps, VectorAndMatrixOperations) {
  const PlainMathOps ops;
  const Mat4f m = SampleTransform();
  const Vec3f v(1, 2, 3);

  Vec3f r, p;
  ops.RotateVector(v, m, r);
  ops.TransformPoint(v, m, p);
  // The rotated vector leaves out the translation row, so the transformed point must differ from
  // it by exactly m[12], m[13] and m[14], up to rounding.
  EXPECT_NEAR(r.x, v.x * m[0] + v.y * m[4] + v.z * m[8], 1e-6f);
  EXPECT_NEAR(p.x - r.x, m[12], 1e-6f);
  EXPECT_NEAR(p.y - r.y, m[13], 1e-6f);
  EXPECT_NEAR(p.z - r.z, m[14], 1e-6f);

  // The rigid inverse undoes the transform, and may be written over its input.
  Mat4f inv;
  ops.InvertRigid(m, inv);
  Mat4f prod;
  // With row vectors, m x inv applies m first and then its inverse, so the product must be the
  // identity.
  ops.MultiplyMatrix(m, inv, prod);
  ExpectMat4Near(prod, Mat4f::Identity());
  Vec3f back;
  ops.TransformPoint(p, inv, back);
  EXPECT_NEAR(back.x, 1, 1e-5f);
  EXPECT_NEAR(back.z, 3, 1e-5f);
  Mat4f self = m;
  ops.InvertRigid(self, self);
  ExpectMat4Near(self, inv, 0);

  // Multiplying into an operand, and the affine product agreeing with the full one.
  const Mat4f n = inv;
  Mat4f a = m;
  ops.MultiplyMatrix(a, n, a);
  ExpectMat4Near(a, m * n, 0);
  Mat4f affine;
  // Both operands have (0, 0, 0, 1) as their last column, which is why the affine product can
  // match the full one.
  ops.MultiplyAffine(m, SampleTransform(), affine);
  ExpectMat4Near(affine, m * SampleTransform(), 1e-5f);

  EXPECT_FLOAT_EQ(ops.DotProduct(Vec3f(1, 2, 3), Vec3f(4, 5, 6)), 32);
  // Filled with 7s so that a component left unwritten would fail the comparison.
  Vec3f c(7, 7, 7);
  ops.CrossProduct(Vec3f(1, 0, 0), Vec3f(0, 1, 0), &c);
  EXPECT_EQ(c, Vec3f(0, 0, 1));
  ops.CrossProduct(Vec3f(1, 0, 0), Vec3f(0, 1, 0), nullptr);  // nothing written, no crash
  EXPECT_FLOAT_EQ(ops.DistanceSquared(Vec3f(1, 1, 1), Vec3f(2, 3, 4)), 14);
  EXPECT_FLOAT_EQ(ops.Power(2, 10), 1024);
}

// Packed colours carry red in bits 16 to 23, so 0xFF8000 unpacks to (1, 128/255, 0) with red in x.
// The float outputs run the other way, with blue at index 0 and red at index 2, and are scaled to
// 0..255.
TEST(MathOps, ColoursAreWrittenBlueFirst) {
  const PlainMathOps ops;
  Vec3f rgb;
  ops.ColourToFloats(0xFF8000, rgb);
  EXPECT_FLOAT_EQ(rgb.x, 1.0f);
  EXPECT_FLOAT_EQ(rgb.y, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(rgb.z, 0.0f);

  // Light colour and intensity multiply the material colour per channel: blue is 0.25 x 0.5 x 0.5
  // x 255, about 15.9, and red is 1 x 1 x 0.5 x 255 = 127.5.
  const LightColourTerm light{Vec3f(1.0f, 0.5f, 0.25f), 0.5f};
  float out[3];
  ops.DiffuseColour(light, Vec3f(1, 1, 0.5f), out);
  EXPECT_FLOAT_EQ(out[0], 0.25f * 0.5f * 0.5f * 255);  // blue
  EXPECT_FLOAT_EQ(out[1], 0.5f * 0.5f * 255);          // green
  EXPECT_FLOAT_EQ(out[2], 0.5f * 255);                 // red

  // Lit colour: which terms the intensity scales, and the optional ambient.
  struct Case {
    uint32_t flags;
    bool ambient;
    float red;  // red channel / 255 with diffuse 0.4, emissive 0.2, light 1.0 at 0.5
  } cases[] = {
      {0, false, 0.4f * 0.5f + 0.2f * 0.5f},
      {kMaterialDiffuseUnscaled, false, 0.4f + 0.2f * 0.5f},
      {kMaterialEmissiveUnscaled, false, 0.4f * 0.5f + 0.2f},
      {kMaterialDiffuseUnscaled | kMaterialEmissiveUnscaled, true, 0.4f + 0.2f + 0.1f},
  };
  const Vec3f ambient(0.1f, 0.1f, 0.1f);
  // Without flags red is (0.2 + 0.1) x 255 = 76.5. With both flags and ambient it is (0.4 + 0.2 +
  // 0.1) x 255 = 178.5, as the intensity does not scale the ambient term.
  for (const Case& c : cases) {
    const MaterialColourTerms mat{Vec3f(0.4f, 0, 0), Vec3f(0.2f, 0, 0), c.flags};
    ops.LitColour(LightColourTerm{Vec3f(1, 1, 1), 0.5f}, mat, c.ambient ? &ambient : nullptr,
                  out);
    EXPECT_NEAR(out[2], c.red * 255, 1e-4f) << std::hex << c.flags;
    // The material has no blue, so this channel shows the ambient term alone.
    EXPECT_NEAR(out[0], c.ambient ? 0.1f * 255 : 0.0f, 1e-4f) << std::hex << c.flags;
  }
}

TEST(MathOps, CurrentImplementationCanBeReplaced) {
  // Only Power gives a telling result: 2 x 3 = 6 against the default 3^2 = 9. The other overrides
  // exist because the class must be concrete.
  struct Doubling final : public MathOps {
    void RotateVector(const Vec3f&, const Mat4f&, Vec3f&) const override {}
    void TransformPoint(const Vec3f&, const Mat4f&, Vec3f&) const override {}
    void MultiplyMatrix(const Mat4f&, const Mat4f&, Mat4f&) const override {}
    void MultiplyAffine(const Mat4f&, const Mat4f&, Mat4f&) const override {}
    void ColourToFloats(uint32_t, Vec3f&) const override {}
    void DiffuseColour(const LightColourTerm&, const Vec3f&, float*) const override {}
    void LitColour(const LightColourTerm&, const MaterialColourTerms&, const Vec3f*,
                   float*) const override {}
    float Power(float x, float) const override { return 2 * x; }
    float DotProduct(const Vec3f&, const Vec3f&) const override { return 0; }
    void CrossProduct(const Vec3f&, const Vec3f&, Vec3f*) const override {}
    float DistanceSquared(const Vec3f&, const Vec3f&) const override { return 0; }
    void InvertRigid(const Mat4f&, Mat4f&) const override {}
  } doubling;
  EXPECT_FLOAT_EQ(CurrentMathOps().Power(3, 2), 9);
  SetCurrentMathOps(&doubling);
  EXPECT_FLOAT_EQ(CurrentMathOps().Power(3, 2), 6);
  // Null selects the default again. This must happen before the test returns, because doubling is
  // a local object and later callers would otherwise use it after its lifetime.
  SetCurrentMathOps(nullptr);
  EXPECT_FLOAT_EQ(CurrentMathOps().Power(3, 2), 9);
}

TEST(PowerCurveTable, ValuesStepsAndLookups) {
  // With exponent 1 the values are simply i / 256, so entry 128 is 0.5 and its lookup is 0.5 x 255
  // = 127.5.
  PowerCurveTable linear(256, 1.0f);
  ASSERT_TRUE(linear.IsValid());
  EXPECT_EQ(linear.Log2Size(), 8);
  ASSERT_EQ(linear.Entries().size(), 258u);
  EXPECT_FLOAT_EQ(linear.Entries()[128].value, 0.5f);
  EXPECT_FLOAT_EQ(linear.Lookup(1.0f), 255.0f);
  EXPECT_FLOAT_EQ(linear.Lookup(0.5f), 127.5f);
  EXPECT_FLOAT_EQ(linear.Entries()[257].value, 1.0f);
  EXPECT_EQ(linear.Entries()[257].step, 0.0f);

  // Out-of-range t is clamped rather than read past the table.
  struct Case {
    float t, expect;
  } cases[] = {{-3.0f, 0.0f}, {0.0f, 0.0f}, {1.5f, 255.0f}, {NAN, 0.0f}, {INFINITY, 255.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(linear.Lookup(c.t), c.expect) << c.t;

  // Refill with a new exponent; the steps add up to the values.
  linear.Refill(8.0f);
  EXPECT_FLOAT_EQ(linear.Exponent(), 8.0f);
  EXPECT_NEAR(linear.Lookup(0.5f), std::pow(0.5f, 8.0f) * 255, 1e-4f);
  // Each step is the difference from the previous value, so the sum telescopes to entry 256 minus
  // entry 0, which is 1 - 0.
  float sum = 0;
  for (int i = 0; i <= 256; ++i) sum += linear.Entries()[i].step;
  EXPECT_NEAR(sum, 1.0f, 1e-5f);

  for (int size : {0, -5}) {
    PowerCurveTable refused(size, 2.0f);
    EXPECT_FALSE(refused.IsValid());
    EXPECT_TRUE(refused.Entries().empty());
    EXPECT_EQ(refused.Lookup(0.7f), 0.0f);
    // Refilling a refused table must leave it empty; it does not make the table valid.
    refused.Refill(3.0f);
    EXPECT_EQ(refused.Lookup(1.0f), 0.0f);
  }
  // The smallest table has one step, so t rounds to entry 0 or entry 1: 0.4 gives 0 and 0.6 gives
  // 255.
  PowerCurveTable one(1, 2.0f);
  EXPECT_EQ(one.Log2Size(), 0);
  EXPECT_FLOAT_EQ(one.Lookup(0.4f), 0.0f);
  EXPECT_FLOAT_EQ(one.Lookup(0.6f), 255.0f);
}

#include "engine/math/math_routines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/math/eigen.h"
#include "engine/math/transform.h"

namespace {

constexpr float kTol = 2e-6f;

void ExpectMatNear(const Mat3f& a, const Mat3f& b, float tol = kTol) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a[i], b[i], tol) << "element " << i;
}

Mat3f EulerMatrix(float x, float y, float z) {
  Mat3f m;
  EulerToMatrix(EulerAngles(x, y, z), m);
  return m;
}

// A matrix is a rotation when its rows are orthonormal and its determinant is +1.
void ExpectRotation(const Mat3f& m, float tol = 1e-5f) {
  const Mat3f p = m * m.Transposed();
  ExpectMatNear(p, Mat3f::Identity(), tol);
  EXPECT_NEAR(Dot(Cross(m.Row(0), m.Row(1)), m.Row(2)), 1.0f, tol);
}

}  // namespace

// The orientation routines use column vectors and store quaternions w, x, y, z; the 3D
// engine's transform routines use row vectors and store quaternions x, y, z, w. Each row of
// this table pins one place where the two differ or where a fixed example holds.
TEST(MathConventions, OrientationRoutinesAgainstEngineTransforms) {
  const float h = kPi / 2;
  struct Row {
    std::string what;
    std::function<void()> check;
  };
  const std::vector<Row> table = {
      {"quaternion component order",
       [] {
         const Quaternion q(0.1f, 0.2f, 0.3f, 0.4f);
         EXPECT_EQ(q[0], 0.1f);  // w first
         const QuaternionXyzw r(q);
         EXPECT_EQ(r[3], 0.1f);  // w last
         EXPECT_EQ(r[0], 0.2f);
         EXPECT_EQ(r.ToWxyz(), q);
       }},
      {"row-vector quaternion matrix is the transpose",
       [] {
         Quaternion q;
         EulerToQuaternion(EulerAngles(0.3f, -1.1f, 2.0f), q);
         Mat3f col, row;
         QuaternionToMatrix(q, col);
         QuaternionXyzwToMatrix(QuaternionXyzw(q), row);
         ExpectMatNear(row, col.Transposed());
         // Both rotate a vector the same way in their own convention.
         const Vec3f v(1.0f, 2.0f, 3.0f);
         const Vec3f a = col * v, b = v * row;
         EXPECT_NEAR(a.x, b.x, 1e-5f);
         EXPECT_NEAR(a.y, b.y, 1e-5f);
         EXPECT_NEAR(a.z, b.z, 1e-5f);
       }},
      {"set rotation is the transpose of EulerToMatrix",
       [] {
         for (const EulerAngles a : {EulerAngles(0.3f, -1.1f, 2.0f), EulerAngles(-2.5f, 0.7f, -0.2f)}) {
           Transform t;
           t.SetRotation(a);
           Mat3f m;
           EulerToMatrix(a, m);
           ExpectMatNear(t.Matrix().Rotation(), m.Transposed());
         }
       }},
      {"solver result codes",
       [] {
         double a0[] = {2, 0, 4}, a1[] = {0, 4, 8};
         double* ok1[] = {a0, a1};
         EXPECT_EQ(SolveLinearSystem(ok1, 2), 1);
         double b0[] = {2, 0, 4}, b1[] = {0, 4, 8};
         double* ok2[] = {b0, b1};
         EXPECT_EQ(GaussJordanSolve(ok2, 2), 0);
         double c0[] = {1, 2, 3}, c1[] = {2, 4, 6};
         double* bad1[] = {c0, c1};
         EXPECT_EQ(SolveLinearSystem(bad1, 2), 0);
         double d0[] = {1, 2, 3}, d1[] = {2, 4, 6};
         double* bad2[] = {d0, d1};
         EXPECT_EQ(GaussJordanSolve(bad2, 2), -1);
       }},
      {"MatrixRotateY of the identity by pi/2",
       [h] {
         Mat3f m;
         EulerAngles out;
         MatrixRotateY(m, h, out);
         ExpectMatNear(m, Mat3f{0, 0, 1, 0, 1, 0, -1, 0, 0});
         EXPECT_NEAR(out.y, h, kTol);
       }},
      {"slerp of equal quaternions",
       [] {
         Quaternion q;
         EulerToQuaternion(EulerAngles(0.4f, 0.5f, -0.6f), q);
         for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
           Quaternion r;
           EXPECT_EQ(QuaternionSlerp(r, q, q, t), 1) << "linear fall-back";
           for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(r[i], q[i]);
           QuaternionXyzw rx;
           QuaternionXyzwSlerp(rx, QuaternionXyzw(q), QuaternionXyzw(-q), t);
           for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(rx.ToWxyz()[i], q[i]) << "with its negation";
         }
       }},
      {"Jacobi example",
       [] {
         // Eigenvalues 1 and 3 in the x-y block, 5 on z.
         const Mat3d a{2, 1, 0, 1, 2, 0, 0, 0, 5};
         Vec3d values;
         Mat3d v;
         ASSERT_GE(JacobiEigenSymmetric3(a, values, v), 0);
         for (int k = 0; k < 3; ++k) {
           const Vec3d e = v.Column(k);
           const Vec3d ae = a * e;
           EXPECT_NEAR(Length(e), 1.0, 1e-12);
           for (int i = 0; i < 3; ++i) EXPECT_NEAR(ae[i], values[k] * e[i], 1e-12);
         }
         EXPECT_NEAR(values.x + values.y + values.z, 9.0, 1e-12);
         EXPECT_NEAR(values.x * values.y * values.z, 15.0, 1e-12);
       }},
      {"Gauss-Jordan example",
       [] {
         // x + y + z = 6, x + y + 3z = 2, 2x + 5y - z = 27 has the solution (5, 3, -2).
         // Row 1's column-1 pivot becomes 0 after the first column, so row 2 is swapped in.
         double r0[] = {1, 1, 1, 6}, r1[] = {1, 1, 3, 2}, r2[] = {2, 5, -1, 27};
         double* rows[] = {r0, r1, r2};
         ASSERT_EQ(GaussJordanSolve(rows, 3), 0);
         EXPECT_NEAR(rows[0][3], 5, 1e-12);
         EXPECT_NEAR(rows[1][3], 3, 1e-12);
         EXPECT_NEAR(rows[2][3], -2, 1e-12);
       }},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    row.check();
  }
}

// Angles -> matrix -> angles gives the same matrix back in both conventions, including the
// gimbal angles x = +-pi/2 where the angles themselves are not unique.
TEST(MathConventions, AngleRoundTrips) {
  const float h = kPi / 2;
  const EulerAngles cases[] = {
      {0, 0, 0},       {0.3f, 0.2f, 0.1f}, {-1.2f, 2.9f, -3.0f}, {0, h, 0},     {0, -h, 0},
      {0.4f, h, -0.7f}, {1.0f, -h, 2.0f},  {h, 0.5f, 0},         {-h, -0.8f, 0}, {h, 0.3f, 1.2f},
      {-h, 1.0f, -0.4f}};
  for (const EulerAngles& a : cases) {
    SCOPED_TRACE(testing::Message() << a.x << " " << a.y << " " << a.z);
    // At x = +-pi/2 one ulp of the sine element moves asin by about 3.5e-4, so matrices
    // that went through a quaternion come back to that accuracy only.
    const bool gimbal = std::fabs(std::fabs(a.x) - h) < 1e-3f;
    const float tol = gimbal ? 1e-3f : 1e-5f;
    Mat3f m;
    EulerToMatrix(a, m);
    EulerAngles back;
    MatrixToEuler(m, back);
    ASSERT_FALSE(std::isnan(back.x) || std::isnan(back.y) || std::isnan(back.z));
    ExpectMatNear(EulerMatrix(back.x, back.y, back.z), m, 1e-5f);
    if (gimbal) {
      EXPECT_EQ(back.z, 0.0f);
    } else {
      EXPECT_NEAR(back.x, a.x, 1e-5f);
      EXPECT_NEAR(back.y, a.y, 1e-5f);
      EXPECT_NEAR(back.z, a.z, 1e-5f);
    }

    Transform t;
    t.SetRotation(a);
    const EulerAngles tb = t.MatrixToAngles();
    Transform t2;
    t2.SetRotation(tb);
    ExpectMatNear(t2.Matrix().Rotation(), t.Matrix().Rotation(), 1e-5f);

    Quaternion q;
    EulerToQuaternion(a, q);
    Mat3f qm;
    QuaternionToMatrix(q, qm);
    ExpectMatNear(qm, m, 1e-5f);
    EulerAngles qa;
    QuaternionToEuler(q, qa);
    ExpectMatNear(EulerMatrix(qa.x, qa.y, qa.z), m, tol);
  }
}

TEST(MathRoutines, MatrixToEulerGimbalAndRounding) {
  // m5 = -1 exactly: x = pi/2 and z = 0.
  const Mat3f gimbal{1, 0, 0, 0, 0, -1, 0, 1, 0};
  EulerAngles a;
  MatrixToEuler(gimbal, a);
  EXPECT_NEAR(a.x, kPi / 2, kTol);
  EXPECT_EQ(a.z, 0.0f);
  // A sine element rounded past 1 must not give NaN.
  Mat3f over = gimbal;
  over[5] = -1.0000001f;
  MatrixToEuler(over, a);
  EXPECT_NEAR(a.x, kPi / 2, kTol);
  EXPECT_FALSE(std::isnan(a.y));
  // Angles (0, 0, 0) give the identity and the unit quaternion.
  ExpectMatNear(EulerMatrix(0, 0, 0), Mat3f::Identity(), 0);
  Quaternion q;
  EulerToQuaternion(EulerAngles(), q);
  EXPECT_EQ(q, Quaternion(1, 0, 0, 0));
}

TEST(MathRoutines, MatrixToQuaternionEveryBranch) {
  // Identity (trace branch) and half-turns about each axis and a diagonal axis, whose
  // trace + 1 is 0 and which take the diagonal branches.
  const Mat3f cases[] = {
      Mat3f::Identity(),
      EulerMatrix(0.3f, 0.4f, 0.5f),
      Mat3f{1, 0, 0, 0, -1, 0, 0, 0, -1},
      Mat3f{-1, 0, 0, 0, 1, 0, 0, 0, -1},
      Mat3f{-1, 0, 0, 0, -1, 0, 0, 0, 1},
      EulerMatrix(0, kPi, 0.3f),
      EulerMatrix(2.9f, 0.1f, 3.0f),
  };
  for (const Mat3f& m : cases) {
    Quaternion q;
    MatrixToQuaternion(m, q);
    Mat3f back;
    QuaternionToMatrix(q, back);
    ExpectMatNear(back, m, 1e-5f);
  }
}

TEST(MathRoutines, MatrixRotateAboutOwnAxes) {
  // From the identity each rotation gives the matrix of one Euler angle and returns it.
  const float angles[] = {-1.5f, -0.4f, 0.0f, 0.9f, 1.5f};
  for (float a : angles) {
    struct Axis {
      void (*rotate)(Mat3f&, float, EulerAngles&);
      EulerAngles expect;
    } axes[] = {{MatrixRotateX, {a, 0, 0}}, {MatrixRotateY, {0, a, 0}}, {MatrixRotateZ, {0, 0, a}}};
    for (const Axis& ax : axes) {
      Mat3f m;
      EulerAngles out;
      ax.rotate(m, a, out);
      ExpectMatNear(m, EulerMatrix(ax.expect.x, ax.expect.y, ax.expect.z));
      EXPECT_NEAR(out.x, ax.expect.x, kTol);
      EXPECT_NEAR(out.y, ax.expect.y, kTol);
      EXPECT_NEAR(out.z, ax.expect.z, kTol);
    }
  }
  // On any matrix the rotation multiplies on the right.
  const Mat3f start = EulerMatrix(0.2f, -0.6f, 1.1f);
  Mat3f m = start;
  EulerAngles out;
  MatrixRotateY(m, 0.7f, out);
  ExpectMatNear(m, start * EulerMatrix(0, 0.7f, 0), 1e-6f);
  ExpectMatNear(EulerMatrix(out.x, out.y, out.z), m, 1e-5f);
}

TEST(MathRoutines, MatrixRotateByVector) {
  // Rotation about -v: a vector along z turns the matrix like MatrixRotateZ by -|v|.
  Mat3f m = EulerMatrix(0.2f, -0.6f, 1.1f);
  Mat3f expect = m;
  EulerAngles a, b;
  MatrixRotateByVector(m, Vec3f(0, 0, 0.3f), a);
  MatrixRotateZ(expect, -0.3f, b);
  ExpectMatNear(m, expect, 1e-6f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
  ExpectRotation(m);
  // Any axis keeps a rotation a rotation and leaves the axis itself fixed.
  const Vec3f v(0.3f, -0.4f, 0.5f);
  Mat3f r;
  MatrixRotateByVector(r, v, a);
  ExpectRotation(r);
  const Vec3f fixed = r * v;
  EXPECT_NEAR(fixed.x, v.x, 1e-6f);
  EXPECT_NEAR(fixed.y, v.y, 1e-6f);
  EXPECT_NEAR(fixed.z, v.z, 1e-6f);
  // A zero vector leaves the matrix and still returns its angles.
  Mat3f same = EulerMatrix(0.1f, 0.2f, 0.3f);
  const Mat3f before = same;
  MatrixRotateByVector(same, Vec3f(), a);
  EXPECT_EQ(same, before);
  EXPECT_NEAR(a.y, 0.2f, 1e-6f);
}

TEST(MathRoutines, EulerVectorsRoundTripAndRefusals) {
  const EulerAngles a(0.3f, -2.0f, 0.8f);
  Vec3f f, u, r;
  ASSERT_TRUE(EulerToVectors(a, &f, &u, &r));
  EXPECT_TRUE(EulerToVectors(a, nullptr, nullptr, nullptr));
  EulerAngles back;
  ASSERT_TRUE(VectorsToEuler(f * 3.0f, u * 0.5f, &back));
  EXPECT_NEAR(back.x, a.x, 1e-5f);
  EXPECT_NEAR(back.y, a.y, 1e-5f);
  EXPECT_NEAR(back.z, a.z, 1e-5f);

  struct Case {
    const char* what;
    Vec3f forward, up;
    bool null;
  } refused[] = {
      {"null output", {0, 0, -1}, {0, 1, 0}, true},
      {"zero forward", {0, 0, 0}, {0, 1, 0}, false},
      {"zero up", {0, 0, -1}, {0, 0, 0}, false},
      {"parallel", {0, 2, 0}, {0, 1, 0}, false},
      {"opposite", {0, -2, 0}, {0, 1, 0}, false},
      // Differ in the last bit: not equal after normalising, yet the cross product is 0.
      {"nearly parallel", {0, 1, 1e-30f}, {0, 1, 0}, false},
  };
  for (const Case& c : refused) {
    EulerAngles out(9, 9, 9);
    EXPECT_FALSE(VectorsToEuler(c.forward, c.up, c.null ? nullptr : &out)) << c.what;
    EXPECT_EQ(out, EulerAngles(9, 9, 9)) << c.what;
  }
}

TEST(MathRoutines, QuaternionSlerpAndRotationVector) {
  Quaternion q1, q2;
  EulerToQuaternion(EulerAngles(0, 0, 0), q1);
  EulerToQuaternion(EulerAngles(0, 1.0f, 0), q2);
  Quaternion mid;
  EXPECT_EQ(QuaternionSlerp(mid, q1, q2, 0.5f), 0);
  Quaternion expect;
  EulerToQuaternion(EulerAngles(0, 0.5f, 0), expect);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(mid[i], expect[i], 1e-6f);
  // The shorter arc: the negated end quaternion gives the same result.
  Quaternion viaNeg;
  QuaternionSlerp(viaNeg, q1, -q2, 0.5f);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(viaNeg[i], mid[i], 1e-6f);

  Vec3f rv;
  QuaternionToRotationVector(q2, rv);
  EXPECT_NEAR(rv.x, 0, 1e-6f);
  EXPECT_NEAR(rv.y, 1.0f, 1e-5f);
  EXPECT_NEAR(rv.z, 0, 1e-6f);
  QuaternionToRotationVector(Quaternion(1, 0, 0, 0), rv);
  EXPECT_EQ(rv, Vec3f());
}

TEST(MathRoutines, TwoAngleMatrixIsRotation) {
  Mat3f m;
  TwoAngleMatrix(m, 0.7f, -1.3f);
  ExpectRotation(m);
  TwoAngleMatrix(m, 0, 0);
  ExpectMatNear(m, Mat3f::Identity(), 0);
}

TEST(MathRoutines, SolverSwapsZeroPivotAndLeavesSolutionInLastColumn) {
  // The first pivot is 0 and needs the swap; 3x3 with solution (1, -2, 3).
  double r0[] = {0, 2, 1, -1}, r1[] = {1, 1, 1, 2}, r2[] = {2, -1, 3, 13};
  double* rows[] = {r0, r1, r2};
  ASSERT_EQ(SolveLinearSystem(rows, 3), 1);
  EXPECT_NEAR(rows[0][3], 1, 1e-12);
  EXPECT_NEAR(rows[1][3], -2, 1e-12);
  EXPECT_NEAR(rows[2][3], 3, 1e-12);
  // A singular system found only in the last column.
  double s0[] = {1, 0, 1, 1}, s1[] = {0, 1, 1, 1}, s2[] = {1, 1, 2, 5};
  double* singular[] = {s0, s1, s2};
  EXPECT_EQ(SolveLinearSystem(singular, 3), 0);
  // n = 0 has nothing to solve.
  EXPECT_EQ(GaussJordanSolve(nullptr, 0), 0);
}

TEST(MathRoutines, FpuPrecisionEmulation) {
  SetFpuControlWord(kFpuDefaultControlWord);
  EXPECT_EQ(SetFpuPrecision(kFpuPrecisionSingle), kFpuPrecisionDouble);
  EXPECT_EQ(FpuControlWord() & kFpuPrecisionMask, kFpuPrecisionSingle);
  EXPECT_EQ(SetFpuPrecision(kFpuPrecisionSingle), kFpuPrecisionSingle);
  LoadFpuPrecision(kFpuPrecisionExtended);
  EXPECT_EQ(FpuControlWord(), 0x037Fu);
  // Bits outside the precision field are not taken from the argument.
  EXPECT_EQ(SetFpuPrecision(0xFFFF), kFpuPrecisionExtended);
  EXPECT_EQ(FpuControlWord(), 0x037Fu);

  struct Case {
    unsigned precision, exceptions;
    uint32_t before, after;
  } cases[] = {
      {1, 4, 0x0240, 0x007F},  // 24-bit, all masked
      {0, 0, 0x0240, 0x0240},  // nothing changes
      {2, 8, 0x007F, 0x0240},  // 53-bit, all unmasked
      {3, 12, 0x0300, 0x003F},  // 0x1 wins over 0x2, 0x4 over 0x8
      {0x10, 0x10, 0x1234, 0x1234},
  };
  for (const Case& c : cases) {
    SetFpuControlWord(c.before);
    SetFpuControl(c.precision, c.exceptions);
    EXPECT_EQ(FpuControlWord(), c.after) << c.precision << "," << c.exceptions;
  }
  SetFpuControlWord(kFpuDefaultControlWord);
  // Unmasking is emulated only: an inexact division afterwards must not trap.
  SetFpuControl(kFpuControlSingle, kFpuControlUnmaskAll);
  volatile double one = 1.0;
  volatile double third = one / 3.0;
  EXPECT_NEAR(third, 0.333333333333, 1e-9);
  SetFpuControlWord(kFpuDefaultControlWord);
}

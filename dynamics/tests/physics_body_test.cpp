// PhysicsBody on its own: inertia and momentum, forces and the step factor, impulses,
// point response, and the rotation helpers of the library.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dynamics/body_math.h"
#include "dynamics/physics_body.h"
#include "engine/math/math_routines.h"

namespace {

using body_math::MulVec;

void ExpectNear(const Vec3d& a, const Vec3d& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

void MakeBody(PhysicsBody& b) {
  b.Init("TEST", 4.0, {1.0, 2.0, 3.0});
  b.position = {1.0, 2.0, 3.0};
  b.SetOrientation({0.3, -0.7, 0.2});
}

TEST(PhysicsBodyTest, BodyWithoutAttachmentsAddsNothingAndIntegratesFreely) {
  PhysicsBody b;
  MakeBody(b);
  b.velocity = {1.0, 0.0, -2.0};
  b.AllocateAttachments();
  double matrix[4] = {}, vector[2] = {};
  double* rows[2] = {matrix, matrix + 2};
  b.SetSystem(vector, rows);
  b.AddConstraintTerms(16384.0, 256.0);
  for (double v : matrix) EXPECT_EQ(v, 0.0);
  for (double v : vector) EXPECT_EQ(v, 0.0);

  b.AddForceAtArm({}, {0.0, -8.0, 0.0});
  b.Integrate(0.01);
  const double factor = b.Correct(0.02);
  EXPECT_EQ(factor, 1.0);
  ExpectNear(b.position, {1.02, 2.0 - 0.0004, 3.0 - 0.04}, 1e-12);
  ExpectNear(b.velocity, {1.0, -0.04, -2.0}, 1e-12);
}

TEST(PhysicsBodyTest, StepFactorFollowsTheForceChangeBetweenStages) {
  struct Case {
    const char* what;
    Vec3d first, second;  // force in the first and in the second stage
    double factor;
  };
  const double m = 4.0;
  const Case cases[] = {
      {"unchanged force", {10.0, 0.0, 0.0}, {10.0, 0.0, 0.0}, 1.0},
      {"no force, then 256 m", {}, {256.0 * m, 0.0, 0.0}, 0.25},
      {"small change", {1000.0, 0.0, 0.0}, {1400.0, 0.0, 0.0}, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PhysicsBody b;
    MakeBody(b);
    b.AddForceAtArm({}, c.first);
    b.Integrate(0.01);
    b.ClearForces();
    b.AddForceAtArm({}, c.second);
    EXPECT_DOUBLE_EQ(b.Correct(0.01), c.factor);
  }
  // The same rule for the torque, scaled by the largest principal inertia (3).
  PhysicsBody b;
  MakeBody(b);
  b.Integrate(0.01);
  b.AddTorque({0.0, 256.0 * 3.0, 0.0});
  EXPECT_DOUBLE_EQ(b.Correct(0.01), 0.25);
}

TEST(PhysicsBodyTest, OrientationKeepsMomentumAndInertiaKeepsAngularVelocity) {
  PhysicsBody b;
  MakeBody(b);
  const Vec3d w{0.5, -1.0, 2.0};
  b.SetAngularVelocity(w);
  const Vec3d l = b.angularMomentum;
  b.SetOrientation({-0.4, 1.1, 0.6});
  ExpectNear(b.angularMomentum, l, 1e-15);
  EXPECT_GT(Length(b.angularVelocity - w), 0.1);
  // L = Iw w holds with the new orientation.
  ExpectNear(MulVec(b.worldInverseInertia, l), b.angularVelocity, 1e-12);

  const Vec3d w2 = b.angularVelocity;
  b.SetInertia({5.0, 6.0, 7.0});
  ExpectNear(b.angularVelocity, w2, 1e-15);
  EXPECT_GT(Length(b.angularMomentum - l), 0.1);
  ExpectNear(MulVec(b.worldInverseInertia, b.angularMomentum), w2, 1e-12);
}

TEST(PhysicsBodyTest, PointResponseAndImpulse) {
  PhysicsBody b;
  MakeBody(b);
  b.velocity = {1.0, 2.0, 3.0};
  b.SetAngularVelocity({0.3, 0.2, -0.1});
  const Vec3d n = Normalized(Vec3d{1.0, 1.0, 0.0});
  double speed = 0.0, inverseMass = 0.0;
  b.GetPointResponse(b.position, n, &speed, &inverseMass);
  EXPECT_DOUBLE_EQ(speed, Dot(n, b.velocity));
  EXPECT_DOUBLE_EQ(inverseMass, 0.25);

  // Off the centre: the tangential output is the point velocity without its normal part.
  const Vec3d point = b.position + Vec3d{0.5, -0.2, 0.3};
  Vec3d tangential;
  b.GetPointResponse(point, n, &speed, &inverseMass, &tangential);
  const Vec3d pv = b.velocity + Cross(b.angularVelocity, point - b.position);
  EXPECT_NEAR(speed, Dot(n, pv), 1e-15);
  ExpectNear(tangential + n * speed, pv, 1e-15);
  EXPECT_GT(inverseMass, 0.25);

  // An impulse through that point: v += J/m, L += J x a (a from the point to the centre).
  const Vec3d impulse{2.0, -1.0, 0.5}, a = b.position - point;
  const Vec3d v0 = b.velocity, l0 = b.angularMomentum;
  b.ApplyImpulse(impulse, a);
  ExpectNear(b.velocity, v0 + impulse * 0.25, 1e-15);
  ExpectNear(b.angularMomentum, l0 + Cross(impulse, a), 1e-15);
  ExpectNear(b.angularVelocity, MulVec(b.worldInverseInertia, b.angularMomentum), 1e-15);
  // The inverse mass along n predicts the normal speed change of an impulse along n.
  double before = 0.0, after = 0.0;
  b.GetPointResponse(point, n, &before, &inverseMass);
  b.ApplyImpulse(n * 0.7, b.position - point);
  b.GetPointResponse(point, n, &after, nullptr);
  EXPECT_NEAR(after - before, 0.7 * inverseMass, 1e-12);
}

TEST(BodyMathTest, AnglesToMatrixAndBack) {
  struct Case {
    const char* what;
    Vec3d angles;
    Vec3d back;  // the angles read back
  };
  const double h = M_PI / 2;
  const Case cases[] = {
      {"general", {0.3, -1.2, 2.5}, {0.3, -1.2, 2.5}},
      {"zero", {}, {}},
      {"pitch down to the pole", {-h, 0.4, 0.0}, {-h, 0.4, 0.0}},
      {"pole with roll folds into heading", {h, 0.9, 0.5}, {h, 0.4, 0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mat3d m;
    body_math::AnglesToMatrix(c.angles, m);
    Vec3d back;
    body_math::MatrixToAngles(m, back);
    ExpectNear(back, c.back, 1e-12);
    // The rows equal the engine's single-precision matrix.
    Mat3f f;
    EulerToMatrix(EulerAngles(static_cast<float>(c.angles.x), static_cast<float>(c.angles.y),
                              static_cast<float>(c.angles.z)),
                  f);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], f[i], 1e-6);
  }
  // |m12| exactly 1 takes the pole branch; rounded just past 1 it is held, not NaN.
  for (double m12 : {1.0, -1.0, std::nextafter(1.0, 2.0), std::nextafter(-1.0, -2.0)}) {
    Mat3d m = Mat3d::Zero();
    m(1, 2) = m12;
    m(0, 0) = 1.0;
    m(2, 1) = -m12;
    Vec3d a;
    body_math::MatrixToAngles(m, a);
    EXPECT_DOUBLE_EQ(a.x, m12 > 0 ? -M_PI / 2 : M_PI / 2);
    EXPECT_EQ(a.z, 0.0);
    EXPECT_DOUBLE_EQ(a.y, 0.0);
  }
}

TEST(BodyMathTest, RotationsAndVectors) {
  Mat3d m;
  body_math::AnglesToMatrix({0.2, 0.5, -0.3}, m);
  const Mat3d m0 = m;
  // Zero vectors change nothing.
  body_math::RotateByWorldVector(m, {});
  body_math::RotateByBodyVector(m, {});
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], m0[i]);
  // A world rotation turns the world images of the body axes about the world vector.
  const Vec3d q{0.0, 0.3, 0.0};
  body_math::RotateByWorldVector(m, q);
  const Vec3d before = m0.Column(2), after = m.Column(2);
  const double c = std::cos(0.3), s = std::sin(0.3);
  ExpectNear(after, {c * before.x + s * before.z, before.y, -s * before.x + c * before.z}, 1e-15);
  // A body rotation vector is the world vector M q.
  Mat3d a = m0, b = m0;
  const Vec3d local{0.1, -0.2, 0.25};
  Vec3d angles;
  body_math::RotateByBodyVector(a, local, &angles);
  body_math::RotateByWorldVector(b, MulVec(m0, local));
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a[i], b[i], 1e-15);
  Mat3d fromAngles;
  body_math::AnglesToMatrix(angles, fromAngles);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(fromAngles[i], a[i], 1e-12);
  // About the first body axis by t equals a body rotation vector (t, 0, 0).
  a = m0;
  b = m0;
  body_math::RotateAboutFirstAxis(a, 0.4);
  body_math::RotateByBodyVector(b, {0.4, 0.0, 0.0});
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a[i], b[i], 1e-15);

  Vec3d n;
  EXPECT_EQ(body_math::TriangleNormal({0, 0, 1}, {0, 0, 0}, {1, 0, 0}, n), 0);
  ExpectNear(n, {0.0, 1.0, 0.0}, 0.0);
  EXPECT_EQ(body_math::TriangleNormal({1, 0, 0}, {0, 0, 0}, {0, 0, 1}, n), 0);
  ExpectNear(n, {0.0, -1.0, 0.0}, 0.0);
  EXPECT_EQ(body_math::TriangleNormal({1, 1, 1}, {2, 2, 2}, {3, 3, 3}, n), -1);
  ExpectNear(n, {0.0, 1.0, 0.0}, 0.0);

  const Vec3d x{1.0, 0.0, 0.0};
  ExpectNear(body_math::RotationVectorBetween(x, x), {}, 0.0);
  ExpectNear(body_math::RotationVectorBetween(x, {0.0, 1.0, 0.0}), {0.0, 0.0, M_PI / 2}, 1e-15);
  ExpectNear(body_math::RotationVectorBetween(x, Normalized(Vec3d{1.0, 0.0, -1.0})), {0.0, M_PI / 4, 0.0},
             1e-15);
}

}  // namespace

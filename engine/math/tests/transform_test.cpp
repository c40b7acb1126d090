#include "engine/math/transform.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Transform, ConstructionAndAngleReduction) {
  Transform t;
  EXPECT_TRUE(t.IsValid());
  EXPECT_EQ(t.Flags(), Transform::kMatrixValid);
  EXPECT_EQ(t.Matrix(), Mat4f::Identity());
  Vec3f s;
  t.GetScale(&s);
  EXPECT_EQ(s, Vec3f(1, 1, 1));
  t.GetPosition(nullptr);  // null outputs are allowed

  // fmod by 2 pi keeps the sign.
  struct Case {
    float in, stored;
  } cases[] = {{7.0f, 0.7168147f}, {-7.0f, -0.7168147f}, {1.0f, 1.0f}, {-1.0f, -1.0f},
               {13.0f, 13.0f - 2 * 6.2831855f}};
  for (const Case& c : cases) {
    t.SetRotation(EulerAngles(c.in, c.in, c.in));
    EulerAngles r;
    t.GetRotation(&r);
    EXPECT_NEAR(r.x, c.stored, 1e-6f) << c.in;
    EXPECT_EQ(r.x, r.z);
  }
}

TEST(Transform, PositionScaleAndRowVectorUse) {
  Transform t;
  t.SetRotation(EulerAngles(0, kPi / 2, 0));
  t.SetPosition(Vec3f(10, 20, 30));
  EXPECT_EQ(t.Matrix()[15], 1.0f);
  // Row vectors: the local x axis (1, 0, 0) maps onto row 0 plus the position.
  const Vec3f p = TransformPoint(Vec3f(1, 0, 0), t.Matrix());
  const Vec3f row0 = t.Matrix().Row3(0);
  EXPECT_NEAR(p.x, 10 + row0.x, 1e-6f);
  EXPECT_NEAR(p.z, 30 + row0.z, 1e-6f);

  t.SetScale(Vec3f(2, 3, 4));
  EXPECT_TRUE(t.Flags() & Transform::kScalePending);
  t.ApplyScale();
  EXPECT_FALSE(t.Flags() & Transform::kScalePending);
  EXPECT_NEAR(Length(t.Matrix().Row3(0)), 2, 1e-6f);
  EXPECT_NEAR(Length(t.Matrix().Row3(1)), 3, 1e-6f);
  EXPECT_NEAR(Length(t.Matrix().Row3(2)), 4, 1e-6f);
  // Applying again does nothing; position row untouched.
  t.ApplyScale();
  EXPECT_NEAR(Length(t.Matrix().Row3(0)), 2, 1e-6f);
  EXPECT_EQ(t.Matrix().Translation(), Vec3f(10, 20, 30));
  // A new rotation rebuilds unscaled rows, so the scale is marked again.
  t.SetRotation(EulerAngles(0.1f, 0.2f, 0.3f));
  EXPECT_TRUE(t.Flags() & Transform::kScalePending);
  t.ApplyScale();
  EXPECT_NEAR(Length(t.Matrix().Row3(2)), 4, 1e-6f);

  t.ResetMatrix();
  EXPECT_EQ(t.Matrix(), Mat4f::Identity());
  EXPECT_TRUE(t.IsValid());
}

TEST(Transform, MatrixToAnglesGimbalBranch) {
  // At x = +-pi/2 the angles come back with z = 0 and the whole turn in y.
  for (float x : {kPi / 2, -kPi / 2}) {
    Transform t;
    t.SetRotation(EulerAngles(x, 0.9f, 0.4f));
    const EulerAngles a = t.MatrixToAngles();
    EXPECT_NEAR(std::fabs(a.x), kPi / 2, 1e-3f);
    EXPECT_EQ(a.z, 0.0f);
    Transform back;
    back.SetRotation(a);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(back.Matrix()[i], t.Matrix()[i], 1e-5f) << i;
  }
}

// SplinePath: the distance parameterisation against a dense numerical arc length, the ends
// of the path, orientations across the +-pi seam and repeated points.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "presentation/spline_path.h"

namespace {

using Point = SplinePath::ControlPoint;

// Uses EXPECT_TRUE because GoogleTest's ASSERT macros need a function returning void; after a
// failed build the test still goes on with the path returned here.
SplinePath Built(const std::vector<Point>& points) {
  SplinePath path;
  EXPECT_TRUE(path.Build(points.data(), static_cast<int>(points.size())));
  return path;
}

// The yaw goes into the middle Euler angle, which the tests read back as a.y.
Point At(float x, float y, float z, float yaw = 0) { return {Vec3f(x, y, z), EulerAngles(0, yaw, 0), 0}; }

// The Catmull-Rom curve of segment i in double precision.
Vec3d Curve(const std::vector<Point>& p, int i, double t) {
  // The four weights add up to 2 for every t, which the factor 0.5 below brings back to 1. At t =
  // 0 they are {0, 2, 0, 0} and give point i; at t = 1 they are {0, 0, 2, 0} and give point i + 1.
  // Points i - 1 and i + 2 only shape the curve, so i must lie in 1 .. n - 3.
  const double t2 = t * t, t3 = t2 * t;
  const double w[4] = {-t3 + 2 * t2 - t, 3 * t3 - 5 * t2 + 2, -3 * t3 + 4 * t2 + t, t3 - t2};
  Vec3d r;
  for (int k = 0; k < 4; ++k) {
    const Vec3f& q = p[static_cast<size_t>(i - 1 + k)].position;
    r += Vec3d(q.x, q.y, q.z) * (0.5 * w[k]);
  }
  return r;
}

TEST(SplinePath, FourPointsMakeOneSegmentAndTheEndsHold) {
  const SplinePath path = Built({At(-10, 0, 0), At(0, 0, 0, 0.5f), At(10, 0, 0, 1.0f), At(20, 0, 0)});
  EXPECT_EQ(path.GetPointCount(), 4);
  EXPECT_NEAR(path.GetLength(), 10.0f, 1e-3);
  // Only points 1 and 2 lie on the path. The outer points 0 and 3 answer 0, as do indices out of
  // range.
  EXPECT_EQ(path.GetParameter(0), 0.0f);
  EXPECT_EQ(path.GetParameter(1), 0.0f);
  EXPECT_EQ(path.GetParameter(2), path.GetLength());
  EXPECT_EQ(path.GetParameter(3), 0.0f);
  EXPECT_EQ(path.GetParameter(-1), 0.0f);
  EXPECT_EQ(path.GetParameter(4), 0.0f);

  struct Case {
    float s;
    Vec3f position;
    float yaw;
  };
  // Distances before the start or past the end hold the end point and its yaw, and NaN counts as
  // the start.
  const Case cases[] = {{-5, {0, 0, 0}, 0.5f}, {0, {0, 0, 0}, 0.5f}, {10.5f, {10, 0, 0}, 1.0f},
                        {1000, {10, 0, 0}, 1.0f}, {NAN, {0, 0, 0}, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    Vec3f p;
    EulerAngles a;
    ASSERT_TRUE(path.GetPointAt(c.s, &p, &a));
    EXPECT_EQ(p, c.position);
    EXPECT_FLOAT_EQ(a.y, c.yaw);
  }
  Vec3f mid;
  // Evenly spaced points make x linear in t, so half the length of 10 falls at x = 5.
  path.GetPointAt(5, &mid, nullptr);
  EXPECT_NEAR(mid.x, 5.0f, 1e-3);

  // Too few or too many points build nothing.
  SplinePath none;
  const std::vector<Point> three = {At(0, 0, 0), At(1, 0, 0), At(2, 0, 0)};
  EXPECT_FALSE(none.Build(three.data(), 3));
  const std::vector<Point> many(SplinePath::kMaxPoints + 1, At(0, 0, 0));
  EXPECT_FALSE(none.Build(many.data(), static_cast<int>(many.size())));
  EXPECT_FALSE(none.GetPointAt(0, nullptr, nullptr));
  EXPECT_EQ(none.GetLength(), 0.0f);
}

TEST(SplinePath, LengthAndPositionsAgreeWithADenseArcLength) {
  // Ten points on a rising elliptic arc.
  std::vector<Point> points;
  for (int i = 0; i < 10; ++i) {
    const float a = 0.4f * static_cast<float>(i);
    points.push_back(At(80 * std::cos(a), 1.5f * static_cast<float>(i), 60 * std::sin(a)));
  }
  const SplinePath path = Built(points);

  // Dense arc length over segments 1 .. n - 3, remembering where each metre falls.
  constexpr int kSteps = 20000;
  std::vector<double> arc;  // cumulative length at each dense sample
  std::vector<Vec3d> at;
  for (int i = 1; i <= 7; ++i) {
    // A later segment skips k = 0, which repeats the last sample of the one before. Knot i
    // therefore sits at index (i - 1) * kSteps, up to 140000 for point 8.
    for (int k = (i == 1 ? 0 : 1); k <= kSteps; ++k) {
      const Vec3d p = Curve(points, i, static_cast<double>(k) / kSteps);
      // The length is pushed before the position, while at.back() is still the previous sample.
      arc.push_back(at.empty() ? 0.0 : arc.back() + Length(p - at.back()));
      at.push_back(p);
    }
  }
  const double length = arc.back();
  EXPECT_NEAR(path.GetLength(), length, 0.005 * length);
  for (int i = 1; i <= 8; ++i) {
    const double knot = arc[static_cast<size_t>((i - 1) * kSteps)];
    EXPECT_NEAR(path.GetParameter(i), knot, 0.005 * length) << "point " << i;
  }
  for (double f = 0.05; f < 1.0; f += 0.1) {
    const double s = f * length;
    // Finds the last dense sample not beyond s, stopping at the final one.
    size_t k = 0;
    while (k + 1 < arc.size() && arc[k + 1] <= s) ++k;
    Vec3f p;
    ASSERT_TRUE(path.GetPointAt(static_cast<float>(s), &p, nullptr));
    EXPECT_LT(Length(Vec3d(p.x, p.y, p.z) - at[k]), 0.005 * length) << "at s = " << s;
  }
}

TEST(SplinePath, OrientationsTakeTheShortWayAcrossTheSeam) {
  const SplinePath path = Built({At(-10, 0, 0, 3.0f), At(0, 0, 0, 3.0f), At(10, 0, 0, -3.0f), At(20, 0, 0, -3.0f)});
  for (float f : {0.25f, 0.5f, 0.75f}) {
    EulerAngles a;
    ASSERT_TRUE(path.GetPointAt(f * path.GetLength(), nullptr, &a));
    // From 3.0 through pi to -3.0: never near 0, the long way round.
    const float fromPi = std::remainder(a.y - kPi, 2 * kPi);
    // The short way from 3.0 to -3.0 spans 2 * pi - 6, about 0.283, so no yaw on it is more than
    // 0.142 from pi. Plain interpolation would give 0 at the middle.
    EXPECT_LT(std::fabs(fromPi), 0.15f) << f;
    EXPECT_NEAR(a.x, 0.0f, 1e-4);
    EXPECT_NEAR(a.z, 0.0f, 1e-4);
  }
}

TEST(SplinePath, RepeatedPointsGiveNoNumberThatIsNotFinite) {
  const std::vector<std::vector<Point>> fixtures = {
      {At(0, 0, 0), At(0, 0, 0), At(0, 0, 0), At(0, 0, 0)},
      {At(-10, 0, 0), At(0, 0, 0), At(0, 0, 0), At(10, 0, 0), At(10, 0, 0), At(20, 0, 0)},
  };
  for (const auto& points : fixtures) {
    const SplinePath path = Built(points);
    // Checked apart from the loop, whose condition is false at once for a NaN length, so nothing
    // would be sampled.
    EXPECT_TRUE(std::isfinite(path.GetLength()));
    // Starting before 0 and running past the end also covers the held ends, and gives samples even
    // where the path has no length.
    for (float s = -1; s <= path.GetLength() + 1; s += 0.25f) {
      Vec3f p;
      EulerAngles a;
      ASSERT_TRUE(path.GetPointAt(s, &p, &a));
      for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(std::isfinite(p[i])) << s;
        ASSERT_TRUE(std::isfinite(a[i])) << s;
      }
    }
  }
}

}  // namespace

// Path geometry of the waypoints: blend, rooms and lanes, bend angles, turn radius,
// headings, cell test and slow-car markers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "ai/ai_db.h"
#include "ai/track_info.h"
#include "ai/waypoint.h"

namespace {

// A chain of waypoints on the given points, linked in order (a loop when asked), with the
// racing line on the positions and perp to the right of travel.
std::vector<Waypoint> Chain(const std::vector<Vec3f>& points, bool loop) {
  std::vector<Waypoint> w(points.size());
  const size_t n = points.size();
  for (size_t i = 0; i < n; ++i) {
    w[i].position = w[i].racingPoint = points[i];
    w[i].branchId = 0;
    w[i].widths[0] = w[i].widths[1] = w[i].widths[2] = w[i].widths[3] = 12.0f;
    w[i].sideWidths[0] = w[i].sideWidths[1] = 10.0f;
    if (i + 1 < n || loop) w[i].next = &w[(i + 1) % n];
    if (i > 0 || loop) w[i].prev = &w[(i + n - 1) % n];
  }
  for (size_t i = 0; i < n; ++i) {
    const Vec3f d = (w[i].next ? w[i].next->position : w[i].position) - (w[i].prev ? w[i].prev->position : w[i].position);
    const float l = std::hypot(d.x, d.z);
    w[i].perp = Vec3f(d.z / l, 0.0f, -d.x / l);
  }
  for (Waypoint& x : w) x.ComputeGeometry();
  return w;
}

std::vector<Vec3f> Straight(int n, const Vec3f& step) {
  std::vector<Vec3f> p;
  for (int i = 0; i < n; ++i) p.push_back(step * static_cast<float>(i));
  return p;
}

TEST(WaypointTest, DefaultsAndRacingLineBlend) {
  const Waypoint w;
  EXPECT_EQ(w.markerExpiry, -1.0f);
  EXPECT_EQ(w.cheat, -1.0f);
  EXPECT_EQ(w.pitLane, 1);
  EXPECT_EQ(w.prevIndex, -1);
  EXPECT_EQ(w.nextIndex, -1);
  EXPECT_EQ(w.branchIndex, -1);
  EXPECT_EQ(w.branchId, -1);
  EXPECT_EQ(w.gravity, -9.81f);
  struct Case {
    float grip, lateral;
  } cases[] = {{1.0f, 2.0f}, {0.0f, -1.0f}, {0.5f, 0.5f}};
  for (const Case& c : cases) {
    Waypoint b;
    b.position = Vec3f(10, 1, 5);
    b.perp = Vec3f(0, 0, -1);
    b.dryLateral = 2.0f;
    b.wetLateral = -1.0f;
    b.BlendRacingLine(c.grip);
    EXPECT_FLOAT_EQ(b.racingLateral, c.lateral) << c.grip;
    EXPECT_EQ(b.racingPoint, Vec3f(10, 1, 5 - c.lateral)) << c.grip;
  }
  Waypoint lone;
  lone.ComputeDelta();
  EXPECT_EQ(lone.delta, Vec3f(0, 0, -1));
}

TEST(WaypointTest, LanesFromTheRooms) {
  Waypoint w;
  w.branchId = 0;
  // Right room 3.0 and left room 10: widths 4.5 and 11.5 with the 1.5 m margins.
  w.widths[0] = 11.5f;
  w.widths[1] = 4.5f;
  w.ComputeGeometry();
  EXPECT_FLOAT_EQ(w.rightRoom, 3.0f);
  EXPECT_FLOAT_EQ(w.leftRoom, 10.0f);
  EXPECT_FLOAT_EQ(w.GetLaneLateral(0), -1.5f);
  EXPECT_FLOAT_EQ(w.GetLaneLateral(1), 3.0f);
  // Locked lanes keep the file's values; lanes 3 and 4 are the transition laterals.
  w.lockedLanes = 3;
  w.laneLateral[0] = -7.0f;
  w.laneLateral[1] = 7.0f;
  w.transitionLateral = 1.25f;
  w.transitionLateral2 = -2.5f;
  w.ComputeGeometry();
  EXPECT_EQ(w.GetLaneLateral(0), -7.0f);
  EXPECT_EQ(w.GetLaneLateral(1), 7.0f);
  EXPECT_EQ(w.GetLaneLateral(3), 1.25f);
  EXPECT_EQ(w.GetLaneLateral(4), -2.5f);
  EXPECT_EQ(w.GetLaneLateral(2), 0.0f);
}

TEST(WaypointTest, StraightRunBendAnglesAndTurnRadius) {
  std::vector<Waypoint> w = Chain(Straight(12, Vec3f(0, 0, -5)), false);
  const float expected[5] = {0.02411f, 0.036165f, 0.0421925f, 0.04520625f, 0.046713125f};
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(w[0].bendAngle[k], expected[k], 1e-7f) << k;
  for (Waypoint& x : w) x.ComputeSegmentData();
  EXPECT_EQ(w[5].turnRadius, Waypoint::kStraightRadius);

  // A circle of radius 100 m.
  std::vector<Vec3f> circle;
  for (int i = 0; i < 120; ++i) {
    const float a = 2.0f * kPi * static_cast<float>(i) / 120.0f;
    circle.push_back(Vec3f(100.0f * std::cos(a), 0.0f, 100.0f * std::sin(a)));
  }
  std::vector<Waypoint> c = Chain(circle, true);
  for (Waypoint& x : c) x.ComputeSegmentData();
  for (int i = 0; i < 120; i += 17) EXPECT_NEAR(c[static_cast<size_t>(i)].turnRadius, 100.0f, 0.5f) << i;
}

TEST(WaypointTest, HeadingsOfTheFourStraights) {
  struct Case {
    Vec3f step;
    float heading;
  } cases[] = {{Vec3f(5, 0, 0), -kPi / 2}, {Vec3f(-5, 0, 0), kPi / 2}, {Vec3f(0, 0, -5), 0.0f}, {Vec3f(0, 0, 5), kPi}};
  for (const Case& c : cases) {
    std::vector<Waypoint> w = Chain(Straight(4, c.step), false);
    EXPECT_NEAR(w[1].heading, c.heading, 1e-6f) << c.step.x << "," << c.step.z;
    // The car's own yaw for that direction.
    EXPECT_NEAR(std::remainder(w[1].heading - std::atan2(-c.step.x, -c.step.z), 2 * kPi), 0.0f, 1e-6f);
  }
}

TEST(WaypointTest, CellTest) {
  std::vector<Waypoint> w = Chain(Straight(3, Vec3f(0, 0, -5)), false);
  const Waypoint& mid = w[1];  // at z = -5, travelling along -z
  EXPECT_LT(mid.DistanceOutsideCell(Vec3f(0, 0, -5)), 0.0f);
  EXPECT_NEAR(mid.DistanceOutsideCell(Vec3f(13, 0, -5)), 3.0f, 1e-5f);  // 3 m past a side width
  EXPECT_NEAR(mid.DistanceOutsideCell(Vec3f(0, 0, -12)), 2.0f, 1e-5f);  // 2 m past the next
  EXPECT_NEAR(mid.DistanceOutsideCell(Vec3f(0, 7, -5)), 2.0f, 1e-5f);   // 2 m above the 5 m band
  std::vector<Waypoint> same = Chain({Vec3f(0, 0, 0), Vec3f(0, 0, 0), Vec3f(0, 0, -5)}, false);
  EXPECT_EQ(same[1].DistanceOutsideCell(Vec3f(0, 0, 0)), 10.0f);
}

TEST(WaypointTest, SlowCarMarkers) {
  GetAIDatabase().slowCarFloor = 20.0f;
  GetTrackInfo().SetTrackType(TrackInfo::kSpeedway);
  const float slow = 30.0f, slower = 25.0f, fast = 50.0f;
  Waypoint w;
  w.branchId = 0;
  w.MarkSlowCarAt(10.0, &slow, 0.3f, -1.0f, 1.0f);
  EXPECT_EQ(w.specialElement, 1);
  // In the band, at its edges and beyond.
  struct Case {
    float lateral, speed;
  } cases[] = {{0.0f, 30.0f}, {-0.5f, 30.0f}, {0.5f, 30.0f}, {-1.0f, 45.0f}, {1.5f, 60.0f}, {-2.0f, 75.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(w.GetSlowCarSpeed(c.lateral), c.speed) << c.lateral;
  // A slower car widens the band and lowers the speed while the marker holds; a faster
  // one changes neither.
  w.MarkSlowCarAt(10.1, &slower, 0.3f, 0.5f, 3.0f);
  float lo = 0, hi = 0;
  EXPECT_FLOAT_EQ(w.GetSlowCarSpeed(1.0f, &lo, &hi), 25.0f);
  EXPECT_EQ(lo, -1.0f);
  EXPECT_EQ(hi, 3.0f);
  w.MarkSlowCarAt(10.2, &fast, 0.3f, 5.0f, 6.0f);
  EXPECT_FLOAT_EQ(w.GetSlowCarSpeed(1.0f, &lo, &hi), 25.0f);
  EXPECT_EQ(hi, 3.0f);
  // Expired at t + 0.31: the next car's limits replace the band.
  w.MarkSlowCarAt(10.2 + 0.31, &fast, 0.3f, 5.0f, 6.0f);
  EXPECT_FLOAT_EQ(w.GetSlowCarSpeed(5.5f, &lo, &hi), 50.0f);
  EXPECT_EQ(lo, 5.0f);
  // The floor.
  const float crawl = 3.0f;
  Waypoint f;
  f.branchId = 0;
  f.MarkSlowCarAt(0.0, &crawl, 1.0f, -1.0f, 1.0f);
  EXPECT_FLOAT_EQ(f.GetSlowCarSpeed(0.0f), 20.0f);
  // Never on a pit lane, never over a permanent marker; a road course leaves an empty band.
  Waypoint pit;
  pit.branchId = 1;
  pit.MarkSlowCarAt(0.0, &slow, 1.0f, -1.0f, 1.0f);
  EXPECT_EQ(pit.specialElement, 0);
  EXPECT_EQ(pit.markedSpeed, nullptr);
  const float limit = 24.5872f;
  Waypoint permanent;
  permanent.branchId = 0;
  permanent.markerExpiry = FLT_MAX;
  permanent.markedSpeed = &limit;
  permanent.MarkSlowCarAt(0.0, &crawl, 1.0f, -1.0f, 1.0f);
  EXPECT_EQ(permanent.markedSpeed, &limit);
  EXPECT_EQ(permanent.markerExpiry, FLT_MAX);
  GetTrackInfo().SetTrackType(TrackInfo::kRoadCourse);
  Waypoint road;
  road.branchId = 0;
  road.MarkSlowCarAt(0.0, &slow, 1.0f, -1.0f, 1.0f);
  EXPECT_FLOAT_EQ(road.GetSlowCarSpeed(-3.0f), 30.0f);  // empty band: no widening
  GetTrackInfo().SetTrackType(TrackInfo::kSpeedway);
  EXPECT_EQ(Waypoint().GetSlowCarSpeed(0.0f), Waypoint::kNoSlowCarSpeed);
}

TEST(WaypointTest, LaneRunLengthsEndOnALoopOfZeroLengthSegments) {
  std::vector<Waypoint> w = Chain(std::vector<Vec3f>(6, Vec3f(1, 2, 3)), true);
  for (Waypoint& x : w) x.ComputeLaneRunLengths();
  EXPECT_EQ(w[0].GetLaneRunLength(0), 0.0f);
  // A long straight: both runs stop at the first sum reaching 500 m.
  std::vector<Waypoint> s = Chain(Straight(200, Vec3f(0, 0, -5)), false);
  s[0].ComputeLaneRunLengths();
  EXPECT_FLOAT_EQ(s[0].GetLaneRunLength(0), 500.0f);
  EXPECT_FLOAT_EQ(s[0].GetLaneRunLength(1), 500.0f);
  EXPECT_EQ(s[0].GetPathDistanceTo(nullptr), Waypoint::kNoPathDistance);
}

}  // namespace

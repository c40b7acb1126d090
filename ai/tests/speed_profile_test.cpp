// The AI speed profile on the demo stock car's planning tables: the curvature inputs and
// their signs on flat, mirrored, banked and crested paths, the racing-line refinement, the
// braking and acceleration passes, the reference times and, on the demo oval's real ground
// and waypoints, the banked-turn values and the reference lap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ai/ai_db.h"
#include "ai/track_info.h"
#include "dynamics/hat_tree.h"
#include "tools/lib/demo_hat_ground.h"
#include "tools/lib/track_description.h"
#include "ai/tests/waypoint_fixture.h"
#include "vehicles/tests/simple_car_fixture.h"

namespace {

constexpr float kPi = 3.14159265f;

class SpeedProfileTest : public SimpleCarTest {
 protected:
  void SetUp() override {
    // A flat ground of 600 m x 600 m around the origin.
    GetHatTree().BuildFromList(0, simple_car::Ground(60, 10.0), simple_car::RoadTable());
  }
  void TearDown() override {
    GetAIDatabase().SetDefaults();
    SimpleCarTest::TearDown();
  }
  static AIDatabase& db() { return GetAIDatabase(); }

  // Reads the points as one path, closed or open, and derives it for a dry track.
  void Read(const std::vector<PathPoint>& points, bool closed) { ReadPath(points, closed); }

  // A circle of radius r around the origin, driven anticlockwise seen from above (a left
  // turn) or clockwise; perp always to the right of travel.
  static std::vector<PathPoint> Circle(float r, int n, bool left) {
    std::vector<PathPoint> out;
    for (int i = 0; i < n; ++i) {
      const float a = (left ? 1.0f : -1.0f) * 2.0f * kPi * static_cast<float>(i) / static_cast<float>(n);
      PathPoint p;
      p.position = Vec3f(r * std::cos(a), 0.0f, r * std::sin(a));
      p.distance = r * 2.0f * kPi * static_cast<float>(i) / static_cast<float>(n) + 1.0f;
      out.push_back(p);
    }
    for (int i = 0; i < n; ++i) {
      const Vec3f d = out[static_cast<size_t>((i + 1) % n)].position - out[static_cast<size_t>((i + n - 1) % n)].position;
      // Right of travel: (0, 1, 0) x d in the engine's left-handed axes.
      out[static_cast<size_t>(i)].perp = Normalized(Cross(Vec3f(0, 1, 0), d));
    }
    return out;
  }

  // A straight along +x from x0, 5 m between waypoints.
  static std::vector<PathPoint> Straight(int n, float x0 = -100.0f) {
    std::vector<PathPoint> out;
    for (int i = 0; i < n; ++i) {
      PathPoint p;
      p.position = Vec3f(x0 + 5.0f * static_cast<float>(i), 0.0f, 0.0f);
      p.perp = Normalized(Cross(Vec3f(0, 1, 0), Vec3f(1, 0, 0)));
      p.distance = 5.0f * static_cast<float>(i);
      out.push_back(p);
    }
    return out;
  }
};

TEST_F(SpeedProfileTest, AFlatLevelStraightKeepsItsLineAndTopSpeed) {
  Read(Straight(40), false);
  Vehicle car;
  Build(car);
  db().ComputeSpeedProfile(car);
  for (int i = 1; i < 39; ++i) {
    const Waypoint& w = *db().GetWaypoint(i);
    EXPECT_EQ(w.curvature, 0.0f) << i;
    EXPECT_EQ(w.grade, 0.0f) << i;
    EXPECT_EQ(w.banking, Vec3f(0.0f, -9.81f, 0.0f)) << i;
    EXPECT_EQ(w.racingPoint, w.position + w.perp * w.dryLateral) << i;
  }
  // The ends have no neighbour on one side: flat values.
  EXPECT_EQ(db().GetWaypoint(0)->curvature, 0.0f);
}

// A circle of 100 m driven to the left and its mirror image driven to the right: the
// curvature takes the turn's sign, the grade and the lateral gravity stay 0 either way. A car
// whose weight sits evenly across it plans the two alike. The demo car carries 55 % of its
// weight on its left wheels; a turn moves load onto its outside wheels and a tyre's grip
// falls with its load, so the left turn, whose load evens the wheels out, is planned faster
// than the right one, which loads the heavy side further (as the car holds them), by a
// little: on a tyre whose grip ignored the load the two would be alike.
TEST_F(SpeedProfileTest, LeftAndMirroredRightTurnsAreAlikeButForTheSign) {
  VehicleDescription d;
  VehicleSetup demo;
  simple_car::LoadDemo(&d, &demo);
  VehicleSetup balanced = demo;
  VehicleSetupValue& right = balanced.general[VehicleSetup::kCGRight];
  right.SetIndex(static_cast<int32_t>(std::lround((0.5 - right.minimum) / right.step)));
  ASSERT_NEAR(right.Value(), 0.5, 1e-9);
  ASSERT_LT(demo.general[VehicleSetup::kCGRight].Value(), 0.5);
  float speed[2][2];  // [balanced][left]
  for (int even = 0; even < 2; ++even) {
    Vehicle car;
    Build(car, d, even == 1 ? balanced : demo);
    for (int left = 0; left < 2; ++left) {
      Read(Circle(100.0f, 120, left == 1), true);
      db().ComputeSpeedProfile(car);
      const Waypoint& w = *db().GetWaypoint(60);
      speed[even][left] = w.plannedSpeed;
      EXPECT_NEAR(w.curvature, left == 1 ? 0.01f : -0.01f, 2e-4f);
      EXPECT_NEAR(w.grade, 0.0f, 1e-6f);
      EXPECT_NEAR(w.banking.x, 0.0f, 1e-4f);
      EXPECT_GT(w.plannedSpeed, 10.0f);
      EXPECT_LT(w.plannedSpeed, 128.0f);
    }
  }
  std::printf("planned on the 100 m circle: balanced car %.3f left, %.3f right; demo car %.3f left, %.3f right\n",
              speed[1][1], speed[1][0], speed[0][1], speed[0][0]);
  EXPECT_NEAR(speed[1][0], speed[1][1], speed[1][1] * 1e-3f);
  EXPECT_GT(speed[0][1], speed[0][0] * 1.005f);
  EXPECT_LT(speed[0][1], speed[0][0] * 1.03f);
}

TEST_F(SpeedProfileTest, ASlowWaypointPullsTheSpeedsDownOnlyAsFarAsNeeded) {
  // A wide loop, then the same loop with one waypoint pulled 1.5 m in: a sharp bend there.
  const int n = 300;
  std::vector<PathPoint> loop = Circle(250.0f, n, true);
  Vehicle car;
  Build(car);
  Read(loop, true);
  db().ComputeSpeedProfile(car);
  std::vector<float> smooth;
  for (int i = 0; i < n; ++i) smooth.push_back(db().GetWaypoint(i)->plannedSpeed);
  const int kink = 150;
  loop[kink].position = loop[kink].position * (1.0f - 1.5f / 250.0f);
  Read(loop, true);
  db().ComputeSpeedProfile(car);
  auto speed = [&](int i) { return db().GetWaypoint(i)->plannedSpeed; };
  int low = kink;
  for (int i = kink - 2; i <= kink + 2; ++i)
    if (speed(i) < speed(low)) low = i;
  ASSERT_LT(speed(low), smooth[kink] * 0.6f);
  // Rising away from the bend on both sides while the speeds lie clearly below the loop's
  // own; braking is quicker than accelerating, so the slowing reaches less far before it.
  auto below = [&](int i) { return speed(i) < 0.99f * smooth[static_cast<size_t>(i)]; };
  int before = 0, after = 0;
  for (int i = low; i > 1 && below(i - 1); --i, ++before) EXPECT_LE(speed(i), speed(i - 1)) << i;
  for (int i = low; i < n - 2 && below(i + 1); ++i, ++after) EXPECT_LE(speed(i), speed(i + 1)) << i;
  EXPECT_GT(before, 0);
  EXPECT_GT(after, before);
  // Across the loop the speeds stay the loop's own.
  for (int i = 0; i < 20; ++i) EXPECT_NEAR(speed(i), smooth[static_cast<size_t>(i)], 0.005f * smooth[static_cast<size_t>(i)]) << i;
}

TEST_F(SpeedProfileTest, ReferenceTimesStartAtTheLine) {
  Read(Circle(100.0f, 120, true), true);
  Vehicle car;
  Build(car);
  db().ComputeSpeedProfile(car);
  const Waypoint& first = *db().GetWaypoint(0);  // path distance 1 m, its predecessor's ~628
  const float mean = (first.prev->plannedSpeed + first.plannedSpeed) * 0.5f;
  EXPECT_FLOAT_EQ(first.referenceTime, first.pathDistance / mean);
  float last = first.referenceTime;
  for (int i = 1; i < 120; ++i) {
    EXPECT_GT(db().GetWaypoint(i)->referenceTime, last) << i;
    last = db().GetWaypoint(i)->referenceTime;
  }
  EXPECT_EQ(db().GetPathTotal(), last);
  EXPECT_NEAR(db().GetPathTotal(), 2.0f * kPi * 100.0f / first.plannedSpeed, 0.5f);
}

TEST_F(SpeedProfileTest, ThePassesEndForACarThatNeitherBrakesNorAccelerates) {
  // An unbuilt car has empty tables: zero deceleration and acceleration.
  Read(Circle(100.0f, 60, true), true);
  Vehicle idle;
  db().ComputeSpeedProfile(idle);
  EXPECT_GE(db().GetPathTotal(), 0.0f);
  // A loop whose waypoints all lie on one point: zero-length segments.
  std::vector<PathPoint> point = Circle(0.0f, 8, true);
  for (PathPoint& p : point) p.perp = Vec3f(0, 0, 1);
  Read(point, true);
  Vehicle car;
  Build(car);
  db().ComputeSpeedProfile(car);
  EXPECT_EQ(db().GetWaypoint(3)->curvature, 0.0f);
}

// The demo oval: real ground, real waypoints, real car.
TEST_F(SpeedProfileTest, DemoOvalBankedTurnsAndReferenceLap) {
  std::vector<HatInputTriangle> triangles;
  TerrainMaterialTable table;
  ASSERT_TRUE(track::ReadDemoHatGround(VORTREK_DEMO_DIR, &triangles, &table));
  GetHatTree().BuildFromList(2, triangles, table);
  db().SetDefaults();
  ASSERT_TRUE(db().ReadWaypointFile(VORTREK_DEMO_PATH("/Tracks/Oval/Oval.AIW")));
  db().RestartWith(1.0f, TrackInfo::kSpeedway);

  // The middle of the turns (full banking, the line steady on the inside): on the line as
  // Restart leaves it, curvature, grade and the lateral term are those of a banked circle.
  const track::TrackDescription d;
  std::vector<int> middle;
  for (int i = 0; i < db().GetWaypointCount(); ++i) {
    const Waypoint& w = *db().GetWaypoint(i);
    if (w.branchId != 0 || w.prev == nullptr || w.next == nullptr) continue;
    const double bank = d.Banking(w.pathDistance);
    if (d.Curvature(w.pathDistance) <= 0.0 || bank < 0.999 * d.layout().turnBankDegrees * kPi / 180.0) continue;
    const float inside = -4.5f;
    if (std::fabs(w.dryLateral - inside) > 1e-3f || std::fabs(w.prev->dryLateral - inside) > 1e-3f ||
        std::fabs(w.next->dryLateral - inside) > 1e-3f)
      continue;
    // The horizontal radius of the three racing-line points.
    const Vec3f a = w.prev->racingPoint, b = w.racingPoint, c = w.next->racingPoint;
    const double ab = std::hypot(a.x - b.x, a.z - b.z), bc = std::hypot(b.x - c.x, b.z - c.z);
    const double ca = std::hypot(c.x - a.x, c.z - a.z);
    const double r = ab * bc * ca / std::fabs((b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z)) / 2.0;
    SCOPED_TRACE("waypoint " + std::to_string(i) + " R " + std::to_string(r));
    EXPECT_NEAR(w.curvature, std::cos(bank) / r, 0.02 * std::cos(bank) / r);
    EXPECT_NEAR(w.grade, -std::sin(bank) / r, 0.02 * std::sin(bank) / r);
    EXPECT_NEAR(w.banking.x, 9.81 * std::sin(bank), 0.02 * 9.81 * std::sin(bank));
    middle.push_back(i);
  }
  ASSERT_GT(middle.size(), 20u);

  Vehicle car;
  Build(car);
  db().ComputeSpeedProfile(car);
  std::printf("demo oval reference lap: %.3f s\n", db().GetPathTotal());
  // About 30.9 s: 53 m/s through the middle of the turns, where the tyres carry about 1.7
  // times the car's weight and their grip has fallen with the load (60 m/s on tyres whose
  // grip ignored it, 29.8 s), about 33 m/s where the line crosses the banking at the turns'
  // entries and exits (a crest along the line).
  EXPECT_GT(db().GetPathTotal(), 24.0f);
  EXPECT_LT(db().GetPathTotal(), 32.0f);
  // The refined line zigzags by centimetres, so its curvatures scatter by a few per cent
  // around the circle's; the banked turn is faster than the same radius on flat ground.
  double curvature = 0.0;
  for (int i : middle) {
    const Waypoint& w = *db().GetWaypoint(i);
    curvature += w.curvature / static_cast<double>(middle.size());
    const float flat = car.SolveCornerSpeed(0.0f, PlanningPoint(), w.curvature, 16.0f);
    EXPECT_GT(w.cornerSpeed, flat * 1.2f) << i;
  }
  const double bank = d.layout().turnBankDegrees * kPi / 180.0;
  const double r = d.layout().turnRadius - 4.5;
  EXPECT_NEAR(curvature, std::cos(bank) / r, 0.02 * std::cos(bank) / r);
  // The textbook banked turn: v^2 = g R (sin a + mu cos a) / (cos a - mu sin a), with the
  // car's grip coefficient in the planning form (its lateral force per newton at its static
  // load) and the horizontal radius of the line.
  const float weight = car.GetMass() * 9.81f;
  const double mu = car.GetPlanningTable(Vehicle::kTableLateralPositive).Lookup(weight) / weight;
  ASSERT_GT(mu, 0.5);
  ASSERT_LT(mu * std::sin(bank), std::cos(bank));
  const double textbook = std::sqrt(9.81 * r * (std::sin(bank) + mu * std::cos(bank)) / (std::cos(bank) - mu * std::sin(bank)));
  double cornerSpeed = 0.0;
  for (int i : middle) cornerSpeed += db().GetWaypoint(i)->cornerSpeed / static_cast<double>(middle.size());
  std::printf("mid-turn corner speed %.2f m/s, banked-turn formula %.2f m/s (mu %.3f)\n", cornerSpeed, textbook, mu);
  EXPECT_NEAR(cornerSpeed, textbook, 0.15 * textbook);

  // An independent oracle over the main loop: from the cornering speeds, integrate the
  // braking limit backward and the acceleration limit forward in fine steps with the same
  // car functions, round the loop twice so the limits wrap.
  std::vector<const Waypoint*> loop;
  const Waypoint* start = db().GetWaypoint(0);
  for (const Waypoint* w = start; w != nullptr && (loop.empty() || w != start) && loop.size() < 1000; w = w->next)
    loop.push_back(w);
  const size_t n = loop.size();
  ASSERT_GT(n, 100u);
  auto at = [](const Waypoint& w) {
    PlanningPoint p;
    p.lateral = w.banking.x;
    p.vertical = w.banking.y;
    p.longitudinal = w.banking.z;
    return p;
  };
  constexpr int kSteps = 50;
  std::vector<float> braking(n), planned(n);
  for (size_t i = 0; i < n; ++i) braking[i] = loop[i]->cornerSpeed;
  for (int round = 0; round < 2; ++round) {
    for (size_t k = 0; k < n; ++k) {
      const size_t i = n - 1 - k, next = (i + 1) % n;
      const Waypoint& w = *loop[i];
      const float step = Length(loop[next]->racingPoint - w.racingPoint) / kSteps;
      float v = braking[next];
      for (int s = 0; s < kSteps && v > 0.0f; ++s) v += car.SolveBrakingSpeed(v, w.grade, at(w), w.curvature) * step / v;
      braking[i] = std::min(braking[i], v);
    }
  }
  planned = braking;
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < n; ++i) {
      const size_t next = (i + 1) % n;
      const Waypoint& w = *loop[i];
      const float step = Length(loop[next]->racingPoint - w.racingPoint) / kSteps;
      float v = planned[i];
      for (int s = 0; s < kSteps && v > 0.0f; ++s) v += car.GetCornerAcceleration(v, w.grade, at(w), w.curvature) * step / v;
      planned[next] = std::min(planned[next], v);
    }
  }
  for (size_t i = 0; i < n; ++i) EXPECT_NEAR(loop[i]->plannedSpeed, planned[i], 0.5f) << i;
}

}  // namespace

// Trackside object bodies: the force sharing, falling and resting, removal, hull and wheel
// probes, and a thrown cone and wheel against a thin wall.
#include "vehicles/dyn_body.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/ai_db.h"
#include "ai/dyn_object.h"
#include "ai/searchgrid.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/probe/probe_table.h"
#include "player/plrfile.h"
#include "tools/lib/point_meshes.h"

namespace {

std::vector<Vec3f> Box(float h) { return point_meshes::Box(h, h, h); }

class DynBodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetAIDatabase().SetDefaults();
    GetPlayerFile().game.crashRecovery.Set(0);
    GetPlayerFile().game.debrisRemoval.Set(10.0f);
  }
  void TearDown() override {
    GetPlayerFile().game.crashRecovery.Reset();
    GetPlayerFile().game.debrisRemoval.Reset();
    GetSearchGrid().Clear();
  }

  // A cone-like body on its own instance at `at`.
  template <typename Body>
  void Place(Body& body, Instance& instance, const std::vector<Vec3f>& vertices, const Vec3f& at) {
    instance.AdoptMesh(point_meshes::Make(vertices));
    instance.SetPlacement(at.x, at.y, at.z, 0, 0, 0);
    instance.UpdateTransform(nullptr, nullptr);
    body.SetMass(2.5, Vec3d(0.25, 0.2, 0.25));
    body.SetContact(1425.6, 72.0, 0.8);
    body.SetInstance(&instance);
    body.BuildProbes();
  }
};

TEST_F(DynBodyTest, TouchingForcesAreSharedByLargestOverSum) {
  double two[2] = {300.0, 100.0};
  DynBody::ShareForces(two, 2);
  EXPECT_DOUBLE_EQ(two[0], 225.0);
  EXPECT_DOUBLE_EQ(two[1], 75.0);
  double one[1] = {300.0};
  DynBody::ShareForces(one, 1);
  EXPECT_DOUBLE_EQ(one[0], 300.0);
}

TEST_F(DynBodyTest, FallingRestingAndRemoval) {
  Instance instance;
  DynBody body;
  Place(body, instance, Box(0.2f), Vec3f(0, 0, 0));

  // Off the track with nothing under it and "Crash Recovery" off: it falls until it passes
  // 100 m/s, then stops at once and counts as at rest.
  float t = 0.0f;
  Vec3f out;
  int steps = 0;
  while (body.restTime > t && steps < 1000) {
    t += 0.025f;
    ASSERT_EQ(body.Step(t, &out), 1);
    ++steps;
  }
  EXPECT_GT(steps, 300);
  EXPECT_LT(steps, 1000);
  EXPECT_FLOAT_EQ(body.restTime, t);
  EXPECT_EQ(LengthSquared(body.body.velocity), 0.0);
  EXPECT_FALSE(body.IsParked());

  // With "Crash Recovery" on, no ground under it takes it away.
  GetPlayerFile().game.crashRecovery.Set(1);
  Instance other;
  DynBody lost;
  Place(lost, other, Box(0.2f), Vec3f(0, 0, 0));
  EXPECT_EQ(lost.Step(0.025f, &out), 0);
  EXPECT_TRUE(lost.IsParked());
  EXPECT_NE(other.Flags() & instance_flags::kHidden, 0u);
  GetPlayerFile().game.crashRecovery.Set(0);

  // A part whose expiry has passed goes on the next step even while it moves.
  Instance partInstance;
  PartBody part;
  Place(part, partInstance, Box(0.2f), Vec3f(0, 5, 0));
  part.body.velocity = Vec3d(10, 0, 0);
  part.expiryTime = 1.0f;
  EXPECT_EQ(part.Step(2.0f, &out), 0);
  EXPECT_TRUE(part.IsParked());

  // At rest: kept still until "Debris Removal" has passed; a cone is then left alone where
  // there is no track near it.
  body.restTime = 1.0f;
  EXPECT_EQ(body.Step(5.0f, &out), 1);
  EXPECT_EQ(body.Step(12.0f, &out), 0);
  EXPECT_FALSE(body.IsParked());

  // A restart puts it back, still and shown.
  body.ResetToPlacement(&out);
  EXPECT_EQ(out, Vec3f(0, 0, 0));
  EXPECT_EQ(LengthSquared(body.body.velocity), 0.0);
  lost.ResetToPlacement(&out);
  EXPECT_EQ(other.Flags() & instance_flags::kHidden, 0u);
}

TEST_F(DynBodyTest, HullProbesByFarthestPointSampling) {
  const std::vector<Vec3f> points = {
      {3, 0, 0}, {0, 1, 0}, {-2, 0, 0}, {0, 0, 2.5f}, {1, 1, 0},
  };
  int order[8];
  ASSERT_EQ(FarthestPointSample(points.data(), 5, 8, order), 5);
  const int expected[5] = {0, 2, 3, 1, 4};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(order[i], expected[i]) << i;
  ASSERT_EQ(FarthestPointSample(points.data(), 5, 2, order), 2);

  // Fewer than 8 vertices: one probe each plus the centre, each pushed out by the margin.
  Instance instance;
  DynBody body;
  Place(body, instance, points, Vec3f(0, 0, 0));
  ASSERT_EQ(body.GetProbeCount(), 6);
  const float margin = static_cast<float>(std::sqrt(2.0) * 2.5 / 1425.6 + 0.015);
  EXPECT_EQ(body.GetProbe(0), Vec3f());
  EXPECT_NEAR(body.GetProbe(5).x, 3.0f + margin, 1e-5f);  // the first point moved last
  EXPECT_NEAR(body.GetProbe(1).x, -2.0f - margin, 1e-5f);
  EXPECT_NEAR(body.GetRadius(), 3.0f + margin, 1e-5f);
  ASSERT_NE(instance.probes, nullptr);
  EXPECT_EQ(instance.probes->Count(), 6);
  EXPECT_NEAR(body.StaticSink(), 2.5 / 1425.6, 1e-12);

  // A box has more than 8 vertices' worth of choice only with more vertices: 8 of 8 here.
  Instance boxInstance;
  DynBody box;
  Place(box, boxInstance, Box(0.5f), Vec3f(0, 0, 0));
  EXPECT_EQ(box.GetProbeCount(), 9);

  // No vertex at all: the centre probe only.
  Instance empty;
  DynBody none;
  Place(none, empty, {}, Vec3f(0, 0, 0));
  EXPECT_EQ(none.GetProbeCount(), 1);
  EXPECT_TRUE(std::isfinite(none.GetRadius()));
}

TEST_F(DynBodyTest, WheelRingTurnsTowardsTheGround) {
  struct Case {
    Vec3d down;
    Vec3f first, second, fifth;
  };
  const double hw = 0.1, tr = 0.3;
  const Case cases[] = {
      {{0, -1, 0}, {0.1f, -0.3f, 0}, {0.1f, 0, 0.3f}, {0.1f, 0, 0}},
      {{0, 0, 2}, {0.1f, 0, 0.3f}, {0.1f, 0.3f, 0}, {0.1f, 0, 0}},
      {{-1, 0, 0}, {-0.1f, 0.3f, 0}, {-0.1f, 0, -0.3f}, {-0.1f, 0, 0}},
  };
  for (const Case& c : cases) {
    Vec3f ring[8];
    WheelBody::RingPoints(c.down, hw, tr, ring);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(ring[0][k], c.first[k], 1e-6f);
      EXPECT_NEAR(ring[1][k], c.second[k], 1e-6f);
      EXPECT_NEAR(ring[4][k], c.fifth[k], 1e-6f);
    }
    EXPECT_NEAR(ring[5].x, -ring[0].x, 1e-6f);
  }

  // A wheel instance 0.2 wide, 0.6 across: the sink widens both.
  const std::vector<Vec3f> wheel = point_meshes::Box(0.1f, 0.3f, 0.3f);
  Instance instance;
  WheelBody body;
  Place(body, instance, wheel, Vec3f(0, 1, 0));
  body.SetMass(15.0, Vec3d(0.7, 0.5, 0.5));
  body.SetContact(5625.0, 45.0, 1.0);
  body.BuildProbes();
  const double sink = 15.0 / 5625.0;
  EXPECT_NEAR(body.GetHalfWidth(), 0.1 + sink, 1e-6);
  EXPECT_NEAR(body.GetTyreRadius(), 0.3 + sink, 1e-6);
  EXPECT_EQ(body.GetProbeCount(), 9);
  body.UpdateProbes();
  EXPECT_NEAR(body.GetProbe(1).y, -(0.3 + sink), 1e-6);
}

// A body thrown at 40 m/s at a wall in the plane x = 5 (seen from -x) stops in front of it:
// a cone, and a wheel, whose ring is placed anew before every pass and must leave the sweep
// of its centre in place. Whatever part of a step crosses the face, the body ends the step in
// front of it: from each of the later starts the body reaches the wall in a different pass
// of its first step, the last of them in the step's final move, which the next step's sweep
// would only catch after "Crash Recovery" had judged the body where it stood, inside the wall.
TEST_F(DynBodyTest, AThrownBodyDoesNotPassThroughAThinWall) {
  SearchGrid& grid = GetSearchGrid();
  grid.Place(-50.0f, 50.0f, -50.0f, 50.0f);
  Instance wall;
  wall.AdoptMesh(point_meshes::Make({{5, -5, -5}, {5, 5, -5}, {5, 5, 5}, {5, -5, 5}}, true, Vec3f(1, 0, 0)));
  DynObject wallRecord;
  wallRecord.centre = Vec3f(5, 0, 0);
  wallRecord.radius = 7.1f;
  wallRecord.instance = &wall;
  grid.InsertInstance(&wallRecord);

  const auto thrown = [this](DynBody& body, Instance& instance, const char* kind, float start) {
    if (kind[0] == 'c') {
      Place(body, instance, Box(0.15f), Vec3f(start, 1, 0));
    } else {
      // The damage file's wheel: 25 kg on a soft contact, far too soft to stop it at the face.
      Place(body, instance, point_meshes::Box(0.1f, 0.3f, 0.3f), Vec3f(start, 1, 0));
      body.SetMass(25.0, Vec3d(1.2, 0.8, 0.8));
      body.SetContact(5625.0, 45.0, 1.0);
      body.BuildProbes();
    }
    body.body.velocity = Vec3d(40, 0, 0);
  };
  for (const char* kind : {"cone", "wheel"}) {
    Instance instance;
    DynBody cone;
    WheelBody wheel;
    DynBody& body = kind[0] == 'c' ? cone : wheel;
    thrown(body, instance, kind, 0.0f);
    Vec3f out;
    float t = 0.0f;
    for (int i = 0; i < 20; ++i) {
      t += 0.025f;
      body.Step(t, &out);
      EXPECT_LT(out.x, 5.0f) << kind << " step " << i;
    }
    EXPECT_LT(body.body.velocity.x, 1.0) << kind;

    for (int k = 0; k < 20; ++k) {
      Instance at;
      DynBody oneCone;
      WheelBody oneWheel;
      DynBody& one = kind[0] == 'c' ? oneCone : oneWheel;
      const float start = 4.95f - 0.05f * static_cast<float>(k);
      thrown(one, at, kind, start);
      one.Step(0.025f, &out);
      EXPECT_LT(out.x, 5.0f) << kind << " from x = " << start;
    }
  }
}

}  // namespace

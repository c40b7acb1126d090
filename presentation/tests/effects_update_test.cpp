// The per-frame effects update on the recording device: the smoke envelope, particles born
// after a replay's time, the flow over cars, sparks bouncing, wet marks fading, rain drops
// around the camera and the trees' sway.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>

#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "presentation/tests/effects_test_fixture.h"

namespace {

using effects_test::EffectsTest;

constexpr char kTerrain[] =
    "[FEEDBACK]\nMATERIALS=ROAD\nDRY=1.0\n"
    "REACTION=TIRESMOKE MAX=8 SCALE=(1.0,2.0,1.0) GROWTH=(0.5,0.5,0.5) ASDENVELOPE=(1.0,2.0,4.0)\n"  // 0
    "REACTION=WETSKID MAX=8 DURATION=2 PARTICLE=PLANE,DEFORMABLE\n"                               // 1
    "REACTION=SKID MAX=8 PARTICLE=PLANE,DEFORMABLE\n"                                             // 2
    "\n[LOOSE]\n"
    "REACTION=SPARK MAX=16 DURATION=5 PARTICLE=PLANE,DEFORMABLE\n"  // 3
    "REACTION=RAIN MAX=512 PARTICLE=PLANE,DEFORMABLE\n"             // 4
    "\n";
enum { kSmoke, kWetSkid, kSkid, kSpark, kRain };

// One tyre-smoke particle emitted at `time` (flow value from the options in the context).
void EmitSmoke(double time, const Vec3f& point, const Vec3f& velocity = Vec3f()) {
  WheelEffects wheel;
  wheel.tireSmoke = 1.0f;
  GetSpecialFX().EmitSurfaceReactions(GetSpecialFX().GetTerrainMaterial(0), wheel, time, point, velocity, nullptr, 3);
}

TEST_F(EffectsTest, SmokeFollowsItsEnvelopeAndGrows) {
  Create(kTerrain);
  context_.settings.smokeFlow = false;
  context_.settings.tireEmitterFlow = false;
  context_.cameraPosition = Vec3f(0, 0, 1000);  // far from the puff
  GetSpecialFX().SetContext(&context_);
  EmitSmoke(10.0, Vec3f(0, 0, 0), Vec3f(10, 0, 0));
  TerrainReaction& smoke = *Reaction(kSmoke);
  ASSERT_EQ(smoke.liveCount, 1);
  ParticleState& p = smoke.LiveState(0);
  EXPECT_EQ(p.flow, -1);
  // Exact spans for the table below.
  p.attackEnd = 1.0f, p.sustainEnd = 3.0f, p.decayEnd = 7.0f;
  p.inverseAttack = 1.0f, p.inverseDecay = 0.25f;
  p.intensity = 200.0f;
  p.death = p.birth + p.decayEnd;
  struct Case {
    double age;
    uint32_t alpha;
  };
  const Case cases[] = {{0.0, 0}, {0.5, 100}, {1.0, 200}, {2.9, 200}, {3.0, 200}, {5.0, 100}, {6.0, 50}, {7.0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.age);
    context_.now = 10.0 + c.age;
    GetSpecialFX().Update();
    ASSERT_EQ(smoke.liveCount, 1);
    EXPECT_EQ(Colour(smoke, p.index) >> 24, c.alpha);
    const float age = static_cast<float>(c.age);
    EXPECT_NEAR(Position(smoke, p.index).x, p.position.x + age * 1.0f, 1e-4f);
    EXPECT_NEAR(Scale(smoke, p.index).y, 2.0f + age * p.sizeJitter * 0.5f, 1e-4f);
  }
  // Past its death, and born in the future (a replay jumped back): retired.
  context_.now = 17.5;
  GetSpecialFX().Update();
  EXPECT_EQ(smoke.liveCount, 0);
  EmitSmoke(20.0, Vec3f(0, 0, 0));
  context_.now = 19.0;
  GetSpecialFX().Update();
  EXPECT_EQ(smoke.liveCount, 0);
}

// A puff the camera comes inside fades out: its alpha is the envelope's times
// (distance - radius / 2) / (radius / 2), held to 0..1, the radius half its largest size.
TEST_F(EffectsTest, SmokeRoundTheCameraIsNotDrawn) {
  Create(kTerrain);
  context_.settings.smokeFlow = false;
  context_.settings.tireEmitterFlow = false;
  GetSpecialFX().SetContext(&context_);
  EmitSmoke(10.0, Vec3f(0, 0, 0), Vec3f(0, 0, 0));
  TerrainReaction& smoke = *Reaction(kSmoke);
  ASSERT_EQ(smoke.liveCount, 1);
  ParticleState& p = smoke.LiveState(0);
  p.attackEnd = 0.0f, p.sustainEnd = 100.0f, p.decayEnd = 101.0f;
  p.intensity = 200.0f;
  p.death = p.birth + p.decayEnd;
  context_.now = 11.0;
  context_.cameraPosition = Vec3f(0, 0, 1000);
  GetSpecialFX().Update();
  ASSERT_EQ(Colour(smoke, p.index) >> 24, 200u);
  const Vec3f size = Scale(smoke, p.index);
  const float radius = 0.5f * std::max({size.x, size.y, size.z});
  struct Case {
    float distance;  // in radii
    uint32_t alpha;
  };
  const Case cases[] = {{0.0f, 0}, {0.4f, 0}, {0.75f, 100}, {1.0f, 200}, {5.0f, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    context_.cameraPosition = Position(smoke, p.index) + Vec3f(0, 0, c.distance * radius);
    GetSpecialFX().Update();
    EXPECT_NEAR(static_cast<double>(Colour(smoke, p.index) >> 24), c.alpha, 1.0);
  }
}

TEST_F(EffectsTest, SmokeFlowsOverTheCarsItsFlowValueSelects) {
  Create(kTerrain);
  // A car's flow sphere: centre 3.1 m below its flow point at (0, 1, 0), radius 4: its top
  // at y = 1.9.
  context_.cars = {{Vec3f(0, 1, 0), 3}, {Vec3f(50, 1, 50), 5}};
  struct Case {
    const char* name;
    bool tireFlow, smokeFlow;
    int slot;  // the emitting car
    bool pushed;
  };
  const Case cases[] = {
      {"both options: every race car", true, true, 3, true},
      {"smoke flow only: every car but the emitter", false, true, 3, false},
      {"smoke flow only, another emitter", false, true, 4, true},
      {"tyre flow only: the emitter alone", true, false, 3, true},
      {"neither: no flow", false, false, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetSpecialFX().ClearAllParticles();
    context_.settings.tireEmitterFlow = c.tireFlow;
    context_.settings.smokeFlow = c.smokeFlow;
    GetSpecialFX().SetContext(&context_);
    context_.now = 10.0;
    WheelEffects wheel;
    wheel.tireSmoke = 1.0f;
    GetSpecialFX().EmitSurfaceReactions(Material(0), wheel, 10.0, Vec3f(0.5f, 0, 0), Vec3f(), nullptr, c.slot);
    TerrainReaction& smoke = *Reaction(kSmoke);
    ASSERT_EQ(smoke.liveCount, 1);
    ParticleState& p = smoke.LiveState(0);
    p.velocity = Vec3f();
    GetSpecialFX().Update();
    const Vec3f at = Position(smoke, p.index);
    const Vec3f size = Scale(smoke, p.index);
    if (!c.pushed) {
      EXPECT_FLOAT_EQ(at.y, p.position.y);
      EXPECT_FLOAT_EQ(size.y, 2.0f);
      continue;
    }
    // Its lower middle (half its height down) now lies on the sphere; it moved up, and its
    // height shrank by the distance, at most by half.
    const float moved = at.y - p.position.y;
    EXPECT_GT(moved, 0.5f);
    EXPECT_NEAR(size.y, 2.0f - std::min(moved, 1.0f), 1e-4f);
    const Vec3f low = at - Vec3f(0, size.y * 0.5f, 0);
    const Vec3f centre(0, 1 - 3.1f, 0);
    EXPECT_GE(Length(low - centre) + 1e-3f, 4.0f - (moved > 1.0f ? 0.0f : 1e-3f));
  }
}

TEST_F(EffectsTest, TheFlowListAnswersByTheSumOfXAndZ) {
  Create(kTerrain);
  context_.cars = {{Vec3f(10, 0, 0), 1}, {Vec3f(0, 0, -5), 2}, {Vec3f(3, 0, 3), 3}, {Vec3f(100, 0, 0), 4}};
  SpecialFX& fx = GetSpecialFX();
  fx.RefreshFlowList();
  ASSERT_EQ(fx.GetFlowList().size(), 4u);
  EXPECT_EQ(fx.GetFlowList()[0].slot, 2);
  EXPECT_EQ(fx.GetFlowList()[3].slot, 4);
  int first, last;
  fx.QueryFlowList(Vec3f(4, 0, 4), 3.0f, &first, &last);  // sums 5..11: cars 3 (6) and 1 (10)
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 3);
  fx.QueryFlowList(Vec3f(50, 0, 0), 1.0f, &first, &last);
  EXPECT_EQ(first, last);
}

TEST_F(EffectsTest, SparksFallAndBounceOffTheirGroundPlane) {
  Create(kTerrain);
  context_.settings.sparkFlow = 0;
  GetSpecialFX().SetContext(&context_);
  TerrainReaction& sparks = *Reaction(kSpark);
  sparks.EmitBurst(Vec3f(0, 0.05f, 0), 1, Vec3f(), 0.0f, nullptr, 0xFFFFFF, 0.0f);
  ASSERT_EQ(sparks.liveCount, 1);
  ParticleState& p = sparks.LiveState(0);
  EXPECT_FLOAT_EQ(p.planeDistance, 0.0f);
  p.position = Vec3f(0, 0.05f, 0);
  p.velocity = Vec3f(2, -10, 0);
  context_.step = 0.01f;
  GetSpecialFX().Update();
  // Below the plane after the step: back on it, the velocity reflected and halved.
  EXPECT_FLOAT_EQ(p.position.y, 0.0f);
  EXPECT_NEAR(p.velocity.y, (10.0f + 0.0981f) * 0.5f, 1e-4f);
  EXPECT_NEAR(p.velocity.x, 1.0f, 1e-5f);
  // Above the plane it only falls.
  p.position = Vec3f(0, 5, 0);
  p.velocity = Vec3f(0, 0, 0);
  GetSpecialFX().Update();
  EXPECT_NEAR(p.velocity.y, -0.0981f, 1e-5f);
  EXPECT_FLOAT_EQ(p.position.y, 5.0f);
  // Running backwards a bounce doubles the speed instead.
  context_.direction = -1;
  p.position = Vec3f(0, -0.01f, 0);
  p.velocity = Vec3f(0, -1, 0);
  GetSpecialFX().Update();
  EXPECT_NEAR(p.velocity.y, (1.0f + 0.0981f) * 2.0f, 1e-4f);
  // Past its death it is retired.
  context_.now += 10.0;
  GetSpecialFX().Update();
  EXPECT_EQ(sparks.liveCount, 0);
}

TEST_F(EffectsTest, MarksFollowTheReplayAndWetMarksFade) {
  Create(kTerrain);
  SkidEffects skid;
  skid.skid = 1.0f;
  skid.wetSkid = 1.0f;
  context_.now = 10.0;
  GetSpecialFX().EmitSkidMarks(Material(0), skid, Vec3f(0, 0, 0), Vec3f(0, 1, 0));
  GetSpecialFX().EmitSkidMarks(Material(0), skid, Vec3f(0, 0, 1), Vec3f(0, 1, 0));
  context_.now = 12.0;
  GetSpecialFX().EmitSkidMarks(Material(0), skid, Vec3f(0, 0, 2), Vec3f(0, 1, 0));
  TerrainReaction& marks = *Reaction(kSkid);
  TerrainReaction& wet = *Reaction(kWetSkid);
  ASSERT_EQ(marks.liveCount, 2);
  ASSERT_EQ(wet.liveCount, 2);
  // The wet marks fade over their 2 s: the second one (alpha 64 at its new end) at half.
  context_.now = 13.0;
  GetSpecialFX().Update();
  ASSERT_EQ(wet.liveCount, 1);  // the first one's time is up
  EXPECT_EQ(Vertex(wet, wet.liveTable[0], 2).diffuse >> 24, 32u);
  EXPECT_EQ(Vertex(wet, wet.liveTable[0], 0).diffuse >> 24, 32u);
  // Outside playback marks stay; in playback those born after the tape's time go.
  EXPECT_EQ(marks.liveCount, 2);
  context_.playingBack = true;
  context_.now = 11.0;
  GetSpecialFX().Update();
  EXPECT_EQ(marks.liveCount, 1);
}

TEST_F(EffectsTest, RainFallsAroundTheCamera) {
  Create(kTerrain, 4);
  context_.cameraPosition = Vec3f(100, 10, 200);
  context_.cameraVelocity = Vec3f(4, 0, 0);
  context_.step = 0.02f;
  struct Case {
    float rain;
    int drops;  // round(512 x 0.02 x sqrt(rain) x 2.5263158)
  };
  const Case cases[] = {{0.25f, 13}, {1.0f, 26}, {0.0f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rain);
    GetSpecialFX().ClearAllParticles();
    context_.rain = c.rain;
    GetSpecialFX().Update();
    TerrainReaction& rain = *Reaction(kRain);
    ASSERT_EQ(rain.liveCount, c.drops);
    for (int i = 0; i < rain.liveCount; ++i) {
      const ParticleState& p = rain.LiveState(i);
      // Emitted around camera + velocity x 0.25 (101, 10, 200) jittered by 2, 8 m up, then
      // one step of the fall.
      const float dx = p.position.x - 101.0f, dz = p.position.z - 200.0f;
      EXPECT_LE(std::sqrt(dx * dx + dz * dz), 20.0f + 2.0f * std::sqrt(2.0f));
      EXPECT_NEAR(p.position.y, 18.0f + p.velocity.y * 0.02f, 1e-4f);
      EXPECT_LE(-p.velocity.y, 27.0f);
      EXPECT_GE(-p.velocity.y, 24.0f);
      EXPECT_DOUBLE_EQ(p.death, context_.now + 0.39583334);
    }
  }
  // The camera moves: so do the drops (with up to 2 m of jitter in x and z).
  context_.rain = 1.0f;
  GetSpecialFX().ClearAllParticles();
  GetSpecialFX().Update();
  TerrainReaction& rain = *Reaction(kRain);
  const Vec3f before = rain.LiveState(0).position;
  rain.ShiftRain(Vec3f(0, 0, 0), Vec3f(50, 1, 0));
  const Vec3f after = rain.LiveState(0).position;
  EXPECT_NEAR(after.x - before.x, 50.0f, 2.0f);
  EXPECT_FLOAT_EQ(after.y - before.y, 1.0f);
  EXPECT_NEAR(after.z - before.z, 0.0f, 2.0f);
  // Drops die after 0.4 s; a drop inside a car's flow sphere is gone at once.
  context_.rain = 0.0f;
  context_.now += 0.5;
  GetSpecialFX().Update();
  EXPECT_EQ(rain.liveCount, 0);
}

TEST_F(EffectsTest, TreesSwayWithinTheirRangeAndMoreInRain) {
  // A tree mesh of three vertices: its foot and two points 4 and 8 m up.
  Instance tree;
  tree.SetName("LPTREE01");
  Mesh* mesh = new Mesh;
  mesh->sections.resize(1);
  for (float y : {0.0f, 4.0f, 8.0f}) {
    MeshVertex v;
    v.position = Vec3f(0, y, 0);
    mesh->sections[0].vertices.push_back(v);
  }
  tree.AdoptMesh(mesh);
  tree.SetPosition(100, 0, 0);
  TreeRecord record;
  SpecialFX::MakeTreeRecord(&tree, &record);
  EXPECT_EQ(record.centre, Vec3f(100, 4, 0));
  EXPECT_FLOAT_EQ(record.radius, 4.0f);
  ASSERT_EQ(record.vertices.size(), 2u);
  EXPECT_FLOAT_EQ(record.vertices[1].heightSquared, 64.0f);
  EXPECT_NEAR(record.frequency, (2.8f + 0.4f * 0.0f) * 6.2831855f / 11.0f, 0.4f * 6.2831855f / 11.0f + 1e-5f);
  EXPECT_NEAR(std::hypot(record.direction[0][0], record.direction[0][1]), 1.0f, 1e-5f);
  EXPECT_NEAR(record.direction[0][0] * record.direction[1][0] + record.direction[0][1] * record.direction[1][1], 0.0f,
              1e-5f);

  auto sway = [&](const Vec3f& camera, float range, float rain) {
    TreeRecord r = record;
    SpecialFX::UpdateTree(r, 0.3f, camera, range, rain);
    const Vec3f top = mesh->sections[0].vertices[2].position;
    mesh->sections[0].vertices[2].position = Vec3f(0, 8, 0);
    mesh->sections[0].vertices[1].position = Vec3f(0, 4, 0);
    return std::hypot(top.x, top.z);
  };
  const float dry = sway(Vec3f(0, 0, 0), 430.0f, 0.0f);
  EXPECT_GT(dry, 0.0f);
  EXPECT_GT(sway(Vec3f(0, 0, 0), 430.0f, 1.0f), dry * 3.0f);  // (3.4 + amplitude) / amplitude
  EXPECT_EQ(sway(Vec3f(0, 0, 0), 50.0f, 1.0f), 0.0f);          // 100 m away, beyond 4 + 50
  EXPECT_GT(sway(Vec3f(60, 0, 0), 50.0f, 0.0f), 0.0f);
}

}  // namespace

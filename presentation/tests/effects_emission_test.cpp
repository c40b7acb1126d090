// The effects emitters on the recording device: the pools, the tick gates and spacing, spray,
// skid marks, wall marks, bursts and the groove strips with their alpha.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

#include "presentation/tests/effects_test_fixture.h"

namespace {

using effects_test::EffectsTest;

constexpr char kTerrain[] =
    "[FEEDBACK]\nMATERIALS=ROAD\nDRY=1.0\n"
    "REACTION=DUST MAX=4 SCALE=(1.0,2.0,1.0) GROWTH=(1.0,1.0,1.0) ASDENVELOPE=(1.0,2.0,3.0)\n"  // 0
    "REACTION=SPRAY MAX=8 RAMPSPEED=16 OFFSETVEL=0.5\n"                                           // 1
    "REACTION=SKID MAX=16 PARTICLE=PLANE,DEFORMABLE\n"                                          // 2
    "REACTION=SOFTSKID MAX=16 PARTICLE=PLANE,DEFORMABLE\n"                                      // 3
    "REACTION=WETSKID MAX=16 DURATION=2 PARTICLE=PLANE,DEFORMABLE\n"                            // 4
    "\n[LOOSE]\n"
    "REACTION=SPARK MAX=64 DURATION=1 PARTICLE=PLANE,DEFORMABLE\n"   // 5
    "REACTION=WALLSKID MAX=4 PARTICLE=PLANE,DEFORMABLE\n"            // 6
    "REACTION=GROOVE MAX=8 PARTICLE=PLANE,DEFORMABLE\n"              // 7
    "REACTION=WETGROOVE MAX=8 PARTICLE=PLANE,DEFORMABLE\n"           // 8
    "REACTION=FLAMES MAX=16 DURATION=0.4\n"                          // 9
    "REACTION=WHITESMOKE MAX=16\n"                                   // 10
    "\n";
enum { kDust, kSpray, kSkid, kSoftSkid, kWetSkid, kSpark, kWallSkid, kGroove, kWetGroove, kFlames, kWhite };

TEST_F(EffectsTest, PoolsRecycleTheOldestAndRetireBySwapping) {
  Create(kTerrain);
  TerrainReaction& dust = *Reaction(kDust);
  ASSERT_EQ(dust.particles.size(), 4u);
  ParticleState* first = dust.NextParticle();
  for (int i = 1; i < 4; ++i) dust.NextParticle();
  EXPECT_EQ(dust.liveCount, 4);
  // A fifth emission hands back the first particle, still live in its slot.
  EXPECT_EQ(dust.NextParticle(), first);
  EXPECT_EQ(dust.liveCount, 4);
  EXPECT_EQ(dust.system->LiveCount(), 4);
  // Retiring slot 1 moves the last live entry (particle 3) into it.
  dust.Retire(dust.particles[1]);
  EXPECT_EQ(dust.liveCount, 3);
  EXPECT_EQ(dust.liveTable[1], 3);
  EXPECT_EQ(dust.particles[3].liveSlot, 1);
  EXPECT_FALSE(dust.particles[1].IsLive());
  EXPECT_EQ(dust.system->LiveCount(), 3);
  dust.Retire(dust.particles[1]);  // not live: nothing
  EXPECT_EQ(dust.liveCount, 3);

  GetSpecialFX().GetSparkReaction()->NextParticle();
  GetSpecialFX().ClearAllParticles();
  for (int i = 0; i < GetSpecialFX().GetReactionCount(); ++i) {
    EXPECT_EQ(Reaction(i)->liveCount, 0) << i;
    if (Reaction(i)->system != nullptr) {
      EXPECT_EQ(Reaction(i)->system->LiveCount(), 0) << i;
    }
  }
}

TEST_F(EffectsTest, InitDrawsEachParticlesEnvelope) {
  Create(kTerrain);
  for (const ParticleState& p : Reaction(kDust)->particles) {
    EXPECT_NEAR(p.attackEnd, 1.0f, 0.2f);
    EXPECT_GT(p.sustainEnd, p.attackEnd);
    EXPECT_GT(p.decayEnd, p.sustainEnd);
    EXPECT_NEAR(p.inverseAttack, 1.0f / p.attackEnd, 1e-5f);
    EXPECT_NEAR(p.inverseDecay, 1.0f / (p.decayEnd - p.sustainEnd), 1e-4f);
    EXPECT_NEAR(p.lifetime, 6.0f, 1.2f + 1e-4f);
    EXPECT_NEAR(p.intensity, 214.0f, 40.0f);
    EXPECT_NEAR(Length(p.direction), 1.0f, 1e-5f);
  }
}

TEST_F(EffectsTest, TickGatesFollowTheDetailLevelAndTheReplay) {
  struct Case {
    const char* name;
    int level;
    long tick;
    bool playback;
    int direction;
    int dust, spray;  // particles emitted
  };
  const Case cases[] = {
      {"level 2, tick 16: both", 2, 16, false, 1, 1, 1},
      {"level 2, tick 17: spray only", 2, 17, false, 1, 0, 1},
      {"level 3, tick 17: both", 3, 17, false, 1, 1, 1},
      {"level 1, tick 17: neither", 1, 17, false, 1, 0, 0},
      {"level 1, tick 17, playback: both", 1, 17, true, 1, 1, 1},
      {"replay running backwards: nothing", 4, 16, true, -1, 0, 0},
      {"replay standing still: nothing", 4, 16, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Create(kTerrain, 4);  // full pools whatever the level
    context_.settings.specialFx = c.level;
    GetSpecialFX().SetContext(&context_);
    context_.tick = c.tick;
    context_.playingBack = c.playback;
    context_.direction = c.direction;
    WheelEffects wheel;
    wheel.dust = wheel.spray = 1.0f;
    GetSpecialFX().EmitSurfaceReactions(Material(0), wheel, 1.0, Vec3f(0, 0, 0), Vec3f(10, 0, 0), nullptr, 3);
    EXPECT_EQ(Reaction(kDust)->liveCount, c.dust);
    EXPECT_EQ(Reaction(kSpray)->liveCount, c.spray);
    GetSpecialFX().Post();
  }
}

TEST_F(EffectsTest, SmokeKindsAreSpacedInTimeAndDistance) {
  Create(kTerrain, 3);
  struct Emission {
    double time;
    float x;
  };
  struct Case {
    const char* name;
    bool flames;
    Emission second;
    int expected;
  };
  const Case cases[] = {
      {"dust 0.1 s and 0.5 m later: one", false, {1.1, 0.5f}, 1},
      {"dust 0.2 s later: two", false, {1.2, 0.5f}, 2},
      {"dust 1.1 m away at once: two", false, {1.0, 1.1f}, 2},
      {"flames 0.05 s and 0.3 m later: one", true, {1.05, 0.3f}, 1},
      {"flames 0.07 s later: two", true, {1.07, 0.0f}, 2},
      {"flames 0.41 m away: two", true, {1.0, 0.41f}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetSpecialFX().ClearAllParticles();
    context_.settings.specialFx = 2;  // one flame per emission
    GetSpecialFX().SetContext(&context_);
    context_.tick = 0;
    if (c.flames) {
      SmokeEffects smoke;
      smoke.flames = 1.0f;
      GetSpecialFX().EmitVehicleSmoke(smoke, 1.0, Vec3f(0, 1, 0), Vec3f(), 2);
      GetSpecialFX().EmitVehicleSmoke(smoke, c.second.time, Vec3f(c.second.x, 1, 0), Vec3f(), 2);
      EXPECT_EQ(Reaction(kFlames)->liveCount, c.expected);
    } else {
      WheelEffects wheel;
      wheel.dust = 1.0f;
      GetSpecialFX().EmitSurfaceReactions(Material(0), wheel, 1.0, Vec3f(0, 0, 0), Vec3f(), nullptr, 2);
      GetSpecialFX().EmitSurfaceReactions(Material(0), wheel, c.second.time, Vec3f(c.second.x, 0, 0), Vec3f(),
                                          nullptr, 2);
      EXPECT_EQ(Reaction(kDust)->liveCount, c.expected);
    }
  }
  // Above level 2 a flame brings a second one 0.0125 s behind it.
  GetSpecialFX().ClearAllParticles();
  context_.settings.specialFx = 3;
  GetSpecialFX().SetContext(&context_);
  SmokeEffects smoke;
  smoke.flames = 1.0f;
  GetSpecialFX().EmitVehicleSmoke(smoke, 5.0, Vec3f(0, 1, 0), Vec3f(40, 0, 0), 2);
  ASSERT_EQ(Reaction(kFlames)->liveCount, 2);
  EXPECT_DOUBLE_EQ(Reaction(kFlames)->LiveState(1).birth, 5.0 - 0.0125f);
  EXPECT_NEAR(Reaction(kFlames)->LiveState(1).position.x, -0.5f, 0.15f + 1e-5f);
}

TEST_F(EffectsTest, GroundHuggingSmokeSitsOnTheGround) {
  Create(kTerrain);
  WheelEffects wheel;
  wheel.dust = 0.5f;
  GetSpecialFX().EmitSurfaceReactions(Material(0), wheel, 1.0, Vec3f(3, 0.4f, 4), Vec3f(10, 0, 0), nullptr, 2);
  const TerrainReaction& dust = *Reaction(kDust);
  ASSERT_EQ(dust.liveCount, 1);
  const ParticleState& p = dust.particles[0];
  EXPECT_FLOAT_EQ(p.position.y, 1.0f);  // half its SCALE y above the ground at 0
  EXPECT_NEAR(p.position.x, 3.0f, 0.25f);
  EXPECT_NEAR(p.position.z, 4.0f, 0.25f);
  EXPECT_FLOAT_EQ(p.velocity.x, 1.0f);
  EXPECT_FLOAT_EQ(p.velocity.y, p.sizeJitter * 0.5f);  // rising at jitter x GROWTH y x 0.5
  EXPECT_GE(p.intensity, 95.0f);
  EXPECT_LE(p.intensity, 127.0f);
  EXPECT_DOUBLE_EQ(p.death, 1.0 + p.decayEnd);
  // Without ground: 0.25 m below the point.
  context_.ground = false;
  SmokeEffects smoke;
  smoke.whiteSmoke = 1.0f;
  GetSpecialFX().EmitVehicleSmoke(smoke, 1.0, Vec3f(0, 2, 0), Vec3f(10, 0, 0), 2);
  const ParticleState& white = Reaction(kWhite)->LiveState(0);
  EXPECT_FLOAT_EQ(white.position.y, 2.0f);  // engine smoke does not hug the ground
  EXPECT_FLOAT_EQ(white.velocity.y, 0.25f);
  EXPECT_FLOAT_EQ(white.velocity.x, 1.0f);
}

TEST_F(EffectsTest, SprayNeedsSpeedAndRampsItsIntensity) {
  Create(kTerrain);
  struct Case {
    float speed;
    int emitted;
    float factor;  // of the intensity at full speed
  };
  const Case cases[] = {{0.5f, 0, 0.0f}, {1.0f, 0, 0.0f}, {8.0f, 1, 0.5f}, {16.0f, 1, 1.0f}, {30.0f, 1, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    GetSpecialFX().ClearAllParticles();
    // The draws: the jitter in x and z, then the intensity.
    const uint32_t index = GetRandom().GetIndex();
    WheelEffects wheel;
    wheel.spray = 1.0f;
    GetSpecialFX().EmitSurfaceReactions(Material(0), wheel, 1.0, Vec3f(0, 0.3f, 0), Vec3f(0, 0, c.speed), nullptr, 4);
    ASSERT_EQ(Reaction(kSpray)->liveCount, c.emitted);
    if (c.emitted == 0) continue;
    const ParticleState& p = Reaction(kSpray)->LiveState(0);
    const float full = GetRandom().GetUniform(static_cast<int>(index + 2)) * 64.0f + 190.0f;
    EXPECT_NEAR(p.intensity, full * c.factor, 1e-3f);
    EXPECT_NEAR(p.position.z, 0.5f, 0.25f + 1e-5f);  // OFFSETVEL ahead, jittered by 0.25
    EXPECT_FLOAT_EQ(p.position.y, 0.0f);             // on the ground
    EXPECT_FLOAT_EQ(p.sizeJitter, c.speed);
    EXPECT_FLOAT_EQ(p.velocity.z, c.speed * 0.1f);
  }
}

TEST_F(EffectsTest, SkidMarksFormABandOfSegments) {
  Create(kTerrain);
  const Vec3f up(0, 1, 0);
  SkidEffects skid;
  skid.skid = 0.5f;
  skid.halfWidth = 0.2f;
  SpecialFX& fx = GetSpecialFX();
  TerrainReaction& marks = *Reaction(kSkid);
  struct Step {
    float z;
    int marks;  // SKID segments after the step
  };
  const Step steps[] = {
      {0.0f, 0},   // the first point only starts the mark
      {0.09f, 0},  // under 0.1 m: too short
      {1.0f, 1},   // a segment
      {2.0f, 2},   // the next one
      {22.0f, 2},  // 20 m: a teleport, the mark starts again here
      {23.0f, 3},
  };
  for (const Step& s : steps) {
    fx.EmitSkidMarks(Material(0), skid, Vec3f(0, 0, s.z), up);
    EXPECT_EQ(marks.liveCount, s.marks) << s.z;
  }
  // Segment 1 starts where segment 0 ended: both corners shared. Travel along +z with the
  // normal up puts the side vector (travel x normal) along -x.
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(Vertex(marks, 1, j).position, Vertex(marks, 0, 3 - j).position) << j;
  }
  EXPECT_EQ(Vertex(marks, 0, 0).position, Vec3f(0.2f, 0, 0));
  EXPECT_EQ(Vertex(marks, 0, 1).position, Vec3f(-0.2f, 0, 0));
  EXPECT_EQ(Vertex(marks, 0, 2).position, Vec3f(-0.2f, 0, 1));
  // The first segment fades in from nothing; the next ones carry alpha round(0.5 x 254).
  EXPECT_EQ(Vertex(marks, 0, 0).diffuse, 0x00FFFFFFu);
  EXPECT_EQ(Vertex(marks, 0, 2).diffuse, 0x7FFFFFFFu);
  EXPECT_EQ(Vertex(marks, 1, 0).diffuse, 0x7FFFFFFFu);
  // After the teleport the new mark's first segment starts at the new point.
  EXPECT_EQ(Vertex(marks, 2, 0).position, Vec3f(0.2f, 0, 22));
}

// A mark that starts after segments that laid nothing starts at the end of the last of them,
// at the width and across the direction that segment had, not the new segment's.
TEST_F(EffectsTest, SkidMarkAfterUnlaidSegmentsStartsAtTheirEnd) {
  Create(kTerrain);
  const Vec3f up(0, 1, 0);
  SkidEffects skid;
  skid.halfWidth = 0.2f;
  SpecialFX& fx = GetSpecialFX();
  TerrainReaction& marks = *Reaction(kSkid);
  fx.EmitSkidMarks(Material(0), skid, Vec3f(0, 0, 0), up);
  fx.EmitSkidMarks(Material(0), skid, Vec3f(0, 0, 1), up);  // along +z, nothing laid
  ASSERT_EQ(marks.liveCount, 0);
  skid.skid = 1.0f;
  skid.halfWidth = 0.5f;
  fx.EmitSkidMarks(Material(0), skid, Vec3f(1, 0, 1), up);  // turned to +x, wider
  ASSERT_EQ(marks.liveCount, 1);
  EXPECT_EQ(Vertex(marks, 0, 0).position, Vec3f(0.2f, 0, 1));
  EXPECT_EQ(Vertex(marks, 0, 1).position, Vec3f(-0.2f, 0, 1));
  EXPECT_EQ(Vertex(marks, 0, 2).position, Vec3f(1, 0, 1.5f));
  EXPECT_EQ(Vertex(marks, 0, 3).position, Vec3f(1, 0, 0.5f));
  // The next segment goes on from the laid one's end.
  fx.EmitSkidMarks(Material(0), skid, Vec3f(2, 0, 1), up);
  ASSERT_EQ(marks.liveCount, 2);
  EXPECT_EQ(Vertex(marks, 1, 0).position, Vec3f(1, 0, 0.5f));
  EXPECT_EQ(Vertex(marks, 1, 1).position, Vec3f(1, 0, 1.5f));
}

// A tyre that stops skidding lays one more segment, fading the mark out to nothing; only the
// segments after that lay nothing.
TEST_F(EffectsTest, SkidMarkFadesOutOnceTheTyreStopsSkidding) {
  Create(kTerrain);
  SkidEffects tyre;
  tyre.halfWidth = 0.2f;
  // Each step: the tyre's skid level over the next metre along z, and the SKID segments laid
  // after it.
  const struct {
    float skid;
    int marks;
  } steps[] = {{1.0f, 0}, {1.0f, 1}, {0.0f, 2}, {0.0f, 2}, {0.0f, 2}, {0.5f, 3}, {0.0f, 4}, {0.0f, 4}};
  for (int i = 0; i < static_cast<int>(std::size(steps)); ++i) {
    tyre.skid = steps[i].skid;
    GetSpecialFX().EmitSkidMarks(Material(0), tyre, Vec3f(0, 0, static_cast<float>(i)), Vec3f(0, 1, 0));
    EXPECT_EQ(Reaction(kSkid)->liveCount, steps[i].marks) << i;
  }
  // The fading segment runs from the mark's alpha to 0.
  EXPECT_EQ(Vertex(*Reaction(kSkid), 1, 0).diffuse >> 24, 254u);
  EXPECT_EQ(Vertex(*Reaction(kSkid), 1, 2).diffuse >> 24, 0u);
}

TEST_F(EffectsTest, SkidAlphasByKindAndInvisibleSegmentsSkipped) {
  Create(kTerrain);
  struct Case {
    const char* name;
    float skid, soft, wet;
    uint32_t alpha[3];  // the new end's alpha of SKID, SOFTSKID, WETSKID
    int laid[3];
  };
  const Case cases[] = {
      {"full strengths", 1.0f, 1.0f, 1.0f, {254, 254, 64}, {1, 1, 1}},
      {"half", 0.5f, 0.25f, 0.5f, {127, 64, 32}, {1, 1, 1}},
      {"nothing visible", 0.0f, 0.0f, 0.0f, {0, 0, 0}, {0, 0, 0}},
      {"only soft", 0.0f, 0.8f, 0.0f, {0, 203, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetSpecialFX().ClearAllParticles();
    SkidEffects skid;
    skid.skid = c.skid;
    skid.softSkid = c.soft;
    skid.wetSkid = c.wet;
    GetSpecialFX().EmitSkidMarks(Material(0), skid, Vec3f(0, 0, 0), Vec3f(0, 1, 0));
    GetSpecialFX().EmitSkidMarks(Material(0), skid, Vec3f(0, 0, 1), Vec3f(0, 1, 0));
    const int kinds[3] = {kSkid, kSoftSkid, kWetSkid};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(skid.lastColour[k] >> 24, c.alpha[k]) << k;
      EXPECT_EQ(Reaction(kinds[k])->liveCount, c.laid[k]) << k;
      if (c.laid[k] != 0) {
        const TerrainReaction& r = *Reaction(kinds[k]);
        EXPECT_EQ(Vertex(r, r.liveTable[0], 2).diffuse >> 24, c.alpha[k]);
      }
    }
  }
}

TEST_F(EffectsTest, WallMarksSpanTheirEndsAndIgnoreUnusableValues) {
  Create(kTerrain);
  SpecialFX& fx = GetSpecialFX();
  TerrainReaction& wall = *Reaction(kWallSkid);
  ASSERT_EQ(fx.GetWallSkidReaction(), &wall);
  // A wall facing -x: side = normal x up = (-1,0,0) x (0,1,0) = (0,0,-1).
  fx.EmitWallSkid(Vec3f(5, 0.2f, 0), Vec3f(5, 0.8f, 0), Vec3f(-1, 0, 0), nullptr, 0.4f, 255.0f);
  ASSERT_EQ(wall.liveCount, 1);
  EXPECT_EQ(Vertex(wall, 0, 0).position, Vec3f(5, 0.2f, 0.2f));
  EXPECT_EQ(Vertex(wall, 0, 1).position, Vec3f(5, 0.2f, -0.2f));
  EXPECT_EQ(Vertex(wall, 0, 2).position, Vec3f(5, 0.8f, -0.2f));
  for (int j = 0; j < 4; ++j) EXPECT_EQ(Vertex(wall, 0, j).diffuse, 0xFEFFFFFFu);
  EXPECT_GT(wall.particles[0].death, 1e38);
  // Half the intensity; a floor-like normal takes (1, 0, 0) as up.
  fx.EmitWallSkid(Vec3f(0, 0, 0), Vec3f(0, 0, 1), Vec3f(0, 1, 0), nullptr, 1.0f, 127.5f);
  ASSERT_EQ(wall.liveCount, 2);
  EXPECT_EQ(Vertex(wall, 1, 0).diffuse >> 24, 127u);
  EXPECT_EQ(Vertex(wall, 1, 0).position, Vec3f(0, 0, 0.5f));  // (0,1,0) x (1,0,0) = (0,0,-1)
  // Not finite: ignored.
  const float nan = std::nanf("");
  fx.EmitWallSkid(Vec3f(nan, 0, 0), Vec3f(0, 0, 1), Vec3f(0, 1, 0), nullptr, 1.0f, 100.0f);
  fx.EmitWallSkid(Vec3f(0, 0, 0), Vec3f(0, 0, 1), Vec3f(0, 1, 0), nullptr, INFINITY, 100.0f);
  EXPECT_EQ(wall.liveCount, 2);
}

TEST_F(EffectsTest, BurstsAreThinnedAndLimitedToThePool) {
  struct Case {
    int level, count, expected;
  };
  // The spark pool is 64 >> (4 - level).
  const Case cases[] = {{4, 10, 10}, {3, 10, 5}, {2, 10, 2}, {1, 3, 0}, {4, 1000, 64}, {4, -3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level * 10000 + c.count);
    Create(kTerrain, c.level);
    TerrainReaction& sparks = *GetSpecialFX().GetSparkReaction();
    sparks.EmitBurst(Vec3f(0, 1, 0), c.count, Vec3f(10, 0, 0), 64.0f, nullptr, 0xFFD080, 0.0f);
    EXPECT_EQ(sparks.liveCount, c.expected);
    if (c.expected > 0) {
      const ParticleState& p = sparks.LiveState(0);
      EXPECT_EQ(p.colour, 0xFFD080u);
      EXPECT_NEAR(p.velocity.x, 10.0f, 1.0f + 1e-5f);    // spread / 64
      EXPECT_NEAR(p.position.y, 1.0f, 0.5f + 1e-5f);     // spread / 128, no vertical velocity
      EXPECT_NEAR(p.position.x, 0.0f, 0.1f + 0.5f + 1e-5f);  // velocity x 0.5 x step + spread / 128
      EXPECT_DOUBLE_EQ(p.death, context_.now + p.lifetime);
      EXPECT_FLOAT_EQ(p.planeDistance, 0.0f);
    }
    GetSpecialFX().Post();
  }
  // A given lifetime and no ground under the point.
  Create(kTerrain);
  context_.ground = false;
  TerrainReaction& sparks = *GetSpecialFX().GetSparkReaction();
  sparks.EmitBurst(Vec3f(0, 1, 0), 1, Vec3f(), 0.0f, nullptr, 0xFFFFFF, 0.25f);
  EXPECT_DOUBLE_EQ(sparks.LiveState(0).death, context_.now + 0.25f);
  EXPECT_EQ(sparks.LiveState(0).planeDistance, -3.4028235e38f);
}

TEST_F(EffectsTest, StripsCarryTheirAlphaAndAreLaidAgainWhenAbsent) {
  Create(kTerrain);
  SpecialFX& fx = GetSpecialFX();
  TerrainReaction& wet = *Reaction(kWetGroove);
  auto lay = [&fx] {
    for (int i = 0; i < 3; ++i) {
      const float z = static_cast<float>(i);
      fx.EmitStripSegment(reaction_kind::kWetGroove, Vec3f(-1, 0, z), Vec3f(1, 0, z), 0xFFFFFFFF, Vec3f(-1, 0, z + 1),
                          Vec3f(1, 0, z + 1), 0xFFFFFFFF);
    }
  };
  lay();
  ASSERT_EQ(wet.liveCount, 3);
  EXPECT_EQ(Vertex(wet, 1, 0).position, Vertex(wet, 0, 3).position);
  EXPECT_EQ(Vertex(wet, 0, 0).uv[0], Vec2f(0, 1));
  EXPECT_EQ(Vertex(wet, 0, 2).uv[0], Vec2f(1, 0));

  fx.SetKindAlpha(reaction_kind::kWetGroove, 0.5f);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(Vertex(wet, i, j).diffuse >> 24, 127u);
  EXPECT_FLOAT_EQ(fx.GetKindAlpha(reaction_kind::kWetGroove), 0.5f);
  fx.SetKindAlpha(reaction_kind::kWetGroove, 0.0f);
  EXPECT_EQ(wet.liveCount, 0);
  // The groove kinds are laid again by the waypoint path (none in this test: nothing).
  fx.SetKindAlpha(reaction_kind::kWetGroove, 1.0f);
  EXPECT_EQ(wet.liveCount, 0);
  lay();
  fx.ClearKind(reaction_kind::kWetGroove);
  EXPECT_EQ(wet.liveCount, 0);
  EXPECT_TRUE(fx.GetStripSegments().empty());
}

TEST_F(EffectsTest, ActiveReactionsAndSmokeStrengths) {
  Create(kTerrain);
  const TerrainMaterial& road = *Material(0);
  struct Case {
    float tireSmoke, dust, spray;
    bool active;
  };
  // The road has DUST and SPRAY, no TIRESMOKE.
  const Case cases[] = {{0, 0, 0, false}, {1, 0, 0, false}, {0, 0.1f, 0, true}, {0, 0, 0.1f, true}};
  for (const Case& c : cases) EXPECT_EQ(road.HasActiveReaction(c.tireSmoke, c.dust, c.spray), c.active);
  EXPECT_FALSE(HasEffectStrength(0, 0, 0));
  EXPECT_TRUE(HasEffectStrength(0, 0, 0.5f));
  EXPECT_TRUE(HasEffectStrength(-1, 0, 0));
}

}  // namespace

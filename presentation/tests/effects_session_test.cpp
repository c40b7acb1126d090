// The effects in a session of the headless race harness on the demo oval: the racing groove
// laid along the waypoints on the surface, the wet groove's alpha from the weather's value,
// and the frame update running with the session (rain drops, swaying trees).
#include <gtest/gtest.h>

#include <cmath>

#include "ai/ai_db.h"
#include "dynamics/hat_tree.h"
#include "engine/gfx/particle/particle_system.h"
#include "player/plrfile.h"
#include "presentation/specialfx.h"
#include "presentation/weather.h"
#include "tests/harness/race_harness.h"

namespace {

TerrainReaction* FirstOfKind(int kind) {
  SpecialFX& fx = GetSpecialFX();
  for (int i = 0; i < fx.GetReactionCount(); ++i)
    if (fx.GetReaction(i)->kind == kind) return fx.GetReaction(i);
  return nullptr;
}

const ParticleDeviceVertex& StripVertex(const TerrainReaction& r, int liveSlot, int j) {
  const ParticleSection& s = r.system->Section(0);
  const int particle = r.liveTable[static_cast<size_t>(liveSlot)];
  return s.locked[static_cast<size_t>(r.system->GetParticle(particle)->slot) * s.VertexCount() + static_cast<size_t>(j)];
}

TEST(EffectsSession, TheGrooveLiesOnTheOvalAndTakesTheWetAlpha) {
  harness::RaceHarness h;
  ASSERT_TRUE(h.Start());
  GetPlayerFile().graphics.raceGroove.Set(true);
  ASSERT_TRUE(h.BeginSession(harness::SessionPlan{{0}}));
  TerrainReaction* groove = FirstOfKind(reaction_kind::kGroove);
  TerrainReaction* wet = FirstOfKind(reaction_kind::kWetGroove);
  ASSERT_NE(groove, nullptr);
  ASSERT_NE(wet, nullptr);
  ASSERT_NE(groove->system, nullptr);
  int mainPath = 0;
  for (int i = 0; i < GetAIDatabase().GetWaypointCount(); ++i) mainPath += GetAIDatabase().GetWaypoint(i)->branchId == 0;
  EXPECT_EQ(groove->liveCount, std::min(mainPath, groove->count));
  EXPECT_GT(groove->liveCount, 10);

  // Every strip corner lies on the racing surface (within the groove's lift), and each strip
  // begins where the one before it ended.
  ASSERT_EQ(groove->system->LockVertices(0), 0);
  for (int i = 0; i < groove->liveCount; ++i) {
    for (int j = 0; j < 4; ++j) {
      const Vec3f p = StripVertex(*groove, i, j).position;
      HatQuery q;
      q.x = p.x;
      q.y = p.y + 1.0;
      q.z = p.z;
      const HatPoly* poly = GetHatTree().FindPoly(q);
      ASSERT_NE(poly, nullptr) << i << " " << j;
      EXPECT_NEAR(p.y, q.height, 0.3) << i << " " << j;
    }
    if (i > 0) {
      EXPECT_EQ(StripVertex(*groove, i, 0).position, StripVertex(*groove, i - 1, 3).position) << i;
    }
  }

  SpecialFX& fx = GetSpecialFX();
  const int laid = wet->liveCount;
  ASSERT_GT(laid, 0);
  fx.SetKindAlpha(reaction_kind::kWetGroove, 0.5f);
  for (int i = 0; i < wet->liveCount; ++i) EXPECT_EQ(StripVertex(*wet, i, 2).diffuse >> 24, 127u) << i;
  fx.SetKindAlpha(reaction_kind::kWetGroove, 0.0f);
  EXPECT_EQ(wet->liveCount, 0);
  fx.SetKindAlpha(reaction_kind::kWetGroove, 0.25f);
  EXPECT_EQ(wet->liveCount, laid);
  for (int i = 0; i < wet->liveCount; ++i) EXPECT_EQ(StripVertex(*wet, i, 0).diffuse >> 24, 64u) << i;
  // The dry groove was laid again with it and keeps its own alphas.
  EXPECT_EQ(groove->liveCount, std::min(mainPath, groove->count));
}

// A restart starts the game clock again: the last run's wall marks go (they would otherwise
// stay until their slots are reused), and the groove is laid again.
TEST(EffectsSession, ARestartClearsTheLastRunsMarksAndLaysTheGrooveAgain) {
  harness::RaceHarness h;
  ASSERT_TRUE(h.Start());
  GetPlayerFile().graphics.raceGroove.Set(true);
  ASSERT_TRUE(h.BeginSession(harness::SessionPlan{{0}}));
  SpecialFX& fx = GetSpecialFX();
  TerrainReaction* marks = fx.GetWallSkidReaction();
  const TerrainReaction* groove = FirstOfKind(reaction_kind::kGroove);
  ASSERT_NE(marks, nullptr);
  ASSERT_NE(groove, nullptr);
  const int strips = groove->liveCount;
  ASSERT_GT(strips, 0);
  h.RunFrames(2);
  fx.EmitWallSkid(Vec3f(0, 0.5f, -140), Vec3f(2, 0.5f, -140), Vec3f(0, 0, 1), nullptr, 0.3f, 200.0f);
  ASSERT_EQ(marks->liveCount, 1);
  h.RestartSession();
  EXPECT_EQ(marks->liveCount, 0);
  EXPECT_EQ(groove->liveCount, strips);
}

TEST(EffectsSession, FramesAnimateTheTreesAndKeepTheGrooveStill) {
  harness::RaceHarness h;
  ASSERT_TRUE(h.Start());
  GetPlayerFile().graphics.raceGroove.Set(true);
  ASSERT_TRUE(h.BeginSession(harness::SessionPlan{{0}}));
  SpecialFX& fx = GetSpecialFX();
  ASSERT_GT(fx.GetTreeCount(), 0);
  const TreeRecord& tree = fx.GetTrees()[0];
  ASSERT_FALSE(tree.vertices.empty());
  const TerrainReaction* groove = FirstOfKind(reaction_kind::kGroove);
  ASSERT_NE(groove, nullptr);
  const int strips = groove->liveCount;
  h.RunFrames(30);
  // The camera stands within the trees' range on the oval: they have swayed.
  EXPECT_GT(tree.phase, 0.0f);
  EXPECT_EQ(groove->liveCount, strips);
}

}  // namespace

// The reactions' particle systems on the recording device: the four creation passes, names,
// counts, flags and depth-bias levels, the detail level, and the failure path with its two
// trace lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/particle/particle_list.h"
#include "engine/gfx/particle/particle_system.h"
#include "engine/gfx/scene/scene.h"
#include "player/plrfile.h"
#include "presentation/specialfx.h"
#include "presentation/tests/error_capture.h"

namespace {

// The reactions in file order; the creation passes reorder them.
constexpr char kReactions[] =
    "[FEEDBACK]\nMATERIALS=ROAD\n"
    "REACTION=DUST MAX=40\n"             // 0: pass 2, scaled
    "REACTION=FLAMES MAX=16\n"           // 1: pass 3
    "REACTION=GROOVE MAX=20 PARTICLE=PLANE,DEFORMABLE\n"  // 2: pass 0, unscaled, bias 2
    "REACTION=SPARK MAX=8 PARTICLE=BOX\n"  // 3: pass 1
    "\n[LOOSE]\n"
    "REACTION=WALLSKID MAX=12\n"         // 4: pass 0, unscaled, bias 1
    "REACTION=SKID MAX=64 PARTICLE=PLANE,CROSS\n"  // 5: pass 0, refused by the engine
    "REACTION=TIRESMOKE MAX=32 PARTICLE=MTSFILE MTS=NOSUCH\n"  // 6: pass 2, no template file
    "\n";

class SpecialFXParticlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(EngineCore::Init(nullptr, 0, 0, 0), 0);
    ASSERT_EQ(EngineCore::BuildAdapterList(0), 1);
    ASSERT_EQ(EngineCore::SelectDisplayMode(0, 640, 480, 6, 60, 1, 0), 0);
  }
  void TearDown() override {
    GetSpecialFX().Post();
    scene_.reset();
    EngineCore::ReleaseDevice();
    EngineCore::Shutdown();
  }
  std::string Errors() const { return errors_.Text(); }
  void Create(int specialFx, bool raceGroove) {
    GetPlayerFile().graphics.specialFX.Set(specialFx);
    GetPlayerFile().graphics.raceGroove.Set(raceGroove);
    GetSpecialFX().GetTerrainMaterials().ReadText(kReactions);
    GetSpecialFX().CreateParticleSystems(scene_.get());
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (ParticleSystem* s = scene_->particleSystems.First(); s != nullptr; s = s->next) names.push_back(s->Name());
    return names;
  }

  std::unique_ptr<Scene> scene_ = std::make_unique<Scene>();
  ErrorCapture errors_;
};

TEST_F(SpecialFXParticlesTest, SystemsEnterTheSceneInPassOrder) {
  Create(3, true);
  // The engine keeps names upper-cased.
  EXPECT_EQ(Names(), (std::vector<std::string>{"REACTION02", "REACTION04", "REACTION03", "REACTION00", "REACTION01"}));
  SpecialFX& fx = GetSpecialFX();
  struct Expect {
    int reaction, count;
    uint32_t flags;
    uint32_t zBias;
  };
  const Expect expected[] = {
      {0, 20, 529 & ~0x200u, 0},  // scaled 40 >> 1; one-sided built-in billboards only
      {1, 8, 529 & ~0x200u, 0},
      {2, 20, 0x81, 2},           // groove: full count, depth bias 2
      {3, 4, 2, 0},
      {4, 12, 529 & ~0x200u, 1},  // wall skid: full count, depth bias 1
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.reaction);
    const TerrainReaction* r = fx.GetReaction(e.reaction);
    ASSERT_NE(r->system, nullptr);
    EXPECT_EQ(r->count, e.count);
    EXPECT_EQ(r->system->ParticleCount(), e.count);
    EXPECT_EQ(static_cast<int>(r->particles.size()), e.count);
    EXPECT_EQ(static_cast<int>(r->liveTable.size()), e.count);
    EXPECT_EQ(r->particles.back().index, e.count - 1);
    EXPECT_FLOAT_EQ(r->inverseDuration, 1.0f / r->duration);
    EXPECT_EQ(r->system->Section(0).zBias, e.zBias);
    EXPECT_EQ(r->system->Flags() & 0xFFu, e.flags & 0xFFu) << std::hex << r->system->Flags();
  }
  // The refused "CROSS" reaction and the missing template: no system, both traces each.
  for (int i : {5, 6}) {
    EXPECT_EQ(fx.GetReaction(i)->system, nullptr);
    EXPECT_TRUE(fx.GetReaction(i)->particles.empty());
  }
  const std::string errors = Errors();
  EXPECT_NE(errors.find("Could not create 16-particle system using MTS:NOSUCH.MTS or BMP: with flags 0x00000008"),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("Could not create 32-particle system using MTS: or BMP: with flags 0x00000005"),
            std::string::npos)
      << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 4) << errors;
  EXPECT_EQ(errors.find("TOLK Error: ") != std::string::npos, true);

  // Post takes every system out of the scene and gives its hooks back.
  fx.Post();
  EXPECT_EQ(scene_->particleSystems.Count(), 0);
  EXPECT_EQ(scene_->particleHooks, nullptr);
}

TEST_F(SpecialFXParticlesTest, DetailLevelZeroAndNoRaceGrooveMakeNothing) {
  Create(0, false);
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(Errors(), "");
  for (int i = 0; i < GetSpecialFX().GetReactionCount(); ++i) EXPECT_EQ(GetSpecialFX().GetReaction(i)->count, 0);
}

TEST_F(SpecialFXParticlesTest, WithoutGraphicsEveryCreationFails) {
  EngineCore::ReleaseDevice();
  EngineCore::Shutdown();
  ASSERT_EQ(EngineCore::Init(nullptr, 0, 0, EngineCore::kInitNoGraphics), 0);
  Create(4, true);
  EXPECT_TRUE(Names().empty());
  const std::string errors = Errors();
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 2 * 7) << errors;
  EXPECT_NE(errors.find("TOLK Error: No graphics device"), std::string::npos) << errors;
}

}  // namespace

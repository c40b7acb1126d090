// A SpecialFX session on the recording device with a terrain table given as text and a
// context the test steers (clock, replay, level, camera, cars, flat ground at y = 0).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dynamics/hat_tree.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/particle/particle_system.h"
#include "engine/gfx/scene/scene.h"
#include "player/plrfile.h"
#include "presentation/specialfx.h"
#include "shell/random.h"

namespace effects_test {

// Fixed time readings, so the presentation tables are the same in every run.
class FixedRandomSource : public RandomSource {
 public:
  uint32_t TickCount() override { return 4711; }
  uint64_t TimeStampCounter() override { return 0x12345678ull; }
};

// The tests write the fields directly and the overrides hand them back on the next call, so a
// change to the clock, camera or rain shows in whichever update asks next.
class FakeContext : public EffectsContext {
 public:
  EffectsSettings settings;
  double now = 10.0;
  float step = 0.02f;
  bool playingBack = false;
  int direction = 1;
  bool paused = false;
  bool clamped = true;
  long tick = 0;
  float rain = 0.0f;
  Vec3f cameraPosition, cameraVelocity;
  int viewed = 0;
  struct Car {
    Vec3f point;
    int slot;
  };
  std::vector<Car> cars;
  // When false, FindGround returns a default EffectsGround with no polygon set.
  bool ground = true;  // flat ground at y = 0 everywhere
  HatPoly polygon;

  EffectsSettings Settings() override { return settings; }
  double Now() override { return now; }
  float FrameStep() override { return step; }
  bool IsPlayingBack() override { return playingBack; }
  int ReplayDirection() override { return direction; }
  bool IsPaused() override { return paused; }
  bool IsTapeClamped() override { return clamped; }
  long PhysicsTick() override { return tick; }
  float RainAmount() override { return rain; }
  bool Camera(Vec3f* position, Vec3f* velocity) override {
    *position = cameraPosition;
    *velocity = cameraVelocity;
    return true;
  }
  int ViewedSlot() override { return viewed; }
  int CarCount() override { return static_cast<int>(cars.size()); }
  // The index isn't checked: i must lie in 0 to CarCount() - 1.
  bool CarFlowPoint(int i, Vec3f* point, int* slot) override {
    *point = cars[static_cast<size_t>(i)].point;
    *slot = cars[static_cast<size_t>(i)].slot;
    return true;
  }
  // The point is ignored, so one polygon answers for every place; the other members of the result
  // keep their defaults.
  EffectsGround FindGround(const Vec3f&, float, const HatPoly*) override {
    EffectsGround g;
    if (ground) g.polygon = &polygon;
    return g;
  }
};

class EffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(EngineCore::Init(nullptr, 0, 0, 0), 0);
    ASSERT_EQ(EngineCore::BuildAdapterList(0), 1);
    ASSERT_EQ(EngineCore::SelectDisplayMode(0, 640, 480, 6, 60, 1, 0), 0);
    // The source goes in before Seed, so that seeding draws on the fixed readings.
    GetRandom().SetSource(&source_);
    GetRandom().Seed();
    GetSpecialFX().SetContext(&context_);
  }
  void TearDown() override {
    // Post runs while the context, scene and device still exist. The context and random source are
    // then detached, because both are members of this fixture and die with it.
    GetSpecialFX().Post();
    GetSpecialFX().SetContext(nullptr);
    GetRandom().SetSource(nullptr);
    GetPlayerFile().graphics.specialFX.Reset();
    GetPlayerFile().graphics.raceGroove.Reset();
    // Released by hand: left to the member's destructor, the scene would outlive the device and
    // the engine shutdown.
    scene_.reset();
    EngineCore::ReleaseDevice();
    EngineCore::Shutdown();
  }
  // Reads the table and makes its systems at a "Special FX" level.
  void Create(const char* terrain, int specialFx = 4) {
    // The level is set in both the player file and the context's settings, so the two agree while
    // the systems are made.
    GetPlayerFile().graphics.specialFX.Set(specialFx);
    GetPlayerFile().graphics.raceGroove.Set(true);
    context_.settings.specialFx = specialFx;
    SpecialFX& fx = GetSpecialFX();
    // Order matters: the table is read first, the systems are made from it, and the reactions are
    // cached last.
    fx.GetTerrainMaterials().ReadText(terrain);
    fx.CreateParticleSystems(scene_.get());
    fx.CacheReactions();
    fx.SetContext(&context_);
  }
  static TerrainReaction* Reaction(int index) { return GetSpecialFX().GetReaction(index); }
  static const TerrainMaterial* Material(int index) { return GetSpecialFX().GetTerrainMaterial(index); }
  // The engine colour, position and scale of a reaction's particle.
  static uint32_t Colour(const TerrainReaction& r, int i) { return r.system->GetParticle(i)->colour; }
  // Here i is the particle's own index, as in ParticleState::index or a liveTable entry, not its
  // place among the live ones.
  static Vec3f Position(const TerrainReaction& r, int i) {
    Vec3f p;
    r.system->GetParticle(i)->transform.GetPosition(&p);
    return p;
  }
  static Vec3f Scale(const TerrainReaction& r, int i) {
    Vec3f s;
    r.system->GetParticle(i)->transform.GetScale(&s);
    return s;
  }
  // Vertex j of a live vertex-buffer particle.
  static const ParticleDeviceVertex& Vertex(const TerrainReaction& r, int i, int j) {
    const ParticleSection& s = r.system->Section(0);
    // Vertices lie in blocks by slot: with 4 per particle, slot 3 and j = 2 give element 3 * 4 + 2
    // = 14. Nothing is locked here, so s.locked must already be filled.
    return s.locked[static_cast<size_t>(r.system->GetParticle(i)->slot) * s.VertexCount() + static_cast<size_t>(j)];
  }

  FixedRandomSource source_;
  FakeContext context_;
  // Built with the fixture, hence before SetUp starts the engine.
  std::unique_ptr<Scene> scene_ = std::make_unique<Scene>();
};

}  // namespace effects_test

// The effects: SpecialFX::Update with every pool full (8 reactions of 512 particles), rain at
// 1.0 and 50 trees in range (target at most 1.5 ms a frame), and the emitters of 11 cars x 4
// wheels on one physics tick (target at most 20 us).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "dynamics/hat_tree.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/scene/scene.h"
#include "player/plrfile.h"
#include "presentation/specialfx.h"

namespace {

// Builds a small effects world without a running game: a context with fixed answers, an engine in
// a 640x480 mode, the reactions defined by this text, and 50 trees. Bench's constructor hands the
// context to the shared SpecialFX object and creates the particle systems. One benchmark then
// updates pools filled beforehand, the other calls the emitters directly. Each builds its own
// Bench and has to check Ok() first, because set-up stops early when the engine fails.
constexpr char kTerrain[] =
    "[FEEDBACK]\nMATERIALS=ROAD\nDRY=1.0\n"
    "REACTION=DUST MAX=512 GROWTH=(1,1,1) ASDENVELOPE=(0.5,1,2)\n"
    "REACTION=TIRESMOKE MAX=512 GROWTH=(1,1,1) ASDENVELOPE=(0.5,1,2)\n"
    "REACTION=SPRAY MAX=512 GROWTH=(1,1,1) GROWTHVEL=(0.1,0.1,0.1)\n"
    "REACTION=SKID MAX=512 PARTICLE=PLANE,DEFORMABLE\n"
    "REACTION=WETSKID MAX=512 DURATION=5 PARTICLE=PLANE,DEFORMABLE\n"
    "\n[LOOSE]\n"
    "REACTION=SPARK MAX=512 DURATION=100 PARTICLE=PLANE,DEFORMABLE\n"
    "REACTION=RAIN MAX=512 PARTICLE=PLANE,DEFORMABLE\n"
    "REACTION=WHITESMOKE MAX=512 GROWTH=(1,1,1) ASDENVELOPE=(0.5,1,2)\n"
    "\n";

// Stands in for the game's state. The benchmarks advance only now; tick stays 0 and the other
// answers are constant.
class BenchContext : public EffectsContext {
 public:
  EffectsSettings Settings() override {
    EffectsSettings s;
    s.specialFx = 4;
    s.tireEmitterFlow = true;
    s.smokeFlow = true;
    s.rainsprayFlow = 3;
    s.sparkFlow = 3;
    return s;
  }
  double Now() override { return now; }
  float FrameStep() override { return 0.01f; }
  bool IsPlayingBack() override { return false; }
  int ReplayDirection() override { return 1; }
  bool IsPaused() override { return false; }
  bool IsTapeClamped() override { return true; }
  long PhysicsTick() override { return tick; }
  float RainAmount() override { return 1.0f; }
  bool Camera(Vec3f* position, Vec3f* velocity) override {
    *position = Vec3f(0, 2, 0);
    *velocity = Vec3f(30, 0, 0);
    return true;
  }
  int ViewedSlot() override { return 0; }
  int CarCount() override { return 11; }
  // Spreads the cars 6 apart in x over three z lanes: car 0 is at (-30, 0.6, 0), car 10 at (30,
  // 0.6, 4).
  bool CarFlowPoint(int i, Vec3f* point, int* slot) override {
    *point = Vec3f(static_cast<float>(i) * 6.0f - 30.0f, 0.6f, static_cast<float>(i % 3) * 4.0f);
    *slot = i;
    return true;
  }
  EffectsGround FindGround(const Vec3f&, float, const HatPoly*) override {
    EffectsGround g;
    g.polygon = &polygon;
    return g;
  }
  double now = 10.0;
  long tick = 0;
  HatPoly polygon;
};

// An engine with the recording device, a scene holding the reactions' systems and 50 trees;
// everything stays alive while the benchmark runs.
class Bench {
 public:
  Bench() {
    // The chain stops at the first step that fails, so no display mode is selected without an
    // adapter.
    ok_ = EngineCore::Init(nullptr, 0, 0, 0) == 0 && EngineCore::BuildAdapterList(0) >= 1 &&
          EngineCore::SelectDisplayMode(0, 640, 480, 6, 60, 1, 0) == 0;
    if (!ok_) return;
    GetPlayerFile().graphics.specialFX.Set(4);
    SpecialFX& fx = GetSpecialFX();
    // SpecialFX gets the address of a member, so the destructor has to clear it before this object
    // goes.
    fx.SetContext(&context);
    fx.GetTerrainMaterials().ReadText(kTerrain);
    fx.CreateParticleSystems(scene_.get());
    fx.CacheReactions();
    for (int i = 0; i < 50; ++i) {
      auto tree = std::make_unique<Instance>();
      Mesh* mesh = new Mesh;
      mesh->sections.resize(1);
      for (int v = 0; v < 40; ++v) {
        MeshVertex vertex;
        // Four vertices to a row, each 0.25 higher than the last: vertex 39 lies at x = 1.5, y =
        // 9.75.
        vertex.position = Vec3f(static_cast<float>(v % 4) - 1.5f, static_cast<float>(v) * 0.25f, 0.0f);
        mesh->sections[0].vertices.push_back(vertex);
      }
      tree->AdoptMesh(mesh);
      // The trees stand in a line at z = 20; the last, at x = 49, is about 53 from the viewpoint
      // SwayTrees passes.
      tree->SetPosition(static_cast<float>(i), 0.0f, 20.0f);
      TreeRecord record;
      SpecialFX::MakeTreeRecord(tree.get(), &record);
      trees_.push_back(std::move(record));
      instances_.push_back(std::move(tree));
    }
  }
  // Records go before the instances they were made from, and SpecialFX is finished with while the
  // scene still exists. The scene is reset by hand because members are destroyed after this body,
  // which would be after the device's release.
  ~Bench() {
    trees_.clear();
    instances_.clear();
    GetSpecialFX().Post();
    GetSpecialFX().SetContext(nullptr);
    GetPlayerFile().graphics.specialFX.Reset();
    scene_.reset();
    EngineCore::ReleaseDevice();
    EngineCore::Shutdown();
  }
  bool Ok() const { return ok_; }
  // Every pool full of live particles that stay alive.
  void Fill() {
    SpecialFX& fx = GetSpecialFX();
    for (int i = 0; i < fx.GetReactionCount(); ++i) {
      TerrainReaction& r = *fx.GetReaction(i);
      for (size_t n = 0; n < r.particles.size(); ++n) {
        ParticleState* p = r.NextParticle();
        // Birth at 0 and death at 1e9 enclose the context's clock, which starts at 10, so nothing
        // expires during the run.
        p->birth = 0.0;
        p->death = 1e9;
        // Lays the particles out 64 to a row: number 130 goes to x = 2, z = 2, and 512 of them
        // make 8 rows.
        p->position = Vec3f(static_cast<float>(n % 64), 1.0f, static_cast<float>(n / 64));
        p->velocity = Vec3f(0.1f, 1.0f, 0.0f);
        p->flow = 10;
        p->planeDistance = -1e30f;
        p->endAlpha[0] = p->endAlpha[1] = 200.0f;
      }
    }
  }
  // The trees within range: what Update does for each.
  void SwayTrees(float step) {
    for (TreeRecord& t : trees_) SpecialFX::UpdateTree(t, step, Vec3f(0, 2, 0), 430.0f, 1.0f);
  }

  BenchContext context;

 private:
  bool ok_ = false;
  std::unique_ptr<Scene> scene_ = std::make_unique<Scene>();
  std::vector<std::unique_ptr<Instance>> instances_;
  std::vector<TreeRecord> trees_;
};

void BM_EffectsUpdateFullPools(benchmark::State& state) {
  Bench bench;
  if (!bench.Ok()) {
    state.SkipWithError("no engine");
    return;
  }
  bench.Fill();
  for (auto _ : state) {
    GetSpecialFX().Update();
    bench.SwayTrees(0.01f);
    // Time moves on every pass but hardly ages the particles: a million iterations add one second.
    bench.context.now += 1e-6;
  }
}
BENCHMARK(BM_EffectsUpdateFullPools)->Unit(benchmark::kMicrosecond);

// Each iteration makes 99 emitter calls: surface and skid for each of 44 wheels, plus smoke for
// each of 11 cars. The effect strengths are set once, outside the timed loop.
void BM_EffectsEmittersOfElevenCars(benchmark::State& state) {
  Bench bench;
  if (!bench.Ok()) {
    state.SkipWithError("no engine");
    return;
  }
  SpecialFX& fx = GetSpecialFX();
  const TerrainMaterial* road = fx.GetTerrainMaterial(0);
  WheelEffects wheels[11][4];
  SkidEffects skids[11][4];
  SmokeEffects smoke[11];
  for (int c = 0; c < 11; ++c) {
    smoke[c].whiteSmoke = 0.5f;
    for (int w = 0; w < 4; ++w) {
      wheels[c][w].tireSmoke = wheels[c][w].dust = wheels[c][w].spray = 0.5f;
      skids[c][w].skid = skids[c][w].wetSkid = 0.5f;
    }
  }
  double time = 10.0;
  for (auto _ : state) {
    time += 0.2;  // every emission passes its spacing
    bench.context.now = time;
    for (int c = 0; c < 11; ++c) {
      // The cars advance in x with the clock, 0.2 an iteration, so successive emissions start from
      // new places.
      const Vec3f car(static_cast<float>(c) * 6.0f + static_cast<float>(time), 0.0f, 0.0f);
      for (int w = 0; w < 4; ++w) {
        // Bit 0 of the wheel index picks the side and bit 1 the axle: wheel 3 sits at (1, 0, 2.5)
        // from the car.
        const Vec3f wheel = car + Vec3f(static_cast<float>(w & 1), 0.0f, static_cast<float>(w >> 1) * 2.5f);
        fx.EmitSurfaceReactions(road, wheels[c][w], time, wheel, Vec3f(40, 0, 0), nullptr, c);
        fx.EmitSkidMarks(road, skids[c][w], wheel, Vec3f(0, 1, 0));
      }
      fx.EmitVehicleSmoke(smoke[c], time, car, Vec3f(40, 0, 0), c);
    }
  }
}
BENCHMARK(BM_EffectsEmittersOfElevenCars)->Unit(benchmark::kMicrosecond);

}  // namespace

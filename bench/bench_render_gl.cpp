// Drawing the demo oval's view at 640x480 on the OpenGL back end (Mesa llvmpipe under the
// offscreen driver), against a reference that draws the same visible triangles with the
// same textures in one state set-up and one draw per texture. Both are timed between two
// waits for the device to finish. The figure to watch is the ratio of the two medians
// (the engine's draw should cost at most 1.5 times the reference).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/bench_reference_draw.h"
#include "bench/bench_render_world.h"
#include "engine/gfx/render/render_lists.h"
#include "engine/gfx/render/render_walk.h"
#include "platform/gpu/gl/gl_backend.h"
#include "platform/gpu/gpu.h"

namespace {

struct GlWorld : benchengine::Setup {
  benchtrack::RenderBenchWorld& world;
  GraphicsDevice& device = GraphicsDevice::Global();
  benchref::ReferenceDraw reference{device};
  bool ok = false;

  explicit GlWorld(benchtrack::RenderBenchWorld& w) : world(w) {
    if (!world.ok || !world.gl) return;
    DrawScene(device, *world.track->scene);  // every texture resident, every program built
    ok = reference.Build(*world.track->scene, *world.track->view);
  }
  static GlWorld& Get() { return benchtrack::RenderBenchWorld::Get().Part<GlWorld>(); }
  void DrawReference() { reference.Draw(*world.track->scene, *world.track->view); }
};

template <typename Draw>
void TimeDraws(benchmark::State& state, GlWorld& w, Draw draw) {
  for (auto _ : state) {
    gpu::FinishGl(w.device.Device());
    const auto start = std::chrono::steady_clock::now();
    draw();
    gpu::FinishGl(w.device.Device());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

void BM_SceneDrawGlDemoTrack(benchmark::State& state) {
  GlWorld& w = GlWorld::Get();
  if (!w.ok) {
    state.SkipWithError("no OpenGL device or the demo track did not load");
    return;
  }
  TimeDraws(state, w, [&] { DrawScene(w.device, *w.world.track->scene); });
  state.counters["sections"] = RenderListsOf(*w.world.track->scene).FiledCount();
}
BENCHMARK(BM_SceneDrawGlDemoTrack)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SceneDrawGlReference(benchmark::State& state) {
  GlWorld& w = GlWorld::Get();
  if (!w.ok) {
    state.SkipWithError("no OpenGL device or the demo track did not load");
    return;
  }
  TimeDraws(state, w, [&] { w.DrawReference(); });
  state.counters["draws"] = static_cast<double>(w.reference.batches.size());
}
BENCHMARK(BM_SceneDrawGlReference)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

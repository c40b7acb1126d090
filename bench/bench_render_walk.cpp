// One view's walk and render-list filing for the demo oval, on the recording device (no
// drawing): the time the scene walk costs each frame. The figure to watch is the median.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/bench_render_world.h"
#include "engine/gfx/device/display_settings.h"
#include "engine/gfx/render/render_lists.h"
#include "engine/gfx/render/render_walk.h"
#include "platform/gpu/gpu.h"

namespace {

// The device the walk applies the view to: a recording one of its own, keeping no log.
struct RecordingDevice : benchengine::Setup {
  GraphicsDevice device;
  DisplayAdapterList adapters;
  bool ok = false;

  explicit RecordingDevice(benchtrack::RenderBenchWorld&) {
    device.SetSystemFactory([] {
      auto system = gpu::CreateRecordingSystem();
      system->Log().SetKeeping(false);
      return std::unique_ptr<gpu::System>(std::move(system));
    });
    ok = device.Init() == 0 && adapters.Build(device, 0) >= 1 &&
         adapters.SelectDisplayMode(device, 0, benchtrack::kBenchWidth, benchtrack::kBenchHeight, 7, 60, 1, 0) == 0;
  }
};

void BM_SceneWalkDemoTrack(benchmark::State& state) {
  benchtrack::RenderBenchWorld& w = benchtrack::RenderBenchWorld::Get();
  RecordingDevice& recording = w.Part<RecordingDevice>();
  if (!w.ok || !recording.ok) {
    state.SkipWithError("the demo track did not load");
    return;
  }
  Scene& scene = *w.track->scene;
  for (auto _ : state) {
    CollectView(scene, *w.track->view, recording.device);
    benchmark::DoNotOptimize(RenderListsOf(scene).FiledCount());
  }
  state.counters["sections"] = RenderListsOf(scene).FiledCount();
}
BENCHMARK(BM_SceneWalkDemoTrack)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

// One view's walk and render-list filing for the demo oval, on the recording device (no
// drawing): the time the scene walk costs each frame. The figure to watch is the median.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/gfx/render/tests/demo_track_scene.h"
#include "engine/gfx/device/display_settings.h"
#include "engine/gfx/render/render_lists.h"
#include "engine/gfx/render/render_walk.h"
#include "platform/gpu/gpu.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct WalkWorld {
  GraphicsDevice device;
  DisplayAdapterList adapters;
  benchtrack::DemoTrack track;
  bool ok = false;

  WalkWorld() {
    EngineCore::Init(nullptr, 0, 0, EngineCore::kInitNoGraphics);
    device.SetSystemFactory([] { return std::unique_ptr<gpu::System>(gpu::CreateRecordingSystem()); });
    if (device.Init() != 0 || adapters.Build(device, 0) < 1) return;
    if (adapters.SelectDisplayMode(device, 0, kWidth, kHeight, 7, 60, 1, 0) != 0) return;
    // The log would grow with every call of every iteration.
    if (auto* system = dynamic_cast<gpu::RecordingSystem*>(device.System())) system->Log().SetKeeping(false);
    ok = track.Load(device, kWidth, kHeight);
  }
  static WalkWorld& Get() {
    static WalkWorld world;
    return world;
  }
};

void BM_SceneWalkDemoTrack(benchmark::State& state) {
  WalkWorld& w = WalkWorld::Get();
  if (!w.ok) {
    state.SkipWithError("the demo track did not load");
    return;
  }
  for (auto _ : state) {
    CollectView(*w.track.scene, *w.track.view, w.device);
    benchmark::DoNotOptimize(RenderListsOf(*w.track.scene).FiledCount());
  }
  state.counters["sections"] = RenderListsOf(*w.track.scene).FiledCount();
}
BENCHMARK(BM_SceneWalkDemoTrack)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

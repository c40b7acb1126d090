// Loading the demo oval's scene with every phase (reading the file and its archive,
// meshes, textures, device buffers, groups) on the recording device, then unloading it.
// Files stay in the disk cache between iterations. The target: at most 1 s per load.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/bench_engine.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"

namespace {

void ProgressSink(int, float) {}

// The engine on the recording device at 1024x768 with the demo oval's folder searched.
struct SceneLoadEngine : benchengine::Setup {
  bool ok = false;

  SceneLoadEngine() {
    GraphicsDevice::Global().SetSystemFactory(nullptr);  // the recording device
    if (EngineCore::Init(nullptr, 0, 0, 0) != 0 || EngineCore::BuildAdapterList(0) < 1 ||
        EngineCore::SelectDisplayMode(0, 1024, 768, 7, 60, 1, 0) != 0) {
      return;
    }
    View::SetScreenSize(1024, 768);
    EngineCore::AddSearchPath(Folder().c_str());
    // The default shadow detail: bits 1, 2, 4 and 8 loaded, 16 not.
    EngineCore::SetLoadVisGroupMask(0xF, 1);
    EngineCore::SetLoadVisGroupMask(0x10, 0);
    EngineCore::SetSceneProgressCallback(ProgressSink);
    ok = true;
  }
  ~SceneLoadEngine() override {
    EngineCore::SetSceneProgressCallback(nullptr);
    EngineCore::SetLoadVisGroupMask(0xFFFFFFFFu, 1);
    EngineCore::ReleaseDevice();
    EngineCore::Shutdown();
  }

  static std::string Folder() { return std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval"; }
};

void BM_DemoTrackLoadScene(benchmark::State& state) {
  if (!benchengine::Use<SceneLoadEngine>().ok) {
    state.SkipWithError("no recording device");
    return;
  }
  const std::string file = SceneLoadEngine::Folder() + "/Oval.scn";
  for (auto _ : state) {
    Scene* scene = nullptr;
    if (EngineCore::LoadScene(&scene, file.c_str(), 0) != 0) {
      state.SkipWithError(EngineCore::LastErrorText());
      break;
    }
    state.PauseTiming();
    EngineCore::UnloadScene(scene);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DemoTrackLoadScene)->Unit(benchmark::kMillisecond);

}  // namespace

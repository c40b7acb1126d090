// Loading the demo oval's scene with every phase (reading the file and its archive,
// meshes, textures, device buffers, groups) on the recording device, then unloading it.
// Files stay in the disk cache between iterations. The target: at most 1 s per load.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"

namespace {

void ProgressSink(int, float) {}

void BM_DemoTrackLoadScene(benchmark::State& state) {
  if (EngineCore::Init(nullptr, 0, 0, 0) != 0 || EngineCore::BuildAdapterList(0) < 1 ||
      EngineCore::SelectDisplayMode(0, 1024, 768, 7, 60, 1, 0) != 0) {
    state.SkipWithError("no recording device");
    return;
  }
  View::SetScreenSize(1024, 768);
  const std::string folder = std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval";
  const std::string file = folder + "/Oval.scn";
  EngineCore::AddSearchPath(folder.c_str());
  // The default shadow detail: bits 1, 2, 4 and 8 loaded, 16 not.
  EngineCore::SetLoadVisGroupMask(0xF, 1);
  EngineCore::SetLoadVisGroupMask(0x10, 0);
  EngineCore::SetSceneProgressCallback(ProgressSink);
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
  EngineCore::SetSceneProgressCallback(nullptr);
  EngineCore::SetLoadVisGroupMask(0xFFFFFFFFu, 1);
  EngineCore::ReleaseDevice();
  EngineCore::Shutdown();
}
BENCHMARK(BM_DemoTrackLoadScene)->Unit(benchmark::kMillisecond);

}  // namespace

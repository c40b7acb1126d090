// One engine for the render benchmarks: the engine's graphics device on the OpenGL back end
// at 640x480 (Mesa llvmpipe under the offscreen driver) with the demo oval loaded.
#pragma once

#include <optional>

#include "bench/bench_engine.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/render/tests/demo_track_scene.h"
#include "engine/gfx/view/view.h"
#include "platform/gpu/gl/gl_backend.h"

namespace benchtrack {

inline constexpr int kBenchWidth = 640;
inline constexpr int kBenchHeight = 480;

class RenderBenchWorld : public benchengine::Setup {
 public:
  std::optional<DemoTrack> track;
  bool gl = false;
  bool ok = false;

  static RenderBenchWorld& Get() { return benchengine::Use<RenderBenchWorld>(); }

  RenderBenchWorld() {
    GraphicsDevice::Global().SetSystemFactory([] { return gpu::CreateGlSystem(); });
    track.emplace();
    if (EngineCore::Init(nullptr, 0, 0, 0) != 0 || EngineCore::BuildAdapterList(0) < 1) return;
    if (EngineCore::SelectDisplayMode(0, kBenchWidth, kBenchHeight, 7, 60, 1, 0) != 0) return;
    gl = gpu::IsGlDevice(GraphicsDevice::Global().Device());
    View::SetScreenSize(kBenchWidth, kBenchHeight);
    EngineCore::SetLoadVisGroupMask(0x10, 0);  // the default shadow detail
    ok = track->Load();
  }
  // What the benchmarks built over the world, then the scene, the device and the engine.
  ~RenderBenchWorld() override {
    parts_.Clear();
    track.reset();
    EngineCore::SetLoadVisGroupMask(0xFFFFFFFFu, 1);
    EngineCore::ReleaseDevice();
    EngineCore::Shutdown();
    GraphicsDevice::Global().SetSystemFactory(nullptr);
  }

  template <typename P>
  P& Part() {
    return parts_.Get<P>(*this);
  }

 private:
  benchengine::Parts<RenderBenchWorld> parts_;
};

}  // namespace benchtrack

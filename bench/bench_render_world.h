// One engine for the render benchmarks: the engine's graphics device on the OpenGL back end
// at 640x480 (Mesa llvmpipe under the offscreen driver) with the demo oval loaded.
#pragma once

#include "engine/core/engine_core.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/render/tests/demo_track_scene.h"
#include "engine/gfx/view/view.h"
#include "platform/gpu/gl/gl_backend.h"

namespace benchtrack {

inline constexpr int kBenchWidth = 640;
inline constexpr int kBenchHeight = 480;

struct RenderBenchWorld {
  DemoTrack track;
  bool gl = false;
  bool ok = false;

  static RenderBenchWorld& Get() {
    static RenderBenchWorld world;
    return world;
  }

 private:
  RenderBenchWorld() {
    GraphicsDevice::Global().SetSystemFactory([] { return gpu::CreateGlSystem(); });
    if (EngineCore::Init(nullptr, 0, 0, 0) != 0 || EngineCore::BuildAdapterList(0) < 1) return;
    if (EngineCore::SelectDisplayMode(0, kBenchWidth, kBenchHeight, 7, 60, 1, 0) != 0) return;
    gl = gpu::IsGlDevice(GraphicsDevice::Global().Device());
    View::SetScreenSize(kBenchWidth, kBenchHeight);
    EngineCore::SetLoadVisGroupMask(0x10, 0);  // the default shadow detail
    ok = track.Load();
  }
};

}  // namespace benchtrack

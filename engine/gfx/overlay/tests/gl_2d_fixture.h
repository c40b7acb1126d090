// The engine's graphics device on the OpenGL back end at a small back-buffer size, with
// textures attached and the 2D layer's screen size set, for the golden-image tests of
// overlay polygons, fonts, the message log and the frame-rate read-out.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/display_settings.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/overlay/tests/golden_frame.h"
#include "engine/gfx/texture/texture_device.h"
#include "engine/gfx/view/view.h"
#include "platform/gpu/gl/tests/gl_test_support.h"
#include "platform/gpu/gpu.h"

struct Gl2DFixture {
  GraphicsDevice device;
  DisplayAdapterList adapters;
  bool ok = false;
  int width, height;

  // A windowed 32-bit device of width x height; `initFlags` start the engine (screen span).
  Gl2DFixture(int w, int h, uint32_t initFlags = 0) : width(w), height(h) {
    EngineCore::Init(nullptr, 0, 0, initFlags);
    device.SetSystemFactory([] { return gpu::CreateGlSystem(); });
    if (device.Init() != 0 || adapters.Build(device, 0) < 1) return;
    // The GL driver stays loaded, so that the leak checker can name what it leaves.
    gltest::PinLoadedLibraries();
    ok = device.CreateDevice(adapters.GetAdapter(0), nullptr, w, h, 7, request_flags::kWindowed, 0) == 0;
    if (!ok) return;
    TextureDevice::Global().Attach(&device);
    View::SetScreenSize(w, h);
  }
  ~Gl2DFixture() {
    EngineCore::ReleaseAllFonts();
    TextureDevice::Global().Attach(&GraphicsDevice::Global());
    device.Shutdown();
    EngineCore::Shutdown();
  }

  // Clears the back buffer to a colour (0xAARRGGBB).
  void Clear(uint32_t colour) {
    device.BeginScene(1);
    device.Device()->Clear(0, nullptr, gpu::kClearTarget | gpu::kClearDepth, colour, 1.0f, 0);
    device.EndScene(1);
  }

  golden::Frame Frame() {
    golden::Frame f;
    EXPECT_EQ(gpu::ReadGlBackBuffer(device.Device(), &f.pixels, &f.width, &f.height), gpu::kOk);
    return f;
  }
  uint32_t Pixel(const golden::Frame& f, int x, int y) const { return f.pixels[size_t(y) * f.width + size_t(x)] & 0xFFFFFF; }
};

// A graphics device on the recording back end, a scene stand-in and texture frames for
// the device tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/gfx/device/display_settings.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/timer/tests/fake_tick_clock.h"
#include "platform/gpu/gpu.h"


struct DeviceFixture {
  FakeTickClock clock;  // the fade timer's clock (outlives the device)
  gpu::RecordingSystem* system = nullptr;  // owned by the device
  GraphicsDevice device;
  DisplayAdapterList adapters;

  explicit DeviceFixture(std::vector<gpu::RecordingAdapter> list = {}) {
    device.SetSystemFactory([this, list]() {
      auto s = gpu::CreateRecordingSystem(list);
      system = s.get();
      return std::unique_ptr<gpu::System>(std::move(s));
    });
    device.SetFadeClock(clock);
    device.SetSleep([this](double s) { clock.Advance(s); });
    device.Init();
  }

  // Lists the adapters and makes the device for a mode of adapter 0 (16-bit windowed by
  // default): 0 or -1.
  int Create(int width = 640, int height = 480, int format = 6, uint32_t flags = 1) {
    adapters.Build(device, 0);
    return adapters.SelectDisplayMode(device, 0, width, height, format, 60, flags, 0);
  }

  gpu::RecordingDevice* Rec() { return system->LastDevice(); }
  gpu::CallLog& Log() { return system->Log(); }
};

// A scene with a texture list and counters of what the device asked of it.
struct FakeScene : DeviceScene {
  std::vector<TextureFrame*> frames;
  int created = 0, released = 0, rebuilds = 0;
  std::vector<int> restored;
  int createResult = 0;
  std::function<void(GraphicsDevice&)> onRelease;

  void VisitTextureFrames(const std::function<bool(TextureFrame&)>& visit) override {
    for (TextureFrame* f : frames) {
      if (!visit(*f)) return;
    }
  }
  int CreateDeviceResources(GraphicsDevice&) override {
    ++created;
    return createResult;
  }
  void ReleaseDeviceResources(GraphicsDevice& d) override {
    ++released;
    if (onRelease) onRelease(d);
  }
  void MarkNeedsRebuild() override { ++rebuilds; }
  void RestoreAfterReset(int how) override { restored.push_back(how); }
};

// A frame with a system-memory texture of the given size and engine format.
inline TextureFrame MakeFrame(GraphicsDevice& device, uint32_t size, int format = 8,
                              uint32_t levels = 1) {
  TextureFrame f;
  f.width = f.height = size;
  f.format = format;
  f.levels = levels;
  const gpu::Format gf = format == 6 ? gpu::Format::kR5G6B5 : gpu::Format::kA8R8G8B8;
  device.Device()->CreateTexture(size, size, levels, 0, gf, gpu::Pool::kSystemMemory,
                                 &f.systemTexture);
  return f;
}

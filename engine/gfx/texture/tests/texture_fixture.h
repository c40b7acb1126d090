// A recording graphics device with textures attached to it, an engine core whose search
// path is a private folder, and helpers to put picture files there and read pixels back.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/tests/device_fixture.h"
#include "engine/gfx/texture/texture.h"
#include "engine/gfx/texture/texture_device.h"
#include "engine/util/tests/temp_folder.h"
#include "tools/lib/image_writer.h"

struct TextureFixture {
  DeviceFixture gfx;
  TempFolder folder;

  // A 32-bit windowed 640x480 device on the given adapters (the default one when empty).
  explicit TextureFixture(std::vector<gpu::RecordingAdapter> adapters = {}) : gfx(std::move(adapters)) {
    EngineCore::Init(nullptr, 0, 0, 0);
    gfx.Create(640, 480, 7);
    TextureDevice::Global().Attach(&gfx.device);
    EngineCore::AddSearchPath(folder.Path().c_str());
  }
  ~TextureFixture() {
    TextureDevice::Global().Attach(&GraphicsDevice::Global());
    EngineCore::SetTextureReduction(0);
    EngineCore::Shutdown();
  }

  // Writes a file into the search folder.
  void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen((folder / name).c_str(), "wb");
    if (f != nullptr) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    EngineCore::FlushFileCache();
  }

  gpu::RecordingDevice* Rec() { return gfx.Rec(); }
};

// The 32-bit pixel at x, y of a texture level through a lock (formats 7 and 8), or the
// 16-bit one (formats 3, 5, 6).
inline uint32_t LockedPixel(Texture& t, int level, int x, int y) {
  const uint8_t* bits = t.Lock(level, TextureDevice::kLockReadOnly);
  if (bits == nullptr) return 0xDEADBEEF;
  const bool four = t.BitsPerPixel() > 16;
  const uint8_t* p = bits + static_cast<ptrdiff_t>(y) * t.Pitch() + x * (four ? 4 : 2);
  const uint32_t v = four ? (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24)
                          : (uint32_t(p[0]) | uint32_t(p[1]) << 8);
  t.Unlock(level);
  return v;
}

inline uint32_t Pixel(Texture& t, int x, int y) {
  uint32_t c = 0xDEADBEEF;
  t.ReadPixel(x, y, &c);
  return c;
}

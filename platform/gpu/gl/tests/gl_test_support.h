// Helpers shared by the OpenGL back end's tests: a system and device on the hidden window
// (or a window of the window layer), screen-space quads, textures from bytes and
// read-backs of the back buffer.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/gpu.h"

namespace gltest {

// Keeps every library loaded now (the GL driver among them) loaded for good. The driver
// is unloaded when the last context goes, and the leak checker of the sanitizer build can
// then neither name it nor apply its suppressions to what it leaves behind.
inline void PinLoadedLibraries() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

struct GlDeviceFixture {
  std::unique_ptr<gpu::System> system;
  std::unique_ptr<gpu::Device> device;
  gpu::PresentParams params;

  // Makes the system and a windowed device of the given back buffer; false (with a test
  // failure) when either cannot be made.
  bool MakeSystem() {
    std::string error;
    system = gpu::CreateGlSystem(&error);
    EXPECT_NE(system, nullptr) << error;
    if (!system) return false;
    PinLoadedLibraries();
    return true;
  }
  bool Make(uint32_t width, uint32_t height, gpu::Format format = gpu::Format::kX8R8G8B8,
            uint32_t samples = 0, void* window = nullptr, bool autoDepth = true) {
    if (!MakeSystem()) return false;
    params = gpu::PresentParams{};
    params.width = width;
    params.height = height;
    params.format = format;
    params.multisample = samples;
    params.windowed = true;
    params.window = window;
    params.autoDepthStencil = autoDepth;
    params.depthFormat = gpu::Format::kD24X8;
    params.interval = gpu::kIntervalImmediate;
    const gpu::Result r = system->CreateDevice(0, window, gpu::kBehaviourHardwareVertices, &params, &device);
    EXPECT_EQ(r, gpu::kOk);
    return r == gpu::kOk && device != nullptr;
  }
  ~GlDeviceFixture() {
    device.reset();  // the device goes before its system
    system.reset();
  }
};

// One vertex of the 28-byte screen format: x, y, z, rhw, colour, u, v.
struct ScreenVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(ScreenVertex) == 28);
constexpr uint32_t kScreenFormat = 0x144;

inline std::vector<uint32_t> ReadBack(gpu::Device* d, uint32_t* w = nullptr, uint32_t* h = nullptr) {
  std::vector<uint32_t> px;
  uint32_t width = 0, height = 0;
  EXPECT_EQ(gpu::ReadGlBackBuffer(d, &px, &width, &height), gpu::kOk);
  if (w) *w = width;
  if (h) *h = height;
  return px;
}

// A surface's bytes, rows top first and tightly packed, the way screenshots are taken:
// copied into an image surface of the same format, which is then locked.
inline std::vector<uint8_t> ReadSurface(gpu::Device* d, gpu::SurfaceHandle s) {
  gpu::SurfaceDesc desc;
  gpu::SurfaceHandle image;
  EXPECT_EQ(d->DescribeSurface(s, &desc), gpu::kOk);
  EXPECT_EQ(d->CreateImageSurface(desc.width, desc.height, desc.format, &image), gpu::kOk);
  EXPECT_EQ(d->CopyRects(s, nullptr, 0, image, nullptr), gpu::kOk);
  gpu::LockedRect lr;
  std::vector<uint8_t> out;
  if (d->LockSurface(image, nullptr, gpu::kLockReadOnly, &lr) == gpu::kOk) {
    const uint32_t row = gpu::FormatRowBytes(desc.format, desc.width);
    for (uint32_t y = 0; y < desc.height; ++y) {
      const uint8_t* p = static_cast<uint8_t*>(lr.bits) + size_t(y) * lr.pitch;
      out.insert(out.end(), p, p + row);
    }
    EXPECT_EQ(d->UnlockSurface(image), gpu::kOk);
  }
  EXPECT_EQ(d->ReleaseSurface(image), gpu::kOk);
  return out;
}

// Draws vertices from a fresh buffer with the current states.
inline void DrawVertices(gpu::Device* d, const std::vector<ScreenVertex>& v,
                         gpu::Primitive type = gpu::Primitive::kTriangleList,
                         uint32_t input = kScreenFormat) {
  gpu::VertexBufferHandle vb;
  ASSERT_EQ(d->CreateVertexBuffer(uint32_t(v.size() * sizeof(ScreenVertex)), gpu::kUsageWriteOnly,
                                  kScreenFormat, gpu::Pool::kDefault, &vb),
            gpu::kOk);
  void* p = nullptr;
  ASSERT_EQ(d->LockVertexBuffer(vb, 0, 0, 0, &p), gpu::kOk);
  std::memcpy(p, v.data(), v.size() * sizeof(ScreenVertex));
  ASSERT_EQ(d->UnlockVertexBuffer(vb), gpu::kOk);
  ASSERT_EQ(d->SetStreamSource(0, vb, sizeof(ScreenVertex)), gpu::kOk);
  ASSERT_EQ(d->SetVertexInput(input), gpu::kOk);
  const uint32_t n = type == gpu::Primitive::kTriangleList ? uint32_t(v.size() / 3)
                                                           : uint32_t(v.size() - 2);
  ASSERT_EQ(d->BeginScene(), gpu::kOk);
  EXPECT_EQ(d->DrawPrimitive(type, 0, n), gpu::kOk);
  ASSERT_EQ(d->EndScene(), gpu::kOk);
  ASSERT_EQ(d->SetStreamSource(0, gpu::VertexBufferHandle{}, 0), gpu::kOk);
  ASSERT_EQ(d->ReleaseVertexBuffer(vb), gpu::kOk);
}

// Two triangles covering (x0, y0)-(x1, y1) in screen pixels with texture coordinates
// (0, 0)-(1, 1) from the top left.
inline std::vector<ScreenVertex> Quad(float x0, float y0, float x1, float y1,
                                      uint32_t color = 0xFFFFFFFF) {
  const ScreenVertex a{x0, y0, 0.5f, 1.0f, color, 0.0f, 0.0f};
  const ScreenVertex b{x1, y0, 0.5f, 1.0f, color, 1.0f, 0.0f};
  const ScreenVertex c{x1, y1, 0.5f, 1.0f, color, 1.0f, 1.0f};
  const ScreenVertex e{x0, y1, 0.5f, 1.0f, color, 0.0f, 1.0f};
  return {a, b, c, a, c, e};
}

// A default-pool texture filled from `bytes` (rows top first, tightly packed) through a
// system-memory texture, the way the engine makes its textures resident.
inline gpu::TextureHandle MakeTexture(gpu::Device* d, gpu::Format f, uint32_t w, uint32_t h,
                                      const std::vector<uint8_t>& bytes, uint32_t usage = 0) {
  gpu::TextureHandle sys, tex;
  EXPECT_EQ(d->CreateTexture(w, h, 1, 0, f, gpu::Pool::kSystemMemory, &sys), gpu::kOk);
  gpu::LockedRect lr;
  EXPECT_EQ(d->LockTexture(sys, 0, nullptr, 0, &lr), gpu::kOk);
  const uint32_t row = gpu::FormatRowBytes(f, w);
  const uint32_t rows = gpu::IsBlockCompressed(f) ? (h + 3) / 4 : h;
  for (uint32_t y = 0; y < rows; ++y) {
    std::memcpy(static_cast<uint8_t*>(lr.bits) + size_t(y) * lr.pitch, bytes.data() + size_t(y) * row, row);
  }
  EXPECT_EQ(d->UnlockTexture(sys, 0), gpu::kOk);
  EXPECT_EQ(d->CreateTexture(w, h, 1, usage, f, gpu::Pool::kDefault, &tex), gpu::kOk);
  EXPECT_EQ(d->UpdateTexture(sys, tex), gpu::kOk);
  EXPECT_EQ(d->ReleaseTexture(sys), gpu::kOk);
  return tex;
}

// An A8R8G8B8 render texture and the surface of its level 0, which targets it.
inline gpu::SurfaceHandle MakeRenderTexture(gpu::Device* d, uint32_t w, uint32_t h, gpu::TextureHandle* t) {
  gpu::SurfaceHandle level;
  EXPECT_EQ(d->CreateTexture(w, h, 1, gpu::kUsageRenderTarget, gpu::Format::kA8R8G8B8, gpu::Pool::kDefault, t),
            gpu::kOk);
  EXPECT_EQ(d->GetTextureLevel(*t, 0, &level), gpu::kOk);
  return level;
}

// Stage 0 samples `t` with point filtering and passes the texel on unchanged.
inline void UseTexturePoint(gpu::Device* d, gpu::TextureHandle t) {
  using gpu::StageState;
  d->SetTexture(0, t);
  d->SetStageState(0, StageState::kColorOp, gpu::kOpSelectArg1);
  d->SetStageState(0, StageState::kColorArg1, gpu::kArgTexture);
  d->SetStageState(0, StageState::kAlphaOp, gpu::kOpSelectArg1);
  d->SetStageState(0, StageState::kAlphaArg1, gpu::kArgTexture);
  d->SetStageState(0, StageState::kMinFilter, gpu::kFilterPoint);
  d->SetStageState(0, StageState::kMagFilter, gpu::kFilterPoint);
  d->SetStageState(0, StageState::kMipFilter, gpu::kFilterNone);
  d->SetStageState(0, StageState::kAddressU, gpu::kAddressClamp);
  d->SetStageState(0, StageState::kAddressV, gpu::kAddressClamp);
}

// Stage 0 passes the vertex colour on; no texture.
inline void UseVertexColor(gpu::Device* d) {
  using gpu::StageState;
  d->SetTexture(0, gpu::TextureHandle{});
  d->SetStageState(0, StageState::kColorOp, gpu::kOpSelectArg1);
  d->SetStageState(0, StageState::kColorArg1, gpu::kArgDiffuse);
  d->SetStageState(0, StageState::kAlphaOp, gpu::kOpSelectArg1);
  d->SetStageState(0, StageState::kAlphaArg1, gpu::kArgDiffuse);
}

inline void FlatStates(gpu::Device* d) {
  d->SetRenderState(gpu::RenderState::kCullMode, gpu::kCullNone);
  d->SetRenderState(gpu::RenderState::kDepthTest, 0);
  d->SetRenderState(gpu::RenderState::kBlend, 0);
}

}  // namespace gltest

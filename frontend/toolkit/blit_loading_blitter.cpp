// The loading screen's pictures drawn through the front end's quad.
#include "frontend/toolkit/blit_loading_blitter.h"

#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/texture/overlay_image.h"
#include "engine/gfx/texture/texture.h"
#include "frontend/toolkit/blit.h"

namespace {
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;  // the texel as it is
}

bool BlitLoadingBlitter::BeginFrame() {
  GraphicsDevice& device = GetGraphicsDevice();
  gpu::Device* gpuDevice = device.Device();
  if (gpuDevice == nullptr || Blit::Quad() == nullptr) return false;
  device.BeginScene(0);
  // The whole screen, whatever view drew last.
  const gpu::PresentParams& params = device.PresentParams();
  gpu::Viewport whole;
  whole.width = params.width;
  whole.height = params.height;
  gpuDevice->SetViewport(whole);
  ViewClearInfo black;
  black.clearColor = true;
  device.ClearView(black, false);
  Blit::ResetBatch();
  return true;
}

void BlitLoadingBlitter::Draw(int id, int x, int y, int width, int height) {
  OverlayImage* image = ImageOf(id);
  if (image == nullptr) return;
  Texture& picture = image->bitmap;
  Blit::DrawQuad(&picture, 0, 0, picture.Width(), picture.Height(), nullptr, float(x), float(y), float(width),
                 float(height), kOpaqueWhite, kOpaqueWhite, kOpaqueWhite, kOpaqueWhite);
}

void BlitLoadingBlitter::EndFrame() { GetGraphicsDevice().EndScene(1); }

BlitLoadingBlitter& GetBlitLoadingBlitter() {
  static BlitLoadingBlitter blitter;
  return blitter;
}

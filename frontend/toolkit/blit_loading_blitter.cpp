// The loading screen's pictures drawn through the front end's quad.
#include "frontend/toolkit/blit_loading_blitter.h"

#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/overlay/overlay_poly.h"
#include "engine/gfx/texture/overlay_image.h"
#include "engine/gfx/texture/texture.h"
#include "frontend/toolkit/blit.h"

namespace {
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;  // the texel as it is
}

bool BlitLoadingBlitter::BeginFrame() {
  if (Blit::Quad() == nullptr || !BeginClearedFrame()) return false;
  Blit::ResetBatch();
  return true;
}

void BlitLoadingBlitter::Draw(int id, int x, int y, int width, int height) {
  OverlayImage* image = ImageOf(id);
  if (image == nullptr || Blit::Quad() == nullptr) return;
  Texture& picture = image->bitmap;
  // A picture without alpha is drawn opaque: its copy in "SBUF" carries no alpha to blend by.
  Blit::Quad()->SetBlendFlags(HasAlpha(id) ? Blit::kBlendWide : Blit::kBlendOpaque, Blit::kBlendSecond);
  Blit::DrawQuad(&picture, 0, 0, picture.Width(), picture.Height(), nullptr, float(x), float(y), float(width),
                 float(height), kOpaqueWhite, kOpaqueWhite, kOpaqueWhite, kOpaqueWhite);
}

void BlitLoadingBlitter::EndFrame() { GraphicsDevice::Global().EndScene(1); }

BlitLoadingBlitter& GetBlitLoadingBlitter() {
  static BlitLoadingBlitter blitter;
  return blitter;
}

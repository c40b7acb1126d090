// Blit: the front end's "SBUF" and "ABUF" pictures and its screen quad.
#include "frontend/toolkit/blit.h"

#include <algorithm>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/overlay/overlay_poly.h"
#include "engine/gfx/texture/overlay_image.h"
#include "engine/gfx/texture/texture.h"
#include "engine/gfx/texture/texture_device.h"
#include "shell/vidman.h"

// Keeps two off-screen pictures and one quad as shared statics and draws through them. DrawQuad
// copies pixels into one picture, refreshes the device's copy, places the four corners and draws;
// PrepareFullScreenQuad points the same quad at the other picture, for PresentQuad to show. The
// quad's image and blend words stay as the last caller left them. Create has to run before the
// drawing calls have an effect, and Destroy sets the pointers back to null, so that Create can
// build everything again. The rest passes texture, archive, fill and present requests on to the
// engine.
OverlayImage* Blit::sourceBuffer_ = nullptr;
OverlayImage* Blit::alphaBuffer_ = nullptr;
OverlayPoly* Blit::quad_ = nullptr;

namespace {
constexpr uint32_t kPlainCopy = 0xFFFFFFFF;  // no colour key
// One texel as a share of the picture's side, which turns pixel counts into texture coordinates:
// 512 pixels of 1024 give 0.5.
constexpr float kSourceTexel = 1.0f / Blit::kSourceBufferSide;
constexpr float kAlphaTexel = 1.0f / Blit::kAlphaBufferSide;
constexpr uint32_t kClampAddress = 1;  // texture address mode: clamp to the edge texel

// Null on failure. Create goes on without the picture and its result does not tell, so users of
// the picture test the pointer.
OverlayImage* MakeBuffer(const char* name, int side, uint32_t flags) {
  OverlayImage* image = nullptr;
  if (EngineCore::LoadOverlayImage(&image, name, side, side, Blit::kBufferFormat, 0, flags, 0) != 0) return nullptr;
  return image;
}
}  // namespace

int Blit::Create() {
  if (sourceBuffer_ == nullptr) sourceBuffer_ = MakeBuffer(kSourceBufferName, kSourceBufferSide, kSourceBufferFlags);
  if (alphaBuffer_ == nullptr) alphaBuffer_ = MakeBuffer(kAlphaBufferName, kAlphaBufferSide, kAlphaBufferFlags);
  // A repeated call makes only what is missing; a quad made earlier keeps its corners, image and
  // blend words.
  if (quad_ != nullptr) return 0;
  OverlayPoly* quad = nullptr;
  if (EngineCore::CreateOverlayPoly(&quad, kVertexFormat, sourceBuffer_, kBlendWide, kBlendSecond) != 0 ||
      quad == nullptr) {
    return -1;
  }
  quad_ = quad;
  // All corners lie on one point, so the quad covers no area until a caller places them.
  for (int n = 0; n < 4; ++n) quad_->SetVertex(n, 0.0f, 0.0f, kQuadZ, 0.0f, 0.0f, kWhite);
  return 0;
}

void Blit::Destroy() {
  // The quad goes first, because it was given a picture as its image and must not outlive it.
  if (quad_ != nullptr) {
    EngineCore::DestroyOverlayPoly(quad_);
    quad_ = nullptr;
  }
  if (alphaBuffer_ != nullptr) {
    EngineCore::ReleaseOverlayImage(alphaBuffer_);
    alphaBuffer_ = nullptr;
  }
  if (sourceBuffer_ != nullptr) {
    EngineCore::ReleaseOverlayImage(sourceBuffer_);
    sourceBuffer_ = nullptr;
  }
}

// Sets neither the quad's image nor its blend words. After PrepareFullScreenQuad a ResetBatch has
// to come first, or the quad still shows "ABUF" instead of the pixels copied here.
void Blit::DrawQuad(Texture* source, int sourceX, int sourceY, int width, int height, View* target, float x, float y,
                    float drawnWidth, float drawnHeight, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                    uint32_t colour4) {
  if (source == nullptr || sourceBuffer_ == nullptr || quad_ == nullptr) return;
  // Limited by both the source and the buffer: a width of 2000 from a source 1500 wide gives 1024,
  // and a width of -5 gives 0.
  const int copyWidth = std::clamp(width, 0, std::min(source->Width(), kSourceBufferSide));
  const int copyHeight = std::clamp(height, 0, std::min(source->Height(), kSourceBufferSide));
  Texture& buffer = sourceBuffer_->bitmap;
  buffer.CopyRect(sourceX, sourceY, source, 0, 0, copyWidth, copyHeight, kPlainCopy);
  // The device's copy of "SBUF" is stale now: the draw below uploads the new pixels.
  GetGraphicsDevice().RefreshTexture(&buffer);
  // Half a texel in from the copied edge, so that no texel beyond the copy is filtered in.
  const float u = (float(copyWidth) - 0.5f) * kSourceTexel;
  // A 640 x 480 copy gives u = 639.5 / 1024, about 0.6245, and v = 479.5 / 1024, about 0.4683.
  const float v = (float(copyHeight) - 0.5f) * kSourceTexel;
  // Corners run top left, bottom left, bottom right, top right. Positions use the drawn size and
  // texture coordinates the copied size, which is what stretches the picture.
  quad_->SetVertex(0, x, y, kQuadZ, 0.0f, 0.0f, colour1);
  quad_->SetVertex(1, x, y + drawnHeight, kQuadZ, 0.0f, v, colour2);
  quad_->SetVertex(2, x + drawnWidth, y + drawnHeight, kQuadZ, u, v, colour3);
  quad_->SetVertex(3, x + drawnWidth, y, kQuadZ, u, 0.0f, colour4);
  // Clamped: the copy's top and left edges must not pick up texels of the buffer's far
  // edges (a small picture stretched over the screen would show a dark seam).
  GraphicsDevice& device = GetGraphicsDevice();
  device.Stage(0).SetAddressU(kClampAddress);
  device.Stage(0).SetAddressV(kClampAddress);
  quad_->Draw(target);
}

// Takes back the image and blend words that PrepareFullScreenQuad set. The corners are left alone,
// since DrawQuad places them on each draw.
void Blit::ResetBatch() {
  if (quad_ != nullptr) {
    quad_->SetImage(sourceBuffer_);
    quad_->SetBlendFlags(kBlendWide, kBlendSecond);
  }
  if (alphaBuffer_ != nullptr) GetGraphicsDevice().RefreshTexture(&alphaBuffer_->bitmap);
}

Texture* Blit::PrepareFullScreenQuad(int sourceWidth, int sourceHeight) {
  if (quad_ != nullptr) {
    int w = 0, h = 0;
    GetScreenSize(&w, &h);
    // A 512 x 384 source gives a = 1.0 and b = 0.75, stretched over the screen whatever its size.
    const float a = float(sourceWidth) * kAlphaTexel;
    const float b = float(sourceHeight) * kAlphaTexel;
    quad_->SetVertex(0, 0.0f, 0.0f, kQuadZ, 0.0f, 0.0f, kWhite);
    quad_->SetVertex(1, 0.0f, float(h), kQuadZ, 0.0f, b, kWhite);
    quad_->SetVertex(2, float(w), float(h), kQuadZ, a, b, kWhite);
    quad_->SetVertex(3, float(w), 0.0f, kQuadZ, a, 0.0f, kWhite);
    quad_->SetBlendFlags(kBlendOpaque, kBlendSecond);
    quad_->SetImage(alphaBuffer_);
  }
  return alphaBuffer_ != nullptr ? &alphaBuffer_->bitmap : nullptr;
}

void Blit::FillTextureRect(Texture* texture, int x, int y, int width, int height, uint32_t colour) {
  if (texture != nullptr) texture->FillRect(x, y, width, height, colour);
}

// The ends are changed in place, and a false result may leave them partly clipped, as when x was
// clipped before y refused.
bool Blit::ClipSegment(int* x0, int* y0, int* x1, int* y1, int width, int height) {
  if (width < 1 || height < 1) return false;
  // One axis at a time: `a` is clipped to 0..limit and `b` slides along the segment.
  auto clipAxis = [](int* a0, int* b0, int* a1, int* b1, int limit) {
    if ((*a0 < 0 && *a1 < 0) || (*a0 > limit && *a1 > limit)) return false;
    auto clipEnd = [&](int* a, int* b, int aOther, int bOther) {
      const int edge = *a < 0 ? 0 : (*a > limit ? limit : *a);
      // Past this test the divisor below cannot be zero: two equal values outside the range lie
      // beyond the same edge and were refused above.
      if (edge == *a) return;
      // The end moves to the edge; the other coordinate by the same share of the segment.
      const double share = double(edge - *a) / double(aOther - *a);
      *b += static_cast<int>(double(bOther - *b) * share);
      *a = edge;
    };
    // The second end is measured against the first end as it was, so that rounding in the first
    // clip does not bend the segment.
    const int a0Was = *a0, b0Was = *b0;
    clipEnd(a0, b0, *a1, *b1);
    clipEnd(a1, b1, a0Was, b0Was);
    return true;
  };
  // For width 100 the segment (-10, 0) to (10, 20) has its first end moved by a share of 10 / 20,
  // giving (0, 10); the second end stays.
  if (!clipAxis(x0, y0, x1, y1, width - 1)) return false;
  // The same with the axes swapped, on ends already clipped in x. Sliding x towards the other end
  // keeps it within the width.
  if (!clipAxis(y0, x0, y1, x1, height - 1)) return false;
  return *x0 != *x1 || *y0 != *y1;
}

// The diagonal is clipped, not each side by itself, so cutting columns cuts rows too: corners
// (-10, 0) and (10, 20) fill from (0, 10) to (10, 20).
bool Blit::FillRect(int x0, int y0, int x1, int y1, uint32_t colour, Texture* texture) {
  if (texture == nullptr) return false;
  if (!ClipSegment(&x0, &y0, &x1, &y1, texture->Width(), texture->Height())) return false;
  const TextureRect rect{x0, y0, x1, y1};
  texture->DrawRects(&rect, colour, 1);
  return true;
}

void Blit::CopyRect(const TextureRect* rects, int count, uint32_t colour, Texture* target, Texture* source) {
  if (target == nullptr || rects == nullptr) return;
  if (source == nullptr) {
    target->DrawRects(rects, colour, count);
    return;
  }
  for (int i = 0; i < count; ++i) {
    const TextureRect& r = rects[i];
    // Corners may come in either order and both belong to the rectangle: x0 = 10 and x1 = 5 give
    // left 5 and width 6. The same position is used in source and target.
    const int left = std::min(r.x0, r.x1), top = std::min(r.y0, r.y1);
    const int width = std::max(r.x0, r.x1) - left + 1, height = std::max(r.y0, r.y1) - top + 1;
    target->CopyRect(left, top, source, left, top, width, height, kPlainCopy);
  }
}

int Blit::CreateTexture(Texture** out, const char* name, int format, uint32_t flags) {
  return EngineCore::CreateTexture(out, name, flags, format);
}

void Blit::DestroyTexture(Texture* texture) {
  if (texture != nullptr) EngineCore::DestroyTexture(texture);
}

MasArchive* Blit::OpenArchive(const char* name, int* error) {
  MasArchive* archive = nullptr;
  // On failure *error keeps its old value, so callers have to go by the null result.
  if (EngineCore::OpenMasFile(&archive, name) != 0 || archive == nullptr) return nullptr;
  if (error != nullptr) *error = 0;
  return archive;
}

void Blit::CloseArchive(MasArchive* archive) {
  if (archive != nullptr) EngineCore::CloseMasFile(archive);
}

void Blit::PresentQuad() {
  GraphicsDevice& device = GetGraphicsDevice();
  device.BeginScene(0);
  // Without a quad the frame is still begun, ended and presented.
  if (quad_ != nullptr) quad_->Draw(nullptr);
  device.EndScene(1);
  GetVidMan().Present(0);
}

void PresentFrontEndFrame(int flag) {
  VidMan& vid = GetVidMan();
  vid.BeginScene();
  // A page changes at a person's pace: it is never drawn faster than the display shows it.
  vid.Present(flag, true);
  vid.EndScene();
}

void AllowRepeatedFrontEndFrame() {
  if (gpu::Device* device = GetGraphicsDevice().Device()) device->AllowRepeatedFrame();
}

void GetScreenSize(int* width, int* height) {
  const gpu::PresentParams& params = GetGraphicsDevice().PresentParams();
  if (width != nullptr) *width = static_cast<int>(params.width);
  if (height != nullptr) *height = static_cast<int>(params.height);
}

GraphicsDevice& GetGraphicsDevice() {
  // Asked anew on each call, with the global device standing in while the texture device has none,
  // so the reference is never made from null.
  GraphicsDevice* engine = TextureDevice::Global().Graphics();
  return engine != nullptr ? *engine : GraphicsDevice::Global();
}

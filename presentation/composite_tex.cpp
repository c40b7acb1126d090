// Composite textures: render-texture drawing of quads and words, read-back with alpha and
// the TGA writer.
#include "presentation/composite_tex.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/font/font.h"
#include "engine/gfx/overlay/overlay_poly.h"
#include "engine/gfx/overlay/screen_draw.h"
#include "engine/gfx/texture/overlay_image.h"
#include "engine/gfx/texture/texture.h"
#include "engine/gfx/texture/texture_device.h"
#include "engine/gfx/view/view.h"
#include "engine/util/data_file.h"
#include "platform/os/os_path.h"

namespace {

constexpr uint32_t kNoKey = 0xFFFFFFFFu;

// 1 stays 1; otherwise the smallest 2^k (k >= 1) not below n. Sides past the largest image
// come back past it, for the image to refuse.
int RoundUpToPowerOfTwo(int n) {
  if (n <= 1) return 1;
  // The loop also stops once p has passed kMaxBlankSide, which keeps the shift from running out of
  // int's range for a huge n. 300 gives 512.
  int p = 2;
  while (p < n && p <= OverlayImage::kMaxBlankSide) p <<= 1;
  return p;
}

bool HasDeviceObject(const Texture& t) { return (t.Flags() & Texture::kKindMask) != 0; }

// A view covering the whole of `target`, for drawing into it.
void BindWholeTexture(View& view, Texture* target) {
  // The last viewport is the target's full size in pixels, the unit in which DrawQuad gives its
  // vertices.
  view.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, false);
  view.SetRenderTarget(target, target->Width(), target->Height());
  view.SetViewport(0.0f, 0.0f, static_cast<float>(target->Width()), static_cast<float>(target->Height()), true);
}

// Assembles the word byte by byte, so the result does not depend on the host's byte order: 10 20
// 30 FF in memory reads as 0xFF302010, with alpha in the fourth byte.
uint32_t Load32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Store32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

CompositeTex::~CompositeTex() { Release(); }

// The drawing and read-back methods test this before touching a member. An image object alone is
// not enough: its bitmap must also have a device kind in its flags.
bool CompositeTex::IsComplete() const {
  return composite_ != nullptr && HasDeviceObject(composite_->bitmap) && word_ != nullptr &&
         wordTexture_ != nullptr && HasDeviceObject(*wordTexture_) && quad_ != nullptr && readable_ != nullptr;
}

// The size after rounding, not the one asked for: Create(300, 200) makes a 512 by 256 composite.
// Zero while nothing is held.
int CompositeTex::Width() const { return composite_ != nullptr ? composite_->bitmap.Width() : 0; }
int CompositeTex::Height() const { return composite_ != nullptr ? composite_->bitmap.Height() : 0; }

bool CompositeTex::Create(int width, int height) {
  // Clears every pointer first, because IsComplete below judges the new set by what is non-null.
  Release();
  if (width < 1 || height < 1) return false;
  const int w = RoundUpToPowerOfTwo(width), h = RoundUpToPowerOfTwo(height);
  EngineCore::LoadOverlayImage(&composite_, kCompositeImageName, w, h, kFormat, 0, kImageLoadFlags, kImageFlags);
  // The word image is as large as the composite and serves as the staging area for everything
  // drawn: the quad is textured with it, so pictures and words alike are put there first.
  EngineCore::LoadOverlayImage(&word_, kWordImageName, w, h, kFormat, 0, kImageLoadFlags, kImageFlags);
  if (word_ != nullptr) {
    wordTexture_ = &word_->bitmap;
    EngineCore::CreateOverlayPoly(&quad_, 2, word_, screen_draw::kAlpha, kQuadFlags);
  }
  EngineCore::CreateSurfaceTexture(&readable_, w, h, Texture::kSystemTexture, kFormat);
  // The results of the single calls are not looked at; this one test decides, and a partly made
  // set is released again.
  if (IsComplete()) return true;
  Release();
  return false;
}

void CompositeTex::Release() {
  if (composite_ != nullptr) EngineCore::ReleaseOverlayImage(composite_);
  composite_ = nullptr;
  if (readable_ != nullptr) EngineCore::DestroyTexture(readable_);
  readable_ = nullptr;
  // The quad was made with the word image, so it goes before that image. wordTexture_ only points
  // into word_ and is cleared, not destroyed. With every pointer nulled, a second Release does
  // nothing.
  if (quad_ != nullptr) EngineCore::DestroyOverlayPoly(quad_);
  quad_ = nullptr;
  if (word_ != nullptr) EngineCore::ReleaseOverlayImage(word_);
  word_ = nullptr;
  wordTexture_ = nullptr;
}

bool CompositeTex::DrawImage(Texture* source, uint32_t colour) {
  // Refused here because DrawQuad takes a null source to mean that the word texture already holds
  // the picture.
  if (source == nullptr) return false;
  return DrawQuad(source, colour, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f);
}

bool CompositeTex::DrawQuad(Texture* source, uint32_t colour, float x, float y, float w, float h, float uExtent,
                            float vExtent, float angle) {
  if (!IsComplete()) return false;
  if (source != nullptr) {
    // A source larger than the word texture is cropped to its top-left part, not scaled down.
    const int cw = std::clamp(source->Width(), 0, wordTexture_->Width());
    const int ch = std::clamp(source->Height(), 0, wordTexture_->Height());
    wordTexture_->CopyRect(0, 0, source, 0, 0, cw, ch, kNoKey);
  }
  // Position and size come as fractions of the composite: x 0.5 and y 0.25 on 512 by 256 start at
  // pixel 256, 64. The turn below is done in pixels so that a composite that is not square does
  // not skew the quad.
  const float W = static_cast<float>(Width()), H = static_cast<float>(Height());
  const float x0 = x * W, y0 = y * H, w1 = w * W, h1 = h * H;
  float px[4] = {x0, x0, x0 + w1, x0 + w1};
  float py[4] = {y0, y0 + h1, y0 + h1, y0};
  if (angle != 0.0f) {
    // Turned rigidly about the first corner.
    const double a = static_cast<double>(angle) * kDegreesToRadians;
    // The corner opposite the first lies on the diagonal, of length r and at angle theta before
    // the turn. For a 100 by 20 quad turned 90 degrees, the corners after the first land at (-20,
    // 0), (-20, 100) and (0, 100) from it.
    const double r = std::sqrt(double(w1) * w1 + double(h1) * h1);
    const double theta = std::atan2(double(h1), double(w1));
    px[1] = static_cast<float>(x0 - h1 * std::sin(a));
    py[1] = static_cast<float>(y0 + h1 * std::cos(a));
    px[2] = static_cast<float>(x0 + r * std::cos(theta + a));
    py[2] = static_cast<float>(y0 + r * std::sin(theta + a));
    px[3] = static_cast<float>(x0 + w1 * std::cos(a));
    py[3] = static_cast<float>(y0 + w1 * std::sin(a));
  }
  // The extents limit the quad to the used top-left part of the word texture; 1 shows all of it.
  const float pu[4] = {0.0f, 0.0f, uExtent, uExtent};
  const float pv[4] = {0.0f, vExtent, vExtent, 0.0f};
  for (int i = 0; i < 4; ++i) quad_->SetVertex(i, px[i], py[i], 1.0f, pu[i], pv[i], colour);

  View target("COMPOSITE");
  BindWholeTexture(target, &composite_->bitmap);
  quad_->Draw(&target);
  return true;
}

bool CompositeTex::DrawWord(const char* text, const char* fontName, uint32_t textColour, float x, float y, float w,
                            float h, float angle) {
  if (!IsComplete() || text == nullptr || fontName == nullptr) return false;
  Font* font = EngineCore::FindFont(fontName);
  if (font == nullptr) return false;

  // Wipes the previous word or picture, which would otherwise show around the new text.
  wordTexture_->FillRectRelative(0.0f, 0.0f, 1.0f, 1.0f, kWordClear);
  // The font's own colour, blend and scale are put back afterwards.
  const uint32_t colour = font->Colour(), blendA = font->BlendA(), blendB = font->BlendB();
  const float scaleX = font->ScaleX(), scaleY = font->ScaleY();
  font->SetColor(textColour);
  // At scale 1 the extent measured below is in the same pixels as the drawn glyphs, so it can
  // serve as a texture extent.
  font->SetScale(1.0f, 1.0f);
  View target("WORD");
  BindWholeTexture(target, wordTexture_);
  font->DrawText(text, 0, 0, &target, 0);
  int width = 0, height = 0;
  font->GetTextExtent(text, &width, &height, 0);
  // FindFont hands out a font that other drawing code looks up too. Keep any new early return out
  // of the stretch between the save and this restore.
  font->SetColor(colour);
  font->SetBlend(blendA, blendB);
  font->SetScale(scaleX, scaleY);

  // Text wider or higher than the texture is cut off, and the clamp keeps the extents at 1 or
  // below.
  width = std::clamp(width, 0, wordTexture_->Width());
  height = std::clamp(height, 0, wordTexture_->Height());
  // A word 128 pixels wide in a 512 texture gives u 0.25, and that part is stretched over the
  // whole w by h rectangle, whatever the text's length. White leaves the text colour as drawn, and
  // the null source keeps the word in place.
  return DrawQuad(nullptr, 0xFFFFFFFFu, x, y, w, h, static_cast<float>(width) / static_cast<float>(wordTexture_->Width()),
                  static_cast<float>(height) / static_cast<float>(wordTexture_->Height()), angle);
}

bool CompositeTex::ReadBack(Texture* alphaSource, bool opaque) {
  if (!IsComplete()) return false;
  const int w = readable_->Width(), h = readable_->Height();
  // Brings the composite into the system texture, whose pixels can then be locked and edited.
  readable_->CopyRect(0, 0, &composite_->bitmap, 0, 0, w, h, kNoKey);
  if (alphaSource == nullptr && !opaque) return true;

  uint8_t* bits = readable_->Lock(0, 0);
  if (bits == nullptr) return false;
  const int pitch = readable_->Pitch();
  // A source of another format or a smaller size is passed over without failing the call: the
  // alpha then becomes opaque if asked for, else stays as copied. A usable source takes precedence
  // over opaque.
  const bool usable = alphaSource != nullptr && alphaSource->Format() == kFormat && alphaSource->Width() >= w &&
                      alphaSource->Height() >= h;
  const uint8_t* alpha = nullptr;
  int alphaPitch = 0;
  if (usable) {
    alpha = alphaSource->Lock(0, TextureDevice::kLockReadOnly);
    if (alpha == nullptr) {
      // The readable texture is already locked here, so this exit must unlock it.
      readable_->Unlock(0);
      return false;
    }
    alphaPitch = alphaSource->Pitch();
  }
  if (usable || opaque) {
    for (int row = 0; row < h; ++row) {
      // Rows are stepped by the pitch, which can be larger than w * 4.
      uint8_t* p = bits + static_cast<ptrdiff_t>(row) * pitch;
      // The alpha source's pixel at the same place (a larger source is not read skewed).
      const uint8_t* a = usable ? alpha + static_cast<ptrdiff_t>(row) * alphaPitch : nullptr;
      for (int col = 0; col < w; ++col, p += 4) {
        const uint32_t v = Load32(p);
        // The low 24 bits, the colour, are kept in both cases: 0x40112233 keeps 0x112233 and only
        // its alpha is replaced.
        Store32(p, usable ? (v & 0x00FFFFFFu) | (Load32(a + col * 4) & kOpaque) : v | kOpaque);
      }
    }
  }
  if (usable) alphaSource->Unlock(0);
  readable_->Unlock(0);
  return true;
}

bool CompositeTex::SaveTga(const char* path, Texture* alphaSource, bool opaque) {
  // Runs before the file is opened, so a failed read-back leaves an existing file at the path
  // alone.
  if (path == nullptr || !ReadBack(alphaSource, opaque)) return false;
  DataFile file;
  if (!file.OpenWrite(path, DataFile::kPlain, false, false)) return false;
  const int w = readable_->Width(), h = readable_->Height();
  const uint8_t* bits = readable_->Lock(0, TextureDevice::kLockReadOnly);
  bool written = bits != nullptr;
  if (written) {
    uint8_t header[18] = {};
    header[2] = 2;  // uncompressed true colour
    // Sizes are stored low byte first: 512 becomes 0x00, 0x02.
    header[12] = static_cast<uint8_t>(w);
    header[13] = static_cast<uint8_t>(w >> 8);
    header[14] = static_cast<uint8_t>(h);
    header[15] = static_cast<uint8_t>(h >> 8);
    header[16] = static_cast<uint8_t>(Texture::FormatBits(readable_->Format()));
    header[17] = 0x28;  // 8 alpha bits, top-left origin
    written = file.Write(header, sizeof(header)) == sizeof(header);
    // Pixel words are ARGB little-endian in memory: blue, green, red, alpha.
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    const int pitch = readable_->Pitch();
    // Written row by row to leave out any padding the pitch adds; the first short write ends the
    // loop.
    for (int row = 0; row < h && written; ++row) {
      written = file.Write(bits + static_cast<ptrdiff_t>(row) * pitch, rowBytes) == rowBytes;
    }
    readable_->Unlock(0);
  }
  // Closed even after a failed write, and before the removal below. A failed close counts as a
  // failed save, so no partial file is left behind.
  const bool closed = file.Close();
  if (written && closed) return true;
  os::RemoveFile(path);
  return false;
}

// ---------------------------------------------------------------------------------------

bool CompositeTexRef::Create(int width, int height) {
  // The old composite goes first, so a failed Create leaves the reference empty rather than
  // holding the previous one.
  Release();
  held_ = new CompositeTex;
  if (held_->Create(width, height)) return true;
  Release();
  return false;
}

void CompositeTexRef::Release() {
  if (held_ == nullptr) return;
  held_->Release();
  delete held_;
  held_ = nullptr;
}

bool CompositeTexRef::DrawImage(Texture* source, uint32_t colour) {
  // An empty reference reports false, as a failed draw does; the other forwarding methods follow
  // the same rule.
  return held_ != nullptr && held_->DrawImage(source, colour);
}

bool CompositeTexRef::DrawWord(const char* text, const char* fontName, uint32_t textColour, float x, float y, float w,
                               float h, float angle) {
  return held_ != nullptr && held_->DrawWord(text, fontName, textColour, x, y, w, h, angle);
}

bool CompositeTexRef::ReadBack(Texture* alphaSource, bool opaque) {
  return held_ != nullptr && held_->ReadBack(alphaSource, opaque);
}

bool CompositeTexRef::SaveTga(const char* path, Texture* alphaSource, bool opaque) {
  return held_ != nullptr && held_->SaveTga(path, alphaSource, opaque);
}

// Null while nothing is held. Fetch it again after Create, which replaces the held composite even
// for an unchanged size.
Texture* CompositeTexRef::GetTexture() const { return held_ != nullptr ? held_->GetTexture() : nullptr; }

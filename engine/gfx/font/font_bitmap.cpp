// Bitmap fonts: the picture is loaded through the texture loader, its cells read from the
// marker pixels and the markers made transparent. For textured quads the picture is
// copied into an atlas of power-of-two sides and let go; blit fonts keep the picture.
#include <memory>
#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/font/bitmap_font_cells.h"
#include "engine/gfx/font/font.h"
#include "engine/gfx/texture/overlay_image.h"
#include "engine/gfx/texture/texture.h"
#include "engine/gfx/texture/texture_device.h"

namespace {

// Devices whose textures cannot exceed this draw bitmap fonts by copying rectangles.
constexpr uint32_t kBlitTextureLimit = 256;
constexpr uint32_t kNoKey = 0xFFFFFFFF;

int PowerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n && p < OverlayImage::kMaxBlankSide) p <<= 1;
  return p;
}

}  // namespace

int Font::LoadBitmap(const char* fileName, uint32_t loadFlags) {
  TextureDevice& device = TextureDevice::Global();
  const bool blit = device.MaxTextureWidth() <= kBlitTextureLimit || device.MaxTextureHeight() <= kBlitTextureLimit;
  mode_ = blit ? kModeBlit : kModeQuads;

  // Quads: 16-bit pictures with an alpha bit on a 16-bit display, 32-bit with alpha on a
  // 32-bit one. Blits keep the file's own format.
  int format;
  if (blit) {
    int w = 0, h = 0, depth = 0;
    if (EngineCore::GetImageInfo(fileName, &w, &h, &depth, &format) != 0) return -1;
  } else {
    const int display = device.DisplayFormat();
    format = (display == Texture::kFormatRgb || display == Texture::kFormatArgb) ? Texture::kFormatArgb
                                                                                 : Texture::kFormat1555;
  }
  // The picture is read into a lockable image surface: its markers are read on the CPU.
  picture_ = std::make_unique<Texture>();
  if (picture_->Load(fileName, 0, 0, format, Texture::kImageSurface) != 0) return -1;
  const int bytes = (picture_->Format() == Texture::kFormatRgb || picture_->Format() == Texture::kFormatArgb) ? 4
                    : Texture::FormatBits(picture_->Format()) == 16                                             ? 2
                                                                                                                : 0;
  if (bytes == 0) {
    EngineCore::ReportError(EngineCore::kError, "Bitmap font %s: unsupported pixel format", fileName);
    return -1;
  }
  uint8_t* bits = picture_->Lock(0, 0);
  if (bits == nullptr) {
    EngineCore::ReportError(EngineCore::kError, "Bitmap font %s: picture cannot be read", fileName);
    return -1;
  }
  FontPixels pixels;
  pixels.bits = bits;
  pixels.width = picture_->Width();
  pixels.height = picture_->Height();
  pixels.pitch = picture_->Pitch();
  pixels.bytesPerPixel = bytes;
  pixels.oneBitAlpha = picture_->Format() == Texture::kFormat1555;
  auto layout = std::make_unique<BitmapFontLayout>();
  std::string why;
  if (ReadBitmapFontCells(pixels, layout.get(), &why) != 0) {
    picture_->Unlock(0);
    EngineCore::ReportError(EngineCore::kError, "Bitmap font %s: %s", fileName, why.c_str());
    return -1;
  }
  const uint32_t key = KeyBitmapFontMarkers(pixels, *layout);
  picture_->Unlock(0);
  picture_->SetFlags(picture_->Flags() | Texture::kColorKeyed);
  picture_->SetColorKey(key);

  cellWidth_ = layout->cellWidth;
  cellHeight_ = layout->cellHeight;
  columns_ = layout->columns;
  rows_ = layout->rows;
  lastChar_ = layout->lastChar;
  for (int i = 0; i < kGlyphSlots; ++i) glyphs_[i] = layout->glyphs[i];
  textureWidth_ = picture_->Width();
  textureHeight_ = picture_->Height();
  invTextureWidth_ = 1.0f / static_cast<float>(textureWidth_);
  invTextureHeight_ = 1.0f / static_cast<float>(textureHeight_);

  if (!blit) {
    if (CreateBuffer() != 0) return -1;
    // The atlas has power-of-two sides; glyph coordinates are taken over its size.
    if (CreateAtlas(PowerOfTwoAtLeast(picture_->Width()), PowerOfTwoAtLeast(picture_->Height()), format) != 0) {
      return -1;
    }
    atlas_->bitmap.CopyRect(0, 0, picture_.get(), 0, 0, picture_->Width(), picture_->Height(), key);
    picture_->Free();
    picture_.reset();
  }
  // Without the keyed flag the alpha test is off, and blits copy every pixel.
  if (!(loadFlags & kLoadKeyed)) blendB_ &= ~128u;
  blitKey_ = (loadFlags & kLoadKeyed) ? key : kNoKey;
  return 0;
}

// TrueType fonts: the face is opened through the font layer and every character from 32
// to 126 is drawn once into a 32-bit picture, then copied into the font's 4444 atlas.
//
// The copy takes a pixel's coverage from its blue byte, as drawn over the background in
// the text colour's blue: white text on black gives the glyph's coverage, and text whose
// colour has no blue leaves the atlas empty, as the same drawing on a screen font would.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/font/font.h"
#include "engine/gfx/overlay/screen_draw.h"
#include "engine/gfx/texture/overlay_image.h"
#include "engine/gfx/texture/texture.h"
#include "platform/fonts/raster_font.h"

namespace {

constexpr int kCoverageThreshold = 15;

// The atlas by point size: 256 x 256 up to 20 points, 512 x 512 up to 40, 1024 x 512 above.
void AtlasSize(int pointSize, int* width, int* height) {
  if (pointSize > 40) {
    *width = 1024;
    *height = 512;
  } else if (pointSize > 20) {
    *width = *height = 512;
  } else {
    *width = *height = 256;
  }
}

// a x b / c rounded to the nearest integer, halves away from zero.
int MulDivRound(int a, int b, int c) {
  if (c == 0) return -1;
  return static_cast<int>(std::llround(static_cast<double>(a) * b / c));
}

uint16_t To4444(uint32_t argb) {
  return static_cast<uint16_t>(((argb >> 28) & 0xF) << 12 | ((argb >> 20) & 0xF) << 8 | ((argb >> 12) & 0xF) << 4 |
                               ((argb >> 4) & 0xF));
}

}  // namespace

int Font::LoadTrueType(const char* fileName, int weight, uint32_t background, uint32_t loadFlags) {
  fonts::FaceRequest request;
  request.face = faceName_;
  // The em height in pixels of the point size on a 96-pixel-per-inch screen.
  request.pixelHeight = MulDivRound(pointSize_, static_cast<int>(static_cast<float>(kDpi) * scaleY_ + 0.5f), 72);
  request.weight = weight;
  request.italic = (loadFlags & kLoadItalic) != 0;
  request.underline = (loadFlags & kLoadUnderline) != 0;
  request.strikeOut = (loadFlags & kLoadStrikeOut) != 0;
  std::string why;
  std::unique_ptr<fonts::RasterFont> raster = fonts::RasterFont::Open(request, &why);
  if (!raster) {
    EngineCore::ReportError(EngineCore::kError, "Could not create font %s: %s", fileName, why.c_str());
    return -1;
  }
  weight_ = static_cast<uint32_t>(weight);
  background_ = background;
  mode_ = kModeQuads | kModeProportional;
  if (Rasterise(*raster, background) != 0) return -1;

  if (colour_ >> 24) blendA_ |= screen_draw::kAlpha;
  if (loadFlags & kLoadBlend64) blendB_ |= 64;
  if (loadFlags & kLoadBlend128) blendB_ |= 128;
  if (loadFlags & kLoadLevel4) {
    blendLevel_ = 4;
  } else if (loadFlags & kLoadLevel8) {
    blendLevel_ = 8;
  } else if (loadFlags & kLoadKeyed) {
    blendLevel_ = 10;
  } else {
    blendLevel_ = 0;
  }
  return CreateBuffer();
}

int Font::Rasterise(fonts::RasterFont& raster, uint32_t background) {
  int width = 0, height = 0;
  AtlasSize(pointSize_, &width, &height);
  std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 4, 0);
  const fonts::Surface32 surface{picture.data(), width, height, width * 4};
  if (CreateAtlas(width, height, Texture::kFormat4444) != 0) return -1;

  const uint32_t textRgb = colour_ & 0xFFFFFF;
  const uint32_t backRgb = background & 0xFFFFFF;
  int penX = 0, penY = 0;
  cellWidth_ = cellHeight_ = 1;
  for (int c = kFirstChar; c <= kLastTrueTypeChar; ++c) {
    fonts::CharExtent extent;
    raster.Extent(static_cast<uint32_t>(c), &extent);
    cellWidth_ = std::max(cellWidth_, extent.width);
    cellHeight_ = std::max(cellHeight_, extent.height);
    if (penX + extent.width + 1 > width) {
      penX = 0;
      penY += extent.height + 1;
    }
    raster.DrawOpaque(static_cast<uint32_t>(c), penX, penY, textRgb, backRgb, surface);
    GlyphEntry& g = glyphs_[c - kFirstChar];
    g.x = penX;
    g.y = penY;
    // Rows that fall below the atlas are not drawn; the glyph keeps what is inside.
    g.height = std::clamp(height - penY, 0, extent.height);
    fonts::AbcWidths abc;
    if (!raster.Abc(static_cast<uint32_t>(c), &abc)) abc = fonts::AbcWidths{1, extent.width, 1};
    g.leftBearing = abc.a;
    g.rightBearing = abc.c;
    penX += abc.c < 0 ? abc.b + abc.a + 1 : abc.c + abc.b + abc.a + 1;
    g.advanceWidth = (abc.c >= 0 ? abc.b + abc.c : abc.b) + abc.a;
    g.u = static_cast<float>(g.x) / static_cast<float>(width);
    g.v = static_cast<float>(g.y) / static_cast<float>(height);
  }
  columns_ = width / cellWidth_;
  rows_ = height / cellHeight_;
  lastChar_ = kLastTrueTypeChar + 1;

  // Coverage above 15 becomes grey with the same alpha; the rest is the background.
  Texture& atlas = atlas_->bitmap;
  uint8_t* bits = atlas.Lock(0, 0);
  if (bits == nullptr) return -1;
  const uint16_t back = To4444(background);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bits + static_cast<ptrdiff_t>(y) * atlas.Pitch();
    const uint8_t* src = picture.data() + static_cast<size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      const uint8_t blue = src[x * 4];
      const uint16_t v = blue > kCoverageThreshold ? static_cast<uint16_t>((blue >> 4) * 0x1111) : back;
      row[x * 2] = static_cast<uint8_t>(v);
      row[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
    }
  }
  atlas.Unlock(0);
  return 0;
}

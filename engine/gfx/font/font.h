// Font: text drawn as glyphs. A font is made from a TrueType face, rasterised once into
// its own glyph atlas ("FONTTEX"), or from a bitmap-font picture whose glyph cells are
// marked with marker pixels. Text is drawn as textured quads through one 768-vertex
// buffer per font, or (on devices whose textures cannot exceed 256 pixels) by copying
// glyph rectangles from the font picture into the target. The engine core keeps the
// loaded fonts by name (LoadFontEx and its forwards).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/gfx/device/buffer_records.h"
#include "engine/gfx/device/device_objects.h"

class GraphicsDevice;
class Texture;
class View;
struct OverlayImage;

namespace fonts {
class RasterFont;
}

// One character's place in the atlas and its widths.
struct GlyphEntry {
  int x = 0;             // atlas position of the cell's top left
  int y = 0;
  int advanceWidth = 0;  // quad width of proportional fonts
  int height = 0;        // quad height of proportional fonts
  int leftBearing = 0;   // A
  int rightBearing = 0;  // C
  float u = 0.0f;        // x and y over the picture's size
  float v = 0.0f;
};

class Font : public DeviceResourceClient {
 public:
  // Mode flags.
  static constexpr uint32_t kModeBlit = 0x10000;
  static constexpr uint32_t kModeQuads = 0x20000;
  static constexpr uint32_t kModeProportional = 0x100000;

  // Load flags.
  static constexpr uint32_t kLoadRenderSurface = 0x2;  // bitmap fonts: kept for device copies
  static constexpr uint32_t kLoadBlend64 = 0x10;
  static constexpr uint32_t kLoadBlend128 = 0x20;
  static constexpr uint32_t kLoadItalic = 0x40;
  static constexpr uint32_t kLoadUnderline = 0x80;
  static constexpr uint32_t kLoadStrikeOut = 0x100;
  static constexpr uint32_t kLoadLevel4 = 0x200;
  static constexpr uint32_t kLoadLevel8 = 0x400;
  static constexpr uint32_t kLoadKeyed = 0x800;  // bitmap fonts keyed; TrueType level 10

  // Draw and extent flags.
  static constexpr uint32_t kDrawScaleFromFont = 0x1;   // extents: use the font's scale
  static constexpr uint32_t kDrawUnscaledPosition = 0x2000;  // x, y are pixels; steps scaled
  static constexpr uint32_t kDrawUnscaledSize = 0x4000;      // glyphs at their own size

  static constexpr int kFirstChar = 32;
  static constexpr int kGlyphSlots = 224;       // codes 32 to 255
  static constexpr int kLastTrueTypeChar = 126;
  static constexpr uint32_t kBufferVertices = 768;
  static constexpr uint32_t kVertexStride = 28;
  static constexpr int kCharsPerBatch = static_cast<int>(kBufferVertices / 6);  // 128
  static constexpr uint32_t kDefaultColour = 0xC0FFFFFF;
  static constexpr int kDpi = 96;  // pixels per inch of the screen the point sizes refer to

  // A font drawing through `graphics`.
  explicit Font(GraphicsDevice& graphics);
  ~Font() override;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // TrueType ("*.TTF") or bitmap font picture. 0, or -1 (nothing is kept).
  int Load(const char* fileName, int pointSize, int weight, uint32_t colour, uint32_t background,
           uint32_t loadFlags);

  // A non-zero alpha byte turns alpha blending on (blend A exactly 32), zero turns it off.
  void SetColor(uint32_t colour);
  void SetBlend(uint32_t a, uint32_t b);
  // Levels 0..4 give the blend level 191, 127, 63, 0, 8; other levels leave it.
  void SetSecondaryColor(uint32_t colour, int level);
  void SetScale(float x, float y) {
    scaleX_ = x;
    scaleY_ = y;
  }

  // Draws at x, y (scaled by the font's scale unless kDrawUnscaledPosition) into `target`
  // (null: the current target). Strings are drawn 128 characters at a time. 0 or -1.
  int DrawText(const char* text, int x, int y, View* target, uint32_t flags);
  // At fractions of the target's size (x = round(width x fx + 0.5)).
  int DrawTextAt(const char* text, float fx, float fy, View* target, uint32_t flags);
  // Width and height in pixels; returns the width, or the height when no width is asked.
  int GetTextExtent(const char* text, int* width, int* height, uint32_t flags) const;
  // The pen step of one character (0 for a character the font does not draw).
  int Advance(unsigned char code, uint32_t flags) const;

  // Device resets: the vertex buffer and the atlas's device copy go, and come back.
  void ReleaseBuffer();
  int RecreateBuffer();
  void ReleaseDeviceObjects(GraphicsDevice& device) override;
  void RestoreDeviceObjects(GraphicsDevice& device) override;

  // Engine-wide list bookkeeping (EngineCore's font operations).
  const std::string& Key() const { return key_; }
  void SetKey(std::string key) { key_ = std::move(key); }
  int references = 0;

  // Fields.
  const std::string& FaceName() const { return faceName_; }
  uint32_t Mode() const { return mode_; }
  uint32_t Colour() const { return colour_; }
  uint32_t BlendA() const { return blendA_; }
  uint32_t BlendB() const { return blendB_; }
  uint32_t BlendLevel() const { return blendLevel_; }
  uint32_t SecondaryColour() const { return secondaryColour_; }
  float ScaleX() const { return scaleX_; }
  float ScaleY() const { return scaleY_; }
  int PointSize() const { return pointSize_; }
  int CellWidth() const { return cellWidth_; }
  int CellHeight() const { return cellHeight_; }
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  int LastChar() const { return lastChar_; }
  int TextureWidth() const { return textureWidth_; }
  int TextureHeight() const { return textureHeight_; }
  uint32_t QueuedVertices() const { return queued_; }
  const GlyphEntry& Glyph(unsigned char code) const;
  OverlayImage* Atlas() const { return atlas_; }
  Texture* Picture() const { return picture_.get(); }
  const VertexBufferRecord& Buffer() const { return buffer_; }
  // Draw calls made by DrawText (one per batch), for tests and profiling.
  int DrawCalls() const { return drawCalls_; }

 private:
  int LoadTrueType(const char* fileName, int weight, uint32_t background, uint32_t loadFlags);
  int Rasterise(fonts::RasterFont& raster, uint32_t background);
  int LoadBitmap(const char* fileName, uint32_t loadFlags);
  int CreateBuffer();
  // Makes the private atlas image (not shared by name with other fonts). 0 or -1.
  int CreateAtlas(int width, int height, int format);
  void FreeAtlas();
  // Textured quads for up to kCharsPerBatch characters; the pen moves on.
  int DrawBatch(const unsigned char* text, int length, int* penX, int y, View* target, uint32_t flags);
  int BlitBatch(const unsigned char* text, int length, int* penX, int y, View* target, uint32_t flags);
  template <class Place>
  void WalkGlyphs(const unsigned char* text, int length, int* penX, uint32_t flags, Place&& place) const;
  // A glyph's quad size: its own for proportional fonts, else the cell less its line.
  void GlyphSize(const GlyphEntry& g, int* width, int* height) const;
  bool Drawable(unsigned char code) const { return code >= kFirstChar && code < lastChar_; }

  GraphicsDevice& graphics_;
  std::string key_;
  std::string faceName_;
  float invTextureWidth_ = 1.0f;
  float invTextureHeight_ = 1.0f;
  int textureWidth_ = 1;
  int textureHeight_ = 1;
  uint32_t queued_ = 0;
  VertexBufferRecord buffer_;
  uint32_t mode_ = kModeBlit;
  uint32_t weight_ = 0;
  uint32_t background_ = 0;
  int cellWidth_ = 1;
  int cellHeight_ = 1;
  int columns_ = 0;
  int rows_ = 0;
  int lastChar_ = 0;
  int pointSize_ = 0;
  uint32_t colour_ = kDefaultColour;
  uint32_t blendA_ = 0;
  uint32_t blendB_ = 192;
  uint32_t secondaryColour_ = 0x10002;
  uint32_t blendLevel_ = 127;
  float scaleX_ = 1.0f;
  float scaleY_ = 1.0f;
  GlyphEntry glyphs_[kGlyphSlots];
  OverlayImage* atlas_ = nullptr;       // textured-quad mode
  std::unique_ptr<Texture> picture_;    // blit mode: the font picture itself
  uint32_t blitKey_ = 0;
  int drawCalls_ = 0;
};

// Fonts: construction and styling, the vertex buffer, drawing in batches of 128
// characters (quads or blits), text extents and the part fonts play in device resets.
// Loading is in font_truetype.cpp and font_bitmap.cpp.
#include "engine/gfx/font/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/engine_core.h"
#include "engine/core/engine_names.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/overlay/screen_draw.h"
#include "engine/gfx/texture/overlay_image.h"
#include "engine/gfx/texture/texture.h"
#include "engine/gfx/texture/texture_device.h"
#include "engine/gfx/view/view.h"

namespace {

// Draws strings by walking their characters with a pen that carries on from batch to batch. In
// quad mode each drawable character becomes six vertices in a dynamic buffer, textured from the
// font's own atlas, and queued_ tells the next batch where free room begins. In the other mode
// glyph rectangles are copied straight from the loaded picture. Both paths go through WalkGlyphs
// and step by Advance, which GetTextExtent also sums. Load has to succeed before drawing, and
// after a device reset the vertex buffer must be made again.
int RoundHalfUp(float v) { return static_cast<int>(std::floor(v + 0.5f)); }

// Writes 28 bytes in the order x, y, z, rhw, colour, u, v, which must agree with the
// kScreenVertexFormat that CreateBuffer sets. The pointer is taken by reference, so successive
// calls fill successive vertices.
void PutVertex(uint8_t*& p, float x, float y, uint32_t colour, float u, float v) {
  const float z = 0.0f, rhw = 1.0f;
  std::memcpy(p, &x, 4);
  std::memcpy(p + 4, &y, 4);
  std::memcpy(p + 8, &z, 4);
  std::memcpy(p + 12, &rhw, 4);
  std::memcpy(p + 16, &colour, 4);
  std::memcpy(p + 20, &u, 4);
  std::memcpy(p + 24, &v, 4);
  p += Font::kVertexStride;
}

// The caller passes the name already in upper case. The size test comes first because size() - 4
// would wrap round for a shorter name.
bool EndsWithTtf(const std::string& upper) {
  return upper.size() >= 4 && upper.compare(upper.size() - 4, 4, ".TTF") == 0;
}

}  // namespace

Font::Font(GraphicsDevice& graphics) : graphics_(graphics) { graphics_.AddFont(this); }

Font::~Font() {
  // Undoes the AddFont of the constructor. The destructor works through graphics_, so the graphics
  // device must outlive the font.
  graphics_.RemoveFont(this);
  graphics_.ReleaseVertexBuffer(&buffer_);
  FreeAtlas();
  if (picture_) picture_->Free();
}

const GlyphEntry& Font::Glyph(unsigned char code) const {
  static const GlyphEntry kNone;
  // A code below kFirstChar would index in front of the table, so it gets a shared empty entry
  // instead.
  if (code < kFirstChar) return kNone;
  return glyphs_[code - kFirstChar];
}

int Font::Load(const char* fileName, int pointSize, int weight, uint32_t colour, uint32_t background,
               uint32_t loadFlags) {
  if (fileName == nullptr || *fileName == '\0') return -1;
  // The face name: the file's base name up to its first dot.
  std::string leaf = EngineLeafName(fileName);
  // Without a dot, find gives npos and substr keeps the whole name.
  faceName_ = leaf.substr(0, leaf.find('.'));
  int result;
  if (EndsWithTtf(EngineUpper(fileName))) {
    // Only the TrueType branch uses the colour, point size, weight and background; a bitmap font
    // ignores these arguments.
    colour_ = colour;
    pointSize_ = pointSize;
    result = LoadTrueType(fileName, weight, background, loadFlags);
  } else {
    result = LoadBitmap(fileName, loadFlags);
  }
  // A loader may fail halfway. Dropping all three resources here leaves a font for which DrawText
  // returns -1 on any text that isn't empty.
  if (result != 0) {
    graphics_.ReleaseVertexBuffer(&buffer_);
    FreeAtlas();
    if (picture_) {
      picture_->Free();
      picture_.reset();
    }
    return -1;
  }
  return 0;
}

void Font::SetColor(uint32_t colour) {
  colour_ = colour;
  // The top byte is the alpha: 0x80FFFFFF turns blending on, 0x00FFFFFF clears that flag.
  if (colour >> 24) {
    blendA_ = screen_draw::kAlpha;
  } else {
    blendA_ &= ~screen_draw::kAlpha;
  }
}

void Font::SetBlend(uint32_t a, uint32_t b) {
  blendA_ = a & 32;
  blendB_ = b & 0xC0;
}

void Font::SetSecondaryColor(uint32_t colour, int level) {
  secondaryColour_ = colour;
  static constexpr uint32_t kLevels[] = {191, 127, 63, 0, 8};
  // Level 1 stores 127. A level outside 0 to 4 keeps the earlier blend level, though the colour
  // above is still taken.
  if (level >= 0 && level <= 4) blendLevel_ = kLevels[level];
}

// ---------------------------------------------------------------------------------------
// Buffer and atlas.

int Font::CreateBuffer() {
  // Releasing first lets this be called again on a font that already has a buffer.
  graphics_.ReleaseVertexBuffer(&buffer_);
  buffer_ = VertexBufferRecord{};
  buffer_.flags = buffer_flags::kWriteOnly | buffer_flags::kDynamic;
  buffer_.count = kBufferVertices;
  buffer_.stride = kVertexStride;
  buffer_.format = GraphicsDevice::kScreenVertexFormat;
  if (graphics_.CreateVertexBuffer(&buffer_) != 0) return -1;
  auto* p = static_cast<uint8_t*>(graphics_.LockVertexBuffer(&buffer_, buffer_flags::kDiscardHint, 0, 0));
  if (p == nullptr) return -1;
  for (uint32_t i = 0; i < kBufferVertices; ++i) PutVertex(p, 0.0f, 0.0f, 0, 0.0f, 0.0f);
  graphics_.UnlockVertexBuffer(&buffer_);
  // Nothing is queued in a new buffer, so the next batch starts at vertex 0.
  queued_ = 0;
  return 0;
}

int Font::CreateAtlas(int width, int height, int format) {
  FreeAtlas();
  // Each font has an atlas of its own: the name "FONTTEX" is shared by every font, so the
  // image is kept out of the engine's list of images shared by name.
  auto* image = new OverlayImage;
  // FreeAtlas has already cleared atlas_, so a failure leaves it null rather than pointing at a
  // deleted image.
  if (image->CreateBlank("FONTTEX", width, height, format, Texture::kSystemTexture) != 0) {
    image->bitmap.Free();
    delete image;
    return -1;
  }
  image->references = 1;
  atlas_ = image;
  atlas_->bitmap.FillRect(0, 0, width, height, 0);
  textureWidth_ = width;
  textureHeight_ = height;
  // DrawBatch multiplies by these to turn texels into texture coordinates: at width 256, texel 64
  // becomes 0.25.
  invTextureWidth_ = 1.0f / static_cast<float>(width);
  invTextureHeight_ = 1.0f / static_cast<float>(height);
  return 0;
}

void Font::FreeAtlas() {
  if (atlas_ == nullptr) return;
  graphics_.ReleaseDeviceTexture(&atlas_->bitmap);
  atlas_->bitmap.Free();
  delete atlas_;
  atlas_ = nullptr;
}

void Font::ReleaseBuffer() {
  graphics_.ReleaseVertexBuffer(&buffer_);
  // Only the device's texture goes; the atlas bitmap and its glyphs stay, so RecreateBuffer has
  // just the vertex buffer to rebuild.
  if (atlas_ != nullptr) graphics_.ReleaseDeviceTexture(&atlas_->bitmap);
}

int Font::RecreateBuffer() {
  // A font drawn by blits has no vertex buffer, so this counts as success.
  if (!(mode_ & kModeQuads)) return 0;
  return CreateBuffer();
}

void Font::ReleaseDeviceObjects(GraphicsDevice& device) {
  (void)device;
  ReleaseBuffer();
}

void Font::RestoreDeviceObjects(GraphicsDevice& device) {
  (void)device;
  RecreateBuffer();
}

// ---------------------------------------------------------------------------------------
// Measuring.

void Font::GlyphSize(const GlyphEntry& g, int* width, int* height) const {
  // Fixed-width glyphs take the cell less its one-pixel border.
  const bool proportional = (mode_ & kModeProportional) != 0;
  *width = proportional ? g.advanceWidth : cellWidth_ - 1;
  *height = proportional ? g.height : cellHeight_ - 1;
}

int Font::Advance(unsigned char code, uint32_t flags) const {
  if (!Drawable(code)) return 0;
  const GlyphEntry& g = glyphs_[code - kFirstChar];
  int step = g.advanceWidth;
  // Proportional glyphs step by their advance (A + B + C) and one pixel of spacing. The
  // stored width already holds a C that is not negative, so only a negative C is added.
  if (mode_ & kModeProportional) step += std::min(g.rightBearing, 0) + 1;
  // With this flag DrawBatch uses the pen as a screen position, so the step must be scaled here;
  // without it DrawBatch scales the pen itself. A proportional glyph of width 10 and right bearing
  // -2 steps 9, which at scale 1.5 is 13.5 and rounds to 14.
  if (flags & kDrawUnscaledPosition) step = RoundHalfUp(static_cast<float>(step) * scaleX_);
  return step;
}

int Font::GetTextExtent(const char* text, int* width, int* height, uint32_t flags) const {
  // The flags must equal kDrawScaleFromFont exactly; combined with another flag, both factors stay
  // 1.
  const float sx = flags == kDrawScaleFromFont ? scaleX_ : 1.0f;
  const float sy = flags == kDrawScaleFromFont ? scaleY_ : 1.0f;
  float h = static_cast<float>(cellHeight_ - 2);
  if (!(flags & kDrawUnscaledSize)) h *= sy;
  long sum = 0;
  if (text != nullptr) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) sum += Advance(*p, flags);
  }
  const int w = static_cast<int>(static_cast<float>(sum) * sx);
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = static_cast<int>(h);
  // The return value is the width if the caller asked for it, otherwise the height. Null text
  // gives width 0 but still a line's height.
  return width != nullptr ? w : static_cast<int>(h);
}

// ---------------------------------------------------------------------------------------
// Drawing.

int Font::DrawTextAt(const char* text, float fx, float fy, View* target, uint32_t flags) {
  if (text == nullptr || *text == '\0') return 0;
  int w = View::ScreenWidth(), h = View::ScreenHeight();
  if (target != nullptr) target->GetViewport(nullptr, nullptr, &w, &h);
  // The fractions are of the target's viewport, or of the screen without a target: 0.5 of a width
  // of 641 is 320.5, giving x 321.
  return DrawText(text, RoundHalfUp(static_cast<float>(w) * fx), RoundHalfUp(static_cast<float>(h) * fy), target,
                  flags);
}

int Font::DrawText(const char* text, int x, int y, View* target, uint32_t flags) {
  if (text == nullptr || *text == '\0') return 0;
  // Plain char may be signed, and codes above 127 would then become negative table indexes.
  const auto* chars = reinterpret_cast<const unsigned char*>(text);
  const int length = static_cast<int>(std::strlen(text));
  int pen = x;
  int result = 0;
  if (mode_ & kModeQuads) {
    if (atlas_ == nullptr || !buffer_.buffer || graphics_.Device() == nullptr) return -1;
    screen_draw::TargetScope scope(graphics_, target, false);
    // Scopes end in reverse order, so the scene scope closes while the target scope still holds.
    // Both span all batches of the string.
    screen_draw::SceneScope scene(graphics_);
    // The buffer holds 128 characters: longer strings go in batches of that many.
    for (int start = 0; start < length && result == 0; start += kCharsPerBatch) {
      // A string of 300 characters goes out as 128, 128 and 44, with pen carried across; the first
      // failing batch ends the loop.
      result = DrawBatch(chars + start, std::min(kCharsPerBatch, length - start), &pen, y, target, flags);
    }
  } else {
    if (!picture_) return -1;
    result = BlitBatch(chars, length, &pen, y, target, flags);
  }
  return result;
}

// Calls `place` with each drawable character's glyph, quad size and pen position, moving
// the pen on by the character's step.
template <class Place>
void Font::WalkGlyphs(const unsigned char* text, int length, int* penX, uint32_t flags, Place&& place) const {
  for (int i = 0; i < length; ++i) {
    const unsigned char c = text[i];
    // Skipped characters take no room either, as Advance gives 0 for them.
    if (!Drawable(c)) continue;
    const GlyphEntry& g = glyphs_[c - kFirstChar];
    int gw = 0, gh = 0;
    GlyphSize(g, &gw, &gh);
    place(g, gw, gh, *penX);
    *penX += Advance(c, flags);
  }
}

int Font::DrawBatch(const unsigned char* text, int length, int* penX, int y, View* target, uint32_t flags) {
  (void)target;
  // Six vertices make the two triangles of a quad. This is an upper limit, since characters that
  // can't be drawn are counted too.
  const uint32_t needed = static_cast<uint32_t>(length) * 6;
  uint32_t first = queued_;
  uint32_t hint = 0;
  if (queued_ + needed > kBufferVertices) {
    // No room behind this frame's text: start the buffer again.
    first = 0;
    hint = buffer_flags::kDiscardHint;
  }
  auto* p = static_cast<uint8_t*>(graphics_.LockVertexBuffer(&buffer_, hint, first, needed));
  if (p == nullptr) return -1;

  uint32_t written = 0;
  WalkGlyphs(text, length, penX, flags, [&](const GlyphEntry& g, int gw, int gh, int pen) {
    float x0, y0, x1, y1;
    if (flags & kDrawUnscaledPosition) {
      x0 = static_cast<float>(pen);
      y0 = static_cast<float>(y);
    } else {
      // The pen stays in unscaled units and is scaled afresh for each glyph, so rounding errors
      // don't add up along the string.
      x0 = static_cast<float>(RoundHalfUp(static_cast<float>(pen) * scaleX_));
      y0 = static_cast<float>(RoundHalfUp(static_cast<float>(y) * scaleY_));
    }
    if (flags & kDrawUnscaledSize) {
      x1 = x0 + static_cast<float>(gw);
      y1 = y0 + static_cast<float>(gh);
    } else {
      x1 = static_cast<float>(RoundHalfUp(static_cast<float>(gw) * scaleX_ + x0));
      y1 = static_cast<float>(RoundHalfUp(static_cast<float>(gh) * scaleY_ + y0));
    }
    const float u0 = static_cast<float>(g.x) * invTextureWidth_;
    const float v0 = static_cast<float>(g.y) * invTextureHeight_;
    // The texture rectangle uses the unscaled size, so a scale stretches the same texels over a
    // larger or smaller quad.
    const float u1 = static_cast<float>(g.x + gw) * invTextureWidth_;
    const float v1 = static_cast<float>(g.y + gh) * invTextureHeight_;
    // Top left, bottom left, bottom right, then bottom right, top right, top left: the shared
    // corners are repeated because the draw has no index list.
    PutVertex(p, x0, y0, colour_, u0, v0);
    PutVertex(p, x0, y1, colour_, u0, v1);
    PutVertex(p, x1, y1, colour_, u1, v1);
    PutVertex(p, x1, y1, colour_, u1, v1);
    PutVertex(p, x1, y0, colour_, u1, v0);
    PutVertex(p, x0, y0, colour_, u0, v0);
    written += 6;
  });
  graphics_.UnlockVertexBuffer(&buffer_);
  // Counting what was written, not what was locked, gives the room of skipped characters to the
  // next batch.
  queued_ = first + written;
  if (written == 0) return 0;

  screen_draw::BufferDraw draw;
  draw.buffer = &buffer_;
  draw.first = first;
  draw.count = written;
  draw.texture = &atlas_->bitmap;
  draw.blendA = blendA_;
  draw.blendB = blendB_;
  draw.level = blendLevel_;
  // Glyphs at their own size are drawn texel for pixel.
  draw.pointSample = (flags & kDrawUnscaledSize) != 0 || (scaleX_ == 1.0f && scaleY_ == 1.0f);
  ++drawCalls_;
  return screen_draw::DrawBuffer(graphics_, draw);
}

int Font::BlitBatch(const unsigned char* text, int length, int* penX, int y, View* target, uint32_t flags) {
  // Declared out here because dest may point to it until the walk is done.
  Texture backBuffer;
  Texture* dest = target != nullptr ? target->RenderTarget() : nullptr;
  if (dest == nullptr) {
    TextureDevice::Global().GetBackBufferTexture(&backBuffer);
    dest = &backBuffer;
  }
  WalkGlyphs(text, length, penX, flags, [&](const GlyphEntry& g, int gw, int gh, int pen) {
    // Blits copy texel for pixel at the pen as it stands; the flags act only through the step that
    // Advance returns.
    dest->CopyRect(g.x, g.y, picture_.get(), pen, y, gw, gh, blitKey_);
  });
  ++drawCalls_;
  return 0;
}

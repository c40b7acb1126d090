// FreeType behind RasterFont: hinted, anti-aliased glyphs at a pixel em height, with the
// cell metrics of a screen font (ascent and descent rounded outwards).
#include "platform/fonts/raster_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/fonts/font_faces.h"
#include "platform/os/os_path.h"

namespace fonts {

// Owns the FreeType handles of one open font. The face belongs to the library, so it is released
// first. Both null checks matter because OpenFile can give up after any of its FreeType steps, and
// the destructor then frees only what was created.
struct RasterFont::Library {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Library() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

namespace {

// Font files are a few megabytes at most; anything larger is not a font we would use.
constexpr long kMaxFontFileBytes = 64L << 20;

// Finds the size by seeking to the end, then rewinds and reads everything in one call. An empty
// file, one above the limit or a short read counts as failure. After a failed read `out` may
// already be resized, so its content means nothing unless the result is true.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
  FILE* f = os::OpenFile(path.c_str(), "rb");
  if (f == nullptr) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  // A failed seek or ftell leaves size at -1, which the lower bound rejects before it could be
  // cast to a huge size_t.
  ok = ok && size > 0 && size <= kMaxFontFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    out->resize(static_cast<size_t>(size));
    ok = std::fread(out->data(), 1, out->size(), f) == out->size();
  }
  std::fclose(f);
  return ok;
}

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

// Rounds FreeType's 26.6 fixed-point values (64 steps to a pixel) up to whole pixels: 64 gives 1,
// 65 gives 2.
int Ceil26(FT_Pos v) { return static_cast<int>((v + 63) >> 6); }

// Font units to whole pixels at the face's current size.
int UnitsToPixels(FT_Face face, long units) {
  // Computed in double so the product cannot overflow a long, and rounded to nearest for either
  // sign: 130 units at 19 pixels per em of 2048 units are 1.2, so 1 pixel. The max keeps a face
  // that reports no em size from dividing by zero.
  return static_cast<int>(std::lround(static_cast<double>(units) * face->size->metrics.y_ppem /
                                      std::max<int>(1, face->units_per_EM)));
}

// The 127 rounds to nearest, and the ends are exact: coverage 0 returns `from`, 255 returns `to`.
// For example 48 towards 255 at coverage 128 is (48 * 127 + 255 * 128 + 127) / 255 = 152.
inline uint8_t Lerp(uint8_t from, uint8_t to, unsigned coverage) {
  return static_cast<uint8_t>((from * (255u - coverage) + to * coverage + 127u) / 255u);
}

// Clips pixel by pixel, so callers may pass coordinates of glyphs and lines that hang over the
// edges. The fourth byte of the pixel is left as it was.
void BlendPixel(const Surface32& s, int x, int y, uint32_t rgb, unsigned coverage) {
  if (x < 0 || y < 0 || x >= s.width || y >= s.height || coverage == 0) return;
  uint8_t* p = s.bits + static_cast<ptrdiff_t>(y) * s.pitch + static_cast<ptrdiff_t>(x) * 4;
  p[0] = Lerp(p[0], static_cast<uint8_t>(rgb), coverage);
  p[1] = Lerp(p[1], static_cast<uint8_t>(rgb >> 8), coverage);
  p[2] = Lerp(p[2], static_cast<uint8_t>(rgb >> 16), coverage);
}

// Fills the half-open ranges [x0, x1) and [y0, y1) after clamping them to the surface; a range
// that ends up empty or reversed draws nothing. Unlike BlendPixel it also clears the fourth byte.
void FillRows(const Surface32& s, int x0, int x1, int y0, int y1, uint32_t rgb) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, s.width);
  y1 = std::min(y1, s.height);
  for (int y = y0; y < y1; ++y) {
    uint8_t* p = s.bits + static_cast<ptrdiff_t>(y) * s.pitch + static_cast<ptrdiff_t>(x0) * 4;
    for (int x = x0; x < x1; ++x, p += 4) {
      p[0] = static_cast<uint8_t>(rgb);
      p[1] = static_cast<uint8_t>(rgb >> 8);
      p[2] = static_cast<uint8_t>(rgb >> 16);
      p[3] = 0;
    }
  }
}

}  // namespace

// Defined here because the unique_ptr to Library needs the complete type to delete it, and the
// header only declares that type.
RasterFont::~RasterFont() = default;

std::unique_ptr<RasterFont> RasterFont::Open(const FaceRequest& request, std::string* error) {
  const char* family = FamilyForFace(request.face.c_str());
  // Weight only chooses between two files: 699 opens the regular face, 700 the bold one.
  const std::string file = FindFaceFile(family, request.weight >= kBoldWeight, request.italic);
  if (file.empty()) {
    SetError(error, std::string("no font file for ") + family);
    return nullptr;
  }
  return OpenFile(file, request, error);
}

std::unique_ptr<RasterFont> RasterFont::OpenFile(const std::string& path, const FaceRequest& request,
                                                 std::string* error) {
  if (request.pixelHeight <= 0) {
    SetError(error, "font size must be positive");
    return nullptr;
  }
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<RasterFont> font(new RasterFont);
  font->file_ = path;
  // The bytes have to sit in data_ before FT_New_Memory_Face, which keeps a pointer into them
  // instead of copying. data_ must therefore not be resized while the face is in use.
  if (!ReadWholeFile(path, &font->data_)) {
    SetError(error, "cannot read font file " + path);
    return nullptr;
  }
  font->lib_ = std::make_unique<Library>();
  Library& lib = *font->lib_;
  // The order is fixed by what each step needs: library, face, scalable check, then size. A width
  // of 0 tells FreeType to use the height for both directions.
  if (FT_Init_FreeType(&lib.library) != 0 ||
      FT_New_Memory_Face(lib.library, font->data_.data(), static_cast<FT_Long>(font->data_.size()), 0, &lib.face) != 0 ||
      !FT_IS_SCALABLE(lib.face) || FT_Set_Pixel_Sizes(lib.face, 0, static_cast<FT_UInt>(request.pixelHeight)) != 0) {
    SetError(error, "cannot open font file " + path);
    return nullptr;
  }
  FT_Face face = lib.face;
  font->ascent_ = Ceil26(face->size->metrics.ascender);
  // FreeType gives the descender as a negative number for the part below the baseline, so it is
  // negated to make descent_ a positive row count.
  font->descent_ = Ceil26(-face->size->metrics.descender);
  if (font->ascent_ + font->descent_ <= 0) {
    SetError(error, "font file has no height " + path);
    return nullptr;
  }

  // Underline: the face's own position (below the baseline) and thickness.
  font->underline_ = request.underline;
  font->underlineRows_ = std::max(1, UnitsToPixels(face, face->underline_thickness));
  // The position is negative below the baseline, so subtracting it moves down, and it marks the
  // middle of the stroke, hence half the rows back up. With ascent 18, position -2 and 3 rows the
  // top is 18 + 2 - 1 = 19.
  font->underlineTop_ = font->ascent_ - UnitsToPixels(face, face->underline_position) - font->underlineRows_ / 2;
  // Strike-out: the OS/2 table's line when there is one, else a third of the ascent up.
  font->strikeOut_ = request.strikeOut;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // FreeType marks an absent OS/2 table with version 0xFFFF, so a non-null pointer alone is not
  // enough.
  if (os2 != nullptr && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
    font->strikeRows_ = std::max(1, UnitsToPixels(face, os2->yStrikeoutSize));
    // The table gives the top edge of the stroke, so no half thickness is taken off here.
    font->strikeTop_ = font->ascent_ - UnitsToPixels(face, os2->yStrikeoutPosition);
  } else {
    font->strikeRows_ = font->underlineRows_;
    // An ascent of 18 puts the line at row 12, six rows above the baseline.
    font->strikeTop_ = font->ascent_ - font->ascent_ / 3;
  }
  return font;
}

// Loads the character into the face's single glyph slot, replacing the previous one, so callers
// must finish with the slot before loading again. A character the font lacks usually still
// succeeds, with the font's missing-glyph shape.
bool RasterFont::Load(uint32_t code, bool render) {
  if (!lib_ || lib_->face == nullptr) return false;
  FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL;
  if (render) flags |= FT_LOAD_RENDER;
  return FT_Load_Char(lib_->face, code, flags) == 0;
}

bool RasterFont::Extent(uint32_t code, CharExtent* out) {
  *out = CharExtent{};
  if (!Load(code, false)) return false;
  // The advance is 26.6 fixed point and rounds to the nearest pixel: 742 (11.59 pixels) gives 12.
  // Abc and DrawOpaque round the same way, which keeps extent, widths and drawn cell in agreement.
  out->width = static_cast<int>((lib_->face->glyph->advance.x + 32) >> 6);
  out->height = LineHeight();
  return true;
}

bool RasterFont::Abc(uint32_t code, AbcWidths* out) {
  *out = AbcWidths{};
  // The box is the rendered bitmap's, so that A and B say exactly where ink is drawn.
  if (!Load(code, true)) return false;
  const FT_GlyphSlot slot = lib_->face->glyph;
  const int advance = static_cast<int>((slot->advance.x + 32) >> 6);
  out->b = static_cast<int>(slot->bitmap.width);
  // A blank glyph such as a space has no box, so A and B are 0 and C takes the whole advance.
  out->a = out->b > 0 ? slot->bitmap_left : 0;
  // C is the remainder, which makes the three widths add up to the advance exactly: advance 12, A
  // 1 and B 9 leave 2.
  out->c = advance - out->a - out->b;
  return true;
}

void RasterFont::DrawOpaque(uint32_t code, int x, int y, uint32_t textRgb, uint32_t backRgb, const Surface32& s) {
  if (s.bits == nullptr || !Load(code, true)) return;
  const FT_GlyphSlot slot = lib_->face->glyph;
  const int advance = static_cast<int>((slot->advance.x + 32) >> 6);
  // The background goes first, since the glyph is blended over it. The glyph itself is clipped to
  // the surface and not to this cell, so ink with a negative A or C lands on neighbouring cells.
  FillRows(s, x, x + advance, y, y + LineHeight(), backRgb);

  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.buffer != nullptr) {
    const int left = x + slot->bitmap_left;
    // bitmap_top counts rows from the baseline up to the bitmap's first row, and the baseline lies
    // ascent_ rows below y.
    const int top = y + ascent_ - slot->bitmap_top;
    const int levels = std::max(2, static_cast<int>(bm.num_grays));
    for (unsigned row = 0; row < bm.rows; ++row) {
      const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
      for (unsigned col = 0; col < bm.width; ++col) {
        // Bitmaps with fewer grey levels are stretched to 0..255: with 17 levels a value of 4
        // becomes 4 * 255 / 16 = 63.
        const unsigned coverage = levels == 256 ? src[col] : src[col] * 255u / static_cast<unsigned>(levels - 1);
        BlendPixel(s, left + static_cast<int>(col), top + static_cast<int>(row), textRgb, coverage);
      }
    }
  } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO && bm.buffer != nullptr) {
    const int left = x + slot->bitmap_left;
    const int top = y + ascent_ - slot->bitmap_top;
    for (unsigned row = 0; row < bm.rows; ++row) {
      const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
      for (unsigned col = 0; col < bm.width; ++col) {
        // Mono bitmaps pack eight pixels to a byte, leftmost in the high bit: column 10 is byte 1,
        // mask 0x20.
        if (src[col >> 3] & (0x80u >> (col & 7))) BlendPixel(s, left + static_cast<int>(col), top + static_cast<int>(row), textRgb, 255);
      }
    }
  }
  // The lines run under the whole advance, as a screen font draws them.
  auto line = [&](int top, int rows) {
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < advance; ++c) BlendPixel(s, x + c, y + top + r, textRgb, 255);
  };
  // Drawn after the glyph and at full coverage, so the lines cover the ink they cross.
  if (underline_) line(underlineTop_, underlineRows_);
  if (strikeOut_) line(strikeTop_, strikeRows_);
}

}  // namespace fonts

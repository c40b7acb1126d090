// RasterFont: one TrueType face at one pixel size, measured and drawn with FreeType the way
// the engine's font atlas expects of a screen font: a character's extent is its advance
// and the line height, its A, B and C widths come from the glyph's box, and drawing fills
// the character's cell opaquely with the background before blending the glyph over it in
// the text colour.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fonts {

// The face asked for: the face name of the data ("ARIAL"), the em height in pixels, the
// weight (100 to 900; bold from kBoldWeight up) and the styles.
struct FaceRequest {
  std::string face;
  int pixelHeight = 0;
  int weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
};

// A character's extent: advance width and line height, in pixels.
struct CharExtent {
  int width = 0;
  int height = 0;
};

// A: from the pen to the glyph's left edge; B: the glyph's width; C: from its right edge to
// the next pen position (A + B + C is the advance). A and C may be negative.
struct AbcWidths {
  int a = 0;
  int b = 0;
  int c = 0;
};

// A 32-bit picture the font draws into: bytes blue, green, red, unused per pixel, rows top
// first, `pitch` bytes apart.
struct Surface32 {
  uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
};

class RasterFont {
 public:
  ~RasterFont();
  RasterFont(const RasterFont&) = delete;
  RasterFont& operator=(const RasterFont&) = delete;

  // Finds the family's file through fontconfig and opens it at the size; null (with the
  // reason in `error`) when no file is found, it cannot be read or the size is not positive.
  static std::unique_ptr<RasterFont> Open(const FaceRequest& request, std::string* error = nullptr);
  // Opens a given font file (tests, and faces the caller found itself).
  static std::unique_ptr<RasterFont> OpenFile(const std::string& path, const FaceRequest& request,
                                              std::string* error = nullptr);

  const std::string& File() const { return file_; }
  int Ascent() const { return ascent_; }
  int Descent() const { return descent_; }
  int LineHeight() const { return ascent_ + descent_; }

  // False when the face cannot load the character (its extent and widths are then zero).
  bool Extent(uint32_t code, CharExtent* out);
  bool Abc(uint32_t code, AbcWidths* out);
  // Fills the cell (advance x line height at x, y) with `backRgb`, then blends the glyph in
  // `textRgb` by its coverage over what is there (both 0x00RRGGBB), with the underline and
  // strike-out lines the face asked for. Everything is clipped to the surface.
  void DrawOpaque(uint32_t code, int x, int y, uint32_t textRgb, uint32_t backRgb, const Surface32& surface);

 private:
  RasterFont() = default;
  bool Load(uint32_t code, bool render);

  struct Library;
  std::unique_ptr<Library> lib_;
  std::vector<uint8_t> data_;  // the font file; FreeType reads it in place
  std::string file_;
  int ascent_ = 0;
  int descent_ = 0;
  bool underline_ = false;
  bool strikeOut_ = false;
  int underlineTop_ = 0;  // rows below the top of the cell
  int underlineRows_ = 0;
  int strikeTop_ = 0;
  int strikeRows_ = 0;
};

}  // namespace fonts

// ScreenItem: a 2D box on the overlay layer (an image, a coloured quad or a text box)
// placed by one of nine anchors in pixels or in fractions of the screen, and the 2D text
// drawing the race display shares: DrawText2D and text fitted into an item's box.
// Layout rules (anchors, truncation of fractions) are in docs/screen-items.md.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class OverlayPoly;
class View;
struct OverlayImage;

// Draws a text with a loaded font at (x, y) given as fractions of the layer (the screen
// without one), the anchor naming the text's point that lies there (0-8 as screen items;
// another anchor is the top-left). The font's scales and colour are set for the call and
// put back afterwards. Nothing for a font that is not loaded.
void DrawText2D(const char* fontName, const char* text, float x, float y, int anchor, uint32_t colour, float scaleX,
                float scaleY, View* layer);
// The same with x and y in pixels of the layer.
void DrawText2DPixels(const char* fontName, const char* text, float x, float y, int anchor, uint32_t colour,
                      float scaleX, float scaleY, View* layer);

namespace text2d {
// Tests watch the texts DrawText2D hands the font: text, top-left pixel, the layer.
using DrawObserver = std::function<void(const char* text, int x, int y, View* layer)>;
void SetDrawObserver(DrawObserver observer);
}  // namespace text2d

class ScreenItem {
 public:
  static constexpr size_t kMaxText = 127;  // characters a text box draws at most
  static constexpr int kMaxRows = 1000;
  // The creation flag words of the quad: one copy of the texture, or a repeated texture.
  static constexpr uint32_t kPolyFlagsSingle = 3136;
  static constexpr uint32_t kPolyFlagsRepeated = 64;

  ScreenItem() { Reset(); }
  ~ScreenItem() { Release(); }
  ScreenItem(const ScreenItem&) = delete;
  ScreenItem& operator=(const ScreenItem&) = delete;

  // Position, depth, size, colour and the two pointers 0 (nothing released); texture scales 1.
  void ClearLayout();
  // Text "", text scales 1, then ClearLayout.
  void Reset();

  // The item's quad with the named image (none for an empty name), `archive` open for the
  // call when named: 0, or 1 with the item released (the image or the quad failed).
  int CreateImage(uint32_t colour, const char* texture, int x, int y, int depth, int width, int height, int anchor,
                  const char* archive);
  int CreateImageRelative(uint32_t colour, const char* texture, float x, float y, int depth, float width, float height,
                          int anchor, const char* archive);
  int CreateTextItem(const char* text, uint32_t colour, const char* texture, int x, int y, int depth, int width,
                     int height, int anchor, const char* archive);
  int CreateTextItemRelative(const char* text, uint32_t colour, const char* texture, float x, float y, int depth,
                             float width, float height, int anchor, const char* archive);
  // The image reference dropped and the quad destroyed; the layout stays.
  void Release();
  // Release, then Reset.
  void Destroy();
  // Draws the quad on `layer` (null: the default 2D layer); nothing when not created.
  void Draw(View* layer);
  bool IsCreated() const { return poly_ != nullptr; }

  void SetSize(int width, int height);
  void SetSizeRelative(float width, float height);
  // Places the item so that its `anchor` point lies at (x, y); any anchor outside 0-8
  // keeps the position. The depth is taken in every case.
  void SetAnchoredPosition(int x, int y, int depth, int anchor);
  void SetAnchoredPositionRelative(float x, float y, int depth, int anchor);
  void SetColor(uint32_t colour);
  // SetSize, SetColor and SetAnchoredPosition in that order, with the corners written once.
  void SetBox(int width, int height, uint32_t colour, int x, int y, int depth, int anchor);
  void SetScale(float u, float v);
  void GetSize(int* width, int* height) const;
  void GetPosition(int* x, int* y, int* depth) const;
  void SetTextScale(float x, float y) {
    textScaleX_ = x;
    textScaleY_ = y;
  }
  void GetTextScale(float* x, float* y) const;
  // Stores the name and its base name (up to the first "."); null changes nothing.
  void SetImageName(const char* name);
  const std::string& GetImageBaseName() const { return imageBaseName_; }
  const std::string& GetText() const { return text_; }
  uint32_t GetColor() const { return colour_; }
  OverlayPoly* GetPoly() const { return poly_; }
  OverlayImage* GetImage() const { return image_; }

  // The text fitted into the item's box offset by (x, y) and drawn by the alignment
  // anchor (docs/screen-items.md); scales above 0 replace the item's text scales; a null
  // font is the default text font. With `clip` a text too tall for the box is not drawn.
  void DrawTextInBox(const char* text, int x, int y, int depth, uint32_t colour, float scaleX, float scaleY,
                     int alignment, const char* font, bool clip, View* layer = nullptr);
  void DrawTextInBoxRelative(const char* text, float x, float y, int depth, uint32_t colour, float scaleX,
                             float scaleY, int alignment, const char* font, bool clip, View* layer = nullptr);
  // A text's extent in pixels with the font at the given scales (0 x 0 for a font that
  // is not loaded); the relative form in fractions of the screen.
  static void MeasureText(const char* text, const char* font, float scaleX, float scaleY, int* width, int* height);
  static void MeasureTextRelative(const char* text, const char* font, float scaleX, float scaleY, float* width,
                                  float* height);

  // A text box of n equal rows (n clamped to 1..1000): texture scales (1, n), so that the
  // background repeats once per row.
  int CreateRows(int rows, const char* text, uint32_t colour, const char* texture, float x, float y, int depth,
                 float width, float height, int anchor, const char* archive);
  // The text in row `row` (clamped to the rows) fitted into that row's part of the box; x
  // a fraction of the screen as in DrawTextInBoxRelative.
  void DrawTextInRow(const char* text, float x, int row, int depth, uint32_t colour, float scaleX, float scaleY,
                     int alignment, const char* font, bool clip, View* layer = nullptr);
  void DestroyRows();
  int GetRowCount() const { return rows_; }
  float GetRowFraction() const { return rowFraction_; }

  // The font a text box draws with when none is named.
  static void SetDefaultFont(const char* name);
  static const std::string& DefaultFont();

 private:
  // Writes the four corners from the layout (nothing without a quad).
  void WriteCorners();

  OverlayPoly* poly_ = nullptr;
  OverlayImage* image_ = nullptr;
  int x_ = 0;
  int y_ = 0;
  int depth_ = 0;
  int width_ = 0;
  int height_ = 0;
  uint32_t colour_ = 0;
  float scaleU_ = 1.0f;
  float scaleV_ = 1.0f;
  std::string text_;
  float textScaleX_ = 1.0f;
  float textScaleY_ = 1.0f;
  std::string imageName_;
  std::string imageBaseName_;
  int rows_ = 1;
  float rowFraction_ = 1.0f;
};

// ScreenItem: creation, layout, drawing and the text fitting of 2D screen items, and
// DrawText2D.
#include "presentation/screen_item.h"

#include <algorithm>
#include <cstring>

#include "engine/core/engine_core.h"
#include "engine/gfx/font/font.h"
#include "engine/gfx/overlay/overlay_poly.h"
#include "engine/gfx/overlay/screen_draw.h"
#include "engine/gfx/texture/texture.h"
#include "engine/gfx/view/view.h"
#include "engine/util/saturate.h"

namespace {

// A picture is read into a system-memory texture, which the device makes resident when the
// item is drawn (a load without a kind of texture would read nothing and leave the item
// drawing nothing).
constexpr uint32_t kPictureLoadFlags = Texture::kSystemTexture;

// The offset of an anchor point from the top-left corner of a box; halves round toward
// zero. False for anchors outside 0-8.
template <class T>
bool AnchorOffset(int anchor, T width, T height, T* dx, T* dy) {
  // Anchors run left, right, centre within a row, and the rows run top, bottom, middle. So 4 is
  // the bottom right corner (offset width, height) and 8 is the centre (half of each).
  static constexpr int kColumn[9] = {0, 2, 1, 0, 2, 1, 0, 2, 1};  // 0 left, 1 centre, 2 right
  static constexpr int kRow[9] = {0, 0, 0, 2, 2, 2, 1, 1, 1};     // 0 top, 1 middle, 2 bottom
  // The outputs are left untouched on failure, so callers that ignore the result set them to 0
  // first and get top-left behaviour.
  if (anchor < 0 || anchor > 8) return false;
  auto part = [](int where, T size) -> T { return where == 0 ? T(0) : (where == 1 ? size / T(2) : size); };
  *dx = part(kColumn[anchor], width);
  *dy = part(kRow[anchor], height);
  return true;
}

// The cast drops the fraction: 0.333 of an 800 pixel screen is 266. These fractions refer to the
// screen, not to a layer's viewport.
int ScreenPixelsX(float fraction) { return static_cast<int>(fraction * static_cast<float>(View::ScreenWidth())); }
int ScreenPixelsY(float fraction) { return static_cast<int>(fraction * static_cast<float>(View::ScreenHeight())); }

// The size fractions of a layer refer to: its viewport, else the screen.
void LayerSize(View* layer, float* width, float* height) {
  int w = View::ScreenWidth();
  int h = View::ScreenHeight();
  if (layer != nullptr) {
    int left = 0, top = 0, vw = 0, vh = 0;
    layer->GetViewport(&left, &top, &vw, &vh);
    // Both sides must be positive; a viewport with an empty side falls back to the screen size,
    // since callers divide by the result.
    if (vw > 0 && vh > 0) {
      w = vw;
      h = vh;
    }
  }
  *width = static_cast<float>(w);
  *height = static_cast<float>(h);
}

text2d::DrawObserver& Observer() {
  static text2d::DrawObserver observer;
  return observer;
}

std::string& DefaultFontName() {
  static std::string name;
  return name;
}

// The font's scales (and colour) for the length of a call, put back afterwards.
class FontStateScope {
 public:
  // The old state is captured in the initialiser list, before the body changes the scales. The
  // font is shared by name through the engine, so a change left behind would show in other text.
  FontStateScope(Font& font, float scaleX, float scaleY)
      : font_(font), colour_(font.Colour()), scaleX_(font.ScaleX()), scaleY_(font.ScaleY()) {
    font_.SetScale(scaleX, scaleY);
  }
  ~FontStateScope() {
    font_.SetScale(scaleX_, scaleY_);
    // Measuring changes only the scales, so the colour is written back just when a draw has
    // altered it.
    if (font_.Colour() != colour_) font_.SetColor(colour_);
  }
  // A copy would put the font's state back a second time, at a moment its owner does not expect.
  FontStateScope(const FontStateScope&) = delete;
  FontStateScope& operator=(const FontStateScope&) = delete;

 private:
  Font& font_;
  uint32_t colour_;
  float scaleX_;
  float scaleY_;
};

}  // namespace

namespace text2d {
void SetDrawObserver(DrawObserver observer) { Observer() = std::move(observer); }
}  // namespace text2d

void DrawText2D(const char* fontName, const char* text, float x, float y, int anchor, uint32_t colour, float scaleX,
                float scaleY, View* layer) {
  if (fontName == nullptr || text == nullptr) return;
  Font* font = EngineCore::FindFont(fontName);
  if (font == nullptr) return;
  // The scope has to exist before SetColor, otherwise it would save the new colour and the old one
  // would be lost. It also has to precede the measuring, which depends on the scales.
  FontStateScope scope(*font, scaleX, scaleY);
  font->SetColor(colour);
  int w = 0, h = 0;
  font->GetTextExtent(text, &w, &h, Font::kDrawScaleFromFont);
  float layerW = 0.0f, layerH = 0.0f;
  LayerSize(layer, &layerW, &layerH);
  float dx = 0.0f, dy = 0.0f;
  // Position and text size are both fractions of the layer here. On an 800 pixel wide layer, text
  // 100 pixels wide at x = 0.5 with anchor 2 has dx = 0.0625 and starts at pixel 350. An unknown
  // anchor leaves the offset at 0.
  AnchorOffset<float>(anchor, static_cast<float>(w) / layerW, static_cast<float>(h) / layerH, &dx, &dy);
  // Any place a caller computed stays a defined pixel, far off the layer or not.
  const int px = TruncateToInt((x - dx) * layerW);
  const int py = TruncateToInt((y - dy) * layerH);
  // The observer sees the final top-left pixel, after anchoring, and the text is still drawn
  // afterwards. Calls that name an unknown font never reach it.
  if (Observer()) Observer()(text, px, py, layer);
  font->DrawText(text, px, py, layer, Font::kDrawUnscaledPosition);
}

void DrawText2DPixels(const char* fontName, const char* text, float x, float y, int anchor, uint32_t colour,
                      float scaleX, float scaleY, View* layer) {
  float layerW = 0.0f, layerH = 0.0f;
  LayerSize(layer, &layerW, &layerH);
  // Pixels become fractions of the same layer size that DrawText2D multiplies by again, so x and y
  // count from the layer's corner, not the screen's.
  DrawText2D(fontName, text, x / layerW, y / layerH, anchor, colour, scaleX, scaleY, layer);
}

// ---------------------------------------------------------------- layout

void ScreenItem::ClearLayout() {
  x_ = y_ = depth_ = width_ = height_ = 0;
  colour_ = 0;
  // The pointers are dropped without being freed, so Release must have run before this on an item
  // that holds a polygon or an image.
  poly_ = nullptr;
  image_ = nullptr;
  scaleU_ = scaleV_ = 1.0f;
}

void ScreenItem::Reset() {
  text_.clear();
  textScaleX_ = textScaleY_ = 1.0f;
  ClearLayout();
}

void ScreenItem::WriteCorners() {
  // Setters may run before the item has a polygon: the fields are kept and reach the vertices when
  // creation places the item.
  if (poly_ == nullptr) return;
  const float x0 = static_cast<float>(x_), y0 = static_cast<float>(y_);
  const float x1 = static_cast<float>(x_ + width_), y1 = static_cast<float>(y_ + height_);
  const float z = static_cast<float>(depth_);
  // The corners go top left, bottom left, bottom right, top right. Texture coordinates run from 0
  // to the scales, so a scale of 2 asks for the picture twice along that side.
  poly_->SetVertex(0, x0, y0, z, 0.0f, 0.0f, colour_);
  poly_->SetVertex(1, x0, y1, z, 0.0f, scaleV_, colour_);
  poly_->SetVertex(2, x1, y1, z, scaleU_, scaleV_, colour_);
  poly_->SetVertex(3, x1, y0, z, scaleU_, 0.0f, colour_);
}

// The top-left corner stays put and the item grows right and down. The anchor is not remembered,
// so a centred item must be positioned again after a change of size.
void ScreenItem::SetSize(int width, int height) {
  width_ = width;
  height_ = height;
  WriteCorners();
}

void ScreenItem::SetSizeRelative(float width, float height) { SetSize(ScreenPixelsX(width), ScreenPixelsY(height)); }

void ScreenItem::SetAnchoredPosition(int x, int y, int depth, int anchor) {
  SetBox(width_, height_, colour_, x, y, depth, anchor);
}

void ScreenItem::SetAnchoredPositionRelative(float x, float y, int depth, int anchor) {
  SetAnchoredPosition(ScreenPixelsX(x), ScreenPixelsY(y), depth, anchor);
}

void ScreenItem::SetColor(uint32_t colour) {
  colour_ = colour;
  WriteCorners();
}

void ScreenItem::SetBox(int width, int height, uint32_t colour, int x, int y, int depth, int anchor) {
  width_ = width;
  height_ = height;
  colour_ = colour;
  int dx = 0, dy = 0;
  // A 100 x 40 box anchored by its centre (8) at 400, 300 gets its top-left corner at 350, 280.
  // With an unknown anchor the old position stays, while size, colour and depth still change.
  if (AnchorOffset<int>(anchor, width_, height_, &dx, &dy)) {
    x_ = x - dx;
    y_ = y - dy;
  }
  depth_ = depth;
  WriteCorners();
}

// CreateImage picks the polygon's flags from these scales, so set a repeating scale before
// creating the item; afterwards only the vertex coordinates change.
void ScreenItem::SetScale(float u, float v) {
  scaleU_ = u;
  scaleV_ = v;
  WriteCorners();
}

void ScreenItem::GetSize(int* width, int* height) const {
  if (width != nullptr) *width = width_;
  if (height != nullptr) *height = height_;
}

void ScreenItem::GetPosition(int* x, int* y, int* depth) const {
  if (x != nullptr) *x = x_;
  if (y != nullptr) *y = y_;
  if (depth != nullptr) *depth = depth_;
}

void ScreenItem::GetTextScale(float* x, float* y) const {
  if (x != nullptr) *x = textScaleX_;
  if (y != nullptr) *y = textScaleY_;
}

void ScreenItem::SetImageName(const char* name) {
  if (name == nullptr) return;
  imageName_ = name;
  // The cut is at the first dot, so "a.b.tga" gives "a". A name without a dot is kept whole.
  imageBaseName_ = imageName_.substr(0, imageName_.find('.'));
}

void ScreenItem::SetDefaultFont(const char* name) { DefaultFontName() = name != nullptr ? name : ""; }
const std::string& ScreenItem::DefaultFont() { return DefaultFontName(); }

// ---------------------------------------------------------------- creation

int ScreenItem::CreateImage(uint32_t colour, const char* texture, int x, int y, int depth, int width, int height,
                            int anchor, const char* archive) {
  // Releasing first lets an item be created again without leaking its old picture. Text, texture
  // scales and row settings survive, which CreateTextItem and CreateRows rely on. The result is 0
  // on success and 1 on failure.
  Release();
  MasArchive* opened = nullptr;
  // The archive is open only while the picture and polygon are made; the close below is reached on
  // success and failure alike.
  if (archive != nullptr && archive[0] != '\0') EngineCore::OpenMasFile(&opened, archive);
  bool failed = false;
  if (texture != nullptr && texture[0] != '\0') {
    // A named picture that cannot be loaded fails the whole creation, whereas an empty or null
    // name is valid and gives a plain coloured quad.
    failed = EngineCore::LoadOverlayImage(&image_, texture, 0, 0, 0, 0, kPictureLoadFlags, 0) != 0 || image_ == nullptr;
  }
  if (!failed) {
    const uint32_t flags = (scaleU_ == 1.0f && scaleV_ == 1.0f) ? kPolyFlagsSingle : kPolyFlagsRepeated;
    // An image blends by its alpha; a plain quad is drawn opaque (the engine blends
    // untextured 2D polygons by the inverse of the vertex alpha).
    const uint32_t blend = image_ != nullptr ? screen_draw::kAlpha : 0;
    if (EngineCore::CreateOverlayPoly(&poly_, 2, image_, blend, flags) != 0 || poly_ == nullptr) {
      poly_ = nullptr;
      failed = true;
    } else {
      // Size and colour are stored first because SetAnchoredPosition passes the stored values on
      // to SetBox, which needs the size for the anchor offset and then writes all the corners.
      width_ = width;
      height_ = height;
      colour_ = colour;
      SetAnchoredPosition(x, y, depth, anchor);
    }
  }
  if (opened != nullptr) EngineCore::CloseMasFile(opened);
  if (failed) {
    // This frees a picture that loaded before the polygon failed, so a failed item holds neither
    // and Draw does nothing.
    Release();
    return 1;
  }
  return 0;
}

int ScreenItem::CreateImageRelative(uint32_t colour, const char* texture, float x, float y, int depth, float width,
                                    float height, int anchor, const char* archive) {
  return CreateImage(colour, texture, ScreenPixelsX(x), ScreenPixelsY(y), depth, ScreenPixelsX(width),
                     ScreenPixelsY(height), anchor, archive);
}

int ScreenItem::CreateTextItem(const char* text, uint32_t colour, const char* texture, int x, int y, int depth,
                               int width, int height, int anchor, const char* archive) {
  // Stored before creation and not undone by a failure, since Release leaves the text alone.
  text_ = text != nullptr ? text : "";
  return CreateImage(colour, texture, x, y, depth, width, height, anchor, archive);
}

int ScreenItem::CreateTextItemRelative(const char* text, uint32_t colour, const char* texture, float x, float y,
                                       int depth, float width, float height, int anchor, const char* archive) {
  text_ = text != nullptr ? text : "";
  return CreateImageRelative(colour, texture, x, y, depth, width, height, anchor, archive);
}

void ScreenItem::Release() {
  // The polygon and image are checked separately and set to null, so a half-made item can be
  // released and a repeated call does nothing.
  if (image_ != nullptr) EngineCore::ReleaseOverlayImage(image_);
  image_ = nullptr;
  if (poly_ != nullptr) EngineCore::DestroyOverlayPoly(poly_);
  poly_ = nullptr;
}

void ScreenItem::Destroy() {
  // The order matters: Reset nulls both pointers, and after that Release would find nothing to
  // free.
  Release();
  Reset();
}

void ScreenItem::Draw(View* layer) {
  if (poly_ == nullptr) return;
  poly_->Draw(layer);
}

// ---------------------------------------------------------------- text

void ScreenItem::MeasureText(const char* text, const char* fontName, float scaleX, float scaleY, int* width,
                             int* height) {
  // An unknown font or null text measures 0 x 0 rather than failing, so callers cannot tell it
  // from empty text by the size.
  int w = 0, h = 0;
  Font* font = fontName != nullptr ? EngineCore::FindFont(fontName) : nullptr;
  if (font != nullptr && text != nullptr) {
    FontStateScope scope(*font, scaleX, scaleY);
    font->GetTextExtent(text, &w, &h, Font::kDrawScaleFromFont);
  }
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
}

void ScreenItem::MeasureTextRelative(const char* text, const char* fontName, float scaleX, float scaleY,
                                     float* width, float* height) {
  int w = 0, h = 0;
  MeasureText(text, fontName, scaleX, scaleY, &w, &h);
  if (width != nullptr) *width = static_cast<float>(w) / static_cast<float>(View::ScreenWidth());
  if (height != nullptr) *height = static_cast<float>(h) / static_cast<float>(View::ScreenHeight());
}

void ScreenItem::DrawTextInBox(const char* text, int x, int y, int /*depth*/, uint32_t colour, float scaleX,
                               float scaleY, int alignment, const char* font, bool clip, View* layer) {
  if (text == nullptr || text[0] == '\0') return;
  std::string s(text, strnlen(text, kMaxText));
  // A positive scale is stored in the item and stays for later calls; zero or less means the last
  // one used.
  if (scaleX > 0.0f) textScaleX_ = scaleX;
  if (scaleY > 0.0f) textScaleY_ = scaleY;
  const char* fontName = font != nullptr ? font : DefaultFontName().c_str();
  // The offset moves the whole box while its size stays width_ by height_, so the text is fitted
  // to the shifted box and may lie outside the item's quad.
  const int boxX = x_ + x, boxY = y_ + y;
  int boxDx = 0, boxDy = 0;
  AnchorOffset<int>(alignment, width_, height_, &boxDx, &boxDy);

  int charWidth = 0;  // estimated once, when the text first overflows
  int textX = boxX, textY = boxY;
  // Each pass measures and aligns the text, then shortens it if it is too wide. At least one
  // character goes each time, and the loop returns before the text would become empty, so it ends.
  for (;;) {
    int w = 0, h = 0;
    MeasureText(s.c_str(), fontName, textScaleX_, textScaleY_, &w, &h);
    int tdx = 0, tdy = 0;
    AnchorOffset<int>(alignment, w, h, &tdx, &tdy);
    // For a box at 100 that is 200 wide, centred text 300 wide starts at 100 + 100 - 150 = 50 and
    // sticks out by 50 on both sides. With characters 10 wide, 10 are cut and the text is measured
    // again.
    textX = boxX + boxDx - tdx;
    textY = boxY + boxDy - tdy;
    const int leftOut = std::max(0, boxX - textX);
    const int rightOut = std::max(0, textX + w - (boxX + width_));
    const bool fitsAcross = leftOut == 0 && rightOut == 0;
    const bool fitsDown = textY >= boxY && textY + h <= boxY + height_;
    if (fitsAcross) {
      // Width is handled by shortening, height is not: with clip set, text too tall for the box is
      // dropped entirely, otherwise it is drawn past the edge.
      if (clip && !fitsDown) return;
      break;
    }
    if (charWidth == 0) {
      int sample = 0;
      MeasureText("AbCd", fontName, textScaleX_, textScaleY_, &sample, nullptr);
      // An average over four letters is enough, because the text is measured again after each cut.
      // The lower bound of 1 prevents a division by zero when the font is unknown or tiny.
      charWidth = std::clamp(sample / 4, 1, 1000);
    }
    const int over = std::clamp((leftOut + rightOut) / charWidth, 1, 1000);
    if (over >= static_cast<int>(s.size())) return;
    // Text that overflows on the left loses its beginning, so right-aligned text keeps its end.
    // Centred text is cut at the front as well; left-aligned text loses its end.
    if (leftOut > 0) {
      s.erase(0, static_cast<size_t>(over));
    } else {
      s.resize(s.size() - static_cast<size_t>(over));
    }
  }
  // Anchor 0 because textX and textY are already the top-left corner; passing the alignment again
  // would shift the text twice.
  DrawText2DPixels(fontName, s.c_str(), static_cast<float>(textX), static_cast<float>(textY), 0, colour,
                   textScaleX_, textScaleY_, layer);
}

void ScreenItem::DrawTextInBoxRelative(const char* text, float x, float y, int depth, uint32_t colour, float scaleX,
                                       float scaleY, int alignment, const char* font, bool clip, View* layer) {
  DrawTextInBox(text, ScreenPixelsX(x), ScreenPixelsY(y), depth, colour, scaleX, scaleY, alignment, font, clip, layer);
}

int ScreenItem::CreateRows(int rows, const char* text, uint32_t colour, const char* texture, float x, float y,
                           int depth, float width, float height, int anchor, const char* archive) {
  rows_ = std::clamp(rows, 1, kMaxRows);
  rowFraction_ = 1.0f / static_cast<float>(rows_);
  // The scales must be set before the creation call, which chooses the repeating flags and writes
  // the corners from them. Four rows give a vertical scale of 4, one copy of the picture per row.
  scaleU_ = 1.0f;
  scaleV_ = static_cast<float>(rows_);
  return CreateTextItemRelative(text, colour, texture, x, y, depth, width, height, anchor, archive);
}

void ScreenItem::DrawTextInRow(const char* text, float x, int row, int depth, uint32_t colour, float scaleX,
                               float scaleY, int alignment, const char* font, bool clip, View* layer) {
  row = std::clamp(row, 0, rows_ - 1);
  // The box is one row high while the text is fitted, moved down to the row.
  const int fullHeight = height_;
  const int rowHeight = static_cast<int>(static_cast<float>(fullHeight) * rowFraction_);
  // Computed from the full height rather than from rowHeight, so truncation does not add up: with
  // height 50 and 3 rows a row is 16 high, yet row 2 starts at 33, not 32.
  const int offsetY = static_cast<int>(static_cast<float>(fullHeight) * rowFraction_ * static_cast<float>(row));
  // Only the field changes, without WriteCorners, so the drawn quad keeps its height. It must be
  // put back after the call, or the next row would be worked out from the shrunken value.
  height_ = rowHeight;
  DrawTextInBox(text, ScreenPixelsX(x), offsetY, depth, colour, scaleX, scaleY,
                alignment, font, clip, layer);
  height_ = fullHeight;
}

void ScreenItem::DestroyRows() {
  Destroy();
  // Destroy resets the texture scales but not the row settings, so they return to a single
  // full-height row here.
  rows_ = 1;
  rowFraction_ = 1.0f;
}

// The scroll box: list items (pictures, texts or whole gizmos) in a grid of cells inside an
// item area, scrolled vertically or horizontally by two arrow zones, the mouse wheel and a
// dragged thumb; the item under the pointer is highlighted and its text becomes the box's
// tooltip, and one item is selected. The application's lists (cars, tracks, profiles) set
// the grid (rows, columns, cell size, largest scroll) and fill it with items.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/toolkit/gizmo.h"

struct AttributeFrame;
struct SurfacePlacement;

// One entry of a scroll box (or a drop-down list): a cell position, a size, a text and the
// item area it is drawn in. `owner` is the gizmo that draws it (its manager, its pictures).
class ScrollBoxItem {
 public:
  explicit ScrollBoxItem(Gizmo* owner) : owner_(owner) {}
  virtual ~ScrollBoxItem() = default;
  ScrollBoxItem(const ScrollBoxItem&) = delete;
  ScrollBoxItem& operator=(const ScrollBoxItem&) = delete;

  virtual int GetWidth() const { return width_; }
  virtual int GetHeight() const { return height_; }
  // Draws the item at its cell position.
  virtual void Draw() { DrawAt(x_, y_); }
  virtual void DrawAt(int, int) {}
  virtual const std::string& GetText() const { return text_; }
  virtual void SetVisible(bool visible) { visible_ = visible; }

  void SetPos(int x, int y) {
    x_ = x;
    y_ = y;
  }
  // The item area the item lies in (the text items cut their text at its right edge).
  void SetClip(int x0, int x1, int y0, int y1) {
    clipX0_ = x0;
    clipX1_ = x1;
    clipY0_ = y0;
    clipY1_ = y1;
  }
  // The point lies on the item's cell, edges included.
  bool Contains(int x, int y) const;
  // Byte order of the texts, for sorting a list before it is filled.
  static bool LessByText(const ScrollBoxItem* a, const ScrollBoxItem* b);

  int GetX() const { return x_; }
  int GetY() const { return y_; }
  bool IsVisible() const { return visible_; }
  Gizmo* GetOwner() const { return owner_; }
  void SetSize(int width, int height) {
    width_ = width;
    height_ = height;
  }
  int ClipX0() const { return clipX0_; }
  int ClipX1() const { return clipX1_; }
  int ClipY0() const { return clipY0_; }
  int ClipY1() const { return clipY1_; }

 protected:
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t x_ = 0;
  int32_t y_ = 0;
  std::string text_;
  int32_t clipX0_ = 0;
  int32_t clipX1_ = 0;
  int32_t clipY0_ = 0;
  int32_t clipY1_ = 0;
  bool visible_ = true;
  Gizmo* owner_ = nullptr;
};

// An item showing one of its owner's pictures at the picture's own size.
class ScrollBoxPictureItem : public ScrollBoxItem {
 public:
  explicit ScrollBoxPictureItem(Gizmo* owner) : ScrollBoxItem(owner) {}

  // The picture (a placement of the owner, null for none) and its size: the attribute
  // frame's rectangle, the generated picture's size, or the loaded surface's.
  void SetPicture(SurfacePlacement* picture);
  SurfacePlacement* GetPicture() const { return picture_; }
  int GetWidth() const override { return picture_ != nullptr ? pictureWidth_ : width_; }
  int GetHeight() const override { return picture_ != nullptr ? pictureHeight_ : height_; }
  void DrawAt(int x, int y) override;

 protected:
  SurfacePlacement* picture_ = nullptr;
  int32_t pictureWidth_ = 0;
  int32_t pictureHeight_ = 0;
};

// A text in a font of the owner's manager, over an optional background picture. Without a
// picture the item is as large as its text.
class ScrollBoxTextItem : public ScrollBoxPictureItem {
 public:
  enum Alignment : int32_t { kLeft = 0, kCentre = 1, kRight = 2 };
  // A left-aligned text starts this far into the item.
  static constexpr int kLeftMargin = 10;

  explicit ScrollBoxTextItem(Gizmo* owner) : ScrollBoxPictureItem(owner) {}

  // The text (null: empty), measured in the item's font unless a picture gives the size.
  void SetText(const char* text);
  void SetText(const char* text, const char* font);
  void SetFont(const char* font);
  const std::string& GetFont() const { return font_; }
  void SetAlignment(int32_t alignment) { alignment_ = alignment; }
  int32_t GetAlignment() const { return alignment_; }
  // The background picture, then the text by the alignment, centred vertically when the
  // item is higher than the text, cut from its end to the space up to the area's right edge.
  void DrawAt(int x, int y) override;

 private:
  void Measure();

  std::string font_;
  int32_t alignment_ = kLeft;
};

// An item that is a gizmo of its own (drawn by its page): the item follows it. Hiding the
// item hides and disables the gizmo. The gizmo is not the item's.
class ScrollBoxGizmoItem : public ScrollBoxItem {
 public:
  // The item takes the gizmo's place and size.
  ScrollBoxGizmoItem(Gizmo* owner, Gizmo* gizmo);

  Gizmo* GetGizmo() const { return gizmo_; }
  int GetWidth() const override;
  int GetHeight() const override;
  // Moves the gizmo (and its children) to (x, y) keeping its size.
  void DrawAt(int x, int y) override;
  void SetVisible(bool visible) override;

 private:
  Gizmo* gizmo_ = nullptr;
};

class Generic_ScrollBox : public Gizmo {
 public:
  enum Alignment : int32_t { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2 };
  enum Orientation : int32_t { kHorizontal = 0, kVertical = 1 };
  enum StepMode : int32_t { kPixels = 0, kCells = 1 };
  // The box's own state: idle, an arrow held, or no scrolling at all (no arrows, no thumb).
  enum ScrollState : int32_t { kIdle = 0, kBackHeld = 2, kForwardHeld = 3, kNoScrolling = 4 };
  // The places Bind caches from positions 0 to 7, as corner pairs.
  enum PlaceIndex : int { kBackArrow = 0, kForwardArrow = 2, kItemArea = 4, kTrack = 6, kPlaceCount = 8 };
  static constexpr float kRepeatDelay = 0.5f;
  static constexpr int32_t kScrollStep = 10;
  // Pixels a wheel notch scrolls, in either step mode.
  static constexpr int kWheelStep = 32;
  // The attribute entries of the pictures.
  static constexpr int kThumbEntry = 5;
  static constexpr int kSelectionEntry = 6;
  static constexpr int kHoverEntry = 7;

  struct Point {
    int x = 0, y = 0;
  };

  // The box's state is shown as the gizmo state from the start.
  Generic_ScrollBox() { SetState(scrollState_); }
  // Destroys the items the box owns.
  ~Generic_ScrollBox() override;

  // --- Gizmo operations ------------------------------------------------------------------
  // The highlights, the items in view and (while scrolling is on) the thumb; the box is the
  // gizmo's rectangle.
  void Draw(int* top, int* bottom, int* left, int* right) override;
  int OnMouseLeave() override;
  // The wheel: kWheelStep pixels back or forward.
  int OnScrollUp() override;
  int OnScrollDown() override;
  // A press on the track starts a thumb drag; on an arrow (unless state 4) it scrolls one
  // step and holds the arrow; in the item area it selects the item under the pointer.
  int OnMouseDown() override;
  int OnMouseUp() override;
  // Places, state, pictures, CAPTION2's spacing and alignment, layout and tooltip look.
  void Bind() override;
  // Hover and tooltip, held arrows, the dragged thumb, then the layout.
  void OnFrame() override;

  // --- Items ------------------------------------------------------------------------------
  // Appends the item (the box destroys it when `owns`); -1 for null, else 0.
  int AddItem(ScrollBoxItem* item, bool owns);
  // Every item the box owns destroyed, the list emptied, the selected and hovered index and
  // the scroll back to 0 (lists that fill again start from here).
  void ClearItems();
  // Null out of range.
  ScrollBoxItem* GetSelectedItem() const { return GetItem(selectedIndex_); }
  ScrollBoxItem* GetItem(int n) const;
  int ItemCount() const { return static_cast<int>(items_.size()); }

  // --- Scrolling --------------------------------------------------------------------------
  // By `step` pixels, or for a negative step by the arrow step: the scroll step in pixel
  // mode, one cell and its spacing along the orientation in cell mode. Held within 0 to the
  // largest scroll, then LayoutItems.
  void ScrollBack(int step);
  void ScrollForward(int step);
  // Places every item of the grid in its cell; an item shows only when it lies wholly
  // inside the item area vertically, and items beyond the grid are hidden.
  void LayoutItems();

  // --- Fields -----------------------------------------------------------------------------
  int32_t GetAlignment() const { return alignment_; }
  void SetAlignment(int32_t alignment) { alignment_ = alignment; }
  int32_t GetOrientation() const { return orientation_; }
  void SetOrientation(int32_t orientation) { orientation_ = orientation; }
  int32_t GetStepMode() const { return stepMode_; }
  void SetStepMode(int32_t mode) { stepMode_ = mode; }
  int32_t GetScrollState() const { return scrollState_; }
  // The box's state, shown as the gizmo state too.
  void SetScrollState(int32_t state);
  float GetRepeatDelay() const { return repeatDelay_; }
  void SetRepeatDelay(float seconds) { repeatDelay_ = seconds; }
  float GetHoldTime() const { return holdTime_; }
  const Point& GetPlace(int n) const { return places_[n >= 0 && n < kPlaceCount ? n : 0]; }
  void SetPlace(int n, int x, int y);
  int32_t GetColumnSpacing() const { return columnSpacing_; }
  int32_t GetRowSpacing() const { return rowSpacing_; }
  void SetSpacing(int32_t column, int32_t row) {
    columnSpacing_ = column;
    rowSpacing_ = row;
  }
  // The grid the application sets before it lays the items out.
  void SetGrid(int32_t rows, int32_t columns, int32_t cellWidth, int32_t cellHeight) {
    rows_ = rows;
    columns_ = columns;
    cellWidth_ = cellWidth;
    cellHeight_ = cellHeight;
  }
  int32_t GetRows() const { return rows_; }
  int32_t GetColumns() const { return columns_; }
  int32_t GetCellWidth() const { return cellWidth_; }
  int32_t GetCellHeight() const { return cellHeight_; }
  int32_t GetScroll() const { return scroll_; }
  void SetScroll(int32_t scroll) { scroll_ = scroll; }
  int32_t GetMaxScroll() const { return maxScroll_; }
  void SetMaxScroll(int32_t maxScroll) { maxScroll_ = maxScroll; }
  int32_t GetHoveredIndex() const { return hoveredIndex_; }
  int32_t GetSelectedIndex() const { return selectedIndex_; }
  void SetSelectedIndex(int32_t index) { selectedIndex_ = index; }
  int32_t GetScrollStep() const { return scrollStep_; }
  void SetScrollStep(int32_t step) { scrollStep_ = step; }
  // Both must be on for either highlight to show.
  void SetHighlights(bool first, bool second) {
    highlightsOn1_ = first;
    highlightsOn2_ = second;
  }
  bool IsMouseDown() const { return mouseDown_; }
  bool IsThumbDragged() const { return draggingThumb_; }
  bool IsHovering() const { return hovering_; }
  const AttributeFrame* GetSelectionPicture() const { return selectionPicture_; }
  const AttributeFrame* GetHoverPicture() const { return hoverPicture_; }
  const AttributeFrame* GetThumbPicture() const { return thumbPicture_; }
  // The cells per row the last layout found and the width left over.
  int32_t GetCellsPerRow() const { return cellsPerRow_; }
  int32_t GetSpareWidth() const { return spare_; }

 private:
  struct Node {
    ScrollBoxItem* item;
    bool owns;
  };
  // The arrow step along the orientation in cell mode; the scroll held within range.
  int CellStep() const;
  void SetScrollClamped(int64_t scroll);
  bool InPlace(int first, int x, int y) const;
  // The frame's picture at its own size at (x, y), sourced from the frame's own corner.
  void PlaceFrame(const AttributeFrame& frame, int x, int y);
  void DragThumb(int pointerY);

  int32_t alignment_ = kAlignLeft;
  const AttributeFrame* selectionPicture_ = nullptr;
  const AttributeFrame* hoverPicture_ = nullptr;
  const AttributeFrame* thumbPicture_ = nullptr;
  std::vector<Node> items_;
  int32_t orientation_ = kVertical;
  int32_t stepMode_ = kPixels;
  int32_t scrollState_ = kNoScrolling;
  float repeatDelay_ = kRepeatDelay;
  float holdTime_ = 0.0f;
  Point places_[kPlaceCount];
  int32_t columnSpacing_ = 0;
  int32_t rowSpacing_ = 0;
  int32_t rows_ = 0;
  int32_t columns_ = 0;
  int32_t cellWidth_ = 0;
  int32_t cellHeight_ = 0;
  int32_t scroll_ = 0;
  int32_t maxScroll_ = 0;
  int32_t hoveredIndex_ = 0;
  int32_t selectedIndex_ = 0;
  int32_t scrollStep_ = kScrollStep;
  bool highlightsOn1_ = true;
  bool mouseDown_ = false;
  bool draggingThumb_ = false;
  bool hovering_ = false;
  bool highlightsOn2_ = true;
  int32_t cellsPerRow_ = 0;
  int32_t spare_ = 0;
};

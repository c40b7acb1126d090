// ScreenRect: the rectangle every gizmo, layer and page of the front end derives from, in
// pixels of the virtual 800 x 600 screen, with an optional second rectangle given as
// offsets from its top-left corner and an upper-cased name.
#pragma once

#include <cstdint>
#include <string>

class ScreenRect {
 public:
  static constexpr int kUnset = -1;

  ScreenRect() = default;
  virtual ~ScreenRect() = default;

  // The second rectangle's corners (left + offset x, top + offset y); -1 while all four
  // offsets are unset.
  virtual int GetX0() const;
  virtual int GetY0() const;
  virtual int GetX1() const;
  virtual int GetY1() const;
  // The edges are inside: left <= x <= right and top <= y <= bottom.
  virtual bool HitTest(int x, int y) const;

  void SetRect(int top, int bottom, int left, int right);
  // Offsets from two points of the virtual screen: (x0 - left, y0 - top, x1 - left, y1 - top).
  void SetOffsetsFromPoints(int x0, int y0, int x1, int y1);
  void SetOffsets(int x0, int y0, int x1, int y1);
  // Moves the left-top corner there, keeping the size.
  void MoveTo(int left, int top);
  // right = left + width, bottom = top + height.
  void SetSize(int width, int height);
  void Translate(int dx, int dy);
  // Stored upper-cased; null clears it.
  void SetName(const char* name);

  int Top() const { return top_; }
  int Bottom() const { return bottom_; }
  int Left() const { return left_; }
  int Right() const { return right_; }
  int Width() const { return right_ - left_; }
  int Height() const { return bottom_ - top_; }
  bool HasOffsets() const;
  const std::string& Name() const { return name_; }

 protected:
  int top_ = 0;
  int bottom_ = 0;
  int left_ = 0;
  int right_ = 0;
  int offsetX0_ = kUnset;
  int offsetY0_ = kUnset;
  int offsetX1_ = kUnset;
  int offsetY1_ = kUnset;
  std::string name_;
  // Two words the derived kinds keep (an index, -1 while unset, and a state word).
  int32_t spareIndex_ = -1;
  int32_t spareWord_ = 0;
};

// ScreenRect: edges, offsets and the hit test.
#include "frontend/toolkit/screen_rect.h"

#include <cctype>

// Keeps a rectangle's edges, moves it and tests points against it, along with a second rectangle
// stored as offsets from left_ and top_, which therefore follows every move. The second one counts
// as set as soon as one offset differs from -1.
bool ScreenRect::HasOffsets() const {
  return !(offsetX0_ == kUnset && offsetY0_ == kUnset && offsetX1_ == kUnset && offsetY1_ == kUnset);
}

int ScreenRect::GetX0() const { return HasOffsets() ? left_ + offsetX0_ : kUnset; }
int ScreenRect::GetY0() const { return HasOffsets() ? top_ + offsetY0_ : kUnset; }
int ScreenRect::GetX1() const { return HasOffsets() ? left_ + offsetX1_ : kUnset; }
int ScreenRect::GetY1() const { return HasOffsets() ? top_ + offsetY1_ : kUnset; }

bool ScreenRect::HitTest(int x, int y) const { return left_ <= x && x <= right_ && top_ <= y && y <= bottom_; }

void ScreenRect::SetRect(int top, int bottom, int left, int right) {
  top_ = top;
  bottom_ = bottom;
  left_ = left;
  right_ = right;
}

void ScreenRect::SetOffsetsFromPoints(int x0, int y0, int x1, int y1) {
  SetOffsets(x0 - left_, y0 - top_, x1 - left_, y1 - top_);
}

void ScreenRect::SetOffsets(int x0, int y0, int x1, int y1) {
  offsetX0_ = x0;
  offsetY0_ = y0;
  offsetX1_ = x1;
  offsetY1_ = y1;
}

void ScreenRect::MoveTo(int left, int top) {
  // The far edges need the old left_ and top_, so they change first: 10..30 moved to 50 becomes
  // 50..70.
  right_ += left - left_;
  bottom_ += top - top_;
  left_ = left;
  top_ = top;
}

void ScreenRect::SetSize(int width, int height) {
  right_ = left_ + width;
  bottom_ = top_ + height;
}

void ScreenRect::Translate(int dx, int dy) {
  left_ += dx;
  right_ += dx;
  top_ += dy;
  bottom_ += dy;
}

void ScreenRect::SetName(const char* name) {
  name_ = name != nullptr ? name : "";
  // toupper is undefined for negative values other than EOF, hence the unsigned cast.
  for (char& c : name_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

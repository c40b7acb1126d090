// Slider: the value binding, the thumb the mouse drags and the drawing.
#include "frontend/toolkit/slider.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/frame_set.h"
#include "frontend/toolkit/screen_manager.h"

namespace {

// Anchors of a text drawn at a point: its middle-left or middle-right lies there.
constexpr int kAnchorTopLeft = 0;
constexpr int kAnchorLeftMiddle = 6;
constexpr int kAnchorRightMiddle = 7;

// Half up: 4.5 gives 5, -4.5 gives -4.
double RoundHalfUp(double value) { return std::floor(value + 0.5); }

// The out-box grown to take in another rectangle.
void Grow(int box[4], int top, int bottom, int left, int right) {
  // The order is top, bottom, left, right, the order of Draw's out-parameters, so entries 0 and 2
  // take the smaller value and entries 1 and 3 the larger.
  box[0] = std::min(box[0], top);
  box[1] = std::max(box[1], bottom);
  box[2] = std::min(box[2], left);
  box[3] = std::max(box[3], right);
}

}  // namespace

Slider::Slider(float minimum, float maximum) : minimum_(minimum), maximum_(maximum) { InitValues(); }

// The range and the integer mode are left as they are. Generic_Slider runs this from Bind, so
// binding also makes a slider draggable again after SetOption(false).
void Slider::InitValues() {
  thumbOffset_ = 0;
  thumbWidth_ = 0;
  thumbHeight_ = 0;
  draggable_ = 1;
  dragging_ = 0;
}

float Slider::GetFraction() const {
  const int travel = Travel();
  // A travel of 0 would divide by zero.
  if (travel <= 0) return 0.0f;
  return static_cast<float>(thumbOffset_) / static_cast<float>(travel);
}

void Slider::ClampThumb() {
  if (thumbOffset_ < 0) thumbOffset_ = 0;
  // With GetX0 at 100 and GetX1 at 300, an offset of 230 lands on 330 and is cut back to 200.
  if (GetX0() + thumbOffset_ > GetX1()) thumbOffset_ = GetX1() - GetX0();
  // This runs even when nothing was clamped; the pointer and the real-mode arrow keys rely on it
  // to write the value.
  ApplyToValue();
}

void Slider::FollowPointer() {
  if (dragging_ == 0 || Manager() == nullptr) return;
  int x = 0, y = 0;
  Manager()->GetMousePosition(&x, &y);
  const int32_t offset = x - GetX0();
  // The offset is compared before clamping. A pointer resting on the thumb's pixel writes nothing,
  // while one held past an end differs from the clamped offset and writes the end value again on
  // each call.
  if (offset == thumbOffset_) return;
  thumbOffset_ = offset;
  ClampThumb();
}

// --- The value binding ----------------------------------------------------------------------

void Slider::ApplyToValue() {
  void* pointer = GetValuePointer();
  const int travel = Travel();
  // The travel test also keeps the division below away from zero.
  if (pointer == nullptr || travel <= kMinimumWritingTravel) return;
  // For a range of 0 to 10 and a travel of 200, offset 50 gives 2.5, which integer mode stores as
  // 3.
  const double value =
      double(thumbOffset_) / double(travel) * (double(maximum_) - double(minimum_)) + double(minimum_);
  if (integerMode_) {
    *static_cast<int32_t*>(pointer) = static_cast<int32_t>(RoundHalfUp(value));
  } else {
    *static_cast<float*>(pointer) = static_cast<float>(value);
  }
}

void Slider::SyncFromValue() {
  void* pointer = GetValuePointer();
  const double range = double(maximum_) - double(minimum_);
  // An empty or reversed range cannot be mapped to a pixel, and an empty one would divide by zero
  // below.
  if (pointer == nullptr || range <= 0.0) {
    thumbOffset_ = 0;
    SetDisabled(true);
    OnValueDisplayed();
    return;
  }
  double value = integerMode_ ? double(*static_cast<int32_t*>(pointer)) : double(*static_cast<float*>(pointer));
  // Only the local copy is rounded: 0.256 becomes 26.1, is cut to 26 and places the thumb as 0.26.
  if (!integerMode_ && value >= 0.0 && value < 1.0) {
    // Values below one show two decimals.
    value = std::trunc((value + 0.005) * 100.0) * 0.01;
  }
  const int32_t offset = static_cast<int32_t>(RoundHalfUp((value - double(minimum_)) / range * double(Travel())));
  // The value is written back only when the pixel changes. With a range of 0 to 1000 on 100
  // pixels, 503 belongs to pixel 50: a thumb already there leaves 503 alone, a thumb elsewhere
  // moves and ApplyToValue stores 500.
  if (offset != thumbOffset_) {
    thumbOffset_ = offset;
    ClampThumb();
  }
  OnValueDisplayed();
}

// The result tells whether an arrow key was among the codes, even if the slider could not move.
bool Slider::OnKeys(int count, const uint16_t* codes) {
  if (codes == nullptr) return false;
  bool arrow = false;
  for (int i = 0; i < count; ++i) {
    const int step = codes[i] == kKeyLeft ? -1 : codes[i] == kKeyRight ? 1 : 0;
    if (step == 0) continue;
    arrow = true;
    if (integerMode_) {
      if (auto* value = static_cast<int32_t*>(GetValuePointer())) {
        *value += step;
        // The step itself has no limit. At the top of a 0 to 10 range on 200 pixels, 11 maps to
        // offset 220, which ClampThumb cuts to 200 and writes back as 10.
        SyncFromValue();
      }
    } else {
      // Real mode steps by one pixel, so the change in value depends on the travel: 0.05 for a
      // range of 10 on 200 pixels.
      thumbOffset_ += step;
      ClampThumb();
    }
  }
  return arrow;
}

// --- The mouse --------------------------------------------------------------------------------

int Slider::OnMouseEnter() {
  SetState(kDown);
  return 0;
}

int Slider::OnMouseLeave() {
  SetState(kNormal);
  return 0;
}

int Slider::OnMouseDown() {
  if (draggable_ == 0) return 0;
  if (Manager() != nullptr) {
    int x = 0, y = 0;
    Manager()->GetMousePosition(&x, &y);
    // Only the height is tested; a press left or right of the travel still starts a drag, and the
    // clamp brings the thumb to the nearer end.
    if (y >= GetY0() && y <= GetY1()) dragging_ = 1;
  }
  FollowPointer();
  // The thumb has moved by now, so the click actions run after the value is written. A nonzero
  // result from OnActivate suppresses them.
  if (OnActivate() == 0) RunClickActions();
  return 0;
}

int Slider::OnMouseUp() {
  dragging_ = 0;
  if (OnDeactivate() == 0) RunReleaseActions();
  return 0;
}

int Slider::OnMouseDrag() {
  if (draggable_ == 0) return 0;
  FollowPointer();
  OnDragged();
  return 0;
}

// --- Drawing -----------------------------------------------------------------------------------

void Slider::Draw(int* top, int* bottom, int* left, int* right) {
  int box[4] = {kEmptyBox[0], kEmptyBox[1], kEmptyBox[2], kEmptyBox[3]};
  const int x0 = GetX0();

  // The track, filled up to the thumb (and over the part of the gizmo left of the travel).
  if (const AttributeFrame* track = GetAttributeEntry(2)) {
    // The fill starts at left_, not at x0. With left_ 90, x0 100 and offset 50, the lead is 10 and
    // the fill 60, ending at 150 where the thumb is centred.
    const int lead = x0 > left_ ? x0 - left_ : 0;
    int fill = thumbOffset_ + lead;
    if (fill > 0) {
      if (draggable_ == 0) {
        const float f = lead + thumbOffset_ > 1 ? GetFraction() : 0.0f;
        // Without a thumb the fill is a share of the whole width less 2 pixels: a width of 200 at
        // 0.25 gives 48. A small share can drop to 0 or below, hence the second test of fill.
        fill = static_cast<int>(static_cast<float>(Width()) * f + 0.5f) - 2;
      }
      const int height = track->bottom - track->top;
      if (fill > 0 && track->surface != nullptr) {
        if (SurfacePlacement* placement = FindSurface(track->surface->Name().c_str())) {
          Place(*placement, track->left, track->top, left_, top_, fill, height);
        }
        Grow(box, top_, top_ + height, left_, left_ + fill);
      }
    }
  }

  // This has to precede the reading of the captions below, so that a text set here appears in the
  // same draw.
  OnValueDisplayed();

  // The thumb, centred between the two Y positions.
  if (draggable_ != 0) {
    if (const AttributeFrame* thumb = GetAttributeEntry(3)) {
      // The size is taken from the frame at each draw, so GetThumbWidth and GetThumbHeight give 0
      // until a thumb has been drawn.
      thumbWidth_ = thumb->right - thumb->left;
      thumbHeight_ = thumb->bottom - thumb->top;
      const int thumbLeft = x0 + thumbOffset_ - thumbWidth_ / 2;
      // With Y positions 100 and 120 and a height of 10, the top is 100 - (110 - 120) / 2 = 105.
      const int thumbTop = GetY0() - (GetY0() + thumbHeight_ - GetY1()) / 2;
      if (thumb->surface != nullptr) {
        if (SurfacePlacement* placement = FindSurface(thumb->surface->Name().c_str())) {
          Place(*placement, thumb->left, thumb->top, thumbLeft, thumbTop, thumbWidth_, thumbHeight_);
        }
      }
      Grow(box, thumbTop, thumbTop + thumbHeight_, thumbLeft, thumbLeft + thumbWidth_);
    }
  }

  ScreenManager* manager = Manager();
  AttributeSet* set = GetAttributeSet();
  const std::string& label = GetCaptionText(1);
  if (manager != nullptr && !label.empty()) {
    // The font is set before measuring, because the measured width places the text.
    if (set != nullptr) manager->SetCurrentFont(set->GetFont(1).c_str());
    int w = 0, h = 0;
    manager->MeasureTranslatedText(label.c_str(), &w, &h);
    int x = 0, y = 0;
    // Position 5 is where the label ends, position 2 where it starts; position 5 wins when both
    // exist.
    if (GetPosition(5, &x, &y)) {
      manager->DrawTranslatedTextInRect(label.c_str(), x - w, y, x, y, kAnchorRightMiddle);
    } else if (GetPosition(2, &x, &y)) {
      manager->DrawTranslatedTextInRect(label.c_str(), x, y, x + w, y, kAnchorLeftMiddle);
    }
    const int labelLeft = left_ + (Width() - w) / 2;
    Grow(box, top_ - 1 - h, top_ - 1, labelLeft, labelLeft + w);
  }

  const std::string& valueText = GetCaptionText(2);
  if (manager != nullptr && !valueText.empty()) {
    if (set != nullptr) manager->SetCurrentFont(set->GetFont(2).c_str());
    int w = 0, h = 0;
    manager->MeasureTranslatedText(valueText.c_str(), &w, &h);
    int x3 = 0, y3 = 0, x4 = 0, y4 = 0;
    if (GetPosition(3, &x3, &y3)) {
      // Position 4 is the opposite corner of the area the text is centred in; without it the area
      // is the text's own size.
      if (!GetPosition(4, &x4, &y4)) {
        x4 = x3 + w;
        y4 = y3 + h;
      }
      manager->DrawTranslatedTextCentred(valueText.c_str(), x3, y3, x4, y4);
      Grow(box, y3, y3 + h, x3, x3 + w);
    } else {
      manager->DrawTranslatedTextInRect(valueText.c_str(), right_ + 1, top_, right_ + 1 + w, top_ + h, kAnchorTopLeft);
      Grow(box, top_, top_ + h, right_ + 1, right_ + 1 + w);
    }
  }

  if (top != nullptr) *top = box[0];
  if (bottom != nullptr) *bottom = box[1];
  if (left != nullptr) *left = box[2];
  if (right != nullptr) *right = box[3];
}

// The option screens' still picture and animation.
#include "frontend/toolkit/pictures.h"

#include "frontend/toolkit/buttons.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/screen_manager.h"
#include "frontend/toolkit/surface.h"

namespace {

// Each of the four targets may be null on its own, so a caller can ask for just the edges it
// needs.
void SetBox(int* top, int* bottom, int* left, int* right, int t, int b, int l, int r) {
  if (top != nullptr) *top = t;
  if (bottom != nullptr) *bottom = b;
  if (left != nullptr) *left = l;
  if (right != nullptr) *right = r;
}

}  // namespace

// --- The still picture -----------------------------------------------------------------

void Generic_Static_Picture::Draw(int* top, int* bottom, int* left, int* right) {
  const AttributeFrame* frame = GetPictureFrame();
  if (frame == nullptr) {
    if (Width() > 0 && Height() > 0) {
      if (placeholder_ == nullptr) placeholder_ = std::make_unique<ScreenFill>();
      // The rectangle's edges are inclusive.
      placeholder_->FillVirtual(float(left_), float(top_), float(right_ + 1), float(bottom_ + 1),
                                    kPlaceholderColour);
    }
    SetBox(top, bottom, left, right, top_, bottom_, left_, right_);
    return;
  }
  // A frame's right and bottom edges are exclusive here: left 10 and right 74 give a width of 64,
  // with no 1 added.
  const int width = frame->right - frame->left;
  const int height = frame->bottom - frame->top;
  // Leaving here writes none of the box outputs and keeps the gizmo's size, so the caller's values
  // stay as they were.
  if (width <= 0 || height <= 0 || frame->surface == nullptr) return;
  SurfacePlacement* placement = FindSurface(frame->surface->Name().c_str());
  // When no placement is found only the drawing is skipped; the size and the box below still
  // follow the frame.
  if (placement != nullptr) Place(*placement, frame->left, frame->top, left_, top_, width, height);
  SetSize(width, height);
  SetBox(top, bottom, left, right, top_, top_ + height, left_, left_ + width);
}

void Generic_Static_Picture::OnFrame() {
  noPicture_ = GetPictureFrame() == nullptr ? 1 : 0;
  AfterPictureCheck();
}

// --- The animation -----------------------------------------------------------------------

void Generic_Animation::SetState(int32_t state) {
  // Asking for the state it already has does not restart the animation.
  if (state == GetState()) return;
  // The base clears the animation time on a change of state; passing through another
  // value clears it even when the state already is 0.
  Gizmo::SetState(-1);
  Gizmo::SetState(kNormal);
}

int Generic_Animation::OnMouseEnter() { return ButtonMouseEnter(*this); }

int Generic_Animation::OnMouseLeave() {
  // The base's SetState is called directly because this class's override turns every change into
  // kNormal, which would lose kDown.
  if (GetState() == kOver) {
    Gizmo::SetState(kNormal);
  } else if (GetState() == kOverDown) {
    Gizmo::SetState(kDown);
  }
  SetSoundCountdown(0);
  return 0;
}

int Generic_Animation::OnMouseDrag() {
  OnDragged();
  return 0;
}

void Generic_Animation::Draw(int* top, int* bottom, int* left, int* right) {
  const std::string& caption = GetCaptionText(1);
  AttributeSet* set = GetAttributeSet();
  if (caption.empty() || set == nullptr || Manager() == nullptr) return;
  const int32_t state = GetState();
  int font = 2;
  if (state == kNormal || state == kOver) font = IsDisabled() ? 2 : 1;
  // The page takes precedence over the layer; the cast gives both branches of the conditional a
  // common pointer type.
  const ScreenRect* reference = GetPage() != nullptr ? static_cast<const ScreenRect*>(GetPage()) : GetLayer();
  if (reference == nullptr) return;
  ScreenManager& manager = *Manager();
  // The font has to be current before the text is measured, or the size would belong to another
  // font.
  manager.SetCurrentFont(set->GetFont(font).c_str());
  int width = 0, height = 0;
  manager.MeasureTranslatedText(caption.c_str(), &width, &height);
  if (width < 1 || height < 1) return;
  // Position 0 when it lies inside the page (or layer), else centred in the gizmo.
  int x = GetX0();
  // Only the left edge is tested. With left_ 100, right_ 300 and width 50, x becomes 175; a width
  // of 260 gives 70, left of the gizmo.
  if (x < reference->Left()) x = left_ + (right_ - left_ - width) / 2;
  int y = GetY0();
  // Decided apart from x, so a caption can be centred on one axis and placed on the other.
  if (y < reference->Top()) y = top_ + (bottom_ - top_ - height) / 2;
  manager.DrawTranslatedTextInRect(caption.c_str(), x, y, x + width, y + height, 0);
  SetBox(top, bottom, left, right, y, y + height, x, x + width);
}

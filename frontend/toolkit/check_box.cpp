// The check box's toggle, pointer states and label.
#include "frontend/toolkit/check_box.h"

#include <strings.h>

#include <algorithm>

#include "frontend/toolkit/screen_manager.h"

// Keeps the check state and the gizmo state equal, so that the pictures follow the tick. Entering
// and leaving move between the plain and pointed-at states, and a press inside the box flips the
// tick; the locked state matches none of these cases and so stays. Bind reads the label alignment
// that Draw uses to place the text.
void Generic_CheckBox::SetCheckState(int32_t state) {
  checkState_ = state;
  SetState(state);
}

int Generic_CheckBox::OnMouseEnter() {
  if (checkState_ == kUnticked) SetCheckState(kUntickedOver);
  else if (checkState_ == kTicked) SetCheckState(kTickedOver);
  return 0;
}

int Generic_CheckBox::OnMouseLeave() {
  if (checkState_ == kUntickedOver) SetCheckState(kUnticked);
  else if (checkState_ == kTickedOver) SetCheckState(kTicked);
  return 0;
}

int Generic_CheckBox::OnMouseDown() {
  int x = 0, y = 0;
  if (Manager() != nullptr) Manager()->GetMousePosition(&x, &y);
  // The edges do not count: a box from 10 to 30 takes 11 to 29.
  const bool inBox = GetX0() < x && x < GetX1() && GetY0() < y && y < GetY1();
  if (inBox) {
    switch (checkState_) {
      case kUnticked:
      case kUntickedOver: checkState_ = kTicked; break;
      // The pointer is on the box whenever the mouse presses it, so a ticked box is
      // usually pointed at (3): that press unticks it as well.
      case kTicked:
      case kTickedOver: checkState_ = kUnticked; break;
      default: break;  // locked
    }
  }
  SetState(checkState_);
  OnActivate();
  return 0;
}

void Generic_CheckBox::Bind() {
  SetState(checkState_);
  const std::string& alignment = GetCaptionText(2);
  // Case is ignored, and any other text leaves the alignment as it was.
  if (strcasecmp(alignment.c_str(), "l") == 0) labelAlignment_ = kLabelLeft;
  else if (strcasecmp(alignment.c_str(), "c") == 0) labelAlignment_ = kLabelCentre;
  else if (strcasecmp(alignment.c_str(), "r") == 0) labelAlignment_ = kLabelRight;
}

void Generic_CheckBox::Draw(int* top, int* bottom, int* left, int* right) {
  const std::string& label = GetCaptionText(1);
  ScreenManager* manager = Manager();
  // The four outputs are left untouched here.
  if (label.empty() || manager == nullptr) return;
  // Has to come before measuring, since the label's size depends on the font.
  if (const char* font = GetFontName(); font != nullptr) manager->SetCurrentFont(font);
  int w = 0, h = 0;
  manager->MeasureTranslatedText(label.c_str(), &w, &h);
  // Without positions 2 and 3 the label spans the gizmo.
  int x2 = GetPositionX(2), y2 = GetPositionY(2), x3 = GetPositionX(3);
  // A negative coordinate counts as not given, and each one falls back by itself.
  if (x2 < 0) x2 = left_;
  if (y2 < 0) y2 = top_;
  if (x3 < 0) x3 = right_;
  int x = x2;
  // With x2 = 100, x3 = 200 and w = 40 the label starts at 130, or at 160 when right-aligned. A
  // label 140 wide starts at 80 when centred, left of x2.
  if (labelAlignment_ == kLabelCentre) x = x2 + (x3 - x2 - w) / 2;
  else if (labelAlignment_ == kLabelRight) x = x3 - w;
  manager->DrawTranslatedText(label.c_str(), float(x), float(y2), 0);
  if (top != nullptr) *top = std::min(top_, y2);
  if (bottom != nullptr) *bottom = std::max(bottom_, y2 + h);
  if (left != nullptr) *left = std::min(left_, x);
  if (right != nullptr) *right = std::max(right_, x + w);
}

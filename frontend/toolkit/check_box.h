// The check box: a two-state toggle with a text label. Its check state is the gizmo state,
// so the attribute set's per-state pictures show it unticked, ticked and pointed at; a
// locked box (state 4) keeps its state under any press.
#pragma once

#include <cstdint>

#include "frontend/toolkit/gizmo.h"

class Generic_CheckBox : public Gizmo {
 public:
  enum CheckState : int32_t { kUnticked = 0, kTicked = 1, kUntickedOver = 2, kTickedOver = 3, kLocked = 4 };
  enum LabelAlignment : int32_t { kLabelLeft = 0, kLabelCentre = 1, kLabelRight = 2 };

  // Ticked, shown as the gizmo state from the start.
  Generic_CheckBox() { SetState(checkState_); }
  ~Generic_CheckBox() override = default;

  // The label (CAPTION1) in font 1 from position 2's Y: from position 2's X, centred between
  // positions 2 and 3, or ending at position 3's X. The box is the gizmo's rectangle widened
  // to the label; nothing is drawn for an empty label.
  void Draw(int* top, int* bottom, int* left, int* right) override;
  int OnMouseEnter() override;
  int OnMouseLeave() override;
  // A press strictly inside the box (positions 0 and 1) toggles it, pointed at or not, and
  // leaves it not pointed at; a locked box stays. Any press activates.
  int OnMouseDown() override;
  // The check state shown, then the label alignment from CAPTION2 ("l", "c", "r").
  void Bind() override;

  int32_t GetCheckState() const { return checkState_; }
  // Also shown as the gizmo state.
  void SetCheckState(int32_t state);
  // Ticked, pointed at or not.
  bool IsTicked() const { return checkState_ == kTicked || checkState_ == kTickedOver; }
  int32_t GetLabelAlignment() const { return labelAlignment_; }
  void SetLabelAlignment(int32_t alignment) { labelAlignment_ = alignment; }

 private:
  int32_t checkState_ = kTicked;
  int32_t labelAlignment_ = kLabelLeft;
};

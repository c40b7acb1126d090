// The option screens' push button and toggle button.
#include "frontend/toolkit/buttons.h"

#include "frontend/toolkit/frame_set.h"
#include "frontend/toolkit/screen_manager.h"

// Turns mouse events into looks and actions for the push button and the toggle. A press goes
// through RunPress, where OnActivate can refuse before the CLICK actions run; a release goes
// through ReleaseAccepted before the RELEASE actions. The toggle shares both paths, but flips its
// bound value on a press and takes its look from that value whenever it is drawn.
int ButtonMouseEnter(Gizmo& gizmo) {
  int32_t next = 0;
  switch (gizmo.GetState()) {
    case Gizmo::kNormal: next = Gizmo::kOver; break;
    case Gizmo::kDown: next = Gizmo::kOverDown; break;
    default: return -1;
  }
  gizmo.SetState(next);
  const AttributeFrame* entry = gizmo.GetAttributeEntry(next);
  if (entry != nullptr && entry->subFrameCount > 0) {
    // The focus sound goes with the animation's second step (Update counts it down).
    gizmo.SetSoundCountdown(2);
    return -1;
  }
  return 0;
}

// --- The push button -------------------------------------------------------------------

void Generic_Button_Normal::Draw(int* top, int* bottom, int* left, int* right) {
  DrawCaption(top, bottom, left, right);
}

void Generic_Button_Normal::SetDisabled(bool disabled) {
  Gizmo::SetDisabled(disabled);
  if (disabled) {
    SetState(kDisabled);
  } else {
    // From state 4 this lands on normal; any other state keeps its look.
    SetOver(IsOver());
  }
}

int Generic_Button_Normal::OnMouseEnter() { return ButtonMouseEnter(*this); }

int Generic_Button_Normal::OnMouseLeave() {
  if (GetState() == kOver || GetState() == kOverDown) SetState(kNormal);
  // Drops a focus sound still waiting on its countdown, so that it does not play after the pointer
  // has gone.
  SetSoundCountdown(0);
  return 0;
}

int Generic_Button_Normal::RunPress() {
  if (OnActivate() != 0) return -1;
  RunClickActions();
  return 0;
}

bool Generic_Button_Normal::ReleaseAccepted() {
  if (IsDisabled() || Manager() == nullptr) return false;
  int x = 0, y = 0;
  Manager()->GetMousePosition(&x, &y);
  if (!HitTest(x, y)) return false;
  // Asked last, so the release hook does not run for a disabled button or a pointer off it.
  return OnDeactivate() == 0;
}

int Generic_Button_Normal::OnMouseDown() {
  if (IsDisabled()) return -1;
  SetDown(true);
  return RunPress();
}

int Generic_Button_Normal::OnMouseUp() {
  // Comes before the test, so the button rises even when the release is refused.
  SetDown(false);
  if (!ReleaseAccepted()) return -1;
  RunReleaseActions();
  return 0;
}

int Generic_Button_Normal::OnMouseDrag() {
  OnDragged();
  return 0;
}

void Generic_Button_Normal::OnFrame() { AfterFrame(); }

// --- The toggle --------------------------------------------------------------------------

void Generic_Button_Toggle::SyncWithValue() {
  const uint32_t* value = GetValuePointer();
  if (value == nullptr) {
    SetDisabled(true);
    return;
  }
  // Enabling comes before the down look, because it can change the state itself.
  SetDisabled(false);
  const bool on = inverted_ != 0 ? *value == 0 : *value != 0;
  if (IsDown() != on) SetDown(on);
}

void Generic_Button_Toggle::Draw(int* top, int* bottom, int* left, int* right) {
  SyncWithValue();
  DrawCaption(top, bottom, left, right);
}

int Generic_Button_Toggle::OnMouseDown() {
  if (IsDisabled()) return -1;
  SetDown(true);
  // Flipped before RunPress, so the CLICK actions see the new value; a refusal there does not flip
  // it back. Any non-zero value, such as 5, becomes 0.
  if (uint32_t* value = GetValuePointer()) *value = *value == 0 ? 1 : 0;
  return RunPress();
}

int Generic_Button_Toggle::OnMouseUp() {
  if (!ReleaseAccepted()) return -1;
  RunReleaseActions();
  return 0;
}

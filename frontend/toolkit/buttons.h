// The push button and the toggle button of the option screens. Both draw caption 1 in the
// font of their state, show their attribute set's frames per state and run their CLICK
// actions on a press and their RELEASE actions on a release over the button. The manager
// plays the set's sounds when a mouse operation returns 0.
#pragma once

#include <cstdint>

#include "frontend/toolkit/gizmo.h"

// The pointer coming onto a button-like gizmo: normal becomes over, down becomes over and
// down; any other state gives -1 and changes nothing. When the new state's frame entry is
// animated the focus sound waits two animation steps (countdown 2, result -1); else 0 and
// the manager plays it at once. The animation kind shares it.
int ButtonMouseEnter(Gizmo& gizmo);

class Generic_Button_Normal : public Gizmo {
 public:
  Generic_Button_Normal() = default;

  void Draw(int* top, int* bottom, int* left, int* right) override;
  // A disabled button shows state 4; enabling it takes it back to normal (or over).
  void SetDisabled(bool disabled) override;
  int OnMouseEnter() override;
  int OnMouseLeave() override;
  // The press: -1 when disabled or when BeforeClickActions refuses; else the CLICK actions.
  int OnMouseDown() override;
  // The release: up again, then -1 when disabled, the pointer is off the button or
  // BeforeReleaseActions refuses; else the RELEASE actions.
  int OnMouseUp() override;
  int OnMouseDrag() override;
  int OnActivate() override { return BeforeClickActions(); }
  int OnDeactivate() override { return BeforeReleaseActions(); }
  void Bind() override {}
  void OnFrame() override;

  // Non-zero cancels the CLICK (or RELEASE) actions; application buttons check here.
  virtual int BeforeClickActions() { return 0; }
  virtual int BeforeReleaseActions() { return 0; }
  // The step after the frame's hook; application buttons fill it.
  virtual int AfterFrame() { return 0; }

 protected:
  // The press without the disabled test and SetDown: BeforeClickActions, then the actions.
  int RunPress();
  // Whether a release at the manager's pointer may run the RELEASE actions.
  bool ReleaseAccepted();
};

class Generic_Button_Toggle : public Generic_Button_Normal {
 public:
  Generic_Button_Toggle() = default;

  // Follows the bound value, then draws the caption.
  void Draw(int* top, int* bottom, int* left, int* right) override;
  // Flips the bound value between 0 and 1 before the press.
  int OnMouseDown() override;
  // As the push button's release, but the down look stays: it shows the value.
  int OnMouseUp() override;
  void OnFrame() override {}
  // The value the toggle flips: its own, unless an application toggle binds another (a
  // profile value). Null leaves the toggle disabled.
  virtual uint32_t* GetValuePointer() { return &value_; }

  // Inverted: the toggle shows down for a zero value.
  bool IsInverted() const { return inverted_ != 0; }
  void SetInverted(bool inverted) { inverted_ = inverted ? 1 : 0; }
  uint32_t GetOwnValue() const { return value_; }
  void SetOwnValue(uint32_t value) { value_ = value; }
  // No value pointer disables the toggle; otherwise it is enabled and down exactly when the
  // value is on (non-zero, or zero when inverted).
  void SyncWithValue();

 private:
  uint8_t inverted_ = 0;
  uint32_t value_ = 0;
};

// The two picture kinds of the option screens: a still picture (frame 0 of its attribute
// set, or a placeholder box) and an animation that plays the set's entry 0 and shows
// caption 1. Neither takes input.
#pragma once

#include <cstdint>
#include <memory>

#include "frontend/toolkit/frame_set.h"
#include "frontend/toolkit/gizmo.h"
#include "frontend/toolkit/screen_fill.h"

class Generic_Static_Picture : public Gizmo {
 public:
  // The colour of the box shown in place of a missing picture.
  static constexpr uint32_t kPlaceholderColour = 0x10101;

  Generic_Static_Picture() = default;

  // Without a frame: the placeholder over the rectangle (when it has an area). With a frame
  // of some size and a surface: the frame's picture at the top-left, and the gizmo takes
  // the frame's size. Returns the box covered.
  void Draw(int* top, int* bottom, int* left, int* right) override;
  int OnMouseDown() override { return 0; }
  int OnMouseUp() override { return 0; }
  int OnMouseDrag() override { return 0; }
  int OnActivate() override { return 0; }
  int OnDeactivate() override { return 0; }
  void Bind() override {}
  // Notes whether there is a picture, then the application's step.
  void OnFrame() override;

  // The frame shown: entry 0 of the attribute set (null without one).
  virtual AttributeFrame* GetPictureFrame() { return GetAttributeEntry(0); }
  // The step after the picture check; application pictures fill it.
  virtual int AfterPictureCheck() { return 0; }

  // Set while the gizmo has no frame to show; kept for the application's pictures.
  bool HasNoPicture() const { return noPicture_ != 0; }
  SurfaceAnim& Animation() { return anim_; }

 private:
  SurfaceAnim anim_;
  uint8_t noPicture_ = 1;
  // The quad of the placeholder, made when first drawn.
  std::unique_ptr<ScreenFill> placeholder_;
};

class Generic_Animation : public Gizmo {
 public:
  Generic_Animation() = default;

  // The caption with the animation's fonts: font 1 in states 0 and 2 (font 2 while
  // disabled), font 2 in every other state.
  void Draw(int* top, int* bottom, int* left, int* right) override;
  // Any other state starts entry 0 again: the state stays 0 and the time goes back to 0.
  void SetState(int32_t state) override;
  int OnMouseEnter() override;
  int OnMouseLeave() override;
  int OnMouseDown() override { return -1; }
  int OnMouseUp() override { return -1; }
  int OnMouseDrag() override;
  int OnActivate() override { return 0; }
  int OnDeactivate() override { return 0; }
  void Bind() override {}
  void OnFrame() override { AfterFrame(); }
  virtual int AfterFrame() { return 0; }
};

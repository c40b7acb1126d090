// The horizontal slider of the option screens: a track that fills up to a thumb, a thumb the
// mouse drags between positions 0 and 1, a label and a value text. The thumb offset (pixels
// from GetX0) is the slider's value in pixels; `Slider` binds it to an option value between
// a minimum and a maximum, real or integer, and lets the cursor keys step it. The generic
// kind shows the thumb without a bound value.
#pragma once

#include <cstdint>

#include "frontend/toolkit/gizmo.h"

class Slider : public Gizmo {
 public:
  // The key codes that step the thumb (compared whole: a code with modifier bits is another
  // key).
  static constexpr uint16_t kKeyLeft = 203;
  static constexpr uint16_t kKeyRight = 205;
  // A travel of this many pixels or less never writes the bound value.
  static constexpr int kMinimumWritingTravel = 5;

  Slider(float minimum, float maximum);

  // Thumb at 0, no thumb size yet, draggable, not dragging.
  void InitValues();
  void SetOption(bool draggable) { draggable_ = draggable ? 1 : 0; }
  // Thumb offset over the travel (GetX1 - GetX0); 0 when the travel is not above 0.
  float GetFraction() const;
  // Keeps the thumb on its travel, then writes the value of its place.
  void ClampThumb();
  // While dragging: the thumb under the manager's pointer, clamped when it moved.
  void FollowPointer();

  // --- The value binding --------------------------------------------------------------------
  // The bound option value (a float in real mode, an int32_t in integer mode) or null.
  virtual void* GetValuePointer() = 0;
  // Writes the value for the thumb's place (nothing without a pointer or on a travel of
  // kMinimumWritingTravel pixels or less). Kinds that keep their value themselves override it.
  virtual void ApplyToValue();
  // Called after every SyncFromValue and before the thumb is drawn: kinds that show their
  // value as text set it here.
  virtual int OnValueDisplayed() { return 0; }
  // Puts the thumb at the bound value (and writes back the value of that pixel); disables the
  // slider without a value pointer or an empty range.
  void SyncFromValue();

  // --- Gizmo operations -----------------------------------------------------------------------
  void Draw(int* top, int* bottom, int* left, int* right) override;
  int OnMouseEnter() override;
  int OnMouseLeave() override;
  bool OnKeys(int count, const uint16_t* codes) override;
  int OnMouseDown() override;
  int OnMouseUp() override;
  int OnMouseDrag() override;
  void OnFrame() override { SyncFromValue(); }

  // --- Fields -----------------------------------------------------------------------------------
  int32_t GetThumbOffset() const { return thumbOffset_; }
  void SetThumbOffset(int32_t offset) { thumbOffset_ = offset; }
  int32_t GetThumbWidth() const { return thumbWidth_; }
  int32_t GetThumbHeight() const { return thumbHeight_; }
  bool IsDraggable() const { return draggable_ != 0; }
  bool IsDragging() const { return dragging_ != 0; }
  bool IsIntegerMode() const { return integerMode_; }
  void SetIntegerMode(bool integer) { integerMode_ = integer; }
  // Stored for the kinds; the slider itself does not read it.
  bool GetSecondFlag() const { return secondFlag_; }
  void SetSecondFlag(bool flag) { secondFlag_ = flag; }
  float GetMinimum() const { return minimum_; }
  float GetMaximum() const { return maximum_; }
  void SetRange(float minimum, float maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
  }

 private:
  int Travel() const { return GetX1() - GetX0(); }

  int32_t thumbOffset_ = 0;
  int32_t thumbWidth_ = 0;
  int32_t thumbHeight_ = 0;
  uint8_t draggable_ = 1;
  uint8_t dragging_ = 0;
  bool integerMode_ = false;
  bool secondFlag_ = false;
  float minimum_ = 0.0f;
  float maximum_ = 0.0f;
};

// The slider of the screen descriptions ("Generic_Slider"): no bound value; a move or an
// update with dirty surfaces puts its thumb back to 0, and its frame step does nothing.
class Generic_Slider : public Slider {
 public:
  Generic_Slider() : Slider(0.0f, 0.0f) {}

  void* GetValuePointer() override { return nullptr; }
  void ApplyToValue() override {}
  int OnValueDisplayed() override { return 0; }
  void Bind() override { InitValues(); }
  void OnFrame() override {}
};

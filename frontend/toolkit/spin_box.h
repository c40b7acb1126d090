// The two value pickers of the option screens.
//
// `SpinBox` is the base of the application's option spin boxes: a value text between a
// decrement and an increment zone. A press steps the value (the kind's ChangeValue), a held
// zone repeats the step faster the longer it is held, and the text zone of styles 1 and 2
// starts editing. The application derives one kind per option, changes its value in
// ChangeValue and shows it with SetText. It is not made by type name.
//
// `Generic_DropDownMenuSpinBox` ("Generic_DropDownMenuSpinBox") shows one entry of a list
// with a previous and a next arrow; a double press opens a menu of the entries with its own
// scroll arrows, and a press in the open menu picks the entry under the pointer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/toolkit/buttons.h"
#include "frontend/toolkit/gizmo.h"
#include "frontend/toolkit/text_input_box.h"

class SpinBox : public Generic_Text_InputBox {
 public:
  // The gizmo states the spin box shows.
  enum SpinState : int32_t {
    kSpinNormal = 0,
    kSpinReleased = 1,  // released after an arrow press
    kSpinPointed = 2,
    kSpinDecrementHeld = 3,
    kSpinIncrementHeld = 4,
    kSpinDisabled = 5,
  };
  // The value text's room when drawn: 255 characters and the terminator.
  static constexpr int kTextSize = 256;
  // A held zone repeats once this many seconds are gathered; every repeat gives back half of
  // what lies above kRepeatBase, so the steps per frame grow with the hold.
  static constexpr float kRepeatDelay = 0.85f;
  static constexpr float kRepeatBase = 0.75f;
  static constexpr int kMaxStepsPerFrame = 5;

  // Zone layout 0, 1 or 2 (docs/frontend.md, Spin boxes).
  explicit SpinBox(int32_t style);
  ~SpinBox() override = default;

  // --- Gizmo operations -------------------------------------------------------------------
  // The value text in the font fontIndex chooses and caption 1 as the label; returns the
  // rectangle of positions 0 and 1.
  void Draw(int* top, int* bottom, int* left, int* right) override;
  int OnMouseEnter() override;
  int OnMouseLeave() override;
  // A spin box takes no keys.
  bool OnKeys(int count, const uint16_t* codes) override;
  // The zone under the pointer steps the value; -1 when disabled.
  int OnMouseDown() override;
  // -1 when disabled.
  int OnMouseUp() override;
  // The held repeat on the manager's frame time; -1 when no zone is held, the box is
  // disabled or auto repeat is off.
  int OnMouseDrag() override;
  // The label alignment from caption 2: "l", "r" or "c" in any case; other texts keep it.
  void Bind() override;
  // Disabled look, hover look, then OnFocusFrame.
  void OnFrame() override;

  // --- The text the box shows -------------------------------------------------------------
  // The value text is the input box's (SetText, GetText, at most 255 characters); a press
  // on the text zone of styles 1 and 2 edits it, and ending the edit commits it (OnCommit).

  // --- The kind's hooks -------------------------------------------------------------------
  // The text zone of styles 1 and 2 was pressed; 0.
  virtual int OnTextZonePressed() { return 0; }
  // Steps the value: 1 up, 0 down. The application changes its value and calls SetText.
  virtual void ChangeValue(int direction) { (void)direction; }

  // --- Fields -------------------------------------------------------------------------------
  bool GetAutoRepeat() const { return autoRepeat_; }
  void SetAutoRepeat(bool repeat) { autoRepeat_ = repeat; }
  int32_t GetStyle() const { return style_; }
  int32_t GetLabelAlignment() const { return labelAlignment_; }
  void SetLabelAlignment(int32_t alignment) { labelAlignment_ = alignment; }
  // 0 font 1, 1 font 2, 2 font 3 of the attribute set.
  int32_t GetFontIndex() const { return fontIndex_; }
  void SetFontIndex(int32_t index) { fontIndex_ = index; }
  float GetHoldTime() const { return holdTime_; }

 private:
  // The direction a held zone repeats in: the one its press stepped.
  int HeldDirection() const;

  bool autoRepeat_ = true;
  int32_t style_ = 0;
  int32_t labelAlignment_ = 1;
  int32_t fontIndex_ = 0;
  float holdTime_ = 0.0f;
};

class Generic_DropDownMenuSpinBox : public Generic_Button_Normal {
 public:
  // States: closed 0, 1 / 2 the left / right arrow pressed, 6 / 7 pointed at; open 3, 4 / 5
  // the menu's scroll-up / scroll-down arrow pressed, 8 / 9 pointed at.
  enum MenuState : int32_t {
    kClosed = 0,
    kLeftPressed = 1,
    kRightPressed = 2,
    kOpen = 3,
    kScrollUpPressed = 4,
    kScrollDownPressed = 5,
    kLeftPointed = 6,
    kRightPointed = 7,
    kScrollUpPointed = 8,
    kScrollDownPointed = 9,
  };
  // Cached places: 0 the value text, 4 and 5 the left arrow's corners, 6 and 7 the right
  // arrow's, 8 and 9 the menu's scroll-up arrow, 10 and 11 its scroll-down arrow.
  static constexpr int kPlaceCount = 12;
  static constexpr int kPlaceValue = 0;
  static constexpr int kPlaceLeftArrow = 4;
  static constexpr int kPlaceRightArrow = 6;
  static constexpr int kPlaceScrollUp = 8;
  static constexpr int kPlaceScrollDown = 10;
  // Position 12 and on place the open menu's rows.
  static constexpr int kFirstRowPosition = 12;

  Generic_DropDownMenuSpinBox() = default;
  ~Generic_DropDownMenuSpinBox() override = default;

  // --- Gizmo operations -------------------------------------------------------------------
  // The current entry at place 0; while open, the rows from the scroll top, the one under
  // the pointer in font 2.
  void Draw(int* top, int* bottom, int* left, int* right) override;
  // Disabling closes the menu; the button's disabled look (state 4) would be the pressed
  // scroll-up arrow of an open menu here.
  void SetDisabled(bool disabled) override;
  int OnMouseEnter() override { return 0; }
  int OnMouseLeave() override;
  // The double press: opens a closed menu, closes an open one.
  int OnClicked() override;
  int OnMouseDown() override;
  int OnMouseUp() override;
  // OnBindValues, then the places cached.
  void Bind() override;
  // The arrows' pointed look and the held scroll; then OnFrameEnd.
  void OnFrame() override;
  virtual int OnFrameEnd() { return 0; }

  // --- The kind's hooks -------------------------------------------------------------------
  // The application fills the entries and the entry count here.
  virtual void OnBindValues() {}
  // 1 the next entry (after the last the first), 0 the previous (before the first the
  // last); then OnValueChanged. Nothing without entries to step through.
  void Step(int direction);
  virtual void OnValueChanged(int direction) { (void)direction; }

  // --- Entries and fields -----------------------------------------------------------------
  void AddEntry(const char* text) { entries_.emplace_back(text != nullptr ? text : ""); }
  void ClearEntries() { entries_.clear(); }
  const std::vector<std::string>& Entries() const { return entries_; }
  int32_t GetEntryCount() const { return entryCount_; }
  void SetEntryCount(int32_t count) { entryCount_ = count; }
  int32_t GetCurrentIndex() const { return currentIndex_; }
  void SetCurrentIndex(int32_t index) { currentIndex_ = index; }
  int32_t GetScrollTop() const { return scrollTop_; }
  void SetScrollTop(int32_t top) { scrollTop_ = top; }
  int32_t GetHoveredIndex() const { return hoveredIndex_; }
  void GetPlace(int n, int* x, int* y) const;
  bool IsOpen() const;

 private:
  struct Place {
    int x = 0;
    int y = 0;
  };
  // Strictly inside the rectangle of places n and n + 1.
  bool Inside(int n, int x, int y) const;
  // Own positions, or the attribute set's offset points when it has more.
  int PositionCount() const;
  // Entries the indexes may reach: the entry count, but never past the list.
  int ReachableEntries() const;
  void ScrollUp();
  void ScrollDown();

  std::vector<std::string> entries_;
  int32_t entryCount_ = 0;
  int32_t currentIndex_ = 0;
  int32_t scrollTop_ = 0;
  int32_t hoveredIndex_ = 0;
  Place places_[kPlaceCount];
};

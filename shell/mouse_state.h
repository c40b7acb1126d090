// MouseState: the mouse as the window messages report it (pointer position inside a
// range, accumulated movement, buttons, wheel) and the front end's five cursors. HWInput
// holds the one instance; the front end, the free-look camera and the auto-launch idle
// timer read it.
#pragma once

#include <cstdint>

#include "platform/window/cursor.h"

class MouseState {
 public:
  static constexpr int kCursorSlots = 6;
  static constexpr int kCursorFiles = 5;  // "Cursor00.cur" .. "Cursor04.cur"

  // Message kinds of OnMessage; any other kind is a move.
  enum Kind : int { kLeftButton = 0, kMiddleButton = 1, kRightButton = 2, kWheel = 3, kMove = 4 };

  // Range (0, 0) to (desktop width - 1, desktop height - 1) (800 x 600 without a display),
  // loads the cursor files from the options folder and selects cursor 0.
  void Init();
  // Stores the limits, centres the position and recomputes the scales.
  void SetRange(int left, int top, int right, int bottom);
  // kind 0/1/2: left/middle/right button, data 1 down, 0 up; kind 3: data is added to the
  // wheel; anything else: a move to (x, y) in client pixels.
  void OnMessage(int x, int y, int kind, int data);
  // A movement while the pointer is held (relative mouse mode): a move by (dx, dy).
  void OnRelativeMove(int dx, int dy);
  // The wheel notches since the last call (negative: towards the user), then 0.
  int TakeWheel();
  // Whether button `kind` (0..2) went down since the last call or the last BeginMessages,
  // with the pointer's place at that press; the record is cleared. A reader that samples the
  // buttons once a frame sees by it a click whose press and release both came between two
  // samples (a long frame, such as a page's first drawing).
  bool TakePress(int kind, int* x, int* y);
  // The start of a frame's messages: presses not taken by the last frame are dropped, so a
  // press is never taken frames after it was made.
  void BeginMessages();

  // Loads "<OPTIONSDIR><fileName>" into the next free slot; false when the file is
  // missing or bad, or every slot is taken (the later files then take lower slots).
  bool LoadCursor(const char* fileName);
  // Makes a loaded cursor current and remembers it; false for an index without one.
  bool SelectCursor(int index);
  // Makes no cursor current and destroys every loaded one.
  void DestroyCursors();

  // The free-look camera holds the pointer: relative mouse mode, moves are taken around
  // the range centre and the position stays there.
  void SetCaptured(bool captured);
  bool IsCaptured() const { return captured_; }

  int GetLeft() const { return left_; }
  int GetTop() const { return top_; }
  int GetRight() const { return right_; }
  int GetBottom() const { return bottom_; }
  int GetX() const { return x_; }
  int GetY() const { return y_; }
  // Movement accumulated since the last ResetMovement (also while captured).
  int GetMoveX() const { return moveX_; }
  int GetMoveY() const { return moveY_; }
  void ResetMovement() { moveX_ = moveY_ = 0; }
  float GetScaleX() const { return scaleX_; }
  float GetScaleY() const { return scaleY_; }
  // The position times the scales: 0..2 across a range that starts at 0.
  float GetNormalX() const { return normalX_; }
  float GetNormalY() const { return normalY_; }
  bool IsLeftDown() const { return leftButton_ != 0; }
  bool IsMiddleDown() const { return middleButton_ != 0; }
  bool IsRightDown() const { return rightButton_ != 0; }
  int GetCursorCount() const { return cursorCount_; }
  int GetSelectedCursor() const { return selectedCursor_; }
  wnd::CursorHandle GetCursorHandle(int index) const;

 private:
  void Move(int x, int y);

  int32_t top_ = 0, bottom_ = 0, left_ = 0, right_ = 0;
  int32_t x_ = 0, y_ = 0;
  int32_t moveX_ = 0, moveY_ = 0;
  float scaleX_ = 0.0f, scaleY_ = 0.0f;
  float normalX_ = 0.0f, normalY_ = 0.0f;
  wnd::CursorHandle cursors_[kCursorSlots] = {};
  int32_t cursorCount_ = 0;
  int32_t selectedCursor_ = 0;
  int32_t leftButton_ = 0, middleButton_ = 0, rightButton_ = 0;
  struct Press {
    bool made = false;
    int32_t x = 0, y = 0;
  };
  Press presses_[3];
  int32_t wheel_ = 0;
  bool captured_ = false;
};

// Shows or hides the pointer (a switch: one call undoes any number of the other). Nothing
// on a dedicated server.
void ShowMouseCursor();
void HideMouseCursor();

// Generic_Text_Box: a text file of the options folder (CAPTION1 names it) word-wrapped to
// the rectangle of positions 0 and 1 and drawn in font 1, left-aligned, centred (CAPTION2
// exactly "c") or right-aligned (exactly "r"). While the mouse is held on it and its text
// does not fit, dragging the pointer up or down scrolls it a line at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/toolkit/text_label.h"

class Generic_Text_Box : public TextLabel {
 public:
  // The file is read up to this many bytes; the rest is left out (with a trace line).
  static constexpr size_t kMaxFileBytes = 64 * 1024;
  // The pointer must move this many pixels in one frame for the text to move one line.
  static constexpr int kScrollStep = 11;

  Generic_Text_Box() : TextLabel(TextLabel::kLeft, -1) {}
  ~Generic_Text_Box() override;

  // Draws the lines from the first shown one while they fit; one that would pass GetY1 is
  // not drawn and sets the overflow flag. Returns the gizmo's rectangle.
  void Draw(int* top, int* bottom, int* left, int* right) override;
  // The press is remembered (with the pointer's place, so the press itself scrolls nothing).
  int OnMouseDown() override;
  int OnMouseUp() override;
  // Reads the file named by CAPTION1 in the options folder and wraps it; a missing file
  // leaves no lines.
  void Bind() override;
  // While pressed and overflowing: a move of kScrollStep pixels or more up shows the next
  // line, as much down the line before.
  void OnFrame() override;

  // Wraps `text` into lines of at most GetX1 - GetX0 pixels in font 1 (a word wider than
  // that stands alone on its line) and sets the lines per view. Bind calls it.
  void Wrap(const std::string& text);

  const std::vector<std::string>& Lines() const { return lines_; }
  int32_t GetFirstLine() const { return firstLine_; }
  void SetFirstLine(int32_t line) { firstLine_ = line; }
  int32_t GetLinesPerView() const { return linesPerView_; }
  bool IsPressed() const { return pressed_; }
  bool HasOverflow() const { return overflow_; }

 protected:
  // The size of a text in the font the box draws in (0 x 0 without a manager).
  virtual void MeasureLine(const char* text, int* width, int* height) const;

 private:
  // Font 1 of the set made current; its name ("" without a manager).
  std::string UseFont1();
  int LineHeight() const;

  std::vector<std::string> lines_;
  int32_t firstLine_ = 0;
  int32_t lastMouseX_ = 0;
  int32_t lastMouseY_ = 0;
  int32_t linesPerView_ = 0;
  bool pressed_ = false;
  bool overflow_ = false;
  std::string font_;  // font 1's name as last made current
};

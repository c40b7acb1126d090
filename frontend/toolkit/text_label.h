// TextLabel: one or more lines of text ("|" separates them) in the label's rectangle,
// translated by the program's dictionary. Without a maximum width a rectangle too small for
// the text grows to fit it; with one, each line is cut from its end to fit. Also here: the
// drawing of a list row's columns, each a temporary label.
#pragma once

#include <cstdint>

#include "frontend/toolkit/gizmo.h"

class TextLabel : public Gizmo {
 public:
  enum Alignment : int32_t { kLeft = 1, kCentre = 2, kRight = 3 };
  static constexpr int kMaxText = 511;
  static constexpr int kMaxLines = 16;

  explicit TextLabel(int32_t alignment = kLeft, int32_t maximumWidth = -1)
      : alignment_(alignment), maximumWidth_(maximumWidth) {}

  // Caption 1 becomes the text: -1 for null; the same text (byte for byte) changes
  // nothing; 0.
  int SetText(const char* text);
  void SetAlignment(int32_t alignment) { alignment_ = alignment; }
  int32_t GetAlignment() const { return alignment_; }
  // Below 1: no limit.
  void SetMaximumWidth(int32_t width) { maximumWidth_ = width; }
  int32_t GetMaximumWidth() const { return maximumWidth_; }

  // Draws the lines and returns the label's final rectangle (unchanged values when the text
  // has no line).
  void Draw(int* top, int* bottom, int* left, int* right) override;
  int OnMouseDown() override { return 0; }
  int OnMouseUp() override { return 0; }
  int OnMouseDrag() override { return 0; }
  int OnActivate() override { return 0; }
  int OnDeactivate() override { return 0; }
  void Bind() override {}
  void OnFrame() override {}

 private:
  int32_t alignment_;
  int32_t maximumWidth_;
};

// The columns of a list row. Caption 2 lays them out: up to 15 blank-separated
// specifications "start[letter gap]" (start in pixels from the row's left edge; R right-
// aligns, C centres; the gap is kept before the next column's start). Caption 1 holds the
// column texts separated by TAB. Font 1 of the row's set is used, and the set's frame 0 is
// drawn behind the row. 0, or -1 when a column's left edge lies right of its right edge
// (the columns after it are not drawn).
int DrawRowColumns(Gizmo& row);

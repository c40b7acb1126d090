// Generic_ThreeColoredBorder: a bevelled frame of three nested one-pixel rings filled on the
// screen. The top edge stays open between positions 0 and 1 of the gizmo, where a page puts
// a title.
#pragma once

#include <cstdint>
#include <vector>

#include "frontend/toolkit/gizmo.h"

class Generic_ThreeColoredBorder : public Gizmo {
 public:
  // Draw's results besides 0.
  static constexpr int kNoPositions = -1;
  static constexpr int kTooSmall = -2;
  // Narrower or lower gizmos draw nothing.
  static constexpr int kMinimumSide = 10;
  // The rings are inset 0, 1 and 2 pixels from the gizmo's edges.
  static constexpr int kRings = 3;

  Generic_ThreeColoredBorder(uint32_t colour1, uint32_t colour2, uint32_t colour3)
      : colour1_(colour1), colour2_(colour2), colour3_(colour3) {}

  // Fills the rings (see Edges) on the device's screen; the box is the gizmo's rectangle.
  void Draw(int* top, int* bottom, int* left, int* right) override;

  // One filled edge: the rectangle spanned by two corners of the virtual screen, both
  // included, and its colour.
  struct Edge {
    int x0, y0, x1, y1;
    uint32_t colour;
    bool operator==(const Edge&) const = default;
  };
  // What Draw fills, in order, and its result: kNoPositions when a position is missing,
  // kTooSmall (and no edges) for a gizmo under kMinimumSide on a side, else 0. Each ring
  // draws its top edge right of the gap and its right edge in its light colour, its bottom
  // and left edges and the top edge left of the gap (only when position 0 lies right of the
  // ring's left edge) in its dark colour.
  int Edges(std::vector<Edge>* edges) const;

  uint32_t Colour1() const { return colour1_; }
  uint32_t Colour2() const { return colour2_; }
  uint32_t Colour3() const { return colour3_; }

 private:
  uint32_t colour1_;
  uint32_t colour2_;
  uint32_t colour3_;
};

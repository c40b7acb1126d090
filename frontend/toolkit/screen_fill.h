// ScreenFill: a plain coloured rectangle drawn on the screen by the front end (the fills
// behind its messages, information boxes and missing pictures). The quad has no picture and
// blends the way the engine blends untextured 2D polygons: by the inverse of the colour's
// alpha, so a colour with alpha 0 covers what lies below and 0xAA... shows a third of it.
#pragma once

#include <cstdint>
#include <functional>

class OverlayPoly;

class ScreenFill {
 public:
  ScreenFill() = default;
  ~ScreenFill();
  ScreenFill(const ScreenFill&) = delete;
  ScreenFill& operator=(const ScreenFill&) = delete;

  // Fills the rectangle of screen pixels (left, top) to (right, bottom), edges exclusive.
  // False when the quad could not be made or the rectangle is empty.
  bool FillPixels(float left, float top, float right, float bottom, uint32_t colour);
  // The same in the virtual 800 x 600 screen, scaled to the real one.
  bool FillVirtual(float left, float top, float right, float bottom, uint32_t colour);
  // The whole screen.
  bool FillScreen(uint32_t colour);

  // Told of every fill (screen pixels and colour); tests watch what the front end fills.
  using Observer = std::function<void(float left, float top, float right, float bottom, uint32_t colour)>;
  static void SetObserver(Observer observer);

 private:
  OverlayPoly* poly_ = nullptr;
};

// The frame-rate read-out: two lines, "Ins: %3.2f" (the last frame's rate) and "Ovr: %d"
// (the rate over the session so far), both capped at 999, drawn in the bitmap font
// FTFRAMERATE.BMP from FONT.MAS. VidMan owns the only one: it toggles it with its control,
// places it, counts frames into it and draws it once a frame.
#pragma once

#include <cstddef>

class View;
class Font;

class FrameRateDisplay {
 public:
  static constexpr int kOff = 0;
  static constexpr int kShown = 2;
  static constexpr double kCap = 999.0;
  static constexpr const char* kFontFile = "FTFRAMERATE.BMP";
  static constexpr const char* kFontArchive = "FONT.MAS";
  static constexpr int kBottomMargin = 48;  // pixels above the bottom of the screen
  static constexpr int kLeftMargin = 8;
  static constexpr int kRightMargin = 8;

  // Counts from zero again (a new session).
  void Reset();
  void Toggle() { mode_ = mode_ == kShown ? kOff : kShown; }
  void SetMode(int mode) { mode_ = mode; }
  int Mode() const { return mode_; }
  // The lines' left end at x, the first line's top at y.
  void SetPosition(int x, int y) {
    x_ = x;
    y_ = y;
    rightAligned_ = false;
  }
  // Places the read-out 48 pixels above the bottom of a screen this size, its lines ending 8
  // pixels in from the right edge: the bottom left corner is the driving HUD's gauge cluster.
  void PlaceForScreen(int screenWidth, int screenHeight) {
    x_ = screenWidth - kRightMargin;
    y_ = screenHeight - kBottomMargin;
    rightAligned_ = true;
  }
  // The lines' left end, or their right end when placed for a screen.
  int X() const { return x_; }
  int Y() const { return y_; }

  // One frame of `seconds` (0 or less counts the frame without a rate of its own).
  void CountFrame(double seconds);
  double InstantRate() const { return instant_; }
  double OverallRate() const;
  // The two lines as drawn. They are formatted when read, not at every frame: most frames
  // (every one on a server) have nobody reading them.
  const char* Line(int n) const;

  // Draws both lines while shown (loading the font on first use). 0, or -1 when the font
  // cannot be loaded or drawn.
  int Draw(View* target);
  // Lets go of the font (VidMan::Exit).
  void Release();

 private:
  void Format() const;
  Font* LoadFont();

  int mode_ = kOff;
  int x_ = kLeftMargin;
  int y_ = 0;
  bool rightAligned_ = false;
  double instant_ = 0.0;
  double seconds_ = 0.0;
  long frames_ = 0;
  bool holdsFont_ = false;  // the reference this read-out took
  mutable bool stale_ = true;  // the texts lag the counts
  mutable char instant_text_[32] = {};
  mutable char overall_text_[32] = {};
};

FrameRateDisplay& GetFrameRateDisplay();

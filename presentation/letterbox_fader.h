// LetterboxFader: the black bars at the top and bottom of the picture that the camera
// shows open and close. While the bars are out the driving HUD is hidden. The bars move
// by real time, so they keep moving while the game is paused.
#pragma once

#include <chrono>
#include <functional>

class LetterboxFader {
 public:
  // Real time in seconds from a monotonic clock (std::chrono::steady_clock by default).
  using Clock = std::function<double()>;
  // Draws one black bar of the given pixel rectangle on the 2D layer.
  using BarPainter = std::function<void(float x, float y, float width, float height)>;

  static constexpr float kBarScale = 0.1f;  // the bars at full value: a tenth of the screen each

  LetterboxFader();

  // Value, target 0, rate 1.0; shows the HUD again when the fader hid it. The next update
  // measures its time from this call.
  void Reset();
  // Reset, and keeps the screen size for the bars; the fader becomes active.
  void ResetForScreen(float width, float height);
  // Bars out over `duration` seconds (rate 1.0 when the duration is not positive).
  void Open(float duration);
  // Bars in over `duration` seconds, then one update.
  void Close(float duration);
  // Once a frame: the bars and the HUD switch, then the value moves toward the target by
  // rate x the real time since the last update, never past it.
  void Update();
  // The height of each bar as a fraction of the screen: value x 0.1.
  float GetBarFraction() const { return value_ * kBarScale; }

  float GetValue() const { return value_; }
  float GetTarget() const { return target_; }
  float GetRate() const { return rate_; }
  bool IsActive() const { return active_ != 0; }
  bool IsHudHidden() const { return hudHidden_ != 0; }

  void SetClock(Clock clock);
  void SetBarPainter(BarPainter painter) { painter_ = std::move(painter); }

 private:
  void DrawBars() const;

  float value_ = 0.0f;
  float target_ = 0.0f;
  float rate_ = 1.0f;
  float screenWidth_ = 0.0f;
  float screenHeight_ = 0.0f;
  int active_ = 0;
  unsigned char hudHidden_ = 0;
  Clock clock_;
  BarPainter painter_;
  double lastTime_ = 0.0;
};

// The one fader of the race display.
LetterboxFader& GetLetterboxFader();

// LetterboxFader: the letterbox bars and their real-time motion.
#include "presentation/letterbox_fader.h"

#include <algorithm>

#include "presentation/hud_pages.h"
#include "presentation/screen_item.h"

namespace {

// Only differences between readings are used, so the clock's starting point does not matter, and a
// change of the system time cannot make the bars jump.
double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A black quad on the default 2D layer.
void PaintBlackBar(float x, float y, float width, float height) {
  ScreenItem bar;
  if (bar.CreateImage(0xFF000000u, "", static_cast<int>(x), static_cast<int>(y), 0, static_cast<int>(width),
                      static_cast<int>(height), 0, nullptr) == 0) {
    bar.Draw(nullptr);
  }
  bar.Destroy();
}

}  // namespace

LetterboxFader& GetLetterboxFader() {
  static LetterboxFader fader;
  return fader;
}

// The time is read at once: with lastTime_ left at 0 the first update would count the clock's
// whole reading as elapsed.
LetterboxFader::LetterboxFader() : clock_(SteadySeconds), painter_(PaintBlackBar) { lastTime_ = clock_(); }

void LetterboxFader::SetClock(Clock clock) {
  // An empty clock falls back to the default, because calling an empty std::function throws. Time
  // is measured afresh, as readings of two clocks cannot be compared.
  clock_ = clock ? std::move(clock) : Clock(SteadySeconds);
  lastTime_ = clock_();
}

void LetterboxFader::Reset() {
  value_ = 0.0f;
  target_ = 0.0f;
  rate_ = 1.0f;
  if (hudHidden_ != 0) {
    GetHudPages().SetDrivingHud(true);
    hudHidden_ = 0;
  }
  // The first update after a reset measures from here, never from an unset time.
  lastTime_ = clock_();
}

void LetterboxFader::ResetForScreen(float width, float height) {
  Reset();
  screenWidth_ = width;
  screenHeight_ = height;
  active_ = 1;
}

void LetterboxFader::Open(float duration) {
  target_ = 1.0f;
  // The rate is for the full travel: 2 seconds gives 0.5 per second, so bars already half out need
  // only 1 second.
  rate_ = duration > 0.0f ? 1.0f / duration : 1.0f;
}

void LetterboxFader::Close(float duration) {
  target_ = 0.0f;
  rate_ = duration > 0.0f ? 1.0f / duration : 1.0f;
  Update();
}

void LetterboxFader::DrawBars() const {
  if (!painter_) return;
  // At full value on a screen 1080 high each bar is 108 pixels, the lower one starting at 972.
  const float barHeight = value_ * kBarScale * screenHeight_;
  painter_(0.0f, 0.0f, screenWidth_, barHeight);
  painter_(0.0f, screenHeight_ - barHeight, screenWidth_, barHeight);
}

void LetterboxFader::Update() {
  // The bars are drawn with the value from before this call's move, so the HUD returns one update
  // after the value reaches 0.
  if (value_ != 0.0f) {
    if (hudHidden_ == 0) {
      GetHudPages().SetDrivingHud(false);
      hudHidden_ = 1;
    }
    DrawBars();
  } else if (hudHidden_ != 0) {
    GetHudPages().SetDrivingHud(true);
    hudHidden_ = 0;
  }
  const double now = clock_();
  const float step = rate_ * static_cast<float>(now - lastTime_);
  lastTime_ = now;
  if (value_ < target_) {
    value_ = std::min(value_ + step, target_);
  } else if (value_ > target_) {
    value_ = std::max(value_ - step, target_);
  }
}

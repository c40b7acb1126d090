// The frame-rate read-out: rates counted per frame and drawn in the FTFRAMERATE font.
#include "shell/frame_rate_display.h"

#include <algorithm>

#include "engine/archive/mas_archive.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/font/font.h"
#include "engine/util/safe_snprintf.h"
#include "shell/trace_log.h"

namespace {
constexpr uint32_t kTextColour = 0xFFFFFFFF;
}

FrameRateDisplay& GetFrameRateDisplay() {
  static FrameRateDisplay display;
  return display;
}

void FrameRateDisplay::Reset() {
  instant_ = 0.0;
  seconds_ = 0.0;
  frames_ = 0;
  stale_ = true;
}

void FrameRateDisplay::CountFrame(double seconds) {
  ++frames_;
  if (seconds > 0.0) {
    seconds_ += seconds;
    instant_ = std::min(1.0 / seconds, kCap);
  }
  stale_ = true;
}

double FrameRateDisplay::OverallRate() const {
  if (seconds_ <= 0.0) return 0.0;
  return std::min(static_cast<double>(frames_) / seconds_, kCap);
}

const char* FrameRateDisplay::Line(int n) const {
  if (stale_) Format();
  return n == 0 ? instant_text_ : overall_text_;
}

void FrameRateDisplay::Format() const {
  stale_ = false;
  SafeSnprintf(instant_text_, sizeof(instant_text_) - 1, "Ins: %3.2f", instant_);
  SafeSnprintf(overall_text_, sizeof(overall_text_) - 1, "Ovr: %d", static_cast<int>(OverallRate()));
}

// The font is looked up by name at every use: the engine frees its fonts when it shuts
// down, and the read-out then loads it again.
Font* FrameRateDisplay::LoadFont() {
  if (Font* font = EngineCore::FindFont(kFontFile)) return font;
  // The font lives in FONT.MAS, opened for the load only: the font keeps its own atlas.
  MasArchive* archive = nullptr;
  if (EngineCore::LocateFile(kFontFile) != 0) EngineCore::OpenMasFile(&archive, kFontArchive);
  Font* font = nullptr;
  const int result = EngineCore::LoadFontEx(kFontFile, 0, 0, kTextColour, 0, 0, &font);
  if (archive != nullptr) EngineCore::CloseMasFile(archive);
  if (result != 0 || font == nullptr) {
    TRACE(1, "Could not load the frame-rate font %s: %s", kFontFile, EngineCore::LastErrorText());
    return nullptr;
  }
  holdsFont_ = true;
  font->SetColor(kTextColour);
  return font;
}

int FrameRateDisplay::Draw(View* target) {
  if (mode_ != kShown) return 0;
  Font* font = LoadFont();
  if (font == nullptr) return -1;
  const int lineHeight = font->CellHeight();
  int x = x_;
  if (rightAligned_) {
    int first = 0, second = 0;
    font->GetTextExtent(Line(0), &first, nullptr, 0);
    font->GetTextExtent(Line(1), &second, nullptr, 0);
    x -= first > second ? first : second;
  }
  int result = font->DrawText(Line(0), x, y_, target, 0);
  if (result == 0) result = font->DrawText(Line(1), x, y_ + lineHeight, target, 0);
  return result;
}

void FrameRateDisplay::Release() {
  if (holdsFont_ && EngineCore::FindFont(kFontFile) != nullptr) EngineCore::ReleaseFont(kFontFile);
  holdsFont_ = false;
}

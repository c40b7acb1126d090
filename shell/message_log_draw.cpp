// The message log's draw step, over the log's public state.
#include "shell/message_log_draw.h"

#include <cmath>
#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/font/font.h"
#include "shell/message_log.h"
#include "shell/trace_log.h"

namespace {

// The face this drawing loaded and holds one reference of ("" when none).
std::string& LoadedFace() {
  static std::string face;
  return face;
}

Font* MessageFont(const char* face) {
  std::string& loaded = LoadedFace();
  // The old face is released first, so this drawing holds at most one reference.
  if (!loaded.empty() && loaded != face) ReleaseMessageLogFont();
  // A font found while no face is recorded belongs to someone else, so it still goes through
  // LoadFontEx to take a reference of its own.
  if (Font* font = EngineCore::FindFont(face); font != nullptr && !loaded.empty()) return font;
  Font* font = nullptr;
  if (EngineCore::LoadFontEx(face, MessageLog::kFontSize, MessageLog::kFontWeight, MessageLog::kWhite, 0, 0, &font) !=
          0 ||
      font == nullptr) {
    TRACE(1, "Could not load the message font %s: %s", face, EngineCore::LastErrorText());
    return nullptr;
  }
  // Recorded only after success, so a failed load is tried again at the next draw.
  loaded = face;
  return font;
}

}  // namespace

int DrawMessageLog(MessageLog& log, View* target, float top) {
  const auto lines = log.LiveLinesOldestFirst();
  // With nothing to show, the font is not even loaded.
  if (lines.empty()) return 0;
  Font* font = MessageFont(log.GetFontName());
  if (font == nullptr) return -1;
  const float width = static_cast<float>(log.GetScreenWidth());
  const float height = static_cast<float>(log.GetScreenHeight());
  const float lineHeight = MessageLog::kLineHeight * height;
  float y = top * height;
  // The font object may be shared, so its colour is put back after the lines have changed it.
  const uint32_t saved = font->Colour();
  int result = 0;
  for (const MessageLine* line : lines) {
    int w = 0;
    font->GetTextExtent(line->text, &w, nullptr, 0);
    font->SetColor(line->colour);
    // On an 800 pixel screen a text 100 pixels wide starts at 400 - 50 = 350.
    const int x = static_cast<int>(std::lround(width / 2.0f - static_cast<float>(w) / 2.0f));
    // A failed line sets the result, but the remaining lines are still drawn.
    if (font->DrawText(line->text, x, static_cast<int>(std::lround(y)), target, 0) != 0) result = -1;
    // At height 600 and the default top, lines start at 48, 69, 90 and so on.
    y += lineHeight;
  }
  font->SetColor(saved);
  return result;
}

void ReleaseMessageLogFont() {
  std::string& loaded = LoadedFace();
  // The engine may have dropped the font already, so it is looked up before the release; the
  // record is cleared either way.
  if (!loaded.empty() && EngineCore::FindFont(loaded.c_str()) != nullptr) EngineCore::ReleaseFont(loaded.c_str());
  loaded.clear();
}

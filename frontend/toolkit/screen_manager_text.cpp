// ScreenManager: the front end's fonts and the drawing and measuring of its texts. Sizes are
// measured on the virtual 800 x 600 screen; drawing scales them to the real screen.
#include <strings.h>

#include <cstring>
#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/font/font.h"
#include "engine/gfx/view/view.h"
#include "frontend/toolkit/screen_manager.h"
#include "presentation/screen_item.h"
#include "shell/dictionary.h"

namespace {

// True when the file name has an extension of its own ("Font.tga", not "Fonts\\Font").
bool HasExtension(const std::string& file) {
  const size_t dot = file.rfind('.');
  // A dot at the very end counts as no extension.
  if (dot == std::string::npos || dot + 1 == file.size()) return false;
  // Only a dot after the last separator belongs to the file name. In "Fonts.old\\Font" the dot is
  // at 5 and the separator at 9, so the answer is false.
  const size_t slash = file.find_last_of("\\/");
  return slash == std::string::npos || slash < dot;
}

}  // namespace

// Compares names without regard to case and returns the first match, or -1 for a null or unknown
// name.
int ScreenManager::FindFontIndex(const char* name) const {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < fonts_.size(); ++i) {
    if (strcasecmp(fonts_[i].name.c_str(), name) == 0) return static_cast<int>(i);
  }
  return -1;
}

const ScreenManager::FontRecord* ScreenManager::FindFont(const char* name) const { return FontAt(FindFontIndex(name)); }

bool ScreenManager::AddFont(const char* name) {
  if (name == nullptr) return false;
  // An empty file makes the font's name serve as its file name too.
  return AddFontRecord(name, "", kFontColour, 1.0f, 1.0f);
}

bool ScreenManager::AddFont(const OptionsFont& font) {
  return AddFontRecord(font.name, font.file, font.colour, font.scaleX, font.scaleY);
}

bool ScreenManager::AddFontRecord(const std::string& name, const std::string& file, uint32_t colour, float scaleX,
                                  float scaleY) {
  if (name.empty()) return false;
  // A name already listed counts as success and keeps its first file, colour and scales; the new
  // values are ignored.
  if (FindFontIndex(name.c_str()) >= 0) return true;
  const std::string base = file.empty() ? name : file;
  std::vector<std::string> candidates;
  // "Menu.tga" is tried just as it stands, while "Menu" is tried as "Menu.TGA" and then
  // "Menu.BMP".
  if (HasExtension(base)) {
    candidates.push_back(base);
  } else {
    candidates.push_back(base + ".TGA");
    candidates.push_back(base + ".BMP");
  }
  class Font* loaded = nullptr;
  for (const std::string& candidate : candidates) {
    if (EngineCore::LoadFont(&loaded, candidate.c_str(), kFontLoadFlags) == 0) break;
    // Cleared after each failure, so a null pointer after the loop means that no candidate could
    // be loaded.
    loaded = nullptr;
  }
  if (loaded == nullptr) return false;
  FontRecord record;
  record.name = name;
  // The record keeps the engine's key, not the pointer; measuring, drawing and releasing all go by
  // that key.
  record.fontName = loaded->Key();
  record.scaleX = scaleX;
  record.scaleY = scaleY;
  record.colour = colour;
  heldFonts_.push_back(record.fontName);
  // White text blended by its alpha, without a second colour (level 3 blends none of it).
  EngineCore::SetFontStyle(record.fontName.c_str(), colour, kFontBlendA, kFontBlendB, 0, 3);
  EngineCore::SetFontOption(record.fontName.c_str(), scaleX, scaleY);
  fonts_.push_back(std::move(record));
  return true;
}

void ScreenManager::SetSystemFont(const char* name) {
  if (name != nullptr && FindFontIndex(name) < 0) AddFont(name);
  // Looked up again because AddFont may have failed. An unknown or null name then falls back to
  // the first font, or to -1 when there is none.
  const int index = FindFontIndex(name);
  systemFont_ = index >= 0 ? index : (fonts_.empty() ? -1 : 0);
}

void ScreenManager::SetCurrentFont(const char* name) {
  const int index = FindFontIndex(name);
  // Unlike the system font, the current font stays as it was when the name is unknown.
  if (index >= 0) currentFont_ = index;
}

const char* ScreenManager::GetCurrentFontName() const {
  const FontRecord* font = FontAt(currentFont_);
  return font != nullptr ? font->name.c_str() : "";
}

const ScreenManager::FontRecord* ScreenManager::FontOrSystem(const char* name) const {
  const FontRecord* font = FindFont(name);
  return font != nullptr ? font : FontAt(systemFont_);
}

// Gives the size in virtual pixels, with the font's own scale but not the screen's. Both results
// are 0 when no font is found or the text is null, and either pointer may be null.
void ScreenManager::MeasureText(const char* font, const char* text, int* width, int* height) const {
  int w = 0, h = 0;
  const FontRecord* record = FontOrSystem(font);
  const class Font* engineFont = record != nullptr ? EngineCore::FindFont(record->fontName.c_str()) : nullptr;
  if (engineFont != nullptr && text != nullptr) {
    engineFont->GetTextExtent(text, &w, &h, 0);
    // The cast cuts the fraction off: 101 at scale 0.5 gives 50.
    w = static_cast<int>(static_cast<float>(w) * record->scaleX);
    h = static_cast<int>(static_cast<float>(h) * record->scaleY);
  }
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
}

void ScreenManager::DrawText(const char* font, const char* text, float x, float y, int anchor) const {
  const FontRecord* record = FontOrSystem(font);
  if (record == nullptr || text == nullptr) return;
  // On a screen 1600 wide sx is 2, so x = 100 lands at 200. The font scales take the same factors,
  // which keeps drawn text in proportion to its measured size.
  const float sx = static_cast<float>(View::ScreenWidth()) / kVirtualWidth;
  const float sy = static_cast<float>(View::ScreenHeight()) / kVirtualHeight;
  DrawText2DPixels(record->fontName.c_str(), text, x * sx, y * sy, anchor, record->colour, record->scaleX * sx,
                   record->scaleY * sy, nullptr);
}

const char* ScreenManager::Translated(const char* text) {
  Dictionary& dictionary = GetDictionary();
  dictionary.Translate(text, nullptr, 0);
  // This is the dictionary's shared text, not a copy for the caller, so use it before translating
  // anything else.
  return dictionary.SharedText();
}

void ScreenManager::DrawTranslatedText(const char* text, float x, float y, int anchor) const {
  const FontRecord* font = FontAt(currentFont_);
  // Without a current font nothing is drawn; the fallback to the system font lies in DrawText and
  // is not reached from here.
  if (font == nullptr || text == nullptr) return;
  DrawText(font->name.c_str(), Translated(text), x, y, anchor);
}

void ScreenManager::DrawTranslatedTextCentred(const char* text, int left, int top, int right, int bottom) const {
  // The midpoint keeps its half pixel: edges 100 and 301 give 200.5.
  DrawTranslatedText(text, static_cast<float>(left + right) * 0.5f, static_cast<float>(top + bottom) * 0.5f,
                     kAnchorCentre);
}

void ScreenManager::DrawTranslatedTextInRect(const char* text, int left, int top, int right, int bottom,
                                             int anchor) const {
  // The rectangle's point of the anchor code; another code keeps the top-left corner.
  const float cx = static_cast<float>(left + right) * 0.5f, cy = static_cast<float>(top + bottom) * 0.5f;
  const float l = static_cast<float>(left), t = static_cast<float>(top);
  const float r = static_cast<float>(right), b = static_cast<float>(bottom);
  struct Point {
    float x, y;
  };
  // Indexed by the anchor code, in the order top, bottom, then middle row, each as left, right,
  // centre. For a rectangle from (0, 0) to (200, 100), code 5 gives (100, 100).
  const Point points[9] = {{l, t}, {r, t}, {cx, t}, {l, b}, {r, b}, {cx, b}, {l, cy}, {r, cy}, {cx, cy}};
  const Point p = anchor >= 0 && anchor < 9 ? points[anchor] : points[0];
  DrawTranslatedText(text, p.x, p.y, anchor);
}

void ScreenManager::MeasureTranslatedText(const char* text, int* width, int* height) const {
  const FontRecord* font = FontAt(currentFont_);
  if (font == nullptr || text == nullptr) {
    // Zeros are written here too, so a caller's variables are set on every path.
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
    return;
  }
  MeasureText(font->name.c_str(), Translated(text), width, height);
}

// Shortens the caller's buffer in place until its translation fits, and may leave it empty.
// Without a current font the measured width is 0, so for a limit of 0 or more the text stays
// whole.
void ScreenManager::TruncateTextToWidth(int maxWidth, char* text) const {
  if (text == nullptr) return;
  size_t length = std::strlen(text);
  while (length > 0) {
    int width = 0;
    MeasureTranslatedText(text, &width, nullptr);
    if (width <= maxWidth) return;
    // Takes one byte off the end and measures again, since the translated text's width cannot be
    // worked out from the length.
    text[--length] = '\0';
  }
}

// The engine core's font list with LoadFontEx and the forwards by name, the value kept for
// the 2D layer, and the creation of overlay polygons.
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/core/engine_names.h"
#include "engine/gfx/font/font.h"
#include "engine/gfx/overlay/overlay_poly.h"
#include "engine/gfx/texture/texture_device.h"

namespace {

// Owns its fonts through raw pointers: a font taken out of the list must also be deleted, as
// ReleaseFont and ReleaseAllFonts do.
struct FontTable {
  std::vector<Font*> fonts;  // loading order
  uint32_t value2D = 0;
};

FontTable& Table() {
  static FontTable table;
  return table;
}

// The upper-cased name without its extension: cut at the last "." that is not the final
// character.
std::string FontKey(const char* name) {
  std::string key = EngineUpper(name);
  const size_t dot = key.rfind('.');
  // "title.v2.fnt" becomes "TITLE.V2", while "title." keeps its dot because nothing follows it.
  if (dot != std::string::npos && dot + 1 < key.size()) key.resize(dot);
  return key;
}

GraphicsDevice& Graphics() {
  GraphicsDevice* g = TextureDevice::Global().Graphics();
  return g != nullptr ? *g : GraphicsDevice::Global();
}

}  // namespace

// A loaded font is matched by name alone, so a shared one keeps its first size, weight and colours
// whatever this call asks for. kFontNewInstance skips the lookup and adds another font under the
// same key. On failure out receives null.
int EngineCore::LoadFontEx(const char* name, int size, int weight, uint32_t colour, uint32_t background,
                           uint32_t flags, Font** out) {
  if (out != nullptr) *out = nullptr;
  if (name == nullptr || *name == '\0') return kError;
  const std::string key = FontKey(name);
  if (!(flags & kFontNewInstance)) {
    if (Font* loaded = FindFont(name)) {
      ++loaded->references;
      if (out != nullptr) *out = loaded;
      return 0;
    }
  }
  auto* font = new Font(Graphics());
  if (font->Load(EngineUpper(name).c_str(), size, weight, colour, background, flags) != 0) {
    // The font is not in the table yet, so deleting it here leaves no stale entry behind.
    delete font;
    return kError;
  }
  font->SetKey(key);
  font->references = 1;
  Table().fonts.push_back(font);
  if (out != nullptr) *out = font;
  return 0;
}

int EngineCore::LoadFont(Font** out, const char* name, uint32_t flags) {
  return LoadFontEx(name, 24, 400, 0xFFFFFF, 0, flags, out);
}

// The name is cut down the same way as the stored keys, so "Title.fnt" and "TITLE" find the same
// font. Among fonts with equal keys the one loaded first wins.
Font* EngineCore::FindFont(const char* name) {
  if (name == nullptr) return nullptr;
  const std::string key = FontKey(name);
  for (Font* f : Table().fonts) {
    if (f->Key() == key) return f;
  }
  return nullptr;
}

int EngineCore::ReleaseFont(const char* name) {
  Font* font = FindFont(name);
  if (font == nullptr) return kError;
  // With two references the first release only lowers the count to 1; the second reaches 0 and
  // frees the font.
  if (--font->references > 0) return 0;
  std::erase(Table().fonts, font);
  delete font;
  return 0;
}

int EngineCore::FontCount() { return static_cast<int>(Table().fonts.size()); }

void EngineCore::ReleaseAllFonts() {
  std::vector<Font*> fonts;
  // Emptying the table first means no lookup can meet a font that is being deleted. Reference
  // counts are ignored, so pointers handed out earlier become invalid.
  fonts.swap(Table().fonts);
  for (Font* f : fonts) delete f;
}

int EngineCore::RebuildFont(const char* name) {
  Font* font = FindFont(name);
  if (font == nullptr) return kError;
  // The old buffer goes before the new one is made, and the result is that of the second step
  // alone.
  font->ReleaseBuffer();
  return font->RecreateBuffer();
}

int EngineCore::SetFontStyle(const char* name, uint32_t colour, uint32_t blendA, uint32_t blendB, uint32_t secondary,
                             int level) {
  Font* font = FindFont(name);
  if (font == nullptr) return kError;
  font->SetColor(colour);
  font->SetBlend(blendA, blendB);
  font->SetSecondaryColor(secondary, level);
  return 0;
}

int EngineCore::SetFontOption(const char* name, float x, float y) {
  Font* font = FindFont(name);
  if (font == nullptr) return kError;
  font->SetScale(x, y);
  return 0;
}

int EngineCore::DrawFontText(const char* name, const char* text, int x, int y, View* target, uint32_t flags) {
  Font* font = FindFont(name);
  if (font == nullptr) return kError;
  return font->DrawText(text, x, y, target, flags);
}

void EngineCore::Forward2D(uint32_t value) { Table().value2D = value; }
uint32_t EngineCore::Value2D() { return Table().value2D; }

int EngineCore::CreateOverlayPoly(OverlayPoly** out, int format, OverlayImage* image, uint32_t blendA,
                                  uint32_t blendB) {
  GraphicsDevice& graphics = Graphics();
  auto* poly = new OverlayPoly(graphics);
  // A buffer that cannot be made now is made again when the polygon is next drawn.
  if (format != 0) poly->SelectFormat(format);
  if (image != nullptr) poly->SetImage(image);
  poly->SetBlendFlags(blendA, blendB);
  // The device's list and the caller now both hold this pointer, so the polygon has to be ended
  // through DestroyOverlayPoly, which takes it off the list before deleting it.
  graphics.AddPolygon(poly);
  if (out != nullptr) *out = poly;
  return 0;
}

int EngineCore::DestroyOverlayPoly(OverlayPoly* poly) {
  if (poly == nullptr) return 0;
  // The polygon is asked for its own device, since Graphics() may pick a different one by now than
  // it did at creation.
  poly->Graphics().RemovePolygon(poly);
  delete poly;
  return 0;
}

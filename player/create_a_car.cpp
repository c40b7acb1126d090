// The paint shop, least form: the current skin, the skin file's reader and writer, and the
// sponsor stamps.
#include "player/create_a_car.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "engine/util/ascii.h"
#include "engine/util/data_file.h"
#include "engine/util/lasting_file.h"
#include "engine/util/line_parser.h"

namespace {

constexpr size_t kTextSize = 256;  // names, files and word texts read from a skin

// COLOR=(r, g, b) as 0xFFRRGGBB; each part limited to a byte so that a damaged file cannot
// carry into the next colour channel.
bool ReadColour(LineParser& parser, uint32_t* out) {
  int r = 0, g = 0, b = 0;
  if (!parser.GetInts("COLOR", &r, &g, &b)) return false;
  auto byte = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  *out = 0xFF000000u | byte(r) << 16 | byte(g) << 8 | byte(b);
  return true;
}

bool Text(LineParser& parser, const char* key, std::string* out) {
  char text[kTextSize];
  if (!parser.GetQuoted(key, text, sizeof text)) return false;
  text[std::strcspn(text, "\r\n")] = '\0';
  *out = text;
  return true;
}

int NextSharedOrder(const CreateACar::Skin& skin) {
  int order = CreateACar::kFirstSharedOrder - 1;
  for (const CreateACar::Element& e : skin.elements) {
    if (e.kind == CreateACar::kStamp) order = std::max(order, e.order);
  }
  for (const CreateACar::Word& w : skin.words) order = std::max(order, w.order);
  return order + 1;
}

}  // namespace

bool CreateACar::ReadSkin(const char* path, Skin* out) {
  if (path == nullptr || out == nullptr) return false;
  DataFile file;
  if (!file.OpenRead(path, true)) return false;
  Skin skin;
  skin.path = path;
  LineParser parser;
  enum { kNone, kInLayer, kInWord } block = kNone;
  int layerOrder = 0;
  while (file.ReadLine(parser.RawLine(), LineParser::kLineSize) != nullptr) {
    const int kind = parser.Prepare();
    if (kind == LineParser::kCloseBrace) {
      block = kNone;
      continue;
    }
    if (kind != LineParser::kData) continue;
    std::string text;
    if (Text(parser, "LAYER", &text)) {
      Element layer;
      layer.file = text;
      layer.order = layerOrder++;
      skin.layers.push_back(layer);
      block = kInLayer;
    } else if (Text(parser, "WORD", &text)) {
      Word word;
      word.text = text;
      word.order = NextSharedOrder(skin);
      skin.words.push_back(word);
      block = kInWord;
    } else if (block == kInLayer) {
      Element& layer = skin.layers.back();
      if (ReadColour(parser, &layer.colour) || Text(parser, "NAME", &layer.name)) continue;
      if (Text(parser, "TYPE", &text)) {
        layer.kind = AsciiEqualNoCase(text.c_str(), "DECAL")     ? kDecal
                     : AsciiEqualNoCase(text.c_str(), "DETAIL")  ? kStamp
                     : AsciiEqualNoCase(text.c_str(), "SPONSOR") ? kSponsor
                                                                 : kLayer;
        if (layer.kind == kDecal) layer.order = kDecalOrder;
      }
    } else if (block == kInWord) {
      Word& word = skin.words.back();
      if (ReadColour(parser, &word.colour) || Text(parser, "FONT", &word.font)) continue;
      if (!parser.GetFloats("POS", &word.x, &word.y) && !parser.GetFloats("ORI", &word.orientation)) {
        parser.GetFloats("SIZE", &word.width, &word.height);
      }
    } else if (Text(parser, "SKIN", &skin.name) || Text(parser, "MODEL", &skin.model) ||
               Text(parser, "STYLE", &skin.style) || Text(parser, "ALPHASTAMP", &skin.alphaStamp)) {
    } else if (Text(parser, "MASFILE", &text)) {
      skin.archives.push_back(text);
    } else if (Text(parser, "DECAL", &text)) {
      // A decal belongs to a model: one named before the model is known finds none.
      if (!skin.model.empty()) skin.elements.push_back(Element{text, kDecal, text, kWhite, kDecalOrder, -1});
    } else if (Text(parser, "STAMP", &text)) {
      skin.elements.push_back(Element{text, kStamp, text, kWhite, NextSharedOrder(skin), -1});
    }
  }
  *out = std::move(skin);
  return true;
}

bool CreateACar::WriteSkin(const Skin& skin, const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  auto rgb = [](uint32_t c) { return std::make_tuple(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF); };
  return WriteLastingFile(path, [&](DataFile& f) {
    bool ok = f.Printf("Skin=\"%s\"\n{\n  Model=\"%s\"\n\n  Style=\"%s\"\n\n", skin.name.c_str(), skin.model.c_str(),
                       skin.style.c_str());
    for (const std::string& mas : skin.archives) ok = ok && f.Printf("  MASFile=\"%s\"\n", mas.c_str());
    ok = ok && f.Printf("\n");
    for (const Element& layer : skin.layers) {
      const auto [r, g, b] = rgb(layer.colour);
      ok = ok && f.Printf("  Layer=\"%s\"\n  {\n    Color=(%u, %u, %u)\n  }\n\n", layer.file.c_str(), r, g, b);
    }
    for (const Word& w : skin.words) {
      const auto [r, g, b] = rgb(w.colour);
      ok = ok && f.Printf("  Word=\"%s\"\n  {\n    Font=\"%s\"\n    Color=(%u, %u, %u)\n    Pos=(%.2f, %.2f)\n"
                          "    Ori=(%.2f)\n    Size=(%.2f, %.2f)\n  }\n\n",
                          w.text.c_str(), w.font.c_str(), r, g, b, w.x, w.y, w.orientation, w.width, w.height);
    }
    for (const Element& e : skin.elements) {
      if (e.kind == kDecal) ok = ok && f.Printf("  Decal=\"%s\"\n", e.name.c_str());
      if (e.kind == kStamp) ok = ok && f.Printf("  Stamp=\"%s\"\n", e.file.c_str());
    }
    if (!skin.alphaStamp.empty()) ok = ok && f.Printf("  AlphaStamp=\"%s\"\n", skin.alphaStamp.c_str());
    return ok && f.Printf("}\n");
  });
}

bool CreateACar::LoadSkin(const char* path) {
  if (path == nullptr) return false;
  if (hasSkin_ && skin_.path == path) return true;
  Skin skin;
  if (!ReadSkin(path, &skin)) return false;
  SetSkin(skin);
  return true;
}

bool CreateACar::SaveSkin() { return hasSkin_ && WriteSkin(skin_, skin_.path.c_str()); }

bool CreateACar::SaveSkinAs(const char* path) { return hasSkin_ && WriteSkin(skin_, path); }

void CreateACar::SetSkin(const Skin& skin) {
  skin_ = skin;
  hasSkin_ = true;
}

void CreateACar::ClearSkin() {
  skin_ = Skin();
  hasSkin_ = false;
}

const char* CreateACar::GetLetteringText() const {
  return hasSkin_ && !skin_.words.empty() ? skin_.words.front().text.c_str() : nullptr;
}

void CreateACar::SetLetteringText(const char* text) {
  if (text == nullptr) {
    skin_.words.clear();
    return;
  }
  hasSkin_ = true;
  if (skin_.words.empty()) skin_.words.push_back(Word{text, "", kWhite, 0, 0, 0, 0, 0, NextSharedOrder(skin_)});
  for (Word& w : skin_.words) w.text = text;
}

const char* CreateACar::GetWordFont() const {
  return hasSkin_ && !skin_.words.empty() ? skin_.words.front().font.c_str() : nullptr;
}

const char* CreateACar::GetCurrentDecal() const {
  for (const Element& e : skin_.elements) {
    if (e.kind == kDecal) return e.name.c_str();
  }
  return nullptr;
}

uint32_t CreateACar::GetLayerColor(int n) const {
  return n >= 0 && n < GetLayerCount() ? skin_.layers[static_cast<size_t>(n)].colour : kWhite;
}

int CreateACar::HighestOrder() const {
  int order = 0;
  for (const Element& e : skin_.layers) order = std::max(order, e.order);
  for (const Element& e : skin_.elements) order = std::max(order, e.order);
  for (const Word& w : skin_.words) order = std::max(order, w.order);
  return order;
}

void CreateACar::SetSponsor(const char* file, int slot) {
  if (!hasSkin_) return;
  for (Element& e : skin_.elements) {
    if (e.kind == kSponsor && e.slot == slot) {
      e.file = file != nullptr ? file : "";
      return;
    }
  }
  skin_.elements.push_back(Element{"", kSponsor, file != nullptr ? file : "", kWhite, HighestOrder() + 1, slot});
}

void CreateACar::RemoveSponsors() {
  std::erase_if(skin_.elements, [](const Element& e) { return e.kind == kSponsor; });
}

const char* CreateACar::GetSponsor(int slot) const {
  for (const Element& e : skin_.elements) {
    if (e.kind == kSponsor && e.slot == slot) return e.file.c_str();
  }
  return nullptr;
}

CreateACar& GetCreateACar() {
  static CreateACar paintShop;
  return paintShop;
}

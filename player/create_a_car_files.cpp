// The paint shop's files: the catalogue "CreateACar.ini", skin files (".skn") read and
// written, and the skin header scan that builds the model catalogue.
#include <algorithm>
#include <cstring>
#include <tuple>

#include "engine/core/engine_core.h"
#include "engine/util/ascii.h"
#include "engine/util/data_file.h"
#include "engine/util/lasting_file.h"
#include "engine/util/line_parser.h"
#include "player/create_a_car.h"
#include "shell/trace_log.h"

namespace {

// Turns the paint shop's line-based text files into structures and writes skins back as text.
// ReadCatalogue and ReadSkin pass each line through a LineParser and remember which block is open,
// so that a key such as FILE or COLOR goes to the entry added last, until a closing brace ends the
// block. ReadCatalogue fills the member lists of fonts, decals and archives; ReadSkin looks its
// decals up there, so the catalogue has to be read before a skin that uses decals. WriteSkin
// prints keys that ReadSkin understands, while ReadSkinHeader reads no further than the skin and
// model names.
constexpr size_t kTextSize = 256;  // names, files and word texts read from a file

// COLOR=(r, g, b) as 0xFFRRGGBB; each part limited to a byte so that a damaged file cannot
// carry into the next colour channel.
bool ReadColour(LineParser& parser, uint32_t* out) {
  int r = 0, g = 0, b = 0;
  // Without a COLOR value *out is left alone, so a layer or word keeps the colour it started with.
  if (!parser.GetInts("COLOR", &r, &g, &b)) return false;
  // For example (300, -5, 16) is limited to 255, 0 and 16 and gives 0xFFFF0010.
  auto byte = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  *out = 0xFF000000u | byte(r) << 16 | byte(g) << 8 | byte(b);
  return true;
}

// Returns true only when the line holds a quoted value for the key, and leaves *out untouched
// otherwise. Callers rely on both: they chain calls with || and pass the target field directly.
bool Text(LineParser& parser, const char* key, std::string* out) {
  char text[kTextSize];
  if (!parser.GetQuoted(key, text, sizeof text)) return false;
  // The value ends at its first line break, so it cannot split a line when WriteSkin prints it
  // again.
  text[std::strcspn(text, "\r\n")] = '\0';
  *out = text;
  return true;
}

// Stamps and words share one drawing sequence, and the next number is one above the highest that
// either uses. A skin with neither gets kFirstSharedOrder; a stamp at that number and a word one
// above it make the result kFirstSharedOrder + 2. Decals among the elements are passed over
// because they carry an order of their own.
int NextSharedOrder(const CreateACar::Skin& skin) {
  int order = CreateACar::kFirstSharedOrder - 1;
  for (const CreateACar::Element& e : skin.elements) {
    if (e.kind == CreateACar::kStamp) order = std::max(order, e.order);
  }
  for (const CreateACar::Word& w : skin.words) order = std::max(order, w.order);
  return order + 1;
}

// The engine's key of a font file: its name without folder and extension, upper case.
std::string FontKey(const std::string& file) {
  // Both separators count, so "Fonts\Race.tga" ends up as "RACE". A name without a dot is kept
  // whole, since substr then receives npos as its length.
  std::string name = file.substr(file.find_last_of("\\/") == std::string::npos ? 0 : file.find_last_of("\\/") + 1);
  name = name.substr(0, name.find_last_of('.'));
  for (char& c : name) c = AsciiUpper(c);
  return name;
}

// The reverse of the TYPE matching in ReadSkin; the two must be changed together. Null tells
// WriteSkin to print no Type line.
const char* TypeName(int kind) {
  switch (kind) {
    case CreateACar::kDecal:
      return "DECAL";
    case CreateACar::kStamp:
      return "DETAIL";
    case CreateACar::kSponsor:
      return "SPONSOR";
    default:
      return nullptr;
  }
}

}  // namespace

// Rounds up to a power of two: 300 becomes 512 when it lies below the maximum, and 256 stays 256.
// Values below 1 select the default. The upper limit is tested before the loop, so huge numbers
// from a file are never reached by shifting.
int CreateACar::BoundCompositeSize(int value) {
  if (value < 1) return kDefaultCompositeSize;
  if (value >= kMaxCompositeSize) return kMaxCompositeSize;
  int side = 1;
  while (side < value) side <<= 1;
  return side;
}

bool CreateACar::ReadCatalogue(const char* path) {
  // Fonts are released while their keys are still in the list; clearing it first would lose them.
  // Everything is emptied before the file is opened, so a failed read leaves an empty catalogue
  // with the default size.
  for (const FontEntry& f : fonts_) EngineCore::ReleaseFont(f.key.c_str());
  fonts_.clear();
  decals_.clear();
  archives_.clear();
  compositeSize_ = kDefaultCompositeSize;
  DataFile file;
  if (path == nullptr || !file.OpenRead(path, true)) {
    TRACE(1, "Paint shop: no catalogue %s", path != nullptr ? path : "");
    return false;
  }
  // A font is loaded when its block ends (or the next FONT line or the file's end comes).
  bool fontOpen = false;
  // Can be called at any point, because it does nothing unless a font entry is waiting to be
  // loaded.
  auto finishFont = [&] {
    if (!fontOpen) return;
    fontOpen = false;
    FontEntry& f = fonts_.back();
    f.key = FontKey(f.file);
    // An entry without a file name is dropped before LoadFont is tried, and an entry stays in the
    // list only with a font that was really loaded.
    if (f.file.empty() || EngineCore::LoadFont(&f.font, f.file.c_str(), 0) != 0 || f.font == nullptr) {
      TRACE(1, "Paint shop: font %s (%s) could not be loaded and is dropped", f.name.c_str(), f.file.c_str());
      fonts_.pop_back();
    }
  };
  LineParser parser;
  enum { kNone, kInFont, kInDecal } block = kNone;
  while (file.ReadLine(parser.RawLine(), LineParser::kLineSize) != nullptr) {
    const int kind = parser.Prepare();
    if (kind == LineParser::kCloseBrace) {
      finishFont();
      block = kNone;
      continue;
    }
    if (kind != LineParser::kData) continue;
    std::string text;
    // FONT and DECAL are tested before the block state, so a new entry starts correctly even when
    // the previous block lacks its closing brace.
    if (Text(parser, "FONT", &text)) {
      finishFont();
      fonts_.push_back(FontEntry{text, "", ""});
      fontOpen = true;
      block = kInFont;
    } else if (Text(parser, "DECAL", &text)) {
      finishFont();
      decals_.push_back(Element{text, kDecal, "", kWhite, kDecalOrder, -1, ""});
      block = kInDecal;
    } else if (block == kInFont) {
      // The list cannot be empty here: the block state is set right after an entry is added, and
      // it changes whenever finishFont may have removed that entry.
      Text(parser, "FILE", &fonts_.back().file);
    } else if (block == kInDecal) {
      if (!Text(parser, "FILE", &decals_.back().file)) Text(parser, "MODEL", &decals_.back().model);
    } else if (Text(parser, "MASFILE", &text)) {
      archives_.push_back(text);
    } else {
      int size = 0;
      if (parser.GetInts("COMPOSITEIMAGESIZE", &size)) compositeSize_ = BoundCompositeSize(size);
    }
  }
  finishFont();
  return true;
}

// Name and model must both match, ignoring case, and the first of several equal entries wins. The
// pointer leads into decals_ and is valid only until ReadCatalogue rebuilds that list.
const CreateACar::Element* CreateACar::FindCatalogueDecal(const std::string& name, const std::string& model) const {
  for (const Element& d : decals_) {
    if (AsciiEqualNoCase(d.name.c_str(), name.c_str()) && AsciiEqualNoCase(d.model.c_str(), model.c_str())) return &d;
  }
  return nullptr;
}

bool CreateACar::ReadSkin(const char* path, Skin* out) const {
  if (path == nullptr || out == nullptr) return false;
  DataFile file;
  if (!file.OpenRead(path, true)) return false;
  // The skin is built in a local object and moved to *out at the end, so a file that cannot be
  // opened leaves the caller's skin unchanged.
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
      // Taken before the word is added, so that the word's own starting order cannot influence the
      // result.
      word.order = NextSharedOrder(skin);
      skin.words.push_back(word);
      block = kInWord;
    } else if (block == kInLayer) {
      Element& layer = skin.layers.back();
      if (ReadColour(parser, &layer.colour) || Text(parser, "NAME", &layer.name)) continue;
      // The order is worked out again for each TYPE line: the third layer typed "DETAIL" gets 3 -
      // 1 = 2, the same number it had from layerOrder. An unknown type makes it a plain layer.
      if (Text(parser, "TYPE", &text)) {
        layer.kind = AsciiEqualNoCase(text.c_str(), "DECAL")     ? kDecal
                     : AsciiEqualNoCase(text.c_str(), "DETAIL")  ? kStamp
                     : AsciiEqualNoCase(text.c_str(), "SPONSOR") ? kSponsor
                                                                 : kLayer;
        // A layer typed as a decal draws with the decal; the others keep their layer order.
        layer.order = layer.kind == kDecal ? kDecalOrder : static_cast<int>(skin.layers.size()) - 1;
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
      // A decal belongs to a model: the model is the one known at this line.
      if (const Element* decal = FindCatalogueDecal(text, skin.model)) {
        // A decal that the catalogue does not have for this model is left out without failing the
        // read. The copy starts without a texture, so the skin does not share the catalogue
        // entry's pointer.
        Element copy = *decal;
        copy.texture = nullptr;
        skin.elements.push_back(copy);
      }
    } else if (Text(parser, "STAMP", &text)) {
      // The one text serves as both name and file; WriteSkin prints the file.
      skin.elements.push_back(Element{text, kStamp, text, kWhite, NextSharedOrder(skin), -1, ""});
    }
  }
  *out = std::move(skin);
  return true;
}

bool CreateACar::WriteSkin(const Skin& skin, const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  // The alpha byte is dropped: 0xFFFF8000 is printed as (255, 128, 0), and ReadColour puts 0xFF
  // back.
  auto rgb = [](uint32_t c) { return std::make_tuple(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF); };
  return WriteLastingFile(path, [&](DataFile& f) {
    // Model has to come before the Decal lines, because ReadSkin looks each decal up with the
    // model known so far. From here on the first failed write makes ok false, which skips the
    // later ones and reports the failure to WriteLastingFile.
    bool ok = f.Printf("Skin=\"%s\"\n{\n  Model=\"%s\"\n\n  Style=\"%s\"\n\n", skin.name.c_str(), skin.model.c_str(),
                       skin.style.c_str());
    for (const std::string& mas : skin.archives) ok = ok && f.Printf("  MASFile=\"%s\"\n", mas.c_str());
    ok = ok && f.Printf("\n");
    for (const Element& layer : skin.layers) {
      const auto [r, g, b] = rgb(layer.colour);
      ok = ok && f.Printf("  Layer=\"%s\"\n  {\n    Color=(%u, %u, %u)\n", layer.file.c_str(), r, g, b);
      // The name and the type, so that a typed layer comes back as it was.
      if (!layer.name.empty()) ok = ok && f.Printf("    Name=\"%s\"\n", layer.name.c_str());
      if (const char* type = TypeName(layer.kind)) ok = ok && f.Printf("    Type=\"%s\"\n", type);
      ok = ok && f.Printf("  }\n\n");
    }
    for (const Word& w : skin.words) {
      const auto [r, g, b] = rgb(w.colour);
      // Placement values are rounded to two decimals, so 0.128 is read back as 0.13.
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

// False means that the file did not open or that a name is missing. In the second case the outputs
// are still written, with an empty text for what was not found; in the first they stay untouched.
// Either output may be null.
bool CreateACar::ReadSkinHeader(const char* path, std::string* skin, std::string* model) {
  DataFile file;
  if (path == nullptr || !file.OpenRead(path, true)) return false;
  std::string name, modelName;
  bool haveName = false, haveModel = false;
  LineParser parser;
  while (!(haveName && haveModel) && file.ReadLine(parser.RawLine(), LineParser::kLineSize) != nullptr) {
    if (parser.Prepare() != LineParser::kData) continue;
    // A name already found is not looked for again, so the first SKIN and the first MODEL line
    // count.
    if (!haveName && Text(parser, "SKIN", &name)) {
      haveName = true;
    } else if (!haveModel && Text(parser, "MODEL", &modelName)) {
      haveModel = true;
    }
  }
  if (skin != nullptr) *skin = name;
  if (model != nullptr) *model = modelName;
  return haveName && haveModel;
}

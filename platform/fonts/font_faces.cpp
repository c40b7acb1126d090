// Face names to free families, and the fontconfig query for a family's file.
#include "platform/fonts/font_faces.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <mutex>

namespace fonts {
namespace {

constexpr const char* kSans = "DejaVu Sans";
constexpr const char* kSerif = "DejaVu Serif";
constexpr const char* kMono = "DejaVu Sans Mono";

struct FaceMapping {
  const char* face;  // upper case
  const char* family;
};

// Faces that are not sans-serif; everything else is drawn in the sans-serif family.
constexpr FaceMapping kMappings[] = {
    {"TIMES NEW ROMAN", kSerif}, {"TIMES", kSerif},        {"TIMESNEWROMAN", kSerif},
    {"GEORGIA", kSerif},         {"GARAMOND", kSerif},     {"BOOK ANTIQUA", kSerif},
    {"PALATINO", kSerif},        {"COURIER NEW", kMono},   {"COURIER", kMono},
    {"COURIERNEW", kMono},       {"LUCIDA CONSOLE", kMono}, {"CONSOLAS", kMono},
    {"FIXEDSYS", kMono},         {"TERMINAL", kMono},
};

bool EqualsUpper(const char* text, const char* upper) {
  for (; *text != '\0' && *upper != '\0'; ++text, ++upper) {
    unsigned char c = static_cast<unsigned char>(*text);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    if (c != static_cast<unsigned char>(*upper)) return false;
  }
  return *text == '\0' && *upper == '\0';
}

// fontconfig's configuration is loaded once per process; queries are serialised.
std::mutex& QueryMutex() {
  static std::mutex m;
  return m;
}

// The configuration is loaded on first use and let go, with fontconfig's own caches, when
// the program ends.
class ConfigHolder {
 public:
  ConfigHolder() : config_(FcInitLoadConfigAndFonts()) {}
  ~ConfigHolder() {
    if (config_ != nullptr) FcConfigDestroy(config_);
    FcFini();
  }
  FcConfig* Get() const { return config_; }

 private:
  FcConfig* config_;
};

FcConfig* Config() {
  static ConfigHolder holder;
  return holder.Get();
}

}  // namespace

const char* FamilyForFace(const char* face) {
  if (face == nullptr) return kSans;
  for (const FaceMapping& m : kMappings) {
    if (EqualsUpper(face, m.face)) return m.family;
  }
  return kSans;
}

std::string FindFaceFile(const char* family, bool bold, bool italic) {
  std::lock_guard<std::mutex> lock(QueryMutex());
  FcConfig* config = Config();
  if (config == nullptr) return {};
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return {};
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family != nullptr ? family : kSans));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  std::string file;
  if (match != nullptr) {
    FcChar8* path = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr) {
      file = reinterpret_cast<const char*>(path);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return file;
}

}  // namespace fonts

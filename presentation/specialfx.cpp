// SpecialFX, least form: the terrain materials read from terrain.ini and the ground tree's
// build in Init and release in Post; the other phases do no work yet.
#include "presentation/specialfx.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dynamics/hat_tree.h"
#include "engine/util/ascii.h"
#include "engine/util/data_file.h"
#include "engine/util/line_parser.h"
#include "shell/config.h"
#include "shell/trace_log.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kShortestBumpWavelength = 3.0f;

// A plain number: the value starts with a digit or "."; anything else (a track variable,
// which this least form does not keep, or a leading minus) counts as absent.
bool PlainNumber(const char* token, float* out) {
  if (token == nullptr || !(IsAsciiDigit(token[0]) || token[0] == '.')) return false;
  *out = std::strtof(token, nullptr);
  return true;
}

bool ReadNumber(LineParser& parser, const char* key, float* out) {
  return parser.FindKey(key) == 1 && PlainNumber(parser.Token(), out);
}

// MATERIALS must be the first item of its line; its value is the rest of the line up to a
// double quote, upper-cased, without blanks and empty entries.
bool ReadPrefixes(const char* line, std::string* out) {
  static constexpr char kKey[] = "MATERIALS=";
  if (std::strncmp(line, kKey, sizeof(kKey) - 1) != 0) return false;
  std::string entry;
  out->clear();
  auto flush = [&] {
    if (entry.empty()) return;
    if (!out->empty()) out->push_back(',');
    *out += entry;
    entry.clear();
  };
  for (const char* p = line + sizeof(kKey) - 1; *p != '\0' && *p != '"'; ++p) {
    if (*p == ',') {
      flush();
    } else if (!IsAsciiSpace(*p)) {
      entry.push_back(AsciiUpper(*p));
    }
  }
  flush();
  return true;
}

void ReadFeedbackLine(LineParser& parser, TerrainMaterial* m) {
  ReadPrefixes(parser.RawLine(), &m->prefixes);
  float v = 0.0f;
  if (ReadNumber(parser, "DRY", &v)) {
    m->dryGrip = v;
    m->wetGripLoss = v;
  }
  if (ReadNumber(parser, "WET", &v)) m->wetGripLoss = m->dryGrip - v;
  if (ReadNumber(parser, "RESISTANCE", &v)) m->resistance = v;
  if (ReadNumber(parser, "BUMPAMP", &v)) m->bumpAmplitude = v * 0.25f;
  if (ReadNumber(parser, "BUMPWAVELEN", &v)) {
    m->bumpFrequency = static_cast<float>(kTwoPi / std::fmax(v, kShortestBumpWavelength));
  }
  if (ReadNumber(parser, "SPRING", &v)) m->spring = v;
  if (ReadNumber(parser, "DAMPER", &v)) m->damper = v;
  if (ReadNumber(parser, "COLLFRICT", &v)) m->collisionFriction = v;
  if (ReadNumber(parser, "SINK", &v)) m->sink = v;
  int flag = 0;
  if (parser.GetInts("SPARKS", &flag) == 1) m->sparks = flag != 0;
}

}  // namespace

bool TerrainMaterial::Matches(const char* upperName) const {
  size_t start = 0;
  while (start < prefixes.size()) {
    size_t end = prefixes.find(',', start);
    if (end == std::string::npos) end = prefixes.size();
    const size_t n = end - start;
    if (n > 0 && std::strncmp(upperName, prefixes.data() + start, n) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Lines come from `next(buffer, size)` until it returns false. A [FEEDBACK] section starts
// at a data line holding the header and ends at the first empty line.
template <typename NextLine>
void TerrainMaterialTable::Parse(NextLine next) {
  LineParser parser;
  TerrainMaterial* current = nullptr;
  while (next(parser.RawLine(), LineParser::kLineSize)) {
    const int kind = parser.Prepare();
    if (kind == LineParser::kEmpty) {
      current = nullptr;
      continue;
    }
    if (kind != LineParser::kData) continue;
    const char* line = parser.RawLine();
    if (std::strstr(line, "[FEEDBACK]") != nullptr) {
      materials_.emplace_back();
      current = &materials_.back();
      continue;
    }
    if (std::strstr(line, "[TRACKVARS]") != nullptr || std::strstr(line, "[LOOSE]") != nullptr) {
      current = nullptr;
      continue;
    }
    if (current != nullptr) ReadFeedbackLine(parser, current);
  }
}

bool TerrainMaterialTable::Read(const char* path) {
  materials_.clear();
  DataFile file;
  if (!file.OpenRead(path, true)) return false;
  Parse([&](char* buffer, int size) { return file.ReadLine(buffer, size) != nullptr; });
  file.Close();
  return true;
}

void TerrainMaterialTable::ReadText(const std::string& text) {
  materials_.clear();
  size_t pos = 0;
  Parse([&](char* buffer, int size) {
    if (pos >= text.size()) return false;
    size_t end = text.find('\n', pos);
    end = end == std::string::npos ? text.size() : end + 1;
    const size_t n = std::min(end - pos, static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data() + pos, n);
    buffer[n] = '\0';
    pos = end;
    return true;
  });
}

int TerrainMaterialTable::Find(const char* name) const {
  if (name == nullptr) return -1;
  std::string upper(name);
  for (char& c : upper) c = AsciiUpper(c);
  for (size_t i = 0; i < materials_.size(); ++i) {
    if (materials_[i].Matches(upper.c_str())) return static_cast<int>(i);
  }
  return -1;
}

const TerrainMaterial* TerrainMaterialTable::GetMaterial(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return &materials_[static_cast<size_t>(index)];
}

void GetTerrainIniPath(char* buffer, size_t size) {
  std::snprintf(buffer, size, "%s%sterrain.ini", "", GetConfig().GetTracksDir());
}

SpecialFX& GetSpecialFX() {
  static SpecialFX manager;
  return manager;
}

void SpecialFX::Enter() {}
void SpecialFX::Setup() {}

void SpecialFX::Init() {
  char path[256];
  GetTerrainIniPath(path, sizeof(path));
  if (!materials_.Read(path)) TRACE(1, "Could not open %s", path);
  GetHatTree().Build(2);
}

void SpecialFX::Restart() {}
void SpecialFX::Update() {}

void SpecialFX::Post() {
  GetHatTree().Clear();
  materials_.Clear();
}

void SpecialFX::Exit() {}

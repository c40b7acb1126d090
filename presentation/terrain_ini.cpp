// terrain.ini reader: track variables, terrain materials and their shared reactions.
#include "presentation/terrain_ini.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/util/ascii.h"
#include "engine/util/data_file.h"
#include "engine/util/line_parser.h"
#include "shell/trace_log.h"

namespace {

// Turns a bump wavelength into an angular frequency: a wavelength of 6 gives 6.2832 / 6, about
// 1.047.
constexpr double kFullTurn = 6.283185307179586;
// Wavelengths below this are raised to it, which also keeps a value of 0 from being divided by.
constexpr float kShortestBumpWavelength = 3.0f;
constexpr float kSlowestRampSpeed = 1.0f;
constexpr size_t kTrackVariableLine = 32;  // [TRACKVARS] lines this long or longer are skipped
constexpr int kDrivingSchoolMode = 6;

// The position of a name is its kind value, so the order has to follow the constants in
// reaction_kind. A kind added there without a name here would leave a null entry that FromName
// passes to strcmp.
constexpr const char* kKindNames[reaction_kind::kCount] = {
    "DUST",  "WHITESMOKE", "TIRESMOKE", "BLACKSMOKE", "FLAMES",  "SPRAY",
    "SKID",  "SOFTSKID",   "WETSKID",   "GROOVE",     "WETGROOVE", "PARTICLE",
    "REDST", "GREENST",    "WHITEST",   "SPARK",      "RAIN",    "WALLSKID"};

struct FlagWord {
  const char* word;
  uint32_t flag;
};
// ParseFlags looks for these words as substrings, so a new word that contains another one of its
// table would set both flags.
constexpr FlagWord kVertexWords[] = {{"NOSHADE", 4},       {"FLATSHADE", 8},  {"GOURAUDSHADE", 16},
                                     {"ALPHACHANNEL", 32}, {"SPECULAR", 64},  {"ENVIRMAP", 128},
                                     {"GLOBALSHADOW", 0x4000}};
constexpr FlagWord kPixelWords[] = {{"NOREDUCEDETAIL", 1}, {"CHROMAKEY", 128}};
constexpr FlagWord kParticleWords[] = {{"PLANE", 1},       {"BOX", 2},           {"CROSS", 4},
                                       {"MTSFILE", 8},     {"STAMPS", 16},       {"BILLBOARDS", 32},
                                       {"DEFORMABLE", 128}, {"SINGLESIDED", 0x200}, {"ALPHAFADE", 0x800}};

// BlendCode returns the position plus one (ZERO is 1, SRCALPHA is 5), so inserting or moving a
// name changes the codes of those after it.
constexpr const char* kBlendNames[] = {"ZERO",     "ONE",         "SRCCOLOR", "INVSRCCOLOR", "SRCALPHA",
                                       "INVSRCALPHA", "DSTALPHA", "INVDSTALPHA", "DSTCOLOR", "INVDSTCOLOR"};

struct SoundRow {
  const char* name;
  int codes[3];
};
constexpr SoundRow kSounds[] = {{"DRY", {6, 22, 28}},       {"WET", {7, 23, 28}},
                                {"DIRT", {9, 25, 33}},      {"GRASS", {8, 24, 33}},
                                {"GRAVEL", {10, 26, 33}},   {"RUMBLE", {11, 22, 28}},
                                {"TIREWALL", {33, 33, 33}}, {"SOLIDWALL", {28, 28, 28}},
                                {"GUARDRAIL", {28, 28, 28}}};

// Case-insensitive substring search.
bool ContainsNoCase(const char* text, const char* word) {
  const size_t n = std::strlen(word);
  for (const char* p = text; *p != '\0'; ++p)
    if (AsciiCompareNoCaseN(p, word, n) == 0) return true;
  // An empty text never enters the loop; it holds only the empty word.
  return n == 0;
}

// The leading decimal number of a value that starts with a digit or "." ("1.2X" gives 1.2,
// "." gives 0); hexadecimal and other forms strtod knows are not taken.
double LeadingNumber(const char* text) {
  char buffer[64];
  size_t n = 0;
  const char* p = text;
  auto take = [&](char c) {
    // One byte stays free for the terminator; characters past the 63rd are consumed but not
    // stored.
    if (n + 1 < sizeof(buffer)) buffer[n++] = c;
  };
  while (IsAsciiDigit(*p)) take(*p++);
  if (*p == '.') {
    take(*p++);
    while (IsAsciiDigit(*p)) take(*p++);
  }
  // An exponent is taken only when a digit really follows, so "2E-1X" gives 0.2 while "3E" and
  // "3EX" give 3. p[2] is read only after a sign at p[1], so the test never looks past the
  // terminator.
  if ((*p == 'E' || *p == 'e') &&
      (IsAsciiDigit(p[1]) || ((p[1] == '+' || p[1] == '-') && IsAsciiDigit(p[2])))) {
    take(*p++);
    if (*p == '+' || *p == '-') take(*p++);
    while (IsAsciiDigit(*p)) take(*p++);
  }
  buffer[n] = '\0';
  return std::strtod(buffer, nullptr);
}

// The text of a name value before its first comma.
std::string NameValue(const char* token) {
  const char* comma = std::strchr(token, ',');
  return comma != nullptr ? std::string(token, comma) : std::string(token);
}

std::string Upper(std::string text) {
  for (char& c : text) c = AsciiUpper(c);
  return text;
}

// MATERIALS must be the first item of its line; its value is the rest of the line up to a
// double quote, upper-cased, without blanks and empty entries.
bool ReadPrefixes(const char* line, std::string* out) {
  // On false the output is untouched, so a section's other lines keep the list read earlier; on
  // true the new list replaces the old one. Blanks inside an entry go too: MATERIALS=gr ss, ,road
  // gives "GRSS,ROAD".
  static constexpr char kKey[] = "MATERIALS=";
  if (std::strncmp(line, kKey, sizeof(kKey) - 1) != 0) return false;
  std::string entry;
  out->clear();
  auto flush = [&] {
    if (entry.empty()) return;
    // The comma is written only between two non-empty entries, so the list never starts or ends
    // with one.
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
  // The last entry has no comma behind it to trigger the flush.
  flush();
  return true;
}

enum class Section { kNone, kTrackVars, kFeedback, kLoose };
// Each section yields one kHeader, a kBody for each further data line and one kEnd. At kEnd the
// parser already holds the line that closed the section, or the last line of the file, so a
// visitor must not read the parser there.
enum class Event { kHeader, kBody, kEnd };

// The one classification of lines and sections both passes use, so that they cannot
// disagree: a section starts at a data line holding its header anywhere and runs to the
// first blank line (or the next header, or the end of the file). Only data lines are looked
// at; comment-only lines neither end nor belong to a section.
template <typename Visit>
void WalkSections(const std::vector<std::string>& lines, LineParser& parser, Visit visit) {
  Section section = Section::kNone;
  auto end = [&] {
    // The test on the open section keeps several blank lines in a row from sending kEnd more than
    // once.
    if (section != Section::kNone) visit(Event::kEnd, section);
    section = Section::kNone;
  };
  for (const std::string& text : lines) {
    parser.SetLine(text.c_str());
    const int kind = parser.Prepare();
    if (kind == LineParser::kEmpty) {
      end();
      continue;
    }
    // A data line that ends in a closing brace has a kind of its own but is still data here.
    if (kind != LineParser::kData && kind != LineParser::kCloseBrace) continue;
    const char* line = parser.RawLine();
    Section header = Section::kNone;
    if (std::strstr(line, "[TRACKVARS]") != nullptr) {
      header = Section::kTrackVars;
    } else if (std::strstr(line, "[FEEDBACK]") != nullptr) {
      header = Section::kFeedback;
    } else if (std::strstr(line, "[LOOSE]") != nullptr) {
      header = Section::kLoose;
    }
    // The previous section is closed before the new one is announced, so sections without a blank
    // line between them still get their kEnd. The header line itself is never passed on as kBody,
    // so keys written on it are not read.
    if (header != Section::kNone) {
      end();
      section = header;
      visit(Event::kHeader, section);
    } else if (section != Section::kNone) {
      visit(Event::kBody, section);
    }
  }
  end();
}

// A successful FindKey leaves the value of the key in Token(). ReadReaction takes the reaction's
// name from there, so no other key may be looked up between this test and that call.
bool IsReactionLine(LineParser& parser) { return parser.FindKey("REACTION") == 1; }

}  // namespace

namespace reaction_kind {
const char* Name(int kind) { return kind >= 0 && kind < kCount ? kKindNames[kind] : nullptr; }
// The comparison is case-sensitive; ReadReaction upper-cases the name first.
int FromName(const char* name) {
  for (int k = 0; k < kCount; ++k)
    if (std::strcmp(name, kKindNames[k]) == 0) return k;
  return kUnknown;
}
}  // namespace reaction_kind

namespace terrain_ini {

// Reads the run of hexadecimal digits at the very end of the value, so a prefix such as "0x" drops
// out: "0x00FF10" gives 0x00FF10. Of a longer run only the last eight digits count, which just
// fill 32 bits, and a value that ends in another character gives 0.
uint32_t HexFromEnd(const char* value) {
  const char* end = value + std::strlen(value);
  const char* begin = end;
  while (begin > value && IsAsciiXDigit(begin[-1])) --begin;
  uint32_t result = 0;
  for (const char* p = std::max(begin, end - 8); p < end; ++p) {
    result = (result << 4) | static_cast<uint32_t>(AsciiHexValue(static_cast<unsigned char>(*p)));
  }
  return result;
}

// The name is compared without regard to case. An unknown one is traced and gets 1, the code of
// ZERO, so the caller always has a usable code.
int BlendCode(const char* name) {
  for (size_t i = 0; i < std::size(kBlendNames); ++i)
    if (AsciiEqualNoCase(name, kBlendNames[i])) return static_cast<int>(i) + 1;
  TRACE(1, "Unknown blend mode %s in terrain.ini", name);
  return 1;
}

// Separators between the words do not matter, because each table word is searched for in the whole
// value: "BOX+CROSS" in the particle table gives 2 | 4 = 6. Words the table lacks are passed over
// silently.
uint32_t ParseFlags(FlagWords table, const char* value) {
  const FlagWord* begin = kVertexWords;
  const FlagWord* end = std::end(kVertexWords);
  if (table == FlagWords::kPixel) {
    begin = kPixelWords;
    end = std::end(kPixelWords);
  } else if (table == FlagWords::kParticle) {
    begin = kParticleWords;
    end = std::end(kParticleWords);
  }
  uint32_t flags = 0;
  for (const FlagWord* w = begin; w != end; ++w)
    if (ContainsNoCase(value, w->word)) flags |= w->flag;
  return flags;
}

// The name must match exactly, case included. On false the codes are left alone, so a material
// keeps the ones it had.
bool SoundCodes(const char* value, int codes[3]) {
  for (const SoundRow& row : kSounds) {
    if (std::strcmp(value, row.name) == 0) {
      std::copy(row.codes, row.codes + 3, codes);
      return true;
    }
  }
  return false;
}

// A dot anywhere in the name counts as an extension: with ".BMP", "LEAF" becomes "LEAF.BMP" and
// "LEAF.TGA" stays as it is.
std::string WithExtension(const char* name, const char* extension) {
  std::string file(name);
  if (file.find('.') == std::string::npos) file += extension;
  return file;
}

}  // namespace terrain_ini

// Decides whether ReadReaction may share one object between two lines. The count is left out on
// purpose of the match, since sharing merges it by maximum, and the index is assigned only after
// reading. Any further parsed field has to be compared here, or reactions that differ only in it
// would collapse into the first.
bool TerrainReaction::SameAs(const TerrainReaction& o) const {
  const ReactionDescription& a = description;
  const ReactionDescription& b = o.description;
  return kind == o.kind && std::equal(scale, scale + 3, o.scale) && std::equal(growth, growth + 3, o.growth) &&
         std::equal(growthVelocity, growthVelocity + 3, o.growthVelocity) && duration == o.duration &&
         std::equal(envelope, envelope + 3, o.envelope) &&
         std::equal(distribution, distribution + 2, o.distribution) && power == o.power &&
         rampSpeed == o.rampSpeed && offsetVelocity == o.offsetVelocity && a.particleFlags == b.particleFlags &&
         a.mesh == b.mesh && a.vertexFlags == b.vertexFlags && a.pixelFlags == b.pixelFlags &&
         a.colour == b.colour && a.blend == b.blend && a.chroma == b.chroma && a.texture == b.texture &&
         a.environment == b.environment;
}

// The prefixes are stored in upper case, so the name must be as well. With "GRASS,ROAD" the name
// "ROADA" matches through its first four characters, while "ROA" does not, because strncmp stops
// at its terminator.
bool TerrainMaterial::Matches(const char* upperName) const {
  size_t start = 0;
  while (start < prefixes.size()) {
    size_t end = prefixes.find(',', start);
    if (end == std::string::npos) end = prefixes.size();
    const size_t n = end - start;
    // An empty prefix would match every name, hence the test on n.
    if (n > 0 && std::strncmp(upperName, prefixes.data() + start, n) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Both passes over the lines of one file.
class TerrainIniReader {
 public:
  // The reader keeps references, so table and context must outlive it. Its counters and section
  // flags only grow, so one reader serves a single Read.
  TerrainIniReader(TerrainMaterialTable& table, const TerrainIniContext& context)
      : table_(table), context_(context) {}

  // Counting comes first because materials hold raw pointers into the reaction array: it is
  // allocated once at its upper limit and never moves while Fill hands out addresses. Track
  // variables are also collected in the first pass, so a [FEEDBACK] section may use one defined
  // further down.
  void Read(const std::vector<std::string>& lines) {
    table_.Clear();
    // Has to follow Clear, which empties the path; a SEARCHPATH line in a [LOOSE] section replaces
    // this default during Fill.
    table_.searchPath_ = context_.defaultSearchPath;
    Count(lines);
    table_.materials_.reserve(materialCount_);
    table_.reactionCapacity_ = reactionCount_;
    table_.reactions_ = std::make_unique<TerrainReaction[]>(static_cast<size_t>(reactionCount_));
    Fill(lines);
    // Equal reactions share a slot, so reactionCount_ can end below the capacity; only filled
    // slots get an index.
    for (int i = 0; i < table_.reactionCount_; ++i) table_.reactions_[i].index = i;
    variables_.clear();
  }

 private:
  struct TrackVariable {
    std::string name;
    float value = 0.0f;
  };

  // First pass: the track variables, which [FEEDBACK] sections apply here, and the count of
  // reactions of the kept sections and of the [LOOSE] sections.
  void Count(const std::vector<std::string>& lines) {
    bool included = true;
    int sectionReactions = 0;
    WalkSections(lines, parser_, [&](Event event, Section section) {
      if (section == Section::kTrackVars) {
        if (event == Event::kBody) DefineVariable();
      } else if (section == Section::kLoose) {
        if (event == Event::kBody && IsReactionLine(parser_)) ++reactionCount_;
      } else if (event == Event::kHeader) {
        included = true;
        sectionReactions = 0;
      } else if (event == Event::kBody) {
        // One failing line rules out the whole section, whatever its other lines say.
        if (!AppliesToTrack()) included = false;
        // The cap matches the one in ReadFeedbackLine, which does not parse reactions beyond it.
        // Repeated reactions are counted too, so the sum is an upper limit.
        if (IsReactionLine(parser_) && sectionReactions < TerrainMaterial::kMaxReactions) ++sectionReactions;
      } else {
        // Dropped sections get an entry as well, because Fill finds its flag by the section's
        // position in the file.
        included_.push_back(included);
        if (included) {
          ++materialCount_;
          reactionCount_ += sectionReactions;
        }
      }
    });
  }

  // Second pass: the materials of the kept sections, in order, and every reaction.
  void Fill(const std::vector<std::string>& lines) {
    size_t section = 0;
    TerrainMaterial* material = nullptr;
    WalkSections(lines, parser_, [&](Event event, Section kind) {
      if (kind == Section::kLoose) {
        if (event == Event::kBody) ReadLooseLine();
      } else if (kind == Section::kFeedback) {
        if (event == Event::kHeader) {
          // Moves in step with the entries Count pushed: the third [FEEDBACK] header reads
          // included_[2]. The index advances for dropped sections too, otherwise all later
          // sections would take the wrong flag.
          const bool keep = section < included_.size() && included_[section];
          ++section;
          material = nullptr;
          if (keep) material = &table_.materials_.emplace_back();
        } else if (event == Event::kBody && material != nullptr) {
          ReadFeedbackLine(material);
        } else if (event == Event::kEnd) {
          material = nullptr;
        }
      }
    });
  }

  void DefineVariable() {
    const char* line = parser_.RawLine();
    const char* equals = std::strchr(line, '=');
    // The limit applies to the whole line, name and "=" included, so 31 characters are the most
    // that is accepted.
    if (equals == nullptr || std::strlen(line) >= kTrackVariableLine) return;
    TrackVariable v;
    v.name.assign(line, equals);
    v.value = std::strtof(equals + 1, nullptr);
    std::string text;
    // A value supplied by the context's callback takes precedence over the one in the file.
    if (context_.seasonRaceValue && context_.seasonRaceValue(v.name.c_str(), &text)) {
      v.value = std::strtof(text.c_str(), nullptr);
    }
    // A repeated name is appended, not replaced; TrackValue searches from the back, and as all
    // definitions precede Fill, the last one in the file holds for every section.
    variables_.push_back(v);
  }

  // False when an INCLUDETRACKS value lacks the scene name or an EXCLUDETRACKS value holds it.
  bool AppliesToTrack() {
    // The scene name is searched for as a substring without regard to case, so scene "NORTH" is
    // also found in "NORTH_SHORT". A line with neither key applies.
    const std::string scene = Upper(context_.sceneName);
    if (parser_.FindKey("INCLUDETRACKS") == 1 &&
        Upper(NameValue(parser_.Token())).find(scene) == std::string::npos) {
      return false;
    }
    if (parser_.FindKey("EXCLUDETRACKS") == 1 &&
        Upper(NameValue(parser_.Token())).find(scene) != std::string::npos) {
      return false;
    }
    return true;
  }

  // A track value: a number when it starts with a digit or ".", else a track variable's
  // value (the later definition first); an undefined name is traced and counts as absent.
  bool TrackValue(const char* key, float* out) {
    // On false the output is untouched, so the material keeps its earlier or default value.
    if (parser_.FindKey(key) != 1) return false;
    const char* token = parser_.Token();
    // A value with a leading minus sign is not read as a number here but looked up as a name; a
    // track variable can hold a negative number, since its definition goes through strtof.
    if (IsAsciiDigit(token[0]) || token[0] == '.') {
      *out = static_cast<float>(LeadingNumber(token));
      return true;
    }
    for (auto v = variables_.rbegin(); v != variables_.rend(); ++v) {
      if (v->name == token) {
        *out = v->value;
        return true;
      }
    }
    TRACE(1, "Could not find track variable \"%s\" referenced with keyword \"%s\" in terrain.ini", token, key);
    return false;
  }

  // Every key is tried on every line, so one line may carry several. Keys that are absent leave
  // their fields alone, and a later line of the section overrides an earlier one.
  void ReadFeedbackLine(TerrainMaterial* m) {
    ReadPrefixes(parser_.RawLine(), &m->prefixes);
    if (parser_.FindKey("LEGAL") == 1) m->legal = std::strcmp(parser_.Token(), "TRUE") == 0 ? 1 : 0;
    float v = 0.0f;
    if (TrackValue("DRY", &v)) {
      m->dryGrip = v;
      // DRY resets the loss to the full dry grip, and WET then replaces it with the difference:
      // DRY=1.0 with WET=0.75 gives 0.25. WET therefore has to be handled after DRY, and in the
      // file it must stand on the same line or a later one.
      m->wetGripLoss = v;
    }
    if (TrackValue("WET", &v)) m->wetGripLoss = m->dryGrip - v;
    if (TrackValue("RESISTANCE", &v)) m->resistance = v;
    if (TrackValue("BUMPAMP", &v)) m->bumpAmplitude = v * 0.25f;
    if (TrackValue("BUMPWAVELEN", &v)) {
      // A wavelength of 1 is treated as 3 and gives about 2.094.
      m->bumpFrequency = static_cast<float>(kFullTurn / std::fmax(v, kShortestBumpWavelength));
    }
    if (TrackValue("SPRING", &v)) m->spring = v;
    if (TrackValue("DAMPER", &v)) m->damper = v;
    if (TrackValue("COLLFRICT", &v)) m->collisionFriction = v;
    int flag = 0;
    if (parser_.GetInts("SPARKS", &flag) == 1) m->sparks = flag != 0;
    if (parser_.GetInts("SCRAPING", &flag) == 1) m->scraping = flag != 0;
    if (parser_.GetInts("WALLSKIDS", &flag) == 1) m->wallSkids = flag != 0;
    if (TrackValue("SINK", &v)) m->sink = v;
    if (parser_.FindKey("SOUND") == 1) terrain_ini::SoundCodes(NameValue(parser_.Token()).c_str(), m->soundCodes);
    if (!IsReactionLine(parser_)) return;
    // Returns before parsing, so the extra reaction takes no slot in the table; Count left no room
    // for it.
    if (m->reactionCount >= TerrainMaterial::kMaxReactions) {
      TRACE(1, "More than %d reactions in one [FEEDBACK] section of terrain.ini; the extra one is ignored",
            TerrainMaterial::kMaxReactions);
      return;
    }
    TerrainReaction* reaction = ReadReaction();
    // The material only borrows the pointer. Materials with equal reaction lines point to the same
    // object, so changing it through one changes it for all of them.
    if (reaction != nullptr) m->reactions[m->reactionCount++] = reaction;
  }

  void ReadLooseLine() {
    if (parser_.FindKey("SEARCHPATH") == 1) table_.searchPath_ = Upper(NameValue(parser_.Token()));
    if (parser_.FindKey("MASFILE") == 1) table_.masFile_ = Upper(NameValue(parser_.Token()));
    // Comes last because the lookups above change Token(). The result is not needed: the reaction
    // stays in the table and is reached by index.
    if (IsReactionLine(parser_)) ReadReaction();
  }

  bool Floats3(const char* key, float out[3]) {
    // The values go through locals so that a failed read leaves the defaults in out.
    float a = 0.0f, b = 0.0f, c = 0.0f;
    if (parser_.GetFloats(key, &a, &b, &c) != 1) return false;
    out[0] = a;
    out[1] = b;
    out[2] = c;
    return true;
  }

  bool Float1(const char* key, float* out) {
    float a = 0.0f;
    if (parser_.GetFloats(key, &a) != 1) return false;
    *out = a;
    return true;
  }

  // The particle count of MAX: the waypoint count, or a number (negative counts as 0).
  int ParticleCount(const char* token) {
    // The two waypoint words must be in upper case. Other text that does not start with a number
    // gives 0, through strtol.
    const std::string value = NameValue(token);
    if (value == "NUMWAYPOINTS") return context_.waypointCount;
    if (value == "DSWAYPOINTS") return context_.gameMode == kDrivingSchoolMode ? context_.waypointCount : 0;
    const long n = std::strtol(value.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(n, 0, INT_MAX));
  }

  // Parses the reaction of the current line and keeps it, or the equal one kept before.
  TerrainReaction* ReadReaction() {
    // Starts from the defaults of TerrainReaction, and each key found replaces its field. The name
    // must be taken before any other lookup, since that would change Token(). An unrecognized name
    // is traced but the reaction is still kept, with kind kUnknown.
    TerrainReaction r;
    const std::string name = Upper(NameValue(parser_.Token()));
    r.kind = reaction_kind::FromName(name.c_str());
    if (r.kind == reaction_kind::kUnknown) TRACE(1, "Unrecognized reaction \"%s\"", name.c_str());
    Floats3("SCALE", r.scale);
    Floats3("GROWTH", r.growth);
    Floats3("GROWTHVEL", r.growthVelocity);
    Float1("DURATION", &r.duration);
    // The envelope overrides DURATION wherever the two stand on the line: 0.5, 2 and 1 give a
    // duration of 3.5.
    if (Floats3("ASDENVELOPE", r.envelope)) r.duration = r.envelope[0] + r.envelope[1] + r.envelope[2];
    float d0 = 0.0f, d1 = 0.0f;
    if (parser_.GetFloats("DISTRIB", &d0, &d1) == 1) {
      r.distribution[0] = std::clamp(d0, 0.0f, 1.0f);
      r.distribution[1] = std::clamp(d1, 0.0f, 1.0f);
    }
    Float1("POWER", &r.power);
    // The lower limit is applied only to a speed given on the line; the default is not touched.
    if (Float1("RAMPSPEED", &r.rampSpeed)) r.rampSpeed = std::max(r.rampSpeed, kSlowestRampSpeed);
    Float1("OFFSETVEL", &r.offsetVelocity);
    if (parser_.FindKey("MAX") == 1) r.count = ParticleCount(parser_.Token());
    ReactionDescription& d = r.description;
    // The description's scale is always this copy, which is why SameAs need not compare it.
    std::copy(r.scale, r.scale + 3, d.scale);
    if (parser_.FindKey("MTS") == 1) d.mesh = terrain_ini::WithExtension(NameValue(parser_.Token()).c_str(), ".MTS");
    if (parser_.FindKey("TEX") == 1) d.texture = terrain_ini::WithExtension(NameValue(parser_.Token()).c_str(), ".BMP");
    if (parser_.FindKey("EMAP") == 1) {
      d.environment = terrain_ini::WithExtension(NameValue(parser_.Token()).c_str(), ".BMP");
    }
    using terrain_ini::FlagWords;
    // The flag keys pass the whole token rather than the part before the first comma, so words
    // after a comma count as well.
    if (parser_.FindKey("VERTEX") == 1) d.vertexFlags = terrain_ini::ParseFlags(FlagWords::kVertex, parser_.Token());
    if (parser_.FindKey("PIXEL") == 1) d.pixelFlags = terrain_ini::ParseFlags(FlagWords::kPixel, parser_.Token());
    if (parser_.FindKey("PARTICLE") == 1) {
      d.particleFlags = terrain_ini::ParseFlags(FlagWords::kParticle, parser_.Token());
    }
    if (parser_.FindKey("CHROMA") == 1) d.chroma = terrain_ini::HexFromEnd(parser_.Token());
    if (parser_.FindKey("COLOR") == 1) d.colour = terrain_ini::HexFromEnd(parser_.Token());
    if (parser_.FindKey("DESTBLEND") == 1) {
      const uint32_t code = static_cast<uint32_t>(terrain_ini::BlendCode(NameValue(parser_.Token()).c_str()));
      // The destination code sits in the upper 16 bits and the source code in the lower ones:
      // INVSRCALPHA (6) with SRCALPHA (5) gives 0x00060005. Each key replaces only its own half,
      // so the other keeps its default.
      d.blend = (d.blend & 0xFFFFu) | (code << 16);
    }
    if (parser_.FindKey("SRCBLEND") == 1) {
      const uint32_t code = static_cast<uint32_t>(terrain_ini::BlendCode(NameValue(parser_.Token()).c_str()));
      d.blend = (d.blend & 0xFFFF0000u) | code;
    }
    for (int i = 0; i < table_.reactionCount_; ++i) {
      TerrainReaction& kept = table_.reactions_[i];
      if (kept.SameAs(r)) {
        // The shared reaction must serve the most demanding of its lines, so counts of 50 and 200
        // leave 200 for all materials that use it.
        kept.count = std::max(kept.count, r.count);
        return &kept;
      }
    }
    // The counting pass counted every reaction line this pass reads, so there is room.
    if (table_.reactionCount_ >= table_.reactionCapacity_) return nullptr;
    TerrainReaction& kept = table_.reactions_[table_.reactionCount_++];
    kept = std::move(r);
    return &kept;
  }

  TerrainMaterialTable& table_;
  const TerrainIniContext& context_;
  LineParser parser_;
  // Filled by Count and read by TrackValue during Fill.
  std::vector<TrackVariable> variables_;
  // One flag per [FEEDBACK] section in file order, true when the section is kept for this track.
  std::vector<bool> included_;
  size_t materialCount_ = 0;
  // The upper limit for the number of distinct reactions, used as the size of the table's array.
  int reactionCount_ = 0;
};

void TerrainMaterialTable::ReadLines(const std::vector<std::string>& lines, const TerrainIniContext& context) {
  TerrainIniReader(*this, context).Read(lines);
}

bool TerrainMaterialTable::Read(const char* path, const TerrainIniContext& context) {
  // Clearing before the open means a failed read leaves an empty table instead of the previous
  // one.
  Clear();
  DataFile file;
  if (!file.OpenRead(path, true)) return false;
  std::vector<std::string> lines;
  char buffer[LineParser::kLineSize];
  while (file.ReadLine(buffer, sizeof(buffer)) != nullptr) lines.emplace_back(buffer);
  file.Close();
  ReadLines(lines, context);
  return true;
}

void TerrainMaterialTable::ReadText(const std::string& text, const TerrainIniContext& context) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // Stepping past the newline keeps it in the line and makes pos advance on each turn; a last
    // line without a newline runs to the end of the text.
    end = end == std::string::npos ? text.size() : end + 1;
    // Cut to the most characters a line buffer of kLineSize can hold beside its terminator; the
    // rest of a longer line is dropped, not read as a new line.
    lines.push_back(text.substr(pos, std::min(end - pos, static_cast<size_t>(LineParser::kLineSize - 1))));
    pos = end;
  }
  ReadLines(lines, context);
}

// Materials point into the reaction array, so both go together, and pointers obtained from the
// table earlier become invalid. The MAS file name returns to its default rather than to an empty
// name.
void TerrainMaterialTable::Clear() {
  materials_.clear();
  reactions_.reset();
  reactionCount_ = 0;
  reactionCapacity_ = 0;
  searchPath_.clear();
  masFile_ = kDefaultMasFile;
}

// The first material in file order with a matching prefix wins, so "ROAD" placed before "ROADWET"
// also takes the names meant for the longer one. A null or unmatched name gives -1, which
// GetMaterial answers with null.
int TerrainMaterialTable::Find(const char* name) const {
  if (name == nullptr) return -1;
  const std::string upper = Upper(name);
  for (size_t i = 0; i < materials_.size(); ++i) {
    if (materials_[i].Matches(upper.c_str())) return static_cast<int>(i);
  }
  return -1;
}

// The pointer refers to the table's own storage and holds only until the table is cleared or read
// again.
const TerrainMaterial* TerrainMaterialTable::GetMaterial(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return &materials_[static_cast<size_t>(index)];
}

TerrainMaterial* TerrainMaterialTable::GetMaterial(int index) {
  if (index < 0 || index >= GetCount()) return nullptr;
  return &materials_[static_cast<size_t>(index)];
}

TerrainReaction* TerrainMaterialTable::GetReaction(int index) {
  // The bound is the number of filled slots, not the capacity, so slots left over by shared
  // reactions are not handed out.
  return index >= 0 && index < reactionCount_ ? &reactions_[index] : nullptr;
}

const TerrainReaction* TerrainMaterialTable::GetReaction(int index) const {
  return index >= 0 && index < reactionCount_ ? &reactions_[index] : nullptr;
}

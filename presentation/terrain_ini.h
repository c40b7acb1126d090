// terrain.ini: the surface kinds of every track (grip, resistance, bumps, sounds, walls) and
// the particle reactions cars raise on them. The reader turns the file into the terrain
// materials and the distinct reactions of the current track; the effects manager
// (presentation/specialfx.h) owns the result for one session.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/math_types.h"

class ParticleSystem;
struct HatPoly;

// Reaction kinds: the value of REACTION, in the order of the kind table.
namespace reaction_kind {
inline constexpr int kUnknown = -1;
inline constexpr int kDust = 0;
inline constexpr int kWhiteSmoke = 1;
inline constexpr int kTireSmoke = 2;
inline constexpr int kBlackSmoke = 3;
inline constexpr int kFlames = 4;
inline constexpr int kSpray = 5;
inline constexpr int kSkid = 6;
inline constexpr int kSoftSkid = 7;
inline constexpr int kWetSkid = 8;
inline constexpr int kGroove = 9;
inline constexpr int kWetGroove = 10;
inline constexpr int kParticle = 11;
inline constexpr int kRedStrip = 12;
inline constexpr int kGreenStrip = 13;
inline constexpr int kWhiteStrip = 14;
inline constexpr int kSpark = 15;
inline constexpr int kRain = 16;
inline constexpr int kWallSkid = 17;
inline constexpr int kCount = 18;
// The name of a kind ("DUST" ...), or null outside the table.
const char* Name(int kind);
// The kind of an upper-case name, or kUnknown.
int FromName(const char* name);
}  // namespace reaction_kind

// What a reaction's particle system is made from (the engine's descriptor is filled from it
// at creation, docs/particles.md).
struct ReactionDescription {
  static constexpr uint32_t kDefaultVertexFlags = 16432;  // GOURAUDSHADE | ALPHACHANNEL | GLOBALSHADOW
  static constexpr uint32_t kDefaultParticleFlags = 529;  // PLANE | STAMPS | SINGLESIDED
  static constexpr uint32_t kDefaultColour = 0x80FFFFFF;
  static constexpr uint32_t kDefaultBlend = 0x40002;  // source ONE, destination INVSRCCOLOR

  char name[16] = {};  // "Reaction%02d"
  int count = 0;
  float scale[3] = {1.0f, 1.0f, 1.0f};
  std::string mesh;         // MTS
  std::string texture;      // TEX
  std::string environment;  // EMAP
  uint32_t vertexFlags = kDefaultVertexFlags;
  uint32_t pixelFlags = 0;
  uint32_t colour = kDefaultColour;
  uint32_t blend = kDefaultBlend;  // low half source factor, high half destination factor
  uint32_t chroma = 0;
  uint32_t particleFlags = kDefaultParticleFlags;
};

// One particle of a reaction's pool. Init fills the values drawn once (lifetime, envelope,
// intensity, direction, size jitter); the emitters the rest. Times are game seconds.
struct ParticleState {
  int index = 0;      // the particle's number in the engine system
  int liveSlot = -1;  // place in the reaction's live table; -1 not live
  double birth = 0.0, death = 0.0;
  float lifetime = 0.0f;  // DURATION with its jitter
  float attackEnd = 0.0f, sustainEnd = 0.0f, decayEnd = 0.0f;  // seconds after birth
  float inverseAttack = 0.0f, inverseDecay = 0.0f;             // 0 for an empty span
  float intensity = 0.0f;  // 0..255 alpha scale
  Vec3f position, velocity;
  int flow = -1;  // which cars the particle flows over (-1 none, 10 every race car)
  Vec3f direction{0.0f, 1.0f, 0.0f};
  // The normal of the ground under the emission point; a rain drop keeps its fall entry
  // (0..15) in x instead.
  Vec3f groundNormal{0.0f, 1.0f, 0.0f};
  float planeDistance = -3.4028235e38f;  // n . p of the ground plane (bursts)
  uint32_t colour = 0xFFFFFF;            // RGB; alpha added at each update
  float sizeJitter = 1.0f;               // spray: the emitting contact's speed
  float endAlpha[2] = {};                // strips: the alpha each end was laid with

  bool IsLive() const { return liveSlot >= 0; }
};

// One distinct particle effect of terrain.ini.
struct TerrainReaction {
  int index = -1;   // place in the reaction array
  int kind = reaction_kind::kUnknown;
  int detailShift = 0;  // 4 minus the "Special FX" level, set at creation
  float scale[3] = {1.0f, 1.0f, 1.0f};
  float growth[3] = {};
  float growthVelocity[3] = {};
  float duration = 10.0f;
  float envelope[3] = {3.0f, 3.0f, 3.0f};  // attack, sustain, decay
  float distribution[2] = {0.0f, 1.0f};
  float inverseDuration = 0.0f;  // set at creation
  float power = 0.25f;
  float rampSpeed = 16.0f;
  float offsetVelocity = 0.0f;
  ReactionDescription description;
  ParticleSystem* system = nullptr;
  int count = 0;  // MAX, reduced by the detail level at creation
  std::vector<ParticleState> particles;
  int nextIndex = 0;
  int secondCounter = 0;
  std::vector<int> liveTable;  // indices of the live states, the first liveCount used
  int liveCount = 0;

  // The state at the next index (which advances with wrap-around), made live when it was
  // not: a full pool hands back its oldest particle. Null for a reaction without particles.
  ParticleState* NextParticle();
  // Takes a live particle out: the last live entry moves into its slot.
  void Retire(ParticleState& state);
  void RetireAll();
  ParticleState& LiveState(int slot) { return particles[static_cast<size_t>(liveTable[static_cast<size_t>(slot)])]; }
  // `count` sparks or debris at `point` (thinned by the detail shift; at most the pool).
  // `hint` speeds the ground search; lifetime <= 0 takes each particle's own.
  void EmitBurst(const Vec3f& point, int count, const Vec3f& velocity, float spread, const HatPoly* hint,
                 uint32_t colour, float lifetime);
  // Moves every live drop by the camera's displacement (x and z with a further 2 s each)
  // and runs the rain update.
  void ShiftRain(const Vec3f& oldPosition, const Vec3f& newPosition);

  // Equal in every value the file gives except the particle count (shared reactions).
  bool SameAs(const TerrainReaction& other) const;
};

// One surface kind of the track: a [FEEDBACK] section.
struct TerrainMaterial {
  static constexpr int kMaxReactions = 8;

  std::string prefixes;  // MATERIALS: upper-cased, blanks and empty entries removed
  int reserved = -1;
  float dryGrip = 0.0f;      // DRY; 0 = not drivable
  float wetGripLoss = 0.0f;  // dry grip minus the grip at full wetness
  float resistance = 0.0f;   // RESISTANCE
  float bumpAmplitude = 0.0f;        // BUMPAMP x 0.25
  float bumpFrequency = 62.831852f;  // 2 pi / max(BUMPWAVELEN, 3)
  float spring = 0.0f;
  float damper = 0.0f;
  float collisionFriction = 0.0f;  // COLLFRICT
  bool sparks = false;             // SPARKS
  bool scraping = false;           // SCRAPING
  bool wallSkids = false;          // WALLSKIDS
  int soundCodes[3] = {-1, -1, -1};  // SOUND
  int reactionCount = 0;
  TerrainReaction* reactions[kMaxReactions] = {};
  int legal = 0;       // LEGAL=TRUE
  float sink = 0.0f;   // SINK: lowers the ground tree's surface
  int reserved2 = 0;

  // True when the upper-cased name begins with one of the prefixes.
  bool Matches(const char* upperName) const;
  // True when a DUST, TIRESMOKE or SPRAY reaction of the material has a strength (dust,
  // tyre smoke, spray) that is not zero: the wheel has something to emit.
  bool HasActiveReaction(float tireSmoke, float dust, float spray) const;
};

// What the reader needs to know of the session.
struct TerrainIniContext {
  std::string sceneName;  // INCLUDETRACKS and EXCLUDETRACKS search it
  int gameMode = 0;       // 6, driving school, gives DSWAYPOINTS its count
  int waypointCount = 0;  // NUMWAYPOINTS
  std::string defaultSearchPath;  // [LOOSE] SEARCHPATH when the file names none
  // The current track's "SeasonRaces" value of a key: true with the text, false when absent.
  std::function<bool(const char* key, std::string* value)> seasonRaceValue;
};

// The terrain materials of one track in file order, with the reactions they point at.
// Moving keeps every record where it is; copying is not possible.
class TerrainMaterialTable {
 public:
  static constexpr char kDefaultMasFile[] = "CMAPS.MAS";

  TerrainMaterialTable() = default;
  TerrainMaterialTable(TerrainMaterialTable&&) = default;
  TerrainMaterialTable& operator=(TerrainMaterialTable&&) = default;

  // Reads a terrain.ini: false (table empty) when the file cannot be opened.
  bool Read(const char* path, const TerrainIniContext& context = {});
  // Reads the same from a text in memory, one line per "\n".
  void ReadText(const std::string& text, const TerrainIniContext& context = {});
  // Reads lines (each at most LineParser::kLineSize - 1 characters).
  void ReadLines(const std::vector<std::string>& lines, const TerrainIniContext& context);
  void Clear();

  // Index of the first material, in file order, one of whose prefixes the upper-cased name
  // begins with; -1 when none.
  int Find(const char* name) const;
  // The record, or null outside the table.
  const TerrainMaterial* GetMaterial(int index) const;
  TerrainMaterial* GetMaterial(int index);
  int GetCount() const { return static_cast<int>(materials_.size()); }
  // Tests and tools build tables directly (materials without reactions).
  void Add(const TerrainMaterial& material) { materials_.push_back(material); }

  int GetReactionCount() const { return reactionCount_; }
  TerrainReaction* GetReaction(int index);
  const TerrainReaction* GetReaction(int index) const;
  // The [LOOSE] folder and archive the reactions' meshes and textures load from.
  const std::string& GetSearchPath() const { return searchPath_; }
  const std::string& GetMasFile() const { return masFile_; }

 private:
  friend class TerrainIniReader;

  std::vector<TerrainMaterial> materials_;
  std::unique_ptr<TerrainReaction[]> reactions_;
  int reactionCount_ = 0;
  int reactionCapacity_ = 0;
  std::string searchPath_;
  std::string masFile_ = kDefaultMasFile;
};

// The reader's conversions, for tests and the reader itself.
namespace terrain_ini {
// Reads a hex colour backwards from the end of the value over hexadecimal digits (the last
// eight count); an empty value gives 0.
uint32_t HexFromEnd(const char* value);
// A blend name's factor code (1..10); an unknown name is traced and gives 1.
int BlendCode(const char* name);
// The flags of the words of `table` found in `value` (case ignored, any separator).
enum class FlagWords { kVertex, kPixel, kParticle };
uint32_t ParseFlags(FlagWords table, const char* value);
// The three sound codes of a SOUND value; false (codes untouched) when unknown.
bool SoundCodes(const char* value, int codes[3]);
// A file name with the extension appended when it holds no ".".
std::string WithExtension(const char* name, const char* extension);
}  // namespace terrain_ini

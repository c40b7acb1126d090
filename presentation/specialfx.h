// SpecialFX: what every surface of the track is made of and what it does when a car touches
// it. Once per session Init reads terrain.ini (presentation/terrain_ini.h) into the terrain
// materials and their reactions, makes one particle system per distinct reaction, binds the
// scene's materials to their terrain records, builds the ground tree and sets the per-track
// factors the AI and the player's car read. Emission and particle animation come later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "presentation/effects_context.h"
#include "presentation/effects_particle_hooks.h"
#include "presentation/effects_records.h"
#include "presentation/terrain_ini.h"

class Instance;
struct HatPoly;
class Scene;
struct ParticleDescriptor;

// A swaying tree of the scene ("LPTREE" instances).
struct TreeRecord {
  // A vertex of the tree above its lowest point: where it rests and its squared height.
  struct SwayVertex {
    Vec3f* position = nullptr;
    Vec3f rest;
    float heightSquared = 0.0f;
  };
  Instance* instance = nullptr;
  Vec3f centre;         // of its box, in the world
  float radius = 0.0f;  // half the box diagonal
  float phase = 0.0f;
  float amplitude = 1.0f;
  float stiffness = 0.00094f;
  float frequency = 0.0f;  // radians per second
  float direction[2][2] = {};  // the two sway directions in x and z
  std::vector<SwayVertex> vertices;
};

class SpecialFX {
 public:
  // "Special FX" levels: counts of the scaled kinds are shifted right by 4 minus the level.
  static constexpr int kMaxDetail = 4;
  static constexpr uint8_t kChecksumModulus = 94;
  static constexpr uint8_t kChecksumStartWeight = 181;

  void Enter();
  void Setup();
  // Reads terrain.ini and builds the session's materials, reactions, particle systems, ground
  // tree, track surface, factors and tree records. 1 when terrain.ini cannot be opened (the
  // session cannot start without its ground), else 0.
  int Init();
  void Restart();
  // Once a frame (also while paused) and from the replay player: moves, grows, fades and
  // retires the particles, lets them flow over the cars, keeps the rain around the camera
  // and sways the trees.
  void Update();
  // Frees everything Init made for the session; the factors and the checksum stay.
  void Post();
  void Exit();

  // --- Terrain materials (the table the ground tree and the car models read) ---
  int FindTerrainMaterial(const char* name) const { return materials_.Find(name); }
  const TerrainMaterial* GetTerrainMaterial(int index) const { return materials_.GetMaterial(index); }
  int GetTerrainMaterialCount() const { return materials_.GetCount(); }
  TerrainMaterialTable& GetTerrainMaterials() { return materials_; }
  const TerrainMaterialTable& GetTerrainMaterials() const { return materials_; }
  int GetReactionCount() const { return materials_.GetReactionCount(); }
  TerrainReaction* GetReaction(int index) { return materials_.GetReaction(index); }
  // Stores each material of the track scene's library with its terrain record (null when
  // none) as user data with the flag Material::kTerrainProperty.
  void BindSceneMaterials();
  // The same for a scene given (tests; the car graphics bind their scene).
  void BindSceneMaterials(Scene* scene);

  // --- Session results ---
  const TerrainMaterial* GetTrackSurface() const { return trackSurface_; }
  int GetTreeCount() const { return static_cast<int>(trees_.size()); }
  const std::vector<TreeRecord>& GetTrees() const { return trees_; }
  TerrainReaction* GetSparkReaction() const { return spark_; }
  TerrainReaction* GetRainReaction() const { return rain_; }
  TerrainReaction* GetWhiteSmokeReaction() const { return whiteSmoke_; }
  TerrainReaction* GetBlackSmokeReaction() const { return blackSmoke_; }
  TerrainReaction* GetFlamesReaction() const { return flames_; }
  TerrainReaction* GetWallSkidReaction() const { return wallSkid_; }

  // Per-track factors, kept from session to session until the next Init sets them.
  float AIDryGrip = 1.0f;
  float AIWetGrip = 0.8f;
  float AITireWear = 1.0f;
  float AIFuelMult = 1.0f;
  float PlayerTireWear = 1.0f;
  float PlayerFuelMult = 1.0f;
  // The checksum of the terrain.ini read last (0 when it could not be read).
  uint32_t terrainIniChecksum = 0xFFFFFFFFu;

  // The engine description a reaction's particle system is made from (docs/particles.md).
  static void FillDescriptor(const TerrainReaction& reaction, ParticleDescriptor* out);
  // Creation pass (0..3) of a kind, and whether its count follows "Special FX" (else it is
  // a groove or marker kind, made only with "Race Groove").
  static int CreationPass(int kind);
  static bool IsScaledKind(int kind);
  // The particle count a reaction is created with at a "Special FX" level (0..4) and with
  // "Race Groove" on or off.
  static int ParticleCount(int kind, int count, int specialFx, bool raceGroove);
  // Init's step 8 on a scene (tests give their own): every reaction's system in the four
  // creation passes, with the profile's "Special FX" and "Race Groove". A scene without
  // particle hooks borrows the manager's until Post.
  void CreateParticleSystems(Scene* scene);
  // Init's step after the binding: the last reaction of each kind the emitters use alone
  // (spark, rain, the engine smokes, flames, wall skid).
  void CacheReactions();

  // --- Emitters (called by the cars, the vehicle graphics, race events, the camera) ---
  // Dust, tyre smoke and spray of one wheel on `material` at `point` moving at `velocity`;
  // `slot` is the emitting car's slot number.
  void EmitSurfaceReactions(const TerrainMaterial* material, WheelEffects& wheel, double time, const Vec3f& point,
                            const Vec3f& velocity, const HatPoly* hint, int slot);
  // White smoke, black smoke and flames of one car at `point`.
  void EmitVehicleSmoke(SmokeEffects& smoke, double time, const Vec3f& point, const Vec3f& velocity, int slot);
  // One skid segment per mark reaction of `material` from the wheel's last mark point.
  void EmitSkidMarks(const TerrainMaterial* material, SkidEffects& skid, const Vec3f& point, const Vec3f& normal);
  // One wall mark of the cached WALLSKID reaction from a to b; `up` null takes (0, 1, 0)
  // (or (1, 0, 0) for a floor-like normal); intensity 0..255.
  void EmitWallSkid(const Vec3f& a, const Vec3f& b, const Vec3f& normal, const Vec3f* up, float width,
                    float intensity);
  // Retires the particles of every reaction.
  void ClearAllParticles();
  // What TerrainReaction::EmitBurst and TerrainReaction::ShiftRain do for a reaction.
  void EmitBurst(TerrainReaction& reaction, const Vec3f& point, int count, const Vec3f& velocity, float spread,
                 const HatPoly* hint, uint32_t colour, float lifetime);
  void ShiftRain(TerrainReaction& reaction, const Vec3f& oldPosition, const Vec3f& newPosition);

  // The context the emitters and the update read (the game's until a test sets another;
  // null restores it).
  void SetContext(EffectsContext* context);
  EffectsContext& Context() { return *context_; }
  // The flow list: the cars' flow points sorted by x + z.
  struct FlowCar {
    Vec3f point;
    float sum = 0.0f;
    int slot = -1;
  };
  void RefreshFlowList();
  const std::vector<FlowCar>& GetFlowList() const { return flow_; }
  // The run of the flow list whose sums lie within r of the point's: [first, last).
  void QueryFlowList(const Vec3f& point, float r, int* first, int* last) const;
  // Pushes a particle at `position` with `height` out of the flow spheres of the cars its
  // flow value and mode select (bit 1: the car `owner`; bit 2: every other car).
  void FlowOverCars(Vec3f& position, float& height, const Vec3f& normal, int owner, int mode) const;

  // Rain: the disk of drop starts and the fall entries made with the RAIN reaction.
  static constexpr int kRainPoints = 128;
  static constexpr int kFallEntries = 16;
  struct FallEntry {
    float speed = 24.0f;
    Vec3f direction;
  };
  const Vec3f* GetRainPoints() const { return rainPoints_; }
  const FallEntry* GetFallEntries() const { return fallEntries_; }
  // Emits this frame's drops around `centre` and updates the drops.
  void EmitRain(const Vec3f& centre, float rain, float step);
  // Fills a tree record for an instance (its mesh vertices above the lowest point).
  static void MakeTreeRecord(Instance* instance, TreeRecord* out);
  // Sways one tree for a step, the camera position, the range and the rain amount.
  static void UpdateTree(TreeRecord& tree, float step, const Vec3f& camera, float range, float rain);

  // --- Strips laid by the AI waypoint database (the racing groove and the school's
  // markers). Each segment goes into a particle of the first reaction of its kind; the
  // segments laid since the last clear of their kind are kept as a record too. ---
  struct StripSegment {
    int kind = 0;
    Vec3f a[2], b[2];  // the two corners at each end
    uint32_t colourA = 0, colourB = 0;
  };
  // One strip quad of the first reaction of `kind`, from the pair a to the pair b.
  void EmitStripSegment(int kind, const Vec3f& a0, const Vec3f& a1, uint32_t colourA, const Vec3f& b0,
                        const Vec3f& b1, uint32_t colourB);
  // Retires every strip of the first reaction of `kind`.
  void ClearKind(int kind);
  const std::vector<StripSegment>& GetStripSegments() const { return strips_; }

  // The alpha of every live strip of a kind (the weather sets the wet groove's by the spray
  // level): round(alpha x 254); 0 retires the strips, and a later value above 0 lays them
  // again when absent. GetKindAlpha gives the value set last (1 until set).
  void SetKindAlpha(int kind, float alpha);
  float GetKindAlpha(int kind) const;

 private:
  void CreateParticleSystem(Scene* scene, TerrainReaction& reaction, int specialFx, bool raceGroove);
  void FindTrackSurface();
  void ApplySeasonRaceFactors();
  void CollectTrees(Scene* scene);
  // The first reaction of a kind (null when none has particles).
  TerrainReaction* FirstReaction(int kind);
  void InitParticleStates(TerrainReaction& reaction);
  void MakeRainTables();
  // The emission gates: the tick gate of a kind (level needed for every tick) and the
  // spacing in time and distance.
  bool TickGate(int everyTickLevel);
  static bool Spaced(EmissionMemory& memory, double time, const Vec3f& point, double seconds, float distanceSquared);
  int FlowValue(bool emitterFlow, int slot);
  void EmitSmokeParticle(TerrainReaction& reaction, double time, const Vec3f& point, const Vec3f& velocity,
                         float strength, int flow, bool groundHugging, const HatPoly* hint);
  void EmitSprayParticle(TerrainReaction& reaction, double time, const Vec3f& point, const Vec3f& velocity,
                         float strength, int flow, const HatPoly* hint);
  void WriteStrip(TerrainReaction& reaction, ParticleState& state, const Vec3f corners[4], uint32_t colourA,
                  uint32_t colourB);
  void UpdateSmoke(TerrainReaction& reaction, double now, bool spray);
  void UpdateMarks(TerrainReaction& reaction, double now);
  void UpdateWetMarks(TerrainReaction& reaction, double now);
  void UpdateSparks(TerrainReaction& reaction, double now, float step);
  void UpdateReaction(TerrainReaction& reaction, double now, float step);
  // A particle drawn as a quad from `position` back along `streak`, `width` wide (a
  // vertex-buffer system), else placed as a whole.
  void WriteStreak(TerrainReaction& reaction, ParticleState& state, const Vec3f& position, const Vec3f& streak,
                   float width, uint32_t colour);
  void UpdateRainDrops(TerrainReaction& reaction, double now, float step);

  TerrainMaterialTable materials_;
  std::vector<TreeRecord> trees_;
  TerrainReaction* spark_ = nullptr;
  TerrainReaction* rain_ = nullptr;
  TerrainReaction* whiteSmoke_ = nullptr;
  TerrainReaction* blackSmoke_ = nullptr;
  TerrainReaction* flames_ = nullptr;
  TerrainReaction* wallSkid_ = nullptr;
  const TerrainMaterial* trackSurface_ = nullptr;
  Scene* scene_ = nullptr;  // the scene the particle systems were made in
  EffectsParticleHooks hooks_;
  bool hooksLent_ = false;
  std::vector<StripSegment> strips_;
  EffectsContext* context_ = &GetGameEffectsContext();
  EffectsSettings settings_;  // read at each Update and emission batch
  std::vector<FlowCar> flow_;
  Vec3f rainPoints_[kRainPoints];
  FallEntry fallEntries_[kFallEntries];
  int nextRainPoint_ = 0;
  Vec3f cameraPosition_, cameraVelocity_;
  // The camera was given this frame (else no puff fades near it).
  bool cameraKnown_ = false;
  float kindAlpha_[reaction_kind::kCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
};

SpecialFX& GetSpecialFX();

// The path of terrain.ini: the data root (the installation, so empty) and the tracks
// folder of Config, then "terrain.ini" ("Tracks\terrain.ini" for the demo installation).
void GetTerrainIniPath(char* buffer, size_t size);

// SpecialFX: what every surface of the track is made of and what it does when a car touches
// it. Once per session Init reads terrain.ini (presentation/terrain_ini.h) into the terrain
// materials and their reactions, makes one particle system per distinct reaction, binds the
// scene's materials to their terrain records, builds the ground tree and sets the per-track
// factors the AI and the player's car read. Emission and particle animation come later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "presentation/effects_particle_hooks.h"
#include "presentation/terrain_ini.h"

class Instance;
class Scene;
struct ParticleDescriptor;

// A swaying tree of the scene ("LPTREE" instances); the emitters fill the record.
struct TreeRecord {
  Instance* instance = nullptr;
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

  // --- Strips laid by the AI waypoint database (the racing groove and the school's
  // markers). Least form: each segment and clear is recorded; the effects emission puts
  // them into the reactions' particles. ---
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

  // The alpha every particle of a kind is drawn with (the weather sets the wet groove's by
  // the spray level); 1 until set.
  void SetKindAlpha(int kind, float alpha);
  float GetKindAlpha(int kind) const;

 private:
  void CreateParticleSystem(Scene* scene, TerrainReaction& reaction, int specialFx, bool raceGroove);
  void CacheReactions();
  void FindTrackSurface();
  void ApplySeasonRaceFactors();
  void CollectTrees(Scene* scene);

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
  float kindAlpha_[reaction_kind::kCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
};

SpecialFX& GetSpecialFX();

// The path of terrain.ini: the data root (the installation, so empty) and the tracks
// folder of Config, then "terrain.ini" ("Tracks\terrain.ini" for the demo installation).
void GetTerrainIniPath(char* buffer, size_t size);

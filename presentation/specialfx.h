// SpecialFX: smoke, sparks, skid marks and terrain reactions.
// Least form: the terrain materials of the track (what the car models and the ground tree
// read) and the ground tree's build and release; the other lifecycle calls do no work yet.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One surface kind of terrain.ini ([FEEDBACK] section): the values the car models read.
struct TerrainMaterial {
  std::string prefixes;            // MATERIALS: upper-cased, blanks and empty entries removed
  int reserved = -1;
  float dryGrip = 0.0f;            // DRY; 0 = not drivable
  float wetGripLoss = 0.0f;        // dry grip minus the grip at full wetness
  float resistance = 0.0f;         // RESISTANCE
  float bumpAmplitude = 0.0f;      // BUMPAMP x 0.25
  float bumpFrequency = 62.831852f;  // 2 pi / max(BUMPWAVELEN, 3)
  float spring = 0.0f;
  float damper = 0.0f;
  float collisionFriction = 0.0f;  // COLLFRICT
  bool sparks = false;             // SPARKS
  float sink = 0.0f;               // SINK: lowers the ground tree's surface

  // True when the upper-cased name begins with one of the prefixes.
  bool Matches(const char* upperName) const;
};

// The terrain materials of one track, in file order.
class TerrainMaterialTable {
 public:
  // Reads the [FEEDBACK] sections of a terrain.ini; false (table empty) when the file
  // cannot be opened.
  bool Read(const char* path);
  // Reads the same from a text in memory.
  void ReadText(const std::string& text);
  void Clear() { materials_.clear(); }

  // Index of the first material, in file order, one of whose prefixes the upper-cased name
  // begins with; -1 when none.
  int Find(const char* name) const;
  // The record, or null outside the table.
  const TerrainMaterial* GetMaterial(int index) const;
  int GetCount() const { return static_cast<int>(materials_.size()); }
  // Tests and tools build tables directly.
  void Add(const TerrainMaterial& material) { materials_.push_back(material); }

 private:
  template <typename NextLine>
  void Parse(NextLine next);

  std::vector<TerrainMaterial> materials_;
};

class SpecialFX {
 public:
  void Enter();
  void Setup();
  // Reads the track's terrain materials, then builds (or loads) the ground tree.
  void Init();
  void Restart();
  void Update();
  // Clears the ground tree and the materials.
  void Post();
  void Exit();

  int FindTerrainMaterial(const char* name) const { return materials_.Find(name); }
  const TerrainMaterial* GetTerrainMaterial(int index) const { return materials_.GetMaterial(index); }
  int GetTerrainMaterialCount() const { return materials_.GetCount(); }
  TerrainMaterialTable& GetTerrainMaterials() { return materials_; }
  const TerrainMaterialTable& GetTerrainMaterials() const { return materials_; }

 private:
  TerrainMaterialTable materials_;
};

SpecialFX& GetSpecialFX();

// The path of terrain.ini: the data root (the installation, so empty) and the tracks
// folder of Config, then "terrain.ini" ("Tracks\terrain.ini" for the demo installation).
void GetTerrainIniPath(char* buffer, size_t size);

// Body damage of a car's graphics: the damage file's spheres, and the deformable parts whose
// vertices impacts push in, repair marks pull back and replays rewind (docs/vehicle-graphics.md).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/math_types.h"

class Instance;
class Mesh;
struct MeshVertex;

// A sphere of the damage file: centre, radius squared and (restriction spheres) the limit
// squared of the vertices inside it.
struct DamageSphere {
  Vec3f centre;
  float radius2 = 0.0f;
  float limit2 = 1.0f;
};

struct DamageFile {
  std::vector<DamageSphere> restriction;
  std::vector<DamageSphere> forceField;
  float defaultLimit2 = 1.0f;

  // Reads the file through the line parser in two passes (count, then store); false, with
  // no spheres and the default limit 1.0, when it does not open.
  bool Read(const char* path);
  // The same from text already in memory (tests, fuzzing).
  void ReadText(const std::string& text);
};

// One record of a part's history: kind 0 an impact, 1 and 2 repair marks; nine words.
struct ImpactRecord {
  int32_t kind = 0;
  float time = 0.0f;
  Vec3f position;  // part-local
  Vec3f vector;
  float length = 0.0f;
  bool SameWords(const ImpactRecord& other) const;
};

struct DeformablePart {
  static constexpr int kMaxHistory = 20;
  static constexpr int kMaxAdjacent = 7;
  static constexpr float kImpactReach = 0.12f;
  static constexpr float kRepairOffset = 0.075f;
  static constexpr float kRepairOffset2 = 0.005625f;
  static constexpr uint32_t kDentColour = 0xA0A0A0u;

  struct Vertex {
    MeshVertex* vertex = nullptr;
    Vec3f current, rest, restNormal;
    uint32_t restColour = 0;
    float limit2 = 1.0f;
    Vec3f faceNormals[kMaxAdjacent];
    int faceCount = 0;
  };
  struct MeshTable {
    Mesh* mesh = nullptr;
    // Where the mesh's own coordinates lie in the part's: 0 for the part's meshes, the
    // body's place below the root for the body's (vertex positions are kept in the part's).
    Vec3f offset;
    std::vector<Vertex> vertices;  // sorted by the third coordinate of the rest position
  };
  struct Field {
    Vec3f centre;
    float radius2 = 0.0f;
    std::vector<Vertex*> vertices;
  };

  Instance* instance = nullptr;
  bool usePartOrigin = false;
  Vec3f origin;  // the part's position at load
  std::vector<ImpactRecord> history;  // oldest first, at most kMaxHistory
  float appliedTime = -3.4028235e38f;
  std::vector<MeshTable> meshes;
  std::vector<Field> fields;

  // Vertex tables, limits, adjacency and force-field lists of the instance's meshes.
  // `body`, when given, is a child of the part whose meshes deform with the part's own (the
  // car's drawn body below its root, whose own mesh is the collision hull).
  void Build(Instance* part, const DamageFile& file, bool partOrigin, Instance* body = nullptr);
  // Inserts a record by the history's rules and applies the part up to its time.
  void Add(const ImpactRecord& record);
  // The history applied up to time t (from record `from`, or -1: after the remembered time).
  void ApplyUpTo(float t, int from);
  // Every record applied from rest, then the history forgotten (the dents stay).
  void KeepAndForget();
  void ResetToRest();
  // The weight the eviction of a full history compares (record i).
  float Weight(int i) const;

 private:
  bool ApplyRecord(const ImpactRecord& record);
  void Finish();
};

// The build-time records of the height-above-track tree: vertices in two quadtrees (corners
// and edge midpoints), triangles, the smoothing, overlap marking and refinement, and the
// quadratic patch of a triangle. They exist only while HatTree builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "dynamics/hat_tree.h"

class ByteWriter;

// Fits the patch of a triangle through its corners (x, corrected height, z) and its three
// edge midpoints (mid[i]: corrected height of the midpoint of corner i to i + 1), sets the
// edge lines and the material, and lowers f by the material's sink. -1 when even the plane
// fit failed (the quadratic attempt's coefficients are kept).
int MakeHatPatch(HatPoly& poly, const float cx[3], const double cy[3], const float cz[3],
                 const double mid[3], const TerrainMaterial* material, bool applySink = true);

class HatTree::Builder {
 public:
  static constexpr int kListSize = 11;
  static constexpr double kMaxEdge = 150.0;

  struct Vertex {
    float x = 0.0f;
    double y = 0.0;
    float z = 0.0f;
    double corrected = 0.0;
    // The height it was collected at; smoothing moves it at most 2.5 cm from there, over
    // the first pass and the refinement's together.
    double base = 0.0;
    int tris[kListSize] = {};
    int count = 0;  // keeps rising past kListSize
    int index = -1;
    int child[4] = {-1, -1, -1, -1};
    int same = -1;  // next vertex with the same x and z
  };
  struct Triangle {
    int corner[3] = {};
    int mid[3] = {};
    uint8_t noReuse = 1;
    uint8_t selector = 0xFF;
    uint16_t material = 0xFFFF;
  };

  explicit Builder(const TerrainMaterialTable& materials) : materials_(materials) {}

  void CollectScene(Scene& scene);
  // A 64-bit hash of every triangle CollectScene would add (its world corners, bit for bit,
  // and its material index, in order) and their count: the collected data is a function of
  // them. Nothing is collected; a null scene is the empty one.
  uint64_t SceneFingerprint(Scene* scene);
  void CollectList(const std::vector<HatInputTriangle>& triangles);
  // Smoothing (modes 1, 2), refinement (mode 2), then the overlap marks. False when the
  // program was asked to quit on the way (os::StopRequested): the build is abandoned.
  bool Prepare(int mode);
  // True once a quit request stopped a step (checked every few thousand records).
  bool Stopped();
  void ComputeGrid(double* originX, double* inverseWidth, double* originZ, double* inverseDepth) const;
  // Allocates and fills the polygon and node arrays and writes the vertices and the tree
  // records of the cache file into `out`.
  // With `corners`, also each polygon's plan-view corners (x0 z0 x1 z1 x2 z2) in its order.
  void FillArrays(std::vector<HatPoly>& polys, std::vector<HatNode>& nodes, const float sines[8],
                  ByteWriter* out, std::vector<float>* corners = nullptr);

  // The data the build's steps work on, as a copy to keep, compare and put back whole (the
  // process remembers its last prepared scene: HatTree::BuildFromScene).
  struct State {
    std::vector<Vertex> verts;
    std::vector<Triangle> tris;
    int cornerRoot = -1, midRoot = -1, cornerCount = 0;
  };
  State SaveState() const { return State{verts_, tris_, cornerRoot_, midRoot_, cornerCount_}; }
  // Whether this builder holds exactly `state` (every value bit for bit).
  bool Holds(const State& state) const;
  // Puts `state` back as this builder's data (its position map dropped: found by walking).
  void LoadState(const State& state);

  int VertexCount() const { return cornerCount_; }
  const std::vector<Vertex>& Vertices() const { return verts_; }
  const std::vector<Triangle>& Triangles() const { return tris_; }

  // Adds a triangle (split while an edge is above 150 m). `midHeights`, when given, become
  // the corrected heights of the three edge midpoints.
  void Add(const Vec3d corners[3], int material, const double* midHeights = nullptr);

 private:
  // Calls `add` with the world corners and material index of each triangle of the scene's
  // HAT-target meshes the build takes, in order; with `trace`, one trace per mesh of
  // triangles refused as broken.
  void VisitScene(Scene& scene, bool trace, const std::function<void(const Vec3d*, int)>& add);
  int FindOrCreate(int* root, float x, double y, float z, bool corner);
  int Insert(const Vec3d corners[3], int material, const double* midHeights,
             const double* cornerBases = nullptr);
  void Smooth();
  void Refine();
  void MarkOverlaps();
  Vec3d Position(int v) const { return {verts_[v].x, verts_[v].y, verts_[v].z}; }
  // The patch of a triangle of this set from its corrected heights.
  int Patch(const Triangle& t, HatPoly& poly, bool applySink) const;

  // Each vertex made so far by its exact position (the two zeros as one) and its tree, to be
  // found again without walking the tree: the walk would end at that same vertex, the first
  // of its position. Kept only while no height has moved (Smooth moves the midpoints').
  struct PositionKey {
    uint64_t xz = 0;
    uint64_t y = 0;
    uint32_t tree = 0;  // 0 the corners', 1 the midpoints'
    bool operator==(const PositionKey&) const = default;
  };
  struct PositionHash {
    size_t operator()(const PositionKey& k) const {
      uint64_t h = (k.xz ^ k.tree) * 0x9e3779b97f4a7c15ull;
      h ^= k.y + 0x632be59bd9b4e019ull + (h << 6) + (h >> 2);
      h ^= h >> 31;
      return static_cast<size_t>(h * 0xbf58476d1ce4e5b9ull);
    }
  };
  std::unordered_map<PositionKey, int, PositionHash> positions_;
  bool positionsKept_ = true;

  const TerrainMaterialTable& materials_;
  std::vector<Vertex> verts_;
  std::vector<Triangle> tris_;
  int cornerRoot_ = -1;
  int midRoot_ = -1;
  int cornerCount_ = 0;
  int stopCountdown_ = 0;
  bool stopped_ = false;
};

// SearchGrid: one spatial index over the track's ground plane, so that a car finds cheaply
// the trackside objects its bounding sphere may touch. 8 x 8 cells over x (rows) and z
// (columns) cover the track scene's collision instances; an overflow cell holds whatever
// reaches outside. Each cell keeps three lists: resting dynamic objects (emptied every
// frame by the dynamic-object update), active dynamic objects and scene-instance objects.
#pragma once

#include <cstdint>
#include <memory>

#include "ai/dyn_object.h"
#include "engine/math/math_types.h"

class Instance;
class Scene;
class Vehicle;

class SearchGrid {
 public:
  static constexpr int kCellsPerSide = 8;
  static constexpr int kCells = kCellsPerSide * kCellsPerSide;
  static constexpr int kOverflowCell = kCells;  // index of the overflow cell
  static constexpr int kListResting = 0;
  static constexpr int kListActive = 1;
  static constexpr int kListInstances = 2;
  static constexpr int kLists = 3;
  static constexpr int kGrowth = 8;  // entries a full list grows by

  SearchGrid() = default;
  SearchGrid(const SearchGrid&) = delete;
  SearchGrid& operator=(const SearchGrid&) = delete;

  // Places the grid over the union of the track scene's collision instances' boxes (fixed
  // instances only). Without such a union the placement stays and an error is traced.
  void Build();
  void BuildFrom(const Scene* scene);
  // Frees every list of every cell and of the overflow cell.
  void Clear();

  void InsertRestingObject(DynObject* object) { Insert(object, kListResting); }
  void RemoveRestingObject(DynObject* object) { Remove(object, kListResting); }
  void InsertActiveObject(DynObject* object) { Insert(object, kListActive); }
  void RemoveActiveObject(DynObject* object) { Remove(object, kListActive); }
  void InsertInstance(DynObject* object) { Insert(object, kListInstances); }
  // Empties the resting list of every cell and of the overflow cell, keeping the storage.
  void ClearRestingCounts();

  // Every resting object (not owned by `vehicle`) and then every active object whose sphere
  // touches the car's reacts to the car, each once. Returns how many reacted.
  int CollideVehicleWithObjects(Vehicle* vehicle, const Vec3f& centre, float radius);
  // Every scene-instance object whose sphere touches the car's is tested once against the
  // car instance's probes (triangles). Returns how many instances were tested.
  int CollideVehicleWithInstances(Instance* vehicle, const Vec3f& centre, float radius);

  // ---------------------------------------------------------------- inspection
  bool IsPlaced() const { return placed_; }
  float MinX() const { return minX_; }
  float MinZ() const { return minZ_; }
  float ScaleX() const { return scaleX_; }
  float ScaleZ() const { return scaleZ_; }
  // Sets the placement directly (tests and tools that have no scene).
  void Place(float minX, float maxX, float minZ, float maxZ);
  int Count(int cell, int list) const { return cells_[cell][list].count; }
  int Capacity(int cell, int list) const { return cells_[cell][list].capacity; }
  DynObject* Entry(int cell, int list, int n) const { return cells_[cell][list].items[n]; }
  bool Contains(int cell, int list, const DynObject* object) const;
  uint32_t QueryCounter() const { return query_; }

 private:
  struct List {
    int capacity = 0;
    int count = 0;
    std::unique_ptr<DynObject*[]> items;
  };
  // Rows and columns a sphere covers, and whether it reaches outside the grid. A sphere
  // with a non-finite range covers no cell and reaches outside.
  struct CellRange {
    int row0 = 0, row1 = -1, column0 = 0, column1 = -1;
    bool outside = false;
  };

  CellRange RangeOf(const Vec3f& centre, float radius) const;
  void Insert(DynObject* object, int list);
  void Remove(DynObject* object, int list);
  static void Append(List& list, DynObject* object);
  int ReactInList(int list, const CellRange& range, Vehicle* vehicle, const Vec3f& centre, float radius);
  // Calls visit(list) for the list of every cell in the range, then of the overflow cell
  // when the range reaches outside.
  template <typename Visit>
  void ForEachList(const CellRange& range, int list, Visit&& visit) {
    for (int row = range.row0; row <= range.row1; ++row) {
      for (int column = range.column0; column <= range.column1; ++column)
        visit(cells_[row * kCellsPerSide + column][list]);
    }
    if (range.outside) visit(cells_[kOverflowCell][list]);
  }
  // Ends a query: the next one stamps with a new value (0 stays "never touched").
  void NextQuery() {
    if (++query_ == 0) query_ = 1;
  }

  List cells_[kCells + 1][kLists];
  bool placed_ = false;
  float minX_ = 0.0f;
  float minZ_ = 0.0f;
  float scaleX_ = 0.0f;
  float scaleZ_ = 0.0f;
  // Increases after every query; 0 is the stamp of an object never touched.
  uint32_t query_ = 1;
};

SearchGrid& GetSearchGrid();

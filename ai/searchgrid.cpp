// SearchGrid: placement from the track scene, the cell lists and the car queries.
#include "ai/searchgrid.h"

#include <algorithm>
#include <cmath>

#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/scene/scene.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"

namespace {

// A scaled coordinate to a cell index: truncation toward zero, clamped to the grid. The
// clamp is done in floating point before the conversion, so a far coordinate cannot
// overflow the int; a clamp marks the sphere as reaching outside.
int ToCell(float scaled, bool* outside) {
  // A value between -1 and 0 truncates to cell 0 and does not count as outside, so -0.5 gives cell
  // 0 alone while -1.5 gives cell 0 plus the outside mark. On the high side 7.9 gives cell 7 and
  // 8.0 already gives cell 7 plus the mark.
  if (scaled <= -1.0f) {
    *outside = true;
    return 0;
  }
  if (scaled >= static_cast<float>(SearchGrid::kCellsPerSide)) {
    *outside = true;
    return SearchGrid::kCellsPerSide - 1;
  }
  return static_cast<int>(scaled);
}

// Compares squared lengths, which saves the square root. Spheres that just meet count as touching:
// radii 1 and 2 with centres 3 apart give 9 <= 9.
bool Touches(const DynObject& object, const Vec3f& centre, float radius) {
  const float dx = object.centre.x - centre.x;
  const float dy = object.centre.y - centre.y;
  const float dz = object.centre.z - centre.z;
  const float reach = object.radius + radius;
  return dx * dx + dy * dy + dz * dz <= reach * reach;
}

}  // namespace

SearchGrid& GetSearchGrid() {
  static SearchGrid manager;
  return manager;
}

void SearchGrid::Build() { BuildFrom(GetVidMan().GetTrackScene()); }

void SearchGrid::BuildFrom(const Scene* scene) {
  TRACE(2, "Entered SearchGrid::Build()");
  const int count = scene != nullptr ? scene->GetInstanceCount() : 0;
  Vec3f low(Mesh::kBoundsStart, Mesh::kBoundsStart, Mesh::kBoundsStart);
  Vec3f high(-Mesh::kBoundsStart, -Mesh::kBoundsStart, -Mesh::kBoundsStart);
  for (int i = 0; i < count; ++i) {
    const Instance* instance = scene->GetInstance(i);
    // Moving instances (flag 16) are left out: their boxes do not stay where they are.
    if (instance == nullptr || instance->IsCollisionTarget() == 0 ||
        (instance->Flags() & instance_flags::kMoving) != 0)
      continue;
    // A fixed instance's mesh corners lie in the world as stored.
    for (const Mesh* mesh = instance->FirstMesh(); mesh != nullptr; mesh = mesh->next) {
      for (const Vec3f& c : mesh->corners) {
        low.x = std::min(low.x, c.x), low.y = std::min(low.y, c.y), low.z = std::min(low.z, c.z);
        high.x = std::max(high.x, c.x), high.y = std::max(high.y, c.y), high.z = std::max(high.z, c.z);
      }
    }
  }
  // The negated test also refuses extents that are not numbers. A null scene or one without a
  // usable corner leaves low and high at their start values and ends here, as does a scene flat in
  // any axis, so Place gets non-zero widths to divide by.
  if (!(high.x > low.x && high.y > low.y && high.z > low.z)) {
    TRACE(1, "Could not get extents of scene ... numInstances=%d", count);
    return;
  }
  Place(low.x, high.x, low.z, high.z);
}

// The scales are cells per world unit: for x from 0 to 800 scaleX_ is 0.01, and x = 250 falls in
// row 2. Entries already in the lists are not moved to match a new placement.
void SearchGrid::Place(float minX, float maxX, float minZ, float maxZ) {
  minX_ = minX;
  minZ_ = minZ;
  scaleX_ = static_cast<float>(kCellsPerSide) / (maxX - minX);
  scaleZ_ = static_cast<float>(kCellsPerSide) / (maxZ - minZ);
  placed_ = true;
}

void SearchGrid::Clear() {
  TRACE(2, "Entered SearchGrid::Clear()");
  for (auto& cell : cells_) {
    for (List& list : cell) list = List();
  }
}

// Covers the square around the sphere, so one object may lie in several cells. With minX_ 0 and
// scaleX_ 0.01, a centre at x = 195 and radius 10 scale to 1.85 and 2.05, rows 1 and 2. Until the
// grid is placed both scales are 0 and finite spheres land in cell 0.
SearchGrid::CellRange SearchGrid::RangeOf(const Vec3f& centre, float radius) const {
  CellRange range;
  const float x0 = (centre.x - radius - minX_) * scaleX_;
  const float x1 = (centre.x + radius - minX_) * scaleX_;
  const float z0 = (centre.z - radius - minZ_) * scaleZ_;
  const float z1 = (centre.z + radius - minZ_) * scaleZ_;
  // Must come before ToCell: a NaN passes both of its clamps and would reach the conversion to
  // int, which is undefined.
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(z0) || !std::isfinite(z1)) {
    range.outside = true;  // no cell: only the overflow cell
    return range;
  }
  range.row0 = ToCell(x0, &range.outside);
  range.row1 = ToCell(x1, &range.outside);
  range.column0 = ToCell(z0, &range.outside);
  range.column1 = ToCell(z1, &range.outside);
  return range;
}

void SearchGrid::Append(List& list, DynObject* object) {
  if (list.count == list.capacity) {
    std::unique_ptr<DynObject*[]> grown(new DynObject*[static_cast<size_t>(list.capacity + kGrowth)]);
    std::copy(list.items.get(), list.items.get() + list.count, grown.get());
    list.items = std::move(grown);
    list.capacity += kGrowth;
  }
  list.items[static_cast<size_t>(list.count++)] = object;
}

// The cells follow from the sphere as it is now. An object that moves or grows afterwards stays in
// its old cells until it is removed and inserted again. The lists hold bare pointers, so the
// record must outlive its entries.
void SearchGrid::Insert(DynObject* object, int list) {
  if (object == nullptr) return;
  ForEachList(RangeOf(object->centre, object->radius), list, [object](List& l) { Append(l, object); });
}

// Searches every cell instead of the object's present range, so an object that has moved since its
// insertion is still found.
void SearchGrid::Remove(DynObject* object, int list) {
  for (auto& cell : cells_) {
    List& l = cell[list];
    for (int n = 0; n < l.count;) {
      // The last entry fills the gap and n stays put, so the moved entry is tested too: removing A
      // from A, B, A leaves B. The order of the list is not kept.
      if (l.items[static_cast<size_t>(n)] == object)
        l.items[static_cast<size_t>(n)] = l.items[static_cast<size_t>(--l.count)];
      else
        ++n;
    }
  }
}

void SearchGrid::ClearRestingCounts() {
  for (auto& cell : cells_) cell[kListResting].count = 0;
}

bool SearchGrid::Contains(int cell, int list, const DynObject* object) const {
  const List& l = cells_[cell][list];
  return std::find(l.items.get(), l.items.get() + l.count, object) != l.items.get() + l.count;
}

int SearchGrid::ReactInList(int list, const CellRange& range, Vehicle* vehicle, const Vec3f& centre, float radius) {
  int reacted = 0;
  auto visit = [&](const List& l) {
    for (int n = 0; n < l.count; ++n) {
      DynObject& object = *l.items[static_cast<size_t>(n)];
      if (object.stamp == query_ || !Touches(object, centre, radius)) continue;
      // A car's own loose parts lie at rest around it; it does not knock them again.
      if (list == kListResting && object.owner == vehicle) continue;
      // Stamped before the reaction runs, so the same object met again in another cell of the
      // range is skipped.
      object.stamp = query_;
      ++reacted;
      if (object.react != nullptr) object.react(object, vehicle);
    }
  };
  ForEachList(range, list, visit);
  return reacted;
}

// Both passes share one query number, so an object that reacted while resting does not react again
// if it is also found in the active lists. The counter may advance only after the second pass.
int SearchGrid::CollideVehicleWithObjects(Vehicle* vehicle, const Vec3f& centre, float radius) {
  const CellRange range = RangeOf(centre, radius);
  int reacted = ReactInList(kListResting, range, vehicle, centre, radius);
  reacted += ReactInList(kListActive, range, vehicle, centre, radius);
  NextQuery();
  return reacted;
}

int SearchGrid::CollideVehicleWithInstances(Instance* vehicle, const Vec3f& centre, float radius) {
  const CellRange range = RangeOf(centre, radius);
  int tested = 0;
  auto visit = [&](const List& l) {
    for (int n = 0; n < l.count; ++n) {
      DynObject& object = *l.items[static_cast<size_t>(n)];
      if (object.stamp == query_ || !Touches(object, centre, radius)) continue;
      // The stamp is set even when there is no instance to test, but such a record is not counted.
      object.stamp = query_;
      if (object.instance == nullptr || vehicle == nullptr) continue;
      vehicle->TestProbes(object.instance, Instance::kTestTriangles);
      ++tested;
    }
  };
  ForEachList(range, kListInstances, visit);
  NextQuery();
  return tested;
}

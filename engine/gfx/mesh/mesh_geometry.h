// Triangle geometry every user of mesh triangles shares: the plane a triangle lies in, its
// projection axis and the point-in-triangle test by that axis. The mesh loader computes
// planes and axes with these (never trusting a file's), and so does the mesh writer.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/math/math_types.h"

// A triangle's plane: the points x with normal . x = distance. The normal is of unit length
// and points to the triangle's front, the side from which its corners a, b, c run
// counter-clockwise; a triangle without area gets the zero normal and distance 0.
struct TrianglePlane {
  Vec3f normal;
  float distance = 0.0f;
};
TrianglePlane ComputeTrianglePlane(const Vec3f& a, const Vec3f& b, const Vec3f& c);

// The projection axis 0..5 of a triangle with this (front) normal: 0 and 1 project on the
// y-z plane, 2 and 3 on z-x, 4 and 5 on x-y, choosing the normal's largest component (x
// before y before z on ties); the axis is odd when that component is negative, so that the
// projected corners run counter-clockwise for even axes and clockwise for odd ones.
int ComputeProjectionAxis(const Vec3f& normal);

// Whether p, projected by `axis`, lies in the triangle a, b, c: for an even axis when all
// three edge functions are non-negative, for an odd axis when none is positive. An axis
// above 5 accepts every point. Edge function of edge a-b on the projection plane (u, v):
// (b.u - a.u)(p.v - a.v) - (b.v - a.v)(p.u - a.u), with (u, v) = (y, z), (z, x) or (x, y).
bool PointInTriangle(int axis, const Vec3f& p, const Vec3f& a, const Vec3f& b, const Vec3f& c);

// The eight corners of the box from `lo` to `hi` in the engine's corner order: 0 (max x,
// min y, min z), 1 (max, min, max), 2 (min, min, max), 3 (min, min, min), 4 (max, max, min),
// 5 (max, max, max), 6 (min, max, max), 7 (min, max, min).
void BoxCorners(const Vec3f& lo, const Vec3f& hi, Vec3f out[8]);

// Collects the plane table of a mesh: one record per distinct plane (equal to the bit) in
// order of first use.
class PlaneTableBuilder {
 public:
  // The index of the plane's record, adding it when it is new.
  uint32_t Add(const TrianglePlane& plane);
  const std::vector<TrianglePlane>& Planes() const { return planes_; }

 private:
  std::vector<TrianglePlane> planes_;
  std::map<std::array<uint32_t, 4>, uint32_t> index_;
};

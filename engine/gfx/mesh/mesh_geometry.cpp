// Triangle planes, projection axes and the projected point-in-triangle test.
#include "engine/gfx/mesh/mesh_geometry.h"

#include <cmath>
#include <cstring>

// Gives a triangle its plane, derives from the plane's normal an axis 0 to 5, and tests points in
// the flat view that axis selects. The test relies on the axis coming from the same corner order
// as the one passed to it, since the axis's parity tells which sign means inside. Distinct planes
// are gathered by bit pattern into a table whose indices stay valid as it grows.
TrianglePlane ComputeTrianglePlane(const Vec3f& a, const Vec3f& b, const Vec3f& c) {
  TrianglePlane plane;
  const Vec3f n = Cross(b - a, c - a);
  const float length = Length(n);
  // The negated comparison also catches a NaN length, which would pass a plain length <= 0 test.
  if (!(length > 0.0f) || !std::isfinite(length)) return plane;
  // Adding 0 turns -0 into +0, so that equal planes compare equal bit for bit.
  plane.normal = n * (1.0f / length) + Vec3f(0.0f, 0.0f, 0.0f);
  plane.distance = Dot(plane.normal, a) + 0.0f;
  return plane;
}

int ComputeProjectionAxis(const Vec3f& normal) {
  const float ax = std::fabs(normal.x);
  const float ay = std::fabs(normal.y);
  const float az = std::fabs(normal.z);
  // A zero normal ends here with axis 0, because 0 >= 0 holds twice.
  if (ax >= ay && ax >= az) return normal.x < 0.0f ? 1 : 0;
  if (ay >= az) return normal.y < 0.0f ? 3 : 2;
  return normal.z < 0.0f ? 5 : 4;
}

namespace {

// The projection plane's coordinates of a point for an axis pair.
inline void Project(int pair, const Vec3f& p, float* u, float* v) {
  switch (pair) {
    case 0: *u = p.y; *v = p.z; break;
    case 1: *u = p.z; *v = p.x; break;
    default: *u = p.x; *v = p.y; break;
  }
}

inline float Edge(int pair, const Vec3f& a, const Vec3f& b, const Vec3f& p) {
  float au, av, bu, bv, pu, pv;
  Project(pair, a, &au, &av);
  Project(pair, b, &bu, &bv);
  Project(pair, p, &pu, &pv);
  return (bu - au) * (pv - av) - (bv - av) * (pu - au);
}

}  // namespace

bool PointInTriangle(int axis, const Vec3f& p, const Vec3f& a, const Vec3f& b, const Vec3f& c) {
  if (axis < 0 || axis > 5) return true;
  const int pair = axis / 2;
  const float e0 = Edge(pair, a, b, p);
  const float e1 = Edge(pair, b, c, p);
  const float e2 = Edge(pair, c, a, p);
  // Edges count as inside. For corners (0,0,0), (1,0,0), (0,1,0), axis 4 and p (0.25,0.25,0) the
  // values are 0.25, 0.5 and 0.25.
  if ((axis & 1) == 0) return e0 >= 0.0f && e1 >= 0.0f && e2 >= 0.0f;
  return !(e0 > 0.0f) && !(e1 > 0.0f) && !(e2 > 0.0f);
}

uint32_t PlaneTableBuilder::Add(const TrianglePlane& plane) {
  std::array<uint32_t, 4> key;
  const float values[4] = {plane.normal.x, plane.normal.y, plane.normal.z, plane.distance};
  std::memcpy(key.data(), values, sizeof(values));
  auto found = index_.find(key);
  if (found == index_.end()) {
    // The index is the list's size before the push, so this must precede push_back.
    found = index_.emplace(key, static_cast<uint32_t>(planes_.size())).first;
    planes_.push_back(plane);
  }
  return found->second;
}

// Corners 0 to 3 lie at lo.y, and corner i + 4 is corner i moved to hi.y.
void BoxCorners(const Vec3f& lo, const Vec3f& hi, Vec3f out[8]) {
  out[0] = Vec3f(hi.x, lo.y, lo.z);
  out[1] = Vec3f(hi.x, lo.y, hi.z);
  out[2] = Vec3f(lo.x, lo.y, hi.z);
  out[3] = Vec3f(lo.x, lo.y, lo.z);
  out[4] = Vec3f(hi.x, hi.y, lo.z);
  out[5] = Vec3f(hi.x, hi.y, hi.z);
  out[6] = Vec3f(lo.x, hi.y, hi.z);
  out[7] = Vec3f(lo.x, hi.y, lo.z);
}

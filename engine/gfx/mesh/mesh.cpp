// Mesh queries, bounds, principal axes, triangle planes and view tests.
#include "engine/gfx/mesh/mesh.h"

#include <algorithm>
#include <cmath>

#include "engine/gfx/material/material.h"
#include "engine/gfx/mesh/mesh_buffers.h"
#include "engine/gfx/mesh/mesh_geometry.h"
#include "engine/math/eigen.h"
#include "engine/math/math_ops.h"

// Derives a mesh's bounds and triangle data from its section vertices, and answers vertex,
// triangle and visibility queries. Triangles hold vertex indices local to a section, so a lookup
// goes from triangle to section to vertex. Prepare runs the passes in dependency order: the box
// pass leaves the centre, and the principal-axes pass measures its radius from that centre while
// replacing the corners. The view tests combine the radius, LOD range and plane count with the
// caller's view, and leave their answer in the mesh flags as well as returning it.
MeshSection::MeshSection() = default;
MeshSection::~MeshSection() = default;
MeshSection::MeshSection(MeshSection&&) noexcept = default;
MeshSection& MeshSection::operator=(MeshSection&&) noexcept = default;

int MeshSection::PrimitiveCount() const {
  const int n = IndexCount();
  if (IsTriangleList()) return n / 3;
  // In a strip each index after the first two adds a triangle, so 5 indices give 3. The guard
  // keeps a strip of 0 or 1 indices from giving a negative count.
  return n >= 3 ? n - 2 : 0;
}

Mesh::Mesh() = default;
Mesh::~Mesh() { ReleaseBuffers(); }

// ------------------------------------------------------------------ queries

int Mesh::GetVertexCount() const {
  int count = 0;
  for (const MeshSection& s : sections) count += s.VertexCount();
  return count;
}

MeshVertex* Mesh::GetVertex(int n, MeshSection** section) {
  if (section != nullptr) *section = nullptr;
  if (n < 0) return nullptr;
  for (MeshSection& s : sections) {
    // n becomes local as sections are passed: with sections of 10 and 5 vertices, n = 12 fails
    // here once, drops to 2 and finds the second section's vertex 2. Empty sections are stepped
    // over.
    if (n < s.VertexCount()) {
      if (section != nullptr) *section = &s;
      return &s.vertices[static_cast<size_t>(n)];
    }
    n -= s.VertexCount();
  }
  return nullptr;
}

bool Mesh::GetTriangle(int n, Vec3f out[3]) const {
  if (n < 0 || n >= GetTriangleCount()) return false;
  const MeshTriangle& t = triangles[static_cast<size_t>(n)];
  const MeshSection& s = sections[t.sectionIndex];
  for (int i = 0; i < 3; ++i) out[i] = s.vertices[t.vertices[i]].position;
  return true;
}

Material* Mesh::GetTriangleMaterial(int n) const {
  if (n < 0 || n >= GetTriangleCount()) return nullptr;
  return sections[triangles[static_cast<size_t>(n)].sectionIndex].material;
}

// ------------------------------------------------------------------ bounds

namespace {

// Writes the eight corners of the box (lo, hi) given in the frame whose axes are e0, e1,
// e2, in the engine's corner order.
void WriteCorners(const Vec3f& lo, const Vec3f& hi, const Mat4f& back, Vec3f out[8]) {
  Vec3f box[8];
  BoxCorners(lo, hi, box);
  const MathOps& ops = CurrentMathOps();
  for (int i = 0; i < 8; ++i) ops.TransformPoint(box[i], back, out[i]);
}

}  // namespace

void Mesh::ComputeBounds(uint32_t withCentre) {
  Vec3f lo(kBoundsStart, kBoundsStart, kBoundsStart);
  Vec3f hi(-kBoundsStart, -kBoundsStart, -kBoundsStart);
  bool any = false;
  for (const MeshSection& s : sections) {
    for (const MeshVertex& v : s.vertices) {
      any = true;
      for (int a = 0; a < 3; ++a) {
        if (v.position[a] < lo[a]) lo[a] = v.position[a];
        if (v.position[a] > hi[a]) hi[a] = v.position[a];
      }
    }
  }
  // Without this exit the start values would survive as a box of extent -2e12, which is non-zero
  // on every axis and would switch the full view test on.
  if (!any) {
    for (Vec3f& c : corners) c = Vec3f();
    if ((withCentre & 1) != 0) centre = Vec3f();
    radius = 0.0f;
    flags &= ~mesh_flags::kFullViewTest;
    return;
  }
  WriteCorners(lo, hi, Mat4f::Identity(), corners);
  const Vec3f extent = hi - lo;
  // A box with no thickness on some axis clears the flag, and TestSphere then judges the mesh by
  // LOD distance alone.
  if (extent.x != 0.0f && extent.y != 0.0f && extent.z != 0.0f) {
    flags |= mesh_flags::kFullViewTest;
  } else {
    flags &= ~mesh_flags::kFullViewTest;
  }
  if ((withCentre & 1) != 0) centre = (lo + hi) * 0.5f;
  // Half the box diagonal: extents 2, 4, 4 have length 6 and give radius 3.
  radius = Length(extent) * 0.5f;
}

void Mesh::ComputePrincipalAxes() {
  // 1. Sums in double precision.
  PointCovariance sums;
  for (const MeshSection& s : sections)
    for (const MeshVertex& v : s.vertices) sums.Add(v.position);
  if (sums.n == 0.0) {
    // No vertices: world axes, everything at the centre, nothing to divide by.
    centre = Vec3f();
    for (Vec3f& c : corners) c = Vec3f();
    radius = 0.0f;
    return;
  }
  // 2. Covariance with divisor N.
  const Mat3d cov = sums.Matrix();
  // 3. Axes: the eigenvectors as the columns of V, in the routine's order.
  Vec3d values;
  Mat3d axes;
  JacobiEigenSymmetric3(cov, values, axes);
  // 4. Projection: rows of P are V's rows, so p x P gives (p . e0, p . e1, p . e2).
  Mat4f project = Mat4f::Identity();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) project(r, c) = static_cast<float>(axes(r, c));
  const MathOps& ops = CurrentMathOps();
  Vec3f lo(kBoundsStart, kBoundsStart, kBoundsStart);
  Vec3f hi(-kBoundsStart, -kBoundsStart, -kBoundsStart);
  for (const MeshSection& s : sections) {
    for (const MeshVertex& v : s.vertices) {
      Vec3f u;
      ops.TransformPoint(v.position, project, u);
      for (int a = 0; a < 3; ++a) {
        if (u[a] < lo[a]) lo[a] = u[a];
        if (u[a] > hi[a]) hi[a] = u[a];
      }
    }
  }
  // 5, 6. Corners in principal coordinates, taken back by the transpose of P.
  WriteCorners(lo, hi, project.Transposed(), corners);
  // 7. Radius about the centre ComputeBounds left.
  float largest = 0.0f;
  // The box centre is kept, so this sphere reaches just to the farthest vertex. Six vertices at
  // distance 1 along the axes have a half diagonal of about 1.73, but get radius 1 here.
  for (const MeshSection& s : sections) {
    for (const MeshVertex& v : s.vertices) {
      const float d = ops.DistanceSquared(v.position, centre);
      if (d > largest) largest = d;
    }
  }
  radius = std::sqrt(largest);
}

void Mesh::ComputeTriangleBounds() {
  for (MeshTriangle& t : triangles) {
    const MeshSection& s = sections[t.sectionIndex];
    const Vec3f& a = s.vertices[t.vertices[0]].position;
    const Vec3f& b = s.vertices[t.vertices[1]].position;
    const Vec3f& c = s.vertices[t.vertices[2]].position;
    t.centroid = (a + b + c) * (1.0f / 3.0f);
    float largest = DistanceSquared(t.centroid, a);
    largest = std::fmax(largest, DistanceSquared(t.centroid, b));
    largest = std::fmax(largest, DistanceSquared(t.centroid, c));
    t.radius = std::sqrt(largest);
  }
  // The runs' spheres, worked out in double precision about the middle of the centroids'
  // box, and rounded outwards.
  triangleRuns.clear();
  // The last run may be short: 40 triangles make runs of 16, 16 and 8. Run k starts at triangle
  // 16k, so reordering the triangles means making the runs again.
  for (size_t first = 0; first < triangles.size(); first += MeshTriangleRun::kTriangles) {
    const size_t end = std::min(triangles.size(), first + MeshTriangleRun::kTriangles);
    double lo[3], hi[3];
    for (int a = 0; a < 3; ++a) lo[a] = hi[a] = triangles[first].centroid[a];
    for (size_t i = first; i < end; ++i) {
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], double(triangles[i].centroid[a]));
        hi[a] = std::max(hi[a], double(triangles[i].centroid[a]));
      }
    }
    MeshTriangleRun run;
    // The centre is rounded to float before any distance is taken, so the reach below is measured
    // from the stored centre and already covers that rounding.
    for (int a = 0; a < 3; ++a) run.centre[a] = static_cast<float>((lo[a] + hi[a]) * 0.5);
    double reach = 0.0;
    for (size_t i = first; i < end; ++i) {
      double squared = 0.0;
      for (int a = 0; a < 3; ++a) {
        const double d = double(triangles[i].centroid[a]) - double(run.centre[a]);
        squared += d * d;
      }
      // A sphere holds another when its radius is at least the distance between centres plus the
      // other's radius.
      const double holds = std::sqrt(squared) + double(triangles[i].radius);
      // A triangle whose bounds are not finite is never passed over.
      reach = std::isfinite(holds) ? std::max(reach, holds) : INFINITY;
      // An infinite reach cannot grow further, and the run keeps an infinite radius.
      if (!std::isfinite(reach)) break;
    }
    run.radius = static_cast<float>(reach);
    // The cast to float may round down, which would leave the farthest triangle slightly outside;
    // one step up restores the bound.
    if (double(run.radius) < reach) run.radius = std::nextafter(run.radius, INFINITY);
    triangleRuns.push_back(run);
  }
}

void Mesh::ComputeTrianglePlanes() {
  PlaneTableBuilder table;
  for (MeshTriangle& t : triangles) {
    const MeshSection& s = sections[t.sectionIndex];
    const TrianglePlane p = ComputeTrianglePlane(s.vertices[t.vertices[0]].position, s.vertices[t.vertices[1]].position,
                                                 s.vertices[t.vertices[2]].position);
    // The triangle keeps an index into the shared table, so planes must be refilled from this same
    // builder before the indices are used.
    t.plane = table.Add(p);
    t.planeDistance = p.distance;
    t.axis = static_cast<uint16_t>(ComputeProjectionAxis(p.normal));
  }
  planes.clear();
  for (const TrianglePlane& p : table.Planes()) planes.push_back(MeshPlane{p.normal, p.distance});
}

void Mesh::Prepare() {
  // Must come first: ComputePrincipalAxes reads the centre set here, and it leaves the
  // full-view-test flag as this call decided it.
  ComputeBounds(1);
  ComputePrincipalAxes();
  ComputeTriangleBounds();
  ActivatePendingMaterials();
}

void Mesh::ActivatePendingMaterials() {
  for (const MeshTriangle& t : triangles) {
    Material* m = sections[t.sectionIndex].material;
    if (m != nullptr && m->IsPending()) m->SetFlags(material_flags::kActive);
  }
}

// ------------------------------------------------------------------ settings

void Mesh::SetLodRange(float in, float out) {
  // -1 is compared exactly and means "leave as is": (-1, 500) changes only lodOut, while -0.5
  // would be stored.
  if (in != -1.0f) lodIn = in;
  if (out != -1.0f) lodOut = out;
}

void Mesh::SetZBias(int bias) {
  if (bias < 0 || bias > 15 || sections.empty()) return;
  for (MeshSection& s : sections) {
    s.zBias = static_cast<uint32_t>(bias);
    if (bias != 0) {
      s.state |= kSectionZBiasState;
    } else {
      s.state &= ~kSectionZBiasState;
    }
  }
}

void Mesh::SetViewPlaneCount(int count) {
  viewPlaneCount = count < 0 ? 0 : (count > mts::kMaxViewPlanes ? mts::kMaxViewPlanes : count);
}

void Mesh::SetRunTimeValue(const MeshRunTimeValue& value) {
  // The record is allocated once and then overwritten in place, so a pointer from RunTimeValue()
  // stays good until ClearRunTimeValue or the mesh's end.
  if (runTimeValue_ == nullptr) runTimeValue_ = std::make_unique<MeshRunTimeValue>();
  *runTimeValue_ = value;
}

void Mesh::ClearRunTimeValue() { runTimeValue_.reset(); }

// ------------------------------------------------------------------ view tests

namespace {

// viewPlaneCount is a public field and can be set without SetViewPlaneCount, so the count is held
// in range again before it indexes the view's planes.
int PlanesToTest(int32_t count) {
  return count < 0 ? 0 : (count > mts::kMaxViewPlanes ? mts::kMaxViewPlanes : count);
}

}  // namespace

uint32_t Mesh::TestSphere(const MeshCullView& view, const Vec3f& c, bool skipLod) {
  using namespace mesh_flags;
  // The previous answer is cleared first, so that only the result of the latest test, by sphere or
  // box, remains in the flags.
  flags &= ~kTestResults;
  const float d = Length(view.eye - c);
  uint32_t result = kInside;
  if ((flags & kFullViewTest) == 0) {
    // A flat mesh: only its LOD range decides.
    result = (d >= lodOut || d < lodIn) ? kOutside : kCrossing;
  } else {
    const int n = PlanesToTest(viewPlaneCount);
    // The far distance counts only when more than four planes are tested, and the whole sphere
    // must lie beyond it: d = 1050 with radius 40 against 1000 gives 1010, outside.
    if (n > 4 && d - radius >= view.farDistance) {
      result = kOutside;
    } else if (!skipLod && (d >= lodOut * view.lodFactor || (lodIn > 0.0f && d <= lodIn * view.lodFactor))) {
      // A LOD-in of 0 shows the mesh from distance 0 on, also with the eye at its centre.
      result = kOutside;
    } else {
      for (int i = 0; i < n; ++i) {
        const Vec4f& p = view.planes[i];
        // s is the distance to the outer side of the plane, which needs unit-length normals to be
        // comparable with the radius. For radius 5, s = 6 is outside, s = 3 crosses, and s = -8
        // goes on to the next plane.
        const float s = -(p.x * c.x + p.y * c.y + p.z * c.z) - p.w;
        if (s >= radius) {
          result = kOutside;
          break;
        }
        if (s > -radius) {
          result = kCrossing;
          // The first crossed plane ends the search, so a crossing result does not rule out that
          // the sphere lies outside a later plane.
          break;
        }
      }
    }
  }
  flags |= result;
  return result;
}

// Uses only the corners and planes, with no far, LOD or flat-mesh rule. The corners must be in the
// same space as the planes.
uint32_t Mesh::TestBox(const MeshCullView& view, const Vec3f boxCorners[8]) {
  using namespace mesh_flags;
  flags &= ~kTestResults;
  uint32_t result = kInside;
  const int n = PlanesToTest(viewPlaneCount);
  for (int i = 0; i < n && result == kInside; ++i) {
    const Vec4f& p = view.planes[i];
    int marked = 0;
    for (int k = 0; k < 8; ++k) {
      const Vec3f& q = boxCorners[k];
      // Equivalent to a x + b y + c z + d <= 0, so a corner exactly on the plane counts as outer.
      // Only the sign matters, so the planes need not be unit length here.
      if (-(p.x * q.x + p.y * q.y + p.z * q.z) >= p.w) ++marked;
    }
    // All eight corners must be beyond the same plane. A box outside the view but split by the
    // first plane that marks it is reported as crossing.
    if (marked == 8) result = kOutside;
    else if (marked > 0) result = kCrossing;
  }
  flags |= result;
  return result;
}

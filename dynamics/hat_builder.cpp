// Build-time records of the height-above-track tree: collecting, the vertex quadtrees,
// smoothing, refinement, overlap marks, the grid, the quadratic patches and the split tree.
#include "dynamics/hat_builder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>
#include <type_traits>

#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/mesh/mts_format.h"
#include "engine/gfx/scene/scene.h"
#include "engine/util/byte_io.h"
#include "platform/os/os_path.h"
#include "presentation/specialfx.h"
#include "shell/trace_log.h"

namespace {

// Squared so that Add can compare LengthSquared values directly, without a square root for each
// edge.
constexpr double kMaxEdgeSquared = HatTree::Builder::kMaxEdge * HatTree::Builder::kMaxEdge;
// Triangles with an edge longer than this (or a corner that is not finite) are refused:
// halving them to 150 m would not end.
constexpr double kLongestAcceptedEdge = 100000.0;
// A normal at this limit leans about 89.9 degrees from the vertical, so only walls and faces seen
// from below fail it.
constexpr double kLeastUpward = 0.001;     // of the unit normal, to be collected
// Equal to a slope of about 45.6 degrees.
constexpr double kSmoothUpward = 0.7;      // of the normal's length, to take part in smoothing
// Size of the array on the stack in Smooth. A vertex with more pairs of neighbour and material
// than this has the later ones ignored.
constexpr int kMaxEntries = 44;
constexpr double kMaxCreaseAngle = 0.15;   // radians
// This is 1 / kMaxCreaseAngle, so the weight 1 - angle * slope runs from 1 on a flat joint to 0 at
// the largest accepted angle. Change the two together, or the weight jumps at the limit or turns
// negative.
constexpr double kCreaseWeightSlope = 6.666666666666667;
// Measured from a vertex's base height and not from its current one, so repeated smoothing passes
// share one allowance.
constexpr double kMaxCorrection = 0.025;   // metres
constexpr float kMergeTolerance = 0.0005f;
constexpr float kCornerTolerance = 0.001f;
// A corner counts as strictly inside another triangle only this far (m) inside all its edges,
// so shared corners and corners on a neighbour's edge (rounded to single precision) never do.
constexpr double kInsideMargin = 1e-4;
// A crossing nearer than this to an end of either edge counts as edges meeting, not as an overlap.
constexpr double kCrossingEndDistance = 0.001;
// Node ranges are widened by this much (m) so that a point on a polygon's edge, projected in
// single precision, always falls inside its node.
constexpr float kNodeMargin = 0.001f;
// Capacity grows by this fixed number of triangles instead of by a factor, which bounds the unused
// memory at the cost of more moves in a very large build.
constexpr size_t kTriangleGrowth = 8192;
// Records handled between two looks at the program's quit request.
constexpr int kStopCheckInterval = 2048;

// Gaussian elimination with partial pivoting of an n x (n + 1) augmented matrix. False when
// a pivot is 0 or not finite; the solution is then whatever the back substitution gives.
template <int N>
bool Eliminate(double (&m)[N][N + 1], double (&x)[N]) {
  // A bad pivot doesn't end the run. The column is skipped and the back substitution still fills
  // x, possibly with infinities or NaN, so a caller must look at the result before it uses x.
  bool ok = true;
  for (int col = 0; col < N; ++col) {
    int pivot = col;
    for (int r = col + 1; r < N; ++r)
      if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
    // The rows are arrays, so this exchanges them whole, right-hand side included.
    if (pivot != col) std::swap(m[pivot], m[col]);
    const double p = m[col][col];
    if (p == 0.0 || !std::isfinite(p)) {
      ok = false;
      continue;
    }
    for (int r = col + 1; r < N; ++r) {
      const double k = m[r][col] / p;
      for (int c = col; c <= N; ++c) m[r][c] -= k * m[col][c];
    }
  }
  for (int r = N - 1; r >= 0; --r) {
    double v = m[r][N];
    for (int c = r + 1; c < N; ++c) v -= m[r][c] * x[c];
    x[r] = v / m[r][r];
    if (!std::isfinite(x[r])) ok = false;
  }
  return ok;
}

// The coefficients are rounded to float before use, so the tolerance checks built on this see the
// single precision error too. Far from the world origin the large terms cancel, and that error can
// become the greater part of the difference.
float HeightF(const HatPoly& p, float x, float z) {
  const float a = static_cast<float>(p.a), b = static_cast<float>(p.b), c = static_cast<float>(p.c);
  const float d = static_cast<float>(p.d), e = static_cast<float>(p.e), f = static_cast<float>(p.f);
  return a * x * x + b * z * z + c * x * z + d * x + e * z + f;
}

// The upward normal of a triangle: faces show counter-clockwise, so for a face seen from
// above (c - a) x (b - a) points up.
Vec3d UpNormal(const Vec3d& a, const Vec3d& b, const Vec3d& c) { return Cross(c - a, b - a); }

// Twice the signed area spanned by two plan-view vectors. It is 0 when they are parallel, and its
// sign tells on which side of a the vector b lies.
double Cross2(double ax, double az, double bx, double bz) { return ax * bz - az * bx; }

}  // namespace

// Fits a height surface to three corners and three edge midpoints, where mid[i] belongs to the
// edge from corner i to corner i + 1. The quadratic is tried first, then the plane through the
// corners. Returns 0, or -1 when both fail, in which case the coefficients of the quadratic
// attempt stay in poly. The edges and the material are set in each case.
int MakeHatPatch(HatPoly& poly, const float cx[3], const double cy[3], const float cz[3],
                 const double mid[3], const TerrainMaterial* material, bool applySink) {
  poly.material = material;
  // Edge lines, turned so that the third corner is inside, longest first.
  double lines[3][3];
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    const double xi = cx[i], zi = cz[i], xj = cx[j], zj = cz[j];
    // A point is on the inner side when ex * x + ez * z >= ec. For corners (0,0) and (4,0) with
    // the third at (0,-3) this gives (0, 4, 0); the third corner yields -12, so the signs flip to
    // (0, -4, 0) and it yields 12.
    double ex = zi - zj, ez = xj - xi, ec = xi * (zi - zj) + (xj - xi) * zi;
    if (!(ex * cx[k] + ez * cz[k] >= ec)) {
      ex = -ex;
      ez = -ez;
      ec = -ec;
    }
    lines[i][0] = ex;
    lines[i][1] = ez;
    lines[i][2] = ec;
  }
  int order[3] = {0, 1, 2};
  // The vector (ex, ez) is the edge turned by a right angle, so its length is the edge's length.
  // The stable sort keeps equal edges in corner order, which makes the result repeatable.
  std::stable_sort(order, order + 3, [&](int l, int r) {
    return lines[l][0] * lines[l][0] + lines[l][1] * lines[l][1] >
           lines[r][0] * lines[r][0] + lines[r][1] * lines[r][1];
  });
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) poly.edges[i][k] = static_cast<float>(lines[order[i]][k]);

  // The six points, fitted in coordinates centred on corner 0 (far better conditioned than
  // world coordinates hundreds of metres out) and expanded to world coefficients.
  const double x0 = cx[0], z0 = cz[0];
  double m[6][7];
  // Row 2i holds corner i and row 2i + 1 the midpoint of the edge after it. Corner 0 is the local
  // origin, so its row reduces to q[5] = cy[0].
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    const double pts[2][3] = {{cx[i] - x0, cz[i] - z0, cy[i]},
                              {(static_cast<double>(cx[i]) + cx[j]) * 0.5 - x0,
                               (static_cast<double>(cz[i]) + cz[j]) * 0.5 - z0, mid[i]}};
    for (int k = 0; k < 2; ++k) {
      const double u = pts[k][0], v = pts[k][1];
      double* row = m[2 * i + k];
      row[0] = u * u;
      row[1] = v * v;
      row[2] = u * v;
      row[3] = u;
      row[4] = v;
      row[5] = 1.0;
      row[6] = pts[k][2];
    }
  }
  double q[6] = {};
  if (!Eliminate<6>(m, q)) TRACE(1, "Gaussian elimination for HAT poly failed once");
  poly.a = q[0];
  poly.b = q[1];
  poly.c = q[2];
  // Multiplying out the centred polynomial moves part of the quadratic terms into d, e and f. With
  // q[0] = 1, x0 = 10 and the rest 0, (x - 10)^2 becomes a = 1, d = -20, f = 100.
  poly.d = q[3] - 2.0 * q[0] * x0 - q[2] * z0;
  poly.e = q[4] - 2.0 * q[1] * z0 - q[2] * x0;
  poly.f = q[5] + q[0] * x0 * x0 + q[1] * z0 * z0 + q[2] * x0 * z0 - q[3] * x0 - q[4] * z0;

  // Only the corners are checked, in single precision and against the expanded coefficients. This
  // catches a failed elimination as well as a solution that loses too much precision in world
  // coordinates.
  bool fits = true;
  for (int i = 0; i < 3; ++i) {
    const float diff = HeightF(poly, cx[i], cz[i]) - static_cast<float>(cy[i]);
    if (!(std::fabs(diff) <= kCornerTolerance)) fits = false;  // NaN fails too
  }
  int result = 0;
  if (!fits) {
    // The fallback is the plane through the corners in the same centred coordinates. The midpoint
    // heights are dropped, so the patch loses its curvature but still meets its corners.
    double p[3][4];
    for (int i = 0; i < 3; ++i) {
      p[i][0] = cx[i] - x0;
      p[i][1] = cz[i] - z0;
      p[i][2] = 1.0;
      p[i][3] = cy[i];
    }
    double s[3] = {};
    if (Eliminate<3>(p, s)) {
      poly.a = poly.b = poly.c = 0.0;
      poly.d = s[0];
      poly.e = s[1];
      poly.f = s[2] - s[0] * x0 - s[1] * z0;
    } else {
      TRACE(1, "Gaussian elimination for HAT poly failed twice");
      result = -1;
    }
  }
  // Applied after the fit and the corner check, because it lowers the whole surface evenly and
  // would otherwise count as a misfit. Refine compares patches without it.
  if (applySink && material != nullptr) poly.f -= material->sink;
  return result;
}

// ---------------------------------------------------------------------------- vertices

int HatTree::Builder::FindOrCreate(int* root, float x, double y, float z, bool corner) {
  // A position seen before is its vertex (no NaN: a NaN never equals, and makes a vertex
  // each time, as the walk does).
  const bool keyed = positionsKept_ && (root == &cornerRoot_ || root == &midRoot_) && !std::isnan(x) &&
                     !std::isnan(y) && !std::isnan(z);
  PositionKey key;
  if (keyed) {
    // The walk below treats -0.0 and 0.0 as equal, but their bits differ. Folding both to 0.0
    // makes the map give the same answer as the tree.
    const float kx = x == 0.0f ? 0.0f : x, kz = z == 0.0f ? 0.0f : z;
    const double ky = y == 0.0 ? 0.0 : y;
    key.xz = uint64_t{std::bit_cast<uint32_t>(kx)} << 32 | std::bit_cast<uint32_t>(kz);
    key.y = std::bit_cast<uint64_t>(ky);
    // Corners and midpoints live in separate trees, so a corner and a midpoint at the same
    // position must stay two vertices.
    key.tree = root == &midRoot_ ? 1u : 0u;
    const auto found = positions_.find(key);
    if (found != positions_.end()) return found->second;
  }
  int parent = -1, slot = 0;
  int at = *root;
  while (at != -1) {
    const Vertex& v = verts_[at];
    // The trees are keyed by x and z alone. Vertices at the same plan position but another height,
    // such as a bridge above a road, hang in a list linked by same, and only an exactly equal y is
    // a match.
    if (v.x == x && v.z == z) {
      for (;;) {
        if (verts_[at].y == y) return at;
        if (verts_[at].same == -1) break;
        at = verts_[at].same;
      }
      parent = at;
      slot = 4;  // the same-key chain
      break;
    }
    parent = at;
    // Bit 0 is set for a greater x and bit 1 for a greater z, so a point with greater x and
    // smaller z goes to child 1. Equal coordinates go to the lower side, and insertion and search
    // must agree on that.
    slot = (x > v.x ? 1 : 0) | (z > v.z ? 2 : 0);
    at = v.child[slot];
  }
  Vertex v;
  v.x = x;
  v.y = y;
  v.z = z;
  v.corrected = y;
  v.base = y;
  // Only corners get a number. Midpoints keep a negative index, which is how Smooth tells the two
  // apart.
  if (corner) v.index = cornerCount_++;
  const int created = static_cast<int>(verts_.size());
  verts_.push_back(v);
  if (keyed) positions_.emplace(key, created);
  // The new vertex is linked by index and only after push_back, since growing verts_ can move the
  // parent.
  if (parent == -1) {
    *root = created;
  } else if (slot == 4) {
    verts_[parent].same = created;
  } else {
    verts_[parent].child[slot] = created;
  }
  return created;
}

// Adds one triangle without splitting it and returns its index, or -1 when two corners fall on one
// vertex. The corners go into the tree before that test, so a refused triangle can still leave new
// vertices behind. Given midHeights and cornerBases overwrite what a neighbour stored on the
// shared vertices.
int HatTree::Builder::Insert(const Vec3d corners[3], int material, const double* midHeights,
                             const double* cornerBases) {
  int c[3];
  for (int i = 0; i < 3; ++i) {
    c[i] = FindOrCreate(&cornerRoot_, static_cast<float>(corners[i].x), corners[i].y,
                        static_cast<float>(corners[i].z), true);
  }
  if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0]) return -1;
  if (cornerBases != nullptr)
    for (int i = 0; i < 3; ++i) verts_[c[i]].base = cornerBases[i];
  Triangle tri;
  tri.material = static_cast<uint16_t>(material);
  // Midpoint k lies between corner k and the next one. A triangle already listed at corner a that
  // has the same edge, in either direction, lends its midpoint, so both sides of an edge share one
  // vertex and smooth together.
  for (int k = 0; k < 3; ++k) {
    const int a = c[k], b = c[(k + 1) % 3];
    tri.corner[k] = a;
    tri.mid[k] = -1;
    const Vertex& va = verts_[a];
    // The list holds only the first kListSize triangles of a vertex. An edge missed because of
    // that is still matched by position through FindOrCreate.
    const int listed = std::min(va.count, kListSize);
    for (int i = 0; i < listed && tri.mid[k] == -1; ++i) {
      const Triangle& o = tris_[va.tris[i]];
      for (int e = 0; e < 3; ++e) {
        const int oa = o.corner[e], ob = o.corner[(e + 1) % 3];
        if ((oa == a && ob == b) || (oa == b && ob == a)) {
          tri.mid[k] = o.mid[e];
          break;
        }
      }
    }
    if (tri.mid[k] == -1) {
      const Vertex& vb = verts_[b];
      const float mx = static_cast<float>((static_cast<double>(va.x) + vb.x) * 0.5);
      const float mz = static_cast<float>((static_cast<double>(va.z) + vb.z) * 0.5);
      // All means are taken before the call below, because va and vb refer into verts_ and a
      // push_back there can leave them dangling.
      const double my = (va.y + vb.y) * 0.5;
      const double midBase = (va.base + vb.base) * 0.5;
      tri.mid[k] = FindOrCreate(&midRoot_, mx, my, mz, false);  // may move the vertices
      verts_[tri.mid[k]].base = midBase;
    }
    // The given height goes into corrected, which Patch reads, and not into y, which is part of
    // the key by which the midpoint is found.
    if (midHeights != nullptr) verts_[tri.mid[k]].corrected = midHeights[k];
  }
  if (tris_.size() == tris_.capacity()) tris_.reserve(tris_.capacity() + kTriangleGrowth);
  const int index = static_cast<int>(tris_.size());
  tris_.push_back(tri);
  // Corners and midpoints alternate in the order in which they go round the triangle. Smooth
  // rebuilds the same ring to find neighbours.
  const int six[6] = {tri.corner[0], tri.mid[0], tri.corner[1], tri.mid[1], tri.corner[2], tri.mid[2]};
  for (int v : six) {
    Vertex& vx = verts_[v];
    // The count runs on past the end of the list, so count > kListSize marks a vertex whose list
    // is incomplete. Smooth leaves such vertices alone.
    if (vx.count < kListSize) vx.tris[vx.count] = index;
    ++vx.count;
  }
  return index;
}

// Halves the longest edge and recurses until no edge is above the limit, then inserts. Both halves
// keep the winding of the whole, so their normals still point up. The midpoint heights belong to
// the edges of the whole triangle and are dropped when it is split.
void HatTree::Builder::Add(const Vec3d corners[3], int material, const double* midHeights) {
  const double l[3] = {LengthSquared(corners[1] - corners[0]), LengthSquared(corners[2] - corners[1]),
                       LengthSquared(corners[0] - corners[2])};
  if (std::max({l[0], l[1], l[2]}) > kMaxEdgeSquared) {
    // With squared lengths 9, 16 and 25 the choice is e = 2, the edge from corner 2 to corner 0.
    // The halves are then (2, m, 1) and (m, 0, 1). On a tie the lower edge number wins.
    const int e = (l[0] >= l[1] && l[0] >= l[2]) ? 0 : (l[1] >= l[2] ? 1 : 2);
    const int i = e, j = (e + 1) % 3, k = (e + 2) % 3;
    const Vec3d m = (corners[i] + corners[j]) * 0.5;
    const Vec3d first[3] = {corners[i], m, corners[k]};
    const Vec3d second[3] = {m, corners[j], corners[k]};
    Add(first, material, nullptr);
    Add(second, material, nullptr);
    return;
  }
  Insert(corners, material, midHeights);
}

// ---------------------------------------------------------------------------- collecting

namespace {

// Refuses a triangle that would never split below 150 m (one trace per source) and faces
// that point sideways or down.
bool Collectable(const Vec3d c[3], const char* source, bool* traced) {
  // The edge test is written as a negated <= so that a NaN length is refused as well.
  bool sane = true;
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(c[i].x) || !std::isfinite(c[i].y) || !std::isfinite(c[i].z)) sane = false;
    if (!(Length(c[(i + 1) % 3] - c[i]) <= kLongestAcceptedEdge)) sane = false;
  }
  if (!sane) {
    if (!*traced) TRACE(1, "HAT: triangles of %s with a corner that is not finite or an edge above 100 km skipped", source);
    *traced = true;
    return false;
  }
  const Vec3d n = UpNormal(c[0], c[1], c[2]);
  const double length = Length(n);
  // A triangle without area has a zero normal and is refused. Comparing against the scaled length
  // spares a division by it.
  return length > 0.0 && n.y >= kLeastUpward * length;
}

}  // namespace

// Hands each accepted triangle to add in world space. CollectScene and SceneFingerprint share this
// walk, so the fingerprint covers the same triangles, in the same order, that a collection takes.
// A stop request ends it early, and the caller must then ask Stopped() before relying on the
// result.
void HatTree::Builder::VisitScene(Scene& scene, bool trace, const std::function<void(const Vec3d*, int)>& add) {
  const int instances = scene.GetInstanceCount();
  for (int i = 0; i < instances; ++i) {
    const Instance* instance = scene.GetInstance(i);
    if (instance == nullptr) continue;
    const Mat4f& world = instance->WorldMatrix();
    for (int m = 0; m < instance->GetMeshCount(); ++m) {
      const Mesh* mesh = instance->GetMesh(m);
      if (Stopped()) return;
      if (mesh == nullptr || (mesh->flags & mesh_flags::kHatTarget) == 0) continue;
      char meshName[64];
      instance->GetName(meshName, sizeof(meshName));
      // Starting as already traced silences Collectable when the caller wants no messages.
      bool traced = !trace;
      char previous[256] = {};
      bool looked = false;
      int index = -1;
      for (int t = 0; t < mesh->GetTriangleCount(); ++t) {
        char name[256] = {};
        if (const Material* material = mesh->GetTriangleMaterial(t)) material->GetName(name, sizeof(name));
        // The table is searched only when the name differs from that of the triangle before. The
        // looked flag is needed for the first triangle: without a material its name equals the
        // zeroed buffer, and no lookup would take place.
        if (!looked || std::strcmp(name, previous) != 0) {
          index = materials_.Find(name);
          std::memcpy(previous, name, sizeof(name));
          looked = true;
        }
        const TerrainMaterial* record = materials_.GetMaterial(index);
        // Materials without a record or with zero dry grip take no part in the tree. CollectList
        // applies the same rule.
        if (record == nullptr || record->dryGrip == 0.0f) continue;
        Vec3f local[3];
        if (!mesh->GetTriangle(t, local)) continue;
        Vec3d c[3];
        for (int k = 0; k < 3; ++k) {
          const Vec3f w = TransformPoint(local[k], world);
          c[k] = {w.x, w.y, w.z};
        }
        if (Collectable(c, meshName, &traced)) add(c, index);
      }
    }
  }
}

void HatTree::Builder::CollectScene(Scene& scene) {
  VisitScene(scene, true, [this](const Vec3d* c, int material) { Add(c, material); });
}

// Hashes the exact bits of each accepted corner and the material index, so the order of the
// triangles and of the material table matters too. A null scene gives the same value as a scene
// without accepted triangles.
uint64_t HatTree::Builder::SceneFingerprint(Scene* scene) {
  uint64_t h = 0x84222325cbf29ce4ull;
  const auto mix = [&h](uint64_t v) {
    h ^= v;
    h *= 0x100000001b3ull;
    h ^= h >> 29;
  };
  uint64_t count = 0;
  if (scene != nullptr) {
    VisitScene(*scene, false, [&](const Vec3d* c, int material) {
      for (int k = 0; k < 3; ++k) {
        mix(std::bit_cast<uint64_t>(c[k].x));
        mix(std::bit_cast<uint64_t>(c[k].y));
        mix(std::bit_cast<uint64_t>(c[k].z));
      }
      mix(static_cast<uint32_t>(material));
      ++count;
    });
  }
  // The number of triangles goes in last, so the value depends on it as well as on their contents.
  mix(count);
  return h;
}

// Takes material indices directly, with no lookup by name, and applies the same refusals as the
// scene walk. One message at most is traced for the whole list.
void HatTree::Builder::CollectList(const std::vector<HatInputTriangle>& triangles) {
  bool traced = false;
  for (const HatInputTriangle& t : triangles) {
    const TerrainMaterial* record = materials_.GetMaterial(t.material);
    if (record == nullptr || record->dryGrip == 0.0f) continue;
    if (Collectable(t.corners, "the triangle list", &traced)) Add(t.corners, t.material);
  }
}

// ---------------------------------------------------------------------------- smoothing

void HatTree::Builder::Smooth() {
  // The midpoints' heights move below: their positions are found by walking the trees.
  positions_.clear();
  positionsKept_ = false;
  // One neighbour q of the vertex being smoothed, seen through one material, with the vertices
  // that flank the line to it. Only entries with two different flanks contribute, so a border or a
  // change of material is not smoothed across.
  struct Entry {
    int q;
    int material;
    int flank[2];
    int flanks;
  };
  // Results are gathered here and written back after the loop, so a stop halfway leaves the
  // heights of the vertices as they were.
  std::vector<double> corrected(verts_.size());
  for (size_t p = 0; p < verts_.size(); ++p) {
    if (Stopped()) return;
    const Vertex& vp = verts_[p];
    corrected[p] = vp.y;
    // Vertices with fewer than two triangles have nothing to smooth against, and those with an
    // incomplete list would be judged from part of their surroundings. Both keep their height.
    if (vp.count < 2 || vp.count > kListSize) continue;
    Entry entries[kMaxEntries];
    int count = 0;
    for (int i = 0; i < vp.count; ++i) {
      const Triangle& t = tris_[vp.tris[i]];
      const Vec3d n = UpNormal(Position(t.corner[0]), Position(t.corner[1]), Position(t.corner[2]));
      if (!(n.y >= kSmoothUpward * Length(n))) continue;
      const int ring[6] = {t.corner[0], t.mid[0], t.corner[1], t.mid[1], t.corner[2], t.mid[2]};
      int r = 0;
      while (r < 6 && ring[r] != static_cast<int>(p)) ++r;
      if (r == 6) continue;
      // The flanking vertex this triangle gives for a neighbour Q of P in its ring is Q's
      // other neighbour in the ring. Across an edge from a midpoint P to a corner Q, the two
      // triangles on the edge give the midpoints of their next edges, one on either side;
      // from a corner P to a midpoint Q both give the same far corner, so the entry has no
      // pair and corners keep their height unless a crease runs through them elsewhere.
      const int material = t.selector != 0xFF ? 0x10000 + t.selector : t.material;
      for (int side : {-1, 1}) {
        // Adding 6 keeps the index from going negative. For r = 0 and side -1 the neighbour is
        // ring[5] and the flank ring[4].
        const int q = ring[(r + 6 + side) % 6];
        const int opposite = ring[(r + 6 + 2 * side) % 6];
        Entry* e = nullptr;
        for (int k = 0; k < count && e == nullptr; ++k)
          if (entries[k].q == q && entries[k].material == material) e = &entries[k];
        if (e == nullptr) {
          if (count == kMaxEntries) continue;
          e = &entries[count++];
          *e = {q, material, {-1, -1}, 0};
        }
        // A flank found twice is stored once, so two triangles that give the same far vertex do
        // not make a pair.
        if (e->flanks < 2 && (e->flanks == 0 || e->flank[0] != opposite)) e->flank[e->flanks++] = opposite;
      }
    }
    const Vec3d P = Position(static_cast<int>(p));
    double sum = 0.0;
    for (int k = 0; k < count; ++k) {
      const Entry& e = entries[k];
      if (e.flanks < 2) continue;
      const Vec3d pq = Position(e.q) - P;
      // Builds a frame around the line from P to Q: t is level and at right angles to it, u is
      // normal to both and points up. Each flank is then split into a distance a along t and a
      // height b along u.
      Vec3d t{-pq.z, 0.0, pq.x};
      const double tl = Length(t);
      // A neighbour straight above or below P has no level direction across it and is passed over.
      if (tl == 0.0) continue;
      t = t * (1.0 / tl);
      Vec3d u = Cross(pq, t);
      const double ul = Length(u);
      if (ul == 0.0) continue;
      u = u * (1.0 / ul);
      if (u.y < 0.0) u = u * -1.0;
      if (u.y <= 0.0) continue;
      const Vec3d l = Position(e.flank[0]) - P, rr = Position(e.flank[1]) - P;
      const double aL = Dot(l, t), bL = Dot(l, u), aR = Dot(rr, t), bR = Dot(rr, u);
      // Flanks on the same side of the line, or on it, do not enclose P, and the interpolation
      // below would become an extrapolation.
      if (!(aL * aR < 0.0)) continue;
      const double difference = std::fabs(std::atan(bL / aL) - std::atan(bR / aR));
      if (difference > kMaxCreaseAngle) continue;
      // Height, in the frame, of the line between the flanks where it passes P, turned vertical by
      // dividing by u.y. For a level ridge with a = -1 and 1 and both b = -0.05 the angle is
      // 0.0999 and the weight 0.334, so P is lowered by 0.5 * 0.334 * 0.05, about 8 mm. With both
      // b = -0.1 the angle is 0.199 and the crease stays sharp.
      const double bc = bR + (bL - bR) * aR / (aR - aL);
      sum += 0.5 * (1.0 - difference * kCreaseWeightSlope) * bc / u.y;
    }
    // The limit is taken around base, which Refine carries over into its finer set. A vertex
    // already 20 mm above its base can rise only 5 mm more, whatever the sum says.
    corrected[p] = std::clamp(vp.y + sum, vp.base - kMaxCorrection, vp.base + kMaxCorrection);
  }
  for (size_t p = 0; p < verts_.size(); ++p) verts_[p].corrected = corrected[p];
  // Midpoints: their height becomes the mean of their corners' corrected heights, their
  // corrected height the mean of that and their own, and they move back to the exact
  // middle of their corners.
  for (const Triangle& t : tris_)
    for (int k = 0; k < 3; ++k)
      verts_[t.mid[k]].y = (verts_[t.corner[k]].corrected + verts_[t.corner[(k + 1) % 3]].corrected) * 0.5;
  // With corners corrected to 1.02 and 1.00 and a midpoint corrected to 1.03, y is 1.01 here and
  // corrected becomes 1.02. The loop after this returns y to the mean of the unsmoothed corners.
  for (Vertex& v : verts_)
    if (v.index < 0) v.corrected = (v.y + v.corrected) * 0.5;
  for (const Triangle& t : tris_)
    for (int k = 0; k < 3; ++k)
      verts_[t.mid[k]].y = (verts_[t.corner[k]].y + verts_[t.corner[(k + 1) % 3]].y) * 0.5;
}

// ---------------------------------------------------------------------------- refinement

int HatTree::Builder::Patch(const Triangle& t, HatPoly& poly, bool applySink) const {
  // The patch is built from corrected heights at corners and midpoints alike, so before smoothing
  // it follows the collected surface and afterwards the smoothed one.
  float cx[3], cz[3];
  double cy[3], mid[3];
  for (int k = 0; k < 3; ++k) {
    const Vertex& v = verts_[t.corner[k]];
    cx[k] = v.x;
    cy[k] = v.corrected;
    cz[k] = v.z;
    mid[k] = verts_[t.mid[k]].corrected;
  }
  return MakeHatPatch(poly, cx, cy, cz, mid, materials_.GetMaterial(t.material), applySink);
}

// Cuts each triangle into four on the smoothed heights, smooths again at half the spacing, then
// keeps the four only where one patch cannot stand in for them. The result replaces this builder's
// records at the end, so a stop during the cutting or the second smoothing leaves them as they
// were.
void HatTree::Builder::Refine() {
  auto smoothed = [](const Vertex& v) { return Vec3d{v.x, v.corrected, v.z}; };
  Builder fine(materials_);
  std::vector<std::array<int, 4>> quarters(tris_.size());
  for (size_t i = 0; i < tris_.size(); ++i) {
    if (Stopped()) return;
    const Triangle& t = tris_[i];
    Vec3d p[3], m[3];
    double pb[3], mb[3];
    for (int k = 0; k < 3; ++k) {
      p[k] = smoothed(verts_[t.corner[k]]);
      m[k] = smoothed(verts_[t.mid[k]]);
      pb[k] = verts_[t.corner[k]].base;
      mb[k] = verts_[t.mid[k]].base;
    }
    // The first three parts sit at corners 0, 1 and 2 and the fourth in the middle, each with the
    // winding of the whole. The mapping back to the original further down relies on this order.
    const Vec3d parts[4][3] = {{p[0], m[0], m[2]}, {m[0], p[1], m[1]}, {m[2], m[1], p[2]}, {m[0], m[1], m[2]}};
    const double bases[4][3] = {{pb[0], mb[0], mb[2]}, {mb[0], pb[1], mb[1]}, {mb[2], mb[1], pb[2]}, {mb[0], mb[1], mb[2]}};
    for (int q = 0; q < 4; ++q) quarters[i][q] = fine.Insert(parts[q], t.material, nullptr, bases[q]);
  }
  fine.Smooth();
  // The finer set is a builder of its own with its own stop flag, so the flag has to be handed on
  // for Prepare to see it.
  if (fine.Stopped()) {
    stopped_ = true;
    return;
  }

  // Each original triangle comes back whole where its patch matches the four small ones at
  // their edge midpoints; otherwise the four stay (no partial merges).
  Builder merged(materials_);
  for (size_t i = 0; i < tris_.size(); ++i) {
    const Triangle& t = tris_[i];
    const std::array<int, 4>& q = quarters[i];
    // True only when all four parts were inserted. If one collapsed to fewer than three vertices,
    // the original goes back with the heights it had before the second smoothing.
    const bool split = std::find(q.begin(), q.end(), -1) == q.end();
    if (!split) {
      Vec3d p[3];
      double mid[3];
      for (int k = 0; k < 3; ++k) {
        p[k] = smoothed(verts_[t.corner[k]]);
        mid[k] = verts_[t.mid[k]].corrected;
      }
      merged.Insert(p, t.material, mid);
      continue;
    }
    const Triangle* part[4];
    for (int k = 0; k < 4; ++k) part[k] = &fine.tris_[q[k]];
    // The original on the fine set's vertices: corners and edge midpoints are corners there.
    Triangle whole;
    whole.material = t.material;
    // Part 0 runs (corner 0, mid 0, mid 2), part 1 (mid 0, corner 1, mid 1) and part 2 (mid 2, mid
    // 1, corner 2), so these three supply all six points.
    whole.corner[0] = part[0]->corner[0];
    whole.corner[1] = part[1]->corner[1];
    whole.corner[2] = part[2]->corner[2];
    whole.mid[0] = part[0]->corner[1];
    whole.mid[1] = part[1]->corner[2];
    whole.mid[2] = part[0]->corner[2];
    HatPoly big;
    fine.Patch(whole, big, false);
    bool matches = true;
    for (int k = 0; k < 4 && matches; ++k) {
      HatPoly small;
      fine.Patch(*part[k], small, false);
      // Twelve points are compared, three for each part. The negated test makes a NaN height count
      // as a mismatch, so the four parts stay.
      for (int e = 0; e < 3 && matches; ++e) {
        const Vertex& a = fine.verts_[part[k]->corner[e]];
        const Vertex& b = fine.verts_[part[k]->corner[(e + 1) % 3]];
        const float x = (a.x + b.x) * 0.5f, z = (a.z + b.z) * 0.5f;
        if (!(std::fabs(HeightF(big, x, z) - HeightF(small, x, z)) < kMergeTolerance)) matches = false;
      }
    }
    if (matches) {
      Vec3d p[3];
      double mid[3];
      for (int k = 0; k < 3; ++k) {
        p[k] = smoothed(fine.verts_[whole.corner[k]]);
        mid[k] = fine.verts_[whole.mid[k]].corrected;
      }
      merged.Insert(p, t.material, mid);
    } else {
      for (int k = 0; k < 4; ++k) {
        Vec3d p[3];
        double mid[3];
        for (int c = 0; c < 3; ++c) {
          p[c] = smoothed(fine.verts_[part[k]->corner[c]]);
          mid[c] = fine.verts_[part[k]->mid[c]].corrected;
        }
        merged.Insert(p, t.material, mid);
      }
    }
  }
  // The vertices, triangles and roots refer to one another by index, so they stay valid after the
  // move but must be taken over together.
  verts_ = std::move(merged.verts_);
  tris_ = std::move(merged.tris_);
  cornerRoot_ = merged.cornerRoot_;
  midRoot_ = merged.midRoot_;
  cornerCount_ = merged.cornerCount_;
  positions_ = std::move(merged.positions_);
  positionsKept_ = merged.positionsKept_;
}

// ---------------------------------------------------------------------------- overlaps

void HatTree::Builder::MarkOverlaps() {
  // Plan-view bounds of one triangle. The index is kept because sorting parts the rectangles from
  // the order of tris_.
  struct Rect {
    double minX, maxX, minZ, maxZ;
    int tri;
  };
  std::vector<Rect> rects(tris_.size());
  for (size_t i = 0; i < tris_.size(); ++i) {
    Triangle& t = tris_[i];
    t.noReuse = 0;
    Rect r{1e300, -1e300, 1e300, -1e300, static_cast<int>(i)};
    for (int c : t.corner) {
      r.minX = std::min(r.minX, static_cast<double>(verts_[c].x));
      r.maxX = std::max(r.maxX, static_cast<double>(verts_[c].x));
      r.minZ = std::min(r.minZ, static_cast<double>(verts_[c].z));
      r.maxZ = std::max(r.maxZ, static_cast<double>(verts_[c].z));
    }
    rects[i] = r;
  }
  // With the rectangles in order of minX, the search for partners can end at the first one that
  // starts at or beyond the current maxX, instead of trying every pair.
  std::stable_sort(rects.begin(), rects.end(), [](const Rect& a, const Rect& b) { return a.minX < b.minX; });

  // Tests a plan-view point against a triangle. Here v is the vertex at that point, which never
  // counts as inside its own triangle; -1 stands for a point that is no vertex.
  auto strictlyInsideAt = [&](const Triangle& t, int v, double px, double pz) {
    for (int c : t.corner)
      if (c == v) return false;
    for (int i = 0; i < 3; ++i) {
      const Vertex& a = verts_[t.corner[i]];
      const Vertex& b = verts_[t.corner[(i + 1) % 3]];
      const Vertex& k = verts_[t.corner[(i + 2) % 3]];
      const double ex = static_cast<double>(b.x) - a.x, ez = static_cast<double>(b.z) - a.z;
      const double length = std::sqrt(ex * ex + ez * ez);
      const double side = Cross2(ex, ez, px - a.x, pz - a.z);
      const double third = Cross2(ex, ez, static_cast<double>(k.x) - a.x, static_cast<double>(k.z) - a.z);
      // side / length is the distance from the edge, and the sign of third makes it positive
      // towards the inside for either winding. Multiplying the margin by the length avoids the
      // division.
      if (!(side * (third > 0 ? 1.0 : -1.0) > kInsideMargin * length)) return false;
    }
    return true;
  };
  auto strictlyInside = [&](const Triangle& t, int v) {
    return strictlyInsideAt(t, v, verts_[v].x, verts_[v].z);
  };
  auto edgesCross = [&](int a1, int a2, int b1, int b2) {
    if ((a1 == b1 && a2 == b2) || (a1 == b2 && a2 == b1)) return false;
    const double px = verts_[a1].x, pz = verts_[a1].z;
    const double dx = static_cast<double>(verts_[a2].x) - px, dz = static_cast<double>(verts_[a2].z) - pz;
    const double qx = verts_[b1].x, qz = verts_[b1].z;
    const double ex = static_cast<double>(verts_[b2].x) - qx, ez = static_cast<double>(verts_[b2].z) - qz;
    const double denominator = Cross2(dx, dz, ex, ez);
    if (denominator == 0.0) return false;
    // Solves p + s * d = q + u * e. For an edge from (0,0) to (4,0) and one from (1,-1) to (1,3)
    // the denominator is 16 and s = u = 0.25, which meets at (1,0). Parallel edges have left above
    // with a denominator of 0.
    const double s = Cross2(qx - px, qz - pz, ex, ez) / denominator;
    const double u = Cross2(qx - px, qz - pz, dx, dz) / denominator;
    if (!(s >= 0.0 && s <= 1.0 && u >= 0.0 && u <= 1.0)) return false;
    const double x = px + s * dx, z = pz + s * dz;
    for (int v : {a1, a2, b1, b2}) {
      if (std::hypot(x - verts_[v].x, z - verts_[v].z) < kCrossingEndDistance) return false;
    }
    return true;
  };
  // The centroid test catches stacked triangles with the same plan-view corners, whose
  // corners lie on each other's corners and whose edges never cross.
  auto centroidInside = [&](const Triangle& outer, const Triangle& inner) {
    double cx = 0.0, cz = 0.0;
    for (int c : inner.corner) {
      cx += verts_[c].x;
      cz += verts_[c].z;
    }
    return strictlyInsideAt(outer, -1, cx / 3.0, cz / 3.0);
  };
  // One hit is enough: a centroid inside the other triangle, a corner inside the other, or two
  // edges that cross. Heights play no part, so a road and the bridge above it overlap.
  auto overlap = [&](const Triangle& a, const Triangle& b) {
    if (centroidInside(a, b) || centroidInside(b, a)) return true;
    for (int k = 0; k < 3; ++k)
      if (strictlyInside(b, a.corner[k]) || strictlyInside(a, b.corner[k])) return true;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if (edgesCross(a.corner[i], a.corner[(i + 1) % 3], b.corner[j], b.corner[(j + 1) % 3])) return true;
    return false;
  };
  for (size_t i = 0; i < rects.size(); ++i) {
    if (Stopped()) return;
    for (size_t j = i + 1; j < rects.size() && rects[j].minX < rects[i].maxX; ++j) {
      // The comparisons are strict, so rectangles that only touch are not examined further.
      if (!(rects[j].minZ < rects[i].maxZ && rects[j].maxZ > rects[i].minZ)) continue;
      Triangle& a = tris_[rects[i].tri];
      Triangle& b = tris_[rects[j].tri];
      if (overlap(a, b)) a.noReuse = b.noReuse = 1;
    }
  }
}

// Asks the system only once in kStopCheckInterval calls, which keeps it cheap inside tight loops.
// Once a stop is seen it stays set, so each later stage ends as well.
bool HatTree::Builder::Stopped() {
  if (!stopped_ && --stopCountdown_ <= 0) {
    stopCountdown_ = kStopCheckInterval;
    stopped_ = os::StopRequested();
  }
  return stopped_;
}

// True when the state matches these records exactly. Floating values are compared by their bits,
// so a NaN equals the same NaN while -0.0 and 0.0 differ. The fields are compared one by one,
// which keeps padding bytes out of it.
bool HatTree::Builder::Holds(const State& state) const {
  if (state.cornerRoot != cornerRoot_ || state.midRoot != midRoot_ || state.cornerCount != cornerCount_ ||
      state.verts.size() != verts_.size() || state.tris.size() != tris_.size()) {
    return false;
  }
  const auto bits = [](auto v) { return std::bit_cast<std::conditional_t<sizeof(v) == 8, uint64_t, uint32_t>>(v); };
  for (size_t i = 0; i < verts_.size(); ++i) {
    const Vertex& a = verts_[i];
    const Vertex& b = state.verts[i];
    if (bits(a.x) != bits(b.x) || bits(a.y) != bits(b.y) || bits(a.z) != bits(b.z) ||
        bits(a.corrected) != bits(b.corrected) || bits(a.base) != bits(b.base) || a.count != b.count ||
        a.index != b.index || a.same != b.same || !std::equal(std::begin(a.tris), std::end(a.tris), std::begin(b.tris)) ||
        !std::equal(std::begin(a.child), std::end(a.child), std::begin(b.child))) {
      return false;
    }
  }
  for (size_t i = 0; i < tris_.size(); ++i) {
    const Triangle& a = tris_[i];
    const Triangle& b = state.tris[i];
    if (!std::equal(std::begin(a.corner), std::end(a.corner), std::begin(b.corner)) ||
        !std::equal(std::begin(a.mid), std::end(a.mid), std::begin(b.mid)) || a.noReuse != b.noReuse ||
        a.selector != b.selector || a.material != b.material) {
      return false;
    }
  }
  return true;
}

// The position map is not part of a state. It is cleared and switched off, since its old entries
// would point at the wrong vertices, and later lookups walk the trees.
void HatTree::Builder::LoadState(const State& state) {
  verts_ = state.verts;
  tris_ = state.tris;
  cornerRoot_ = state.cornerRoot;
  midRoot_ = state.midRoot;
  cornerCount_ = state.cornerCount;
  positions_.clear();
  positionsKept_ = false;
}

// Mode 0 only marks overlaps, 1 smooths first, and 2 and above also refine. The overlaps come last
// because Refine replaces the triangles and their marks. False means that a stop was requested and
// the records may be half processed.
bool HatTree::Builder::Prepare(int mode) {
  if (mode >= 1 && !Stopped()) Smooth();
  if (mode >= 2 && !Stopped()) Refine();
  if (!Stopped()) MarkOverlaps();
  return !Stopped();
}

// ---------------------------------------------------------------------------- grid and tree

void HatTree::Builder::ComputeGrid(double* originX, double* inverseWidth, double* originZ,
                                   double* inverseDepth) const {
  *originX = *inverseWidth = *originZ = *inverseDepth = 0.0;
  // Without triangles all four results stay 0.
  if (tris_.empty()) return;
  double minX = 1e300, maxX = -1e300, minZ = 1e300, maxZ = -1e300;
  for (const Triangle& t : tris_) {
    for (int c : t.corner) {
      minX = std::min(minX, static_cast<double>(verts_[c].x));
      maxX = std::max(maxX, static_cast<double>(verts_[c].x));
      minZ = std::min(minZ, static_cast<double>(verts_[c].z));
      maxZ = std::max(maxZ, static_cast<double>(verts_[c].z));
    }
  }
  // The origin is the centre of the first cell, so (x - origin) * inverse rounds to the cell
  // number. With minX = 0 and a width of 10 the origin is 5, and x = 14 gives 0.9, thus cell 1. An
  // extent of zero gives an inverse of 0 and puts everything in cell 0.
  const double width = (maxX - minX) / kGridSize, depth = (maxZ - minZ) / kGridSize;
  *originX = minX + width * 0.5;
  *originZ = minZ + depth * 0.5;
  *inverseWidth = width > 0.0 ? 1.0 / width : 0.0;
  *inverseDepth = depth > 0.0 ? 1.0 / depth : 0.0;
}

namespace {

// What the recursion shares. Node 0 is the root, so free nodes begin at 1; both counters only move
// forward, and nodes and polygons are handed out in the order in which the tree is built.
struct TreeState {
  const HatTree::Builder* builder;
  const std::vector<HatTree::Builder::Triangle>* tris;
  const std::vector<HatTree::Builder::Vertex>* verts;
  std::vector<HatPoly>* polys;
  std::vector<HatNode>* nodes;
  const float* sines;
  ByteWriter* out;
  std::vector<float>* corners;
  int nextNode = 1;
  int nextPoly = 0;
};

// The projection of direction n (0..13) as the query computes it: p = s x + c z for n < 8
// (kind 0, index n), p = s x - c z for n >= 8 (kind 1, index 14 - n).
void DirectionOf(const float* sines, int n, float* s, float* c) {
  // The table read backwards serves as the cosine, which needs entries in even steps over a
  // quarter turn. Direction 9 gives k = 5, so s = sines[5] and c = -sines[2].
  const int k = n < 8 ? n : 14 - n;
  *s = sines[k];
  *c = n < 8 ? sines[7 - k] : -sines[7 - k];
}

}  // namespace

void HatTree::Builder::FillArrays(std::vector<HatPoly>& polys, std::vector<HatNode>& nodes,
                                  const float sines[8], ByteWriter* out, std::vector<float>* corners) {
  // Vertices in the corner tree's pre-order: the vertex, its four children, its chain.
  int next = 0;
  // An explicit stack keeps a deep, unbalanced tree from exhausting the call stack. The chain is
  // pushed first and the children from 3 down to 0, because the last one pushed is the first one
  // visited.
  std::vector<int> stack;
  if (cornerRoot_ != -1) stack.push_back(cornerRoot_);
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    Vertex& vx = verts_[v];
    // Replaces the number given at creation with the position in the output. WritePoly refers to
    // corners by it, so this walk must finish before the split tree is written.
    vx.index = next++;
    out->F32(vx.x);
    out->F64(vx.corrected);
    out->F32(vx.z);
    if (vx.same != -1) stack.push_back(vx.same);
    for (int k = 3; k >= 0; --k)
      if (vx.child[k] != -1) stack.push_back(vx.child[k]);
  }
  const int n = static_cast<int>(tris_.size());
  polys.assign(static_cast<size_t>(n), HatPoly());
  // Both arrays get their full size here and must not grow afterwards, because the nodes store
  // pointers into them.
  nodes.assign(static_cast<size_t>(HatTree::NodeCount(n)), HatNode());
  if (corners != nullptr) corners->assign(static_cast<size_t>(n) * 6, 0.0f);
  // With no triangles the output ends after the vertices and no node is written.
  if (n == 0) return;

  std::vector<int> items(static_cast<size_t>(n));
  std::iota(items.begin(), items.end(), 0);
  TreeState st{this, &tris_, &verts_, &polys, &nodes, sines, out, corners};

  struct Recurse {
    TreeState& st;
    // Writes the midpoint heights, the three corner numbers packed into one 64-bit word, and the
    // material. Each number has 21 bits, with corner 0 lowest, so 1, 2 and 3 become 1 + (2 << 21)
    // + (3 << 42). Numbers must stay below 2097152, because the mask cuts off higher bits.
    void WritePoly(const Triangle& t) {
      for (int k = 0; k < 3; ++k) st.out->F64((*st.verts)[t.mid[k]].corrected);
      uint64_t packed = 0;
      for (int k = 0; k < 3; ++k)
        packed |= (static_cast<uint64_t>((*st.verts)[t.corner[k]].index) & ((uint64_t{1} << 21) - 1)) << (21 * k);
      st.out->U64(packed);
      st.out->U16(t.material);
    }
    void Node(HatNode* node, int* list, int count) {
      // One or two triangles make a leaf, marked by a negative count in kind. Its polygons lie
      // next to each other, so one pointer is enough. Unlike an inner node, a leaf writes no
      // direction byte, so a reader has to look at kind first.
      if (count < 3) {
        node->kind = static_cast<int16_t>(-count);
        node->direction = -1;
        node->polys = &(*st.polys)[static_cast<size_t>(st.nextPoly)];
        st.out->F32(node->min);
        st.out->F32(node->max);
        st.out->I8(static_cast<int8_t>(node->kind));
        for (int i = 0; i < count; ++i) {
          const Triangle& t = (*st.tris)[list[i]];
          if (st.corners != nullptr) {
            for (int k = 0; k < 3; ++k) {
              const Vertex& v = (*st.verts)[t.corner[k]];
              (*st.corners)[static_cast<size_t>(st.nextPoly) * 6 + 2 * k] = v.x;
              (*st.corners)[static_cast<size_t>(st.nextPoly) * 6 + 2 * k + 1] = v.z;
            }
          }
          HatPoly& poly = (*st.polys)[static_cast<size_t>(st.nextPoly++)];
          st.builder->Patch(t, poly, true);
          poly.noReuse = t.noReuse;
          poly.materialIndex = t.material;
          WritePoly(t);
        }
        return;
      }
      // Large nodes try fewer directions to save time, and the start varies with the count. Up to
      // 10 triangles try all 14; 100 try the 7 even ones; 102 start at 102 % 4 = 2 and try 2, 6
      // and 10.
      const int step = count < 11 ? 1 : (count <= 100 ? 2 : 4);
      std::vector<float> mins(count), maxs(count), means(count);
      std::vector<int> order(count), bestOrder;
      double bestScore = 0.0;
      int bestDirection = -1, bestCut = 0;
      for (int dir = count % step; dir < 14; dir += step) {
        float s, c;
        DirectionOf(st.sines, dir, &s, &c);
        for (int i = 0; i < count; ++i) {
          const Triangle& t = (*st.tris)[list[i]];
          float lo = 0.0f, hi = 0.0f;
          for (int k = 0; k < 3; ++k) {
            const Vertex& v = (*st.verts)[t.corner[k]];
            const float p = s * v.x + c * v.z;
            lo = k == 0 ? p : std::min(lo, p);
            hi = k == 0 ? p : std::max(hi, p);
          }
          mins[i] = lo;
          maxs[i] = hi;
          means[i] = (lo + hi) * 0.5f;
        }
        std::iota(order.begin(), order.end(), 0);
        // Sorting by the middle of each range puts neighbours together. The stable sort keeps ties
        // in list order, so the same input always gives the same tree.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return means[a] < means[b]; });
        // An odd count has two balanced cuts, for example 2 and 3 of 5, and both are scored.
        for (int cut : {count / 2, (count + 1) / 2}) {
          float firstMax = -3.4e38f, secondMin = 3.4e38f, secondMax = -3.4e38f;
          for (int i = 0; i < cut; ++i) firstMax = std::max(firstMax, maxs[order[i]]);
          for (int i = cut; i < count; ++i) {
            secondMin = std::min(secondMin, mins[order[i]]);
            secondMax = std::max(secondMax, maxs[order[i]]);
          }
          // Counts the triangles of each half that reach into the range of the other, since a
          // query there may have to descend into both.
          int crossing = 0;
          for (int i = 0; i < cut; ++i) crossing += maxs[order[i]] > secondMin;
          for (int i = cut; i < count; ++i) crossing += mins[order[i]] < firstMax;
          const double divisor = static_cast<double>(secondMax) - firstMax;
          const double spread = divisor == 0.0 ? 1.0 : (static_cast<double>(firstMax) - secondMin) / divisor;
          // Lower is better. For ranges 0-2, 1-4 | 3-6, 5-8, two of the four triangles cross,
          // giving 0.5, and the overlap of 1 over 8 - 4 adds 0.25, for a score of 0.75. A gap
          // between the halves makes the second term negative.
          const double score = static_cast<double>(crossing) / count + spread;
          // The first candidate is taken whatever its score, so there is always an order to split
          // by. Equal scores keep the earlier direction.
          if (bestDirection == -1 || score < bestScore) {
            bestScore = score;
            bestDirection = dir;
            bestCut = cut;
            bestOrder.assign(order.begin(), order.end());
          }
          if (count % 2 == 0) break;  // one cut for an even count
        }
      }
      float s, c;
      DirectionOf(st.sines, bestDirection, &s, &c);
      std::vector<int> sorted(count);
      for (int i = 0; i < count; ++i) sorted[i] = list[bestOrder[i]];
      // Reorders the caller's list in place, so each half is a contiguous run that the recursion
      // can take by pointer and count.
      std::copy(sorted.begin(), sorted.end(), list);
      node->kind = static_cast<int16_t>(bestDirection < 8 ? 0 : 1);
      node->direction = static_cast<int16_t>(bestDirection < 8 ? bestDirection : 14 - bestDirection);
      node->children = &(*st.nodes)[static_cast<size_t>(st.nextNode)];
      // Both children are reserved together before the recursion, so siblings are adjacent and one
      // pointer reaches them. Advancing later would let the first subtree take the same nodes.
      st.nextNode += 2;
      const int sizes[2] = {bestCut, count - bestCut};
      int* parts[2] = {list, list + bestCut};
      for (int half = 0; half < 2; ++half) {
        // A child's range is measured along its parent's direction, not its own. It is set here,
        // before the recursion, because the child writes it out first thing; the root has no
        // parent and keeps its initial range.
        HatNode& child = node->children[half];
        float lo = 3.4e38f, hi = -3.4e38f;
        for (int i = 0; i < sizes[half]; ++i) {
          const Triangle& t = (*st.tris)[parts[half][i]];
          for (int k = 0; k < 3; ++k) {
            const Vertex& v = (*st.verts)[t.corner[k]];
            const float p = s * v.x + c * v.z;
            lo = std::min(lo, p);
            hi = std::max(hi, p);
          }
        }
        child.min = lo - kNodeMargin;
        child.max = hi + kNodeMargin;
      }
      // The node goes out ahead of its two subtrees, so the stream is in pre-order, whereas the
      // array places siblings side by side.
      st.out->F32(node->min);
      st.out->F32(node->max);
      st.out->I8(static_cast<int8_t>(node->kind));
      st.out->U8(static_cast<uint8_t>(node->direction));
      Node(&node->children[0], parts[0], sizes[0]);
      Node(&node->children[1], parts[1], sizes[1]);
    }
  };
  Recurse{st}.Node(&nodes[0], items.data(), n);
}

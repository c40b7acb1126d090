// The demo oval's trackside objects and the collision-only floor they rest on.
#include "tools/lib/demo_trackside.h"

#include <algorithm>
#include <cstdio>

#include "tools/lib/mesh_builder.h"
#include "tools/lib/track_description.h"

namespace {

using namespace demo_trackside;
using track::TrackDescription;

constexpr Vec3d kUp{0, 1, 0};
// Blend factors (source zero, destination one): the floor leaves every pixel as it was.
constexpr uint16_t kBlendZero = 1;
constexpr uint16_t kBlendOne = 2;

Vec2f Uv(double u, double v) { return {static_cast<float>(u), static_cast<float>(v)}; }

std::string Numbered(const char* prefix, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%02d", prefix, n + 1);
  return name;
}

std::string Pos(const Vec3d& p) {
  char pos[96];
  std::snprintf(pos, sizeof pos, "POS=(%.3f,%.3f,%.3f)", p.x, p.y, p.z);
  return pos;
}

// The infield edge of the paved ground at s: the innermost band's inside edge.
double PavedEdge(const TrackDescription& d, double s) {
  double edge = d.HalfWidth(s);
  for (const track::Band& b : d.Bands(s)) edge = std::max(edge, b.left);
  return edge;
}

// A box of half extents (hx, hy, hz) whose bottom face rests at y = `foot`, in a mesh
// already using a material; `along` and `across` are its horizontal axes.
void Box(MeshBuilder& m, double hx, double hy, double hz, double foot, const Vec3d& along, const Vec3d& across) {
  const Vec3d c = kUp * (foot + hy);
  const Vec3d ax = along * hx, ay = kUp * hy, az = across * hz;
  const Vec2f uv[4] = {Uv(0, 1), Uv(1, 1), Uv(1, 0), Uv(0, 0)};
  // Each face: its centre offset and its two in-plane half axes.
  const struct {
    Vec3d n, u, v;
  } faces[6] = {{ax, az, ay}, {ax * -1.0, az, ay}, {az, ax, ay}, {az * -1.0, ax, ay}, {ay, ax, az}, {ay * -1.0, ax, az}};
  for (const auto& f : faces) {
    const Vec3d o = c + f.n;
    const Vec3d p[4] = {o - f.u - f.v, o + f.u - f.v, o + f.u + f.v, o - f.u + f.v};
    m.FlatQuad(p, uv, f.n);
  }
}

}  // namespace

Vec3d DemoConePosition(int cone) {
  const TrackDescription d;
  const track::Layout& l = d.layout();
  const double L = d.Length();
  if (cone < 2) {
    // Beside the pit road's lead-in, on the grass past its inside edge.
    const double edge = l.halfWidth + l.rumbleWidth + l.apronWidth + l.pitWallWidth + l.pitRoadWidth;
    return d.GroundPoint(L - l.pitHalfLength - 70.0 + 40.0 * cone, edge + 1.2);
  }
  // On the apron of the back straight, 4 m inside the racing surface.
  return d.GroundPoint(L / 2 - 4.0 + 8.0 * (cone - 2), l.halfWidth + 4.0);
}

Vec3d DemoSignPosition() {
  const TrackDescription d;
  return d.GroundPoint(d.Length() / 2 + 40.0, PavedEdge(d, d.Length() / 2 + 40.0) + 6.0);
}

Vec3d DemoPostPosition() {
  const TrackDescription d;
  return d.GroundPoint(d.Length() / 2 - 40.0, PavedEdge(d, d.Length() / 2 - 40.0) + 6.0);
}

std::string DemoConeName(int cone) { return Numbered(kConePrefix, cone); }

std::vector<uint8_t> DemoConeMesh() {
  MeshBuilder m;
  m.Use(m.AddMaterial(SceneryMaterial("DSCONE", "", 0xFF6010)));
  const double c = kConeHalfBase;
  const Vec3d base[4] = {{-c, 0, -c}, {c, 0, -c}, {c, 0, c}, {-c, 0, c}};
  const Vec3d top{0, kConeHeight, 0};
  for (int k = 0; k < 4; ++k) {
    const Vec3d a = base[k], b = base[(k + 1) % 4];
    const Vec3d mid = (a + b) * 0.5;
    const Vec3d outward{mid.x, 0.25, mid.z};
    m.Reserve(3);
    const uint16_t i0 = m.Vertex(a, outward, Uv(0, 1));
    const uint16_t i1 = m.Vertex(b, outward, Uv(1, 1));
    const uint16_t i2 = m.Vertex(top, outward, Uv(0.5, 0));
    m.Triangle(i0, i1, i2, outward);
  }
  const Vec3d down{0, -1, 0};
  const Vec2f uv[4] = {Uv(0, 0), Uv(1, 0), Uv(1, 1), Uv(0, 1)};
  m.FlatQuad(base, uv, down);
  return m.Build();
}

std::vector<uint8_t> DemoSignMesh() {
  // A board across the track's direction on two legs, facing the cars both ways.
  const TrackDescription d;
  const double s = d.Length() / 2 + 40.0;
  const Vec3d along = d.Heading(s), across = d.Left(s);
  MeshBuilder m;
  m.Use(m.AddMaterial(SceneryMaterial("SIGNBOARD", "", 0x2040C0)));
  Box(m, 0.6, 0.35, 0.03, 0.5, across, along);
  m.Use(m.AddMaterial(SceneryMaterial("SIGNLEG", "", 0x808080)));
  for (double side : {-0.5, 0.5}) {
    const Vec3d o = across * side;
    const Vec2f uv[4] = {Uv(0, 1), Uv(1, 1), Uv(1, 0), Uv(0, 0)};
    const double w = 0.03;
    const Vec3d corners[4] = {o + (along + across) * w, o + (along - across) * w, o - (along + across) * w,
                              o - (along - across) * w};
    for (int k = 0; k < 4; ++k) {
      const Vec3d a = corners[k], b = corners[(k + 1) % 4];
      const Vec3d p[4] = {a, b, b + kUp * 0.5, a + kUp * 0.5};
      m.FlatQuad(p, uv, (a + b) * 0.5 - o);
    }
  }
  return m.Build();
}

std::vector<uint8_t> DemoPostMesh() {
  MeshBuilder m;
  m.Use(m.AddMaterial(SceneryMaterial("POST", "", 0xF0F0F0)));
  Box(m, 0.05, 0.5, 0.05, 0.0, Vec3d{1, 0, 0}, Vec3d{0, 0, 1});
  return m.Build();
}

void DemoFloorPieceRange(int piece, double* from, double* to) {
  const double L = TrackDescription().Length();
  *from = L * piece / kFloorPieces;
  *to = L * (piece + 1) / kFloorPieces;
}

std::string DemoFloorPieceName(int piece) { return Numbered(kFloorPrefix, piece); }
std::string DemoFloorPieceMesh(int piece) { return DemoFloorPieceName(piece) + ".MTS"; }

std::vector<uint8_t> DemoFloorPieceMeshBytes(int piece) {
  const TrackDescription d;
  double from = 0.0, to = 0.0;
  DemoFloorPieceRange(piece, &from, &to);
  // The drawn track's rows with the piece's ends, so that the floor lies on the drawn faces.
  std::vector<double> rows = d.Rows(track::kStraightRowStep, track::kTurnRowStep);
  rows.push_back(d.Length());
  std::vector<double> own = {from};
  for (double s : rows) {
    if (s > from && s < to) own.push_back(s);
  }
  own.push_back(to);

  MeshBuilder m(mesh_flags::kCollisionTarget);
  MaterialDesc paved = SceneryMaterial("DRYAPRONFLOOR", "", 0x000000, kFloorMaterialFlag);
  MaterialDesc grass = SceneryMaterial("GRASSFLOOR", "", 0x000000, kFloorMaterialFlag);
  for (MaterialDesc* desc : {&paved, &grass}) {
    desc->blendSource = kBlendZero;
    desc->blendDestination = kBlendOne;
  }
  const int pavedMaterial = m.AddMaterial(paved);
  const int grassMaterial = m.AddMaterial(grass);

  // The banked racing surface: three vertices a row, as the drawn mesh has them.
  m.Use(pavedMaterial);
  m.Reserve(static_cast<int>(own.size()) * 3);
  uint16_t first = 0;
  for (size_t k = 0; k < own.size(); ++k) {
    const double s = d.Wrap(own[k]), hw = d.HalfWidth(s);
    for (double t : {-hw, 0.0, hw}) {
      const uint16_t v = m.Vertex(d.SurfacePoint(s, t), d.SurfaceNormal(s), Uv(0, 0));
      if (k == 0 && t == -hw) first = v;
    }
  }
  for (size_t k = 0; k + 1 < own.size(); ++k) {
    const uint16_t a = static_cast<uint16_t>(first + 3 * k), b = static_cast<uint16_t>(a + 3);
    const Vec3d n = d.SurfaceNormal(d.Wrap(own[k]));
    for (uint16_t j = 0; j < 2; ++j) m.Quad(a + j, b + j, b + j + 1, a + j + 1, n);
  }
  // The flat ground inside it (rumble strip, apron, pit road or its lead) and a strip of grass.
  const Vec2f uv[4] = {Uv(0, 0), Uv(0, 0), Uv(0, 0), Uv(0, 0)};
  for (size_t k = 0; k + 1 < own.size(); ++k) {
    const double s0 = d.Wrap(own[k]), s1 = d.Wrap(own[k + 1]);
    const double edge = std::max(PavedEdge(d, s0), PavedEdge(d, s1));
    m.Use(pavedMaterial);
    const Vec3d p[4] = {d.GroundPoint(s0, d.HalfWidth(s0)), d.GroundPoint(s1, d.HalfWidth(s1)), d.GroundPoint(s1, edge),
                        d.GroundPoint(s0, edge)};
    m.FlatQuad(p, uv, kUp);
    m.Use(grassMaterial);
    const Vec3d g[4] = {d.GroundPoint(s0, edge), d.GroundPoint(s1, edge), d.GroundPoint(s1, edge + kFloorGrassWidth),
                        d.GroundPoint(s0, edge + kFloorGrassWidth)};
    m.FlatQuad(g, uv, kUp);
  }
  return m.Build();
}

std::vector<DemoTracksideInstance> DemoTracksideInstances() {
  std::vector<DemoTracksideInstance> out;
  for (int n = 0; n < kCones; ++n) {
    out.push_back({DemoConeName(n), {"MOVEABLE=TRUE", std::string("MESHFILE=") + kConeMesh, Pos(DemoConePosition(n))}});
  }
  out.push_back({kSignInstance, {"MOVEABLE=TRUE", std::string("MESHFILE=") + kSignMesh, Pos(DemoSignPosition())}});
  out.push_back({kPostInstance, {"MOVEABLE=TRUE", std::string("MESHFILE=") + kPostMesh, Pos(DemoPostPosition())}});
  for (int n = 0; n < kFloorPieces; ++n) {
    out.push_back({DemoFloorPieceName(n), {"MESHFILE=" + DemoFloorPieceMesh(n), "COLLTARGET=TRUE"}});
  }
  return out;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoTracksideMeshes() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out = {
      {kConeMesh, DemoConeMesh()}, {kSignMesh, DemoSignMesh()}, {kPostMesh, DemoPostMesh()}};
  for (int n = 0; n < kFloorPieces; ++n) out.emplace_back(DemoFloorPieceMesh(n), DemoFloorPieceMeshBytes(n));
  return out;
}

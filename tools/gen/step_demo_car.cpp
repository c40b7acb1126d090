// The demo stock car's meshes: a body lofted through cross-sections (lower body and
// cabin) wearing the car's livery, and four wheels, each centred on its hub with the hub's
// position stored as the mesh's placement. Body axes: nose to -z, right to -x, up +y, the
// origin on the ground midway between the axles (docs/conventions-3d.md).
#include <cmath>
#include <string>
#include <vector>

#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_car.h"
#include "tools/lib/demo_car_graphics.h"
#include "tools/lib/demo_display_icons.h"
#include "tools/lib/mas_writer.h"
#include "tools/lib/mesh_builder.h"

namespace {

using namespace demo_car;

// One cross-section of a lofted part: a rectangle at distance z.
struct Station {
  double z, halfWidth, bottom, top;
};

Vec3d Corner(const Station& s, int i) {
  // Corners around the section: bottom left, bottom right, top right, top left (left is +x).
  const double x = (i == 0 || i == 3) ? s.halfWidth : -s.halfWidth;
  const double y = i < 2 ? s.bottom : s.top;
  return {x, y, s.z};
}

Vec2f LiveryUv(const Vec3d& p, int face) {
  // The livery picture: left side on its upper half, right side on the lower half, the
  // top across the whole picture.
  const float u = static_cast<float>((p.z + kLength / 2) / kLength);
  const float h = static_cast<float>((p.y - kBodyBottom) / (kRoofHeight - kBodyBottom));
  if (face == 0) return {u, 0.5f - 0.5f * h};
  if (face == 1) return {1.0f - u, 1.0f - 0.5f * h};
  return {u, static_cast<float>(0.5 + p.x / kWidth)};
}

// Lofts a part through its stations: sides, top and bottom between each pair of stations,
// caps at both ends. `topMaterial` (when not -1) dresses the top faces.
void Loft(MeshBuilder& m, const std::vector<Station>& stations, int material, int topMaterial) {
  for (size_t k = 0; k + 1 < stations.size(); ++k) {
    const Station& a = stations[k];
    const Station& b = stations[k + 1];
    const Vec3d inside{0, 0.5 * (a.bottom + a.top + b.bottom + b.top) / 2, 0.5 * (a.z + b.z)};
    // Faces: left side (corners 0, 3), right side (1, 2), top (2, 3), bottom (0, 1).
    const int faces[4][2] = {{0, 3}, {1, 2}, {3, 2}, {0, 1}};
    for (int f = 0; f < 4; ++f) {
      const Vec3d p[4] = {Corner(a, faces[f][0]), Corner(b, faces[f][0]), Corner(b, faces[f][1]),
                          Corner(a, faces[f][1])};
      const Vec3d centre = (p[0] + p[1] + p[2] + p[3]) * 0.25;
      Vec3d n = Normalized(Cross(p[1] - p[0], p[3] - p[0]));
      if (Dot(n, centre - inside) < 0) n = -n;
      m.Use(f == 2 && topMaterial >= 0 ? topMaterial : material);
      const Vec2f uv[4] = {LiveryUv(p[0], f), LiveryUv(p[1], f), LiveryUv(p[2], f), LiveryUv(p[3], f)};
      m.FlatQuad(p, uv, n);
    }
  }
  m.Use(material);
  for (const Station* s : {&stations.front(), &stations.back()}) {
    const Vec3d p[4] = {Corner(*s, 0), Corner(*s, 1), Corner(*s, 2), Corner(*s, 3)};
    const Vec2f uv[4] = {LiveryUv(p[0], 2), LiveryUv(p[1], 2), LiveryUv(p[2], 2), LiveryUv(p[3], 2)};
    m.FlatQuad(p, uv, Vec3d{0, 0, s == &stations.front() ? -1.0 : 1.0});
  }
}

std::vector<uint8_t> BodyMesh() {
  MeshBuilder m;
  const int body = m.AddMaterial(SceneryMaterial(kBodyMaterial, kLiveryTexture, 0xFFFFFF, material_flags::kPerInstance));
  const int glass = m.AddMaterial(SceneryMaterial(kGlassMaterial, "", 0x202830));
  const double half = kLength / 2, w = kWidth / 2;
  // Lower body from the nose (-z) to the tail.
  const std::vector<Station> lower = {{-half, w - 0.12, kBodyBottom + 0.08, 0.58},
                                      {-half + 0.35, w, kBodyBottom, 0.76},
                                      {half - 0.25, w, kBodyBottom, 0.82},
                                      {half, w - 0.04, kBodyBottom + 0.05, 0.80}};
  Loft(m, lower, body, -1);
  // The cabin on top: windscreen, roof, rear window.
  const std::vector<Station> cabin = {{-0.75, w - 0.15, 0.76, 0.78},
                                      {0.05, w - 0.23, 0.77, kRoofHeight},
                                      {1.15, w - 0.23, 0.79, kRoofHeight},
                                      {1.95, w - 0.15, 0.81, 0.82}};
  Loft(m, cabin, glass, body);
  return m.Build();
}

std::vector<uint8_t> WheelMesh(const Wheel& wheel) {
  MeshBuilder m;
  const int tyre = m.AddMaterial(SceneryMaterial(kTyreMaterial, "", 0x181818));
  const int rim = m.AddMaterial(SceneryMaterial(kRimMaterial, "", 0xB0B0B8, material_flags::kPerInstance));
  constexpr int kSegments = 20;
  const double half = kWheelWidth / 2;
  // The outer face is the one away from the car's centre line.
  const double outer = wheel.hub.x > 0 ? half : -half;
  auto ring = [&](double x, int k) {
    const double a = 2 * kPiD * k / kSegments;
    return Vec3d{x, kWheelRadius * std::cos(a), kWheelRadius * std::sin(a)};
  };
  m.Use(tyre);
  for (int k = 0; k < kSegments; ++k) {
    const Vec3d p[4] = {ring(-half, k), ring(-half, k + 1), ring(half, k + 1), ring(half, k)};
    const Vec2f uv[4] = {Vec2f(0, 0), Vec2f(0, 1), Vec2f(1, 1), Vec2f(1, 0)};
    const double a = 2 * kPiD * (k + 0.5) / kSegments;
    m.FlatQuad(p, uv, Vec3d{0, std::cos(a), std::sin(a)});
  }
  for (double x : {outer, -outer}) {
    m.Use(x == outer ? rim : tyre);
    m.Reserve(kSegments + 1);
    const Vec3d normal{x, 0, 0};
    const uint16_t hub = m.Vertex({x, 0, 0}, normal, Vec2f(0.5f, 0.5f));
    for (int k = 0; k < kSegments; ++k) {
      const Vec3d p = ring(x, k);
      m.Vertex(p, normal, Vec2f(static_cast<float>(0.5 + 0.5 * p.y / kWheelRadius), static_cast<float>(0.5 + 0.5 * p.z / kWheelRadius)));
    }
    for (int k = 0; k < kSegments; ++k)
      m.Triangle(hub, static_cast<uint16_t>(hub + 1 + k), static_cast<uint16_t>(hub + 1 + (k + 1) % kSegments), normal);
  }
  m.Mesh().position = {static_cast<float>(wheel.hub.x), static_cast<float>(wheel.hub.y), static_cast<float>(wheel.hub.z)};
  return m.Build();
}

bool WriteDemoCar(GenContext& ctx) {
  MasWriter archive;
  archive.AddCompressed(kBodyMesh, BodyMesh());
  for (const Wheel& w : Wheels()) archive.AddCompressed(w.mesh, WheelMesh(w));
  // The parts the car's graphics template names (tires, spindles, suspension, lights...)
  // and the pictures of their flip books.
  for (auto& [name, bytes] : demo_car_graphics::PartFiles()) archive.AddCompressed(name, bytes);
  // The cockpit gauges' needle.
  archive.AddCompressed("NEEDLE_COCKPIT.TGA", EncodeDisplayIcon(PaintCockpitNeedle()));
  return GenMakeDirs(ctx.Path("Vehicles/Stock")) && archive.WriteFile(ctx.Path(kArchive));
}

}  // namespace

VORTREK_GEN_STEP("demo_car", 51, WriteDemoCar);

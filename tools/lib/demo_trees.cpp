// The infield trees of the demo oval.
#include "tools/lib/demo_trees.h"

#include <cstdio>

#include "tools/lib/mesh_builder.h"

namespace {

using namespace demo_trees;

constexpr double kTrunkHalfWidth = 0.15;
constexpr double kCrownBottom = 2.0;
constexpr double kCrownHalfWidth = 2.0;
constexpr uint32_t kTrunkColour = 0xFF604020;
constexpr uint32_t kCrownColour = 0xFF206018;

Vec2f Uv(double u, double v) { return {static_cast<float>(u), static_cast<float>(v)}; }

}  // namespace

std::vector<uint8_t> DemoTreeMesh() {
  MeshBuilder m;
  const int trunk = m.AddMaterial(SceneryMaterial("TREETRUNK", "", 0x604020));
  const int crown = m.AddMaterial(SceneryMaterial("TREECROWN", "", 0x206018));
  const Vec2f sideUv[4] = {Uv(0, 1), Uv(1, 1), Uv(1, 0), Uv(0, 0)};

  // The trunk: four sides of a square column.
  m.Use(trunk);
  m.SquareColumn(kTrunkHalfWidth, kTrunkHeight, sideUv, kTrunkColour);

  // The crown: a four-sided pyramid over a square base.
  m.Use(crown);
  const double c = kCrownHalfWidth;
  const Vec3d base[4] = {{-c, kCrownBottom, -c}, {c, kCrownBottom, -c}, {c, kCrownBottom, c}, {-c, kCrownBottom, c}};
  const Vec3d top{0, kCrownTop, 0};
  for (int k = 0; k < 4; ++k) {
    const Vec3d a = base[k], b = base[(k + 1) % 4];
    const Vec3d mid = (a + b) * 0.5;
    const Vec3d outward{mid.x, 0.3, mid.z};
    m.Reserve(3);
    const uint16_t i0 = m.Vertex(a, outward, Uv(0, 1), kCrownColour);
    const uint16_t i1 = m.Vertex(b, outward, Uv(1, 1), kCrownColour);
    const uint16_t i2 = m.Vertex(top, outward, Uv(0.5, 0), kCrownColour);
    m.Triangle(i0, i1, i2, outward);
  }
  m.Reserve(4);
  const Vec3d down{0, -1, 0};
  const uint16_t b0 = m.Vertex(base[0], down, Uv(0, 0), kCrownColour);
  const uint16_t b1 = m.Vertex(base[1], down, Uv(1, 0), kCrownColour);
  const uint16_t b2 = m.Vertex(base[2], down, Uv(1, 1), kCrownColour);
  const uint16_t b3 = m.Vertex(base[3], down, Uv(0, 1), kCrownColour);
  m.Quad(b0, b1, b2, b3, down);
  return m.Build();
}

// The infield lies between the straights (z = -125 and +125 less the surfaces and the pit
// road on the front one); the trees stand well inside it.
std::vector<Vec3d> DemoTreePositions() {
  return {{-90.0, 0.0, 30.0}, {-45.0, 0.0, -10.0}, {0.0, 0.0, 45.0}, {45.0, 0.0, 0.0}, {90.0, 0.0, 25.0}};
}

std::string DemoTreeInstanceName(int n) {
  char name[24];
  std::snprintf(name, sizeof name, "%s%02d", kInstancePrefix, n + 1);
  return name;
}

std::vector<std::string> DemoTreeInstanceKeys(int n) {
  const Vec3d p = DemoTreePositions()[static_cast<size_t>(n)];
  char pos[96];
  std::snprintf(pos, sizeof pos, "POS=(%.3f,%.3f,%.3f)", p.x, p.y, p.z);
  return {"MOVEABLE=TRUE", std::string("MESHFILE=") + kMesh, pos};
}

// The demo cars' graphics templates and the collision hull they share.
#include "tools/lib/demo_car_graphics.h"

#include "tools/lib/demo_car.h"
#include "tools/lib/mesh_builder.h"

namespace demo_car_graphics {

namespace {

// One mesh line per detail level: the demo has one mesh of each part, so every level names
// the same one.
std::string DetailLines(const std::string& indent, const std::string& mesh) {
  std::string s;
  for (const char* level : {"LOW", "MED", "HIGH", "MAX"}) s += indent + "<" + level + ">MESHFILE=<TEAMDIR>" + mesh + "\n";
  return s;
}

}  // namespace

std::string TemplateText(const char* archive) {
  using namespace demo_car;
  std::string s;
  s += "// A demo car's graphics: one root instance per slot. Lines that start with a detail\n";
  s += "// token are kept at that detail level only, <DASHHIGH> lines for the player's car and\n";
  s += "// <DASHLOW> lines for the others, <SPIN> lines in the car viewer only.\n";
  s += "SEARCHPATH=<TEAMDIR>\n";
  s += std::string("MASFILE=<TEAMDIR>") + archive + "\n\n";
  s += "INSTANCE=SLOT<ID>\n{\n";
  s += "  MOVEABLE=TRUE\n";
  s += "  // The collision hull comes first; it is never drawn.\n";
  s += std::string("  MESHFILE=<VEHDIR>") + kHullMesh + "\n";
  s += "  COLLTARGET=TRUE\n";
  s += std::string("  INSTANCE=") + kBodyInstance + "\n  {\n";
  s += "    MOVEABLE=TRUE\n";
  s += DetailLines("    ", kBodyMesh);
  s += std::string("    <SPIN>MESHFILE=<TEAMDIR>") + kBodyMesh + "\n";
  s += "    // Other cars fade out at a distance; the player's car never does.\n";
  s += "    <DASHLOW>LODOUT=(600.0)\n";
  s += "    <DASHHIGH>LODOUT=(5000.0)\n";
  s += "  }\n";
  const std::vector<Wheel> wheels = Wheels();
  for (size_t i = 0; i < wheels.size(); ++i) {
    s += std::string("  INSTANCE=") + kWheelInstances[i] + "\n  {\n";
    s += "    MOVEABLE=TRUE\n";
    s += std::string("    <NOTSPIN>MESHFILE=<TEAMDIR>") + wheels[i].mesh + "\n";
    s += std::string("    <SPIN>MESHFILE=<TEAMDIR>") + wheels[i].mesh + "\n";
    s += "  }\n";
  }
  s += "}\n";
  return s;
}

std::vector<uint8_t> HullMesh() {
  using namespace demo_car;
  MeshBuilder m;
  m.Use(m.AddMaterial(SceneryMaterial(kHullMaterial, "", 0x808080)));
  const double x = kWidth / 2, z = kLength / 2, y0 = kBodyBottom, y1 = kRoofHeight;
  // Corner k: bit 0 picks +x, bit 1 +y, bit 2 +z.
  auto corner = [&](int k) { return Vec3d{(k & 1) ? x : -x, (k & 2) ? y1 : y0, (k & 4) ? z : -z}; };
  const int faces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
  const Vec3d normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  const Vec2f uv[4] = {Vec2f(0, 0), Vec2f(0, 1), Vec2f(1, 1), Vec2f(1, 0)};
  for (int f = 0; f < 6; ++f) {
    const Vec3d p[4] = {corner(faces[f][0]), corner(faces[f][1]), corner(faces[f][2]), corner(faces[f][3])};
    m.FlatQuad(p, uv, normals[f]);
  }
  // Never drawn at any distance: it is there to be hit.
  m.Mesh().lodIn = 0.0f;
  m.Mesh().lodOut = 0.0f;
  return m.Build();
}

}  // namespace demo_car_graphics

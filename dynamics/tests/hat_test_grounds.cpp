// Grounds for the height-tree tests.
#include "dynamics/tests/hat_test_grounds.h"

#include <cstdio>

#include "engine/util/data_file.h"
#include "tools/lib/demo_hat_ground.h"

namespace hat_test {

// Supplies the height-tree tests with materials, triangles and raw file bytes. Plane passes its
// cells through Up, so its triangles face upward whatever the corner order, and the material
// number they carry is the order in which SmallTable adds its entries. The demo grounds come from
// readers pointed at VORTREK_DEMO_DIR.
TerrainMaterialTable SmallTable() {
  TerrainMaterialTable table;
  TerrainMaterial road;
  road.prefixes = "ROAD";
  road.dryGrip = 1.0f;
  table.Add(road);
  TerrainMaterial grass;
  grass.prefixes = "GRASS";
  grass.dryGrip = 0.6f;
  table.Add(grass);
  TerrainMaterial wall;
  wall.prefixes = "WALL";
  table.Add(wall);
  return table;
}

HatInputTriangle Up(Vec3d a, Vec3d b, Vec3d c, int material) {
  // Shows from above when (c - a) x (b - a) points up.
  HatInputTriangle t;
  // For a = (0, 0, 0), b = (10, 0, 0), c = (0, 0, 10) the y part is 100 and the order stays; with
  // b and c exchanged it is -100 and they are swapped back.
  if (Cross(c - a, b - a).y < 0) std::swap(b, c);
  t.corners[0] = a;
  t.corners[1] = b;
  t.corners[2] = c;
  t.material = material;
  return t;
}

std::vector<HatInputTriangle> Plane(double x0, double z0, int n, double cell, double y0, double sx, double sz,
                                    int material) {
  auto at = [&](int i, int k) {
    const double x = x0 + i * cell, z = z0 + k * cell;
    return Vec3d{x, y0 + sx * x + sz * z, z};
  };
  std::vector<HatInputTriangle> out;
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < n; ++k) {
      // Both triangles of a cell share the diagonal from (i, k) to (i + 1, k + 1); n = 10 gives
      // 200 triangles.
      out.push_back(Up(at(i, k), at(i + 1, k), at(i + 1, k + 1), material));
      out.push_back(Up(at(i, k), at(i + 1, k + 1), at(i, k + 1), material));
    }
  }
  return out;
}

bool DemoOval(std::vector<HatInputTriangle>* triangles, TerrainMaterialTable* table) {
  return track::ReadDemoHatGround(VORTREK_DEMO_DIR, triangles, table);
}

bool DemoRacingTriangles(std::vector<std::array<Vec3d, 3>>* out) {
  return track::ReadDemoRacingTriangles(VORTREK_DEMO_DIR, out);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  DataFile f;
  // A file that cannot be opened gives the same empty result as an empty file.
  if (!f.OpenRead(path.c_str(), false)) return bytes;
  uint8_t chunk[65536];
  for (size_t n; (n = f.Read(chunk, sizeof(chunk))) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  f.Close();
  return bytes;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose runs first so that the file is closed even after a short write, and its own failure
  // counts too.
  return std::fclose(f) == 0 && ok;
}

}  // namespace hat_test

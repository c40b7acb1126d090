// Grounds for the height-tree tests: flat, sloped and bridged triangle lists, a small
// material table, and the demo oval's drivable meshes as a triangle list.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dynamics/hat_tree.h"
#include "presentation/specialfx.h"

namespace hat_test {

// Materials: 0 "ROAD" (grip 1), 1 "GRASS" (0.6), 2 "WALL" (grip 0).
TerrainMaterialTable SmallTable();

// A square of n x n cells of `cell` metres from (x0, z0), two triangles a cell, wound to
// show from above, on the plane y = y0 + sx x + sz z.
std::vector<HatInputTriangle> Plane(double x0, double z0, int n, double cell, double y0, double sx = 0.0,
                                    double sz = 0.0, int material = 0);
// One triangle wound to show from above.
HatInputTriangle Up(Vec3d a, Vec3d b, Vec3d c, int material = 0);

// The demo oval's HAT-target meshes (racing surface, apron, pit road, grass) with the
// generated terrain.ini's table. False when the demo installation cannot be read.
bool DemoOval(std::vector<HatInputTriangle>* triangles, TerrainMaterialTable* table);
// The racing-surface triangles of the demo oval's surface mesh (world corners).
bool DemoRacingTriangles(std::vector<std::array<Vec3d, 3>>* out);

std::vector<uint8_t> ReadFileBytes(const std::string& path);  // inflated when gzip
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace hat_test

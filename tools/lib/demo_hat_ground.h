// The demo oval's drivable ground as the height tree's builder takes it: the triangles of
// its HAT-target meshes with their terrain-material indices, read back from the generated
// installation through the engine's readers (tests and benchmarks build trees from it).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "dynamics/hat_tree.h"
#include "engine/math/math_types.h"
#include "presentation/specialfx.h"

namespace track {

// The racing surface and grass meshes of the archive under `installation`, with the table
// of the generated terrain.ini. False when the archive or a mesh cannot be read.
bool ReadDemoHatGround(const std::string& installation, std::vector<HatInputTriangle>* triangles,
                       TerrainMaterialTable* table);
// World corners of the racing-surface triangles of the surface mesh.
bool ReadDemoRacingTriangles(const std::string& installation, std::vector<std::array<Vec3d, 3>>* out);

}  // namespace track

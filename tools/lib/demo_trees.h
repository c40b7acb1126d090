// The demo oval's infield trees: a trunk and a crown in one mesh, placed a few times as
// swaying "LPTREE" instances (moving, so the effects sway their vertices).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/math_types.h"

namespace demo_trees {
inline constexpr char kMesh[] = "LPTREE.MTS";
inline constexpr char kInstancePrefix[] = "LPTREE";
inline constexpr double kTrunkHeight = 3.0;
inline constexpr double kCrownTop = 9.0;
}  // namespace demo_trees

// The tree in its own coordinates: its foot at the origin, growing along +y.
std::vector<uint8_t> DemoTreeMesh();
// Where the trees stand on the infield.
std::vector<Vec3d> DemoTreePositions();
// The keys of tree n's INSTANCE block ("LPTREE01" ...): moving, the mesh, the placement.
std::string DemoTreeInstanceName(int n);
std::vector<std::string> DemoTreeInstanceKeys(int n);

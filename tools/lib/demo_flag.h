// The demo oval's start-line flag: a pole with a cloth that swings in the wind, as a mesh
// with two nodes ("POLE", "CLOTH") and a looping node animation, placed beyond the outer
// wall at the start line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/math_types.h"

namespace demo_flag {
inline constexpr char kMesh[] = "FLAGPOLE.MTS";
inline constexpr char kAnimation[] = "FLAGWAVE.ANM";
inline constexpr char kAnimationName[] = "FLAGWAVE";  // the name inside the file
inline constexpr char kInstance[] = "STARTFLAG";
inline constexpr char kPoleNode[] = "POLE";
inline constexpr char kClothNode[] = "CLOTH";
inline constexpr float kFrameRate = 10.0f;
inline constexpr int kKeys = 20;               // a two-second swing
inline constexpr double kPoleHeight = 8.0;     // metres above the pole's foot
inline constexpr double kSwingRadians = 0.35;  // the cloth's largest turn about the pole
}  // namespace demo_flag

// The mesh, in the flag's own coordinates (the pole's foot at the origin, the pole along
// +y, the cloth hanging from the top along +x); each vertex names its node in the low byte
// of its colour.
std::vector<uint8_t> DemoFlagMesh();
// The animation: the pole still, the cloth turning to and fro about the pole's axis.
std::vector<uint8_t> DemoFlagAnimation();
// Where the flag stands: 3 m beyond the back of the outer wall at the start line.
Vec3d DemoFlagPosition();
// The keys of the flag's INSTANCE block in the scene file: the mesh, the animation started
// at once, and the placement.
std::vector<std::string> DemoFlagInstanceKeys();

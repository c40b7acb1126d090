// The demo oval's 43 pit stalls: for each a pit box painted on the ground ("PBOXnn") and a
// lollipop board on a pole ("PLPOPnn"), each with a material of its own name so that the
// pit manager can dress one stall without the others. Stalls 0-9 lie beside the race cars'
// pit spots; stalls 10-42, which a field of at most ten cars never dresses, stand in a
// compact row on the infield beyond the pit road, out of the cars' way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/math_types.h"
#include "tools/lib/image_writer.h"

namespace demo_pit_stalls {
inline constexpr int kStalls = 43;
inline constexpr int kBesideSpots = 10;  // stalls placed at the race cars' pit spots
inline constexpr char kBoxPrefix[] = "PBOX";
inline constexpr char kBoardPrefix[] = "PLPOP";
// The scene's own texture of every stall object (in the track's folder), which a stall
// keeps when none of its car's pictures loads.
inline constexpr char kSceneTexture[] = "PITSTALL.BMP";
// The default pictures in the data folder.
inline constexpr char kDefaultBox[] = "PBOX00.bmp";
inline constexpr char kDefaultBoard[] = "PLPOP00.bmp";
// The one demo car with pictures of its own beside its paint scheme.
inline constexpr char kOwnPicturesCar[] = "Car24";
inline constexpr double kBoxLength = 5.0;  // along the pit road
inline constexpr double kBoxWidth = 2.6;
inline constexpr double kBoardBeyond = 3.0;  // the board's pole, inward of the box's centre
inline constexpr double kPoleHeight = 2.4;
}  // namespace demo_pit_stalls

// "PBOX01" .. "PBOX43" and "PLPOP01" .. "PLPOP43" for stall 0 .. 42.
std::string DemoStallName(const char* prefix, int stall);
// The mesh files of a stall's objects ("PBOX01.MTS" ...).
std::string DemoStallMeshFile(const char* prefix, int stall);
// Where stall n's box centre and its board's pole stand (world coordinates on the ground).
Vec3d DemoStallBoxPosition(int stall);
Vec3d DemoStallBoardPosition(int stall);
// The meshes, in the objects' own coordinates (placed with POS in the scene file).
std::vector<uint8_t> DemoStallBoxMesh(int stall);
std::vector<uint8_t> DemoStallBoardMesh(int stall);
// The INSTANCE block keys of an object.
std::vector<std::string> DemoStallInstanceKeys(const char* prefix, int stall);
// Pictures: the scene's plain texture, the defaults and the one car's own.
ArgbPicture DemoStallPicture(const char* prefix, uint32_t colour);

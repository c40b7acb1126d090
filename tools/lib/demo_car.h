// The demo stock car's shape and files: its size, where its wheels sit and the names of
// its meshes and materials, shared by the generator and the tests (and later the car's
// graphics and physics files). Body axes: nose to -z, right to -x, up +y; the origin is on
// the ground midway between the axles.
#pragma once

#include <vector>

#include "engine/math/math_types.h"

namespace demo_car {

inline constexpr double kLength = 5.1;
inline constexpr double kWidth = 1.9;
inline constexpr double kRoofHeight = 1.30;
// The setup's default ride heights (the floor's height over the ground at each axle). The
// meshes' floor stands at the front ride height with the wheels on the ground, so the car
// frame's floor is the same for the meshes, the multibody model and both car models.
inline constexpr double kFrontRideHeight = 0.11;
inline constexpr double kRearRideHeight = 0.14;
inline constexpr double kBodyBottom = kFrontRideHeight;
inline constexpr double kWheelbase = 2.8;
inline constexpr double kTrack = 1.62;  // between the wheels' centre planes
inline constexpr double kWheelRadius = 0.33;
inline constexpr double kWheelWidth = 0.28;

inline constexpr char kArchive[] = "Vehicles/Stock/STOCKCAR.MAS";
inline constexpr char kBodyMesh[] = "STOCKBODY.MTS";
// The paint materials take the car's paint scheme: the body and the rims here, the
// driver's in demo_car_graphics.h.
inline constexpr char kBodyMaterial[] = "PCCARBODY";
inline constexpr char kGlassMaterial[] = "STOCKGLASS";
inline constexpr char kTyreMaterial[] = "STOCKTYRE";
inline constexpr char kRimMaterial[] = "PCRIMS";
inline constexpr char kLiveryTexture[] = "STOCK.PNG";

struct Wheel {
  const char* mesh;
  Vec3d hub;  // body coordinates
};

// Left front, right front, left rear, right rear (left is +x, the front -z).
inline std::vector<Wheel> Wheels() {
  const double x = kTrack / 2, z = kWheelbase / 2;
  return {{"STOCKWHEELLF.MTS", {x, kWheelRadius, -z}},
          {"STOCKWHEELRF.MTS", {-x, kWheelRadius, -z}},
          {"STOCKWHEELLR.MTS", {x, kWheelRadius, z}},
          {"STOCKWHEELRR.MTS", {-x, kWheelRadius, z}}};
}

// The driver's eye point in body coordinates: the driver sits on the left.
inline constexpr Vec3d kEyePoint{0.37, 1.05, 0.15};

}  // namespace demo_car

// Shared fixture of the simplified-model tests: the demo tyre brand, a flat (or sloped)
// ground in the height tree, and cars built from the demo stock car's files.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dynamics/hat_tree.h"
#include "dynamics/tire_manager.h"
#include "presentation/specialfx.h"
#include "tools/lib/demo_car_physics.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_description.h"

namespace simple_car {

// A square ground of n x n cells of `cell` metres centred on the origin, on the plane
// y = slope x z.
inline std::vector<HatInputTriangle> Ground(int n, double cell, double slope = 0.0) {
  const double x0 = -n * cell / 2, z0 = -n * cell / 2;
  auto at = [&](int i, int k) {
    const double x = x0 + i * cell, z = z0 + k * cell;
    return Vec3d{x, slope * z, z};
  };
  auto up = [](Vec3d a, Vec3d b, Vec3d c) {
    HatInputTriangle t;
    if (Cross(c - a, b - a).y < 0) std::swap(b, c);
    t.corners[0] = a;
    t.corners[1] = b;
    t.corners[2] = c;
    return t;
  };
  std::vector<HatInputTriangle> out;
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < n; ++k) {
      out.push_back(up(at(i, k), at(i + 1, k), at(i + 1, k + 1)));
      out.push_back(up(at(i, k), at(i + 1, k + 1), at(i, k + 1)));
    }
  }
  return out;
}

// The ground tree keeps pointers to its polygons' materials: the table lives as long as the
// tests do.
inline const TerrainMaterialTable& RoadTable() {
  static const TerrainMaterialTable table = [] {
    TerrainMaterialTable t;
    TerrainMaterial road;
    road.prefixes = "ROAD";
    road.dryGrip = 1.0f;
    t.Add(road);
    return t;
  }();
  return table;
}

inline std::string DemoFile(const char* name) {
  return std::string(VORTREK_DEMO_DIR) + "/" + demo_car_physics::kFolder + name;
}

// The demo car's description and its own default setup.
inline void LoadDemo(VehicleDescription* d, VehicleSetup* s) {
  ASSERT_EQ(d->Load(DemoFile(demo_car_physics::kHdvFile).c_str(), *s, VehicleDescription::kVehicleFile), 0);
}

}  // namespace simple_car

class SimpleCarTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GetTireManager().LoadFrom(std::string(VORTREK_DEMO_DIR) + "/Season04/Vehicles/"); }
  static void TearDownTestSuite() { GetTireManager().FreeAll(); }
  void SetUp() override { Flat(); }
  void TearDown() override { GetHatTree().Clear(); }

  static void Flat(double slope = 0.0) {
    GetHatTree().BuildFromList(0, simple_car::Ground(8, 10.0, slope), simple_car::RoadTable());
  }

  // A car in mode 1 set up from the demo files (or the given pair).
  static void Build(Vehicle& car) {
    VehicleDescription d;
    VehicleSetup s;
    simple_car::LoadDemo(&d, &s);
    Build(car, d, s);
  }
  static void Build(Vehicle& car, const VehicleDescription& d, const VehicleSetup& s) {
    car.SetControlMode(kModeSimplified, 0);
    car.SetupFrom(d, s);
  }

  // Height of the car's floor above the ground under wheel w, for the flat ground y = 0.
  static float FloorAbove(const Vehicle& car, int w, float floorBody) {
    Vec3f p = car.GetWheel(w).attachment;
    p.y = floorBody;
    return (car.GetOrientation() * p + car.GetPosition()).y;
  }

  // Steps the car by whole field ticks from time t.
  static void Run(Vehicle& car, double seconds, double* t) {
    const int ticks = static_cast<int>(seconds * 40.0 + 0.5);
    for (int i = 0; i < ticks; ++i) {
      *t += 0.025;
      car.Step(*t);
    }
  }
};

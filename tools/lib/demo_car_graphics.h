// The demo cars' graphics templates (docs/vehicle-graphics-file.md): the engine's scene
// syntax with tokens, one root instance "SLOT<ID>" per car whose first mesh is the car's
// collision hull, the body and the four wheels of demo_car.h below it. Shared by the
// generator and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo_car_graphics {

// The stock car's template beside its archive (STOCKCAR.MAS), the pace car's beside its own
// copy of the archive, and the collision hull every car of the season shares (VEHDIR).
inline constexpr char kStockTemplate[] = "Vehicles/Stock/STOCKCAR.GEN";
inline constexpr char kPaceTemplate[] = "Vehicles/PaceCar/PACECAR.GEN";
inline constexpr char kPaceArchive[] = "Vehicles/PaceCar/PACECAR.MAS";
inline constexpr char kPaceLivery[] = "Vehicles/PaceCar/STOCK.PNG";
inline constexpr char kHullFile[] = "Season04/Vehicles/STOCKHULL.MTS";
inline constexpr char kHullMesh[] = "STOCKHULL.MTS";
inline constexpr char kHullMaterial[] = "STOCKHULL";

// The .veh's Graphics value of each car (its template, found with ".GEN" in the .veh's
// folder).
inline constexpr char kStockGraphicsKey[] = "STOCKCAR";
inline constexpr char kPaceGraphicsKey[] = "PACECAR";

// The instances below the root: the body, then the wheels left front, right front, left
// rear, right rear.
inline constexpr const char* kBodyInstance = "BODY";
inline constexpr const char* kWheelInstances[4] = {"LFTIRE", "RFTIRE", "LRTIRE", "RRTIRE"};

// The template text of a car whose archive (in its .veh's folder) is `archive`.
std::string TemplateText(const char* archive);

// The collision hull: a closed box around the body (body coordinates).
std::vector<uint8_t> HullMesh();

}  // namespace demo_car_graphics

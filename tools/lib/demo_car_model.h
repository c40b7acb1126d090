// The demo stock car's multibody model file ("StockCar.pm") and a four-corner independent
// variant, built from the car's geometry in demo_car.h (body axes: nose to -z, left +x,
// up +y, the origin on the ground midway between the axles).
#pragma once

#include <string>

#include "engine/math/math_types.h"
#include "tools/lib/pm_writer.h"

namespace demo_car {

// Named by the physics file's "PhysicalModelFile" (demo_car_physics.h).
inline constexpr char kModelFile[] = "Vehicles/Stock/StockCar.pm";
inline constexpr double kSprungMass = 1300.0;
inline constexpr Vec3d kSprungInertia{2600.0, 2700.0, 480.0};
inline constexpr Vec3d kSprungCentre{0.0, 0.50, 0.10};

// One independently suspended corner named by `prefix` ("fl"): the wheel body at `hub`, a
// spindle 0.10 m inboard tied to it by a [JOINT&HINGE] about x, and five bars from the
// spindle to "body": a short upper and a long lower wishbone (two bars each, sharing their
// spindle point) and the steering link.
void WriteIndependentCorner(PmWriter& pm, const std::string& prefix, const Vec3d& hub);

// The demo car: front independent corners, a rear axle on a pivot joint and a lateral bar,
// the fuel tank and the driver's head. 10 bodies, 5 joints, 4 hinges, 11 bars.
std::string StockCarModelText();
// Four independent corners: 9 constrained bodies, 4 joints, 4 hinges, 20 bars.
std::string FourCornerModelText();

}  // namespace demo_car

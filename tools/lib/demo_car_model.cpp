// The demo stock car's multibody model file.
#include "tools/lib/demo_car_model.h"

#include <vector>

#include "tools/lib/demo_car.h"
#include "tools/lib/demo_car_physics.h"

namespace demo_car {

namespace {

void WriteBody(PmWriter& pm, const std::string& name, double mass, const Vec3d& inertia, const Vec3d& pos) {
  pm.Section("BODY").Name("name", name).Number("mass", mass).Vector("inertia", inertia).Vector("pos", pos);
}

// Both ends are points in the car's axes, not offsets from their bodies: posEnd belongs to the
// body named by pos, negEnd to the one named by neg.
void WriteBar(PmWriter& pm, const std::string& name, const std::string& pos, const std::string& neg,
              const Vec3d& posEnd, const Vec3d& negEnd) {
  pm.Section("BAR").Name("name", name).Name("posbody", pos).Name("negbody", neg).Vector("pos", posEnd).Vector(
      "neg", negEnd);
}

void WriteBearing(PmWriter& pm, const std::string& name, const std::string& wheel, const std::string& carrier,
                  const Vec3d& hub) {
  pm.Section("JOINT&HINGE")
      .Name("name", name)
      .Name("posbody", wheel)
      .Name("negbody", carrier)
      .Vector("pos", hub)
      .Vector("axis", {1.0, 0.0, 0.0});
}

constexpr double kWheelMass = 25.0;
// The wheel spins about x, so 1.5 is its spin inertia, the same figure as SpinInertia in
// demo_car_physics.cpp.
constexpr Vec3d kWheelInertia{1.5, 0.9, 0.9};

// Both models write this first; the name "body" is what their bars and the rear pivot refer to.
void WriteSprungBody(PmWriter& pm) {
  pm.Line("// Demo stock car: units m, kg, s; body axes x left, y up, nose to -z.");
  WriteBody(pm, "body", kSprungMass, kSprungInertia, kSprungCentre);
}

}  // namespace

// Each bar fixes one distance, so the five leave the spindle one of its six freedoms: its travel
// up and down. The bearing then adds the wheel's spin.
void WriteIndependentCorner(PmWriter& pm, const std::string& prefix, const Vec3d& hub) {
  // Offsets towards the car's centre line carry the side's sign.
  const double in = hub.x > 0.0 ? -1.0 : 1.0;
  // With a hub at x 0.81, 0.10 inboard gives 0.71; at -0.81 it gives -0.71. Positive back is
  // towards the tail.
  auto at = [&](double inboard, double up, double back) {
    return Vec3d{hub.x + in * inboard, hub.y + up, hub.z + back};
  };
  const std::string wheel = prefix + "_wheel", spindle = prefix + "_spindle";
  WriteBody(pm, wheel, kWheelMass, kWheelInertia, hub);
  WriteBody(pm, spindle, 15.0, {0.4, 0.3, 0.3}, at(0.10, 0.0, 0.0));
  WriteBearing(pm, prefix + "_bearing", wheel, spindle, hub);
  // The upper bars span 0.33 m sideways and the lower ones 0.42 m, so the wheel's camber changes
  // as it travels.
  const Vec3d upper = at(0.12, 0.16, 0.0), lower = at(0.08, -0.12, 0.0);
  WriteBar(pm, prefix + "_fore_upper", spindle, "body", upper, at(0.45, 0.16, -0.175));
  WriteBar(pm, prefix + "_aft_upper", spindle, "body", upper, at(0.45, 0.16, 0.175));
  WriteBar(pm, prefix + "_fore_lower", spindle, "body", lower, at(0.50, -0.12, -0.18));
  WriteBar(pm, prefix + "_aft_lower", spindle, "body", lower, at(0.50, -0.12, 0.18));
  // Attached 0.14 m behind the line through the two wishbone points, which gives it the lever to
  // hold the spindle's steering angle.
  WriteBar(pm, prefix + "_steering", spindle, "body", at(0.10, 0.0, 0.14), at(0.45, 0.0, 0.14));
}

std::string StockCarModelText() {
  const std::vector<Wheel> wheels = Wheels();
  PmWriter pm;
  WriteSprungBody(pm);
  // Relies on Wheels() listing left front, right front, left rear, right rear.
  WriteIndependentCorner(pm, "fl", wheels[0].hub);
  WriteIndependentCorner(pm, "fr", wheels[1].hub);

  // The rear axle carries both rear wheels; a pivot joint ahead of it on the centre line
  // and a lateral bar from its right end to the body on the left hold it to the body.
  const Vec3d left = wheels[2].hub, right = wheels[3].hub;
  const Vec3d mid = (left + right) * 0.5;
  WriteBody(pm, "rear_axle", 70.0, {2.0, 15.0, 15.0}, mid);
  WriteBody(pm, "rl_wheel", kWheelMass, kWheelInertia, left);
  WriteBody(pm, "rr_wheel", kWheelMass, kWheelInertia, right);
  WriteBearing(pm, "rl_bearing", "rl_wheel", "rear_axle", left);
  WriteBearing(pm, "rr_bearing", "rr_wheel", "rear_axle", right);
  pm.Section("JOINT")
      .Name("name", "rear_pivot")
      .Name("posbody", "rear_axle")
      .Name("negbody", "body")
      .Vector("pos", {mid.x, mid.y, mid.z - 1.0});
  // For a right hub at x -0.81 the bar runs level from -0.60 on the axle to 0.40 on the body,
  // holding the axle sideways.
  const Vec3d axleEnd{right.x + 0.21, mid.y, mid.z};
  WriteBar(pm, "track_bar", "rear_axle", "body", axleEnd, {axleEnd.x + 1.0, mid.y, mid.z});

  // Tied to the body by the car's own springs, not by constraints.
  const double* tank = demo_car_physics::kFuelTankPos;
  // Takes the position the physics file writes as FuelTankPos, so the two files agree.
  WriteBody(pm, "fuel_tank", 1.0, {0.1, 0.1, 0.1}, {tank[0], tank[1], tank[2]});
  WriteBody(pm, "driver_head", 6.0, {0.03, 0.03, 0.03}, kEyePoint);
  return pm.Text();
}

std::string FourCornerModelText() {
  const std::vector<Wheel> wheels = Wheels();
  PmWriter pm;
  WriteSprungBody(pm);
  // Must stay in the order of Wheels(), since each prefix is paired with a hub by index.
  const char* prefixes[] = {"fl", "fr", "rl", "rr"};
  for (int i = 0; i < 4; ++i) WriteIndependentCorner(pm, prefixes[i], wheels[i].hub);
  return pm.Text();
}

}  // namespace demo_car

// The full car model's small aerodynamic and damper blocks: drag that depends on the
// direction of motion along each body axis, a wing's lift factor against the yaw of the air,
// an aero element whose lift and drag follow a garage setting (the fender flares), and a
// damper with two-stage bump and rebound rates and end stops.
#pragma once

#include <cstdint>

struct FenderDescription;

// Six coefficient vectors (+x, -x, +y, -y, +z, -z) and a rotational coefficient per axis.
struct DirectionalDrag {
  enum Direction { kPlusX = 0, kMinusX, kPlusY, kMinusY, kPlusZ, kMinusZ, kDirections };
  double vectors[kDirections][3] = {};
  double rotation[3] = {};

  // Force and torque in body axes for velocity v and angular velocity w (body axes). A
  // component exactly 0 takes the negative direction's vector, which then adds nothing.
  void Evaluate(const double v[3], const double w[3], double force[3], double torque[3]) const;
};

// A lift factor against the yaw of the air: a bump to the peak factor at the peak yaw angle,
// back to 1 at twice that angle, and a sideways loss.
struct YawFactor {
  double sideways = 0.0;   // A
  double window = 0.0;     // W = 2 x peak yaw angle
  double rate = 0.0;       // k = pi / peak yaw angle, 0 for a zero angle
  double peakTerm = 0.0;   // B = (peak factor - 1) / 2

  void Setup(double sidewaysCoefficient, double peakYawAngle, double peakFactor);
  // x and z: the air velocity's sideways and fore-aft components in the element's frame.
  double Evaluate(double x, double z) const;
};

// An aero element whose lift and drag are quadratics of a garage setting value.
struct AeroElement {
  int32_t present = 0;
  double lift[3] = {};  // l0, l1, l2
  double drag[3] = {};  // d0, d1, d2
  double currentLift = 0.0;
  double currentDrag = 0.0;
  YawFactor yaw;
  double state[3] = {};

  // From the description: its first byte is the flag; the drag polynomial is its first group
  // of three values and the lift polynomial its second.
  void Setup(const FenderDescription& description);
  void ApplySetting(double s);
  // Career multipliers: lift times the downforce multiplier, drag over the drag multiplier.
  void Scale(double dragMultiplier, double downforceMultiplier);
};

struct Damper {
  double springRate = 0.0;
  double fastBump = 0.0, slowBump = 0.0, bumpKnee = 0.0, bumpOffset = 0.0;
  double fastRebound = 0.0, slowRebound = 0.0, reboundKnee = 0.0, reboundOffset = 0.0;
  double stopSpringLinear = 0.0, stopSpringQuadratic = 0.0;
  double stopDampingLinear = 0.0, stopDampingQuadratic = 0.0;
  double bumpStopPosition = 0.0, reboundStopPosition = 0.0;

  // r: travel ratio, a: spring factor, b: damping factor; stops: the eight stop values
  // (bump and rebound stop travel, stop spring linear and quadratic, stop damping linear
  // and quadratic, bump and rebound knee velocities). Returns the flag: 0 when every rate
  // and stop value is 0.
  int Setup(double r, double a, double b, const double stops[8], double spring, double bumpStopOffset,
            double fast_bump, double slow_bump, double fast_rebound, double slow_rebound, double offset1,
            double offset2);
  // Force at travel x (positive in bump) and velocity v.
  double Force(double x, double v) const;
};

// A damper with the values its last evaluation stored.
struct DamperUnit {
  Damper damper;
  double travel = 0.0;
  double velocity = 0.0;
  double referenceTravel = 0.0;
  double force = 0.0;

  // travel = reference travel - position, velocity = -speed; stores both and the force.
  double Evaluate(double position, double speed);
};

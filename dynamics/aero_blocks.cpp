// Directional drag, yaw factor, adjustable aero element and damper.
#include "dynamics/aero_blocks.h"

#include <cmath>

#include "vehicles/vehicle_description.h"

// Squaring drops the sign of v, so the direction of each force comes wholly from the chosen
// vector, and one axis of motion can push along all three.
void DirectionalDrag::Evaluate(const double v[3], const double w[3], double force[3], double torque[3]) const {
  for (int k = 0; k < 3; ++k) force[k] = 0.0;
  for (int axis = 0; axis < 3; ++axis) {
    const double* c = vectors[2 * axis + (v[axis] > 0.0 ? 0 : 1)];
    const double v2 = v[axis] * v[axis];
    for (int k = 0; k < 3; ++k) force[k] += v2 * c[k];
    const double t = rotation[axis] * w[axis] * w[axis];
    // The square also loses the spin's sign, so it is put back here: with a coefficient of 0.5 and
    // w = -2, t is 2 and the torque +2, against the spin.
    torque[axis] = w[axis] > 0.0 ? -t : t;
  }
}

void YawFactor::Setup(double sidewaysCoefficient, double peakYawAngle, double peakFactor) {
  sideways = sidewaysCoefficient;
  window = 2.0 * peakYawAngle;
  // A zero peak angle makes the window 0 as well, so Evaluate skips the bump and this rate goes
  // unused.
  rate = peakYawAngle != 0.0 ? M_PI / peakYawAngle : 0.0;
  peakTerm = (peakFactor - 1.0) * 0.5;
}

double YawFactor::Evaluate(double x, double z) const {
  double f = 1.0;
  if (peakTerm != 0.0) {
    const double a = std::fabs(std::atan2(x, -z));
    // For a peak angle of 0.2 and peak factor 1.2, peakTerm is 0.1: at a = 0.2 the cosine is -1
    // and f = 1.2, at 0.4 it is 1 and f is back to 1.
    if (a < window) f = (1.0 - std::cos(a * rate)) * peakTerm + 1.0;
  }
  const double sum = x * x + z * z;
  if (sum > 0.0) {
    // c is the squared cosine of the yaw, so the loss grows slowly near straight flow and reaches
    // the full sideways share at x-only flow. Still air is skipped to avoid 0 / 0.
    const double c = z * z / sum;
    f *= 1.0 - (1.0 - c * c * c * c) * sideways;
  }
  return f;
}

void AeroElement::Setup(const FenderDescription& d) {
  present = d.present;
  if (present != 0) {
    for (int i = 0; i < 3; ++i) {
      lift[i] = d.lift[i];
      drag[i] = d.drag[i];
    }
    yaw.Setup(d.sideways, d.peakYaw[0], d.peakYaw[1]);
  }
  for (double& s : state) s = 0.0;
}

void AeroElement::ApplySetting(double s) {
  currentLift = lift[0] + lift[1] * s + lift[2] * s * s;
  currentDrag = drag[0] + drag[1] * s + drag[2] * s * s;
}

// Both the polynomials and the current values are scaled, so the result is the same whether
// ApplySetting runs before or after. Repeated calls compound.
void AeroElement::Scale(double dragMultiplier, double downforceMultiplier) {
  for (double& l : lift) l *= downforceMultiplier;
  currentLift *= downforceMultiplier;
  for (double& d : drag) d /= dragMultiplier;
  currentDrag /= dragMultiplier;
}

int Damper::Setup(double r, double a, double b, const double p[8], double spring, double bumpStopOffset,
                  double fast_bump, double slow_bump, double fast_rebound, double slow_rebound, double o1, double o2) {
  springRate = a * spring;
  fastBump = b * fast_bump;
  slowBump = b * slow_bump;
  fastRebound = b * fast_rebound;
  slowRebound = b * slow_rebound;
  bumpKnee = r * p[6];
  reboundKnee = r * p[7];
  // Each force line is continuous at its knee.
  bumpOffset = bumpKnee * (slowBump - fastBump);
  // With a knee of -0.1, slow rate 4000 and fast rate 2000 the offset is -200, and both lines give
  // -400 at the knee.
  reboundOffset = reboundKnee * (slowRebound - fastRebound);
  stopSpringLinear = a * p[2];
  stopSpringQuadratic = a * p[3];
  stopDampingLinear = b * p[4];
  stopDampingQuadratic = b * p[5];
  const double root = std::sqrt(r);
  // Stop positions are divided by the root of r, while the knee velocities are multiplied by r
  // itself, so r must be above 0.
  bumpStopPosition = (o1 + p[0] + o2 - bumpStopOffset) / root;
  reboundStopPosition = (o1 + p[1] + o2) / root;
  const bool zero = springRate == 0.0 && fastBump == 0.0 && slowBump == 0.0 && fastRebound == 0.0 &&
                    slowRebound == 0.0 && stopSpringLinear == 0.0 && stopSpringQuadratic == 0.0 &&
                    stopDampingLinear == 0.0 && stopDampingQuadratic == 0.0;
  return zero ? 0 : 1;
}

double Damper::Force(double x, double v) const {
  double damping;
  if (v > 0.0) {
    damping = v <= bumpKnee ? v * slowBump : v * fastBump + bumpOffset;
  } else {
    damping = v < reboundKnee ? v * fastRebound + reboundOffset : v * slowRebound;
  }
  double f = x * springRate + damping;
  if (x <= reboundStopPosition) {
    const double d = reboundStopPosition - x;
    if (d > 0.0) {
      const double s =
          (stopDampingLinear + stopDampingQuadratic * d) * v - (stopSpringLinear + stopSpringQuadratic * d) * d;
      // The stop may only push back out of the rebound end; damping that would turn it into a pull
      // is dropped.
      if (s < 0.0) f += s;
    }
  } else {
    const double d = x - bumpStopPosition;
    if (d > 0.0) {
      const double s =
          (stopSpringLinear + stopSpringQuadratic * d) * d + (stopDampingLinear + stopDampingQuadratic * d) * v;
      if (s > 0.0) f += s;
    }
  }
  return f;
}

// Position and speed both change sign, so a falling position counts as bump for the damper.
double DamperUnit::Evaluate(double position, double speed) {
  travel = referenceTravel - position;
  velocity = -speed;
  force = damper.Force(travel, velocity);
  return force;
}

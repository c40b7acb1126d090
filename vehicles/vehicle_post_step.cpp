// The car's copy of the full model's state after each mode-0 step: pose, velocities, wheels,
// driven-wheel and engine speeds, gear, controls, engine failure, fuel, mass and
// accelerations, in single precision.
#include <algorithm>

#include "dynamics/hdvehicle.h"
#include "engine/math/math_routines.h"
#include "vehicles/vehicle.h"

namespace {

Vec3f ToFloat(const Vec3d& v) { return Vec3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)); }

}  // namespace

void Vehicle::PostStep() {
  const HDVehicle& model = GetHDVehicle();
  const PhysicsBody* chassis = model.GetChassis();
  if (!model.IsBuilt() || chassis == nullptr) return;
  // 1. The reference point's world position; 2. the orientation and its Euler angles.
  position_ = ToFloat(model.GetReferencePosition());
  const Mat3d& m = chassis->orientation;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) orientation_(r, c) = static_cast<float>(m(r, c));
  MatrixToEuler(orientation_, euler_);
  eulerStale_ = false;
  // 3. Velocities, world and body.
  const Vec3f previous = velocity_;
  velocity_ = ToFloat(chassis->velocity);
  bodyVelocity_ = orientation_.Transposed() * velocity_;
  angularVelocity_ = orientation_.Transposed() * ToFloat(chassis->angularVelocity);
  // 5. The wheels' values the record holds.
  for (int w = 0; w < kWheels; ++w) {
    const HDWheel& h = model.GetWheel(w);
    SimpleWheel& s = wheels_[w];
    s.spin = static_cast<float>(h.spin);
    s.spinAngle = static_cast<float>(h.rotationAngle);
    s.load = static_cast<float>(h.tyreLoad);
    s.brakeTorque = static_cast<float>(h.brakeTorque);
    s.tyreTemperature = static_cast<float>((h.treadTemps[0] + h.treadTemps[1] + h.treadTemps[2]) / 3.0);
    s.grounded = h.tyreLoad > 0.0 ? 1 : 0;
  }
  // 6. The driven wheels' speed by drive layout.
  const int first = driveLayout_ == 2 ? 0 : driveLayout_ == 1 ? 0 : 2;
  const int count = driveLayout_ == 1 ? 4 : 2;
  float sum = 0.0f;
  for (int w = first; w < first + count; ++w) sum += wheels_[w].spin;
  drivenSpeed_ = sum / static_cast<float>(count);
  // 7. The gear and the engine speed (within 0 .. the maximum) follow the model, so that the
  // gauges, the sounds and the simplified model taking the car over start from them.
  gear_ = model.GetGear();
  engineSpeed_ = std::clamp(static_cast<float>(model.GetEngineSpeed()), 0.0f,
                            static_cast<float>(model.GetMaxEngineSpeed()));
  // 8. The controls: the steering times the steering lock.
  const HDVehicle::ControlInputs& controls = model.GetControlInputs();
  throttle_ = static_cast<float>(controls.throttle);
  brake_ = static_cast<float>(controls.brake);
  steering_ = static_cast<float>(controls.steering * model.GetSteeringLock());
  // 9. A failed engine marks the record's engine failure (negative: failed).
  if (model.GetEngineLife() <= 0.0 && engineFailure_ >= 0.0f) engineFailure_ = -1.0f;
  // 10. Fuel and mass.
  fuel_ = static_cast<float>(model.GetFuel());
  mass_ = MassWithFuel(emptyMass_, fuel_);
  inverseMass_ = mass_ > 0.0f ? 1.0f / mass_ : 0.0f;
  // 11. Accelerations over the tick.
  const float tick = static_cast<float>(model.GetTickLength());
  if (tick > 0.0f) {
    acceleration_ = (velocity_ - previous) * (1.0f / tick);
    bodyAcceleration_ = orientation_.Transposed() * acceleration_;
  }
}

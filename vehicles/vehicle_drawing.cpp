// The car's drawing update, run once a frame for every registered car: the drawn pose, the
// wheels, the steering and brake request the graphics show, and the graphics' frame update.
// Least form: the pose is the car's own (no extrapolation to the frame's time), the wheels
// come from the simplified model's records (the full model's wheel poses, body roll, grid
// scale, drawing state and sounds come with the drawing-update work).
#include <algorithm>

#include "vehicles/vehicle.h"

void Vehicle::UpdateDrawing(float /*time*/) {
  UpdateGraphicsPose();
  graphics_.SetSteering(std::clamp(steering_, -1.0f, 1.0f));
  graphics_.SetBrakeWanted(brake_ > 0.01f);
  if (controlMode_ != 0) {
    for (int n = 0; n < kWheels; ++n) {
      if (graphics_.IsPartDetached(n)) continue;
      const SimpleWheel& wheel = wheels_[n];
      const Vec3f centre = wheel.attachment + Vec3f(0.0f, wheel.travel, 0.0f);
      graphics_.SetWheelPose(n, centre, wheel.spinAngle, wheel.steerAngle, 0.0f);
      graphics_.UpdateWheelBlur(n, wheel.spin);
    }
  }
  graphics_.Update();
}

// Fuzzes the head physics file reader: the bytes become a head physics file read for a head
// body, which then settles against a fixed chassis. The head must keep its spring limit, and
// a settled offset must be finite and within the file's limits.
#include <cmath>
#include <cstdint>
#include <string>

#include "dynamics/body_math.h"
#include "dynamics/driver_head.h"
#include "fuzz/scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzing::WriteScratchFile("head", ".ini", data, size);
  if (path.empty()) return 0;
  PhysicsBody chassis, head;
  chassis.Init("body", 1300.0, {2600.0, 2700.0, 480.0});
  chassis.position = {0.0, 0.5, 0.1};
  body_math::AnglesToMatrix({0.01, 0.3, 0.0}, chassis.orientation);
  chassis.UpdateWorldInertia();
  head.Init("driver_head", 6.0, {0.03, 0.03, 0.03});
  const Vec3d rest{0.37, 0.55, 0.05};
  head.position = chassis.position + body_math::MulVec(chassis.orientation, rest);
  head.orientation = chassis.orientation;
  head.UpdateWorldInertia();

  DriverHead model;
  model.Build(&head, path.c_str(), rest, Vec3d());
  os::RemoveFile(path.c_str());
  if (model.GetSpringCount() > DriverHead::kMaxSprings || model.GetSpringCount() > model.GetSpringCapacity()) {
    __builtin_trap();
  }
  Vec3d offset;
  if (model.Settle(chassis, &offset)) {
    const Vec3d& lo = model.GetMinPosition();
    const Vec3d& hi = model.GetMaxPosition();
    const double v[3] = {offset.x, offset.y, offset.z}, a[3] = {lo.x, lo.y, lo.z}, b[3] = {hi.x, hi.y, hi.z};
    for (int k = 0; k < 3; ++k) {
      if (!std::isfinite(v[k])) __builtin_trap();
      if (a[k] <= b[k] && (v[k] < a[k] || v[k] > b[k])) __builtin_trap();
    }
  } else if (offset.x != 0.0 || offset.y != 0.0 || offset.z != 0.0) {
    __builtin_trap();
  }
  return 0;
}

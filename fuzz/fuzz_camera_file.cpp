// Fuzzes camera file reading: the bytes become a camera file read by CameraManager; every
// camera read then has its path evaluated along and beyond its length and is moved once.
// Everything read must stay within its documented limits.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/scratch_file.h"
#include "presentation/camera_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzing::WriteScratchFile("cam", ".cam", data, size);
  if (path.empty()) return 0;
  CameraManager manager;
  if (!manager.LoadCameraFile(path.c_str())) __builtin_trap();
  os::RemoveFile(path.c_str());

  const Vec3f target(12.0f, 1.0f, -30.0f), velocity(40.0f, 0.0f, 3.0f);
  const EulerAngles heading(0.02f, 2.5f, -0.01f);
  for (CameraDef* ref : manager.GetCameras()) {
    CameraDef& cam = *ref;
    if (const SplinePath* spline = cam.GetSplinePath()) {
      const int n = spline->GetPointCount();
      if (n < SplinePath::kMinPoints || n > SplinePath::kMaxPoints) __builtin_trap();
      for (int i = 0; i < n; ++i) {
        const SplinePath::ControlPoint& p = spline->GetPoint(i);
        for (int k = 0; k < 3; ++k)
          if (!std::isfinite(p.position[k]) || !std::isfinite(p.orientation[k])) __builtin_trap();
      }
      const float length = spline->GetLength();
      for (float f : {-0.5f, 0.0f, 0.3f, 0.77f, 1.0f, 2.0f}) {
        Vec3f at;
        EulerAngles angles;
        if (!spline->GetPointAt(f * length, &at, &angles)) __builtin_trap();
      }
    }
    cam.ResetToStart();
    const bool moved = cam.Move(&target, &heading, &velocity, 1.0 / 60.0);
    if (moved != (cam.GetKind() >= CameraDef::kLocal && cam.GetKind() <= CameraDef::kWorld)) __builtin_trap();
    if (cam.GetSplinePath() != nullptr) {
      const float p = cam.GetPathPosition();
      if (p < 0.0f || p > cam.GetSplinePath()->GetLength()) __builtin_trap();
    }
    cam.Shake(1.0f, 0.5f);
  }
  return 0;
}

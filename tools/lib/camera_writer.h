// Writer of camera files: one "qelCam" block per camera with the keys that are set, and a
// "SplinePath" block when the camera has control points.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/math/math_types.h"

namespace camera_file {

struct ControlPoint {
  Vec3d position;
  Vec3d orientation;
};

// What one camera's block says; keys left unset are not written (the reader's defaults).
struct Camera {
  std::string name;
  std::string type;   // "Local", "Swingman" or "World"
  std::string group;
  std::optional<Vec3d> position;
  std::optional<Vec3d> orientation;
  std::optional<Vec2T<double>> fov;         // horizontal, vertical degrees
  std::optional<Vec2T<double>> clipPlanes;  // near, far
  std::optional<double> lodMultiplier;
  std::optional<double> mipmapBias;
  std::optional<Vec3d> activationLocation;
  std::optional<double> activationRadius;
  std::optional<double> trackingRate;
  std::optional<int> flags1;
  std::optional<double> movementRate;
  std::optional<double> swingmanRadius;
  std::string special1, special2;  // written quoted when not empty
  std::vector<ControlPoint> path;
};

// The file's text: a comment line, then the cameras in order.
std::string CameraFileText(const std::vector<Camera>& cameras, const std::string& comment);

}  // namespace camera_file

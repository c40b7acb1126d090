// A car's instance tree in the loaded track scene, which the car's graphics object reads from
// the car's graphics template for its slot (presentation/vehgfx_load.cpp): the simplified
// model's set-up reads the body's box, its floor and the wheel centres from its meshes, and
// the root takes the car's 13 probe segments (docs/simplified-car-model.md).
#include "engine/gfx/instance/instance.h"
#include "shell/call_log.h"
#include "vehicles/vehicle.h"

// The graphics object loads the car's tree (VehicleGraphics::Load, which the slot's Init
// calls first); this only loads it when that has not happened yet.
void Vehicle::LoadSceneInstance() {
  if (graphics_.IsLoaded() || owner_ == nullptr) return;
  graphics_.Load(false);
}

void Vehicle::ReleaseSceneInstance() {
  if (graphics_.GetRootInstance() == nullptr) return;
  LogCall("Vehicle::ReleaseSceneInstance", OwnerId());
  graphics_.Unload();
}

void Vehicle::SetInstanceProbes() {
  Instance* root = graphics_.GetRootInstance();
  if (root == nullptr) return;
  // Each probe runs from the body origin (the graphics offset back out) to its point.
  float points[kProbes * 8] = {};
  for (int i = 0; i < kProbes; ++i) {
    float* p = points + i * 8;
    const Vec3f a = -graphicsOffset_, b = probes_[i] - graphicsOffset_;
    p[0] = a.x, p[1] = a.y, p[2] = a.z;
    p[3] = b.x, p[4] = b.y, p[5] = b.z;
  }
  root->SetProbes(points, kProbes);
}

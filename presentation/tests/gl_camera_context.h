// The recording camera context with its cars answered by the demo cars' graphics (slots
// 0 .. count - 1 of the vehicle graphics fixture): the poses the cameras follow and the
// instances the mirror hides. For the golden-image tests of the camera manager's views.
#pragma once

#include "engine/gfx/view/view.h"
#include "presentation/tests/recording_camera_context.h"
#include "presentation/tests/vehgfx_fixture.h"
#include "presentation/vehgfx.h"
#include "tools/lib/track_description.h"
#include "vehicles/vehicle.h"

namespace camtest {

inline Vec3f ToFloat(const Vec3d& v) {
  return Vec3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

// A demo car `s` metres along the lap and `lateral` metres across it (positive towards the
// infield), standing on the surface and heading along the lap, its graphics posed there.
inline void PlaceCarOnTrack(int id, const track::TrackDescription& track, double s, double lateral) {
  const Vec3d up = track.SurfaceNormal(s);
  const Vec3d z = -track.Heading(s);
  const Vec3d x(up.y * z.z - up.z * z.y, up.z * z.x - up.x * z.z, up.x * z.y - up.y * z.x);
  Mat3f orientation;
  orientation.SetColumn(0, ToFloat(x));
  orientation.SetColumn(1, ToFloat(up));
  orientation.SetColumn(2, ToFloat(z));
  Vehicle& vehicle = VehicleGraphicsDemoScene::Slot(id).GetVehicle();
  vehicle.SetMotion(ToFloat(track.SurfacePoint(s, lateral)), orientation, Vec3f());
  vehicle.UpdateGraphicsPose();
  VehicleGraphicsDemoScene::Graphics(id).Update();
}

class GlCameraContext : public RecordingContext {
 public:
  explicit GlCameraContext(int count) : count_(count) {}
  int CarCount() override { return count_; }
  bool GetCarPose(int index, int kind, CarPose* out) override {
    if (index < 0 || index >= count_) return false;
    const VehicleGraphics& g = VehicleGraphicsDemoScene::Graphics(index);
    out->angles = g.GetAngles();
    out->position = kind == kPoseCockpitEye ? g.GetEyePosition()
                    : kind == kPoseMirror   ? g.GetMirrorPosition()
                                            : g.GetPosition();
    return true;
  }
  Instance* CarInstance(int index) override { return VehicleGraphicsDemoScene::Graphics(index).GetRootInstance(); }
  // The device's screen, which the views' projections count in.
  int ScreenWidth() override { return View::ScreenWidth(); }
  int ScreenHeight() override { return View::ScreenHeight(); }
  int CarPlace(int index) override { return index + 1; }
  bool CarDrawn(int) override { return true; }
  Vec3f CarVelocity(int) override { return {}; }
  float CarSteering(int) override { return 0.0f; }
  void SetCarViewMode(int index, int mode, bool force) override {
    VehicleGraphicsDemoScene::Graphics(index).SetViewMode(mode, force);
  }

 private:
  int count_;
};

}  // namespace camtest

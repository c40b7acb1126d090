// VehicleGraphics: a car's drawn model (body, wheels, parts, lights, view mode) and the
// pose it is drawn at.
// Least form: the calls the car services make and the drawn pose and view mode they set;
// the presentation subsystem puts the real car graphics here.
#pragma once

#include "engine/math/math_routines.h"
#include "engine/math/math_types.h"

class Instance;
class VehicleSlot;

class VehicleGraphics {
 public:
  // View modes: the full exterior, the cockpit, the nose view or parked shell.
  static constexpr int kViewExterior = 0;
  static constexpr int kViewCockpit = 1;
  static constexpr int kViewNose = 3;

  void SetOwner(VehicleSlot* owner) { owner_ = owner; }
  void Load(int flag) {
    loaded_ = true;
    (void)flag;
  }
  void Restart(int /*flag*/) {}
  void Release() { loaded_ = false; }
  bool IsLoaded() const { return loaded_; }
  void SetViewMode(int mode, bool /*refresh*/) { viewMode_ = mode; }
  int GetViewMode() const { return viewMode_; }

  // The drawn pose: position, Euler angles and orientation.
  void SetPose(const Vec3f& position, const EulerAngles& angles, const Mat3f& orientation) {
    position_ = position;
    angles_ = angles;
    orientation_ = orientation;
  }
  const Vec3f& GetPosition() const { return position_; }
  const EulerAngles& GetAngles() const { return angles_; }
  const Mat3f& GetOrientation() const { return orientation_; }

  // The offsets the cameras follow, in the car's own coordinates: the driver's eye (from
  // the definition), the settled head offset added to it, and the mirror point.
  void SetEyeOffset(const Vec3f& offset) { eyeOffset_ = offset; }
  void SetHeadOffset(const Vec3f& offset) { headOffset_ = offset; }
  void SetMirrorOffset(const Vec3f& offset) { mirrorOffset_ = offset; }
  const Vec3f& GetEyeOffset() const { return eyeOffset_; }
  const Vec3f& GetHeadOffset() const { return headOffset_; }
  const Vec3f& GetMirrorOffset() const { return mirrorOffset_; }
  // The drawn pose applied to a point of the car (EulerToMatrix's column-vector rotation).
  Vec3f PosePoint(const Vec3f& local) const {
    Mat3f m;
    EulerToMatrix(angles_, m);
    return position_ + m * local;
  }
  // The cockpit eye: the eye offset plus the head offset, posed.
  Vec3f GetEyePosition() const { return PosePoint(eyeOffset_ + headOffset_); }
  Vec3f GetMirrorPosition() const { return PosePoint(mirrorOffset_); }

  // The car's root instance in the scene and its cockpit instance (null while the car has
  // none).
  void SetInstances(Instance* root, Instance* cockpit) {
    rootInstance_ = root;
    cockpitInstance_ = cockpit;
  }
  Instance* GetRootInstance() const { return rootInstance_; }
  Instance* GetCockpitInstance() const { return cockpitInstance_; }

 private:
  VehicleSlot* owner_ = nullptr;
  bool loaded_ = false;
  int viewMode_ = kViewExterior;
  Vec3f position_;
  EulerAngles angles_;
  Mat3f orientation_;
  Vec3f eyeOffset_;
  Vec3f headOffset_;
  Vec3f mirrorOffset_;
  Instance* rootInstance_ = nullptr;
  Instance* cockpitInstance_ = nullptr;
};

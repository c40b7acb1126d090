// VehicleGraphics: a car's drawn model (body, wheels, parts, lights, view mode) and the
// pose it is drawn at.
// Least form: the calls the car services make and the drawn pose and view mode they set;
// the presentation subsystem puts the real car graphics here.
#pragma once

#include "engine/math/math_types.h"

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
  const Mat3f& GetOrientation() const { return orientation_; }

 private:
  VehicleSlot* owner_ = nullptr;
  bool loaded_ = false;
  int viewMode_ = kViewExterior;
  Vec3f position_;
  EulerAngles angles_;
  Mat3f orientation_;
};

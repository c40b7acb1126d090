// VehicleGraphics: a car's drawn model (body, wheels, parts, lights, view mode) and the
// pose it is drawn at.
// Least form: the calls the car services make and the drawn pose and view mode they set;
// the presentation subsystem puts the real car graphics here.
#pragma once

#include <cstdint>

#include "engine/math/math_routines.h"
#include "engine/math/math_types.h"
#include "shell/call_log.h"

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

  // The full car model's body offset from its placement (the car is drawn by it).
  void SetBodyOffset(const Vec3f& offset) { bodyOffset_ = offset; }
  const Vec3f& GetBodyOffset() const { return bodyOffset_; }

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

  // --- The car model's shape, read and written by the simplified model's set-up ---------
  // Parts of the drawn car; each may be absent. A part's shape is its mesh's bounding box
  // here (the real car graphics answer from the mesh itself), at an offset in the car.
  enum PartId { kPartBody, kPartWheelFL, kPartWheelFR, kPartWheelRL, kPartWheelRR, kPartFrontWing, kPartRearWing, kParts };
  struct Part {
    bool present = false;
    Vec3f low, high;  // the mesh's bounding box
    Vec3f offset;     // the instance's place in the car
  };
  void SetPart(int id, const Vec3f& low, const Vec3f& high, const Vec3f& offset) {
    parts_[id].present = true;
    parts_[id].low = low;
    parts_[id].high = high;
    parts_[id].offset = offset;
  }
  const Part& GetPart(int id) const { return parts_[id]; }
  void ClearParts() {
    for (Part& p : parts_) p = Part();
    hasWheelCentres_ = false;
    hasFloorHeight_ = false;
  }
  // The point of a part's mesh furthest in `direction` (without its offset); false for an
  // absent part.
  bool GetExtremePoint(int id, const Vec3f& direction, Vec3f* out) const {
    const Part& p = parts_[id];
    if (!p.present) return false;
    *out = Vec3f(direction.x >= 0.0f ? p.high.x : p.low.x, direction.y >= 0.0f ? p.high.y : p.low.y,
                 direction.z >= 0.0f ? p.high.z : p.low.z);
    return true;
  }
  // The body's bounding box and its lowest point (the floor height).
  const Vec3f& GetBoxLow() const { return parts_[kPartBody].low; }
  const Vec3f& GetBoxHigh() const { return parts_[kPartBody].high; }
  float GetFloorHeight() const {
    return parts_[kPartBody].present ? parts_[kPartBody].low.y : hasFloorHeight_ ? floorHeight_ : 0.0f;
  }
  // Least form until the car's meshes are read: the full model's build gives the floor its
  // model file implies (and the model's wheel centres), answered while no body mesh is.
  void SetFloorHeight(float floor) {
    floorHeight_ = floor;
    hasFloorHeight_ = true;
  }
  bool HasFloorHeight() const { return parts_[kPartBody].present || hasFloorHeight_; }
  // Wheel centres (front left, front right, rear left, rear right), car coordinates.
  void SetWheelCentre(int wheel, const Vec3f& centre) {
    wheelCentres_[wheel] = centre;
    hasWheelCentres_ = true;
  }
  const Vec3f& GetWheelCentre(int wheel) const { return wheelCentres_[wheel]; }
  bool HasWheelCentres() const { return hasWheelCentres_; }
  // The model's offset in the car's body frame and the steering lock (rad).
  void SetModelOffset(const Vec3f& offset) { modelOffset_ = offset; }
  const Vec3f& GetModelOffset() const { return modelOffset_; }
  void SetSteeringLock(float lock) { steeringLock_ = lock; }
  float GetSteeringLock() const { return steeringLock_; }
  // Toe and camber a wheel is drawn with (rad).
  void SetWheelAlignment(int wheel, float toe, float camber) {
    wheelToe_[wheel] = toe;
    wheelCamber_[wheel] = camber;
  }
  float GetWheelToe(int wheel) const { return wheelToe_[wheel]; }
  float GetWheelCamber(int wheel) const { return wheelCamber_[wheel]; }
  // The 13 probe points and the 4 undertray points.
  static constexpr int kProbes = 13;
  void SetProbePoint(int i, const Vec3f& p) { probePoints_[i] = p; }
  const Vec3f& GetProbePoint(int i) const { return probePoints_[i]; }
  void SetUndertrayPoint(int i, const Vec3f& p) { undertray_[i] = p; }
  const Vec3f& GetUndertrayPoint(int i) const { return undertray_[i]; }

  // --- Race events (least form: the values and a note in the call log) ----------------
  static constexpr int kStateBlockSize = 18;
  // The car's appearance starts afresh.
  void ResetFromEvent() { LogCall("VehicleGraphics::ResetFromEvent", OwnerId()); }
  // The 18-byte graphics state block of a remote car.
  void SetStateBlock(const uint8_t block[kStateBlockSize]) {
    LogCall("VehicleGraphics::SetStateBlock", OwnerId());
    for (int i = 0; i < kStateBlockSize; ++i) stateBlock_[i] = block[i];
  }
  const uint8_t* GetStateBlock() const { return stateBlock_; }
  // Six motion values and a word sent by the car.
  void ApplyMotionValues(const float values[6], uint32_t word) {
    LogCall("VehicleGraphics::ApplyMotionValues", OwnerId());
    for (int i = 0; i < 6; ++i) motionValues_[i] = values[i];
    motionWord_ = word;
  }
  const float* GetMotionValues() const { return motionValues_; }
  uint32_t GetMotionWord() const { return motionWord_; }
  void ApplyEventWord(uint32_t word) {
    LogCall("VehicleGraphics::ApplyEventWord", OwnerId());
    eventWord_ = word;
  }
  // The car was repaired in its pit stop; the word is the time of the repair.
  void ApplyRepair(uint32_t word) {
    LogCall("VehicleGraphics::ApplyRepair", OwnerId());
    repairWord_ = word;
  }
  uint32_t GetEventWord() const { return eventWord_; }
  uint32_t GetRepairWord() const { return repairWord_; }

 private:
  int OwnerId() const;
  VehicleSlot* owner_ = nullptr;
  uint8_t stateBlock_[kStateBlockSize] = {};
  float motionValues_[6] = {};
  uint32_t motionWord_ = 0;
  uint32_t eventWord_ = 0;
  uint32_t repairWord_ = 0;
  bool loaded_ = false;
  int viewMode_ = kViewExterior;
  Vec3f position_;
  EulerAngles angles_;
  Mat3f orientation_;
  Vec3f eyeOffset_;
  Vec3f headOffset_;
  Vec3f bodyOffset_;
  Vec3f mirrorOffset_;
  Instance* rootInstance_ = nullptr;
  Instance* cockpitInstance_ = nullptr;
  Part parts_[kParts];
  Vec3f wheelCentres_[4];
  bool hasWheelCentres_ = false;
  float floorHeight_ = 0.0f;
  bool hasFloorHeight_ = false;
  Vec3f modelOffset_;
  float steeringLock_ = 0.0f;
  float wheelToe_[4] = {}, wheelCamber_[4] = {};
  Vec3f probePoints_[kProbes];
  Vec3f undertray_[4];
};

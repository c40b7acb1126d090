// CameraDef: one camera: its name, kind, group, placement, lens and the rules by which it
// follows the viewed car; CameraDefRef: the owning holder the camera list keeps.
// Angles are the engine's Euler angles (docs/math-conventions.md), lengths metres, fields
// of view degrees (horizontal, vertical).
#pragma once

#include <memory>
#include <string>

#include "engine/math/math_types.h"
#include "presentation/spline_path.h"

class DataFile;
class LineParser;

class CameraDef {
 public:
  enum Kind : int { kUnread = -1, kLocal = 0, kSwingman = 1, kWorld = 2 };

  // Flags1 bits.
  static constexpr int kZoomWithDistance = 0x1;    // World: the field of view narrows with distance
  static constexpr int kPathSpeedByTarget = 0x2;   // World: path speed times the target's speed
  static constexpr int kPassingCarsShake = 0x4;    // cars passing close shake the camera
  static constexpr int kNoActivation = 0x8;        // no part in the trackside switch
  static constexpr int kSlowTowardPathEnd = 0x10;  // World: the path slows down over its last segment

  CameraDef();
  ~CameraDef();
  CameraDef(const CameraDef&) = delete;
  CameraDef& operator=(const CameraDef&) = delete;

  // Every field back to its default, the path dropped.
  void SetDefaults();

  // Reads the lines of one camera after its "qelCam" line, up to a line ending in "}" or
  // the end of the file. Unknown keys and values that do not parse leave the defaults.
  // `name` becomes the camera's name. True: no line makes a camera unreadable.
  bool Read(const char* name, DataFile& file, LineParser& parser);

  // Orientation back to the start orientation, path position 0, reset flag set.
  void ResetToStart();
  // Moves the camera for a target (the viewed car's position, Euler angles and velocity)
  // over a time step in seconds, by its kind. False when a vector is missing or the kind is
  // not known (the camera does not move).
  bool Move(const Vec3f* targetPosition, const EulerAngles* targetOrientation, const Vec3f* targetVelocity,
            double timeStep);

  // The result of the last move.
  const Vec3f& GetCurrentPosition() const { return currentPosition_; }
  const EulerAngles& GetCurrentOrientation() const { return currentOrientation_; }

  const Vec3f& GetPosition() const { return position_; }
  void SetPosition(const Vec3f& p) { position_ = p; }
  const EulerAngles& GetOrientation() const { return orientation_; }
  // With setStart, the start orientation (the one a reset returns to) too.
  void SetOrientation(const EulerAngles& a, bool setStart);
  const EulerAngles& GetStartOrientation() const { return startOrientation_; }
  // Orientation += scale x vector x time step.
  void RotateByVector(const Vec3f& v, float scale, float timeStep);

  const Vec2f& GetFOV() const { return fov_; }
  void SetFOV(const Vec2f& fov) { fov_ = fov; }
  const Vec2f& GetBaseFOV() const { return baseFov_; }
  const Vec2f& GetClipPlanes() const { return clipPlanes_; }
  void SetClipPlanes(const Vec2f& nearFar) { clipPlanes_ = nearFar; }
  float GetLODMultiplier() const { return lodMultiplier_; }
  void SetLODMultiplier(float v) { lodMultiplier_ = v; }
  float GetMipmapBias() const { return mipmapBias_; }
  void SetMipmapBias(float v) { mipmapBias_ = v; }
  float GetSwingmanRadius() const { return swingmanRadius_; }
  void SetSwingmanRadius(float v) { swingmanRadius_ = v; }
  float GetMovementRate() const { return movementRate_; }
  void SetMovementRate(float v) { movementRate_ = v; }
  float GetTrackingRate() const { return trackingRate_; }
  // Clamped into [0, 1].
  void SetTrackingRate(float v);
  float GetPathSpeedFactor() const { return pathSpeedFactor_; }
  void SetPathSpeedFactor(float v) { pathSpeedFactor_ = v; }
  float GetPathPosition() const { return pathPosition_; }
  int GetFlags1() const { return flags1_; }
  void SetFlags1(int flags) { flags1_ = flags; }
  const Vec3f& GetVelocity() const { return velocity_; }
  bool GetResetFlag() const { return resetFlag_; }

  const std::string& GetName() const { return name_; }
  void SetName(const char* name) { name_.assign(name != nullptr ? name : ""); }
  int GetKind() const { return kind_; }
  void SetKind(int kind) { kind_ = kind; }
  const std::string& GetGroup() const { return group_; }
  void SetGroup(const char* group) { group_.assign(group != nullptr ? group : ""); }
  const std::string& GetSpecial1() const { return special1_; }
  const std::string& GetSpecial2() const { return special2_; }

  // The trackside switch point; false (out untouched) when the camera has kNoActivation.
  bool GetActivationLocation(Vec3f* out) const;
  float GetActivationRadius() const { return activationRadius_; }
  void SetActivation(const Vec3f& location, float radius) {
    activationLocation_ = location;
    activationRadius_ = radius;
  }
  bool ShakesWithPassingCars() const { return (flags1_ & kPassingCarsShake) != 0; }
  bool HasNoActivation() const { return (flags1_ & kNoActivation) != 0; }

  const SplinePath* GetSplinePath() const { return path_.get(); }
  // Replaces the path (null: none).
  void SetSplinePath(std::unique_ptr<SplinePath> path) { path_ = std::move(path); }

  // Moves each current angle by +m or -m, m = min(0.35, amount x scale x 0.35), the signs
  // from the presentation random stream. Nothing unless amount and m are above 0.
  void Shake(float amount, float scale);

 private:
  void ReadKey(LineParser& parser);
  void ReadPath(DataFile& file, LineParser& parser);
  void MoveLocal(const Vec3f& targetPosition, const EulerAngles& targetOrientation, const Vec3f& targetVelocity,
                 float dt);
  void MoveSwingman(const Vec3f& targetPosition, const EulerAngles& targetOrientation, const Vec3f& targetVelocity,
                    float dt);
  void MoveWorld(const Vec3f& targetPosition, const Vec3f& targetVelocity, float dt);
  // Advances the path position by `step` metres, clamped into [0, length].
  void AdvancePath(float step);
  bool HasPath() const { return path_ != nullptr && path_->IsValid(); }

  std::string name_;
  int kind_;
  std::string group_;
  Vec3f position_;
  EulerAngles orientation_;
  Vec3f velocity_;
  Vec2f fov_;
  Vec2f baseFov_;
  Vec2f clipPlanes_;
  float lodMultiplier_;
  float mipmapBias_;
  Vec3f activationLocation_;
  float activationRadius_;
  EulerAngles startOrientation_;
  bool resetFlag_;
  std::unique_ptr<SplinePath> path_;
  float movementRate_;
  float pathSpeedFactor_;
  float pathPosition_;
  float trackingRate_;
  int flags1_;
  float swingmanRadius_;
  Vec3f currentPosition_;
  EulerAngles currentOrientation_;
  std::string special1_;
  std::string special2_;
};

// The owning holder of one camera: the camera list keeps these. Every operation of the
// camera is offered here and forwards to it.
class CameraDefRef {
 public:
  CameraDefRef() : def_(std::make_unique<CameraDef>()) {}
  explicit CameraDefRef(std::unique_ptr<CameraDef> def) : def_(std::move(def)) {}

  CameraDef* Get() const { return def_.get(); }
  CameraDef* operator->() const { return def_.get(); }
  CameraDef& operator*() const { return *def_; }

  bool Read(const char* name, DataFile& file, LineParser& parser) { return def_->Read(name, file, parser); }
  void ResetToStart() { def_->ResetToStart(); }
  bool Move(const Vec3f* targetPosition, const EulerAngles* targetOrientation, const Vec3f* targetVelocity,
            double timeStep) {
    return def_->Move(targetPosition, targetOrientation, targetVelocity, timeStep);
  }
  const Vec3f& GetCurrentPosition() const { return def_->GetCurrentPosition(); }
  const EulerAngles& GetCurrentOrientation() const { return def_->GetCurrentOrientation(); }
  const Vec3f& GetPosition() const { return def_->GetPosition(); }
  void SetPosition(const Vec3f& p) { def_->SetPosition(p); }
  const EulerAngles& GetOrientation() const { return def_->GetOrientation(); }
  void SetOrientation(const EulerAngles& a, bool setStart) { def_->SetOrientation(a, setStart); }
  void RotateByVector(const Vec3f& v, float scale, float timeStep) { def_->RotateByVector(v, scale, timeStep); }
  const Vec2f& GetFOV() const { return def_->GetFOV(); }
  void SetFOV(const Vec2f& fov) { def_->SetFOV(fov); }
  const Vec2f& GetClipPlanes() const { return def_->GetClipPlanes(); }
  void SetClipPlanes(const Vec2f& nearFar) { def_->SetClipPlanes(nearFar); }
  float GetLODMultiplier() const { return def_->GetLODMultiplier(); }
  void SetLODMultiplier(float v) { def_->SetLODMultiplier(v); }
  float GetMipmapBias() const { return def_->GetMipmapBias(); }
  void SetMipmapBias(float v) { def_->SetMipmapBias(v); }
  float GetSwingmanRadius() const { return def_->GetSwingmanRadius(); }
  void SetSwingmanRadius(float v) { def_->SetSwingmanRadius(v); }
  float GetMovementRate() const { return def_->GetMovementRate(); }
  void SetMovementRate(float v) { def_->SetMovementRate(v); }
  void SetTrackingRate(float v) { def_->SetTrackingRate(v); }
  const std::string& GetName() const { return def_->GetName(); }
  void SetName(const char* name) { def_->SetName(name); }
  int GetKind() const { return def_->GetKind(); }
  void SetKind(int kind) { def_->SetKind(kind); }
  const std::string& GetGroup() const { return def_->GetGroup(); }
  void SetGroup(const char* group) { def_->SetGroup(group); }
  bool GetActivationLocation(Vec3f* out) const { return def_->GetActivationLocation(out); }
  float GetActivationRadius() const { return def_->GetActivationRadius(); }
  bool ShakesWithPassingCars() const { return def_->ShakesWithPassingCars(); }
  bool HasNoActivation() const { return def_->HasNoActivation(); }
  void SetSplinePath(std::unique_ptr<SplinePath> path) { def_->SetSplinePath(std::move(path)); }
  void Shake(float amount, float scale) { def_->Shake(amount, scale); }

 private:
  std::unique_ptr<CameraDef> def_;
};

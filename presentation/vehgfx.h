// VehicleGraphics: a car's drawn model in the track scene. It loads the car's graphics file
// (through the preprocessor) into the track scene, paints it, finds its named instances,
// poses the root, wheels, steering wheel and driver's arms, switches the brake, rain and
// backfire lights, keeps wheel blur and the view mode current, detaches and re-attaches
// parts, dents the body and packs the car's visual state (docs/vehicle-graphics.md).
// Collaborators: VehicleSlot and Vehicle (owner), VidMan (track scene, game time), the
// camera manager, SpecialFX, the player profile, DynObjectManager, the race event queue.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/math_routines.h"
#include "engine/math/math_types.h"
#include "presentation/part_set.h"
#include "shell/call_log.h"

class Instance;
class Material;
class Mesh;
class Scene;
class VehicleSlot;
struct DamageFile;
struct DeformablePart;

class VehicleGraphics {
 public:
  // View modes: the full exterior, the cockpit, the cockpit with every front part, the
  // simple shell (parked or not drawn in detail).
  static constexpr int kViewExterior = 0;
  static constexpr int kViewCockpit = 1;
  static constexpr int kViewCockpitFull = 2;
  static constexpr int kViewNose = 3;

  static constexpr int kWheels = 4;
  static constexpr int kDebris = 12;
  // Part numbers of SetPartDetached / IsPartDetached: 0-3 wheels, 4 front wing, 5 rear
  // wing, 6-17 debris 0-11.
  static constexpr int kPartNumbers = 18;
  static constexpr int kEmitters = 17;
  static constexpr int kMaxDeformableParts = 15;
  // SPECIAL1 flag that marks a car's root (the slot id is in the low bits).
  static constexpr uint32_t kRootSpecialFlag = 2048;
  // Blur thresholds (rad/s of wheel spin).
  static constexpr float kBlurFast = 64.0f;
  static constexpr float kBlurBlurred = 16.0f;
  // The close-up wheel step runs within this squared distance of the camera (50 m).
  static constexpr float kCloseUpDistanceSquared = 2500.0f;
  // A steer of 1 turns the steering wheel by this many radians (120 degrees).
  static constexpr float kSteeringWheelTurn = 2.0943952f;

  // The named instances below the root, in this order.
  enum Named {
    kCockpit, kSuspension, kHelmet, kHelmet2, kHelmet3, kBody, kLeftArm, kRightArm, kRightArmMorph, kWheel,
    kRainLight, kBrakeLight, kBackfire, kFlapsMid, kFlapsUp, kCockpitFlapsMid, kCockpitFlapsUp, kNamedCount
  };
  static const char* const kNamedInstances[kNamedCount];

  // A part of the car under the root: its instance, its place in the car, whether it is on
  // the car and whether it was drawn when the scene was loaded.
  struct PartRecord {
    Instance* instance = nullptr;
    Vec3f position;
    Vec3f angles;
    Mat3f matrix;
    uint8_t attached = 0;
    uint8_t shownAtLoad = 0;
    uint8_t usePartOrigin = 0;
  };
  // A vertex of the suspension mesh that follows a tire in the close-up wheel step.
  struct SuspensionVertex {
    int index = 0;  // vertex number in the suspension mesh
    Vec3f rest;
    Vec3f offset;  // from the tire, in the tire's orientation at load
    float weight = 0.0f;
  };
  struct WheelRecord {
    PartRecord tire, spindle;
    Mesh* glow[2] = {nullptr, nullptr};
    int blur = -1;  // -1 unknown, 0 slow, 1 blurred, 2 fast
    Mat3f spindleMatrix, tireMatrix;
    Vec3f spindleAngles, tireAngles;
    // The matrices changed since their angles (and the parts' angles) were worked out: the
    // angles are worked out when the parts are placed or read. The matrices themselves wait
    // too: the spindle's for the steering and second angle it was last turned to, the tyre's
    // for the spin.
    bool tireAnglesStale = false, spindleAnglesStale = false;
    bool tireMatrixStale = false, spindleMatrixStale = false;
    float spindleTurn = 0.0f, spindleSecond = 0.0f, tireSpin = 0.0f;
    float lastSteer = 0.0f;
    float secondAngle = 0.0f;
    float steerOffset = 0.0f;
    float spin = 0.0f;
    float glowLevel = 0.0f;
    Vec3f boxLow, boxHigh;
    float size = 0.0f;
    std::vector<SuspensionVertex> suspension;
    Mat3f loadTireMatrix;
  };
  // An effect emitter: its effect kind and variant, body-local position and the velocity of
  // what it emits.
  struct Emitter {
    uint8_t active = 0;
    uint8_t kind = 0;
    uint8_t variant = 0;
    Vec3f position;
    Vec3f velocity;
  };
  // An emission handed to the effects (least form: recorded until the effects manager
  // takes them).
  struct Emission {
    int kind = 0, variant = 0;
    Vec3f position;
    uint32_t colour = 0;
    float size = 0.0f;
    double time = 0.0;
  };
  // Per wheel: a counter and two visual values (0..1); for the body three visual values;
  // the vehicle sets them, PackState packs them.
  struct VisualState {
    int wheelCounter[kWheels] = {};
    float wheelValue[kWheels][2] = {};
    float bodyValue[3] = {};
  };
  static constexpr int kPackedStateSize = 18;

  VehicleGraphics();
  ~VehicleGraphics();
  VehicleGraphics(const VehicleGraphics&) = delete;
  VehicleGraphics& operator=(const VehicleGraphics&) = delete;

  void SetOwner(VehicleSlot* owner) { owner_ = owner; }
  VehicleSlot* GetOwner() const { return owner_; }

  // ---------------------------------------------------------------- lifecycle
  // Builds the car in the track scene (the scene file, paint, root, wheels, parts, arms,
  // definition vectors, damage model, level of detail).
  void Load(bool setupScene);
  void Restart(bool keepDamage);
  // Re-attaches every part, takes the root out of the scene and clears everything.
  void Unload();
  // The name the vehicle slot's Post uses.
  void Release() { Unload(); }
  bool IsLoaded() const { return loaded_; }

  // ---------------------------------------------------------------- pose
  void SetTransform(const Vec3f& position, const Vec3f& velocity, const Mat3f& orientation);
  // The drawn pose as the vehicle hands it over: position, Euler angles and orientation.
  void SetPose(const Vec3f& position, const EulerAngles& angles, const Mat3f& orientation);
  // The same from the orientation alone: its Euler angles are worked out when first read
  // (MatrixToEuler), which in a frame nobody sees may be never.
  void SetPose(const Vec3f& position, const Mat3f& orientation);
  // The car's position (the placement), its Euler angles and orientation.
  const Vec3f& GetPosition() const { return carPosition_; }
  const EulerAngles& GetAngles() const {
    if (anglesPending_) {
      MatrixToEuler(orientation_, angles_);
      anglesPending_ = false;
    }
    return angles_;
  }
  const Mat3f& GetOrientation() const { return orientation_; }
  const Vec3f& GetVelocity() const { return velocity_; }
  // The root's place: the car position plus the orientation times the graphical offset.
  const Vec3f& GetInstancePosition() const { return instancePosition_; }
  void SetGraphicalOffset(const Vec3f& offset) { graphicalOffset_ = offset; }
  const Vec3f& GetGraphicalOffset() const { return graphicalOffset_; }

  // The full car model's body offset from its placement.
  void SetBodyOffset(const Vec3f& offset) { bodyOffset_ = offset; }
  const Vec3f& GetBodyOffset() const { return bodyOffset_; }

  // The definition's vectors: the eye, the camera target, the mirror point, the steering
  // wheel's axis and the flow centre; and the settled head offset.
  enum DefinitionVector { kEyeVector, kTargetVector, kMirrorVector, kSteeringAxisVector, kFlowVector };
  const Vec3f& GetDefinitionVector(int n) const { return definition_[n]; }
  void SetEyeOffset(const Vec3f& offset) { definition_[kEyeVector] = offset; }
  void SetMirrorOffset(const Vec3f& offset) { definition_[kMirrorVector] = offset; }
  void SetHeadOffset(const Vec3f& offset) { headOffset_ = offset; }
  const Vec3f& GetEyeOffset() const { return definition_[kEyeVector]; }
  const Vec3f& GetHeadOffset() const { return headOffset_; }
  const Vec3f& GetMirrorOffset() const { return definition_[kMirrorVector]; }
  // The drawn pose applied to a point of the car model (EulerToMatrix's column-vector
  // rotation). The model's points count from the instance's origin, which stands the
  // graphical offset away from the car's physical position.
  Vec3f PosePoint(const Vec3f& local) const {
    Mat3f m;
    EulerToMatrix(GetAngles(), m);
    return instancePosition_ + m * local;
  }
  // The cockpit eye: the eye offset plus the head offset, posed.
  Vec3f GetEyePosition() const { return PosePoint(definition_[kEyeVector] + headOffset_); }
  Vec3f GetMirrorPosition() const { return PosePoint(definition_[kMirrorVector]); }

  // The root "SLOT%03d" and the "COCKPIT" instance (null while absent). Tests and the
  // camera fixtures may set them directly.
  void SetInstances(Instance* root, Instance* cockpit) {
    root_ = root;
    named_[kCockpit] = cockpit;
  }
  Instance* GetRootInstance() const { return root_; }
  Instance* GetCockpitInstance() const { return named_[kCockpit]; }
  Instance* GetNamedInstance(int n) const { return n >= 0 && n < kNamedCount ? named_[n] : nullptr; }

  // ---------------------------------------------------------------- wheels
  void UpdateWheel(int n, float height, float spin, float steer);
  void SetWheelPose(int n, const Vec3f& centre, float spin, float steer, float secondAngle);
  void SetWheelMatrices(int n, const Vec3f& centre, const Mat3f& tireMatrix, const Mat3f& spindleMatrix);
  void UpdateWheelBlur(int n, float angularSpeed);
  void SetWheelMaterialSet(int set);
  int GetWheelMaterialSet() const { return wheelMaterialSet_; }
  const WheelRecord& GetWheelRecord(int n) const {
    RefreshWheelAngles(const_cast<WheelRecord&>(wheels_[n]));
    return wheels_[n];
  }
  void SetWheelGlow(int n, float level) {
    if (n >= 0 && n < kWheels) wheels_[n].glowLevel = level;
  }
  void SetWheelSteerOffset(int n, float secondAngle, float steerOffset) {
    if (n < 0 || n >= kWheels) return;
    wheels_[n].secondAngle = secondAngle;
    wheels_[n].steerOffset = steerOffset;
  }
  // The matrix-to-angles rule of the wheel poses: a = -asin(m5); with |m5| != 1 the other
  // two are atan2(m2, m8) and atan2(m3, m4), else atan2(-m6, m0) and 0.
  static Vec3f MatrixAngles(const Mat3f& m);

  // ---------------------------------------------------------------- frame
  void Update();
  // Raw steering input (-1..1) and the driver's brake request.
  void SetSteering(float steer) { rawSteer_ = steer; }
  // What the car's drawing update hands over each frame: the speed along the car's forward
  // axis, the body roll (rad), the drawn scale and each wheel's ground normal.
  void SetForwardSpeed(float speed) { forwardSpeed_ = speed; }
  float GetForwardSpeed() const { return forwardSpeed_; }
  void SetBodyRoll(float roll) { bodyRoll_ = roll; }
  float GetBodyRoll() const { return bodyRoll_; }
  void SetDrawScale(float scale) { drawScale_ = scale; }
  float GetDrawScale() const { return drawScale_; }
  void SetWheelGroundNormal(int n, const Vec3f& normal) {
    if (n >= 0 && n < kWheels) groundNormals_[n] = normal;
  }
  const Vec3f& GetWheelGroundNormal(int n) const { return groundNormals_[n & (kWheels - 1)]; }
  float GetFilteredSteering() const { return filteredSteer_; }
  void SetBrakeWanted(bool on) { brakeWanted_ = on ? 1 : 0; }
  void SetRainLightBlink(bool on) { blink_ = on ? 1 : 0; }
  bool IsRainLightOn() const { return rainLight_ != 0; }
  bool IsBrakeLightOn() const { return brakeLight_ != 0; }
  int GetBackfireFrame() const { return backfireFrame_; }
  float GetHeadlightThreshold() const { return headlightThreshold_; }
  void SetLightsAvailable(bool on) { lightsAvailable_ = on ? 1 : 0; }
  void SetWheelsShown(bool on) { wheelsShown_ = on ? 1 : 0; }
  void SetDriverShown(bool on) { driverShown_ = on ? 1 : 0; }
  void StartBackfire();
  // Where the game time comes from (null: VidMan's, which is the replay's while one plays);
  // tests move their own clock.
  using TimeSource = double (*)();
  void SetTimeSource(TimeSource source) { timeSource_ = source; }
  void UpdateFlaps(float drive);
  float GetFlapLevel() const { return flapLevel_; }
  void SetFlapLevel(float level) { flapLevel_ = level; }
  void SetHelmetTilt(float angle);
  float GetHelmetTilt() const { return helmetTilt_; }

  // ---------------------------------------------------------------- view, detail, parts
  void SetViewMode(int mode, bool force);
  int GetViewMode() const { return viewMode_; }
  void SetLODMultiplier(float m);
  float GetLODMultiplier() const { return lodMultiplier_; }
  void SetPartDetached(int part, bool detached);
  bool IsPartDetached(int part) const;
  // IsPartDetached of every part number at once: bit n for part n.
  uint32_t DetachedParts() const;
  // True when a part is off the car (a wing, a tire or debris detached).
  bool IsAnyPartOff() const;
  const PartRecord* GetPartRecord(int part) const;
  // The same without bringing a wheel's angles up to date (for reading the other fields).
  const PartRecord* PartRecordOf(int part) const;

  // ---------------------------------------------------------------- paint
  // Chooses the vehicle-list entry's paint scheme whose file name begins with `prefix`.
  bool SelectEntryFile(const char* prefix);
  int GetSchemeIndex() const { return schemeIndex_; }
  void SetSchemeIndex(int index) { schemeIndex_ = index; }
  // Takes a part set (null clears the lists of the one held).
  void SetPartSet(const PartSet* set);
  bool HasPartSet() const { return hasPartSet_; }
  const PartSet& GetPartSet() const { return partSet_; }
  bool IsSkinPending() const { return skinPending_ != 0; }

  // ---------------------------------------------------------------- effects
  void SetEmitter(int n, int kind, int variant, const Vec3f& position, const Vec3f& velocity);
  void ClearEmitter(int n);
  const Emitter& GetEmitter(int n) const { return emitters_[n]; }
  void EmitEffects(const Mat3f& orientation, const Vec3f& position, double time);
  const std::vector<Emission>& GetEmissions() const { return emissions_; }
  void ClearEmissions() { emissions_.clear(); }
  VisualState& GetVisualState() { return visual_; }

  // ---------------------------------------------------------------- damage and packed state
  void AddImpact(float key, const Vec3f& position, const Vec3f& vector);
  void AddRepairMark(float key, int kind);
  void ReplayDamage(float time);
  int GetDeformablePartCount() const { return static_cast<int>(deformable_.size()); }
  DeformablePart* GetDeformablePart(int n) const;
  // Builds the deformable parts from the damage file at `path` (the load's step; tests call
  // it on fixture instances).
  void LoadDamageModel(const char* path);
  void ReleaseDamageModel();
  // Writes the 18-byte packed visual state.
  void PackState(uint8_t out[kPackedStateSize]) const;

  // ---------------------------------------------------------------- the simplified model's shape
  // Parts of the drawn car; each may be absent. A part's shape is its mesh's bounding box at
  // an offset in the car: filled from the loaded instances, or set by tests.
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
  // The point of a part's box furthest in `direction` (without its offset); false for an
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
  void SetModelOffset(const Vec3f& offset) { modelOffset_ = offset; }
  const Vec3f& GetModelOffset() const { return modelOffset_; }
  void SetSteeringLock(float lock) { steeringLock_ = lock; }
  float GetSteeringLock() const { return steeringLock_; }
  void SetWheelAlignment(int wheel, float toe, float camber) {
    wheelToe_[wheel] = toe;
    wheelCamber_[wheel] = camber;
  }
  float GetWheelToe(int wheel) const { return wheelToe_[wheel]; }
  float GetWheelCamber(int wheel) const { return wheelCamber_[wheel]; }
  static constexpr int kProbes = 13;
  void SetProbePoint(int i, const Vec3f& p) { probePoints_[i] = p; }
  const Vec3f& GetProbePoint(int i) const { return probePoints_[i]; }
  void SetUndertrayPoint(int i, const Vec3f& p) { undertray_[i] = p; }
  const Vec3f& GetUndertrayPoint(int i) const { return undertray_[i]; }

  // ---------------------------------------------------------------- race events
  static constexpr int kStateBlockSize = 18;
  // The car's appearance starts afresh.
  void ResetFromEvent() { LogCall("VehicleGraphics::ResetFromEvent", OwnerId()); }
  // The 18-byte graphics state block of a remote car.
  void SetStateBlock(const uint8_t block[kStateBlockSize]) {
    LogCall("VehicleGraphics::SetStateBlock", OwnerId());
    for (int i = 0; i < kStateBlockSize; ++i) stateBlock_[i] = block[i];
  }
  const uint8_t* GetStateBlock() const { return stateBlock_; }
  // An impact: six values (position, vector) and the word that keys it.
  void ApplyMotionValues(const float values[6], uint32_t word);
  const float* GetMotionValues() const { return motionValues_; }
  uint32_t GetMotionWord() const { return motionWord_; }
  // The damage-reset word: every dent goes back to rest from its time on.
  void ApplyEventWord(uint32_t word);
  // The car was repaired in its pit stop; the word is the time of the repair.
  void ApplyRepair(uint32_t word);
  uint32_t GetEventWord() const { return eventWord_; }
  uint32_t GetRepairWord() const { return repairWord_; }

 private:
  int OwnerId() const;
  int SlotId() const;
  double GameTime() const;
  bool IsPlayerCar() const;
  void ClearRecords();
  void FillPart(PartRecord* record, Instance* instance, bool recentre, bool usePartOrigin);
  void PlacePart(const PartRecord& record);
  void LoadScene();
  void ApplyPaint();
  void ApplyScheme();
  void ApplyCustomSkin();
  void FindRoot();
  void FindWheels();
  void FindParts();
  void FindArms(const char* animationBase);
  void TakeDefinition();
  void FillShapes();
  void PrepareSuspension();
  void CloseUpWheels();
  // Brings a wheel's angles (and its parts' angles) up to date with its matrices.
  void RefreshWheelAngles(WheelRecord& w) const;
  // Poses the driver's arms; an unseen frame only notes that they are behind.
  void UpdateArms(bool seen);
  void UpdateLights();
  void SetDetached(PartRecord* record, bool detached);
  void ApplyViewMode(int mode);
  void SetFlaps(int mode);
  void SwitchSound(bool inside);
  float ShadowSetting() const;

  VehicleSlot* owner_ = nullptr;
  TimeSource timeSource_ = nullptr;
  bool loaded_ = false;
  Instance* root_ = nullptr;
  Vec3f instancePosition_;
  Vec3f velocity_;
  Mat3f orientation_;
  mutable EulerAngles angles_;
  mutable bool anglesPending_ = false;  // angles_ not yet worked out from orientation_
  Vec3f graphicalOffset_;
  Vec3f carPosition_;
  Vec3f loadBoxLow_, loadBoxHigh_;
  Vec3f shiftBoxLow_, shiftBoxHigh_;
  PartSet partSet_;
  bool hasPartSet_ = false;
  uint8_t skinPending_ = 0;
  int schemeIndex_ = 0;
  WheelRecord wheels_[kWheels];
  PartRecord frontWing_, rearWing_;
  PartRecord debris_[kDebris];
  const uint8_t* attachedFlag_ = nullptr;
  Instance* intact_ = nullptr;
  Instance* partOff_ = nullptr;
  Instance* named_[kNamedCount] = {};
  Vec3f helmetPositions_[3];
  Mesh* leftArmMeshes_[2] = {nullptr, nullptr};
  Mesh* rightArmMeshes_[2] = {nullptr, nullptr};
  int leftArmMeshCount_ = 0, rightArmMeshCount_ = 0;
  std::string armAnimation_[2];
  int armAnimationsFound_ = 0;
  Mesh* suspensionMesh_ = nullptr;
  Vec3f definition_[5];
  Vec3f headOffset_;
  Vec3f bodyOffset_;
  float helmetTilt_ = 0.0f;
  float flapLevel_ = 0.0f;
  float rawSteer_ = 0.0f, filteredSteer_ = 0.0f;
  float headlightThreshold_ = 0.0f;
  uint8_t wheelsShown_ = 1, driverShown_ = 1, rainLight_ = 0, brakeWanted_ = 0, lightsAvailable_ = 0,
          brakeLight_ = 1, blink_ = 0;
  bool armsSetOnce_ = false;
  bool wasPlayer_ = false;
  bool armsBehind_ = false;  // an unseen frame skipped the arms' pose
  float lodMultiplier_ = 1.0f;
  int backfireFrame_ = -1;
  double backfireStart_ = -3.4028235e38;
  double backfireDuration_ = 32.0;
  int viewMode_ = kViewExterior;
  int wheelMaterialSet_ = 0;
  Material* tread_ = nullptr;
  Emitter emitters_[kEmitters];
  // Bit n set while emitter n is active: the effects state packs it every frame.
  uint32_t activeEmitters_ = 0;
  // Whether SetDetached took any part or spindle off since the records were cleared.
  bool partsEverDetached_ = false;
  std::vector<Emission> emissions_;
  VisualState visual_;
  std::unique_ptr<DamageFile> damageFile_;
  std::vector<std::unique_ptr<DeformablePart>> deformable_;

  uint8_t stateBlock_[kStateBlockSize] = {};
  float forwardSpeed_ = 0.0f, bodyRoll_ = 0.0f, drawScale_ = 1.0f;
  Vec3f groundNormals_[kWheels];
  float motionValues_[6] = {};
  uint32_t motionWord_ = 0;
  uint32_t eventWord_ = 0;
  uint32_t repairWord_ = 0;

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

// DynObjectManager: the records the cars collide with. One record per car slot (kind 6),
// the scene's polygon objects and race-control lines (kind 7, triggers a car's probes
// cross) and every other fixed collidable instance of the track scene (kind 8), filed in
// the search grid when the session is built. Every whole-field tick it steps the cars that
// are physics-active or networked and files them again where they stand. The trackside
// objects that can be knocked about (cones, posts, signs, loose parts, kinds 0-5) are not
// built yet: their records, bodies and events are the place the vehicle-state work fills.
#pragma once

#include <cstdint>
#include <vector>

#include "ai/dyn_object.h"
#include "engine/math/math_types.h"

class Instance;
class Scene;
class Vehicle;
class VehicleSlot;

// A broken-off piece's motion: time, position, Euler angles, velocity, angular velocity.
struct DynObjectState {
  float time = 0.0f;
  Vec3f position;
  Vec3f angles;
  Vec3f velocity;
  Vec3f angularVelocity;
};

// A piece's body values: mass, inertia, contact stiffness, damping and friction.
struct LoosePartParams {
  float mass = 10.0f;
  Vec3f inertia{1.0f, 1.0f, 1.0f};
  float k = 2500.0f;
  float c = 60.0f;
  float mu = 0.7f;
};

class DynObjectManager {
 public:
  static constexpr int kCarRecords = 11;
  static constexpr int kKindCar = 6;
  static constexpr int kKindPolygon = 7;
  static constexpr int kKindFixed = 8;
  // Ticks between two tests of a pair of computer-driven cars, at most and at least.
  static constexpr int kMinCollisionPeriod = 8;
  static constexpr int kMaxCollisionPeriod = 320;

  DynObjectManager() = default;
  DynObjectManager(const DynObjectManager&) = delete;
  DynObjectManager& operator=(const DynObjectManager&) = delete;

  // The records of the track scene (VidMan's) and the car slots (DynMan's); files them in
  // the search grid, whose placement is made before.
  void Build();
  void BuildFrom(Scene* scene);
  void Restart() {}
  // Takes every record out of the grid and drops the scene's records.
  void Release();
  // The slot's car record goes on the active list (off it). Cars never leave it otherwise.
  void RegisterCar(VehicleSlot* slot);
  void UnregisterCar(VehicleSlot* slot);
  // The car record's sphere: the car's position and collision radius.
  void UpdateCarSphere(VehicleSlot* slot);
  // The drawn placement of the objects at the game clock; every registered car's drawing
  // update.
  void UpdateFrame(float gameClock);
  // Empties the grid's list of moving records, then steps every active record: a car whose
  // slot is physics-active or which is networked is stepped, posed and filed as moving.
  void Update(double t);

  // --- Records ----------------------------------------------------------------------------
  DynObject* GetCarRecord(int slot) { return slot >= 0 && slot < kCarRecords ? &cars_[slot] : nullptr; }
  int GetPolygonCount() const { return static_cast<int>(polygons_.size()); }
  int GetFixedCount() const { return static_cast<int>(fixed_.size()); }
  const DynObject& GetPolygon(int i) const { return polygons_[static_cast<size_t>(i)]; }
  const DynObject& GetFixed(int i) const { return fixed_[static_cast<size_t>(i)]; }
  int GetActiveCount() const { return static_cast<int>(active_.size()); }
  DynObject* GetActive(int i) const { return active_[static_cast<size_t>(i)]; }
  // The kind-7 record of a scene instance, or null: hits on those are line crossings.
  const DynObject* FindPolygonObject(const Instance* instance) const;
  // The sign record whose body carries the instance; null (the signs come with the
  // trackside objects).
  DynObject* FindSignObject(const Instance* /*instance*/) { return nullptr; }

  // Ticks between two tests of a pair of computer-driven cars: round(40 / rate) x 8,
  // limited to 8..320 (rate: "AI to AI Collision Rate", tests a second).
  static int CollisionPeriodFor(int rate);
  int GetCollisionPeriod() const { return collisionPeriod_; }
  void SetCollisionPeriod(int ticks) { collisionPeriod_ = ticks; }

  // A car part broke off (kind 3 wheel, 4 wing, 5 part). Until the loose pieces fly, the
  // call is recorded (the car hides the piece itself).
  struct DetachedPart {
    int kind = 0;
    int slot = 0;
    int part = 0;
    LoosePartParams params;
    DynObjectState state;
  };
  void DetachCarPart(int kind, const LoosePartParams& params, int slot, int part, const DynObjectState& state);
  const std::vector<DetachedPart>& GetDetachedParts() const { return detached_; }
  void ClearDetachedParts() { detached_.clear(); }

  long GetFrameCount() const { return frames_; }
  // The trackside objects that race events may move; least form: a count and a note of
  // each applied event in the call log.
  int GetObjectCount() const { return objectCount_; }
  void SetObjectCount(int count) { objectCount_ = count < 0 ? 0 : count; }
  // A remote car's object event (class 1 types 1-6): the object's kind of motion, the
  // car that set it moving and its 26-byte state.
  void ApplyEvent(int kind, int slot, const uint8_t* state);
  // A car's loose parts become the manager's to fly (bound 1, when its graphics are built)
  // or stop being so (0, when released); a part put back on its car is no longer flown.
  // Least form: counted.
  void AttachVehicleParts(int /*slot*/, int bound) { ++(bound != 0 ? partBinds_ : partUnbinds_); }
  void ReleasePartObject(Instance* /*part*/) { ++partReleases_; }
  int GetPartBindCount() const { return partBinds_; }
  int GetPartUnbindCount() const { return partUnbinds_; }
  int GetPartReleaseCount() const { return partReleases_; }

 private:
  void Activate(DynObject* record);
  void Deactivate(DynObject* record);
  bool StepRecord(DynObject& record, double t);

  DynObject cars_[kCarRecords];
  std::vector<DynObject> polygons_;
  std::vector<DynObject> fixed_;
  std::vector<DynObject*> active_;
  std::vector<DetachedPart> detached_;
  int collisionPeriod_ = kMinCollisionPeriod;
  long frames_ = 0;
  int objectCount_ = 0;
  int partBinds_ = 0, partUnbinds_ = 0, partReleases_ = 0;
};

DynObjectManager& GetDynObjectManager();

// The sphere about a fixed instance's first mesh: from the middle and half diagonal of its
// box, a walk of 5 x 5 x 5 offsets of 2 % of the box's extents, each better centre taken at
// once. False (nothing written) without a vertex.
bool FitBoundingSphere(const Instance& instance, Vec3f* centre, float* radius);

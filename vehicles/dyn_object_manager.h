// DynObjectManager: the records the cars collide with. One record per car slot (kind 6),
// the scene's polygon objects and race-control lines (kind 7, triggers a car's probes
// cross) and every other fixed collidable instance of the track scene (kind 8), filed in
// the search grid when the session is built. Every whole-field tick it steps the cars that
// are physics-active or networked and files them again where they stand. The trackside
// objects that can be knocked about (cones, posts, signs, loose parts, kinds 0-5) are not
// built yet: their records, bodies and events are the place the vehicle-state work fills.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ai/dyn_object.h"
#include "engine/math/math_types.h"

class DynBody;
class EventRecord;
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
  // Trackside object kinds.
  static constexpr int kKindCone = 0;
  static constexpr int kKindPost = 1;
  static constexpr int kKindSign = 2;
  static constexpr int kKindWheel = 3;
  static constexpr int kKindWing = 4;
  static constexpr int kKindPart = 5;
  static constexpr int kObjectKinds = 6;
  // Car pieces per slot and the records the cars' pieces take first (11 slots).
  static constexpr int kWheelsPerCar = 4;
  static constexpr int kWingsPerCar = 2;
  static constexpr int kPartsPerCar = 12;
  static constexpr int kCarWheelRecords = 44;
  static constexpr int kCarWingRecords = 22;
  static constexpr int kCarPartRecords = 132;
  // Replication states: the last motion sent is current; moved here, an event is due; a car
  // piece has just broken off, an event is due.
  static constexpr int kReplicationCurrent = 1;
  static constexpr int kReplicationMoved = 0;
  static constexpr int kReplicationBrokenOff = 2;
  // Seconds between two posts of every active object while a replay is recorded.
  static constexpr float kRecordingInterval = 0.3f;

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
  // Every cone, post and sign and every scene wheel, wing and part back at its placement, at
  // rest; the cars' pieces are left alone.
  void Restart();
  // Takes every record out of the grid and drops the scene's records and the bodies.
  void Release();
  ~DynObjectManager();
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
  // The sign record whose body carries the instance, or null.
  DynObject* FindSignObject(const Instance* instance);

  // --- Trackside objects ------------------------------------------------------------------
  int GetKindCount(int kind) const {
    return kind >= 0 && kind < kObjectKinds ? static_cast<int>(objects_[kind].size()) : 0;
  }
  DynObject* GetObject(int kind, int index);
  DynBody* GetBody(int kind, int index);
  int GetReplicationState(int kind, int index) const;
  // The kind of a dynamic-flagged instance by its name's prefix (each compared over its own
  // length, case-sensitive): 0-5, kKindPolygon, or -1 for none.
  static int KindForName(const char* name);
  // The record's instance becomes its body's: no collision target, recentred (cones, posts,
  // signs), its placement stored, probes built, the sphere computed; unless `quiet` filed at
  // rest.
  void AttachInstance(DynObject& record, Instance* instance, bool quiet);
  // The record goes on the active list and is filed as moving; off it and filed at rest.
  void ActivateObject(DynObject& record);
  void DeactivateObject(DynObject& record);
  // A body's new motion (received, replayed or thrown): placed, moving, active.
  void SetState(DynObject& record, const DynObjectState& state);
  void SetParams(DynObject& record, const LoosePartParams& params);
  // The record's motion into the second race event queue (class 1, type = kind + 1).
  void PostStateEvent(DynObject& record);
  // Seconds of the last posts of every active object while recording.
  float GetLastRecordingTime() const { return lastRecordingTime_; }
  // A body moved by a local push: a current replication state becomes "moved".
  void NoteMovedHere(const DynObject& record) {
    if (record.kind >= 0 && record.kind < kObjectKinds && record.index >= 0 &&
        record.index < GetKindCount(record.kind) && replication_[record.kind][static_cast<size_t>(record.index)] == kReplicationCurrent) {
      replication_[record.kind][static_cast<size_t>(record.index)] = kReplicationMoved;
    }
  }
  // A recorded object state played back: the body's instance placed there (no physics). A
  // car's piece that is on its car is left alone.
  void ApplyReplayRecord(const EventRecord& record);

  // Whether `car`, in its contact pass, is tested against `other` now: another car that is
  // not the pace car (nor is `car`), whose slot is collidable, and, for two computer-driven
  // cars, on ticks that are multiples of the collision period.
  static bool CarsCollideNow(const Vehicle& car, const Vehicle& other);
  // The same with the tick's rule for two computer-driven cars given (LightCarPairsDue), for
  // a loop over many pairs within one tick.
  static bool CarsCollideNow(const Vehicle& car, const Vehicle& other, bool lightPairsDue);
  // Whether this tick is a multiple of the collision period.
  static bool LightCarPairsDue();
  // Physics ticks from one test of the two cars to the next: one contact pass, or the
  // collision period for two computer-driven cars.
  static int TicksBetweenCarTests(const Vehicle& car, const Vehicle& other);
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
  // The largest object index race events may name plus one: the largest kind's count, or
  // the count tests set.
  int GetObjectCount() const;
  void SetObjectCount(int count) { objectCount_ = count < 0 ? 0 : count; }
  // A remote car's object event (class 1 types 1-6): the object's kind, the car that set it
  // moving, its 26-byte state and the event's time. A car piece's event applies only when
  // the piece's own slot holds a networked car here.
  void ApplyEvent(int kind, int slot, const uint8_t* state, float time = 0.0f);
  // A car's pieces become the manager's to fly (bound 1, when its graphics are built) or stop
  // being so (0, when released): the records' bodies take (drop) the graphics' instances.
  void AttachVehicleParts(int slot, int bound);
  // A piece put back on its car: its record leaves the active list and the grid, filed
  // nowhere. Ignored during replay playback.
  void ReleasePartObject(Instance* part);
  int GetPartBindCount() const { return partBinds_; }
  int GetPartUnbindCount() const { return partUnbinds_; }
  int GetPartReleaseCount() const { return partReleases_; }

 private:
  void Activate(DynObject* record);
  void Deactivate(DynObject* record);
  bool StepRecord(DynObject& record, double t);

  bool StepObject(DynObject& record, double t);
  // The records of the slot's pieces (kind 3-5), the graphics' part number of each.
  DynObject* CarPieceRecord(int kind, int slot, int piece, int* partNumber);

  DynObject cars_[kCarRecords];
  std::vector<DynObject> objects_[kObjectKinds];
  std::vector<std::unique_ptr<DynBody>> bodies_[kObjectKinds];
  std::vector<int> replication_[kObjectKinds];
  float lastRecordingTime_ = 0.0f;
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

// Moves the instance's origin into the object: o = w x (box centre) + (1 - w) x (mean of the
// first mesh's vertices), w 0.35 for signs and 0.7 otherwise; the instance moves by o and
// every vertex of its meshes by -o. Returns o.
Vec3f RecenterInstance(Instance* instance, int kind);

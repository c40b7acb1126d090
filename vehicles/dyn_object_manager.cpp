// The dynamic-object manager: the records of the cars, the scene's polygon objects and the
// fixed collidable instances, their filing in the search grid and the cars' tests against
// one another.
#include "vehicles/dyn_object_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/searchgrid.h"
#include "race/event_queue.h"
#include "race/packed_state.h"
#include "replay/replay.h"
#include "vehicles/dyn_body.h"
#include "engine/gfx/instance/instance.h"
#include "dynamics/body_math.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/scene/scene.h"
#include "player/plrfile.h"
#include "race/steward.h"
#include "shell/call_log.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"
#include "vehicles/contact_list.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

// The search grid's lists by what this manager files in them: list 0, emptied at every
// update, holds the records that move (the cars, filed again where they stand); list 1 the
// records at rest; list 2 the fixed instances.
namespace {

// Owns the records for cars, polygon objects, fixed instances and loose objects, and keeps each in
// the search grid list that fits its state. BuildFrom sorts the scene's instances into arrays and
// files them. Update steps the active list and files each stepped record as moving again, while
// UpdateFrame draws between steps and posts object states as events. ApplyEvent and
// ApplyReplayRecord take such states back in. The grid and active_ hold pointers into the arrays,
// so those must not be resized between BuildFrom and Release, and a record's activeIndex has to
// match its place in active_.
void FileMoving(DynObject* record) { GetSearchGrid().InsertRestingObject(record); }
// The grid's method names run opposite to their use here: its Resting calls handle the moving list
// and its Active calls the list of records at rest. The matching removals are RemoveRestingObject
// and RemoveActiveObject.
void FileAtRest(DynObject* record) { GetSearchGrid().InsertActiveObject(record); }

bool HasPrefix(const char* name, const char* prefix) { return std::strncmp(name, prefix, std::strlen(prefix)) == 0; }

bool IsPolygonName(const char* name) { return HasPrefix(name, "DSPOLY") || HasPrefix(name, "DSINDICATOR"); }

// Calls visit(position) for every vertex of the instance's first mesh.
template <typename Visit>
void ForEachVertex(const Instance& instance, Visit&& visit) {
  const Mesh* mesh = instance.FirstMesh();
  if (mesh == nullptr) return;
  for (const MeshSection& section : mesh->sections) {
    for (const MeshVertex& v : section.vertices) visit(v.position);
  }
}

// The box of the first mesh's vertices; false without a vertex.
bool VertexBox(const Instance& instance, Vec3f* low, Vec3f* high) {
  // The first vertex sets both corners, so the box never includes the origin by accident. Without
  // a vertex, low and high are left unwritten.
  bool any = false;
  ForEachVertex(instance, [&](const Vec3f& p) {
    if (!any) {
      *low = *high = p;
      any = true;
      return;
    }
    low->x = std::min(low->x, p.x), low->y = std::min(low->y, p.y), low->z = std::min(low->z, p.z);
    high->x = std::max(high->x, p.x), high->y = std::max(high->y, p.y), high->z = std::max(high->z, p.z);
  });
  return any;
}

// Calls visit(position) for every vertex of every mesh of the instance.
template <typename Visit>
void ForEachMeshVertex(const Instance& instance, Visit&& visit) {
  for (const Mesh* mesh = instance.FirstMesh(); mesh != nullptr; mesh = mesh->next) {
    for (const MeshSection& section : mesh->sections) {
      for (const MeshVertex& v : section.vertices) visit(v.position);
    }
  }
}

// The body values each kind starts with: mass, inertia, k, c, mu (single-precision values
// widened as the car files give them).
struct KindParams {
  double mass;
  Vec3d inertia;
  double k, c, mu;
};
// Rows are indexed by kind, so their order has to follow the kind constants. For car pieces these
// are starting values that DetachCarPart replaces with the piece's own.
constexpr KindParams kKindParams[DynObjectManager::kObjectKinds] = {
    {2.5, {0.25, 0.2, 0.25}, 1425.6000000000001, 72.0, static_cast<double>(0.8f)},
    {1.2, {0.5, 0.1, 0.5}, 400.0, 40.0, static_cast<double>(0.8f)},
    {5.0, {1.0, 1.0, 1.0}, 1024.0, 44.8, static_cast<double>(0.7f)},
    {15.0, {0.7, 0.5, 0.5}, 5625.0, 45.0, 1.0},
    {10.0, {1.0, 0.5, 1.5}, 3600.0, 60.0, static_cast<double>(0.6f)},
    {10.0, {1.0, 0.5, 1.5}, 3600.0, 60.0, static_cast<double>(0.6f)},
};

// The kind decides the probe layout and the removal rule: wheels get the ring, wings and parts can
// be removed anywhere, and the others only near the track.
std::unique_ptr<DynBody> MakeBody(int kind) {
  if (kind == DynObjectManager::kKindWheel) return std::make_unique<WheelBody>();
  if (kind == DynObjectManager::kKindWing || kind == DynObjectManager::kKindPart) return std::make_unique<PartBody>();
  return std::make_unique<DynBody>();
}

// The records the cars' pieces take first in each kind's array.
int CarRecordsOf(int kind) {
  switch (kind) {
    case DynObjectManager::kKindWheel:
      return DynObjectManager::kCarWheelRecords;
    case DynObjectManager::kKindWing:
      return DynObjectManager::kCarWingRecords;
    case DynObjectManager::kKindPart:
      return DynObjectManager::kCarPartRecords;
    default:
      return 0;
  }
}

int PiecesPerCar(int kind) {
  switch (kind) {
    case DynObjectManager::kKindWheel:
      return DynObjectManager::kWheelsPerCar;
    case DynObjectManager::kKindWing:
      return DynObjectManager::kWingsPerCar;
    case DynObjectManager::kKindPart:
      return DynObjectManager::kPartsPerCar;
    default:
      return 1;
  }
}

// The graphics' part number of piece n of a kind: wheels 0-3, wings 4-5, parts 6-17.
int PartNumberOf(int kind, int piece) {
  if (kind == DynObjectManager::kKindWheel) return piece;
  if (kind == DynObjectManager::kKindWing) return Vehicle::kPartFrontWing + piece;
  return Vehicle::kPartFirstDebris + piece;
}

// The body's state as an event's motion values, a NaN velocity or angular-velocity component
// written as -32767.
void WriteObjectState(const DynObject& record, const DynBody& body, uint8_t out[PackedState::kObjectStateSize]) {
  PackedState::ObjectState state;
  state.index = static_cast<uint16_t>(record.index);
  state.position = body.GetPosition();
  Mat3f m;
  // The orientation is narrowed to single precision first, because the packed form is a quaternion
  // made from a float matrix.
  for (int i = 0; i < 9; ++i) m.m[i] = static_cast<float>(body.body.orientation.m[i]);
  MatrixToQuaternion(m, state.orientation);
  for (int i = 0; i < 3; ++i) {
    state.velocity[i] = static_cast<float>(body.body.velocity[i]);
    state.angularVelocity[i] = static_cast<float>(body.body.angularVelocity[i]);
  }
  PackedState::PackObjectState(state, out);
  for (int i = 0; i < 3; ++i) {
    // The low byte comes first: 0x01 then 0x80 is 0x8001, which is -32767 as a signed 16-bit
    // value. Velocity starts at byte 14 and angular velocity at byte 20, two bytes a component;
    // this has to follow PackObjectState, which would otherwise overwrite it.
    if (std::isnan(state.velocity[i])) out[14 + 2 * i] = 0x01, out[15 + 2 * i] = 0x80;
    if (std::isnan(state.angularVelocity[i])) out[20 + 2 * i] = 0x01, out[21 + 2 * i] = 0x80;
  }
}

DynObjectState StateFromPacked(const PackedState::ObjectState& s, float time) {
  DynObjectState state;
  state.time = time;
  state.position = s.position;
  EulerAngles a;
  // The event carries a quaternion, but SetState and the instance take angles, so it is converted
  // here.
  QuaternionToEuler(s.orientation, a);
  state.angles = Vec3f(a.x, a.y, a.z);
  state.velocity = s.velocity;
  state.angularVelocity = s.angularVelocity;
  return state;
}

// The tick counter rule of two computer-driven cars.
bool PairTestedThisTick(const Vehicle& a, const Vehicle& b, bool lightPairsDue) {
  // One car that is not in simplified mode is enough for the pair to be tested on each call.
  if (a.GetControlMode() != kModeSimplified || b.GetControlMode() != kModeSimplified) return true;
  return lightPairsDue;
}

// A record's touch in the grid's query.
void CollideRecord(DynObject& record, Vehicle* car) { record.CollideWithVehicle(car); }

constexpr const char* kVehicleActor = "VEHICLE";

}  // namespace

DynObjectManager& GetDynObjectManager() {
  static DynObjectManager manager;
  return manager;
}

// Starts from the box's centre and half diagonal, then tries shifts of up to 4% of the extent each
// way. An extent of 10 gives shifts of -0.4, -0.2, 0, 0.2 and 0.4. Without a vertex it returns
// false and writes nothing.
bool FitBoundingSphere(const Instance& instance, Vec3f* centre, float* radius) {
  Vec3f low, high;
  if (!VertexBox(instance, &low, &high)) return false;
  const Vec3f extent = high - low;
  Vec3f best = (low + high) * 0.5f;
  float bestRadius = Length(extent) * 0.5f;
  for (int i = -2; i <= 2; ++i) {
    for (int j = -2; j <= 2; ++j) {
      for (int k = -2; k <= 2; ++k) {
        // The shift is added to the best centre so far, not to the box's centre, so successive
        // improvements can carry it further than 4%.
        const Vec3f candidate =
            best + Vec3f(0.02f * float(i) * extent.x, 0.02f * float(j) * extent.y, 0.02f * float(k) * extent.z);
        float largest = 0.0f;
        ForEachVertex(instance, [&](const Vec3f& p) { largest = std::max(largest, DistanceSquared(p, candidate)); });
        const float r = std::sqrt(largest);
        // The radius is the distance to the farthest vertex, so a smaller sphere that is accepted
        // here still holds the whole first mesh.
        if (r < bestRadius) {
          bestRadius = r;
          best = candidate;
        }
      }
    }
  }
  *centre = best;
  *radius = bestRadius;
  return true;
}

bool DynObjectManager::LightCarPairsDue() {
  // At least 1, because the value divides the tick. With a period of 32 the pairs are due on ticks
  // 0, 32, 64 and so on.
  const int period = std::max(1, GetDynObjectManager().GetCollisionPeriod());
  return GetDynMan().GetPhysicsTick() % period == 0;
}

bool DynObjectManager::CarsCollideNow(const Vehicle& car, const Vehicle& other) {
  return CarsCollideNow(car, other, LightCarPairsDue());
}

// The test is not symmetric: only the other car's collidable flag is read, so swapping the
// arguments can change the answer. The pace car is left out on either side.
bool DynObjectManager::CarsCollideNow(const Vehicle& car, const Vehicle& other, bool lightPairsDue) {
  if (&other == &car) return false;
  if (car.OwnerId() == VehicleSlot::kPaceCarSlot || other.OwnerId() == VehicleSlot::kPaceCarSlot) return false;
  const VehicleSlot* otherSlot = other.GetOwner();
  if (otherSlot == nullptr || (otherSlot->GetFlags() & VehicleSlot::kFlagCollidable) == 0) return false;
  return PairTestedThisTick(car, other, lightPairsDue);
}

int DynObjectManager::TicksBetweenCarTests(const Vehicle& car, const Vehicle& other) {
  if (car.GetControlMode() != kModeSimplified || other.GetControlMode() != kModeSimplified) return kMinCollisionPeriod;
  return std::max(kMinCollisionPeriod, GetDynObjectManager().GetCollisionPeriod());
}

int DynObjectManager::CollisionPeriodFor(int rate) {
  if (rate <= 0) return kMaxCollisionPeriod;
  // Rounded to whole groups of 8 ticks before clamping: a rate of 10 gives 4 x 8 = 32, and 15
  // gives 2.67, rounded to 3, so 24. A rate of 100 rounds to 0 and is raised to the minimum.
  const int period = static_cast<int>(std::lround(40.0 / rate)) * 8;
  return std::clamp(period, kMinCollisionPeriod, kMaxCollisionPeriod);
}

void DynObjectManager::Build() { BuildFrom(GetVidMan().GetTrackScene()); }

void DynObjectManager::BuildFrom(Scene* scene) {
  // Clears the grid and the active list first, since both still point into the arrays that are
  // refilled below. Cars therefore have to be registered after a build to be stepped.
  Release();
  SearchGrid& grid = GetSearchGrid();
  DynMan& dyn = GetDynMan();
  for (int s = 0; s < kCarRecords; ++s) {
    DynObject& car = cars_[s];
    car = DynObject();
    car.kind = kKindCar;
    car.index = s;
    car.react = CollideRecord;
    VehicleSlot* slot = dyn.GetSlotById(s);
    // A slot that does not exist leaves the vehicle null, and StepRecord and CollideWithVehicle
    // both check for that.
    car.vehicle = slot != nullptr ? &slot->GetVehicle() : nullptr;
    // A car never tests against its own record.
    car.owner = car.vehicle;
  }
  // The race-control lines are scene polygons too, never fixed walls.
  Instance* lines[6] = {};
  static const int kLines[] = {Steward::kPitInLine,  Steward::kPitOutLine,  Steward::kPitBadLine,
                               Steward::kFinishLine, Steward::kSector1Line, Steward::kSector2Line};
  for (int i = 0; i < 6; ++i) lines[i] = GetSteward().GetLinePolygon(kLines[i]);
  const auto isLine = [&](const Instance* instance) { return std::find(lines, lines + 6, instance) != lines + 6; };

  std::vector<Instance*> polygons, fixed;
  std::vector<Instance*> scenery[kObjectKinds];
  const int count = scene != nullptr ? scene->GetInstanceCount() : 0;
  for (int i = 0; i < count; ++i) {
    Instance* instance = scene->GetInstance(i);
    // The null test has to come first: lines can hold null entries, and lines of race control are
    // added once, below.
    if (instance == nullptr || isLine(instance)) continue;
    char name[128];
    instance->GetName(name, sizeof name);
    if ((instance->Flags() & instance_flags::kMoving) != 0) {
      // A moving instance is never a wall: a loose object, a polygon object, or nothing.
      const int kind = KindForName(name);
      if (kind == kKindPolygon) polygons.push_back(instance);
      if (kind >= 0 && kind < kObjectKinds) scenery[kind].push_back(instance);
      instance->SetCollisionTarget(0);
      continue;
    }
    if (IsPolygonName(name)) {
      polygons.push_back(instance);
    } else if (instance->IsCollisionTarget() != 0) {
      fixed.push_back(instance);
    }
  }
  for (Instance* line : lines) {
    if (line != nullptr) polygons.push_back(line);
  }

  // The arrays are filled before anything is filed: the grid keeps pointers into them.
  polygons_.resize(polygons.size());
  for (size_t i = 0; i < polygons.size(); ++i) {
    DynObject& r = polygons_[i];
    Instance* instance = polygons[i];
    r.kind = kKindPolygon;
    r.index = static_cast<int32_t>(i);
    r.instance = instance;
    r.react = CollideRecord;
    // A polygon is a collision target only while a car is tested against it.
    instance->SetCollisionTarget(0);
    if ((instance->Flags() & instance_flags::kMoving) != 0) {
      // A moving polygon takes its own position as the centre and its farthest vertex from the
      // origin as the radius, which holds however it is turned. A still one uses the middle of its
      // vertex box instead.
      r.centre = instance->Position();
      float largest = 0.0f;
      ForEachVertex(*instance, [&](const Vec3f& p) { largest = std::max(largest, LengthSquared(p)); });
      r.radius = std::sqrt(largest);
    } else {
      Vec3f low, high;
      if (VertexBox(*instance, &low, &high)) {
        r.centre = (low + high) * 0.5f;
        r.radius = Length(high - low) * 0.5f;
      }
    }
    FileAtRest(&r);
  }
  fixed_.resize(fixed.size());
  for (size_t i = 0; i < fixed.size(); ++i) {
    DynObject& r = fixed_[i];
    r.kind = kKindFixed;
    r.index = static_cast<int32_t>(i);
    r.instance = fixed[i];
    // An instance without vertices has no sphere to be found by, so its record stays in the array
    // but is not filed.
    if (!FitBoundingSphere(*fixed[i], &r.centre, &r.radius)) continue;
    grid.InsertInstance(&r);
  }
  // The trackside objects: the cars' pieces first, then the scene's.
  for (int kind = 0; kind < kObjectKinds; ++kind) {
    const int first = CarRecordsOf(kind);
    const size_t n = static_cast<size_t>(first) + scenery[kind].size();
    // The full size is set before any record is filed or handed out, so the pointers taken below
    // stay good.
    objects_[kind].assign(n, DynObject());
    bodies_[kind].clear();
    replication_[kind].assign(n, kReplicationCurrent);
    const KindParams& p = kKindParams[kind];
    for (size_t i = 0; i < n; ++i) {
      DynObject& r = objects_[kind][i];
      r.kind = kind;
      r.index = static_cast<int32_t>(i);
      r.react = CollideRecord;
      bodies_[kind].push_back(MakeBody(kind));
      DynBody& body = *bodies_[kind].back();
      // The body lives on the heap behind a unique_ptr, so this pointer survives the growth of
      // bodies_.
      r.user = &body;
      body.SetMass(p.mass, p.inertia);
      body.SetContact(p.k, p.c, p.mu);
      if (kind == kKindSign) body.SetDrag(0.005, 0.005);
      // Car pieces get their instance only when they break off, so they are not filed yet.
      if (i < static_cast<size_t>(first)) continue;
      Instance* instance = scenery[kind][i - static_cast<size_t>(first)];
      if (kind == kKindSign) {
        // A board's inertia from its box.
        Vec3f low, high;
        if (VertexBox(*instance, &low, &high)) {
          const Vec3d d(high.x - low.x, high.y - low.y, high.z - low.z);
          // This is 5/12, the factor of a solid box of mass 5 with sides d. A board 2 wide, 1 high
          // and 0.1 thick gets 5/12 x (1 + 0.01), about 0.42, about its x axis.
          const double f = 0.41666666666666663;
          const Vec3d inertia(f * (d.y * d.y + d.z * d.z), f * (d.x * d.x + d.z * d.z), f * (d.x * d.x + d.y * d.y));
          body.SetMass(p.mass, inertia);
        }
      }
      // Comes after mass and contact are set, because attaching builds the probes from them.
      AttachInstance(r, instance, false);
    }
  }
  collisionPeriod_ = CollisionPeriodFor(GetPlayerFile().game.aiToAICollisionRate.Get());
  TRACE(2, "DynObjectManager::Build: %d polygon objects, %d fixed instances, %d cones, %d posts, %d signs",
        GetPolygonCount(), GetFixedCount(), GetKindCount(kKindCone), GetKindCount(kKindPost), GetKindCount(kKindSign));
}

void DynObjectManager::Release() {
  // The grid's lists hold only this manager's records.
  GetSearchGrid().Clear();
  // The car records are a fixed array that outlives this call, so their indices have to be reset
  // along with the active list.
  for (DynObject& car : cars_) car.activeIndex = -1;
  active_.clear();
  polygons_.clear();
  fixed_.clear();
  detached_.clear();
  for (int kind = 0; kind < kObjectKinds; ++kind) {
    objects_[kind].clear();
    bodies_[kind].clear();
    replication_[kind].clear();
  }
  lastRecordingTime_ = 0.0f;
}

DynObjectManager::~DynObjectManager() = default;

void DynObjectManager::Activate(DynObject* record) {
  if (record->activeIndex >= 0) return;
  record->activeIndex = static_cast<int32_t>(active_.size());
  active_.push_back(record);
}

// The last record fills the gap, which keeps removal cheap but changes the order: taking B from A,
// B, C, D leaves A, D, C. The record's own index is cleared last, because when it is itself the
// last one the line that renumbers the mover writes to it too.
void DynObjectManager::Deactivate(DynObject* record) {
  const int i = record->activeIndex;
  if (i < 0 || i >= GetActiveCount()) return;
  active_[static_cast<size_t>(i)] = active_.back();
  active_[static_cast<size_t>(i)]->activeIndex = i;
  active_.pop_back();
  record->activeIndex = -1;
  GetSearchGrid().RemoveRestingObject(record);
}

// Puts the car on the active list but not in the grid; StepRecord files it at each update. Calling
// it again for an active car only refreshes the record, as Activate ignores one already listed.
void DynObjectManager::RegisterCar(VehicleSlot* slot) {
  if (slot == nullptr) return;
  DynObject* record = GetCarRecord(slot->GetSlotId());
  if (record == nullptr) return;
  record->kind = kKindCar;
  record->index = slot->GetSlotId();
  record->react = CollideRecord;
  record->vehicle = record->owner = &slot->GetVehicle();
  UpdateCarSphere(slot);
  Activate(record);
  // The car's instance acts as a "VEHICLE" when its probes meet a scene polygon, so the
  // polygon's responses (race control's timing and pit lines) hear of the crossing. The
  // actor is race control's; without it registered the instance acts as nothing.
  if (Instance* root = slot->GetVehicle().GetGraphics().GetRootInstance()) {
    if (GetActorRegistry().FindActor(kVehicleActor) != nullptr) {
      GetActorRegistry().AttachActor(&root->actors, kVehicleActor, 0);
    } else {
      root->actors.actor = nullptr;
    }
  }
}

void DynObjectManager::UnregisterCar(VehicleSlot* slot) {
  if (slot == nullptr) return;
  if (DynObject* record = GetCarRecord(slot->GetSlotId())) Deactivate(record);
  // The actor record goes with the scene's registry; the instance may outlive it.
  if (Instance* root = slot->GetVehicle().GetGraphics().GetRootInstance()) root->actors.actor = nullptr;
}

void DynObjectManager::UpdateCarSphere(VehicleSlot* slot) {
  if (slot == nullptr) return;
  DynObject* record = GetCarRecord(slot->GetSlotId());
  if (record == nullptr) return;
  const Vehicle& car = slot->GetVehicle();
  record->centre = car.GetPosition();
  record->radius = car.GetCollisionRadius();
}

bool DynObjectManager::StepRecord(DynObject& record, double t) {
  if (record.kind >= 0 && record.kind < kObjectKinds) return StepObject(record, t);
  if (record.kind != kKindCar || record.vehicle == nullptr) return false;
  Vehicle& car = *record.vehicle;
  VehicleSlot* slot = car.GetOwner();
  // A car that is neither physics-active nor networked is not stepped, yet its pose, sphere and
  // filing are still renewed so that others can find it.
  if ((slot != nullptr && slot->IsPhysicsActive()) || car.GetControlMode() == kModeNetworked) {
    LogCall("DynObjectManager:Vehicle::Step", record.index);
    car.Step(t);
  }
  car.UpdateGraphicsPose();
  record.centre = car.GetPosition();
  record.radius = car.GetCollisionRadius();
  FileMoving(&record);
  return true;
}

// Emptying the moving list first matters because each stepped record files itself again; without
// it a record would be listed once more at each update.
void DynObjectManager::Update(double t) {
  GetSearchGrid().ClearRestingCounts();
  for (int i = 0; i < GetActiveCount();) {
    DynObject* record = active_[static_cast<size_t>(i)];
    if (StepRecord(*record, t)) {
      ++i;
    } else if (record->kind >= 0 && record->kind < kObjectKinds) {
      // The last record moved into this place: visit it next.
      DeactivateObject(*record);
    } else {
      Deactivate(record);
    }
  }
}

bool DynObjectManager::StepObject(DynObject& record, double t) {
  DynBody* body = static_cast<DynBody*>(record.user);
  if (body == nullptr) return false;
  const int result = body->Step(static_cast<float>(t), &record.centre);
  // Posts the final state on the step that ends the object's motion, since UpdateFrame no longer
  // sees it once it is off the active list.
  if (result == 0) PostStateEvent(record);
  // Filed even when the object has just stopped: DeactivateObject then takes it off the moving
  // list and files it at rest.
  FileMoving(&record);
  return result != 0;
}

const DynObject* DynObjectManager::FindPolygonObject(const Instance* instance) const {
  if (instance == nullptr) return nullptr;
  for (const DynObject& r : polygons_) {
    if (r.instance == instance) return &r;
  }
  return nullptr;
}

void DynObjectManager::DetachCarPart(int kind, const LoosePartParams& params, int slot, int part,
                                     const DynObjectState& state) {
  LogCall("DynObjectManager::DetachCarPart", slot);
  DetachedPart d;
  d.kind = kind;
  d.slot = slot;
  d.part = part;
  d.params = params;
  d.state = state;
  // The request is noted before any check, so detached_ also holds pieces that had no record or no
  // instance to throw.
  detached_.push_back(d);
  int partNumber = 0;
  DynObject* record = CarPieceRecord(kind, slot, part, &partNumber);
  if (record == nullptr) return;
  VehicleSlot* owner = GetDynMan().GetSlotById(slot);
  const VehicleGraphics::PartRecord* piece =
      owner != nullptr ? owner->GetVehicle().GetGraphics().GetPartRecord(partNumber) : nullptr;
  if (piece == nullptr || piece->instance == nullptr) return;  // nothing to throw
  DynBody* body = static_cast<DynBody*>(record->user);
  body->expiryTime = state.time + GetPlayerFile().game.partsDuration.Get();
  // The order of these steps counts. Mass and k feed the probes that AttachInstance builds, and
  // AttachInstance resets the body to the instance's placement, so the thrown state has to come
  // last.
  SetParams(*record, params);
  AttachInstance(*record, piece->instance, true);
  SetState(*record, state);
  replication_[kind][static_cast<size_t>(record->index)] = kReplicationBrokenOff;
}

DynObject* DynObjectManager::CarPieceRecord(int kind, int slot, int piece, int* partNumber) {
  if (kind < kKindWheel || kind > kKindPart || slot < 0 || slot >= kCarRecords) return nullptr;
  const int perCar = PiecesPerCar(kind);
  if (piece < 0 || piece >= perCar) return nullptr;
  // Pieces of a car lie side by side, cars in slot order: with four wheels a car, wheel 2 of slot
  // 3 is record 14. ApplyEvent and ApplyReplayRecord undo this with a division and a remainder.
  const size_t index = static_cast<size_t>(slot * perCar + piece);
  if (index >= objects_[kind].size()) return nullptr;
  if (partNumber != nullptr) *partNumber = PartNumberOf(kind, piece);
  return &objects_[kind][index];
}

void DynObjectManager::UpdateFrame(float gameClock) {
  ++frames_;
  if (GetReplay().IsPlayingBack()) {
    // Recorded object motion arrives as replay records; only the cars are drawn here.
    for (DynObject* record : active_) {
      if (record->kind == kKindCar && record->vehicle != nullptr) record->vehicle->UpdateDrawing(gameClock);
    }
    return;
  }
  for (DynObject* record : active_) {
    if (record->kind == kKindCar && record->vehicle != nullptr) {
      record->vehicle->UpdateDrawing(gameClock);
    } else if (record->kind >= 0 && record->kind < kObjectKinds && record->user != nullptr) {
      static_cast<DynBody*>(record->user)->Extrapolate(gameClock);
    }
  }
  // A copy: posting never changes the list, but the records are read by index.
  const std::vector<DynObject*> active = active_;
  // When a recording is due, all active objects are posted and the rest is skipped, because
  // posting also marks them as current. Between recordings only records with a pending replication
  // state are sent.
  if (GetReplay().GetState() == Replay::kStateRecording && gameClock - lastRecordingTime_ > kRecordingInterval) {
    lastRecordingTime_ = gameClock;
    for (DynObject* record : active) {
      if (record->kind >= 0 && record->kind < kObjectKinds) PostStateEvent(*record);
    }
    return;
  }
  for (DynObject* record : active) {
    if (record->kind >= 0 && record->kind < kObjectKinds &&
        replication_[record->kind][static_cast<size_t>(record->index)] != kReplicationCurrent) {
      PostStateEvent(*record);
    }
  }
}

// Gives the size of the largest kind's array, or objectCount_ if that is larger; it is not a total
// over the kinds.
int DynObjectManager::GetObjectCount() const {
  int largest = objectCount_;
  for (const auto& records : objects_) largest = std::max(largest, static_cast<int>(records.size()));
  return largest;
}

void DynObjectManager::ApplyEvent(int kind, int slot, const uint8_t* payload, float time) {
  LogCall("DynObjectManager::ApplyEvent", slot);
  // A time that is not finite would poison the body's clock: the record is damage.
  if (payload == nullptr || kind < 0 || kind >= kObjectKinds || !std::isfinite(time)) return;
  const PackedState::ObjectState s = PackedState::UnpackObjectState(payload);
  if (s.index >= objects_[kind].size()) return;
  DynObject& record = objects_[kind][s.index];
  if (s.index < CarRecordsOf(kind)) {
    // A car's piece: only for a piece of a car that is networked here.
    const int perCar = PiecesPerCar(kind);
    const int owner = s.index / perCar, piece = s.index % perCar;
    VehicleSlot* ownerSlot = GetDynMan().GetSlotById(owner);
    if (ownerSlot == nullptr || ownerSlot->GetVehicle().GetControlMode() != kModeNetworked) return;
    const int partNumber = PartNumberOf(kind, piece);
    // An inactive piece has to be attached first, so that the body drives the part's instance. An
    // active one already does, and attaching again would only reset it to that instance's
    // placement.
    if (record.activeIndex < 0) {
      const VehicleGraphics::PartRecord* p = ownerSlot->GetVehicle().GetGraphics().GetPartRecord(partNumber);
      if (p == nullptr || p->instance == nullptr) return;
      AttachInstance(record, p->instance, true);
    }
    ownerSlot->GetVehicle().DetachPart(partNumber);
  }
  SetState(record, StateFromPacked(s, time));
}

// Moves only the drawn instance. The body, the grid and the active list stay as they were, so
// playback does not disturb the simulation's own state.
void DynObjectManager::ApplyReplayRecord(const EventRecord& r) {
  if (r.GetClass() != EventRecord::kClassState || r.GetSize() != PackedState::kObjectStateSize) return;
  // Event types count from 1, the reverse of the kind + 1 that PostStateEvent writes.
  const int kind = r.GetType() - 1;
  if (kind < 0 || kind >= kObjectKinds) return;
  const PackedState::ObjectState s = PackedState::UnpackObjectState(r.Payload());
  if (s.index >= objects_[kind].size()) return;
  if (s.index < CarRecordsOf(kind)) {
    const int perCar = PiecesPerCar(kind);
    VehicleSlot* owner = GetDynMan().GetSlotById(s.index / perCar);
    const VehicleGraphics::PartRecord* p =
        owner != nullptr ? owner->GetVehicle().GetGraphics().GetPartRecord(PartNumberOf(kind, s.index % perCar))
                         : nullptr;
    if (p != nullptr && p->instance != nullptr && p->attached != 0) return;  // on its car
  }
  DynBody* body = static_cast<DynBody*>(objects_[kind][s.index].user);
  Instance* instance = body != nullptr ? body->GetInstance() : nullptr;
  if (instance == nullptr) return;
  EulerAngles a;
  QuaternionToEuler(s.orientation, a);
  instance->SetPlacement(s.position.x, s.position.y, s.position.z, a.x, a.y, a.z);
  instance->UpdateTransform(nullptr, nullptr);
}

// No two of these prefixes can match the same name, so the order of the tests does not matter. The
// comparison is case-sensitive, and a name that fits none gives -1.
int DynObjectManager::KindForName(const char* name) {
  if (name == nullptr) return -1;
  int kind = -1;
  if (IsPolygonName(name)) kind = kKindPolygon;
  if (HasPrefix(name, "DSCONE") || HasPrefix(name, "CONE")) kind = kKindCone;
  if (HasPrefix(name, "POST")) kind = kKindPost;
  if (HasPrefix(name, "SIGN")) kind = kKindSign;
  if (HasPrefix(name, "WHEEL")) kind = kKindWheel;
  if (HasPrefix(name, "WING")) kind = kKindWing;
  if (HasPrefix(name, "PART")) kind = kKindPart;
  return kind;
}

DynObject* DynObjectManager::GetObject(int kind, int index) {
  if (kind < 0 || kind >= kObjectKinds || index < 0 || index >= GetKindCount(kind)) return nullptr;
  return &objects_[kind][static_cast<size_t>(index)];
}

DynBody* DynObjectManager::GetBody(int kind, int index) {
  DynObject* record = GetObject(kind, index);
  return record != nullptr ? static_cast<DynBody*>(record->user) : nullptr;
}

int DynObjectManager::GetReplicationState(int kind, int index) const {
  if (kind < 0 || kind >= kObjectKinds || index < 0 || index >= GetKindCount(kind)) return -1;
  return replication_[kind][static_cast<size_t>(index)];
}

void DynObjectManager::AttachInstance(DynObject& record, Instance* instance, bool quiet) {
  DynBody* body = static_cast<DynBody*>(record.user);
  if (body == nullptr || instance == nullptr) return;
  instance->SetCollisionTarget(0);
  if (record.kind == kKindCone || record.kind == kKindPost || record.kind == kKindSign) {
    // The mesh is shifted before SetInstance stores the placement and BuildProbes reads the
    // vertices; done later, both would refer to the old origin.
    RecenterInstance(instance, record.kind);
  }
  instance->UpdateTransform(nullptr, nullptr);
  body->SetInstance(instance);
  body->BuildProbes();
  record.instance = instance;
  record.centre = instance->Position();
  // Measured from the origin over all meshes, so the sphere about the instance's position holds
  // them in any orientation.
  float largest = 0.0f;
  ForEachMeshVertex(*instance, [&](const Vec3f& p) { largest = std::max(largest, LengthSquared(p)); });
  record.radius = std::sqrt(largest);
  // Quiet callers go on to SetState, which files the record as moving, so it must not enter the
  // resting list here.
  if (!quiet) FileAtRest(&record);
}

// The early return leaves an active record filed as it is. Otherwise the record changes lists, so
// that it is in one of the two and not both.
void DynObjectManager::ActivateObject(DynObject& record) {
  if (record.activeIndex >= 0) return;
  Activate(&record);
  GetSearchGrid().RemoveActiveObject(&record);  // off the resting list
  FileMoving(&record);
}

void DynObjectManager::DeactivateObject(DynObject& record) {
  if (record.activeIndex < 0) return;
  Deactivate(&record);  // off the list and the moving list
  FileAtRest(&record);
}

void DynObjectManager::SetState(DynObject& record, const DynObjectState& state) {
  DynBody* body = static_cast<DynBody*>(record.user);
  if (body == nullptr) return;
  body->time = state.time;
  // Opens a new span of up to 100 s in which Step simulates the body; expiryTime is not changed,
  // so a piece's own limit still applies.
  body->restTime = state.time + 100.0f;
  body->body.position = Vec3d(state.position.x, state.position.y, state.position.z);
  body->body.SetOrientation(Vec3d(state.angles.x, state.angles.y, state.angles.z));
  body->body.velocity = Vec3d(state.velocity.x, state.velocity.y, state.velocity.z);
  body->body.SetAngularVelocity(Vec3d(state.angularVelocity.x, state.angularVelocity.y, state.angularVelocity.z));
  // Has to follow the new position, because it copies that position as the start of the next
  // sweep.
  body->RestartSweep();
  record.centre = state.position;
  if (Instance* instance = body->GetInstance()) {
    instance->SetPlacement(state.position.x, state.position.y, state.position.z, state.angles.x, state.angles.y,
                           state.angles.z);
    instance->UpdateTransform(nullptr, nullptr);
    instance->Show();
  }
  ActivateObject(record);
}

void DynObjectManager::SetParams(DynObject& record, const LoosePartParams& params) {
  DynBody* body = static_cast<DynBody*>(record.user);
  if (body == nullptr) return;
  // Values that are not positive are refused by the body, which then keeps its kind's defaults.
  body->SetMass(params.mass, Vec3d(params.inertia.x, params.inertia.y, params.inertia.z));
  body->SetContact(params.k, params.c, params.mu);
}

void DynObjectManager::PostStateEvent(DynObject& record) {
  DynBody* body = static_cast<DynBody*>(record.user);
  if (body == nullptr || record.kind < 0 || record.kind >= kObjectKinds) return;
  // A reference, so the reset at the end marks the record as sent. The state's value travels in
  // the header's flags, which is why the header is written before that.
  int& replication = replication_[record.kind][static_cast<size_t>(record.index)];
  const VehicleSlot* driven = GetDynMan().GetPlayerSlot();
  const int sub = driven != nullptr && driven->GetSlotId() >= 0 ? driven->GetSlotId() : EventRecord::kNoCar;
  EventRecord& e = GetSecondRaceEventQueue().Append();
  // The time is that of the body's last step or impulse, which is the moment its stored position
  // belongs to, rather than the current frame's time.
  e.SetHeader(EventRecord::kClassState, record.kind + 1, PackedState::kObjectStateSize, sub, body->time,
              std::clamp(replication, 0, EventRecord::kMaxFlags));
  uint8_t payload[PackedState::kObjectStateSize];
  WriteObjectState(record, *body, payload);
  for (int i = 0; i < PackedState::kObjectStateSize; ++i) e.SetU8(i, payload[i]);
  replication = kReplicationCurrent;
}

// Binds or clears the instances of one car's pieces without building probes; AttachInstance does
// that when a piece breaks off. With bound 0, or for an unknown slot, the pieces are left without
// an instance.
void DynObjectManager::AttachVehicleParts(int slot, int bound) {
  ++(bound != 0 ? partBinds_ : partUnbinds_);
  VehicleSlot* owner = GetDynMan().GetSlotById(slot);
  for (int kind = kKindWheel; kind <= kKindPart; ++kind) {
    for (int piece = 0; piece < PiecesPerCar(kind); ++piece) {
      int partNumber = 0;
      DynObject* record = CarPieceRecord(kind, slot, piece, &partNumber);
      if (record == nullptr) continue;
      DynBody* body = static_cast<DynBody*>(record->user);
      const VehicleGraphics::PartRecord* p =
          bound != 0 && owner != nullptr ? owner->GetVehicle().GetGraphics().GetPartRecord(partNumber) : nullptr;
      body->SetInstance(p != nullptr ? p->instance : nullptr);
      record->instance = body->GetInstance();
    }
  }
}

void DynObjectManager::ReleasePartObject(Instance* part) {
  ++partReleases_;
  if (part == nullptr || GetReplay().IsPlayingBack()) return;
  for (int kind = kKindWheel; kind <= kKindPart; ++kind) {
    for (DynObject& record : objects_[kind]) {
      const DynBody* body = static_cast<const DynBody*>(record.user);
      if (body == nullptr || body->GetInstance() != part) continue;
      // Uses Deactivate and not DeactivateObject, so the record is not filed at rest and cars no
      // longer meet the released part.
      if (record.activeIndex >= 0) {
        Deactivate(&record);  // off the list and the moving list
      } else {
        GetSearchGrid().RemoveActiveObject(&record);  // off the resting list
      }
      return;
    }
  }
}

DynObject* DynObjectManager::FindSignObject(const Instance* instance) {
  if (instance == nullptr) return nullptr;
  for (DynObject& record : objects_[kKindSign]) {
    const DynBody* body = static_cast<const DynBody*>(record.user);
    if (body != nullptr && body->GetInstance() == instance) return &record;
  }
  return nullptr;
}

// Resets the scene's objects only; the loop starts behind the car pieces. Objects without an
// instance are skipped, as they have no placement to return to.
void DynObjectManager::Restart() {
  lastRecordingTime_ = 0.0f;
  for (int kind = 0; kind < kObjectKinds; ++kind) {
    for (size_t i = static_cast<size_t>(CarRecordsOf(kind)); i < objects_[kind].size(); ++i) {
      DynObject& record = objects_[kind][i];
      DynBody* body = static_cast<DynBody*>(record.user);
      if (body == nullptr || body->GetInstance() == nullptr) continue;
      // Writes the restored centre into the record, which has to happen before the record is filed
      // again below.
      body->ResetToPlacement(&record.centre);
      replication_[kind][i] = kReplicationCurrent;
      if (record.activeIndex >= 0) {
        DeactivateObject(record);
      } else {
        // A resting object may have been left away from its start, so it is taken out and filed
        // again at the restored centre.
        GetSearchGrid().RemoveActiveObject(&record);
        FileAtRest(&record);
      }
    }
  }
}

Vec3f RecenterInstance(Instance* instance, int kind) {
  if (instance == nullptr) return Vec3f();
  Vec3f low, high;
  bool any = false;
  ForEachMeshVertex(*instance, [&](const Vec3f& p) {
    if (!any) {
      low = high = p;
      any = true;
    }
    low = Vec3f(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
    high = Vec3f(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
  });
  if (!any) return Vec3f();
  Vec3f sum;
  int count = 0;
  // The mean covers the first mesh only, while the box above covers all of them. If the first mesh
  // has no vertices the box's centre stands in for the mean.
  ForEachVertex(*instance, [&](const Vec3f& p) {
    sum += p;
    ++count;
  });
  const Vec3f mean = count > 0 ? sum / static_cast<float>(count) : (low + high) * 0.5f;
  const float w = kind == DynObjectManager::kKindSign ? 0.35f : 0.7f;
  // Blends box centre and mean: with heights of 0.5 and 0.3, a cone or post gets 0.7 x 0.5 + 0.3 x
  // 0.3 = 0.44 and a sign 0.35 x 0.5 + 0.65 x 0.3 = 0.37. On a mesh already shifted the result is
  // zero apart from rounding, so a repeated call changes next to nothing.
  const Vec3f o = (low + high) * 0.5f * w + mean * (1.0f - w);
  const Vec3f at = instance->Position();
  instance->SetPosition(at.x + o.x, at.y + o.y, at.z + o.z);
  for (Mesh* mesh = instance->FirstMesh(); mesh != nullptr; mesh = mesh->next) {
    for (MeshSection& section : mesh->sections) {
      for (MeshVertex& v : section.vertices) v.position -= o;
    }
    // Bounds, planes and triangle bounds were derived from the old vertex positions and have to be
    // computed again after the shift.
    mesh->ComputeBounds(1);
    if (!mesh->triangles.empty()) {
      mesh->ComputeTrianglePlanes();
      mesh->ComputeTriangleBounds();
    }
  }
  instance->UpdateTransform(nullptr, nullptr);
  return o;
}

// --- The records' operations ----------------------------------------------------------------

void DynObject::CollideWithVehicle(Vehicle* car) {
  if (car == nullptr) return;
  Instance* probing = car->GetGraphics().GetRootInstance();
  if (probing == nullptr) return;
  Instance* target = instance;
  const Vec3f* lead = nullptr;
  // Declared out here because lead points to it until the probes have been set.
  Vec3f signVelocity;
  if (kind == DynObjectManager::kKindCar) {
    Vehicle* other = vehicle;
    if (other == nullptr || !DynObjectManager::CarsCollideNow(*car, *other)) return;
    target = other->GetGraphics().GetRootInstance();
    if (target == nullptr) return;
    // Brings the other car's instance to its current position before the probes are tested against
    // it.
    other->PlaceInstance();
    lead = &other->GetVelocity();
  } else if (kind == DynObjectManager::kKindSign) {
    // A sign is tested by the car's probes, led by the sign's own velocity.
    const DynBody* body = static_cast<const DynBody*>(user);
    if (body == nullptr) return;
    target = body->GetInstance();
    signVelocity = Vec3f(static_cast<float>(body->body.velocity.x), static_cast<float>(body->body.velocity.y),
                         static_cast<float>(body->body.velocity.z));
    lead = &signVelocity;
  } else if (kind >= 0 && kind < DynObjectManager::kObjectKinds) {
    // Cones, posts and loose car pieces: the object's mesh against the car's box.
    const DynBody* body = static_cast<const DynBody*>(user);
    if (body == nullptr || body->GetInstance() == nullptr || body->IsParked()) return;
    car->CollideWithObjectMesh(*this, *body->GetInstance(), body->body);
    return;
  } else if (kind != DynObjectManager::kKindPolygon) {
    // Fixed instances and unknown kinds have no response here.
    return;
  }
  if (target == nullptr) return;
  // The target is a collision target only for this test.
  target->SetCollisionTarget(1);
  // Probes are set with the target's velocity, or with null for a polygon, and have to be in place
  // before TestProbes reads them.
  car->SetWallProbes(lead);
  probing->TestProbes(target, Instance::kTestTriangles);
  target->SetCollisionTarget(0);
}

void DynObject::ApplyContactImpulse(const ContactRecord& contact, double time) {
  if (kind >= 0 && kind < DynObjectManager::kObjectKinds && user != nullptr) {
    // Wakes a resting object first; without a place on the active list nothing would step the
    // motion the impulse gives it.
    GetDynObjectManager().ActivateObject(*this);
    static_cast<DynBody*>(user)->ApplyImpulse(contact, static_cast<float>(time));
    return;
  }
  if (kind == DynObjectManager::kKindCar && vehicle != nullptr) vehicle->ApplyContactImpulse(contact, true);
}

void DynObject::PushOut(const ContactRecord& contact) {
  if (kind >= 0 && kind < DynObjectManager::kObjectKinds && user != nullptr) {
    // Passing centre as the output keeps the record's sphere on the body after the shift, so the
    // grid note that follows uses the new place.
    static_cast<DynBody*>(user)->Translate(contact, &centre);
    GetDynObjectManager().NoteMovedHere(*this);
    return;
  }
  if (kind != DynObjectManager::kKindCar || vehicle == nullptr) return;
  vehicle->ApplyContactCorrection(contact);
  centre = vehicle->GetPosition();
}

// The dynamic-object manager: the records of the cars, the scene's polygon objects and the
// fixed collidable instances, their filing in the search grid and the cars' tests against
// one another.
#include "vehicles/dyn_object_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/searchgrid.h"
#include "engine/gfx/instance/instance.h"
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

void FileMoving(DynObject* record) { GetSearchGrid().InsertRestingObject(record); }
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

// The tick counter rule of two computer-driven cars.
bool PairTestedThisTick(const Vehicle& a, const Vehicle& b) {
  if (a.GetControlMode() != kModeSimplified || b.GetControlMode() != kModeSimplified) return true;
  const int period = std::max(1, GetDynObjectManager().GetCollisionPeriod());
  return GetDynMan().GetPhysicsTick() % period == 0;
}

// A record's touch in the grid's query.
void CollideRecord(DynObject& record, Vehicle* car) { record.CollideWithVehicle(car); }

}  // namespace

DynObjectManager& GetDynObjectManager() {
  static DynObjectManager manager;
  return manager;
}

bool FitBoundingSphere(const Instance& instance, Vec3f* centre, float* radius) {
  Vec3f low, high;
  if (!VertexBox(instance, &low, &high)) return false;
  const Vec3f extent = high - low;
  Vec3f best = (low + high) * 0.5f;
  float bestRadius = Length(extent) * 0.5f;
  for (int i = -2; i <= 2; ++i) {
    for (int j = -2; j <= 2; ++j) {
      for (int k = -2; k <= 2; ++k) {
        const Vec3f candidate =
            best + Vec3f(0.02f * float(i) * extent.x, 0.02f * float(j) * extent.y, 0.02f * float(k) * extent.z);
        float largest = 0.0f;
        ForEachVertex(instance, [&](const Vec3f& p) { largest = std::max(largest, DistanceSquared(p, candidate)); });
        const float r = std::sqrt(largest);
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

int DynObjectManager::CollisionPeriodFor(int rate) {
  if (rate <= 0) return kMaxCollisionPeriod;
  const int period = static_cast<int>(std::lround(40.0 / rate)) * 8;
  return std::clamp(period, kMinCollisionPeriod, kMaxCollisionPeriod);
}

void DynObjectManager::Build() { BuildFrom(GetVidMan().GetTrackScene()); }

void DynObjectManager::BuildFrom(Scene* scene) {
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
  const int count = scene != nullptr ? scene->GetInstanceCount() : 0;
  for (int i = 0; i < count; ++i) {
    Instance* instance = scene->GetInstance(i);
    if (instance == nullptr || isLine(instance)) continue;
    char name[128];
    instance->GetName(name, sizeof name);
    if ((instance->Flags() & instance_flags::kMoving) != 0) {
      // A moving instance is never a wall; the loose objects' records (names beginning
      // "DSCONE", "CONE", "POST", "SIGN", "WHEEL", "WING", "PART") come with their bodies.
      if (IsPolygonName(name)) polygons.push_back(instance);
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
    if (!FitBoundingSphere(*fixed[i], &r.centre, &r.radius)) continue;
    grid.InsertInstance(&r);
  }
  collisionPeriod_ = CollisionPeriodFor(GetPlayerFile().game.aiToAICollisionRate.Get());
  TRACE(2, "DynObjectManager::Build: %d polygon objects, %d fixed instances", GetPolygonCount(), GetFixedCount());
}

void DynObjectManager::Release() {
  // The grid's lists hold only this manager's records.
  GetSearchGrid().Clear();
  for (DynObject& car : cars_) car.activeIndex = -1;
  active_.clear();
  polygons_.clear();
  fixed_.clear();
  detached_.clear();
}

void DynObjectManager::Activate(DynObject* record) {
  if (record->activeIndex >= 0) return;
  record->activeIndex = static_cast<int32_t>(active_.size());
  active_.push_back(record);
}

void DynObjectManager::Deactivate(DynObject* record) {
  const int i = record->activeIndex;
  if (i < 0 || i >= GetActiveCount()) return;
  active_[static_cast<size_t>(i)] = active_.back();
  active_[static_cast<size_t>(i)]->activeIndex = i;
  active_.pop_back();
  record->activeIndex = -1;
  GetSearchGrid().RemoveRestingObject(record);
}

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
}

void DynObjectManager::UnregisterCar(VehicleSlot* slot) {
  if (slot == nullptr) return;
  if (DynObject* record = GetCarRecord(slot->GetSlotId())) Deactivate(record);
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
  if (record.kind != kKindCar || record.vehicle == nullptr) return false;
  Vehicle& car = *record.vehicle;
  VehicleSlot* slot = car.GetOwner();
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

void DynObjectManager::Update(double t) {
  GetSearchGrid().ClearRestingCounts();
  for (int i = 0; i < GetActiveCount();) {
    DynObject* record = active_[static_cast<size_t>(i)];
    if (StepRecord(*record, t)) {
      ++i;
    } else {
      // The last record moved into this place: visit it next.
      Deactivate(record);
    }
  }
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
  detached_.push_back(d);
}

void DynObjectManager::UpdateFrame(float gameClock) {
  ++frames_;
  for (DynObject* record : active_) {
    if (record->kind == kKindCar && record->vehicle != nullptr) record->vehicle->UpdateDrawing(gameClock);
  }
}

void DynObjectManager::ApplyEvent(int /*kind*/, int slot, const uint8_t* /*state*/) {
  LogCall("DynObjectManager::ApplyEvent", slot);
}

// --- The records' operations ----------------------------------------------------------------

void DynObject::CollideWithVehicle(Vehicle* car) {
  if (car == nullptr) return;
  Instance* probing = car->GetGraphics().GetRootInstance();
  if (probing == nullptr) return;
  Instance* target = instance;
  const Vec3f* lead = nullptr;
  if (kind == DynObjectManager::kKindCar) {
    Vehicle* other = vehicle;
    if (other == nullptr || other == car) return;
    if (car->OwnerId() == VehicleSlot::kPaceCarSlot || other->OwnerId() == VehicleSlot::kPaceCarSlot) return;
    const VehicleSlot* otherSlot = other->GetOwner();
    if (otherSlot == nullptr || (otherSlot->GetFlags() & VehicleSlot::kFlagCollidable) == 0) return;
    if (!PairTestedThisTick(*car, *other)) return;
    target = other->GetGraphics().GetRootInstance();
    if (target == nullptr) return;
    other->PlaceInstance();
    lead = &other->GetVelocity();
  } else if (kind != DynObjectManager::kKindPolygon) {
    return;  // the loose objects' tests come with their bodies
  }
  if (target == nullptr) return;
  // The target is a collision target only for this test.
  target->SetCollisionTarget(1);
  car->SetWallProbes(lead);
  probing->TestProbes(target, Instance::kTestTriangles);
  target->SetCollisionTarget(0);
}

void DynObject::ApplyContactImpulse(const ContactRecord& contact, double /*time*/) {
  if (kind == DynObjectManager::kKindCar && vehicle != nullptr) vehicle->ApplyContactImpulse(contact, true);
}

void DynObject::PushOut(const ContactRecord& contact) {
  if (kind != DynObjectManager::kKindCar || vehicle == nullptr) return;
  vehicle->ApplyContactCorrection(contact);
  centre = vehicle->GetPosition();
}

// The contact pass of a car stepped on this machine: its probes cast against the walls near
// it, the touches gathered into the contact list, resolved with impulses and a positional
// correction (docs/contacts.md).
#include <algorithm>
#include <cmath>

#include "ai/searchgrid.h"
#include "ai/waypoint.h"
#include "ai/dyn_object.h"
#include "dynamics/hdvehicle.h"
#include "dynamics/physics_body.h"
#include "net/netcomm.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/probe/probe_table.h"
#include "presentation/terrain_ini.h"
#include "player/plrfile.h"
#include "presentation/specialfx.h"
#include "race/event_queue.h"
#include "race/event_record.h"
#include "race/packed_state.h"
#include "race/race_control.h"
#include "race/vehicle_status.h"
#include "shell/call_log.h"
#include "shell/random.h"
#include "vehicles/contact_list.h"
#include "vehicles/dyn_body.h"
#include "vehicles/dyn_object_manager.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

// One contact pass: 8 physics ticks.
constexpr float kContactPass = 0.025f;
constexpr float kPassesPerSecond = 40.0f;
// The wall probes are cast again once the car moved 3 cm.
constexpr float kWallRecastSq = 0.0009f;
// The margin within which a wall beside the car makes it cast.
constexpr float kWallReach = 1.75f;
// Speed added to the car's own when judging whether the last contact centre is within one
// pass's run (the speed may change within the pass).
constexpr float kSweepSpeedMargin = 20.0f;
// The material property code of a surface's terrain record.
constexpr uint32_t kTerrainProperty = 4096;
// Bit of the engine material's flag word marking a floor: its contacts keep their normal.
constexpr uint32_t kFloorMaterial = 0x10;
// A scene contact whose normal's upward part is below this is a wall's face, not ground.
constexpr float kWallFaceNormalY = 0.5f;
// A car whose up axis rises at least this steeply (45 degrees) stands on its wheels.
constexpr float kUprightUp = 0.70710677f;
// The car's slot collides (flags bit 0).
constexpr uint32_t kSlotCollides = 0x1;

float Dot3(const Vec3f& a, const Vec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Unit vector of v; false (v unchanged) when it has no length.
bool Normalise(Vec3f* v) {
  const float len = Length(*v);
  if (!(len > 0.0f)) return false;
  *v = *v * (1.0f / len);
  return true;
}

// Race control scores a touch between two cars: the closing velocity and the line between
// them, with both masses. The touch is the car's to answer only when it runs into the other
// at least as fast as the other runs into it: whichever car's probes find the touch, a car
// struck from behind or from the side while it holds its line is not the one that did it.
void NoteCarContact(const Vehicle& car, const Vehicle& other) {
  VehicleSlot* owner = car.GetOwner();
  const VehicleSlot* otherOwner = other.GetOwner();
  if (owner == nullptr || otherOwner == nullptr) return;
  const Vec3f closing = car.GetVelocity() - other.GetVelocity();
  Vec3f line = other.GetPosition() - car.GetPosition();
  if (!Normalise(&line)) return;
  if (Dot3(car.GetVelocity(), line) < -Dot3(other.GetVelocity(), line)) return;
  const float c[3] = {closing.x, closing.y, closing.z};
  const float l[3] = {line.x, line.y, line.z};
  owner->GetStatus().RecordContact(otherOwner->GetSlotId(), race::Now(), c, l, car.GetMass(), other.GetMass());
}

Vec3f Scale3(const Vec3f& a, const Vec3f& b) { return Vec3f(a.x * b.x, a.y * b.y, a.z * b.z); }

// Collision sounds: a trackside object, a car (+ variant), scene geometry without a material
// (+ variant); a material's own collision sound is its third sound code, -1 for none.
constexpr int kSoundObjectHit = 38;
constexpr int kSoundCarHit = 33;
constexpr int kSoundSceneHit = 28;
constexpr int kCollisionSoundCode = 2;
constexpr int kCollisionSoundVariant = 2;
// Sparks fly from a touch only above 7 m/s.
constexpr float kSparkSpeedSq = 49.0f;
constexpr uint8_t kSparkKind = 8;
// The wall-skid mark's width, and its length: the car's slide along the wall over one pass.
constexpr float kWallSkidWidth = 0.25f;

// A sound's own loudness threshold. The car's sound set keeps no threshold per sound, so
// every sound counts as loaded with threshold 0: any loudness above 0 plays it.
float SoundThreshold(int /*sound*/) { return 0.0f; }

uint8_t NormalByte(float v) {
  const float scaled = std::round(v * 127.0f);
  if (!(scaled > -127.0f)) return static_cast<uint8_t>(static_cast<int8_t>(-127));  // also NaN
  return static_cast<uint8_t>(static_cast<int8_t>(std::min(scaled, 127.0f)));
}

bool Finite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Vec3d ToD(const Vec3f& v) { return Vec3d(v.x, v.y, v.z); }
Vec3f ToF(const Vec3d& v) { return Vec3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)); }

// The physics body of a trackside object's record (kinds 0-5), or null.
DynBody* ObjectBody(const ContactRecord& c) {
  if (c.kind < kContactObjectFirst || c.kind > kContactObjectLast || c.other == nullptr) return nullptr;
  return static_cast<DynBody*>(static_cast<const DynObject*>(c.other)->user);
}

DynObject* ObjectRecord(const ContactRecord& c) {
  if (c.kind < kContactObjectFirst || c.kind > kContactObjectLast) return nullptr;
  return const_cast<DynObject*>(static_cast<const DynObject*>(c.other));
}

}  // namespace

ContactRecord* ContactList::Add() {
  if (count_ >= kCapacity) {
    records_[kCapacity - 1] = ContactRecord();
    return &records_[kCapacity - 1];
  }
  records_[count_] = ContactRecord();
  return &records_[count_++];
}

ContactList& GetContactList() {
  static ContactList list;
  return list;
}

void PackWallSkid(const WallSkidMark& mark, EventRecord* record) {
  uint32_t p0 = 0, p1 = 0;
  PackedState::PackPosition(mark.position, &p0, &p1);
  record->SetU32(0, p0);
  record->SetU32(4, p1);
  record->SetU8(8, NormalByte(mark.normal.x));
  record->SetU8(9, NormalByte(mark.normal.y));
  record->SetU8(10, NormalByte(mark.normal.z));
  const float strength = std::isfinite(mark.strength) ? std::clamp(mark.strength, 0.0f, 1.0f) : 0.0f;
  record->SetU8(11, static_cast<uint8_t>(std::lround(strength * 255.0f)));
  record->SetF32(12, mark.extent.x);
  record->SetF32(16, mark.extent.y);
  record->SetF32(20, mark.extent.z);
  record->SetF32(24, mark.width);
}

bool DecodeWallSkid(const EventRecord& record, WallSkidMark* mark) {
  if (mark == nullptr || record.PayloadSize() < WallSkidMark::kPayloadSize) return false;
  WallSkidMark m;
  m.position = PackedState::UnpackPosition(record.GetU32(0), record.GetU32(4));
  m.normal = Vec3f(record.GetI8(8), record.GetI8(9), record.GetI8(10)) * (1.0f / 127.0f);
  m.strength = static_cast<float>(record.GetU8(11)) / 255.0f;
  m.extent = Vec3f(record.GetF32(12), record.GetF32(16), record.GetF32(20));
  m.width = record.GetF32(24);
  if (!Finite(m.position) || !Finite(m.extent) || !std::isfinite(m.width)) return false;
  *mark = m;
  return true;
}

void EmitWallSkidMark(const WallSkidMark& mark) {
  if (!(mark.width > 0.0f)) return;
  GetSpecialFX().EmitWallSkid(mark.position, mark.position + mark.extent, mark.normal, nullptr, mark.width,
                              mark.strength * 255.0f);
}

void Vehicle::MovePendingWheelEffects() {
  if (emitterPending_ != 0) {
    emitterPending_ = 0;
    for (int n = 0; n < VehicleGraphics::kEmitters; ++n) graphics_.ClearEmitter(n);
  }
  for (int w = 0; w < kWheels; ++w) {
    PendingWheelEffect& pending = pendingWheelEffects_[w];
    if (pending.kind == 0) continue;
    graphics_.SetEmitter(w, pending.kind, pending.variant, wheels_[w].attachment, pending.velocity);
    emitterPending_ = 1;
    pending = PendingWheelEffect();
  }
}

void Vehicle::QueueWallSkid(const ContactRecord& contact, float impulse, float threshold) {
  WallSkidMark mark;
  mark.position = contact.hitPoint + contact.normal * 0.05f;
  mark.normal = contact.normal;
  mark.strength = std::min((impulse - threshold) / std::max(2.0f * threshold, 1.0f), 1.0f);
  if (GetSpecialFX().GetWallSkidReaction() != nullptr) {
    // The mark runs along the wall as far as the car slides in one pass.
    const Vec3f along = velocity_ - contact.normal * Dot3(velocity_, contact.normal);
    mark.extent = along * kContactPass;
    mark.width = kWallSkidWidth;
  }
  EventRecord& e = GetSecondRaceEventQueue().Append();
  e.SetHeader(EventRecord::kClassAppearance, WallSkidMark::kEventType, WallSkidMark::kPayloadSize,
              OwnerId() < 0 ? 0 : OwnerId(), static_cast<float>(lastStepTime_), 0);
  PackWallSkid(mark, &e);
  ++wallSkidEvents_;
}

void Vehicle::ContactEffects(const ContactRecord& contact, float impulse) {
  int sound = -1;
  float loudness = 0.0f;
  bool variant = false, sparks = false;
  const TerrainMaterial* terrain = nullptr;
  if (contact.kind >= kContactObjectFirst && contact.kind <= kContactObjectLast) {
    sound = kSoundObjectHit;
    loudness = (impulse - 5.0f) * 0.01f;
  } else if (contact.kind == kContactCar) {
    sound = kSoundCarHit;
    loudness = (impulse - 1000.0f) * 6.666667e-05f;
    variant = true;
    sparks = GetPlayerFile().graphics.vehicleSparks.Get();
  } else if (contact.kind == kContactScene) {
    terrain = static_cast<const TerrainMaterial*>(contact.other);
    sound = terrain == nullptr ? kSoundSceneHit : terrain->soundCodes[kCollisionSoundCode];
    loudness = (impulse - 1000.0f) * 6.666667e-05f;
    variant = sound >= 0;
    sparks = terrain != nullptr && terrain->sparks && contact.probe >= 0;
    if (terrain != nullptr && contact.probe >= 0 && contact.probe <= 3 && terrain->wallSkids) {
      const float threshold = damageValues_.wallSkidThresh;
      if (impulse > threshold) QueueWallSkid(contact, impulse, threshold);
    }
  }
  if (sparks && contact.probe >= 0 && contact.probe < VehicleGraphics::kEmitters &&
      Dot3(velocity_, velocity_) > kSparkSpeedSq) {
    const Vec3f v = velocity_ * 0.5f + contact.normal * 0.5f + Vec3f(0.0f, 2.0f, 0.0f);
    const Vec3f at = contact.probe < kProbes ? probes_[contact.probe] : Vec3f();
    graphics_.SetEmitter(contact.probe, kSparkKind, kSparkKind, at, v);
    emitterPending_ = 1;
  }
  if (sound < 0) return;
  if (loudness > 0.01f) loudness = std::min(loudness, 1.0f);
  if (!(loudness > SoundThreshold(sound))) return;
  if (variant) {
    // The variant only matters to a sound that plays, so only then is it drawn.
    int v = std::clamp(static_cast<int>(std::lround(3.0f * loudness)), 0, 3);
    if (GetSimulationRandom().DrawSigned() > 0.0f) ++v;
    sound += v;
  }
  const Vec3f at = orientation_.Transposed() * (contact.contactPoint - position_);
  sounds_.TriggerEventAt(sound, kCollisionSoundVariant, loudness, 1.0f, at);
}

float Vehicle::GetObjectQueryRadius() const {
  return std::max(Length(contactCentre_ - position_) + 3.2f, probeReach_[1]);
}

bool Vehicle::NeedsWallProbes() {
  if (controlMode_ == kModeFullModel) return true;
  if (DistanceSquared(position_, wallCheckPosition_) < kWallRecastSq) return false;
  wallCheckPosition_ = position_;
  const Vec3f up = orientation_.Column(1);
  if (up.y < 0.95f) {
    if (up.y < 0.70710677f) return true;
    for (int w = 0; w < kWheels; ++w) {
      if (wheelDetached_[w] != 0) return true;
    }
  }
  const Waypoint* w = GetNearestWaypoint();
  if (w == nullptr) return false;
  const float o = Dot3(position_ - w->position, w->perp);
  const float rho = probeReach_[1];
  const Waypoint* around[3] = {w, w->prev != nullptr ? w->prev : w, w->next != nullptr ? w->next : w};
  // Any probe point (or the contact centre) reaching past a lateral limit, relative to the car.
  const auto reaches = [&](float limit, bool below) {
    for (const Vec3f& p : probes_) {
      const float lateral = Dot3(orientation_ * p, w->perp);
      if (below ? lateral < limit : lateral >= limit) return true;
    }
    const float centre = Dot3(contactCentre_ - position_, w->perp);
    return below ? centre < limit : centre >= limit;
  };
  if (o < rho) {
    float wall = std::min({around[0]->sideWidths[0], around[1]->sideWidths[0], around[2]->sideWidths[0]});
    const float e = o - rho;
    if (e < -wall) {
      if (e < -wall - kWallReach) return true;
      if (reaches((-wall - o) + 0.1f, true)) return true;
    }
  }
  if (o > -rho) {
    float wall = std::min({around[0]->sideWidths[1], around[1]->sideWidths[1], around[2]->sideWidths[1]});
    const float e = o + rho;
    if (e > wall) {
      if (e >= wall + kWallReach) return true;
      if (reaches((wall - o) - 0.1f, false)) return true;
    }
  }
  // Beyond the next or the previous waypoint.
  for (const Waypoint* other : {w->next, w->prev}) {
    if (other == nullptr) continue;
    const Vec3f d = other->position - w->position;
    if (Dot3(d, position_ - w->position) > Dot3(d, d)) return true;
  }
  return false;
}

void Vehicle::PlaceInstance() {
  Instance* root = graphics_.GetRootInstance();
  if (root == nullptr) return;
  // The model's origin stands at the graphics offset from the centre of mass. The probes
  // are tested against the body's own matrix, not the drawing's angles...
  const Vec3f origin = position_ + orientation_ * graphicsOffset_;
  const Mat4f matrix = Mat4f::FromRotationTranslation(orientation_.Transposed(), origin);
  // The probes read the root's matrices alone. While nobody sees the drawing only the root is
  // placed: its wheels and parts follow when the scene is next walked, which rebuilds the
  // whole tree from the drawn pose anyway.
  if (!GraphicsDevice::Global().IsDrawingSeen()) {
    root->PlaceAlone(matrix);
    return;
  }
  // A car tested against several others in one contact pass (and placed by their passes) is
  // mostly placed where it already stands, with nothing in its tree moved since: the
  // matrices would be built again as they are.
  if (root->TreeCurrentAt(matrix)) return;
  root->ChangeOwnFlags(instance_flags::kLocalMatrixGiven, 0);
  root->SetLocalMatrix(matrix);
  root->UpdateTransform(nullptr, nullptr);
  // ...but the drawing places the car by its own pose each frame: the matrix stays current
  // for this pass's tests only. Left given, it would hold the car where its probes last ran
  // (a light car probes only near a wall), and the car would be drawn there.
  root->ChangeOwnFlags(0, instance_flags::kLocalMatrixGiven);
}

float Vehicle::SetWallProbes(const Vec3f* velocity) {
  Vec3f start = contactCentre_;
  if (velocity != nullptr) start += *velocity * kContactPass;
  const float reach = std::max(Length(start - position_), probeReach_[1]);
  Instance* root = graphics_.GetRootInstance();
  if (root == nullptr) return reach;
  PlaceInstance();
  // Probe coordinates are the model's: body points less the graphics offset.
  const Vec3f a = orientation_.Transposed() * (start - position_) - graphicsOffset_ + probeShift_;
  for (int n = 0; n < kProbes; ++n) {
    Vec3f b = probes_[n] - graphicsOffset_;
    if (n != 8) b += probeShift_;
    root->SetProbe(n, a, b);
  }
  return reach;
}

float Vehicle::GetPointResponse(const Vec3f& point, const Vec3f& normal, float* normalVelocity,
                                Vec3f* tangentialVelocity) const {
  const Mat3f toBody = orientation_.Transposed();
  const Vec3f r = toBody * (point - position_);
  const Vec3f n = toBody * normal;
  const Vec3f v = bodyVelocity_ + Cross(angularVelocity_, r);
  const float vn = Dot3(n, v);
  if (normalVelocity != nullptr) *normalVelocity = vn;
  if (tangentialVelocity != nullptr) *tangentialVelocity = orientation_ * (v - n * vn);
  return inverseMass_ + Dot3(n, Cross(Scale3(inverseInertia_, Cross(r, n)), r));
}

void Vehicle::GatherProbeContacts() {
  Instance* root = graphics_.GetRootInstance();
  if (root == nullptr) return;
  ContactList& list = GetContactList();
  const Mat3f toBody = orientation_.Transposed();
  DynMan& dyn = GetDynMan();
  for (int p = 0; p < kProbes; ++p) {
    const ProbeHitRecord* found = root->FindProbeHit(p);
    if (found == nullptr) continue;
    const ProbeHitRecord hit = *found;
    // Scene polygons and race-control lines are triggers: their crossings went to the
    // collision reports, and a car passes through them.
    if (GetDynObjectManager().FindPolygonObject(hit.target) != nullptr) {
      root->ClearProbeHits(p);
      continue;
    }
    // The rear-wing probes count only with the wing on, or for cars whose wing set none.
    if ((p == 10 || p == 11) && probesAdjusted_ != 0 && !rearWingAttached_) {
      root->ClearProbeHits(p);
      continue;
    }
    ContactRecord* c = list.Add();
    c->probe = p;
    c->hitId = hit.triangle;
    c->hitPoint = hit.point;
    const Vec3f end = position_ + orientation_ * probes_[p];
    c->contactPoint = (hit.point + end) * 0.5f;
    // The hit record's plane normal points along the probe; the surface faces the car.
    c->normal = -hit.normal;
    const Material* material = hit.section != nullptr ? hit.section->material : nullptr;
    const auto* terrain =
        material != nullptr ? static_cast<const TerrainMaterial*>(material->GetProperty(kTerrainProperty)) : nullptr;
    bool drop = !Normalise(&c->normal);
    if (!drop && (material == nullptr || (material->Flags() & kFloorMaterial) == 0)) {
      Vec3f n = toBody * c->normal;
      if (p <= 7 && std::fabs(n.y) < 0.1f) {
        n.y *= 0.0625f;
        drop = !Normalise(&n);
        c->normal = orientation_ * n;
      } else if (p >= 8 && p <= 11 && std::fabs(n.x) > 0.7f && std::fabs(c->normal.y) < 0.8f) {
        drop = true;
      }
    }
    if (drop) {
      root->ClearProbeHits(p);
      list.RemoveLast();
      continue;
    }
    c->depth = Dot3(hit.point - end, c->normal);
    // The other party: a car of the field, or the scene.
    Vehicle* other = nullptr;
    for (int i = 0; i < dyn.GetVehicleCount() && hit.target != nullptr; ++i) {
      Vehicle& car = dyn.GetListEntry(i)->GetVehicle();
      if (&car != this && car.graphics_.GetRootInstance() == hit.target) other = &car;
    }
    DynObject* sign = other == nullptr && hit.target != nullptr ? GetDynObjectManager().FindSignObject(hit.target)
                                                                : nullptr;
    const DynBody* signBody = sign != nullptr ? static_cast<const DynBody*>(sign->user) : nullptr;
    // A wall's face met by an upright car: the car's approach is its run across its own ground
    // towards the wall, and on a banking that run climbs. The face's level normal stopped only
    // the level part of it, and the climb it left threw the car metres up and over the wall.
    if (other == nullptr && signBody == nullptr && std::fabs(c->normal.y) < kWallFaceNormalY) {
      const Vec3f up = orientation_.Column(1);
      Vec3f across = c->normal - up * Dot3(c->normal, up);
      if (up.y > kUprightUp && Normalise(&across)) {
        c->normal = across;
        c->depth = Dot3(hit.point - end, c->normal);
      }
    }
    float vn = 0.0f;
    Vec3f vt;
    float k = GetPointResponse(c->contactPoint, c->normal, &vn, &vt);
    if (signBody != nullptr) {
      // A sign: its own body moves under the touch.
      c->kind = kContactSign;
      c->other = sign;
      double signVn = 0.0, signK = 0.0;
      Vec3d signVt;
      signBody->body.GetPointResponse(ToD(c->contactPoint), ToD(c->normal), &signVn, &signK, &signVt);
      vn -= static_cast<float>(signVn);
      k += static_cast<float>(signK);
      vt -= ToF(signVt);
    } else if (other != nullptr) {
      c->kind = kContactCar;
      c->otherCar = other;
      LogCall("VehicleStatus::RecordContact", OwnerId());
      NoteCarContact(*this, *other);
      // Bent towards the line between the two cars, so a glancing touch parts them.
      Vec3f apart = position_ - other->position_;
      Vec3f bent = c->normal + (Normalise(&apart) ? apart * 6.0f : Vec3f());
      if (!Normalise(&bent)) bent = position_ - other->position_;
      if (!Normalise(&bent)) {
        root->ClearProbeHits(p);
        list.RemoveLast();
        continue;
      }
      c->normal = bent;
      c->depth = Dot3(hit.point - end, c->normal);
      float otherVn = 0.0f;
      Vec3f otherVt;
      const float otherK = other->GetPointResponse(c->contactPoint, c->normal, &otherVn, &otherVt);
      k = GetPointResponse(c->contactPoint, c->normal, &vn, &vt) + otherK;
      vn -= otherVn;
      vt -= otherVt;
    } else {
      c->kind = kContactScene;
      c->other = terrain;
      if (owner_ != nullptr) owner_->GetStatus().NoteWallContact(race::Now(), Length(velocity_));
    }
    float r = 0.0f;
    if (vn < 0.0f) {
      r = -1.0f / vn;
    } else {
      vn = 0.0f;
    }
    const float j = k > 0.0f ? -vn / k : 0.0f;
    const float t = Length(vt);
    const float cap = std::min(std::min(t, 8.0f) * r, 1.0f);
    if (cap < t && t > 0.0f) vt = vt * (cap / t);
    if (c->kind == kContactCar || (terrain != nullptr && terrain->scraping)) {
      float h = j * 0.00048828125f + t * 0.0078125f - 0.1f;
      if (h > 0.0f) {
        h = std::min(h, 1.0f);
        if (h > hitStrength_) {
          hitStrength_ = h;
          hitPoint_ = toBody * (c->contactPoint - position_);
          hitScale_ = t * 0.00390625f + 0.875f;
        }
      }
    }
    Vec3f impulse = c->normal * j - vt * (0.25f * j);
    if (c->kind == kContactScene) {
      // The scene stops the car's approach but lifts it no more than the car's own motion into
      // the face does (a sloped or level face turns that much upwards). The stop of a contact
      // point swept down by the car's spin alone (a low probe pressed into the ground as the
      // car pitches off a wall) would otherwise launch the whole car upwards.
      const float lift = std::max(0.0f, -Dot3(c->normal, velocity_)) * std::max(0.0f, c->normal.y) * mass_;
      if (impulse.y > lift) impulse.y = lift;
    }
    c->impulse = Length(impulse);
    c->impulseDirection = Normalise(&impulse) ? impulse : Vec3f();
    if (c->kind == kContactCar) LogCall("Commentary::OnSpotterCheck", OwnerId());
    root->ClearProbeHits(p);
  }
}

void Vehicle::ApplyContactImpulse(const ContactRecord& contact, bool withDamage) {
  const Mat3f toBody = orientation_.Transposed();
  const Vec3f impulse = toBody * (contact.impulseDirection * contact.impulse);
  const Vec3f r = toBody * (contact.contactPoint - position_);
  // A wall's face pushes the car as if at the height of its centre of mass: it turns the car
  // about its up axis but does not pitch or roll it. The push of a stop at racing speed
  // through a bumper below the centre of mass would spin the car end over end, and the
  // ground then stopping the swinging end would throw it over the wall. On a banking the
  // arm is laid into the car's own ground plane, as the push is (GatherProbeContacts): the
  // world's level plane there would still roll the car over.
  Vec3f arm = contact.contactPoint - position_;
  if (contact.kind == kContactScene && std::fabs(contact.normal.y) < kWallFaceNormalY) {
    const Vec3f up = orientation_.Column(1);
    if (up.y > kUprightUp) {
      arm -= up * Dot3(arm, up);
    } else {
      arm.y = 0.0f;
    }
  }
  const Vec3f turnArm = toBody * arm;
  bodyVelocity_ += impulse * inverseMass_;
  velocity_ = orientation_ * bodyVelocity_;
  angularVelocity_ += Scale3(inverseInertia_, Cross(turnArm, impulse));
  if (controlMode_ == kModeFullModel) {
    // Spread over one contact pass as a force on the full model.
    const Vec3f f = contact.impulseDirection * (contact.impulse * kPassesPerSecond);
    const Vec3f& q = contact.contactPoint;
    GetHDVehicle().AddExternalForce(Vec3d(q.x, q.y, q.z), Vec3d(f.x, f.y, f.z));
  } else if (controlMode_ == kModeSimplified && contact.kind == kContactCar) {
    // The computer driver reacts to the push: the direction it acts on this car tells a
    // bump from behind from a bump into the car ahead.
    LogCall("Driver::ReactToContact", OwnerId());
    if (owner_ != nullptr) owner_->ReactToContact(contact.impulseDirection);
  } else if (controlMode_ == kModeNetworked) {
    // The received state the car follows carries the push until the next sample.
    if (EventRecord* state = ReceivedState()) {
      namespace L = VehicleStateLayout;
      uint32_t m[3];
      for (int i = 0; i < 3; ++i) m[i] = state->GetU32(L::kMotion + 4 * i);
      PackedState::PackVelocity(PackedState::UnpackVelocity(m) + orientation_ * impulse * inverseMass_, m);
      for (int i = 0; i < 3; ++i) state->SetU32(L::kMotion + 4 * i, m[i]);
    }
  }
  if (withDamage) ApplyCollisionDamage(r, impulse, &contact);
}

EventRecord* Vehicle::ReceivedState() {
  if (owner_ == nullptr) return nullptr;
  EventRecord* state = GetNetComm().GetRemoteVehicleState(owner_->GetSlotId(), lastStepTime_);
  if (state == nullptr || state->GetClass() != EventRecord::kClassState || state->GetType() != 0 ||
      state->GetSize() != VehicleStateLayout::kFullSize)
    return nullptr;
  return state;
}

void Vehicle::ApplyContactCorrection(const ContactRecord& contact) {
  const Vec3f move = contact.normal * contact.depth;
  position_ += move;
  UpdateContactCentre();
  UpdateGraphicsPose();
  if (controlMode_ == kModeFullModel) GetHDVehicle().MoveBy(Vec3d(move.x, move.y, move.z));
  if (controlMode_ == kModeNetworked) {
    if (EventRecord* state = ReceivedState()) {
      namespace L = VehicleStateLayout;
      for (int i = 0; i < 3; ++i) state->SetF32(L::kPosition + 4 * i, state->GetF32(L::kPosition + 4 * i) + move[i]);
    }
  }
}

void Vehicle::UpdateContacts() {
  hitStrength_ = 0.0f;
  hitScale_ = 1.0f;
  hitPoint_ = Vec3f();
  zeroGripContact_ = 0;
  if (controlMode_ != kModeFullModel && controlMode_ != kModeSimplified) return;
  MovePendingWheelEffects();
  // A touch reaches the full model as a force held for one pass, which delivers its
  // impulse; the next pass starts without it.
  if (controlMode_ == kModeFullModel) GetHDVehicle().ClearExternalForce();
  ContactList& list = GetContactList();
  list.Clear();
  // The probes sweep from the last pass's contact centre. A car moved without being told
  // (the full model put elsewhere) would sweep across the track from where it was and meet
  // the ground or a wall far away: a sweep longer than the car could run in one pass starts
  // where the car now is.
  const Vec3f centre = orientation_ * probeStart_ + position_;
  const float reach = (Length(velocity_) + kSweepSpeedMargin) * kContactPass * 2.0f + probeReach_[1];
  if (!(DistanceSquared(contactCentre_, centre) <= reach * reach)) contactCentre_ = centre;
  SearchGrid& grid = GetSearchGrid();
  if (owner_ != nullptr && (owner_->GetFlags() & kSlotCollides) != 0) {
    grid.CollideVehicleWithObjects(this, contactCentre_, GetObjectQueryRadius());
  }
  if (NeedsWallProbes()) {
    const float radius = SetWallProbes(nullptr);
    grid.CollideVehicleWithInstances(graphics_.GetRootInstance(), contactCentre_, radius);
  }
  UpdateContactCentre();
  GatherProbeContacts();
  const int count = list.Count();
  if (count == 0) {
    SeparateOverlappingCars();
    return;
  }
  if (count >= 2) {
    float largestJ = 0.0f, sumJ = 0.0f, largestD = 0.0f, sumD = 0.0f;
    for (int i = 0; i < count; ++i) {
      largestJ = std::max(largestJ, list[i].impulse);
      sumJ += list[i].impulse;
      largestD = std::max(largestD, list[i].depth);
      sumD += list[i].depth;
    }
    const float fj = sumJ > 0.0f ? largestJ / sumJ : 1.0f, fd = sumD > 0.0f ? largestD / sumD : 1.0f;
    for (int i = 0; i < count; ++i) {
      list[i].impulse *= fj;
      list[i].depth *= fd;
    }
  }
  // The correction each contact gives this car below: the whole depth against the scene, the
  // other body's share of the masses against another car or an object's body.
  const auto ownShare = [this](const ContactRecord& c) {
    float other = 0.0f;
    if (c.kind == kContactCar && c.otherCar != nullptr) {
      other = c.otherCar->mass_;
    } else if (ObjectRecord(c) != nullptr) {
      const DynBody* body = ObjectBody(c);
      other = body != nullptr ? static_cast<float>(body->body.mass) : 0.0f;
    } else {
      return 1.0f;
    }
    const float total = other + mass_;
    return total > 0.0f ? 1.0f - mass_ / total : 1.0f;
  };
  correctionAhead_ = Vec3f();
  for (int i = 0; i < count; ++i) correctionAhead_ += list[i].normal * (list[i].depth * ownShare(list[i]));
  for (int i = 0; i < count; ++i) {
    ContactRecord& c = list[i];
    ApplyContactImpulse(c, true);
    const float j = std::fabs(c.impulse);
    c.impulse = -c.impulse;
    if (c.kind == kContactCar && c.otherCar != nullptr) {
      // The other car takes the opposite impulse.
      ContactRecord opposite = c;
      opposite.impulse = -c.impulse;
      opposite.impulseDirection = -c.impulseDirection;
      opposite.otherCar = this;
      c.otherCar->ApplyContactImpulse(opposite, true);
    } else if (DynObject* object = ObjectRecord(c)) {
      // The object takes the opposite impulse, stamped with the car's time.
      ContactRecord opposite = c;
      opposite.impulse = j;
      opposite.impulseDirection = -c.impulseDirection;
      object->ApplyContactImpulse(opposite, lastStepTime_);
    }
    const auto* terrain = c.kind == kContactScene ? static_cast<const TerrainMaterial*>(c.other) : nullptr;
    if (terrain != nullptr && terrain->dryGrip == 0.0f) zeroGripContact_ = 1;
    ContactEffects(c, j);
  }
  for (int i = 0; i < count; ++i) {
    ContactRecord& c = list[i];
    if (c.kind == kContactCar && c.otherCar != nullptr) {
      // The depth is split by mass: the lighter car moves more.
      const float total = c.otherCar->mass_ + mass_;
      const float share = total > 0.0f ? c.depth * mass_ / total : 0.0f;
      c.depth -= share;
      ApplyContactCorrection(c);
      ContactRecord push = c;
      push.normal = -c.normal;
      push.depth = share;
      c.otherCar->ApplyContactCorrection(push);
      c.depth = -share;
    } else if (DynObject* object = ObjectRecord(c)) {
      // Split by mass with the object's body: the lighter one moves more.
      const DynBody* body = ObjectBody(c);
      const float objectMass = body != nullptr ? static_cast<float>(body->body.mass) : 0.0f;
      const float total = objectMass + mass_;
      const float share = total > 0.0f ? c.depth * mass_ / total : 0.0f;
      c.depth -= share;
      ApplyContactCorrection(c);
      c.depth = -share;
      object->PushOut(c);
    } else {
      ApplyContactCorrection(c);
    }
  }
  correctionAhead_ = Vec3f();
  SeparateOverlappingCars();
}

void Vehicle::GetCollisionBox(Vec3f* low, Vec3f* high) const {
  // The drawn body's box at the instance origin, or the probes' box for a car drawn without one.
  *low = graphics_.GetBoxLow() + graphicsOffset_;
  *high = graphics_.GetBoxHigh() + graphicsOffset_;
  if (high->x > low->x && high->z > low->z) return;
  *low = *high = probes_[0];
  for (const Vec3f& p : probes_) {
    *low = Vec3f(std::min(low->x, p.x), std::min(low->y, p.y), std::min(low->z, p.z));
    *high = Vec3f(std::max(high->x, p.x), std::max(high->y, p.y), std::max(high->z, p.z));
  }
}

bool Vehicle::CollideWithObjectMesh(DynObject& object, const Instance& instance, const PhysicsBody& body) {
  const Mesh* mesh = instance.FirstMesh();
  if (mesh == nullptr) return false;
  Vec3f low, high;
  GetCollisionBox(&low, &high);
  const Mat3f toBody = orientation_.Transposed();
  // 1. The object's sphere must reach the box.
  const Vec3f centre = toBody * (object.centre - position_);
  const float r = object.radius;
  if (centre.x < low.x - r || centre.x > high.x + r || centre.y < low.y - r || centre.y > high.y + r ||
      centre.z < low.z - r || centre.z > high.z + r)
    return false;
  // 2. The mesh's vertex inside the box nearest the car's origin.
  const Mat3f bodyOrientation = [&] {
    Mat3f m;
    for (int i = 0; i < 3; ++i) {
      for (int k = 0; k < 3; ++k) m(i, k) = static_cast<float>(body.orientation(i, k));
    }
    return m;
  }();
  const Vec3f bodyPosition = ToF(body.position);
  bool found = false;
  Vec3f nearest, nearestWorld;
  float nearestSq = 0.0f;
  for (const MeshSection& section : mesh->sections) {
    for (const MeshVertex& v : section.vertices) {
      const Vec3f world = bodyPosition + bodyOrientation * v.position;
      const Vec3f p = toBody * (world - position_);
      if (!(p.x > low.x && p.x < high.x && p.y > low.y && p.y < high.y && p.z > low.z && p.z < high.z)) continue;
      const float d2 = Dot3(p, p);
      if (!found || d2 < nearestSq) {
        found = true;
        nearestSq = d2;
        nearest = p;
        nearestWorld = world;
      }
    }
  }
  if (!found) return false;
  // 3. The push out of the box: towards the core, and out through the nearer face along x or z.
  const float d = std::sqrt(nearestSq);
  const float core = 0.5f * std::min(high.x - low.x, high.z - low.z);
  Vec3f radial;
  if (d > 0.0f) radial = nearest * (-std::max(core - d, 0.0f) / d);
  const float toLowX = nearest.x - low.x, toHighX = high.x - nearest.x;
  const float toLowZ = nearest.z - low.z, toHighZ = high.z - nearest.z;
  const float faceX = std::min(toLowX, toHighX), faceZ = std::min(toLowZ, toHighZ);
  Vec3f face;
  if (faceZ <= faceX) {
    face.z = toHighZ <= toLowZ ? -toHighZ : toLowZ;
  } else {
    face.x = toHighX <= toLowX ? -toHighX : toLowX;
  }
  Vec3f push = orientation_ * ((radial + face) * 0.1f);
  ContactRecord* c = GetContactList().Add();
  c->probe = -1;
  c->kind = object.kind;
  c->other = &object;
  c->depth = Length(push);
  c->normal = Vec3f(0.0f, 1.0f, 0.0f);
  if (c->depth > 0.0f) c->normal = push * (1.0f / c->depth);
  c->contactPoint = c->hitPoint = nearestWorld - push;
  // 4. The impulse from both responses.
  float vn = 0.0f;
  Vec3f vt;
  float k = GetPointResponse(c->contactPoint, c->normal, &vn, &vt);
  double objectVn = 0.0, objectK = 0.0;
  Vec3d objectVt;
  body.GetPointResponse(ToD(c->contactPoint), ToD(c->normal), &objectVn, &objectK, &objectVt);
  vn = std::min(vn - static_cast<float>(objectVn), 0.0f);
  k += static_cast<float>(objectK);
  vt -= ToF(objectVt);
  const float t = Length(vt);
  if (t > 1.0f) vt = vt * (1.0f / t);
  const float j = k > 0.0f ? -vn / k : 0.0f;
  Vec3f impulse = c->normal * j - vt * (0.2f * j);
  c->impulse = Length(impulse);
  c->impulseDirection = Normalise(&impulse) ? impulse : Vec3f();
  return true;
}

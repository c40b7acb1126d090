// The running order ring and the proximity records.
#include "ai/running_order.h"

#include <cmath>

#include "ai/waypoint.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

RunningOrder::RunningOrder() {
  for (int i = 0; i < kNodes; ++i) nodes_[i].slotId = i;
}

void RunningOrder::Reset() {
  ++resets_;
  head_ = nullptr;
  cursorBehind_ = cursorAhead_ = nullptr;
}

void RunningOrder::Build(const int* slotIds, int count) {
  head_ = nullptr;
  for (Node& n : nodes_) n.behind = n.ahead = nullptr;
  int used = 0;
  Node* ring[kNodes] = {};
  for (int k = 0; k < count && used < kNodes; ++k) {
    if (slotIds[k] < 0 || slotIds[k] >= kNodes) continue;
    ring[used++] = &nodes_[slotIds[k]];
  }
  if (used == 0) return;
  for (int k = 0; k < used; ++k) {
    ring[k]->behind = ring[(k + 1) % used];
    ring[k]->ahead = ring[(k + used - 1) % used];
    ring[k]->slotId = static_cast<int>(ring[k] - nodes_);
  }
  head_ = ring[0];
}

void RunningOrder::SwapAhead(Node* n) {
  Node* a = n->ahead;
  Node* p = a->ahead;
  Node* q = n->behind;
  if (p == n) return;  // a ring of two: the order is only which one is the head
  q->ahead = a;
  a->behind = q;
  a->ahead = n;
  n->behind = a;
  n->ahead = p;
  p->behind = n;
}

void RunningOrder::Sort() {
  DynMan& dyn = GetDynMan();
  int ids[kNodes];
  int count = 0;
  for (int i = 0; i < dyn.GetVehicleCount() && count < kNodes; ++i) {
    const VehicleSlot* slot = dyn.GetSlot(i);
    if (slot != nullptr) ids[count++] = slot->GetSlotId();
  }
  SortList(ids, count);
}

void RunningOrder::SortList(const int* slotIds, int count) {
  ++sorts_;
  if (head_ == nullptr) Build(slotIds, count);
  if (head_ == nullptr || count < kMinSortedCars) return;
  // Visit every node once, from the head toward smaller distances; each moves toward the
  // larger side past every smaller neighbour (equal ones stay in place).
  Node* n = head_->behind;
  for (int visited = 0; visited < kNodes && n != head_; ++visited) {
    Node* next = n->behind;
    while (n != head_ && n->lapDistance > n->ahead->lapDistance) {
      const bool passesHead = n->ahead == head_;
      SwapAhead(n);
      if (passesHead) head_ = n;
    }
    n = next;
  }
}

void RunningOrder::SetDistance(int slotId, float lapDistance) {
  if (slotId >= 0 && slotId < kNodes) nodes_[slotId].lapDistance = lapDistance;
}

float RunningOrder::GetDistance(int slotId) const {
  return slotId >= 0 && slotId < kNodes ? nodes_[slotId].lapDistance : 0.0f;
}

void RunningOrder::StartIteration(int slotId) {
  const bool inRing = head_ != nullptr && slotId >= 0 && slotId < kNodes && nodes_[slotId].ahead != nullptr;
  cursorBehind_ = cursorAhead_ = inRing ? &nodes_[slotId] : nullptr;
}

int RunningOrder::NextBehind(float* lapDistance) {
  if (cursorBehind_ == nullptr || cursorBehind_->behind == nullptr) return -1;
  cursorBehind_ = cursorBehind_->behind;
  if (lapDistance != nullptr) *lapDistance = cursorBehind_->lapDistance;
  return cursorBehind_->slotId;
}

int RunningOrder::NextAhead(float* lapDistance) {
  if (cursorAhead_ == nullptr || cursorAhead_->ahead == nullptr) return -1;
  cursorAhead_ = cursorAhead_->ahead;
  if (lapDistance != nullptr) *lapDistance = cursorAhead_->lapDistance;
  return cursorAhead_->slotId;
}

RunningOrder& GetRunningOrder() {
  static RunningOrder order;
  return order;
}

// --- Proximity records -------------------------------------------------------------------

namespace {
// Right of a horizontal direction (the engine's axes are left-handed).
Vec3f RightOf(const Vec3f& d) {
  const Vec3f h(d.x, 0.0f, d.z);
  const float l = Length(h);
  return l > 0.0f ? Cross(Vec3f(0, 1, 0), h) * (1.0f / l) : Vec3f();
}
}  // namespace

int NearbyCarRecord::MeasureAgainstLine(const Vec3f& origin, const Vec3f& direction, float along[3],
                                        float across[3]) {
  needsUpdate_ = false;
  if (car_ == nullptr) return 0;
  const Vehicle& v = car_->GetVehicle();
  const Vec3f centre = v.GetPosition();
  const float l = Length(Vec3f(direction.x, 0.0f, direction.z));
  const Vec3f d = l > 0.0f ? Vec3f(direction.x, 0.0f, direction.z) * (1.0f / l) : Vec3f();
  const Vec3f right = RightOf(direction);
  // Near, the car is measured at its centre and 2.5 m ahead of and behind it along its
  // length: the traffic slots then see how far it reaches along the track, each point with
  // its shorter half-length.
  const Vec3f length = v.GetOrientation().Column(2);
  const Vec3f points[3] = {centre, centre - length * kSampleOffset, centre + length * kSampleOffset};
  const int count = near_ ? 3 : 1;
  for (int i = 0; i < count; ++i) {
    const Vec3f r = points[i] - origin;
    along[i] = Dot(r, d);
    across[i] = Dot(r, right);
  }
  return count;
}

float NearbyCarRecord::LateralFromRacingLine(const Waypoint& w) const {
  if (car_ == nullptr) return 0.0f;
  const Vec3f r = car_->GetVehicle().GetPosition() - w.racingPoint;
  return r.x * w.perp.x + r.z * w.perp.z;
}

float NearbyCarRecord::ClosingSpeed(const Vec3f& direction, float otherSpeed) const {
  if (car_ == nullptr) return 0.0f;
  const Vehicle& v = car_->GetVehicle();
  return Dot(v.GetVelocity() + v.GetAcceleration() * kAccelerationLead, direction) - otherSpeed;
}

NearbyCarRecord* GetNearbyCarRecords() {
  static NearbyCarRecord records[NearbyCarRecord::kRecords];
  return records;
}

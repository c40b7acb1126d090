// Where a car is on the track: its nearest waypoint (cached), lap distance, path reference
// value and off-track test, the timing-line crossing time, and the placement operations
// that put a car at a point and give it a speed (docs/track-position.md).
#include <algorithm>
#include <cmath>

#include "ai/ai_db.h"
#include "ai/waypoint.h"
#include "dynamics/hdvehicle.h"
#include "engine/gfx/probe/probe_table.h"
#include "engine/math/math_routines.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "engine/gfx/instance/instance.h"
#include "shell/call_log.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

// The car searches for its waypoint again after moving more than 0.25 m.
constexpr float kWaypointRecheckSq = 0.0625f;
// A car further than this beyond the edge of the track is far off it.
constexpr float kFarOffTrack = 2.0f;
// The grid spot's reach: within 2 m.
constexpr float kNearGridSpotSq = 4.0f;
// A line crossing is dated at most one contact pass (8 physics ticks) back.
constexpr float kContactPass = 0.025f;
// A car within 0.5 m of its grid spot is not swept.
constexpr float kSweepNearSq = 0.25f;

float Dot3(const Vec3f& a, const Vec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The projection of the car on the segment from w's previous to its next waypoint, plus w's
// lap distance (steps 1-3 of the lap distance).
float ProjectedDistance(const Waypoint& w, const Vec3f& position) {
  const Waypoint* p = w.prev != nullptr ? w.prev : &w;
  const Waypoint* n = w.next != nullptr ? w.next : &w;
  const Vec3f d = n->position - p->position;
  const float length = Length(d);
  if (!(length > 0.0f)) return w.pathDistance;
  return Dot3(d * (1.0f / length), position - w.position) + w.pathDistance;
}

}  // namespace

Waypoint* Vehicle::GetNearestWaypoint() {
  if (cachedWaypoint_ == nullptr || DistanceSquared(position_, cachedWaypointPosition_) > kWaypointRecheckSq) {
    AIDatabase& db = GetAIDatabase();
    if (db.GetWaypointCount() <= 0) return cachedWaypoint_ = nullptr;
    lastSearchHint_ = cachedWaypoint_;
    cachedWaypoint_ = db.FindNearestWaypoint(position_, cachedWaypoint_);
    cachedWaypointPosition_ = position_;
    lastSearchPosition_ = position_;
    lastSearchAnswer_ = cachedWaypoint_;
  }
  return cachedWaypoint_;
}

Waypoint* Vehicle::GetNearestWaypointOnBranch() {
  AIDatabase& db = GetAIDatabase();
  if (cachedWaypoint_ != nullptr && IsPitLaneWaypoint(*cachedWaypoint_)) return cachedWaypoint_;
  if (db.GetWaypointCount() <= 0 || owner_ == nullptr) return nullptr;
  Waypoint* w = db.FindWaypointOnBranch(position_, owner_->GetPitLaneBranch());
  if (w != nullptr) {
    cachedWaypoint_ = w;
    cachedWaypointPosition_ = position_;
  }
  return w;
}

bool Vehicle::IsPitLaneWaypoint(const Waypoint& w) {
  const AIDatabase& db = GetAIDatabase();
  return w.branchId >= 1 && w.branchId <= db.pitLaneCount;
}

float Vehicle::GetLapDistance() {
  const Waypoint* w = GetNearestWaypoint();
  if (w == nullptr) return 0.0f;
  const float lap = GetAIDatabase().GetLapLength();
  float s = ProjectedDistance(*w, position_);
  if (s >= 0.0f) {
    if (s > lap) {
      s -= lap;
      if (s > lap) s = lap;
    }
  } else {
    s += lap;
    if (s < 0.0f) s = 0.0f;
  }
  return s;
}

int Vehicle::GetRaceSector() const { return owner_ != nullptr ? owner_->GetStatus().sector : 0; }

float Vehicle::GetUnwrappedLapDistance() {
  const Waypoint* w = GetNearestWaypoint();
  if (w == nullptr) return 0.0f;
  const float lap = GetAIDatabase().GetLapLength();
  const float s = ProjectedDistance(*w, position_);
  const int sector = GetRaceSector();
  if (sector == 2 && w->zone == 0) return s + lap;
  if (sector == 0 && w->zone == 2) return s - lap;
  return s;
}

float Vehicle::GetPathReferenceValue() {
  const Waypoint* w = GetNearestWaypoint();
  if (w == nullptr) return 0.0f;
  const Waypoint* p = w->prev != nullptr ? w->prev : w;
  const Waypoint* n = w->next != nullptr ? w->next : w;
  const float total = GetAIDatabase().GetPathTotal();
  const int sector = GetRaceSector();
  // Across the line the values of the other lap are moved onto the car's lap.
  const auto value = [&](const Waypoint* x) {
    float r = x->referenceTime;
    if (sector == 0 && x->zone == 2) r -= total;
    if (sector == 2 && x->zone == 0) r += total;
    return r;
  };
  const float rw = value(w), rp = value(p), rn = value(n);
  const Vec3f pn = n->position - p->position;
  const float length = Length(pn);
  if (!(length > 0.0f)) return rw;
  const Vec3f u = pn * (1.0f / length);
  const float a = Dot3(w->position - p->position, u);
  const float x = Dot3(position_ - p->position, u);
  if (!(x > 0.0f)) return rp;
  if (x < a) return rp + (rw - rp) * x / a;
  if (x < length) return rw + (rn - rw) * (x - a) / (length - a);
  return rn;
}

float Vehicle::GetForwardAlignment() const {
  const float speed = Length(velocity_);
  if (!(speed > 0.0f)) return 0.0f;
  return -Dot3(velocity_, orientation_.Column(2)) / speed;
}

bool Vehicle::IsFarOffTrack() const {
  const Waypoint* w = cachedWaypoint_;
  if (w == nullptr) return false;
  const float o = Dot3(position_ - w->position, w->perp);
  // The first width lies on the negative side, the second on the positive.
  const float beyond = o >= 0.0f ? o - w->widths[1] : -o - w->widths[0];
  return beyond > kFarOffTrack;
}

bool Vehicle::IsNearGridSpot() const {
  if (owner_ == nullptr) return false;
  const Vec3f reference = position_ + orientation_ * GetReferencePoint();
  return DistanceSquared(reference, owner_->gridSpot.position) < kNearGridSpotSq;
}

void Vehicle::LocalToWorld(Vec3f* point, EulerAngles* angles) const {
  if (point != nullptr) *point = position_ + orientation_ * GetReferencePoint();
  if (angles != nullptr) *angles = Euler();
}

void Vehicle::GetPlacementOffset(const Vec3f& point, const EulerAngles& angles, Vec3f* position) const {
  Mat3f orientation;
  EulerToMatrix(angles, orientation);
  *position = point - orientation * GetReferencePoint();
}

void Vehicle::Teleport(const Vec3f& point, const EulerAngles& angles) {
  Mat3f orientation;
  EulerToMatrix(angles, orientation);
  Teleport(point, orientation);
}

void Vehicle::Teleport(const Vec3f& point, const Mat3f& orientation) {
  orientation_ = orientation;
  SetEuler(OrientationToEuler(orientation));
  // The reference point (the front end at ground level) goes on the point.
  position_ = point - orientation_ * GetReferencePoint();
  cachedWaypoint_ = nullptr;
  UpdateContactCentre();
  if (controlMode_ == kModeFullModel) {
    Mat3d r;
    for (int i = 0; i < 9; ++i) r[i] = orientation_[i];
    // The full model is placed by its centre of gravity, the car's position; the point is
    // the car's front end on the ground.
    LogCall("HDVehicle::Teleport", OwnerId());
    GetHDVehicle().Teleport(Vec3d(position_.x, position_.y, position_.z), r);
  }
}

float Vehicle::GetLineCrossingTime(const ProbeHitRecord& hit) const {
  Vec3f n = hit.normal;
  const float len = Length(n);
  if (len > 0.0f) n = n * (1.0f / len);
  // Time since a point of the car crossed the line's plane: its signed distance from the
  // plane over its speed along the normal (0 when it does not move along it).
  const auto since = [&](const Vec3f& local) {
    const Vec3f world = position_ + orientation_ * local;
    const Vec3f pointVelocity = velocity_ + orientation_ * Cross(angularVelocity_, local);
    const float along = Dot3(pointVelocity, n);
    if (along == 0.0f) return 0.0f;
    return Dot3(world - hit.point, n) / along;
  };
  const int probe = std::clamp(static_cast<int>(hit.probe), 0, kProbes - 1);
  const float t = std::max(since(probes_[probe]), since(GetReferencePoint()));
  const float stamp = static_cast<float>(lastStepTime_);
  if (!(t >= 0.0f)) return stamp;
  if (t > kContactPass) return stamp - kContactPass;
  return stamp - t;
}

void Vehicle::SetForwardSpeed(float speed) { SetVelocity(-orientation_.Column(2) * speed); }

void Vehicle::SetVelocity(const Vec3f& v) {
  velocity_ = v;
  bodyVelocity_ = orientation_.Transposed() * v;
  angularVelocity_ = Vec3f();
  for (SimpleWheel& wheel : wheels_) wheel.spin = wheel.radius > 0.0f ? bodyVelocity_.z / wheel.radius : 0.0f;
  float s;
  switch (driveLayout_) {
    case VehicleDescription::kFourDrive:
      s = (wheels_[0].spin + wheels_[1].spin + wheels_[2].spin + wheels_[3].spin) * 0.25f;
      break;
    case VehicleDescription::kFrontDrive: s = (wheels_[0].spin + wheels_[1].spin) * 0.5f; break;
    default: s = (wheels_[2].spin + wheels_[3].spin) * 0.5f; break;
  }
  // The smallest gear that keeps the engine under a share of its rev limit that grows with
  // speed; the top gear when none does.
  const float share = std::clamp(std::fabs(bodyVelocity_.z) * 0.018f + 0.2f, 0.0f, 0.8f);
  const int top = std::clamp(forwardGears_, 0, kMaxGears - 1);
  int gear = top;
  float engine = -(s * gearRatios_[top]);
  for (int g = top; g >= 1; --g) {
    const float w = -(s * gearRatios_[g]);
    if (w < share * revLimit_) {
      gear = g;
      engine = w;
    }
  }
  if (engine < idleSpeed_) {
    gear_ = 0;
    engineSpeed_ = idleSpeed_;
  } else {
    gear_ = gear;
    engineSpeed_ = engine;
  }
  gearRatio_ = gear_ > 0 ? gearRatios_[gear_] : 0.0f;
  targetGear_ = gear_;
  shiftTimer_ = 0.0f;
  previousGear_ = kNoPreviousGear;
  // The full model driving this car moves with it.
  HDVehicle& model = GetHDVehicle();
  if (controlMode_ == kModeFullModel && model.GetOwner() == this) {
    model.SetVelocity(Vec3d{static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)});
  }
}

void Vehicle::SweepToGridSpot() {
  if (owner_ == nullptr || !owner_->GetStatus().CanSweep(0)) return;
  const TrackSpot& grid = owner_->gridSpot;
  const Vec3f reference = position_ + orientation_ * GetReferencePoint();
  if (DistanceSquared(reference, grid.position) < kSweepNearSq) return;
  AIDatabase& db = GetAIDatabase();
  const int limit = 2 * db.GetWaypointCount();
  if (limit <= 0) return;
  // From the waypoint of the car's own sector...
  cachedWaypoint_ = nullptr;
  Waypoint* from = GetNearestWaypoint();
  const int sector = GetRaceSector();
  int steps = 0;
  while (from != nullptr && from->zone != sector) {
    if (++steps > limit) return;
    from = from->prev;
  }
  if (from == nullptr) return;
  // ... to the waypoint at or behind the spot's placement.
  const EulerAngles angles = OrientationToEuler(grid.orientation);
  Vec3f spot;
  GetPlacementOffset(grid.position, angles, &spot);
  Waypoint* to = db.FindNearestWaypoint(spot, nullptr);
  steps = 0;
  while (to != nullptr && to->next != nullptr && Dot3(to->next->position - to->position, spot - to->position) < 0.0f) {
    if (++steps > limit) return;
    to = to->prev;
  }
  if (to == nullptr) return;
  if (pitLane_ != 0) {
    steps = 0;
    for (const Waypoint* w = from;; w = w->next) {
      if (w == nullptr || !IsPitLaneWaypoint(*w) || ++steps > limit) return;
      if (w == to) break;
    }
  }
  SetEuler(angles);
  EulerToMatrix(euler_, orientation_);
  Instance* root = graphics_.GetRootInstance();
  Steward& steward = GetSteward();
  Instance* lines[3] = {steward.GetLinePolygon(Steward::kFinishLine), steward.GetLinePolygon(Steward::kSector1Line),
                        steward.GetLinePolygon(Steward::kSector2Line)};
  bool reached = false;
  Waypoint* w = from;
  for (int handled = 0; w != nullptr && handled <= limit; ++handled) {
    position_ = w->position;
    UpdateGraphicsPose();
    owner_->GetStatus().MarkSwept();
    SetWallProbes(nullptr);
    UpdateContactCentre();
    if (root != nullptr) {
      root->ClearProbeHits(InstanceProbeTable::kAllProbes);
      for (Instance* line : lines) {
        if (line == nullptr) continue;
        const int was = line->IsCollisionTarget();
        line->SetCollisionTarget(1);
        root->TestProbes(line, Instance::kTestTriangles);
        line->SetCollisionTarget(was);
      }
    }
    if (w == to) reached = true;
    Waypoint* next = nullptr;
    if (!reached) {
      // Only a car in the pit lane follows the pit lane's branch: a car on the track would
      // leave the track there and never meet its spot.
      next = pitLane_ != 0 && w->branch != nullptr && IsPitLaneWaypoint(*w->branch) ? w->branch : w->next;
    } else if (w->zone == 0) {
      break;
    } else {
      next = w->next;
    }
    if (next == nullptr) break;
    w = next;
  }
  cachedWaypoint_ = nullptr;
  if (root != nullptr) root->ClearProbeHits(InstanceProbeTable::kAllProbes);
}

// Path geometry of the waypoints: racing-line blend, segment geometry, lanes, cell test and
// slow-car markers.
#include "ai/waypoint.h"

#include <cfloat>
#include <cmath>

#include "ai/ai_db.h"
#include "ai/track_info.h"
#include "vehicles/dynman.h"

namespace {

// The margin kept from either edge of the track by the rooms.
constexpr float kRoomMargin = 1.5f;
// The smallest bend angle, and the sum that floors the k-th one.
constexpr float kBendFloor = 0.02411f;
constexpr float kLaneWidth = 4.5f;
// Half a car's width beside a lane, and the longest clear run kept.
constexpr float kLaneClearance = 3.5f;
constexpr float kMaxRunLength = 500.0f;
// Two directions count as parallel when their 2D cross product is this small.
constexpr float kParallel = 0.00001f;
// A height difference within the cell.
constexpr float kCellHeight = 5.0f;
constexpr float kCoincident = 10.0f;
constexpr float kBandEdge = 0.5f;
constexpr int kRoadCourse = 3;

float Horizontal(const Vec3f& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

// Crosses the line through a perpendicular to da with the line through b perpendicular to
// db (in x, z); false when the two are parallel.
bool CrossPerpendiculars(const Vec3f& a, const Vec3f& da, const Vec3f& b, const Vec3f& db, float* x,
                         float* z) {
  const float det = da.x * db.z - da.z * db.x;
  if (!(std::fabs(det) > kParallel)) return false;
  const float ca = da.x * a.x + da.z * a.z;
  const float cb = db.x * b.x + db.z * b.z;
  *x = (ca * db.z - da.z * cb) / det;
  *z = (da.x * cb - ca * db.x) / det;
  return true;
}

float PlaneDistance(float x, float z, const Vec3f& p) { return std::hypot(x - p.x, z - p.z); }

// The walks around a path stop after this many steps: the database's waypoint count, or
// for waypoints outside it the most a file may hold.
int WalkLimit() {
  const int n = GetAIDatabase().GetWaypointCount();
  return n > 0 ? n : AIDatabase::kMaxWaypoints;
}

}  // namespace

Waypoint::Waypoint() = default;

void Waypoint::ComputeDelta() {
  if (next != nullptr) {
    delta = next->position - position;
  } else if (prev != nullptr) {
    delta = position - prev->position;
  } else {
    delta = Vec3f(0.0f, 0.0f, -1.0f);
  }
}

void Waypoint::BlendRacingLine(float grip) {
  racingLateral = grip * dryLateral + (1.0f - grip) * wetLateral;
  racingPoint = position + perp * racingLateral;
}

void Waypoint::ComputeGeometry() {
  if (branchId >= GetAIDatabase().GetFirstGridBranch()) return;
  // (1) Direction and length of the segment.
  if (next != nullptr) {
    direction = next->racingPoint - racingPoint;
    segmentLength = Length(direction);
    if (segmentLength > 0.0f) direction = direction / segmentLength;
  } else if (prev != nullptr) {
    direction = prev->direction;
    segmentLength = 0.0f;
  }
  // (2) Rooms with their margins, the outer limits and the lanes that follow from them.
  leftRoom = widths[0] + racingLateral - kRoomMargin;
  rightRoom = widths[1] - racingLateral - kRoomMargin;
  leftRoom2 = widths[2] + racingLateral - kRoomMargin;
  rightRoom2 = widths[3] - racingLateral - kRoomMargin;
  outerLimit[0] = sideWidths[0] + widths[0];
  outerLimit[1] = sideWidths[1] + widths[1];
  if ((lockedLanes & 1) == 0) {
    float lane0 = rightRoom > kLaneWidth ? 0.0f : rightRoom - kLaneWidth;
    if (lane0 < -leftRoom) lane0 = -leftRoom;
    laneLateral[0] = lane0;
  }
  if ((lockedLanes & 2) == 0) {
    float lane1 = laneLateral[0] + kLaneWidth;
    if (lane1 > rightRoom) lane1 = rightRoom;
    laneLateral[1] = lane1;
  }
  // (3) Branch gap.
  if (branch != nullptr) branchGap = Length(branch->racingPoint - racingPoint);
  // (4) Heading: the car's yaw for the direction (looking down -z at 0).
  if (direction.z == 0.0f) {
    heading = direction.x > 0.0f ? -kPi / 2.0f : kPi / 2.0f;
  } else {
    heading = std::atan(direction.x / direction.z);
    if (direction.z > 0.0f) heading += kPi;
  }
  // (5) Bend angles to the next five waypoints, floored once one is below the smallest.
  const float dirLength = Horizontal(direction);
  const Waypoint* w = this;
  bool floored = false;
  float floor = 0.0f;
  float step = kBendFloor;
  for (int k = 0; k < kBendAngles; ++k) {
    floor += step;
    step *= 0.5f;
    w = w->next;
    if (w == nullptr) break;
    if (!floored) {
      const Vec3f v = w->racingPoint - racingPoint;
      const float vLength = Horizontal(v);
      float c = 1.0f;
      if (dirLength > 0.0f && vLength > 0.0f) c = (direction.x * v.x + direction.z * v.z) / (dirLength * vLength);
      if (c > 1.0f) c = 1.0f;
      if (c < -1.0f) c = -1.0f;
      const float angle = std::acos(c);
      floored = c >= 1.0f || angle < kBendFloor;
      bendAngle[k] = angle;
    }
    if (floored) bendAngle[k] = floor;
  }
}

float Waypoint::GetLaneLateral(int lane) const {
  switch (lane) {
    case 0:
      return laneLateral[0];
    case 1:
      return laneLateral[1];
    case 3:
      return transitionLateral;
    case 4:
      return transitionLateral2;
    default:
      return 0.0f;
  }
}

void Waypoint::GetLanePoint(int lane, Vec3f* point) const { *point = racingPoint + perp * GetLaneLateral(lane); }

void Waypoint::ComputeLaneRunLengths() {
  if (next == nullptr) return;
  float sum = 0.0f;
  float run[2] = {-1.0f, -1.0f};
  const Waypoint* w = this;
  const int limit = WalkLimit();
  for (int steps = 0; steps < limit && (run[0] < 0.0f || run[1] < 0.0f); ++steps) {
    sum += w->segmentLength;
    w = w->next;
    if (w == nullptr) break;
    if (run[0] < 0.0f && (w->laneLateral[0] - kLaneClearance < -w->leftRoom || sum >= kMaxRunLength)) run[0] = sum;
    if (run[1] < 0.0f && (w->laneLateral[1] + kLaneClearance > w->rightRoom || sum >= kMaxRunLength)) run[1] = sum;
  }
  // A walk that ended first (end of path, or round a loop shorter than the limit) keeps the
  // distance it covered.
  laneRunLength[0] = run[0] >= 0.0f ? run[0] : sum;
  laneRunLength[1] = run[1] >= 0.0f ? run[1] : sum;
}

void Waypoint::ComputeSegmentData() {
  if (prev == nullptr || next == nullptr || next == this || next->next == nullptr) return;
  // (1) Turn radius of the racing line.
  float x = 0.0f, z = 0.0f;
  if (!CrossPerpendiculars(racingPoint, direction, next->racingPoint, next->direction, &x, &z)) {
    turnRadius = kStraightRadius;
    return;
  }
  turnRadius = std::fmin(PlaneDistance(x, z, racingPoint), PlaneDistance(x, z, next->racingPoint));
  // (2) Branch-turn value.
  if (branch == nullptr) return;
  if (branch == this) {
    branchTurn = 0.0f;
    return;
  }
  const float det = prev->direction.x * direction.z - prev->direction.z * direction.x;
  Vec3f toBranch = branch->position - racingPoint;
  const float length = Length(toBranch);
  if (length > 0.0f) toBranch = toBranch / length;
  if (!(std::fabs(det) > kParallel) ||
      !CrossPerpendiculars(prev->racingPoint, prev->direction, racingPoint, toBranch, &x, &z)) {
    branchTurn = FLT_MAX;
    return;
  }
  branchTurn = std::fmin(PlaneDistance(x, z, racingPoint), PlaneDistance(x, z, prev->racingPoint));
}

float Waypoint::GetPathDistanceTo(const Waypoint* other) const {
  if (other == nullptr) return kNoPathDistance;
  return other->branchDistance - branchDistance;
}

float Waypoint::DistanceOutsideCell(const Vec3f& point) const {
  const Vec3f d = point - position;
  const float lateral = d.x * perp.x + d.z * perp.z;
  float outside = lateral < 0.0f ? -lateral - sideWidths[0] : lateral - sideWidths[1];
  for (const Waypoint* n : {next, prev}) {
    if (n == nullptr) continue;
    const Vec3f along = n->position - position;
    const float length = Horizontal(along);
    if (!(length > 0.0f)) return kCoincident;
    const float past = ((point.x - n->position.x) * along.x + (point.z - n->position.z) * along.z) / length;
    outside = std::fmax(outside, past);
  }
  return std::fmax(outside, std::fabs(d.y) - kCellHeight);
}

bool Waypoint::HasPermanentMarker() const { return markerExpiry == FLT_MAX; }

void Waypoint::MarkSlowCar(const float* speed, float hold, float lowest, float highest) {
  MarkSlowCarAt(GetDynMan().GetFieldTime(), speed, hold, lowest, highest);
}

void Waypoint::MarkSlowCarAt(double now, const float* speed, float hold, float lowest, float highest) {
  if (branchId != 0 || HasPermanentMarker() || speed == nullptr) return;
  specialElement = 1;
  if (now < markerExpiry) {
    if (markedSpeed == nullptr || *speed < *markedSpeed) {
      if (slowBand[1] - slowBand[0] <= 0.0f) {
        slowBand[0] = lowest;
        slowBand[1] = highest;
      } else {
        slowBand[0] = std::fmin(slowBand[0], lowest);
        slowBand[1] = std::fmax(slowBand[1], highest);
      }
      markedSpeed = speed;
    }
  } else {
    slowBand[0] = lowest;
    slowBand[1] = highest;
    markedSpeed = speed;
  }
  markerExpiry = static_cast<float>(now + hold);
  if (GetTrackInfo().GetTrackType() == kRoadCourse) {
    slowBand[0] = 1.0f;
    slowBand[1] = -1.0f;
  }
}

float Waypoint::GetSlowCarSpeed(float lateral, float* lowest, float* highest) const {
  float s = markedSpeed != nullptr ? *markedSpeed : kNoSlowCarSpeed;
  s = std::fmax(s, GetAIDatabase().slowCarFloor);
  if (lowest != nullptr) *lowest = slowBand[0];
  if (highest != nullptr) *highest = slowBand[1];
  if (slowBand[1] - slowBand[0] <= 0.0f) return s;
  if (lateral < slowBand[0] + kBandEdge) return s * (slowBand[0] + kBandEdge - lateral + 1.0f);
  if (lateral > slowBand[1] - kBandEdge) return s * (lateral - (slowBand[1] - kBandEdge) + 1.0f);
  return s;
}

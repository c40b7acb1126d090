// Waypoint: one point of an AI path (main path, pit lane, grid path or pit-spot path) with
// the geometry the AI drives by: the racing line blended for the grip, the segment to the
// next waypoint, the room left and right of the racing line, the look-ahead bend angles,
// the two stock-car lanes, the cell test and the short-lived slow-car markers.
//
// Lateral frame (docs/ai-driver.md): a lateral is a horizontal offset along `perp`, which
// points right of travel (the outside of the oval's left turns); widths are measured from
// `position`, rooms from the racing-line point.
#pragma once

#include <cstdint>

#include "engine/math/math_types.h"

class Waypoint {
 public:
  static constexpr int kBendAngles = 5;
  // The turn radius of a straight segment.
  static constexpr float kStraightRadius = 999999.0f;
  // GetPathDistanceTo without another waypoint.
  static constexpr float kNoPathDistance = 99999.0f;
  // The marked speed when no slow car is marked.
  static constexpr float kNoSlowCarSpeed = 99999.9f;

  Waypoint();

  // delta = next position - position; without next, position - previous position; without
  // either (0, 0, -1).
  void ComputeDelta();
  // Racing-line lateral = grip x dry + (1 - grip) x wet; the racing-line point follows.
  void BlendRacingLine(float grip);
  // Segment direction and length, rooms, lane laterals, branch gap, heading and bend
  // angles; only on the main path and the pit lanes.
  void ComputeGeometry();
  // Clear runs ahead on lanes 0 and 1 (at most 500 m, bounded by the waypoint count).
  void ComputeLaneRunLengths();
  // Turn radius of the racing line and the branch-turn value.
  void ComputeSegmentData();

  // Lanes 0 and 1 (cached), 3 and 4 (transition laterals); any other lane 0.
  float GetLaneLateral(int lane) const;
  void GetLanePoint(int lane, Vec3f* point) const;
  float GetLaneRunLength(int lane) const { return lane == 1 ? laneRunLength[1] : laneRunLength[0]; }
  // other's branch distance - this one's; kNoPathDistance without other.
  float GetPathDistanceTo(const Waypoint* other) const;
  float GetDrawAlpha() const { return drawAlpha; }
  // How far the position lies outside this waypoint's cell (negative: inside); 10 when a
  // neighbour coincides with this waypoint.
  float DistanceOutsideCell(const Vec3f& point) const;

  // A slow car (its speed read through `speed`) was seen here: it slows the cars behind
  // between the two laterals until game time + hold. The game time is VidMan's.
  void MarkSlowCar(const float* speed, float hold, float lowest, float highest);
  void MarkSlowCarAt(double now, const float* speed, float hold, float lowest, float highest);
  // The speed a car at `lateral` may pass the marked car with (at least the slow-car speed
  // floor); the band is handed back when asked for.
  float GetSlowCarSpeed(float lateral, float* lowest = nullptr, float* highest = nullptr) const;
  bool HasPermanentMarker() const;

  // --- From the file ---------------------------------------------------------------------
  Vec3f position;
  float dryLateral = 0.0f;
  float laneLateral[2] = {0.0f, 0.0f};  // "wp_stockcarlat": lane 0 (inside), lane 1 (outside)
  int32_t lockedLanes = 0;              // bit 0 lane 0, bit 1 lane 1 kept as read
  float wetLateral = 0.0f;
  Vec3f perp;
  Vec3f normal;
  float widths[4] = {0.0f, 0.0f, 0.0f, 0.0f};      // left, right of the position, then two more
  float sideWidths[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // to the walls left, right; two more
  int32_t pitLane = 1;
  int32_t zone = 0;
  float pathDistance = 0.0f;
  float transitionLateral = 0.0f;  // lane 3
  float transitionLateral2 = 0.0f; // lane 4
  float drawAlpha = 0.0f;
  int32_t marks = 0;
  float grooveLateral = 0.0f;
  int32_t prevIndex = -1, nextIndex = -1, branchIndex = -1;
  int32_t branchId = -1;
  int32_t bitFields = 0;
  float cheat = -1.0f;
  int32_t specialElement = 0;  // 1: a slow car is (or stands permanently) marked here

  // --- Derived -----------------------------------------------------------------------------
  Vec3f delta;
  Waypoint* prev = nullptr;
  Waypoint* next = nullptr;
  Waypoint* branch = nullptr;
  Vec3f racingPoint;
  float racingLateral = 0.0f;
  // Slow-car marker: band (lowest, highest), expiry (-1 none, the largest float permanent)
  // and the marked car's speed.
  float slowBand[2] = {0.0f, 0.0f};
  float markerExpiry = -1.0f;
  const float* markedSpeed = nullptr;
  float branchDistance = 0.0f;
  // Room left and right of the racing line (1.5 m margins), the same for the further
  // widths, and the outer limits (side width + width on either side).
  float leftRoom = 0.0f, rightRoom = 0.0f;
  float leftRoom2 = 0.0f, rightRoom2 = 0.0f;
  float outerLimit[2] = {0.0f, 0.0f};
  // Segment data.
  Vec3f direction;  // unit vector to the next racing-line point (zero for a zero segment)
  float segmentLength = 0.0f;
  float heading = 0.0f;  // yaw of the direction (atan2(-x, -z))
  float branchGap = 0.0f;
  float bendAngle[kBendAngles] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  float turnRadius = 0.0f;
  float branchTurn = 0.0f;
  float gravity = -9.81f;
  // Speed profile: cornering, braking-limited and acceleration-limited speeds, the planned
  // speed and the time from the line along it.
  float cornerSpeed = 0.0f, brakeSpeed = 0.0f, accelSpeed = 0.0f, plannedSpeed = 0.0f;
  float referenceTime = -1.0f;  // -1 until a speed profile gives it
  // Curvature inputs of the speed profile (docs/ai-driver.md): the racing line's curvature
  // (positive turning left), its grade (positive over a crest), the curvatures of lanes 0 and
  // 1, and gravity in the waypoint's frame as (lateral, vertical, longitudinal).
  float curvature = 0.0f;
  float grade = 0.0f;
  float laneCurvature[2] = {0.0f, 0.0f};
  Vec3f banking = Vec3f(0.0f, -9.81f, 0.0f);
  float laneRunLength[2] = {0.0f, 0.0f};
  // The allowance above the waypoint's plane the ground step reads (plus 0.75 m) and the
  // no-ground flag; no key fills them.
  float heightValue = 2.0f;
  bool noGround = false;
};

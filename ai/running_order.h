// RunningOrder: the cars in a ring ordered by lap distance around the lap (the AI's spatial
// order, not race positions), so a driver finds the cars just ahead and behind it;
// NearbyCarRecord: one of the ten proximity records with the geometric questions traffic
// handling asks about a car.
#pragma once

#include <cstdint>

#include "engine/math/math_types.h"

class VehicleSlot;
class Waypoint;

class RunningOrder {
 public:
  static constexpr int kNodes = 10;
  // The vehicle list must hold at least this many cars before the ring is sorted.
  static constexpr int kMinSortedCars = 6;

  RunningOrder();
  // No head: the ring is rebuilt from the vehicle list on the next sort.
  void Reset();
  // One insertion pass over the ring, on DynMan's in-use list.
  void Sort();
  // The same on a list of slot ids (the ring's order when it is built).
  void SortList(const int* slotIds, int count);
  // The lap distance of a slot's node; ignored outside 0..9.
  void SetDistance(int slotId, float lapDistance);
  float GetDistance(int slotId) const;
  // Both cursors on the slot's node.
  void StartIteration(int slotId);
  // The slot reached one link further toward smaller (behind) or larger (ahead) lap distance
  // and its lap distance; -1 without a link.
  int NextBehind(float* lapDistance);
  int NextAhead(float* lapDistance);
  // The slot of the node with the largest lap distance, -1 without a ring.
  int GetHead() const { return head_ != nullptr ? head_->slotId : -1; }

  int GetResetCount() const { return resets_; }
  long GetSortCount() const { return sorts_; }

 private:
  struct Node {
    Node* behind = nullptr;  // toward smaller lap distance
    Node* ahead = nullptr;   // toward larger lap distance
    int slotId = -1;
    float lapDistance = 0.0f;
  };
  void Build(const int* slotIds, int count);
  // Moves n one place toward the larger-distance side (swapping it with its neighbour there).
  void SwapAhead(Node* n);

  Node nodes_[kNodes];
  Node* head_ = nullptr;
  Node* cursorBehind_ = nullptr;
  Node* cursorAhead_ = nullptr;
  int resets_ = 0;
  long sorts_ = 0;
};

RunningOrder& GetRunningOrder();

class NearbyCarRecord {
 public:
  static constexpr int kRecords = 10;
  // The side sample points lie this far either side of the car's centre when near.
  static constexpr float kSampleOffset = 2.5f;
  // The closing speed looks this far ahead along the acceleration (s).
  static constexpr float kAccelerationLead = 0.2f;

  void SetNeedsUpdate() { needsUpdate_ = true; }
  bool NeedsUpdate() const { return needsUpdate_; }
  void SetNear(bool near) { near_ = near; }
  bool IsNear() const { return near_; }
  void SetCar(VehicleSlot* car) { car_ = car; }
  VehicleSlot* GetCar() const { return car_; }

  // Signed distances of the car's sample points along `direction` and across it (positive to
  // the right of `direction`, horizontal) from the line through `origin`: one point (the
  // centre) or, when near, three (the centre moved 2.5 m to each side along the car's own
  // lateral axis). Returns the number of points; the refresh flag clears.
  int MeasureAgainstLine(const Vec3f& origin, const Vec3f& direction, float along[3], float across[3]);
  // The car's horizontal offset from the waypoint's racing-line point along its perp.
  float LateralFromRacingLine(const Waypoint& w) const;
  // (velocity + 0.2 x acceleration) . direction - otherSpeed.
  float ClosingSpeed(const Vec3f& direction, float otherSpeed) const;

 private:
  bool needsUpdate_ = false;
  bool near_ = false;
  VehicleSlot* car_ = nullptr;
};

// The ten records, one per slot id 0..9.
NearbyCarRecord* GetNearbyCarRecords();

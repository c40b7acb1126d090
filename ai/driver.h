// Driver: the AI driver part of every vehicle slot. It constructs and owns the car's
// Vehicle and its VehicleStatus and passes the slot's owner and id on to them.
// Least form: the ownership, the state word and the calls DynMan and the slot make; the
// AI driver cycle puts the real driving here.
#pragma once

#include <cstdint>

#include "ai/ai_db.h"
#include "race/vehicle_status.h"
#include "vehicles/vehicle.h"

class VehicleSlot;

class Driver {
 public:
  Driver() = default;
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // Binds the Driver part, its Vehicle and its VehicleStatus to the slot.
  void SetOwner(VehicleSlot* slot);
  // Passes the id on to the Vehicle's parts and the VehicleStatus.
  void SetSlotId(int id);

  // The AI driving and the tracking along the waypoints, once per field tick.
  void Update() {}
  void UpdateTrackPosition() {}
  void Restart(int /*flag*/) { state_ = 0; }
  void ResetAtStart() {}
  // Drops every reference to a removed car.
  void ForgetVehicle(VehicleSlot* slot);
  // Clears the pit references, then keeps the waypoint of the car's pit-spot branch nearest
  // its pit spot with that waypoint's pit lane; without a pit index or such a branch the pit
  // lane is 1 and there is no pit-spot waypoint. A car without a pit index gets one first.
  void FindPitSpotWaypoint();
  const Waypoint* GetPitSpotWaypoint() const { return pitSpotWaypoint_; }
  int GetPitLaneBranch() const { return pitLaneBranch_; }

  Vehicle& GetVehicle() { return vehicle_; }
  const Vehicle& GetVehicle() const { return vehicle_; }
  VehicleStatus& GetStatus() { return status_; }
  const VehicleStatus& GetStatus() const { return status_; }
  // The driver's state (2, 3 and 4 are driving states) and its branch id.
  uint32_t GetStateWord() const { return state_; }
  void SetStateWord(uint32_t state) { state_ = state; }

  // The spots the slot looked up at its restart.
  TrackSpot gridSpot;
  TrackSpot garageSpot;
  TrackSpot pitSpot;

 private:
  Vehicle vehicle_;
  VehicleStatus status_;
  VehicleSlot* driverOwner_ = nullptr;
  VehicleSlot* target_ = nullptr;
  uint32_t state_ = 0;
  const Waypoint* pitSpotWaypoint_ = nullptr;
  int pitLaneBranch_ = 1;
};

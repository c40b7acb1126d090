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

  // --- Ratings ------------------------------------------------------------------------------
  // Scripted failure kinds of a season's race events ("Engine" ... "Stall - DNS"), and the
  // mark of an unknown kind.
  enum ScriptedKind : int32_t {
    kEngineFailure = 0, kBrakesFailure, kGearboxFailure, kSuspensionFailure, kStall, kStallDNS,
    kUnknownKind
  };
  static constexpr int kScriptedEvents = 5;
  struct ScriptedEvent {
    int32_t lap = -1;  // -1: none
    int32_t kind = kUnknownKind;
  };

  // The driver's ratings from its record in the game database (or defaults with a random
  // spread), the effective pace for this track and session, and the season's scripted
  // failures; once per full restart of the car. Draws from the simulation stream.
  void LoadRatings();
  // The lap of the scripted event of that kind, or -1.
  int GetScriptedFailureLap(int kind) const;
  const ScriptedEvent& GetScriptedEvent(int i) const { return scripted_[i]; }

  // Ratings, 0..1 (the pace car's are all 1).
  float speedRating = 0.0f;
  float concentration = 0.0f;
  float fitness = 0.0f;
  float aggression = 0.0f;
  float intimidation = 0.0f;
  float status = 0.0f;
  float courtesy = 0.0f;
  float completedLaps = 0.0f;  // "CompletedLaps%" as written with a record
  float crash = 0.0f;          // "Crash" as written
  float highLineTireWear = 0.8f;
  float experienceSource = 1.0f;
  float experience[2] = {0.0f, 0.0f};
  float powerFactor = 1.0f;
  float effectivePace = 1.0f;
  float referenceFactor[2] = {1.0f, 1.0f};
  float paceExcess = 0.0f;
  float offsets[2] = {-0.01f, -0.01f};
  // The first line-change value: how close behind another car the driver follows (m).
  float followDistance = 8.0f;
  // The qualifying factor shared by every driver (the season race's "Qualifying" x 0.25).
  static float qualifyingFactor;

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
  ScriptedEvent scripted_[kScriptedEvents];
};

// DynMan: the vehicle manager; owns the vehicle slots and steps every car each frame.
// Least form: the lifecycle calls with no work yet; the vehicles subsystem puts the slots and
// the stepping here.
#pragma once

#include <cstdint>

#include "vehicles/vehicle_slot.h"

// ===== Car values felt through force feedback =====
// What the shell's force feedback reads each frame: the viewed car's wheels, surfaces and
// inputs, and of the player's car its control states and its physics model's front grip,
// steering torque and orientation.
struct FeltCarValues {
  // Surface types under the wheels (scene materials): none, "DRY" .. "RUMBLE".
  static constexpr int kNoSurface = 0;
  static constexpr int kSurfaceDry = 6;
  static constexpr int kSurfaceWet = 7;
  static constexpr int kSurfaceGrass = 8;
  static constexpr int kSurfaceDirt = 9;
  static constexpr int kSurfaceGravel = 10;
  static constexpr int kSurfaceRumble = 11;

  // The viewed car; wheels 0, 1 front, 2, 3 rear.
  int32_t surface[4] = {};          // kNoSurface when the wheel has no contact surface
  float wheelSpeed[4] = {};         // rotation speed, signed
  uint8_t groundContact[2] = {};    // front wheels
  float brake = 0.0f;               // brake input, 0 released
  float engineSpeed = 0.0f;
  float steering = 0.0f;            // -1..1
  // The player's car.
  bool viewedIsPlayer = false;
  int32_t playerComputerControl = 0;  // non-zero while the computer drives it
  int32_t playerInPitLane = 0;
  uint8_t playerGroundContact[2] = {};
  double playerGrip[2] = {};          // front wheels 0 and 1
  double playerSteeringTorque = 0.0;
  bool hasOrientation = false;
  double orientation[3][3] = {};      // body to world, row by row
};
// ===== End of felt car values =====

class DynMan {
 public:
  void Enter();
  void Setup();
  void Init();
  void Restart();
  void Update();
  void Post();
  void Exit();

  // ===== Car values felt through force feedback =====
  // Least form: no cars run yet, so there is no player and nothing turns or touches.
  bool HasPlayer() const;
  void GetFeltCarValues(FeltCarValues* out) const;
  // ===== End of felt car values =====

  // ===== Vehicle slots (least form: the cars the session changes walk over) =====
  static constexpr int kMaxSlots = 11;
  int GetVehicleCount() const { return vehicleSlots.count; }
  // Slots 0 .. count-1; null outside.
  VehicleSlot* GetSlot(int index);
  // The slot of the car driven on this machine, or null.
  VehicleSlot* GetPlayerSlot();
  // Least form of the field selection: the number of cars, limited to the slots.
  void SetVehicleCount(int count);
  struct Slots {
    VehicleSlot slot[kMaxSlots];
    int count = 0;
  };
  Slots vehicleSlots;
  // ===== End of vehicle slots =====
};

DynMan& GetDynMan();

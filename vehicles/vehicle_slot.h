// VehicleSlot: one of DynMan's car slots (definition, vehicle, race status, garage spot).
// Least form: the race status and the garage and pit indices the session changes touch;
// the vehicles subsystem puts the real slot here.
#pragma once

#include "race/vehicle_status.h"

class VehicleSlot {
 public:
  // Puts the car at its start place.
  void MoveToStart(int flag);
  // Sets the garage and pit indices from the car's place.
  void AssignGarageIndex();
  void ClearGarageIndices() {
    garageIndex_ = -1;
    pitIndex_ = -1;
  }
  bool IsPlayer() const { return player_; }
  void SetPlayer(bool player) { player_ = player; }

  VehicleStatus& GetStatus() { return status_; }
  int GetGarageIndex() const { return garageIndex_; }
  int GetPitIndex() const { return pitIndex_; }

 private:
  VehicleStatus status_;
  int garageIndex_ = -1;
  int pitIndex_ = -1;
  bool player_ = false;
};

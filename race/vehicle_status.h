// VehicleStatus: one car's race status (places, laps, flags, penalties).
// Least form: the places and the state the session changes touch; the race-control
// subsystem puts the real race status here.
#pragma once

class VehicleStatus {
 public:
  // The current place becomes the start place and the previous place.
  void ResetPlaceTracking();
  // The current and previous place go back to the start place.
  void RestorePlace();
  // Puts the car into the pace-lap state.
  void SetPaceLapState(int flag);
  // The per-car rule check; called with (0, 1) to start the player's race status.
  void CheckRules(int a, int b);

  int GetPlace() const { return place_; }
  void SetPlace(int place) { place_ = place; }
  int GetStartPlace() const { return startPlace_; }
  int GetPreviousPlace() const { return previousPlace_; }
  // The car's position in the grid order; AssignPlacesFromGrid sorts by it.
  int GetGridValue() const { return gridValue_; }
  void SetGridValue(int value) { gridValue_ = value; }
  bool IsInPaceLap() const { return paceLap_; }

 private:
  int place_ = 0;
  int startPlace_ = 0;
  int previousPlace_ = 0;
  int gridValue_ = 0;
  bool paceLap_ = false;
};

// Commentary: the race commentary.
// Least form: the lifecycle calls with no work yet; the audio subsystem puts the real
// commentary here.
#pragma once

class Vehicle;

class Commentary {
 public:
  void Init();
  void Restart();
  void Update(int flag);  // the game calls it with 0; 1 forces an update at once
  // "Prepare For Manual Control"; least form: noted in the call log.
  void PostManualControlWarning();
  // A race event told to the commentary (kind, value); least form: noted in the call log.
  void OnRaceEvent(int kind, int value);
  // Something happened to a car (0: its engine gave out); least form: noted in the call log.
  void OnVehicleEvent(Vehicle* vehicle, int event);
};

Commentary& GetCommentary();

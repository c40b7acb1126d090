// VehicleStatus: one car's race status (places, laps, flags, penalties).
// Least form: the places and states the session changes and the car services touch; the
// race-control subsystem puts the real race status here.
#pragma once

#include <cstdint>

class VehicleSlot;

class VehicleStatus {
 public:
  // Finish states.
  static constexpr int kRunning = 1;
  static constexpr int kOutOfRace = 2;
  static constexpr int kDisqualified = 3;
  // The word shown for an out-reason code ("Engine" .. "Fuel", otherwise "DNF").
  static const char* GetOutReasonWord(int code);

  void SetOwner(VehicleSlot* owner) { owner_ = owner; }
  void SetSlotId(int id) { slotId_ = id; }

  // --- Session changes ------------------------------------------------------------------
  // The current place becomes the start place and the previous place.
  void ResetPlaceTracking();
  // The current and previous place go back to the start place.
  void RestorePlace();
  // Puts the car into the pace-lap state.
  void SetPaceLapState(int flag);
  // The per-car rule check; called with (0, 1) to start the player's race status.
  void CheckRules(int a, int b);

  // --- Car services ---------------------------------------------------------------------
  // Slot Init: a fresh status for the session.
  void Initialise();
  // Slot Restart with its flag.
  void Restart(int flag);
  // The car is put at its start place.
  void ResetForStart();
  // True when the car keeps its current place instead of going to its start place.
  bool KeepsPlace() const { return keepPlace_; }
  void SetKeepsPlace(bool keep) { keepPlace_ = keep; }
  // Slot Post: the end of the session.
  void ResetForSessionEnd();
  // The player's rule checks once per field tick (interval in seconds, control mode).
  void RunRuleChecks(double interval, int mode);
  // Bit 31 of a received state record.
  void TakeReceivedBit31(bool set) { receivedBit31_ = set; }

  int GetPlace() const { return place_; }
  void SetPlace(int place) { place_ = place; }
  // The starting place (1 = pole).
  int GetStartPlace() const { return startPlace_; }
  void SetStartPlace(int place) { startPlace_ = place; }
  int GetPreviousPlace() const { return previousPlace_; }
  // The car's position in the grid order; AssignPlacesFromGrid sorts by it.
  int GetGridValue() const { return gridValue_; }
  void SetGridValue(int value) { gridValue_ = value; }
  bool IsInPaceLap() const { return paceLap_; }

  int laps = 0;
  int finishState = kRunning;
  int raceState = 0;  // 0 running, 1 not running, 2 finished or out
  int outReason = 0;
  float bestLap = -1.0f;
  float totalRaceTime = 0.0f;
  int sector = 0;
  bool flagBit7 = false;
  int phaseWord = 0;
  bool IsPhaseTen() const { return phaseWord == 10; }
  int pendingStops = 0;
  bool swept = false;

  // --- Race events (least form: each notes its call in the call log and keeps the values;
  // the race-status rules come with the Steward) --------------------------------------------
  // Running order: the place, and the second place field too when `second`; the cars ahead
  // and behind (-1 for none).
  void ApplyRunningOrder(int place, bool second, int carAhead, int carBehind);
  // The leader's best lap and its first two sector times.
  void TakeLeaderTimes(float bestLap, float sector1, float sector2);
  // A line crossing of a remote car: the lap or sector time, the event time, the line and
  // the laps completed (65535: a crossing before the start, the simple form).
  void ApplyLineCrossing(float time, float eventTime, int line, int lapsCompleted);
  void ApplyFlagEvent(int kind, int value);
  void ClearPendingPenalties();
  void Retire(int reason);
  void Unretire();
  void Disqualify();
  void TakeStartTime(float time);
  // The green flag's time (a client's player car).
  void TakeGreenTime(float time);
  float GetGreenTime() const { return greenTime_; }
  void SetSecondOrder(int order) { secondOrder_ = order; }
  int GetSecondOrder() const { return secondOrder_; }
  int GetSecondPlace() const { return secondPlace_; }
  int GetCarAhead() const { return carAhead_; }
  int GetCarBehind() const { return carBehind_; }
  void SetLapsBehindPace(int laps);
  void LowerLapsBehindPace() { --lapsBehindPace_; }
  int GetLapsBehindPace() const { return lapsBehindPace_; }
  float GetStartTime() const { return startTime_; }

  int GetRuleCheckCount() const { return ruleChecks_; }
  bool GetReceivedBit31() const { return receivedBit31_; }

 private:
  VehicleSlot* owner_ = nullptr;
  int slotId_ = -1;
  int place_ = 0;
  int startPlace_ = 0;
  int previousPlace_ = 0;
  int gridValue_ = 0;
  bool paceLap_ = false;
  bool keepPlace_ = false;
  bool receivedBit31_ = false;
  int ruleChecks_ = 0;
  int secondPlace_ = 0;
  int secondOrder_ = 0;
  int carAhead_ = -1;
  int carBehind_ = -1;
  int lapsBehindPace_ = 0;
  float startTime_ = 0.0f;
  float greenTime_ = 0.0f;
};

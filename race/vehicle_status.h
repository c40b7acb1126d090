// VehicleStatus: one car's race record (laps, lap and sector times, place, finish state,
// laps led, fines) and its standing before the rules (pending penalties, caution status,
// warnings). Line crossings are counted here; every decision that changes the record is
// posted as a race event and applied when dispatched, so every machine's record agrees.
// docs/race-status.md describes the rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class VehicleSlot;

class VehicleStatus {
 public:
  // Finish states.
  static constexpr int kRunning = 0;
  static constexpr int kFinished = 1;
  static constexpr int kRetired = 2;
  static constexpr int kOutOfRace = kRetired;
  static constexpr int kDisqualified = 3;
  // Status words beside the session phase they follow.
  static constexpr int kWaitingForGreen = 9;
  static constexpr int kCountingCaution = 10;
  static constexpr int kOutOfSession = 11;
  // Timing states.
  static constexpr int kTimingOff = 0;
  static constexpr int kLapWillNotCount = 1;
  static constexpr int kTiming = 2;
  // Penalty kinds.
  static constexpr int kStopAndGo = 1;
  static constexpr int kPassThrough = 2;
  static constexpr int kEndOfLine = 3;
  static constexpr int kMaxPenalties = 4;
  static constexpr int kMaxRecordedLaps = 1000;
  static constexpr int kNotedLaps = 10;
  // Wrong-way distances (m): crossings stop counting, then the car is disqualified.
  static constexpr float kWrongWayWarning = 10.0f;
  static constexpr float kWrongWayLimit = 125.0f;
  // A crossing reported before the start (event 8's laps field).
  static constexpr int kPreRaceLaps = 65535;

  struct Penalty {
    int kind = 0;
    int lapsLeft = 0;
    int value = 0;
  };

  // The word shown for a retirement reason (1 "Engine" .. 8 "Fuel", otherwise "DNF").
  static const char* GetRetirementReasonName(int code);
  static const char* GetOutReasonWord(int code) { return GetRetirementReasonName(code); }

  void SetOwner(VehicleSlot* owner) { owner_ = owner; }
  void SetSlotId(int id) { slotId_ = id; }
  int GetSlotId() const { return slotId_; }

  // --- Lifecycle --------------------------------------------------------------------------
  // At each session start: the lap arrays rebuilt (capacity min(race laps, 1000)) and every
  // value of the record back to its start.
  void Reset();
  // Slot Init.
  void Initialise() { Reset(); }
  // Slot Restart with its flag.
  void Restart(int flag);
  // The car is put at its start place.
  void ResetForStart();
  // Releases the lap arrays (laps and capacity 0).
  void Free();
  // Slot Post: the end of the session.
  void ResetForSessionEnd() { Free(); }
  void ClearFines();

  // --- Session changes --------------------------------------------------------------------
  // The current place becomes the start place and the previous place.
  void ResetPlaceTracking();
  // The current and previous place go back to the start place.
  void RestorePlace();
  // A new field: no place, no running-order neighbours. Places kept across sessions belong
  // to the field that ran them (a weekend's qualifying order); a car of a new field that kept
  // its place from the last field would start the new race in that order.
  void ClearPlaces();
  // The status word follows the session phase (status 11 kept).
  void SetPaceLapState(int flag);
  // The per-car rule checks over `interval` seconds; (0, 1) at the green runs them with no
  // time elapsed.
  void CheckRules(double interval, int mode);
  void RunRuleChecks(double interval, int mode) { CheckRules(interval, mode); }
  // The conduct checks of CheckRules at session time `now`: wall riding, cutting the track,
  // blue flags and the finishing of a pending contact score.
  void CheckConduct(double interval, float now);
  // The contact pass saw this car touch scene geometry at `now` at `speed` (m/s).
  void NoteWallContact(float now, float speed);
  // The cut measure's input for one check: how far the car is inside the inner edge of its
  // track bounds (m) and whether it moves forward.
  void UpdateCut(float inside, bool forward, double interval);
  // A touch with car `other` at `now`: the closing velocity of this car towards the other
  // (m/s, world), the unit line from this car to the other, and both masses (kg).
  void RecordContact(int other, float now, const float closing[3], const float line[3], float ownMass,
                     float otherMass);
  // The start of a contact score (Flag Rules 1 or more): base, closing value and factor.
  void ScoreContact(int other, float now, float closingValue, float factor);
  int GetWallOffences() const { return wallOffences_; }
  int GetCutOffences() const { return cutOffences_; }
  int GetDangerousOffences() const { return dangerOffences_; }
  float GetBlueFlagTime() const { return blueTime_; }
  bool HasPendingContactScore() const { return contact_.pending; }

  // True when the car keeps its current place instead of going to its start place.
  bool KeepsPlace() const { return keepPlace_; }
  void SetKeepsPlace(bool keep) { keepPlace_ = keep; }

  // --- Decisions (each posted as a race event) --------------------------------------------
  void Fine(const char* reason, float amount);
  void Warn(const char* reason);
  void Penalize(const char* reason, int kind, int value);
  int MarkPenaltyServed(int entry);
  void Disqualify(const char* reason);
  // Event 26 (retire, with `reason`) or 27; applied here at once when asked.
  void PostRetirement(bool retire, int reason, bool applyNow);
  // The checkered flag for this car.
  void Finish();
  // The player's car while the computer drives it (race control's pace lap or caution, the
  // pit lane): no warning or penalty is given for what it does then.
  bool ComputerDrivesPlayerCar() const;
  // The car was put somewhere by race control: the conduct and wrong-way measures start
  // afresh there, so the move is not judged as driving.
  void ForgetPlacement();
  // A lap run by the session simulator, ending at session time `lapEnd`: the lap recorded
  // with its time and the place held, laps + 1, the best lap kept, and a lap led when
  // `led`.
  void RecordSimulatedLap(float lapTime, float lapEnd, bool led);

  // --- Line crossings ---------------------------------------------------------------------
  // A crossing of this machine's car: line 0 finish, 1 and 2 the sector lines, at the
  // interpolated crossing time.
  void OnLineCrossing(int line, float crossingTime);
  // True when a crossing counts towards the race (level 0 for crossings).
  bool IsScoring(int level) const;
  // The wrong-way measure (m): tests and the rule check.
  float GetWrongWay() const { return wrongWay_; }
  void SetWrongWay(float metres) { wrongWay_ = metres; }

  // --- Event handlers (every machine) -----------------------------------------------------
  void ApplyPenalty(int kind, int value);
  void ClearPendingPenalties();
  void ApplyRetirement(int reason);
  void ApplyUnretirement();
  void ApplyDisqualification();
  // Event 20: line state 0, lap start = green time, timing.
  void ApplyCountdown(float greenTime);
  // Event 38: the green flag; `tookGreen` for the car that took it at its crossing.
  void ApplyGreen(float time, bool tookGreen);
  // Event 8 of a remote car.
  void ApplyLineCrossing(float time, float eventTime, int line, int lapsCompleted);
  // Running order (event 7): the place, and the second place field too when `second`; the
  // cars ahead and behind (-1 for none).
  void ApplyRunningOrder(int place, bool second, int carAhead, int carBehind);
  // The leader's best lap and its first two sector times.
  void TakeLeaderTimes(float bestLap, float sector1, float sector2);
  // Event 41 moved the car up the grid order.
  void MoveUpGridOrder() { --startPlace_; }

  // --- Record ------------------------------------------------------------------------------
  int GetPlace() const { return place_; }
  void SetPlace(int place);
  int GetStartPlace() const { return startPlace_; }
  void SetStartPlace(int place) { startPlace_ = place; }
  // The best lap the car brought into this session (its qualifying time in a race), or
  // -1 without one.
  float GetQualifyReference() const { return qualifyReference_; }
  int GetPreviousPlace() const { return previousPlace_; }
  int GetGridValue() const { return gridValue_; }
  void SetGridValue(int value) { gridValue_ = value; }
  bool IsInPaceLap() const { return phaseWord == 3; }
  int GetStatusWord() const { return phaseWord; }
  void SetStatusWord(int word);
  int GetLineState() const { return sector; }
  void SetLineState(int line) { sector = line; }
  float GetLapDistance() const { return lapDistance_; }
  void SetLapDistance(float d) {
    lapDistance_ = d;
    lapDistanceMeasured_ = true;
  }
  // Whether the lap distance was measured on the main path at the last update: a car nearest
  // the pit lane keeps the distance it had when it left the main path, which says nothing of
  // where it is now.
  bool IsLapDistanceMeasured() const { return lapDistanceMeasured_; }
  void MarkLapDistanceKept() { lapDistanceMeasured_ = false; }
  int GetTimingState() const { return timingState_; }
  float GetLapStart() const { return lapStart_; }
  bool HasNotCrossed() const { return notYetCrossed_; }
  // 1-based lap n's start time; -1 outside 1..laps.
  float GetLapStartTime(int n) const;
  // 0-based lap n's time; -1 outside the recorded laps.
  float GetLapTime(int n) const;
  int GetLapPlace(int n) const;
  int GetLapCapacity() const { return capacity_; }
  int GetLapsLed() const { return lapsLed_; }
  bool HasMostLapsLed() const;
  bool IsCountingCaution() const { return phaseWord == kCountingCaution; }
  bool IsPhaseTen() const { return IsCountingCaution(); }
  void SetCautionCount(bool on);
  void SetOutOfSession(bool on);
  float GetLapFraction() const;
  // Whether the car stands on its grid spot (strict or lenient limits).
  bool IsOnGridSpot(bool lenient) const;
  // Whether the car may be swept to its grid spot now; least form: always (race control's
  // rule goes here), and the count of sweeps that marked the car.
  bool CanSweep(int /*level*/) const { return true; }
  void MarkSwept() { ++sweeps_; }
  int GetSweepCount() const { return sweeps_; }
  void NoteLap();
  int GetNotedLap(int i) const { return i >= 0 && i < kNotedLaps ? notedLaps_[i] : -1; }
  float GetFines() const { return fines_; }
  const Penalty& GetPenalty(int i) const { return penalties_[i]; }
  float GetLastLapTime() const { return lastLap_[0]; }
  float GetBestSector(int i) const { return bestSectors_[i]; }
  float GetBestLapSector(int i) const { return bestLapTimes_[i]; }
  float GetBestLapStart() const { return bestLapStart_; }
  int GetCautionCrossings() const { return cautionCrossings_; }
  int GetOffences() const { return offences_; }

  // --- Values other parts read ------------------------------------------------------------
  int laps = 0;
  int finishState = kRunning;
  int outReason = 0;
  float bestLap = -1.0f;
  float totalRaceTime = -1.0f;
  int pendingStops = 0;  // pending penalties
  // The line state: 0 past the finish line, 1 past sector line 1, 2 past sector line 2.
  int sector = 0;
  // The status word: follows the session phase; 9 waiting for the green, 10 counting caution
  // laps, 11 out of the session.
  int phaseWord = 5;

  // Running-order neighbours and the network's second order.
  void SetSecondOrder(int order) { secondOrder_ = order; }
  int GetSecondOrder() const { return secondOrder_; }
  int GetSecondPlace() const { return secondPlace_; }
  int GetCarAhead() const { return carAhead_; }
  int GetCarBehind() const { return carBehind_; }
  // The caution lap counter: the car's crossings under caution less the pace car's laps (one
  // value; the pace car's lap lowers every car's by one, a client's event 43 sets it).
  void SetLapsBehindPace(int laps);
  void LowerLapsBehindPace() { --cautionCrossings_; }
  int GetLapsBehindPace() const { return cautionCrossings_; }
  void ResetCautionCounter() { cautionCrossings_ = 0; }
  // The holding-position flag of the order under caution: the car keeps station in the
  // line-up and counts as a car to follow.
  bool IsHoldingPosition() const { return holdingPosition_; }
  void SetHoldingPosition(bool on) { holdingPosition_ = on; }
  // A pending end-of-line penalty, which the restart line-up serves.
  bool HasEndOfLinePenalty() const { return pendingStops > 0 && penalties_[0].kind == kEndOfLine; }
  // Builds the follow instruction of the car under caution when the car to follow changed;
  // shown and spoken for the local player's car.
  void UpdateFollowInstruction();
  // Order-check modes: each frame, on a caution phase change, at the car's finish.
  static constexpr int kOrderEachFrame = 0;
  static constexpr int kOrderPhaseChange = 1;
  static constexpr int kOrderFinish = 2;
  // The order under caution and on the pace lap over `interval` seconds
  // (vehicle_status_order.cpp).
  void CheckCautionOrder(int mode, double interval);
  // The car crossed the pit-in line at session time `time`.
  void NotePitEntry(float time);
  // The car the order check follows (-1 the pace car, -2 none, -3 before the first check).
  int GetOrderFollow() const { return order_.follow; }
  int GetLappedFieldOffences() const { return lappedField_; }
  int GetCarToFollow() const { return lastInstruction_; }
  int GetRuleCheckCount() const { return ruleChecks_; }
  void TakeReceivedBit31(bool set) { receivedBit31_ = set; }
  bool GetReceivedBit31() const { return receivedBit31_; }

 private:
  int sweeps_ = 0;
  bool IsLocalPlayer() const;
  bool IsPlayerOrAI() const;
  void Show(const char* label, const char* reason, int level) const;
  // A crossing that counts: scored, or a crossing before the start.
  void ProcessCrossing(int line, float crossingTime, bool scoring);
  void PreRaceCrossing(int line, float crossingTime);
  void ScoredCrossing(int line, float crossingTime, float lapTime);
  void CountDownPenalties();
  void LoseLapForPenalty();
  void CheckWrongWay(double interval);
  void OnWallRidingOffence();
  void JudgeCut(float measure);
  void CheckBlueFlags(double interval);
  void FinishContactScore(float now);
  void CheckCut(double interval);
  void ResetConduct();

  // The order check (vehicle_status_order.cpp).
  struct OrderCheck {
    static constexpr int kNoLaps = -1000000;
    int follow = -3;
    float slowTime = 0.0f;
    float earlyTime = 0.0f;
    bool earlyJudged = false;
    bool passJudged = false;
    bool leftJudged = false;
    bool aheadWarned = false;
    // Ahead of the car to follow, as last seen within reach of it.
    bool ahead = false;
    // Within reach of the car to follow at the last check (so from the check's start on,
    // until it is seen out of reach), and ahead of it by more than the margin there: the
    // standing changes when that side does within reach.
    bool inReach = true;
    bool side = false;
    float lastAhead = -1e9f;
    float spokenAt = -1e9f;
    // Laps ahead of the car to follow on the road when the check began following it.
    int roadLaps = kNoLaps;
    // The messages shown in this check, removed when it starts over.
    std::vector<std::string> shown;
  };
  struct OrderTarget;
  static bool FindOrderTarget(int follow, OrderTarget* out);
  bool IsNetworkDriven() const;
  void ResetOrderCheck();
  // Starts the check over when the car to follow changed.
  void StartOrderCheck();
  void SetHoldingPositionIfListed();
  void ShowOrderMessage(const char* label, const char* reason);
  void OrderWarning(const char* reason);
  void OrderPenalty(const char* reason);
  int RoadLapsAhead(const OrderTarget& target, float gap) const;
  // Posts the penalty (event 23) and tells the commentary.
  void PostPenalty(int kind, int value);
  // "%s %s" of the translated label and reason (the label alone without a reason).
  static void FormatShown(const char* label, const char* reason, char* out, size_t size);
  OrderCheck order_;
  int lappedField_ = 0;
  float pitEntryTime_ = -1e9f;

  VehicleSlot* owner_ = nullptr;
  int slotId_ = -1;
  float lapDistance_ = 0.0f;
  bool lapDistanceMeasured_ = true;
  float lastLap_[3] = {-1.0f, -1.0f, -1.0f};
  bool notYetCrossed_ = false;
  int startPlace_ = 0;
  float qualifyReference_ = -1.0f;
  int place_ = 0;
  int previousPlace_ = 0;
  int gridValue_ = 0;
  Penalty penalties_[kMaxPenalties];
  int timingState_ = kTimingOff;
  float lapStart_ = 0.0f;
  float bestSectors_[3] = {-1.0f, -1.0f, -1.0f};
  float bestLapTimes_[3] = {-1.0f, -1.0f, -1.0f};
  float bestLapStart_ = -1.0f;
  int capacity_ = 0;
  std::vector<float> lapStarts_;
  std::vector<float> lapTimes_;
  std::vector<uint8_t> lapPlaces_;
  int lapsLed_ = 0;
  float fines_ = 0.0f;
  float wrongWay_ = 0.0f;
  bool wrongWayShown_ = false;
  float lastDistance_ = -1.0f;
  int cautionCrossings_ = 0;
  int offences_ = 0;
  int lastInstruction_ = -2;
  int notedLaps_[kNotedLaps] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  bool keepPlace_ = false;
  bool receivedBit31_ = false;
  int ruleChecks_ = 0;
  int secondPlace_ = 0;
  int secondOrder_ = 0;
  int carAhead_ = -1;
  int carBehind_ = -1;
  bool holdingPosition_ = false;

  // Conduct checks (vehicle_conduct.cpp).
  struct ContactScoreState {
    int other = -1;
    float time = -1e9f;
    float base = 0.0f;
    float closing = 0.0f;
    float factor = 0.0f;
    bool pending = false;
  };
  float wallLast_ = -1.0f;
  float wallFast_ = 0.0f;
  bool wallCounted_ = false;
  int wallOffences_ = 0;
  float cutTime_ = 0.0f;
  int cutOffences_ = 0;
  float blueTime_ = 0.0f;
  ContactScoreState contact_;
  float lastContactTime_ = -1e9f;
  float lastOffenceTime_ = -1e9f;
  int dangerOffences_ = 0;
};

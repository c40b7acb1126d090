// PitStop: one car's pit record: its pit menu and planned stops, and the pit state that takes
// the car from a request through the pit lane into its stall, through the service and back
// onto the track. Every state change goes to the other machines and the replay as a pit
// event. Stepped with the car in control modes 0 and 1.
// Collaborators: the car (fuel, tyres, hold, jacks), the Steward (caution, pit-road limit
// and light), the car's race status (penalties, pit-road notes), the AI driver (pit road,
// stall routine), PitCrew (the player's animated crew), the message log.
#pragma once

#include <cstdint>

#include "race/pit_menu.h"

class VehicleSlot;
class VehicleSetup;

class PitStop {
 public:
  // Pit states.
  enum State : int { kOnTrack = 0, kRequested = 1, kOnPitRoad = 2, kInStall = 3, kLeaving = 4 };
  static constexpr int kMaxPlannedStops = 3;
  // Pit prompt states.
  enum Prompt : int { kNoPrompt = 0, kPromptShown = 1, kPromptAccepted = 2, kPromptDeclined = 3 };
  // A request not taken within this time returns to state 0 (s).
  static constexpr float kRequestExpiry = 150.0f;
  static constexpr float kFuelRate = 12.0f;        // litres per second
  static constexpr float kRepairMinimum = 8.0f;    // s
  static constexpr float kLongestService = 100.0f;  // s
  static constexpr int kKeyYes = 21;  // scan codes of the pit prompt
  static constexpr int kKeyNo = 49;

  void SetOwner(VehicleSlot* owner) { owner_ = owner; }
  VehicleSlot* GetOwner() const { return owner_; }

  // Clears every state; wraps on for items 0, 4 and 11; crew set and compound -1.
  void Reset();
  // The slot's initialisation: the record reset.
  void Init() { Reset(); }
  // The setup part of a restart: the menu from the car's setup with its ranges, the planned
  // stops, the player's crew set and saved choices.
  void ApplySetup(const VehicleSetup& setup);
  long GetSetupCount() const { return setups_; }
  // One step of the car (time t).
  void Step(double t) {
    ++steps_;
    Update(static_cast<float>(t));
  }
  long GetStepCount() const { return steps_; }
  void Update(float now);

  // ===== State =====
  // Stores a changed state with the time and posts its pit event (not for the pace car on a
  // network client).
  void SetState(int state);
  int GetState() const { return state_; }
  float GetStateTime() const { return stateTime_; }
  // The pit event of another machine or the replay: the state and its time; a remote or
  // replayed car runs its own pit-lane entry and exit.
  void ApplyEvent(int state, float time);
  void ApplyEvent(int state);
  // The AI asks for a stop (state 0 or 4 to 1) or withdraws it (1 to 0).
  void Request();
  void Cancel();
  // The car starts in its stall (state 4 on pit road) or on the grid (state 0).
  void PlaceOnPitRoad();
  void Clear();
  void SetInStall() { PlaceOnPitRoad(); }
  void SetOnTrack() { Clear(); }
  bool IsOnPitRoad() const { return onPitRoad_; }
  // ===== End of state =====

  // ===== Menu =====
  PitMenu& GetMenu() { return menu_; }
  const PitMenu& GetMenu() const { return menu_; }
  void SetPenalty(bool on);
  void SetRepair(bool on);
  // The served or forgiven penalty: the serve item back to one choice.
  void ClearPenalty() { SetPenalty(false); }
  int GetChoiceCount(int item) const;
  void NextChoice(int item);
  void PreviousChoice(int item);
  void SetFuelChoice(double litres);
  void SetTyreChoice(int choice);
  // The first planned stop's lap after the car's current lap and before the race's end, -1.
  int GetNextPlannedStop() const;
  int GetPlannedStopCount() const { return plannedStops_; }
  int GetPlannedStopLap(int i) const { return i >= 0 && i < plannedStops_ ? plannedLaps_[i] : -1; }
  // ===== End of menu =====

  // ===== Pit road =====
  void EnterPitLane();
  void LeavePitLane();
  void ReportWrongEntrance();
  // The stall test: true when the car stopped in its stall; may skip the stop (state 4).
  bool CheckStallApproach();
  void SetPitPrompt(int prompt) { prompt_ = prompt; }
  int GetPitPrompt() const { return prompt_; }
  // The prompt line while the player's prompt is shown, removed otherwise.
  void ShowPitPrompt();
  int GetPitLaneCrossings() const { return pitLaneCrossings_; }
  int GetCautionAtEntry() const { return cautionAtEntry_; }
  // The pit-road speed rule over `interval` seconds (from session phase 5 on, on pit road):
  // the distance driven above the limit; above 7.5 m the car is marked as having sped in
  // (before its stop) or out (after it). Its outcome comes on leaving pit road in a race.
  void CheckPitRoadSpeed(float interval);
  float GetSpeedingDistance() const { return speeding_; }
  bool HasSpedIn() const { return spedIn_; }
  bool HasSpedOut() const { return spedOut_; }
  static constexpr float kSpeedingMark = 7.5f;        // m
  static constexpr float kSpeedingNoStop = 15.0f;     // m
  static constexpr float kSpeedingDisqualify = 150.0f;  // m
  // ===== End of pit road =====

  // ===== Service =====
  int GetCrewSet() const { return crewSet_; }
  // The player's crew set from the fuel and tyre choices.
  void ChooseCrewSet();
  bool IsServiceRunning() const { return serviceRunning_; }
  float GetServiceStart() const { return serviceStart_; }
  float GetServiceEnd() const { return serviceEnd_; }
  float GetLastStopDuration() const { return lastStopDuration_; }
  float GetFuelTarget() const { return fuelTarget_; }
  float GetFuelStartTime() const { return fuelStartTime_; }
  float GetPitExitTime() const { return exitTime_; }
  bool GetPitViewFlag() const { return pitView_; }
  float GetJackLift(int side) const { return jackLift_[side]; }
  // The set pressure (kPa) of the tyre last fitted to a wheel at a stop, 0 before any.
  float GetFittedPressure(int wheel) const { return wheel >= 0 && wheel < 4 ? fittedPressure_[wheel] : 0.0f; }
  // ===== End of service =====

 private:
  bool IsPlayerCar() const;
  int SlotId() const;
  // False for the cars race control judges for nothing on pit road: the pace car and a car
  // listed as disabled.
  bool IsJudgedOnPitRoad() const;
  void StartService(float now);
  void RunService(float now);
  void EndService(float now);
  // A new tyre on the wheel: the chosen compound, the set pressure of its pressure item.
  void FitNewTire(int wheel);
  void UpdatePrompt();
  void SkipStop();
  void SetTwoChoices(int item, bool on);
  // The outcome of the speed rule as the car leaves pit road.
  void JudgePitRoadSpeed();

  VehicleSlot* owner_ = nullptr;
  long steps_ = 0;
  long setups_ = 0;
  int crewSet_ = -1;
  PitMenu menu_;
  int compoundIndex_ = -1;
  bool setUpBefore_ = false;
  int plannedStops_ = 0;
  int plannedLaps_[kMaxPlannedStops] = {};
  int plannedValues_[kMaxPlannedStops] = {};
  double stopInterval_ = 0.0;
  bool onPitRoad_ = false;
  int state_ = kOnTrack;
  float stateTime_ = 0.0f;
  bool serviceRunning_ = false;
  float serviceStart_ = 0.0f, serviceEnd_ = 0.0f;
  float lastStopDuration_ = 0.0f;
  bool pitView_ = false;
  float fuelAtStart_ = 0.0f, fuelStartTime_ = 0.0f, fuelTarget_ = 0.0f;
  int tyreChange_ = 0;
  bool fuelFlowing_ = false, jacksWorking_ = false, repairDone_ = false;
  float jackStart_ = 0.0f, jackEnd_ = 0.0f;
  float jackLift_[2] = {};
  float fittedPressure_[4] = {};
  float crewFactor_ = 1.0f;
  float exitTime_ = 0.0f;
  int cautionAtEntry_ = 0;
  int prompt_ = kNoPrompt;
  int pitLaneCrossings_ = 0;
  bool pittedThisVisit_ = false;  // served in the stall since entering pit road
  bool branchSeen_ = false;       // the car's path was on a pit lane since entering
  float speeding_ = 0.0f;         // m driven above the pit-road limit this visit
  bool spedIn_ = false, spedOut_ = false, stoppedInStall_ = false;
  float lastUpdate_ = -1.0f;
};

// PitStop: one car's pit record (its stop state, in the stall or on track), stepped with
// the car in control modes 0 and 1.
// Least form: the state the car services set and a count of its steps; the race-control
// subsystem puts the real pit stops here.
#pragma once

class VehicleSlot;
class VehicleSetup;

class PitStop {
 public:
  static constexpr int kInStall = 0;
  static constexpr int kOnTrack = 4;

  void SetOwner(VehicleSlot* owner) { owner_ = owner; }
  void Init() { state_ = kOnTrack; }
  void Step(double /*t*/) { ++steps_; }
  void SetInStall() { state_ = kInStall; }
  void SetOnTrack() { state_ = kOnTrack; }
  int GetState() const { return state_; }
  long GetStepCount() const { return steps_; }
  // The crew takes its set-up (fuel, tyres, pit-stop plan) from the car's setup.
  void ApplySetup(const VehicleSetup& /*setup*/) { ++setups_; }
  long GetSetupCount() const { return setups_; }
  // A pit event from a race event (states 0..4); least form: the state and a call note.
  void ApplyEvent(int state);
  // Pit-lane crossings (least form: recorded): the pit-in and pit-out lines, and a wrong
  // entrance into the pit lane.
  void EnterPitLane();
  void LeavePitLane();
  void ReportWrongEntrance();
  int GetPitLaneCrossings() const { return pitLaneCrossings_; }
  // The pit-stop penalty is served or forgiven.
  void ClearPenalty();

 private:
  VehicleSlot* owner_ = nullptr;
  int state_ = kOnTrack;
  long steps_ = 0;
  long setups_ = 0;
  int pitLaneCrossings_ = 0;
};

// PaceCar: the pace car's part in a session. It leads the pace lap and every caution, counts
// its laps under caution (the caution driver opens the pits and prepares the restart by
// them), lets the field's first car close up before it pulls aside, and leaves the track
// at the end of its lap once asked to pit. docs/race-status.md describes the rules.
#pragma once

class VehicleSlot;

class PaceCar {
 public:
  static constexpr int kStateBuilt = 2;
  static constexpr int kStatePlaced = 1;
  // The line the pace car pulls onto when released, and its blend rate per AI step.
  static constexpr int kReleaseLine = 12;
  static constexpr float kReleaseRate = 0.005f;
  // The lead car's distance behind the pace car that releases it; within the projection
  // range the distance is measured along the lead car's forward axis.
  static constexpr float kReleaseDistance = 30.0f;
  static constexpr float kProjectionRange = 50.0f;
  // The release rule over the lead car's distance behind the pace car (negative: the lead
  // car runs ahead of it) and whether a lap's time at the formation speed has passed since
  // the pace car deployed: the lead car runs behind it, within the release distance or, once
  // that time has passed, at any distance (a car between them, not yet counting caution
  // laps, can keep it from closing up). A lead car ahead releases nothing: the pace car, out
  // on its own line, first catches it and goes by (the lead car drops back while it runs
  // ahead of the car it follows); pulled onto the release line behind it, the pace car
  // would run into the field's first car.
  static bool ReleasesAt(float gap, bool lapTimePassed) {
    return gap >= 0.0f && (gap <= kReleaseDistance || lapTimePassed);
  }

  // Out on track: at its start place with its slot flags on, its driver leaving the pit
  // stall at the formation speed, laps 0; `releasePending` for a caution.
  void Deploy(bool releasePending = false);
  // Taken off (or parked for the session with `on`): at its start place with its slot flags
  // from `on`, its driver retired; not deployed.
  void SetDeployed(bool on);
  void TakeOff() { SetDeployed(false); }
  // Asks the pace car's driver to pit at the end of its lap.
  void SendToPits();
  bool IsPitRequested() const { return pitRequested_; }
  // The pace car pulls onto the release line when a release is pending.
  void Release();
  bool IsReleasePending() const { return releasePending_; }
  bool IsDeployed() const { return deployed_; }
  float GetLapDistance() const;
  // The lap distance unwrapped across the line by `lineState` in place of its own.
  float GetUnwrappedLapDistance(int lineState) const;
  float GetDeployDistance() const { return deployDistance_; }
  float GetDeployTime() const { return deployTime_; }
  int GetState() const { return state_; }
  // The pace car crossed a timing line (0 finish, 1 and 2 the sectors); true when its line
  // changed.
  bool OnLineCrossing(int line);
  // The session clock, or on a network client the time of the pace car's last state.
  float GetClock() const;
  // Each race control step of session phases 5 to 8 on the authoritative machine, with the
  // step's length (the first form takes the field step, DynMan::kFieldStep).
  void Update();
  void Update(double step);
  // A caution starts: the reserved state cleared.
  void ResetForCaution();

  // Race events.
  // The line the pace car last crossed, as the Steward broadcast it (event 8).
  void SetLineState(int line);
  int GetLineState() const { return line_; }
  // One more lap led under caution (event 40).
  void CountLap();
  int GetLapCount() const { return laps_; }

 private:
  // The lead car's distance behind the pace car (m): along the track, within half a lap
  // either way (negative ahead of it); within the projection range, the pace car's offset
  // along the lead car's forward axis.
  float LeadCarGap(VehicleSlot& pace, VehicleSlot& lead) const;
  // Its driver's track position taken from the path nearer its place (pit lane 1 or the
  // main path).
  void StartOnNearestPath(VehicleSlot& slot);
  // Puts the pace car at its start place with its slot flags set from `on`.
  void Place(VehicleSlot& slot, bool on);

  bool deployed_ = false;
  bool releasePending_ = false;
  bool reserved_ = false;
  bool pitRequested_ = false;
  int state_ = kStateBuilt;
  int laps_ = 0;
  int line_ = 0;
  float deployDistance_ = 0.0f;
  float deployTime_ = 0.0f;
  // The caution time waited without the pace car reaching its release window.
  float waitedOutside_ = 0.0f;
  // The time its release has been pending since it deployed.
  float pendingFor_ = 0.0f;
};

PaceCar& GetPaceCar();

// SessionSimulator: results of a skipped qualifying session or race without driving. A lap
// model for the field (from the computer cars' best laps, else the season race's lap
// values), drawn laps, failures that retire cars, places, laps led and finishes written
// into every car's race status as if the session had run. Created on the stack by whoever
// needs it; every draw comes from the simulation stream. docs/session-simulation.md.
#pragma once

class VehicleSlot;

class SessionSimulator {
 public:
  static constexpr float kDefaultReference = 120.0f;
  static constexpr float kDefaultSpread = 0.1f;
  static constexpr float kFixedFailureRate = 0.05f;
  static constexpr float kFixedRateAbility = 0.94f;
  // Retirement reasons a simulated failure gives.
  static constexpr int kAccident = 6;

  SessionSimulator() = default;

  // Failures on, incidents (accidents) on, the laps of a simulated session, the race's time
  // step (s) and the fixed failure rate (0.05 a race instead of the drivers' own).
  void SetOptions(bool failures, bool incidents, int laps, float timeStep, bool fixedFailureRate);

  // The reference lap time and spread for a session type on the season race `raceName`
  // (null: the current track) at AI strength `aiStrength` (70..120).
  void BuildLapModel(int sessionType, const char* raceName, int aiStrength);
  // One lap of `car` (seconds) around the reference lap `reference`.
  float DrawLapTime(const VehicleSlot& car, float reference);
  // Whether `car` fails on lap `lap` (1-based) of a race of `raceLaps`.
  bool CheckFailure(const VehicleSlot& car, int lap, int raceLaps);
  // The retirement reason of a failure of `car` on lap `lap`.
  int DrawFailureReason(const VehicleSlot& car, int lap);
  // The mechanical reason of a draw r in 0..1: 1 Engine below 0.3 ... 8 Fuel below 0.94,
  // else 0 ("DNF").
  static int MechanicalReason(float r);

  // Every computer car's qualifying lap: laps = the session's laps, best lap improved or
  // set, finished. The local player's car is left alone. In a race before its green flag (its
  // qualifying skipped) the simulated order becomes the race's grid (GridFromQualifying).
  void SimulateQualifying();
  // Every car of the race in use gets the start place and place of its qualifying order (best
  // lap first, cars without a lap behind), its race status is cleared for the start and it is
  // put on its grid spot.
  void GridFromQualifying();
  // The race to its end: laps in time steps, failures, places, laps led, finishes.
  void SimulateRace();
  // Places 1..n: cars still running or finished by laps (more first), then by the time
  // their last lap ended; retired and disqualified cars behind them by laps.
  void UpdatePlaces();

  float GetReference() const { return reference_; }
  float GetSpread() const { return spread_; }
  float GetStrengthFactor() const { return strength_; }
  float GetRaceFactor() const { return raceFactor_; }
  int GetLaps() const { return laps_; }
  int GetSessionType() const { return sessionType_; }

 private:
  // The AI strength of the current game mode's settings.
  static int AIStrength();

  bool failures_ = true;
  bool incidents_ = true;
  bool fixedFailureRate_ = false;
  float strength_ = 1.0f;
  float reference_ = kDefaultReference;
  float spread_ = 0.0f;
  float timeStep_ = 10.0f;
  float raceFactor_ = 1.0f;
  int laps_ = 10;
  int sessionType_ = 5;
};

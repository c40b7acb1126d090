// Steward: race control (start, flags, cautions, restarts, results).
// Least form: the lifecycle calls with no work yet; the race-control subsystem puts the real
// Steward here.
#pragma once

#include <cstdint>

#include "engine/math/math_types.h"

class VehicleSlot;

class Steward {
 public:
  void Setup();
  void Init();
  void Restart();
  void Update();
  void Post();

  // ===== Session changes (least form) =====
  // Resets the per-phase state (session phases 0, 2, 4 and 5).
  void ResetForPhase();
  // ===== End of session changes =====

  // ===== Start places (least form) =====
  // The car's start place, true when it is the car's pit stall: in a race during the
  // walkthrough, formation and countdown (phases 2 to 4) its grid spot; in qualifying grid
  // spot 1 for every car but the player's; otherwise its garage spot.
  bool GetStartPosition(const VehicleSlot& slot, Vec3f* position, Mat3f* orientation) const;
  // The AI database's grid spot of the car's starting place.
  void GetGridStartPosition(const VehicleSlot& slot, Vec3f* position, Mat3f* orientation) const;
  // The AI database's garage spot of the car's pit index and garage index.
  void GetGarageStartPosition(const VehicleSlot& slot, Vec3f* position, Mat3f* orientation) const;
  // ===== End of start places =====

  // ===== Pit road (least form) =====
  // Race control's pit-road speed limit in m/s (55 mph); permanent slow-car markers of the
  // AI waypoints read it through this address, so a change reaches them.
  const float* GetPitRoadSpeedLimit() const { return &pitRoadSpeedLimit_; }
  void SetPitRoadSpeedLimit(float limit) { pitRoadSpeedLimit_ = limit; }
  // ===== End of pit road =====

  // ===== Race events (least form: the values, each change noted in the call log) =====
  static constexpr int kMaxCautionPhase = 8;
  static constexpr int kMaxSessionPhase = 8;
  // The running order: the car at each place (0-based), -1 for none.
  void SetRunningOrderEntry(int place, int slot);
  int GetRunningOrderEntry(int place) const;
  // The race start: the lights word and the start time.
  void ApplyStart(uint32_t lightsWord, float startTime);
  // A session phase change: notes the time and the end time, then sets the phase.
  void ApplyPhaseChange(int phase, float endTime, float now);
  void SetCautionPhase(int phase, int detail);
  int GetCautionPhase() const { return cautionPhase_; }
  // The track sections, each with a 6-bit state.
  void SetSectionCount(int count);
  int GetSectionCount() const { return sectionCount_; }
  void ClearSectionStates();
  void SetSectionState(int index, int state);
  int GetSectionState(int index) const;
  void SetPitExitWarning(bool on);
  bool GetPitExitWarning() const { return pitExitWarning_; }
  // The green flag a client receives.
  void ApplyGreenFlag(float time);
  float GetGreenTime() const { return greenTime_; }
  // A car left the grid order (an engine failure in the warm-up).
  void HandleGridOrderLeave(int slot, float time);
  // ===== End of race events =====

  // ===== Race length (least form) =====
  // (laps in the game database + 1) / (laps chosen + 1); 1 until race control sets it.
  float GetRaceLengthFactor() const { return raceLengthFactor_; }
  void SetRaceLengthFactor(float factor) { raceLengthFactor_ = factor; }
  // ===== End of race length =====

  // ===== Speeds the AI drivers read (least form) =====
  // The caution speed and the pace car's speed, m/s (the demo's formation speed, 80 mph).
  float GetCautionSpeed() const { return cautionSpeed; }
  float GetPaceSpeed() const { return paceSpeed; }
  float cautionSpeed = 35.7632f;
  float paceSpeed = 35.7632f;
  // ===== End of speeds the AI drivers read =====

 private:
  static constexpr int kMaxSections = 1024;
  float pitRoadSpeedLimit_ = 24.5872f;
  int runningOrder_[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int cautionPhase_ = 0;
  int cautionDetail_ = 0;
  int sectionCount_ = 0;
  uint8_t sectionStates_[kMaxSections] = {};
  bool pitExitWarning_ = false;
  uint32_t lightsWord_ = 0;
  float startTime_ = 0.0f;
  float endTime_ = 0.0f;
  float phaseTime_ = 0.0f;
  float greenTime_ = 0.0f;
  float raceLengthFactor_ = 1.0f;
};

Steward& GetSteward();

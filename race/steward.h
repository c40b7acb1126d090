// Steward: race control. The session clock of every session type, the race start
// (reconnaissance, walkthrough, formation, start lights, green flag), the running order, the
// track sections, the scene's start and pit lights, the line crossings and the results file.
// Decisions other machines must see are posted as race events and take effect when
// dispatched. docs/race-status.md describes the rules.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "engine/math/math_types.h"

class Instance;
class VehicleSlot;
struct ActorDispatch;

// One scene light with its glow; setting the state hands it to both instances as their
// display state.
class StewardLight {
 public:
  void Bind(Instance* light, Instance* glow) {
    light_ = light;
    glow_ = glow;
  }
  void SetState(int state);
  int GetState() const { return state_; }
  Instance* GetLight() const { return light_; }
  Instance* GetGlow() const { return glow_; }

 private:
  int state_ = 0;
  Instance* light_ = nullptr;
  Instance* glow_ = nullptr;
};

class Steward {
 public:
  static constexpr int kMaxCautionPhase = 8;
  static constexpr int kMaxSessionPhase = 8;
  static constexpr int kPlaces = 10;
  static constexpr uint8_t kEmptyPlace = 255;
  // Identity numbers of the race-control polygons.
  static constexpr int kPitInLine = -11;
  static constexpr int kPitOutLine = -25;
  static constexpr int kPitBadLine = -69;
  static constexpr int kFinishLine = 0;
  static constexpr int kSector1Line = 1;
  static constexpr int kSector2Line = 2;
  // Light states.
  static constexpr int kPitOpen = 1;
  static constexpr int kPitClosed = 2;
  static constexpr int kPitCarApproaching = 4;
  static constexpr float kDefaultSpeed = 22.222221f;  // 50 mph in m/s
  static constexpr float kRunningOrderPeriod = 0.25f;

  // ===== Lifecycle =====
  void Setup();
  // 0, or the database lookup's code.
  int Init();
  void Restart();
  // Once a frame: the skip key (the player's input, kept for the next step), the pre-race
  // show's frame, the start lights of a replay played back, the pit light's flashing and
  // the spotter.
  void Update();
  // The player's "Restart Race" control in a race under way (formation, green to
  // checkered) asks the front end to confirm a restart; never in a network game, in replay
  // playback (Update returns before), in the monitor or while a request stands.
  void CheckRestartControl();
  struct RestartControlState {
    bool pressed = false;
    bool authoritative = true;
    bool networkGame = false;
    bool playingBack = false;
    int session = 0;
    int phase = 0;
    bool requestStanding = false;
    bool monitor = false;
  };
  static bool RestartControlAsks(const RestartControlState& state);
  // Once per whole-field tick, before the cars step (DynMan): the session's clock, the
  // start, the running order, the pace car, the cautions and the other cars' rule checks,
  // on the race's clock (race::Now, steps of DynMan::kFieldStep).
  void Step();
  void Post();
  // Resets the per-phase timers (session phases 0, 2, 4 and 5); times, phases and flags stay.
  void ResetForPhase();
  // A machine joined the session: the next step posts again what it needs to stand where this
  // race stands (the session phase, the section states, the running order and, under a
  // caution, the caution phase and the line-up), whether or not any of it changed.
  void RaiseStateChanged() { stateChanged_ = true; }
  bool IsStateChangeRaised() const { return stateChanged_; }

  // ===== Start places =====
  // The car's start place; true when it is the car's pit stall (garage).
  bool GetStartPosition(const VehicleSlot& slot, Vec3f* position, Mat3f* orientation) const;
  void GetGridStartPosition(const VehicleSlot& slot, Vec3f* position, Mat3f* orientation) const;
  void GetGarageStartPosition(const VehicleSlot& slot, Vec3f* position, Mat3f* orientation) const;
  void GetPitStartPosition(const VehicleSlot& slot, Vec3f* position, Mat3f* orientation) const;

  // ===== Field =====
  // The vehicle index at a place index (0 the leader).
  int GetVehicleAtPlace(int index) const;
  bool AllCarsFinished() const;
  void FinishFirstRunningCar();

  // ===== Line crossings =====
  // A car met a race-control polygon with identity number `id` at `time`.
  void OnTimingCrossing(VehicleSlot& slot, int line, float time);
  void OnPitCrossing(VehicleSlot& slot, int id);

  // ===== Start =====
  // The player pressed the skip key.
  void RequestSkip() { skipRequested_ = true; }
  bool IsSkipRequested() const { return skipRequested_; }
  // Posts the countdown (event 20).
  void ScheduleStartLights();
  void SkipPaceLap();
  void GiveGreenFlag(float time, int car);
  // Event 20: the countdown's lights and green times.
  void ApplyStart(float lightsTime, float greenTime);
  // Event 21: a session phase change with its end time.
  void ApplyPhaseChange(int phase, float endTime, float now);
  // Event 38 on a client: the green flag.
  void ApplyGreenFlag(float time, int car = 63);
  float GetGreenTime() const { return startTime_; }
  float GetStartTime() const { return startTime_; }
  float GetEndTime() const { return endTime_; }
  float GetStartLightsTime() const { return startLightsTime_; }
  float GetCountdownGreenTime() const { return greenTime_; }
  bool IsGreenGiven() const { return greenGiven_; }

  // ===== Scoring =====
  int GetRaceLength() const { return raceLength_; }
  int GetLapLimit() const { return raceLength_; }
  void SetRaceLength(int laps) { raceLength_ = laps; }
  void SetNewLapFlag() { newLapFlag_ = true; }
  // A car completed a lap with `laps` done before it: true when it is the first car to
  // complete that lap, which it then led.
  bool TakeLeaderLap(int laps);
  int GetLeaderLapCounter() const { return leaderLaps_; }
  void SetResultsEligible() { resultsEligible_ = true; }
  bool IsResultsEligible() const { return resultsEligible_; }

  // ===== Running order =====
  void UpdateRunningOrder(bool force);
  // The place table (event 7).
  void SetRunningOrderEntry(int place, int slot);
  int GetRunningOrderEntry(int place) const;
  // The sort key of the race: true when car a goes before car b.
  static bool RunsAhead(const VehicleSlot& a, const VehicleSlot& b, bool race);
  // A quick race's first session by its "Run Sessions" (0 all: practice 4; 1 qualifying and
  // the race: qualifying; 2 the race).
  static int QuickRaceFirstSession(int runSessions);

  // ===== Cautions (steward_caution.cpp) =====
  // Caution phases.
  static constexpr int kCautionGreen = 0;
  static constexpr int kCautionDetected = 1;
  static constexpr int kCautionPitsClosed = 2;
  static constexpr int kCautionPitsLeadLap = 3;
  static constexpr int kCautionPitsAll = 4;
  static constexpr int kCautionRestart = 6;
  static constexpr int kCautionWithheld = 7;
  static constexpr int kCautionRed = 8;
  // A caution from outside the track (the weather): the message, then the caution driver with
  // an incident and no car. Races with "Flag Rules" 2 only.
  void RequestCaution(const char* message);
  // Posts event 22 and applies the phase here at once.
  void PostCautionPhase(int phase, int car);
  // True when the field may take the green: the pace car in, the line-up's first car near
  // the line and the line-up settled for 5 s.
  bool IsRestartReady();
  // The pits may open to lead-lap cars (`lapsAsked` 0) or to all (1).
  bool PitsMayOpen(int lapsAsked) const;
  // The rule of PitsMayOpen over its values: the pace car's lap distance and laps since it
  // deployed, its distance when the caution began, the pit-lane start, the lap length and
  // the margin.
  static bool PitsMayOpenAt(float paceDistance, int paceLaps, float cautionStart, int lapsAsked, float pitLaneStart,
                            float lap, float margin);
  // A car whose velocity is `velocity` and whose nose points along `forward` slides
  // sideways: it moves over the ground (the horizontal part of its velocity) faster than
  // 0.1 m/s at more than 60 degrees to its heading. A car dropping onto the track after a
  // placement moves straight down and does not slide.
  static bool IsSlidingSideways(const Vec3f& velocity, const Vec3f& forward);
  // The margin of the pits-open rule (m).
  float GetPitOpenMargin() const;
  int GetCautionLength() const { return cautionLength_; }
  int GetCautionCar() const { return cautionDetail_; }
  float GetCautionStartDistance() const { return cautionStartDistance_; }
  // The disabled-car notice: race control lists the car as disabled, and the first notice
  // for it posts event 44, whose host handler takes it out of the line-up. A listed car never
  // joins the line-up again.
  void NoteDisabledCar(int slot);
  bool IsDisabledCar(int slot) const;
  // Gives the notice for every car whose damage state has become "disabled" (a lost wheel, a
  // failed engine, brakes or suspension) since the last step, whichever model drives it, and
  // takes a car whose damage was reset (a restart in the garage) off the list again.
  void NoteDisabledCars();
  // The AI drivers' shared caution hold time: now + 2 s when a car starts counting caution
  // laps; -1 before the first.
  float GetRestartTime() const { return restartTime_; }
  void SetRestartTime(float time) { restartTime_ = time; }

  // ===== Sections, cautions, pit road =====
  void SetCautionPhase(int phase, int detail);
  // How many cautions other managers asked for (RequestCaution), this process.
  int GetCautionRequestCount() const { return cautionRequests_; }
  int GetCautionPhase() const { return cautionPhase_; }
  void SetSectionCount(int count);
  int GetSectionCount() const { return sectionCount_; }
  void ClearSectionStates();
  void SetSectionState(int index, int state);
  int GetSectionState(int index) const;
  void SetPitExitWarning(bool on);
  bool GetPitExitWarning() const { return pitExitWarning_; }
  // A car left the grid order (an engine failure in the warm-up).
  void HandleGridOrderLeave(int slot, float time);
  // Race control's pit-road speed limit in m/s; permanent slow-car markers of the AI
  // waypoints read it through this address, so a change reaches them.
  const float* GetPitRoadSpeedLimit() const { return &pitRoadSpeedLimit_; }
  void SetPitRoadSpeedLimit(float limit) { pitRoadSpeedLimit_ = limit; }
  float GetFormationSpeed() const { return formationSpeed_; }
  // The vehicles' extrapolation ground step; race control never sets it.
  bool GetExtrapolationGroundStep() const { return false; }
  // The gap display option: gaps are broadcast while it is above 0.
  void SetGapOption(int option) { gapOption_ = option; }
  float GetRaceLengthFactor() const { return raceLengthFactor_; }
  void SetRaceLengthFactor(float factor) { raceLengthFactor_ = factor; }
  const char* GetDayName() const { return dayName_; }
  float GetTimeOfDay() const { return timeOfDay_; }
  bool IsRoadCourse() const { return roadCourse_; }
  void SetRoadCourse(bool on) { roadCourse_ = on; }
  int GetQualifyingCar() const { return qualifyingCar_; }
  StewardLight& GetStartLights() { return startLights_; }
  StewardLight& GetPitLight(int which) { return which == 1 ? pitLight1_ : pitLight2_; }
  int GetCautionLightCount() const { return static_cast<int>(cautionLights_.size()); }
  const StewardLight& GetCautionLight(int index) const { return cautionLights_.at(static_cast<size_t>(index)); }
  // The polygon of an identity number found by Init (null when the scene has none).
  Instance* GetLinePolygon(int id) const;
  // ===== Results file =====
  // Writes the results file when the race ran half its length; the path written, or "".
  std::string WriteResultsFile();
  // A network race's results once every car of its field has finished or retired: players
  // who leave after the flag take their cars out of the field, and are still listed.
  void WriteNetworkRaceResults();
  // One car's line of the results file, as it stood when taken.
  struct SlotResult {
    int place = 0, slotId = 0, control = 0;
    std::string driver, vehicleName, vehicleFile;
    int garageIndex = -1, pitIndex = -1;
    bool retired = false, disqualified = false;
    int reason = 0, lapsLed = 0, laps = 0, startPlace = 0;
    float bestLap = -1.0f, bestLapStart = -1.0f, totalTime = -1.0f, fines = 0.0f;
    float sectors[3] = {-1.0f, -1.0f, -1.0f};
    struct Lap {
      int n;
      float start, time;
    };
    std::vector<Lap> lapLines;
    // The car left the race before it ended (its player left the session).
    bool left = false;
  };
  static SlotResult ResultOf(const VehicleSlot& slot);
  // A car is taken out of the race (its player left the network session, DynMan's slot about
  // to be cleared): a car that started the race (its green flag given) keeps its line in the
  // results file, retired unless it had finished or was disqualified, with the laps it ran.
  void NoteCarLeaving(const VehicleSlot& slot);
  const std::vector<SlotResult>& GetLeftCars() const { return leftCars_; }
  // The local time the results file is named by (tests inject a fixed clock).
  using LocalTimeSource = std::function<std::tm()>;
  void SetLocalTimeSource(LocalTimeSource source) { localTime_ = std::move(source); }

  // ===== Speeds the AI drivers read (least form) =====
  // The caution speed and the pace car's speed, m/s (the demo's formation speed, 80 mph).
  float GetCautionSpeed() const { return cautionSpeed; }
  float GetPaceSpeed() const { return paceSpeed; }
  float cautionSpeed = 35.7632f;
  float paceSpeed = 35.7632f;
  // ===== End of speeds the AI drivers read =====

 private:
  void UpdateSessionClock();
  void UpdateRaceClock(float now);
  void UpdateStart(float now);
  void UpdateLapDistances();
  void UpdatePitLight();
  void UpdateGaps(float now);
  void UpdateSections(float now);
  // Traces each car of a race once, when it has taken the chequered flag.
  void TraceFinishers();
  void PostPhase(int phase, float endTime);
  // The race's state posted again for a newcomer (RaiseStateChanged).
  void RepostRaceState();
  // Caution driver and incident scan (steward_caution.cpp).
  void DetectIncidents();
  void RunCautionDriver(bool incident, int car);
  int FindCautionLeadCar() const;
  int CountDetachedParts() const;
  void UpdateCautionLights();
  void UpdateFormation(float now);
  // The pre-race show advances; a step it reports is posted to every machine.
  void AdvancePreRaceShow();
  // The player's car at the computer's hands for the pace lap (race control's reason).
  void TakePlayerForPaceLap();
  // The order check of the player's car on the pace lap and while it waits for the green.
  void CheckPlayerOrder();
  void ReadSessionKeys();
  void FindLights();
  void FindPolygons();
  static int TimingResponse(ActorDispatch* record);
  static int PitResponse(ActorDispatch* record);
  static int VehicleActor(ActorDispatch* record);

  int raceLength_ = 2147483647;
  float startTime_ = 0.0f;
  float endTime_ = 3.4028235e38f;
  int cautionRequests_ = 0;
  float raceLengthFactor_ = 1.0f;
  bool resultsEligible_ = false;
  // This race's results file is on disk (a network race writes it at the flag).
  bool resultsWritten_ = false;
  bool skipRequested_ = false;
  bool presentationRunning_ = false;
  std::string showScene_;  // the scene whose scripts the show player holds
  bool roadCourse_ = false;
  char dayName_[12] = "Wednesday";
  float timeOfDay_ = 9.0f * 3600.0f;
  float pitRoadSpeedLimit_ = kDefaultSpeed;
  float formationSpeed_ = kDefaultSpeed;
  bool greenGiven_ = false;
  bool restartHeld_ = false;
  int qualifyingCar_ = -1;
  float startLightsTime_ = 3.4028235e38f;
  float greenTime_ = 3.4028235e38f;
  StewardLight startLights_;
  StewardLight pitLight2_;
  StewardLight pitLight1_;
  std::vector<StewardLight> cautionLights_;
  float pitLight1Distance_ = 0.0f;
  bool pitExitWarning_ = false;
  static constexpr int kMaxSections = 1024;
  int sectionCount_ = 0;
  uint8_t sectionStates_[kMaxSections] = {};
  uint8_t sentSectionStates_[kMaxSections] = {};
  double sectionResendTimer_ = 5.0;
  int cautionPhase_ = 0;
  int cautionDetail_ = 0;
  int cautionLength_ = 5;
  int debrisCount_ = 0;
  int incidentGroup_ = 0;
  float cautionStartDistance_ = 0.0f;
  float restartTime_ = -1.0f;
  bool paceLapSpoken_ = false;
  // Cars listed as disabled, and cars whose damage state read "disabled" last step, one bit
  // per slot id.
  uint32_t disabledCars_ = 0;
  uint32_t disabledSeen_ = 0;
  // Cars whose finish at the chequered flag has been traced, one bit per slot id.
  uint32_t flaggedCars_ = 0;
  // The race's session phase the trace last told of (-1: none yet this session).
  int tracedPhase_ = -1;
  double gapTime_ = 0.0;
  float runningOrderTimer_ = 0.0f;
  int sendCounter_ = 0;
  uint8_t places_[kPlaces] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  float lineupTimer_ = 1.0f;
  // Set when a newcomer needs the race's state; the running order is then posted unchanged.
  bool stateChanged_ = false;
  bool forceOrderPost_ = false;
  int leaderLaps_ = 0;
  bool newLapFlag_ = false;
  float phaseTime_ = 0.0f;
  float lastStepTime_ = -1.0f;
  Instance* polygons_[6] = {};
  LocalTimeSource localTime_;
  // The cars that left this race after its start, as they stood then.
  std::vector<SlotResult> leftCars_;
  int gapOption_ = 1;
};

Steward& GetSteward();

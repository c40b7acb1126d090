// Driver: the AI driver part of every vehicle slot. It constructs and owns the car's
// Vehicle and its VehicleStatus, keeps where the car is on the waypoint paths, and each AI
// step turns the paths into steering, throttle, brake and gear for a computer-driven car
// (docs/ai-driver.md).
#pragma once

#include <cfloat>
#include <cstdint>
#include <vector>

#include "ai/ai_db.h"
#include "race/vehicle_status.h"
#include "vehicles/vehicle.h"

class Random;
class VehicleSlot;

class Driver {
 public:
  // AI modes (a car drives in modes 4 and above).
  enum AIMode : int32_t {
    kModeIdle = 0,
    kModeRetired = 3,
    kModeDisabled = 4,
    kModeRacing = 5,
    kModeRejoining = 6,
    kModePitRequested = 7,
    kModeOnPitRoad = 8,
    kModeLeavingStall = 9,
    kModeParked = 10,
    kModeCautionPitIn = 11,
    kModeAfterPitExit = 12,
    kModeCrewService = 13,
    kModeLineUpInPit = 14,
    kModePaceFollow = 15,
    kModePitExitRoad = 16,
    kModeStartLine = 17,
    kModeCautionOutside = 18,
    kModeCautionInside = 19,
  };
  // Race events the driver answers.
  enum RaceEventCode : int32_t {
    kEventReset = 0,
    kEventRelease = 1,
    kEventServiceBegins = 4,
    kEventServiceDone = 5,
    kEventHeldByCrew = 15,
    kEventStatusChange = 16,
    kEventPitRequest = 17,
  };
  // Driver state word (low byte): what the vehicle Parts read of the driver.
  static constexpr uint32_t kStateIdle = 0;
  static constexpr uint32_t kStateDriving = 2;
  static constexpr uint32_t kStateRecovering = 3;
  static constexpr uint32_t kStateDisabled = 4;
  static constexpr int kLookAhead = 20;
  // Traffic: the nearest cars kept, the rivals known (one per slot id), the distance of an
  // empty and of a dropped neighbour record, the time to contact of cars not closing.
  static constexpr int kNeighbours = 5;
  static constexpr int kRivals = 11;
  static constexpr float kEmptyDistance = 999999.0f;
  static constexpr float kDroppedDistance = 12000.0f;
  static constexpr float kNotClosing = 49.0f;
  // Entries of the look-ahead chain after the current waypoint.
  static constexpr int kChainLength = 5;
  static constexpr float kNoSpeedCap = 999999.0f;
  static constexpr float kFreeSpeed = 500.0f;
  // The speed-limit code that stands for race control's pit-road limit.
  static constexpr float kPitRoadLimitCode = 18.0f;
  // The AI step's length (the whole field steps 40 times a second).
  static constexpr float kStepTime = 1.0f / 40.0f;

  Driver();
  ~Driver() = default;
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // Binds the Driver part, its Vehicle and its VehicleStatus to the slot.
  void SetOwner(VehicleSlot* slot);
  // Passes the id on to the Vehicle's parts and the VehicleStatus; ties the slot's
  // proximity record to the car.
  void SetSlotId(int id);

  // --- The AI step ----------------------------------------------------------------------
  // Where the car is on the waypoint paths; 0 without a current waypoint, or in AI modes
  // 0 and 3 (the position is still refreshed there).
  int UpdateTrackPosition();
  // The look-ahead index for a speed: 0 below 10 m/s, then 1..5 from 10, 35, 45, 60, 70 m/s.
  static int LookAheadIndexForSpeed(float speed);
  // One AI step: the hand-over, the driving steps by mode, the outputs into the car.
  void Update();
  void Restart(int full);
  void ResetAtStart();
  void HandleRaceEvent(int code, int argument);
  // The value given, or race control's pit-road limit for the code 18; not for the pace car.
  void SetSpeedLimit(float limit);
  // Lowers this step's speed cap, never below 5 m/s.
  void SetSpeedCap(float speed);
  // Lowers this step's stopping speed: the most the car may carry to stop short of a car
  // standing in its path (0 or less: stand still). Unlike the cap it goes down to a stop.
  void SetStoppingSpeed(float speed);
  // A car-to-car contact; `normal` is the world direction the contact pushes this car. A
  // push from behind (along the car's nose by 0.1 or more) asks for the right lane and takes
  // grip from the rear wheels for 1 s; a push from ahead counts the front contacts down and
  // takes grip from the front wheels.
  void ReactToContact(const Vec3f& normal);
  // The shared restart time of the caution line-up (a session time, -1 none) and the
  // give-way table by slot id.
  static float restartTime;
  static uint8_t giveWay[kRivals][kRivals];
  // Clears the restart time and the give-way table (every session restart).
  static void ResetSharedTraffic();
  // Drops every reference to a removed car.
  void ForgetVehicle(VehicleSlot* slot);
  // Clears the pit references, then keeps the waypoint of the car's pit-spot branch nearest
  // its pit spot with that waypoint's pit lane; without a pit index or such a branch the pit
  // lane is 1 and there is no pit-spot waypoint. A car without a pit index gets one first.
  void FindPitSpotWaypoint();
  const Waypoint* GetPitSpotWaypoint() const { return pitSpotWaypoint_; }
  int GetPitLaneBranch() const { return pitLaneBranch_; }

  // --- Steps of the AI step --------------------------------------------------------------
  // The periodic pit step (driver_pit.cpp).
  void UpdatePitChecks();
  // The mode step; false when the AI step ends after it (driver_modes.cpp).
  bool DriveByMode();
  void FindNeighbours();
  void PlanSpeed();
  void SetupLateralBounds();
  void UpdateTraffic();
  // Traffic's parts (driver_traffic.cpp).
  void ClassifyNeighbour(int index);
  void DecidePass(int index, int sidesTaken, int slot);
  void ApplyTrafficActions(int index, float limit, float gap);
  // A car ahead standing or crawling in this car's path: the speed that stops short of it.
  void StopShortOfSlowCar(int index, float gap);
  // The rival runs at less than two thirds of this car's share of its reference speed.
  bool IsMuchSlower(const Driver& other) const;
  int ChoosePassSide(VehicleSlot* other, float gap, float closingSpeed, float otherLateral,
                     const Waypoint* otherWaypoint);
  void AllowPassMargin(int rival);
  void ClearPassMargin(int rival);
  void UpdateRaceMood();
  // The rivals' battle timers and pass margins age (every line choice).
  void AgeRivals();
  // The side-free flags from the hold times.
  void RefreshSideFree();
  // The slot id of a neighbour's car (-1 for an empty record).
  int NeighbourSlotId(int index) const;
  void ResolveLateralTarget();
  void UpdateSteering();
  // A steering correction against the difference between the car's rate of turn and the path's.
  float YawDamping(const Waypoint* current);
  // The path's rate of turn at the car's speed from the current waypoint to the next.
  float PathTurnRate(const Waypoint* current) const;
  // The aim's steering angle (over the lock), faded while the car already turns towards it
  // faster than the path by the rate its tyres can hold a turn at its speed: none at twice
  // that rate.
  float LimitAimToHeldTurn(float angle, float pathRate) const;
  void UpdatePedals();
  void SelectGear();
  void ChooseLine();
  bool UpdateIdle();
  // --- The caution modes (driver_caution.cpp) ------------------------------------------
  // The car ahead for the caution follow speed: the pace car.
  static constexpr int kPaceCarAhead = -2;
  // The caution target speed behind the car ahead (a slot id, or kPaceCarAhead), lowered by
  // a car alongside in the other line (a slot id, negative none) that has its own car ahead.
  float CautionFollowSpeed(int carAhead, int carAlongside);
  // The same with the cars given: the car ahead (the pace car when `paceCarAhead`, null for
  // a pace car that is not out), the car alongside and the car ahead of it (null: none).
  float CautionFollowSpeed(const Driver* ahead, bool paceCarAhead, const Driver* beside, const Driver* besideAhead);
  // The other car's lap distance less this car's, wrapped by the lap length; each car's lap
  // distance taken between waypoints (PathPosition).
  float GetGapTo(const Driver& other) const;
  // The car's lap distance between waypoints: its current waypoint's lap distance plus its
  // offset along that waypoint's segment (track.lapDistance steps by whole waypoints).
  float PathPosition() const;
  // How far `ahead` runs in front of this car: along the lap while both are on the main
  // path, else along this car's path direction (the pit lanes have lap distances of their own).
  float GapAlongTrack(const Driver& ahead) const;
  // The gap to the car this car follows in the caution line-up: GapAlongTrack, except on the
  // main path when the nearer way round puts this car more than 50 m ahead of it while the
  // car it follows is ahead in the race (laps and lap distance): then the long way round.
  float LineUpGap(const Driver& ahead) const;
  // Modes 18 and 19: the lane of the car's line-up line, the caution target behind the car
  // ahead in it, the moves between the two modes and the release to mode 6 at the green.
  void DriveCaution();
  // Leaving pit road under caution (mode 8 after the service): kNoExitHold, or the car slows
  // toward its hold point before the pit exit (kSlowingForExit) or stands there
  // (kHeldAtExit) while the car it will follow in the line-up has still to come past the
  // exit. The step's speed cap is set here.
  enum ExitHold : int32_t { kNoExitHold = 0, kSlowingForExit = 1, kHeldAtExit = 2 };
  ExitHold HoldAtPitExit();
  // The stuck and recovery checks that end the line choice (driver_recovery.cpp): the
  // slide counter and the 4-second progress check; the turn of a spun car; the choice of
  // the inner or outer recovery line.
  void CheckStuck();
  void RecoverFromSpin();
  void Rejoin();
  // The dispatch by the recovery line after a proposed line has been asked for; false when
  // the line choice ends there (line 2).
  bool RecoverAfterLineChoice();
  // A recovering car that is not fast marks its waypoint as a slow car; a fast one stops
  // recovering.
  void MarkWhileRecovering(bool fast);
  // The own slow-car mark: on line, at the speed along the current segment (at least the
  // database's slow-car floor) when it is below the lowest speed cap.
  void MarkSelfAsSlow();
  // The yaw of a direction, atan2(-x, -z) (a car's forward is (-sin yaw, ., -cos yaw)); an
  // angle difference brought into (-pi, pi); the car's yaw.
  static float YawOf(const Vec3f& d);
  static float AngleDifference(float a, float b);
  float CarYaw() const;
  // The yaw of the car's track forward direction (its traffic heading).
  float ForwardYaw() const;

  // --- Lines and lateral bounds (driver_lines.cpp) -----------------------------------------
  // Asks for a line; false when refused. A change to another line starts a blend at `rate`
  // per AI step; `force` passes a side that is not free.
  bool ChangeLine(int line, float rate, bool force);
  // The line, without a blend and with the line-change state cleared.
  void SetCurrentLine(int line);
  // The start line: the right lane (8) for an even line value, else the left lane (7). The
  // line value is the car's start place until race control keeps one.
  void SetStartLine();
  // The line among 6, 7, 8, 9 and 11 nearest the car (an AI car keeps its own unless forced).
  int NearestLine(bool force) const;
  // The lateral of a line from the racing line at a waypoint (null: the current waypoint),
  // with the wander term outside qualifying.
  float GetLineLateral(int line, const Waypoint* w = nullptr) const;
  // The current line's lateral, or the blend of the previous and the current line.
  float GetGrooveLateral(const Waypoint* w) const;
  // Lower the upper bound / raise the lower bound (absolute, or relative to the desired
  // lateral); a bound that would cross the other takes its value and the call is false.
  bool CapLateral(float value, bool absolute);
  bool FloorLateral(float value, bool absolute);
  void UpdateRoomFractions();
  // The desired lateral from the current line or the running blend, the blend's decay and
  // the undo of a change held up on its side (the line blend of the mode step).
  void UpdateLineBlend();
  // The current waypoint moved from `from` onto `to` on another path: the laterals the car
  // aims by are re-expressed from `from`'s racing line to `to`'s, and the groove blends from
  // there onto the line.
  void RebaseLateral(const Waypoint& from, const Waypoint& to);
  // The corner limit at a waypoint for a line and curvature: the cheat value at the driver's
  // pace (shifted by the database's inside and outside adjustments when `adjust`), or the
  // car's cornering speed (x the first reference factor unless at full pace); plus the speed
  // offset.
  float CornerLimit(const Waypoint& w, int line, float curvature, bool fullPace, bool adjust) const;
  // CornerLimit without the adjustments both at full pace and at the car's pace, from one
  // cornering-speed solve.
  void CornerLimits(const Waypoint& w, float curvature, float* fullPace, float* paced) const;
  // The speed a car at `speed` may carry to a slow car it may pass at `passSpeed`, at least
  // the database's slow-car floor.
  static float SlowCarLimit(float speed, float passSpeed, float floor);
  // --- Pit strategy and decisions (driver_pit.cpp) ----------------------------------------
  // Compound codes of the tyre compound names.
  static constexpr int kWetCompoundCode = 5;
  static constexpr int kDryCompoundCode = 7;
  // What the pit decisions read of the car, its race and the options. Read from the game each
  // time a decision runs, unless a test or the harness handed in its own (SetPitInputs).
  struct PitInputs {
    int session = 7;
    int sessionPhase = 5;
    int cautionPhase = 0;
    int raceLength = 0;
    int laps = 0;        // laps completed
    bool flagged = false;  // the car has taken its checkered flag
    int leaderLaps = 0;  // the most laps any car completed
    // 0 none, 1 a stop-and-go or pass-through to serve, 2 disqualified (docs/ai-driver.md).
    int penaltyState = 0;
    int failedParts = 0;
    float fuel = 0.0f;
    float tankCapacity = 0.0f;
    float lapsPerFuel = 0.0f;  // laps one unit of fuel lasts
    float wear[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int damageState = 0;  // 1 damaged, 2 disabled
    // A failure no stop mends: the gearbox stuck in its gear (a repair mends the body only).
    bool gearboxStuck = false;
    bool engineFailure = false;
    float damage[3] = {0.0f, 0.0f, 0.0f};
    int wheelsAttached = 4;
    int compoundCode = kDryCompoundCode;  // of the fitted tyres
    bool wetCompound = false;             // the fitted compound is a wet-weather one
    bool wetSetup = false;                // the setup's wet-running flag
    // The compound the track asks for (wet at a wetness of 0.25 or more, else the dry one)
    // is among the pit menu's compound choices, so a stop can fit it.
    bool wantedOffered = true;
    float wetness = 0.0f;
    int fuelMult = 1;
    int tireMult = 1;
    float speed = 0.0f;
    float now = 0.0f;
  };
  // What the plan is made from.
  struct PitPlanInputs {
    int session = 7;
    int raceLength = 0;
    int fuelMult = 1;
    int tireMult = 1;
    float baseFuelPerLap = 1.0f;
    int trackFuelUse = 1;
    float tankCapacity = 0.0f;
    bool hasWindow = false;
    int window = 0;          // the season race's "PitWindow"
    bool hasStrategy = false;
    const char* strategy = "";  // the driver's "PitStopStrategies" text
  };
  // The plan for a session from its inputs; draws from `random` (the pit window, the practice
  // runs). Sets the plan fields of `pit` (count, entries, next stop, fuel per lap, starting
  // fuel, last stop lap, window).
  struct PitPlan;
  static void BuildPitPlan(const PitPlanInputs& in, Random& random, PitPlan& pit);
  // Hands the pit decisions their readings (null: read from the game again).
  void SetPitInputs(const PitInputs* inputs) { pitInputs_ = inputs; }
  PitInputs ReadPitInputs() const;
  // The plan at every session restart.
  void PlanPitStrategy();
  // Race control asked the field to pit for wet tyres: a car not on a wet-weather compound
  // asks for a stop and for wet tyres at it.
  void PitForWetTiresIfNeeded();
  // The index in the car's tyre brand of the compound wanted now.
  int ChooseTireCompound() const;
  int GetFuelLapsLeft() const;
  static int FuelLapsLeft(const PitInputs& in);
  // Laps the fitted tyres still run before the most worn reaches the floor of its tread.
  static int TyreLapsLeft(const PitInputs& in, int lastStopLap);
  void RequestPitStop(bool force);
  void CancelPitStop();
  // The green check; the reason it asked for a stop (1-7), 0 none.
  int CheckPitUnderGreen();
  // The caution check the Steward runs for every car; true when it asked for a stop.
  bool CheckPitUnderCaution();
  // A computer car heading for its stop (modes 7 and 11) that is still on the main path while
  // a caution keeps pit road shut (caution phases 1, 2, 6, 7 and 8) withdraws the stop and
  // takes its caution mode: true when it did.
  bool WithdrawStopWhilePitsClosed();
  bool IsFinalStop() const;
  // The crew's work at a stop: the fuel, the compound and the tyres; not for the player's car.
  void ChoosePitService();
  // The service is done.
  void CompletePitStop();
  void HandleDisabledCar();
  void SetRouteBranch(int branch) { lines.routeBranch = branch; }
  // The waypoint's path distance less that of the car's pit-spot waypoint (0 without a
  // waypoint, -1 without a pit spot).
  float GetPathDistanceTo(const Waypoint* w) const;
  void ResumeRacing();
  int GetLastPlannedPitLap() const;
  // Clears the ignition, stops the engine, mode 3.
  void Retire();
  // The hand-over from the player: the pit request withdrawn, the pit target and both service
  // flags cleared.
  void ClearPitState();
  // The per-lap pit decision at the car's scored crossing: the pit-check alarm goes off at
  // the next step.
  void CheckPitThisLap();
  // --- Pit road and restarts (driver_pit_road.cpp) ----------------------------------------
  // Out of the stall: the slot's flags on, the steer and lateral away from the stall's side,
  // the engine started, mode 9.
  void LeavePitStall();
  // After the car was put somewhere else: pit references, bounds and route cleared, the
  // position tracked again, mode 6 on the start line.
  void ResetAfterTeleport();
  // The car's lateral offset from the waypoint along its lateral axis (kept as well).
  float MeasureLateral(const Waypoint& w);
  // What PitMan reads of the driver's run for its permission (docs/ai-driver.md).
  void ReportPitEntryFigures() const;
  // Every pit request any driver made since the program started.
  static int pitRequestCount;
  // The cars leaving their stalls (raised by LeavePitStall, lowered as a car leaves mode 9).
  static int carsLeaving;

  Vehicle& GetVehicle() { return vehicle_; }
  const Vehicle& GetVehicle() const { return vehicle_; }
  VehicleStatus& GetStatus() { return status_; }
  const VehicleStatus& GetStatus() const { return status_; }
  // The driver's state (2 driving, 3 recovering on its own, 4 disabled, 0 otherwise) in the
  // low byte and its current branch id in the next.
  uint32_t GetStateWord() const;
  int GetAIMode() const { return aiMode_; }
  void SetAIMode(int mode) { aiMode_ = mode; }
  // While on, the AI step leaves the car's controls and gears to a script (a test's own
  // driver); the track position is still kept.
  void SetScriptedControl(bool on) { scriptedControl_ = on; }
  bool IsScriptedControl() const { return scriptedControl_; }
  // Where the AI step notes the name of each step it runs (tests); null: nowhere.
  void SetStepLog(std::vector<const char*>* log) { stepLog_ = log; }

  // --- Ratings ------------------------------------------------------------------------------
  // Scripted failure kinds of a season's race events ("Engine" ... "Stall - DNS"), and the
  // mark of an unknown kind.
  enum ScriptedKind : int32_t {
    kEngineFailure = 0, kBrakesFailure, kGearboxFailure, kSuspensionFailure, kStall, kStallDNS,
    kUnknownKind
  };
  static constexpr int kScriptedEvents = 5;
  struct ScriptedEvent {
    int32_t lap = -1;  // -1: none
    int32_t kind = kUnknownKind;
  };

  // The driver's ratings from its record in the game database (or defaults with a random
  // spread), the effective pace for this track and session, and the season's scripted
  // failures; once per full restart of the car. Draws from the simulation stream.
  void LoadRatings();
  // The lap of the scripted event of that kind, or -1.
  int GetScriptedFailureLap(int kind) const;
  const ScriptedEvent& GetScriptedEvent(int i) const { return scripted_[i]; }
  // Sets scripted event i (0..4) as a season's script would (tests, simulated sessions).
  void SetScriptedEvent(int i, int kind, int lap) {
    if (i >= 0 && i < kScriptedEvents) scripted_[i] = {lap, kind};
  }
  void ClearScriptedEvents();

  // Ratings, 0..1 (the pace car's are all 1).
  float speedRating = 0.0f;
  float concentration = 0.0f;
  float fitness = 0.0f;
  float aggression = 0.0f;
  float intimidation = 0.0f;
  float status = 0.0f;
  float courtesy = 0.0f;
  float completedLaps = 0.0f;  // "CompletedLaps%" as written with a record
  float crash = 0.0f;          // "Crash" as written
  float highLineTireWear = 0.8f;
  float experienceSource = 1.0f;
  float experience[2] = {0.0f, 0.0f};
  float powerFactor = 1.0f;
  float effectivePace = 1.0f;
  float referenceFactor[2] = {1.0f, 1.0f};
  float paceExcess = 0.0f;
  float offsets[2] = {-0.01f, -0.01f};
  // The first line-change value: how close behind another car the driver follows (m).
  float followDistance = 8.0f;
  // The qualifying factor shared by every driver (the season race's "Qualifying" x 0.25).
  static float qualifyingFactor;

  // The spots the slot looked up at its restart.
  TrackSpot gridSpot;
  TrackSpot garageSpot;
  TrackSpot pitSpot;

  // --- The record, one part per owner ------------------------------------------------------
  // Where the car is on the waypoint paths.
  struct TrackPosition {
    float lastUpdateTime = 0.0f;
    Vec3f forward;
    float speed = 0.0f;
    float speedChange = 0.0f;
    Waypoint* lookAhead[kLookAhead] = {};  // [0] the current waypoint
    int lookAheadIndex = 0;
    bool waypointChanged = false;
    bool forceRefresh = false;
    float lapDistance = 0.0f;
    float lateral = 0.0f;
    // Right room, negated left room, and the same of the further widths, narrowed along
    // the chain to the aim waypoint.
    float bounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool onLine = false;  // precise steering allowed
    float referenceSpeed = 1.0f;
    float speedRatio = 0.0f;
    float clampedSpeedRatio = 0.0f;
    float timeLastAtSpeed = 0.0f;
    int currentBranch = 0;
    int previousBranch = 0;
    float distanceSinceChange = 0.0f;
    Vec3f lastPosition;
    float distanceToWaypoint = 0.0f;
    // The car's reachable band at the aim waypoint (laterals from the racing line, left
    // then right) and where its direction of travel meets it, kept 2 m inside the band.
    float aimBand[2] = {0.0f, 0.0f};
    float projectedLateral = 0.0f;
    bool enteredPitLane = false;
  };
  // Speeds and pedals.
  struct SpeedPlan {
    float speedCap = kNoSpeedCap;
    float stoppingSpeed = kNoSpeedCap;  // SetStoppingSpeed's, applied in the pedal step
    float eventSpeedCap = kNoSpeedCap;  // set by race events, applied in the pedal step
    float lowestSpeedCap = FLT_MAX;
    float speedCeiling = kFreeSpeed;    // the caution target
    float speedLimit = kFreeSpeed;
    float speedOffset = 0.0f;
    float cruiseSpeed = -1.0f;          // a harness's set speed (least planner), -1 none
    float brakeStrength = 0.8f;
    float brakingFactor[3] = {0.8f, 0.8f, 0.8f};
    int counts[2] = {6, 8};
    float previousThrottle = 0.0f;
    int wheelTrouble = 0;
    bool traction = false;
    float lightBrakingUntil = -1.0f;
    float pedalChangeTime = 0.0f;
    float draftPush = 1.0f;
    float restoreTimer = -1.0f;
    float restoreValue = 1.0f;
    int restoreMask = 0;
    int slideCounter = 0;
    bool edgeTouch = false;
    // Speed planning: the brake point's limit (9999 none), the avoidance zone around a slow
    // car (empty while low >= high) and its waypoint and life, the stall approach.
    float brakePointSpeed = 9999.0f;
    const Waypoint* zoneWaypoint = nullptr;
    float zone[2] = {1.0f, -1.0f};
    float zoneHoldTime = -1.0f;
    bool zoneActive = false;
    float stallDistance = 0.0f;
    bool outOfSession = false;
  };
  // Lines and lateral targets (laterals in metres from the racing line, positive right).
  struct Lines {
    int lineState = 11;
    int previousLine = 11;
    // The blend from the previous line (1) to the current one (0) at `changeRate` per AI
    // step; lines 13 and 14 lie at the stored line's lateral plus the stored offset; the
    // undo timer of a change cut on its side.
    float blend = 0.0f;
    int storedLine = 11;
    float storedOffset = 0.0f;
    float cutTimer = 0.0f;
    int lineChangeState = 0;
    int lastProposal = -1;
    float highLineHoldUntil = 0.0f;
    float desiredLateral = 0.0f;
    // Absolute bounds (lower, upper), the previous ones, the relative targets and the
    // smoothed relative bounds in use.
    float bounds[2] = {-100.0f, 100.0f};
    float previousBounds[2] = {-100.0f, 100.0f};
    float relativeTargets[2] = {-100.0f, 100.0f};
    float smoothedBounds[2] = {-100.0f, 100.0f};
    float offLine[2] = {-100.0f, 100.0f};
    float roomFraction[2] = {1.0f, 1.0f};
    float holdValue[2] = {0.0f, 0.0f};  // left, right
    bool smoothing = true;
    bool holdLateral = false;
    bool wander = false;
    float fixedLateral = 0.0f;
    float shiftUntil = -1.0f;
    int cutFlag = 0;
    bool edgeTouch = false;
    float wanderFactor = 0.0f;
    float stuckHoldUntil = -1.0f;
    int handOverLine = 8;
    float handOverValue = 0.0f;
    float changeRate = 0.0f;
    float lineHoldUntil = -1.0f;
    float targetLateral = 0.0f;
    // The inside line's cap under caution (mode 19) as it is brought in step by step;
    // FLT_MAX outside that mode.
    float insideCap = FLT_MAX;
    int steeringSide = 0;  // the steering-side counter, -20..20: the aim band's line bias
    int routeBranch = 0;
    float followTimeFactor = 2.0f;
    float followGain = 1.0f;
    float lateralResponse = 1.0f;
    bool recovering = false;
  };
  // One of the five nearest cars, as the traffic step sees it (laterals in metres, positive
  // right; gaps along the path, positive ahead).
  struct NeighbourRecord {
    VehicleSlot* car = nullptr;
    bool multiPoint = false;
    int sampleCount = 0;
    float samples[3][3] = {};  // lateral, vertical, along
    float relative[3] = {};    // the chosen point: lateral, vertical, gap
    float lateralSpeed = 0.0f;
    float pathGap = 0.0f;
    float closingSpeed = 0.0f;  // other's speed - own; negative: closing
    float predictedLateral = 0.0f;
    float otherSpeed = 0.0f;
    float squaredDistance = kEmptyDistance;
    const Waypoint* otherWaypoint = nullptr;
    float followDistance = 0.0f;
    float timeToContact = kNotClosing;
    int lateralAction = 0;
    int longitudinalAction = 0;
  };
  // What this driver keeps about each other car, by slot id.
  struct RivalRelation {
    float sideBySideTimer = 0.0f;
    float battleTimer = 0.0f;
    int state = 0;
    float passMargin = 0.0f;
    float lastLateral = 0.0f;  // the relative lateral when last seen (its drift)
    float lastSeen = -1.0f;
  };
  // Traffic slots around the car (the eighth stays empty).
  enum TrafficSlot : int {
    kSlotAhead = 0, kSlotAheadLeft, kSlotAheadRight, kSlotBesideLeft, kSlotBesideRight,
    kSlotBehindLeft, kSlotBehindRight, kSlotSpare, kTrafficSlots
  };
  // Relation states.
  enum RelationState : int {
    kRelNone = 0, kRelDraft = 1, kRelPassLeft = 8, kRelPassRight = 9, kRelHoldLeft = 10,
    kRelHoldRight = 11, kRelCommitted = 13, kRelTuckIn = 17, kRelFollow = 20, kRelGivenUp = 21,
    kRelBattle = 22, kRelDeclined = 23
  };
  // Longitudinal actions.
  enum LongAction : int { kLongNone = 0, kLongFollow, kLongKeepBack, kLongLift, kLongFallBack };
  // What traffic tells the other steps, and its own state.
  struct Traffic {
    bool sideFree[2] = {true, true};  // left, right
    float sideHoldUntil[2] = {-1.0f, -1.0f};
    bool lapping = false;
    // This step holds the car clear of a much slower car ahead: the lateral bounds move as
    // fast as round a slow car marked on the path.
    bool steerRound = false;
    int draftPartner = -1;
    bool breakaway = false;
    int beside[2] = {-1, -1};  // the slot beside on the left, on the right
    int pitCarSide = 0;        // 1 toward lane 0, 2 toward lane 1
    float pitCarCloseness = 0.0f;
    float pitCarEased = 0.0f;
    NeighbourRecord neighbours[kNeighbours];
    int slots[kTrafficSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};  // neighbour index
    int slotPoints[kTrafficSlots] = {};                             // its sample point
    float room[2] = {-20.0f, 20.0f};
    bool freeRunning = false;
    float busyUntil = -1.0f;
    float passHoldUntil = -1.0f;
    int passDirection = 0;
    // How long a car of the outside line (mode 18) has held a side to pass the car ahead;
    // past 5 s it moves to the inside line. Cleared as the car's mode changes.
    float sideBySideTime = 0.0f;
    int frontContacts = 0;
    float contactTimer = -1.0f;
    float lastContactTime = -100.0f;
    float brakeUntil = -1.0f;  // set by a rival that gives up a pass on this car
    float liftRequest = 0.0f;
    // The line-up car ahead in a caution (slot id, -1 none).
    int lineUpAhead = -1;
    // The gap the last caution follow speed was taken at (negative: ahead of the car).
    float followGap = 0.0f;
    RivalRelation rivals[kRivals];
  };
  // The mood of a race: moves the pace and the slipstream push every 10 s.
  struct Mood {
    float confidence = 1.0f;
    float stamina = 1.0f;
    float pacePush = 0.0f;
  };
  // Pit plan and pit road.
  static constexpr int kPlanEntries = 5;
  static constexpr int kEndOfRun = 8;  // the flag of the entry after the last stop
  struct PlanEntry {
    int lap = 0;       // laps completed at which the car pits
    float fuel = 0.0f;  // fuel to load for the stint that follows
    int service = 1;
    int flags = 0;
  };
  struct PitPlan {
    bool serviceBegun = false;
    bool targetTaken = false;
    int pitLane = 1;
    int stopValues[8] = {};
    float pitCheckClock = 0.0f;
    float pitRequestTime = -1.0f;
    int pitRequests = 0;
    int wetTireRequests = 0;
    int strategyPlans = 0;
    // The plan.
    int stopCount = 0;
    PlanEntry entries[kPlanEntries];
    int nextStop = 0;
    float fuelPerLap = 1.0f;
    float startingFuel = 0.0f;
    int lastStopLap = 0;
    int pitWindow = -1;
    int dryCompound = kDryCompoundCode;
    bool retireAtStop = false;
    bool wetTireRequest = false;
    float garageHoldTime = 0.0f;
    float nextCheckTime = 0.0f;
    float checkAlarm = FLT_MAX;
    // Pit road: the entry flags of mode 7 and 11, the stall's exit lateral, the laps completed
    // when the car left its stall, the stops served.
    bool pitEntryFlag = false;
    bool pitLaneFlag = false;
    float stallExitLateral = -5.0f;
    int runStartLap = -1;  // -1: not out of its stall yet this session
    int stopsMade = 0;
    // When the car began to wait at the pit exit for its place in the line-up; -1 not waiting.
    float exitHoldSince = -1.0f;
    // The pit manager's answer at the pit entry this pass: 0 not asked, 1 yes, -1 no.
    int entryAnswer = 0;
    float measuredLateral = 0.0f;
  };
  // Timers, the reaction values and what the outputs are.
  struct Control {
    int previousControlMode = 0;
    float holdUntil = FLT_MAX;
    float steer = 0.0f, throttle = 0.0f, brake = 0.0f;
    float steeringLock = 0.0f;
    // The car's yaw at the last steering step and its rate of turn since (yaw damping).
    float lastYaw = 0.0f, lastYawTime = -1.0f, yawRate = 0.0f;
    float reaction[2] = {0.0f, 0.0f};
    float startTimer = 0.0f;
    int sessionPhase = 0;
    // The time in the present mode's wait: how long a car of the outside line (mode 18) has
    // been refused the outside lane with the road clear ahead. Cleared as the mode changes
    // (timedMode: the mode of the last driving step).
    float timeInState = 0.0f;
    int timedMode = -1;
    float history[8] = {};
    uint32_t eventWord = 0;
  };
  // The stuck check's state.
  struct Recovery {
    int slideLimit = 50;
    float progressCheckTime = 0.0f;
    Vec3f progressPosition;
    float ownMarkedSpeed = 0.0f;
  };
  TrackPosition track;
  Recovery recovery;
  SpeedPlan plan;
  Lines lines;
  Traffic traffic;
  Mood mood;
  PitPlan pit;
  Control control;
  VehicleSlot* teamMate = nullptr;

 protected:
  // The slot this part belongs to, null before SetOwner.
  VehicleSlot* Owner() const { return driverOwner_; }
  void NoteStep(const char* step) const {
    if (stepLog_ != nullptr) stepLog_->push_back(step);
  }

 private:
  // The last yaw worked out for a direction, by the bits of the x and z it read: a car's
  // heading is asked for several times a step (and its traffic heading by every car near
  // it) while the direction stands.
  struct YawMemo {
    uint32_t x = 0, z = 0;
    float yaw = 0.0f;
    bool known = false;
    float Of(const Vec3f& d);
  };
  mutable YawMemo carYaw_, forwardYaw_;
  bool IsPaceCar() const;
  bool IsPlayerCar() const;
  // Whether the car is disabled (damage state 2 or an empty tank) and so belongs in mode 4.
  bool IsDisabledCar() const;
  // The caution's first mode, the outside line (18); a disabled car takes mode 4 instead (a
  // retired car keeps its mode): it can keep no place in the line-up.
  void EnterCautionMode();
  // The per-track-type braking and line-change constants.
  void SetTrackTypeConstants();
  void RestoreFollowValues();
  // Step 2 of the track position: the current waypoint, searched again when far.
  bool FindCurrentWaypoint(const Vec3f& position);
  void RefreshChain(const Vec3f& position, float now);
  void UpdateReferenceSpeed(const Waypoint& w, float now);
  void UpdatePitLaneLines(const Waypoint& aim, float now);
  void UpdateAimBand(const Vec3f& position);
  void MarkIfSlow(Waypoint& w, float now);
  float LateralAt(const Waypoint& w, const Vec3f& position) const;
  // Line laterals without the wander term.
  float BaseLineLateral(int line, const Waypoint& w) const;
  float WanderTerm() const;
  // Speed planning's parts (driver_speed_plan.cpp).
  Waypoint* NextOnRoute(Waypoint* w, bool* tookBranch) const;
  void ArmStall(const Waypoint& spot, const Vec3f& reference);
  bool ApproachStall(const Waypoint& spot, const Vec3f& reference);
  void ParkInGarage();

  Vehicle vehicle_;
  VehicleStatus status_;
  VehicleSlot* driverOwner_ = nullptr;
  VehicleSlot* target_ = nullptr;
  int32_t aiMode_ = kModeIdle;
  bool scriptedControl_ = false;
  std::vector<const char*>* stepLog_ = nullptr;
  const Waypoint* pitSpotWaypoint_ = nullptr;
  int pitLaneBranch_ = 1;
  ScriptedEvent scripted_[kScriptedEvents];
  const PitInputs* pitInputs_ = nullptr;
};

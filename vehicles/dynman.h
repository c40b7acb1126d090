// DynMan: the dynamics manager. It owns the eleven vehicle slots, keeps the list of cars
// taking part in the session, knows the player's car and the viewed car, and steps every
// car on a physics clock of 320 ticks per second: the player's car on every tick, the
// whole field on every 8th, race control's step before each whole-field tick.
// Collaborators: the slots and their Vehicles, the AI drivers, AI database and running
// order, the dynamic-object manager, race control (the Steward's step, the race events, pit
// stalls, pace car, field selection), the setup library, the data logger, HWInput's force
// feedback and the game clock (VidMan).
#pragma once

#include <cstddef>
#include <cstdint>

#include "vehicles/draft_field.h"
#include "vehicles/vehicle_slot.h"

// ===== Car values felt through force feedback =====
// What the shell's force feedback reads each frame: the viewed car's wheels, surfaces and
// inputs, and of the player's car its control states and its physics model's front grip,
// steering torque and orientation.
struct FeltCarValues {
  // Surface types under the wheels (scene materials): none, "DRY" .. "RUMBLE".
  static constexpr int kNoSurface = 0;
  static constexpr int kSurfaceDry = 6;
  static constexpr int kSurfaceWet = 7;
  static constexpr int kSurfaceGrass = 8;
  static constexpr int kSurfaceDirt = 9;
  static constexpr int kSurfaceGravel = 10;
  static constexpr int kSurfaceRumble = 11;

  // The viewed car; wheels 0, 1 front, 2, 3 rear.
  int32_t surface[4] = {};          // kNoSurface when the wheel has no contact surface
  float wheelSpeed[4] = {};         // rotation speed, signed
  uint8_t groundContact[2] = {};    // front wheels
  float brake = 0.0f;               // brake input, 0 released
  float engineSpeed = 0.0f;
  float steering = 0.0f;            // -1..1
  // The player's car.
  bool viewedIsPlayer = false;
  int32_t playerComputerControl = 0;  // non-zero while the computer drives it
  int32_t playerInPitLane = 0;
  uint8_t playerGroundContact[2] = {};
  double playerGrip[2] = {};          // front wheels 0 and 1
  double playerSteeringTorque = 0.0;
  bool hasOrientation = false;
  double orientation[3][3] = {};      // body to world, row by row
};
// ===== End of felt car values =====

class DynMan {
 public:
  static constexpr int kSlots = 11;
  static constexpr int kListSize = 10;  // race-car slots 0..9
  static constexpr int kPaceCarSlot = 10;
  static constexpr int kTicksPerSecond = 320;
  static constexpr double kTickLength = 0.003125;  // 1 / 320 s
  // At most this many ticks are simulated in one frame; older time is dropped.
  static constexpr int kMaxTicksPerFrame = 161;
  // Every 8th tick steps the whole field (40 Hz); every 40th runs the 8 Hz services.
  static constexpr int kFieldTickInterval = 8;
  // The step of everything that decides the race besides the cars' models: race control,
  // the computer drivers and the AI database run once per whole-field tick, 1/40 s apart.
  static constexpr double kFieldStep = kFieldTickInterval * kTickLength;
  static constexpr int kEighthSecondInterval = 40;
  // Telemetry-file generation: off, asked for by "+gentelem", due at the next Restart.
  static constexpr int kTelemetryOff = 0;
  static constexpr int kTelemetryRequested = 1;
  static constexpr int kTelemetryDue = 2;

  DynMan();
  DynMan(const DynMan&) = delete;
  DynMan& operator=(const DynMan&) = delete;

  // --- Lifecycle (none fails) -----------------------------------------------------------
  void Enter();
  void Setup();
  void Init();
  void Restart();
  // Once per frame: the physics ticks up to the game clock, then force feedback and the
  // dynamic objects' drawn placement.
  void Update();
  void Post();
  void Exit();

  // --- Lists and queries ----------------------------------------------------------------
  // Index into the in-use list (0..9); outside, nothing changes. Returns the viewed slot.
  VehicleSlot* SetViewedVehicleByIndex(int index);
  // Slot id 0..10; outside, nothing changes. Returns the viewed (player) slot.
  VehicleSlot* SetViewedVehicleBySlot(int slotId);
  VehicleSlot* SetPlayerVehicleBySlot(int slotId);
  // Rebuilds the in-use list from the cars' control modes; returns the count, which the
  // caller stores (SetVehicleCount).
  int BuildVehicleList();
  // Slot ids 0..10, every car in mode -1, the field no longer fixed.
  void ResetSlots();
  // False with "playerno" and on a dedicated server.
  bool HasPlayer() const;
  // HasPlayer, a player slot, and its car in use.
  bool HasPlayerVehicle() const;
  // Physics tick := TicksAt(seconds); the sub-second counter stays. Returns the tick.
  int SetPhysicsTime(double seconds);
  // The session's clock back to 0: tick, sub-second counter and field time. The game's
  // Restart runs it before any restart step, so race control and the drivers start their
  // timers from 0 and not from the last session's end.
  void ResetClock();
  // The whole ticks a clock of `seconds` has reached: floor(seconds x 320), a tick counted as
  // reached when the clock falls short of it by no more than a part in 1e9. The game clock is
  // a sum of frame steps in double precision and lands a rounding error below a whole tick
  // (60 s of 1/40 s frames: 19191.99999... ticks); the tolerance keeps equal frame steps
  // giving equal ticks.
  static int32_t TicksAt(double seconds);

  // The in-use count and entries (the shell's session changes walk them).
  int GetVehicleCount() const { return count_; }
  // In-use entry i (0..count-1); null outside.
  VehicleSlot* GetSlot(int index);
  // Kept within 0..10.
  void SetVehicleCount(int count);
  // Entry i of the whole list (0..9), in use or not; null outside.
  VehicleSlot* GetListEntry(int index) const { return index >= 0 && index < kListSize ? list_[index] : nullptr; }
  // Slot by id (0..10); null outside.
  VehicleSlot* GetSlotById(int slotId) { return slotId >= 0 && slotId < kSlots ? slots_ + slotId : nullptr; }
  // The player's slot while HasPlayerVehicle, else null.
  VehicleSlot* GetPlayerSlot();
  VehicleSlot* GetViewedSlot() const { return viewedSlot_; }
  int GetViewedIndex() const { return viewedIndex_; }
  int GetPlayerIndex() const { return playerIndex_; }
  int GetPaceCarCount() const { return paceCarCount_; }
  // Pace-car list entry i (filled at Init), null before.
  VehicleSlot* GetPaceCar(int i) const { return i >= 0 && i < paceCarCount_ ? paceCars_[i] : nullptr; }

  int GetPhysicsTick() const { return tick_; }
  // The race's clock: the time the whole-field step being stepped reaches (the tick's start
  // plus kFieldStep: the field's step covers eight ticks), else that of the last one stepped;
  // 0 before the session's first. Race control, the drivers and the pits read this and never
  // the frame's clock or step, so the race is the same at any frame rate. It moves in field
  // steps.
  double GetFieldTime() const { return fieldTime_; }
  // A test's own race clock, for steps it calls itself outside the field's step.
  void SetFieldTime(double t) { fieldTime_ = t; }
  int GetSubSecondCounter() const { return counter_; }
  bool IsFieldFixed() const { return fieldFixed_; }
  void SetFieldFixed(bool fixed) { fieldFixed_ = fixed; }
  int GetTelemetryState() const { return telemetryState_; }
  void SetTelemetryState(int state) { telemetryState_ = state; }

  // --- Clock ----------------------------------------------------------------------------
  // The game clock in seconds, by default VidMan's (the sum of the frame times). A test
  // may put another source in its place; nullptr restores VidMan's.
  using ClockSource = double (*)();
  void SetClockSource(ClockSource source) { clock_ = source; }
  double GetGameClock() const;

  // --- Services of later stages (least forms) --------------------------------------------
  // Once a frame, with a player and the game not paused: Ctrl+F1..F9 cycle the driving
  // aids (CycleDrivingAid), then the car controls work the full model's switches: the
  // pit-road limiter (ignition on, engine running, "Autopit" off), the brake bias one step
  // to the front or rear, the ignition and the starter.
  void HandleDrivingAidKeys();
  // Aid `aid` (PlayerFile's index) one level up from `setting`, past `maximum` back to
  // off, with the message "<label> <level>" as the only line of that label; a disallowed
  // aid shows "<label> Disallowed" and keeps its value.
  void CycleDrivingAid(int aid, int setting, int maximum, const char* label);
  // The draft field's table and its update.
  void BuildDraftTable();
  void UpdateDraft();
  const DraftTable& GetDraftTable() const { return draftTable_; }
  // With "+gentelem": for every vehicle definition in turn the player slot takes it and the
  // data logger writes its channel table into "<vehicle file base>.<Scene Description>.spt";
  // then the player's definition and "Telemetry File" are restored. Nothing without a
  // player slot.
  void GenerateTelemetryFiles();
  // The standings text of in-use entry `index` into `out` (size bytes, cut with its
  // terminator): outside the race the best lap, in the race the leader's total time or
  // another car's gap ("+1 Lap", "+1:05.250"), "--:--.---" when there is none. Returns 3
  // when `out` holds a status word instead ("DQ", or the out-reason word in the race), 0
  // otherwise; 0 with `out` untouched for an index outside the in-use list.
  int FormatRaceTime(int index, char* out, size_t size);

  // ===== Car values felt through force feedback =====
  // The viewed car's brake, engine speed and steering; of the player's car its
  // auto-control reasons and pit-lane flag. Surfaces, contacts and the full model's grip,
  // steering torque and orientation stay "none" until the models compute them.
  void GetFeltCarValues(FeltCarValues* out) const;
  // ===== End of felt car values =====

 private:
  // One tick of the whole field (physics time t): race control's step, then the cars'.
  void StepWholeField(double t);
  // Race control's and the AI database's step before the field tick at fieldTime_.
  void StepRaceControl();
  // The player's car steps on a tick that is not a whole-field tick.
  void StepPlayerOnly(double t);
  // Runs fn for each pace-car list entry, then each in-use car, logging the call.
  template <typename Fn>
  void ForPaceCarsThenCars(const char* call, Fn fn);
  // Points a slot reference (and its list index) at a slot id; out of range, nothing.
  VehicleSlot* PointAtSlot(int slotId, const char* role, VehicleSlot** slotRef, int32_t* index);
  // Position of a slot in the list, -1 when it is not there.
  int ListPosition(const VehicleSlot* slot) const;

  VehicleSlot* list_[kListSize] = {};
  VehicleSlot* slots_ = nullptr;  // the eleven slots, by id
  DraftTable draftTable_;
  int32_t count_ = 1;
  VehicleSlot* paceCars_[1] = {};
  int32_t paceCarCount_ = 1;
  int32_t viewedIndex_ = 0;
  VehicleSlot* viewedSlot_ = nullptr;
  int32_t playerIndex_ = 0;
  VehicleSlot* playerSlot_ = nullptr;
  int32_t tick_ = 0;
  int32_t counter_ = 0;
  double fieldTime_ = 0.0;
  bool fieldFixed_ = false;
  int32_t telemetryState_ = kTelemetryOff;
  int32_t ownField_ = 0;
  ClockSource clock_ = nullptr;
};

// The one manager (its slots are built before it, and so outlive it). In line: the cars ask
// for it many times a frame.
inline DynMan& GetDynMan() {
  static DynMan manager;
  return manager;
}

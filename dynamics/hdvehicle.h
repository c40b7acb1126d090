// HDVehicle: the one full physical model of the car driven on this machine (the car in
// control mode 0). It is built from the car's physics file and setup, holds the multibody
// model with the bodies it binds by name, the four wheel records with their tyres, the
// driving aids, the aero coefficients with their damage, the engine's torque table and the
// career multipliers, and offers the operations the car and the race use on it.
// The driver's switches (pit-road limiter, brake bias, ignition, starter) keep the state
// they set and count calls until the engine and controls are built.
// Every operation and getter does nothing (zeros) on a cleared model: after construction,
// Reset or a refused build.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "dynamics/aero_blocks.h"
#include "dynamics/hat_tree.h"
#include "dynamics/driver_head.h"
#include "dynamics/hd_wheel.h"
#include "dynamics/multi_body.h"
#include "vehicles/vehicle_setup.h"

class Vehicle;
class VehicleSlot;
class Waypoint;
class VehicleDescription;

// A wing's lift and drag as quadratics of its garage setting, with the as-loaded constant
// terms that damage is measured from.
struct HDWingAero {
  int32_t present = 0;
  double maxHeight = 0.0;
  double liftHeight = 0.0;
  YawFactor yaw;
  DirectionalDrag directional;
  Vec3d centre;
  double setting = 0.0;
  double lift[3] = {};  // l0, l1, l2
  double drag[3] = {};  // d0, d1, d2
  double currentLift = 0.0, currentDrag = 0.0;
  double loadedLift = 0.0, loadedDrag = 0.0;
};

// The radiator opening: drag, lift and a term of the engine model, each base + s x rate.
struct HDRadiatorAero {
  double setting = 0.0;
  double dragBase = 0.0, dragRate = 0.0;
  double liftBase = 0.0, liftRate = 0.0;
  double thirdBase = 0.0, thirdRate = 0.0;
  double currentDrag = 0.0, currentLift = 0.0, currentThird = 0.0;
  double loadedDrag = 0.0, loadedLift = 0.0;
  double maximum = 0.0;  // the value of the setting's last step
};

// The body's drag and the diffuser.
struct HDBodyAero {
  DirectionalDrag directional;
  Vec3d centre;
  double dragBase = 0.0, dragHeight = 0.0, dragRake = 0.0;
  double maxHeight = 0.0;
  int32_t diffuserPresent = 0;
  double diffuserBase[3] = {};
  double diffuserBaseLimit = 0.0;
  double diffuserFrontHeight = 0.0;
  double diffuserRake[3] = {};
  double diffuserRakeLimit = 0.0;
  double diffuserRakeExtra = 0.0;
  // The front height h, -1 / h^2 and 2 / h; all 0 unless h is positive.
  double diffuserShape[3] = {};
  // Below this mean corner clearance the diffuser stalls, its coefficient scaled by
  // m x (2 / h) + m^2 x (-1 / h^2) of the shape terms; 0 (no key sets it): no stall.
  double diffuserStallHeight = 0.0;
  // The coefficient of the front ride height: the front-height key, as the garage estimate
  // reads it (so the two agree at zero rake).
  double diffuserFrontCoefficient = 0.0;
  YawFactor diffuserYaw;
  Vec3d diffuserCentre;
};

// The splitter: its directional drag scaled by (ground height x heightCoefficient + base) x
// the yaw factor, at its probe point (chassis-local). No car-file key fits it, so it stays off
// unless a caller sets it.
struct HDSplitterAero {
  int32_t present = 0;
  Vec3d point;
  double heightCoefficient = 0.0, base = 0.0;
  double maxHeight = 0.0;  // the probe's height above ground is held within 0 .. this
  DirectionalDrag drag;
  YawFactor yaw;
};

class HDVehicle {
 public:
  static constexpr int kWheels = 4;
  // The driving aids in profile order.
  enum Aid : int {
    kThrottleControl = 0, kAntilockBrakes, kStabilityControl, kShiftMode, kAutoClutch, kInvulnerability,
    kOppositeLock, kSteeringHelp, kBrakeHelp, kSpinRecovery, kAutopit, kAutoPaceLap, kAids
  };
  // Shift-assist bits.
  static constexpr int32_t kAutoLift = 1;
  static constexpr int32_t kAutoBlip = 2;
  // The career multipliers in their order.
  enum CareerMultiplier : int { kGrip = 0, kDrag, kDownforce, kAirStream, kTorqueShape, kRevRange, kCareerMultipliers };
  // The multibody model's stabilisation runs at this rate (halved with "Half Rate").
  static constexpr int kTickRate = 320;
  static constexpr double kDefaultTemperature = 293.16;  // K
  static constexpr double kDefaultBrakeThickness = 0.028;  // m
  static constexpr double kDefaultPressure = 155.0;  // kPa
  // One torque-table entry per this many rad/s of engine speed.
  static constexpr double kTorqueStep = 32.0;
  // The bodies bound by name, in binding order.
  static constexpr int kBoundBodies = 12;
  static const char* const kBodyNames[kBoundBodies];
  // SetWheelValue kinds.
  static constexpr int kWheelSetPressure = 1;

  HDVehicle();
  ~HDVehicle();
  HDVehicle(const HDVehicle&) = delete;
  HDVehicle& operator=(const HDVehicle&) = delete;

  // Hands the wheels' brake and tyre readings and the engine temperatures to the garage
  // setup, closes the data logger, then clears the model back to its defaults.
  void Reset();
  // Builds the model for `owner` from its definition's physics file and its setup file.
  // False (one level-1 trace line, the model cleared) when the model file does not load or
  // lacks the main body or a wheel, or when the tyres cannot be fitted.
  bool Build(Vehicle& owner);
  // The same from the given physics and setup files and, when given, the head physics file
  // and eye point of the car's definition (tools and tests).
  bool Build(Vehicle& owner, const char* physicsFile, const char* setupFile, const char* headFile = "",
             const Vec3d& eyePoint = Vec3d());
  // One physics tick to the tick's time `t`: the controls, the adaptive midpoint
  // integration of the whole model over the tick, then the tyres', brakes' and wheel bodies'
  // per-tick updates.
  void Step(double t);

  // --- The step's pieces ---------------------------------------------------------------
  // One evaluation of every force and torque on every body at the current state and time.
  void ComputeForces();
  // First integration stage over h (the caller passes half the step).
  void AdvanceHalf(double h);
  // Second stage over the whole step from the step's start; the step factor (1 or more
  // accepts).
  double EstimateError(double h);
  // The car and every body back to the step's start, the start forces from the snapshot.
  void RejectStep();
  void SaveCarState();
  void RestoreCarState();
  // Each attached wheel body aligned with its carrier and spinning at its wheel's spin.
  void UpdateWheelBodies();
  // The powertrain over h from the step's start: engine, clutch, gearbox, differential,
  // brakes and the four wheels' spins solved together, advanced event by event (a wheel
  // stopping, the clutch locking, the drivetrain meeting the wheels); the reactions go to
  // the wheels' carriers and the chassis.
  void Drivetrain(double h);
  // Once a tick before the integration: the driver's controls (input layer or scripted
  // inputs), the gear requests, clutch, steering targets, brake torques and the engine's
  // controls.
  void ReadControls();
  // Once a tick after the integration: fuel, water and oil temperatures, the gauges and the
  // engine's life with its failure.
  void UpdateEngineCondition();
  // The engine's torque at `speed` (rad/s) and `throttle` from the torque table.
  double EngineTorque(double speed, double throttle) const;
  // The contact force of one wheel at `time` (its probes on the ground tree, the load,
  // slip, grip and forces), applied to its wheel body.
  void TireContact(HDWheel& w, double time);
  // The tick's last step: every attached wheel body whose axle has turned more than 60
  // degrees from the chassis' lateral axis, or tipped more than about 44 degrees toward its up
  // axis, goes back to its mounting point with the chassis' orientation and angular velocity,
  // and the wheels follow their carriers again. Returns how many went back.
  int SnapBackWheelBodies();
  // The least-squares plane y = A x + B z + C through n points: unit normal (y up) and
  // offset (normal . p = offset on the plane). Singular: (0, 1, 0) and the first height.
  static void FitGroundPlane(const Vec3d* points, int n, Vec3d* normal, double* offset);
  // The per-tick tyre update (temperatures, pressure, wear, grip) over dt.
  void UpdateTire(HDWheel& w, double dt);
  // The per-tick brake update (heat, cooling by `reference`'s forward speed, wear, fade).
  void UpdateBrake(HDWheel& w, double dt, const PhysicsBody* reference);
  // The external accumulator cleared (the contact pass does it at its start).
  void ClearExternalForce();
  // Every body moving at `velocity` (world) without turning, the wheels rolling with it, the
  // gear for that speed chosen (or neutral at the stall speed), the engine running quietly
  // and the hold cleared; the front wheel bodies realigned with the chassis.
  void SetVelocity(const Vec3d& velocity);
  // The jacks: all four 0 lets the car down; otherwise each corner is pulled toward its
  // point raised to the given clearance (m) by a spring and damper at every evaluation.
  void SetJackHeights(double h1, double h2, double h3, double h4);
  bool AreJacksOn() const { return jacksOn_; }
  // The chassis position and orientation in single precision (the network state).
  void GetChassisState(float position[3], float orientation[9]) const;

  // Control inputs after the controls' pass: steering -1..1 (positive turns left),
  // throttle, brake, clutch (1 disengaged) and handbrake 0..1.
  struct ControlInputs {
    double steering = 0.0, throttle = 0.0, brake = 0.0, clutch = 0.0, handbrake = 0.0;
  };
  // The driver's raw inputs as the input layer gives them: the pedals and steering, the
  // direct gear selection (-1 reverse .. 7, -2 none) and the held buttons.
  struct DriverInputs {
    double steering = 0.0, throttle = 0.0, brake = 0.0, clutch = 0.0, handbrake = 0.0;
    int gear = -2;
    bool shiftUp = false, shiftDown = false, neutral = false, launch = false, tractionOverride = false;
  };
  // Scripted driving (tests, tools, the harness's scripted driver): the raw inputs read in
  // place of the input layer's until ClearScriptedInputs.
  void SetDriverInputs(const DriverInputs& inputs) {
    scriptedInputs_ = inputs;
    scripted_ = true;
  }
  // The pedals and steering only, the buttons released.
  void SetControlInputs(const ControlInputs& c) {
    DriverInputs d;
    d.steering = c.steering, d.throttle = c.throttle, d.brake = c.brake, d.clutch = c.clutch, d.handbrake = c.handbrake;
    SetDriverInputs(d);
  }
  void ClearScriptedInputs() { scripted_ = false; }
  const ControlInputs& GetControlInputs() const { return controls_; }
  const DriverInputs& GetRawInputs() const { return raw_; }
  // Input enabled: with it off every control reads released (throttle 0, brake 1, clutch 0).
  void SetInputEnabled(bool on) { inputEnabled_ = on; }
  bool IsInputEnabled() const { return inputEnabled_; }
  // Hold state: 0 free, 1 held until a gear is engaged, 2 held by the car.
  void SetHoldState(int state) { holdState_ = state; }
  int GetHoldState() const { return holdState_; }

  // --- Powertrain --------------------------------------------------------------------------
  struct Powertrain {
    double lookupCap = 0.0;               // rad/s, the torque table's last entry
    double friction = 0.0;                // drivetrain friction torque
    double clutchCapacity = 0.0;
    double inverseEngineInertia = 0.0, inverseDrivetrainInertia = 0.0;
    double ratios[VehicleSetup::kMaxGears + 1] = {};  // 0 reverse (negative), 1.. forward
    int forwardGears = 0;
    int gear = 0, targetGear = 0, shiftDirection = 0;
    double shiftTimer = 0.0;
    double baulkTorque = 0.0;
    int driveLayout = 0;                  // 0 rear, 1 all four, 2 front
    double diffViscous = 0.0, diffPower = 0.0, diffCoast = 0.0, diffPreload = 0.0, diffPumpTorque = 0.0;
    double stallSpeed = 0.0, engagedSpeed = 0.0, idleThrottle = 0.0;
    double limiterStart = 0.0, limiterEnd = 0.0;
    uint8_t starterAllowed = 1;
    double starterTimer = 0.0, starterTerms[3] = {};  // base, spread, extra
    double throttleBlend = 0.0;
    double launchSpeeds[2] = {}, launchAvailable = 0.0;
    double upshiftTime = 0.0, downshiftTime = 0.0, upshiftClutch = 0.0, downshiftClutch = 0.0;
    double blipThrottle = 0.0;
    uint8_t sequential = 0, limiterFitted = 0, sharpLimiter = 0;
    double upshiftGrip = 0.0, downshiftGrip = 0.0;
    double fuelUse = 0.0, fuelScale = 1.0;
    double water = 0.0, waterLimit = 393.16, waterSpeedHeat = 0.0, waterFuelHeat = 0.0, waterCooling = 0.0;
    double transferBase = 0.0, transferSpeed = 0.0;
    double oil = 0.0, oilRestCooling = 0.0, oilAirCooling = 0.0;
    double waterPressure = 0.0, oilPressure = 0.0;
    double life = 0.0;
    double wearTemp[2] = {}, wearScale[2] = {};  // water, oil
    double wearRate = 0.0;
    double effects[3] = {};  // smoke, oil, fire
    double shiftClutch = 0.0;
    bool shiftActive = false;  // from ShiftTo until the clutch window has passed
  };
  const Powertrain& GetPowertrain() const { return power_; }
  Powertrain& GetPowertrain() { return power_; }
  double GetEngineSpeed() const { return engineSpeed_; }
  double GetDrivetrainSpeed() const { return drivetrainSpeed_; }
  void SetEngineSpeed(double speed) { engineSpeed_ = drivetrainSpeed_ = savedEngineSpeed_ = savedDrivetrainSpeed_ = speed; }
  int GetGear() const { return power_.gear; }
  int GetTargetGear() const { return power_.targetGear; }
  // The overall ratio of gear -1 (reverse) .. n (0 for neutral and gears not fitted).
  double GetGearRatio(int gear) const;
  double GetEngineLife() const { return power_.life; }
  double GetFuelUsed() const { return fuelUsed_; }
  void SetFuel(double litres);
  // Starts a gear change to `gear` (-1 reverse, 0 neutral, 1..n); reason 0 manual, 4
  // automatic, others (1 direct) keep the recorded kind.
  void ShiftTo(int gear, int reason);
  // Every driven wheel's slip value below `threshold`.
  bool ShiftAllowed(double threshold) const;
  // The shift sequence and the engine's limits on the throttle and the clutch.
  void ApplyEngineControls(int shiftMode, int autoClutch);
  // The driving aids' tuning from the car's description: traction control and antilock
  // (gain and offset on the wheels' grip, the strengths of levels 1 and 2, antilock per
  // wheel or in common), manual shifts past "Shift Mode", the automatic shift points.
  struct AidTuning {
    double tractionGrip[2] = {}, tractionLevel[2] = {};
    double antilockGrip[2] = {}, antilockLevel[2] = {};
    bool antilockPerWheel = false;
    bool manualAllowed = false;
    double upshiftSpeed = 0.0;
    double downshiftSpeeds[VehicleSetup::kMaxGears + 1] = {};
  };
  const AidTuning& GetAidTuning() const { return aidTuning_; }
  AidTuning& GetAidTuning() { return aidTuning_; }
  // An aid's level as the controls use it (tests set them directly).
  void SetAid(int aid, int level) {
    if (aid >= 0 && aid < kAids) aids_[aid] = static_cast<uint8_t>(level);
  }
  // The aids' force and torque on the chassis this tick (world; spin recovery).
  const double* GetAidForce() const { return aidForce_; }
  // Launch control: 0 off, 1 armed (held on the brakes), 2 launching.
  int GetLaunchState() const { return launchState_; }
  // A wheel's grip as the aids read it: 1 up to its peak slip, falling beyond it.
  static double GripOfSlip(double slipValue) { return slipValue > 1.0 ? 1.0 / slipValue : 1.0; }
  // The chassis' slide angle: atan2 of the leftward and forward velocity (positive when the
  // car moves to the left of where it points).
  double GetSlideAngle() const;
  int GetLastShiftKind() const { return lastShiftKind_; }
  double GetLastShiftTime() const { return lastShiftTime_; }
  // The throttle reduction the limiters and aids read out.
  double GetThrottleReduction() const { return throttleReduction_; }
  // Ignition off.
  void StopEngine() {
    switches_.ignition = false;
    switches_.running = false;
  }
  // The engine's life to the sentinel (the next tick's wear ends it), unless already there
  // or below.
  void BlowEngine();
  static constexpr double kBlowSentinel = 2.2250738585072014e-308;
  double GetFuelNoise() const;
  double GetFuelDelivery() const;
  double GetFuelPressure() const;
  // The drivetrain's pass and event caps met (traced once per build).
  long GetDrivetrainCapHits() const { return capHits_; }
  // The failure's calls to the race and the game (recorded until they are built): the
  // Steward's disabled-car notice, the request to leave the realtime session, the final
  // failure's commentary hook.
  int GetDisabledNotices() const { return disabledNotices_; }
  int GetLeaveRealtimeRequests() const { return leaveRealtimeRequests_; }
  int GetFinalFailures() const { return finalFailures_; }
  // The drivetrain solves of the last stage (tests).
  int GetLastDrivetrainPasses() const { return lastPasses_; }
  // A front wheel's steering target (rad, positive turns its front to the left).
  double GetSteeringTarget(int side) const { return steeringTarget_[side]; }
  // The distance of a front wheel's steering arm from its kingpin along the car (signed).
  double GetSteeringArm(int side) const { return steeringArm_[side]; }
  // The steering rack's force: the two steering links' push on the rack along the chassis'
  // lateral axis, positive toward a positive (left) steering; negative at a positive steering
  // when the wheels pull back toward straight ahead.
  double GetRackForce() const { return rackForce_; }
  // The chassis corners (main-body coordinates) and their last clearances.
  const Vec3d& GetCornerPoint(int corner) const { return corners_[corner].local; }
  double GetCornerClearance(int corner) const { return corners_[corner].clearance; }
  // A chassis corner's point (main-body coordinates).
  const Vec3d& GetCornerLocal(int corner) const { return corners_[corner].local; }
  // The world origin in main-body coordinates at the build: the aero points count from it.
  const Vec3d& GetFrameOrigin() const { return frameOrigin_; }
  // The largest scrape force of the last evaluation and the strongest spark since built.
  double GetScrapeForce() const { return scrapeForce_; }
  struct Spark {
    double intensity = 0.0, size = 0.0;
    Vec3d point;
  };
  const Spark& GetSpark() const { return spark_; }
  // Front and rear aero ride heights of the last evaluation.
  double GetAeroRideHeight(int axle) const { return aeroRide_[axle]; }
  // The body's aero force of the last evaluation (world).
  const Vec3d& GetBodyAeroForce() const { return bodyAeroForce_; }
  // The fuel in the tank (litres); the tank body weighs 1 + 0.726 x fuel.
  double GetFuel() const { return fuel_; }
  // The car's in-pit flag and pit state for the pit crew's push (set by the pits).
  void SetPitState(bool inPit, int state) {
    inPit_ = inPit;
    pitState_ = state;
  }
  // Five tyre probes instead of three (the profile's extra-probe option, off).
  void SetExtraProbes(bool on) { extraProbes_ = on; }
  // The wind at the car (world) and the career air-stream multiplier's wind scale.
  void SetWind(const Vec3d& wind) { wind_ = wind; }
  double GetWindScale() const { return career_[kAirStream]; }
  // The most negative time: a wheel without a sticking anchor.
  static constexpr double kNoAnchor = -1.7976931348623157e308;

  // --- Step accounting (tests and benchmarks) --------------------------------------------
  struct StepCounts {
    long forceEvaluations = 0, firstStages = 0, secondStages = 0, rejected = 0;
    long snapBacks = 0;  // wheel bodies put back on their mountings
  };
  const StepCounts& GetStepCounts() const { return stepCounts_; }
  void ClearStepCounts() { stepCounts_ = StepCounts(); }
  // The step lengths of the last tick, in order.
  const std::vector<double>& GetLastTickSteps() const { return lastTickSteps_; }
  // Error factors to return from the next second stages in place of the model's (tests).
  void ScriptErrorFactors(std::vector<double> factors) {
    scriptedFactors_ = std::move(factors);
    scriptedNext_ = 0;
  }

  bool IsBuilt() const { return owner_ != nullptr; }
  Vehicle* GetOwner() const { return owner_; }
  // The slot of the car built for, null while cleared.
  VehicleSlot* GetBuiltFor() const;
  long GetStepCount() const { return steps_; }
  int GetResetCount() const { return resets_; }

  // --- Operations ------------------------------------------------------------------------
  // Copies the twelve aids, the shift assist and the speed-sensitive steering factor from
  // the profile again (aids the game mode disallows cleared).
  void RefreshDrivingAids();
  // Every body at rest, every wheel's spin 0, both accumulators cleared.
  void StopMotion();
  // Places the model so that the chassis reference point lands on `position` with
  // `orientation` (body to world).
  void Teleport(const Vec3d& position, const Mat3d& orientation);
  // Moves the whole model by `offset`, keeping its orientation.
  void MoveBy(const Vec3d& offset);
  // A force at a world point: force and torque about the chassis position go to the
  // external accumulator and on to the controls' force feedback.
  void AddExternalForce(const Vec3d& point, const Vec3d& force);
  // Switches off what holds the corner's wheel (0..3) to the car.
  void DetachWheel(int corner);
  // The air velocity the draft field gives the car (world, m/s; 0 while cleared): the
  // aerodynamic forces take the car's speed through the air as its velocity less this.
  Vec3d GetSlipstreamVelocity() const;
  // Damage to the front wing (A) or the rear wing (B).
  void AddAeroDamageA(float amount);
  void AddAeroDamageB(float amount);
  void RepairAeroDamage();
  // The sum over the six damageable coefficients of (current - as loaded).
  double GetAeroDamage() const;
  // The largest damage value of the four wheels.
  double GetWheelDamage() const;
  // Scales the aero coefficients and reshapes the torque table by the career multipliers.
  void ApplyCareerMultipliers();
  // After a tick: the corner's wheel body follows `parent` (its spindle or the rear axle)
  // turned by the corner rotation and the wheel's rotation angle, spinning about its axle;
  // a detached wheel is parked at the origin.
  void AlignWheelBody(int corner, PhysicsBody* parent);
  // Takes the wheel body's angular momentum about its axle out of the body and returns it.
  double RemoveWheelSpin(int corner);
  // Fits the selected compound of the fitted brand to one wheel (0..3).
  void InitTire(int wheel);
  // Kind 1 stores the wheel's set pressure (kPa) for the next fitting; other kinds nothing.
  void SetWheelValue(int wheel, int kind, double value);
  // A garage setting applied to the live model: 3 wedge, 9 and 10 the fender flares, 14 the
  // right track bar, 27 front wing, 28 rear wing, 29 radiator; other ids do nothing.
  void ApplySetting(int id, double value);
  // The change since the last wedge, times the wedge rate, added to the rear left spring's
  // free length.
  void SetWedge(double value);
  // The body-side height of the joint between main body and rear axle: value + base.
  void SetTrackBar(double value);
  double GetLastWedge() const { return lastWedge_; }
  double GetWedgeRate() const { return wedgeRate_; }
  double GetTrackBarBase() const { return trackBarBase_; }
  // The joint that ties the main body to the rear axle, or null.
  MultiBodyJoint* FindTrackBarJoint();
  // The aero settings applied to the live model (front wing, rear wing, radiator).
  void SetFrontWing(double value);
  void SetRearWing(double value);
  void SetRadiator(double value);
  // The aero coefficients from the description at the setup's values.
  void SetupAero(const VehicleSetup& setup, const VehicleDescription& description);

  // --- Placement ---------------------------------------------------------------------------
  // Places the wheels, masses, tank and axle, settles the car on its tyres, derives the main
  // body's inertia, the front links, the steering and the rest state of the links.
  void Assemble(const VehicleSetup& setup, const VehicleDescription& description);
  // The suspension, brakes, tyres, third springs, anti-roll bars, brake pressures and aero.
  // False when the tyres cannot be fitted.
  bool SetupWheels(const VehicleSetup& setup, const VehicleDescription& description);
  // The front suspension's layout check and the caster settings.
  void SetupFrontLinks(const VehicleSetup& setup, const VehicleDescription& description);
  // The steering lock values and the front wheels' steering levers.
  void MeasureSteering(const VehicleSetup& setup, const VehicleDescription& description);
  // The named bar's attachment on `body` in world coordinates; zero (traced) without it.
  Vec3d GetBarPoint(const char* bar, const PhysicsBody* body);
  // The wheel centres before placement: the car graphics' (car frame), which answer the
  // model file's wheel bodies until the car's meshes are read.
  Vec3d GetModelWheelCentre(int corner) const { return modelWheels_[corner]; }
  // The floor plane's height the placement counts from.
  double GetFloorHeight() const { return floor_; }
  float GetGeometrySignature() const { return signature_; }
  const Vec3d& GetCentreOfGravity() const { return centreOfGravity_; }
  const Vec3d& GetBodyOffset() const { return bodyOffset_; }
  const Vec3d& GetDescriptionInertia() const { return descriptionInertia_; }
  double GetSteeringLock() const { return steering_.lock; }
  double GetMaxSteeringLock() const { return steering_.maximum; }
  double GetInverseMaxSteeringLock() const { return steering_.inverseMaximum; }
  double GetSteeringLockFraction() const { return steering_.fraction; }
  double GetHalfSteeringRange() const { return steering_.half; }
  double GetSpringFactor() const { return springFactor_; }
  double GetDamperFactor() const { return damperFactor_; }
  // Extra damping of the half-rate aid, front and rear axle.
  double GetExtraDamping(int axle) const { return extraDamping_[axle]; }
  // The aerodynamic lift the garage estimates for the setup (single precision).
  float GetLiftEstimate() const { return liftEstimate_; }
  const DamperUnit& GetThirdSpring(int axle) const { return thirdSprings_[axle]; }
  DamperUnit& GetThirdSpring(int axle) { return thirdSprings_[axle]; }
  // The fuel tank's spring: its rate per kilogram of the tank and its damping ratio.
  double GetTankRate() const { return tankRate_; }
  double GetTankDamping() const { return tankDamping_; }
  void SetTankMotion(double rate, double damping) {
    tankRate_ = rate;
    tankDamping_ = damping;
  }
  bool HasThirdSprings() const { return thirdSpringsActive_ != 0; }
  double GetAntiRollRate(int axle) const { return antiRoll_[axle]; }
  double GetBrakePressure() const { return brakePressure_; }
  double GetHandbrakePressure() const { return handbrakePressure_; }
  double GetRearBrakeBias() const { return rearBrakeBias_; }

  // --- Geometry helpers --------------------------------------------------------------------
  static Vec3d MatrixTimes(const Mat3d& m, const Vec3d& v);
  static Vec3d TransposedTimes(const Mat3d& m, const Vec3d& v);
  static Vec3d WorldToBody(const PhysicsBody& body, const Vec3d& point);
  static Vec3d BodyToWorld(const PhysicsBody& body, const Vec3d& point);

  // --- State read by the car, the race and the tests ---------------------------------------
  double GetTime() const { return time_; }
  double GetTickLength() const { return tickLength_; }
  int GetAid(int aid) const { return aid >= 0 && aid < kAids ? aids_[aid] : 0; }
  int32_t GetShiftAssist() const { return shiftAssist_; }
  double GetSpeedSensitiveFactor() const { return speedSensitiveFactor_; }
  int32_t GetStepValue() const { return stepValue_; }
  const double* GetStepAccumulator() const { return stepAccumulator_; }
  const double* GetExternalAccumulator() const { return external_; }
  double GetCareerMultiplier(int which) const { return career_[which]; }
  const HDWheel& GetWheel(int corner) const { return wheels_[corner]; }
  HDWheel& GetWheel(int corner) { return wheels_[corner]; }
  MultiBody& GetModel() { return model_; }
  PhysicsBody* GetChassis() const { return chassis_; }
  PhysicsBody* GetRearAxle() const { return rearAxle_; }
  PhysicsBody* GetFuelTank() const { return fuelTank_; }
  PhysicsBody* GetHeadBody() const { return headBody_; }
  BarPoint* GetSteeringEnd(int side) const { return steeringEnds_[side]; }
  // How many of the twelve named bodies the model gave.
  int GetBoundBodyCount() const;
  const Vec3d& GetReferencePoint() const { return reference_; }
  // The chassis reference point in main-body coordinates (the placement sets it).
  void SetReferencePoint(const Vec3d& point) {
    if (IsBuilt()) reference_ = point;
  }
  // The reference point's world position (zero while cleared).
  Vec3d GetReferencePosition() const;
  // A wheel as drawn on the car: its centre relative to the reference position and the
  // tyre's and carrier's (spindle's, or a live axle's) orientations, all in chassis axes
  // (single precision). False for a cleared model, a corner outside 0-3 or a wheel without
  // its bodies.
  bool GetWheelPose(int corner, Vec3f* centre, Mat3f* tire, Mat3f* spindle) const;
  const HDWingAero& GetFrontWing() const { return frontWing_; }
  const HDWingAero& GetRearWing() const { return rearWing_; }
  HDWingAero& GetFrontWing() { return frontWing_; }
  HDWingAero& GetRearWing() { return rearWing_; }
  const HDRadiatorAero& GetRadiator() const { return radiator_; }
  HDRadiatorAero& GetRadiator() { return radiator_; }
  const HDBodyAero& GetBodyAero() const { return bodyAero_; }
  HDBodyAero& GetBodyAero() { return bodyAero_; }
  HDSplitterAero& GetSplitter() { return splitter_; }
  // The splitter probe's last height above the ground (its maximum with no ground found).
  double GetSplitterHeight() const { return splitterHeight_; }
  // A fender's application point (chassis-local).
  const Vec3d& GetFenderCentre(int side) const { return fenderCentres_[side & 1]; }
  // The diffuser's, the splitter's and the fenders' forces of the last evaluation (world).
  const Vec3d& GetDiffuserForce() const { return diffuserForce_; }
  const Vec3d& GetSplitterForce() const { return splitterForce_; }
  const Vec3d& GetFenderForce(int side) const { return fenderForces_[side & 1]; }
  // The front (0) and rear (1) wing's force of the last evaluation (world); 0 without the
  // wing or with the air from behind.
  const Vec3d& GetWingForce(int which) const { return wingForces_[which & 1]; }
  const AeroElement& GetFender(int side) const { return fenders_[side]; }
  const TireBrand* GetTireBrand() const { return brand_; }
  int GetCompoundIndex() const { return compoundIndex_; }
  double GetWetGripReference() const { return wetGripReference_; }
  double GetEngineTemperature(int which) const { return engineTemps_[which]; }
  const DriverHead& GetHead() const { return head_; }
  DriverHead& GetHead() { return head_; }
  // The car frame's origin in chassis coordinates, where the eye point counts from.
  const Vec3d& GetEyePointReference() const { return eyePoint_; }
  // The head's settled offset handed to the car's graphics.
  const Vec3d& GetSettledHeadOffset() const { return headOffset_; }
  // Torque table: (closed-throttle torque, full-throttle extra) per 32 rad/s.
  using TorquePair = std::pair<float, float>;
  const std::vector<TorquePair>& GetTorqueTable() const { return torqueTable_; }
  double GetMaxEngineSpeed() const { return maxEngineSpeed_; }
  // A torque table and maximum engine speed given directly (tests and tools).
  void SetTorqueTable(std::vector<TorquePair> table, double maxEngineSpeed);

  // --- Driver's switches -------------------------------------------------------------
  // The pit-road speed limiter. A change asked for without `quiet` on a car with a limiter
  // fitted clicks (event sound 41 with a seeded volume and pitch).
  void SetSwitch(bool on, bool quiet);
  bool GetSwitch() const { return switches_.limiter; }
  // One brake-bias step on a car whose bias is adjustable from the cockpit: below 0 toward
  // the front, above 0 toward the rear, held within the setting's range; the new split is
  // shown as "BRAKE BIAS front:rear" (percentages adding up to 100).
  void AdjustBrakeBias(int step);
  bool IsBrakeBiasAdjustable() const { return bias_.adjustable; }
  int GetBrakeBiasIndex() const { return bias_.index; }
  // An impact bends wheel 0..3 by amount x 5 degrees in a direction drawn from the
  // simulation stream; each of the two bend angles is held within 10 degrees. The wheel's
  // alignment and its bearing turn with the bend; enough bend retires the car (out-reason
  // 4) and, unless the profile's "No AI Control" is set, asks the game to leave the session.
  void BendWheel(int wheel, double amount);
  // A wheel's spindle (or axle) position relative to the chassis in chassis axes, less the
  // chassis reference arm, and the spindle's and the wheel body's orientations relative to
  // the chassis in the multibody library's angle form (the network state of the car).
  void GetWheelPose(int wheel, float position[3], float spindleAngles[3], float wheelAngles[3]) const;
  // The car's effects each tick: per wheel the skid, slide-smoke, spray and brake-glow
  // levels, the engine's smoke, oil and fire; the surface and engine reactions and the
  // corner sparks are handed on.
  struct WheelEffect {
    float skid[2] = {}, smoke[2] = {};
    float jitter = 0.0f, spray = 0.0f, brakeGlow = 0.0f;
  };
  struct Effects {
    WheelEffect wheels[4];
    float engine[3] = {};  // smoke, oil, fire
  };
  void EmitWheelEffects(Effects* effects);
  // One telemetry sample: 57 floats (228 bytes) in the logger's channel order.
  static constexpr int kLoggerSampleValues = 57;
  void FillLoggerSample(float sample[kLoggerSampleValues]) const;
  bool IsIgnitionOn() const { return switches_.ignition; }
  void SetIgnition(bool on) { switches_.ignition = on; }
  bool IsEngineRunning() const { return switches_.running; }
  void SetEngineRunning(bool on) { switches_.running = on; }
  // The engine can be started: life and fuel left, the ignition on, and the on-board starter
  // fitted or the car standing in its pit (slower than 1 m/s); SetStartable(false) bars it
  // (tests of the callers).
  bool CanStartEngine() const;
  void SetStartable(bool on) { switches_.startable = on; }
  // Ignition on; below the stall speed the starter turns (not quiet, with its sound) or the
  // engine runs at the stall speed at once (quiet).
  void StartEngine(bool quiet);
  // The car's "Autopit" aid: the pit-road limiter is then worked by the car, not the driver.
  bool GetAutopitAid() const { return aids_[kAutopit] != 0; }
  void SetAutopitAid(bool on) { aids_[kAutopit] = on ? 1 : 0; }

  int GetSwitchCallCount() const { return counts_.switchCalls; }
  bool GetLastSwitchQuiet() const { return counts_.lastSwitchQuiet; }
  int GetBrakeBiasCallCount() const { return counts_.biasCalls; }
  int GetLastBrakeBiasStep() const { return counts_.lastBiasStep; }
  int GetStartCount() const { return counts_.starts; }
  bool GetLastStartQuiet() const { return counts_.lastStartQuiet; }
  int GetAidRefreshCount() const { return counts_.aidRefreshes; }
  // The switches and their counts back to a new model's (tests).
  void ResetSwitches() {
    switches_ = Switches();
    counts_ = Counts();
    aids_[kAutopit] = 0;
  }

 private:
  struct Switches {
    bool limiter = false;
    bool ignition = false;
    bool running = false;
    bool startable = true;
  };
  struct BrakeBias {
    bool adjustable = false;
    int index = 0, count = 0;
    double base = 0.0, step = 0.0;
  };
  BrakeBias bias_;
  // A wheel's carrier (spindle or live axle) and wheel body relative to the chassis: centres
  // from the reference position and orientations, in chassis axes.
  struct WheelFrames {
    bool hasSpindle = false;
    Vec3d carrierAt, wheelAt;
    Mat3d carrier, wheel;
  };
  bool ReadWheelFrames(int corner, WheelFrames* out) const;
  // The wheel's bearing axis along its turned axle (after toe, camber or a bend).
  void AlignWheelBearing(const HDWheel& w);
  // Out-reason `reason` on the car's race status, unless one is set.
  void SetOutReason(int reason);
  // The game asked to leave the realtime session, unless "No AI Control" is set.
  void RequestLeaveRealtime();
  struct Counts {
    bool lastSwitchQuiet = false;
    bool lastStartQuiet = false;
    int switchCalls = 0;
    int biasCalls = 0;
    int lastBiasStep = 0;
    int starts = 0;
    int aidRefreshes = 0;
  };

  // Every member back to its cleared value (the multibody model emptied).
  void Clear();
  // The defaults of a cleared model.
  void SetDefaults();
  // Loads the model file and binds the bodies and steering ends; false when the model
  // cannot be stepped (no file, no main body or a wheel missing).
  bool BindParts(const char* modelFile);
  // Fits the tyres of the setup's compound; false (traced) when they cannot be fitted.
  bool FitTyres(const VehicleDescription& description, const VehicleSetup& setup);
  // The torque table from the engine file up to the maximum engine speed.
  void BuildTorqueTable(const VehicleDescription& description, const VehicleSetup& setup);
  void ReshapeTorqueTable();
  // The head at the eye point, settled; its offset handed to the car's graphics.
  void PlaceHead(const char* headFile, const Vec3d& eyePoint);
  // Adds wing damage, holds it in its window and applies the wing's setting again.
  void DamageWing(HDWingAero& wing, double amount);

  double time_ = 0.0;
  double tickLength_ = 0.0;
  uint8_t aids_[kAids] = {};
  int32_t shiftAssist_ = 0;
  double speedSensitiveFactor_ = 0.0;
  int32_t stepValue_ = 0;
  double stepAccumulator_[6] = {};
  PhysicsBody* fuelTank_ = nullptr;
  PhysicsBody* headBody_ = nullptr;
  DriverHead head_;
  HDWheel wheels_[kWheels];
  PhysicsBody* rearAxle_ = nullptr;
  VehicleSetupValue settingRecord_;
  MultiBody model_;
  PhysicsBody* chassis_ = nullptr;
  Vec3d reference_;  // chassis reference point, body axes
  Vec3d eyePoint_;   // relative to the chassis
  std::unique_ptr<PhysicsBody*[]> bodies_;  // one entry per body of the model
  BarPoint* steeringEnds_[2] = {};
  HDWingAero frontWing_, rearWing_;
  Vec3d wingForces_[2];
  HDRadiatorAero radiator_;
  HDBodyAero bodyAero_;
  HDSplitterAero splitter_;
  const HatPoly* splitterPolygon_ = nullptr;
  double splitterHeight_ = 0.0;
  Vec3d fenderCentres_[2];
  Vec3d diffuserForce_, splitterForce_, fenderForces_[2];
  AeroElement fenders_[2];
  struct Steering {
    double lock = 0.0, maximum = 0.0, inverseMaximum = 0.0, fraction = 0.0, half = 0.0;
  };
  Vec3d modelWheels_[kWheels];
  double floor_ = 0.0;
  double defaultFrontRide_ = 0.0;  // the physics file's own, before the setup file
  float signature_ = 0.0f;
  Vec3d centreOfGravity_;
  Vec3d bodyOffset_;
  Vec3d descriptionInertia_;
  Steering steering_;
  double springFactor_ = 1.0, damperFactor_ = 1.0;
  double extraDamping_[2] = {};
  float liftEstimate_ = 0.0f;
  DamperUnit thirdSprings_[2];
  int32_t thirdSpringsActive_ = 0;
  double antiRoll_[2] = {};
  double brakePressure_ = 0.0, handbrakePressure_ = 0.0, rearBrakeBias_ = 0.0;
  // Forgets the polygons kept from earlier ground queries (the tree was built again).
  void ForgetGroundPolygons();
  // The step's state.
  struct SavedWheel {
    double rotationAngle = 0.0, spin = 0.0;
  };
  struct Corner {
    Vec3d local;  // main-body coordinates
    const HatPoly* polygon = nullptr;
    double clearance = 0.0;
  };
  // After the build: the step's own values (corners, steering arms, tank spring, fuel, the
  // wheels' mounting points, spin inertias and contact state).
  void PrepareStep(const VehicleSetup& setup, const VehicleDescription& description);
  // Measured once after the build: the steering arms and the rack's rest points.
  void MeasureSteeringArms();
  // The chassis corners from the undertray points over the floor plane.
  void PlaceCorners(const VehicleDescription& description);
  // The steering rack moved to the targets (before each constraint solve).
  void ApplySteering();
  void ChassisContacts();
  void SuspensionForces();
  void AeroForces();
  void FuelTankForces();
  // The rack force from the constraint solve's multipliers of the steering links.
  void MeasureRackForce();
  double engineSpeed_ = 0.0, drivetrainSpeed_ = 0.0;
  // The powertrain's values from the description and setup (after the torque table).
  void SetupPowertrain(const VehicleSetup& setup, const VehicleDescription& description);
  // The failure when the engine's life runs out; `before` the life before this tick.
  void FailEngine(double before, double waterTerm, double oilTerm);
  void FinalFailure();
  // One drivetrain stage piece over `dt` from the current speeds; returns the time advanced.
  double DrivetrainPiece(double dt, double h);
  // The driven wheels (first, count) by drive layout.
  void DrivenWheels(int* first, int* count) const;
  Powertrain power_;
  DriverInputs scriptedInputs_, raw_;
  bool scripted_ = false;
  bool inputEnabled_ = true;
  int holdState_ = 0;
  AidTuning aidTuning_;
  int launchState_ = 0;
  double reverseThrottleSum_ = 0.0, reverseBrakeSum_ = 0.0;
  // The throttle cut between the two launch speeds (1 below the lower, 0 from the upper).
  double LaunchThrottleFactor() const;
  // The stability control and antilock on the four pressures.
  void StabilityControl(double pressures[kWheels], int level);
  void Antilock(double pressures[kWheels], int level) const;
  // The help aids along the racing line (brake help, steering help) and spin recovery; no
  // waypoints, no help.
  void HelpAids(ControlInputs& c, const DriverInputs& in, double ratio, double factor, double speed);
  void SpinRecovery(ControlInputs& c);
  // The waypoint nearest the chassis (of the main path's racing line, or of any branch),
  // searched again once the chassis moved more than 0.1 m.
  struct WaypointCache {
    int index = -1;
    Vec3d foundAt;
  };
  Waypoint* NearestWaypoint(WaypointCache& cache, bool racingLine);
  WaypointCache helpCache_, recoveryCache_;
  double helpSteering_ = 0.0;
  // Launch control's sound (event 42) with a seeded volume and pitch.
  void LaunchSound();
  // The automatic gear changes of the shift mode.
  void AutomaticShift(int shiftMode, const DriverInputs& in, double speed);
  int lastShiftRequest_ = 0;
  bool lastNeutral_ = false;
  int lastGearSelection_ = -2;
  int lastShiftKind_ = 0;
  double lastShiftTime_ = 0.0;
  double throttleReduction_ = 0.0;
  double fuelUsed_ = 0.0;
  long capHits_ = 0;
  int lastPasses_ = 0;
  int disabledNotices_ = 0, leaveRealtimeRequests_ = 0, finalFailures_ = 0;
  bool wheelHeld_[kWheels] = {};
  bool jacksOn_ = false;
  Vec3d jackTargets_[kWheels];
  double jackLift_[kWheels] = {};  // per corner lift offset (no key gives one)
  double jackHeightScale_ = 0.0;
  void JackForces();
  double slideDirection_[kWheels] = {};
  double clutchDirection_ = 0.0;
  SavedWheel savedWheels_[kWheels];
  double savedEngineSpeed_ = 0.0, savedDrivetrainSpeed_ = 0.0;
  std::vector<double> forceSnapshot_;
  double aidForce_[6] = {};
  ControlInputs controls_;
  double steeringTarget_[2] = {};
  double steeringArm_[2] = {};
  Vec3d steeringRest_[2];
  // A front wheel's steering linkage at rest (chassis coordinates): the kingpin's point and
  // unit axis, the steering arm's point on the spindle, the bar's length and the sense of a
  // positive turn about the axis.
  struct SteeringLinkage {
    Vec3d pin, axis, arm;
    double length = 0.0, sense = 1.0;
    bool valid = false;
  };
  SteeringLinkage linkage_[2];
  static Vec3d Turned(const SteeringLinkage& k, double angle);
  double rackForce_ = 0.0;
  Corner corners_[kWheels];
  double scrapeForce_ = 0.0;
  Spark spark_;
  double aeroRide_[2] = {};
  Vec3d bodyAeroForce_;
  double fuel_ = 0.0;
  Vec3d tankMount_;  // main-body coordinates
  double tankRate_ = 0.0, tankDamping_ = 0.0;
  Vec3d frameOrigin_;  // the car frame's origin in main-body coordinates
  bool extraProbes_ = false;
  uint32_t groundGeneration_ = 0;  // the ground tree's the kept polygons belong to
  bool inPit_ = false;
  int pitState_ = 0;
  Vec3d wind_;
  StepCounts stepCounts_;
  std::vector<double> lastTickSteps_;
  std::vector<double> scriptedFactors_;
  size_t scriptedNext_ = 0;

  double lastWedge_ = 0.0;
  double wedgeRate_ = 0.0;
  double trackBarBase_ = 0.0;
  std::vector<TorquePair> torqueTable_;
  double maxEngineSpeed_ = 0.0;
  double engineTemps_[2] = {};
  Vehicle* owner_ = nullptr;
  double external_[6] = {};
  double career_[kCareerMultipliers] = {};
  const TireBrand* brand_ = nullptr;
  int compoundIndex_ = 0;
  double wetGripReference_ = 0.0;
  Vec3d headOffset_;

  Switches switches_;
  Counts counts_;
  long steps_ = 0;
  int resets_ = 0;
};

// The one full model, made on first use.
HDVehicle& GetHDVehicle();

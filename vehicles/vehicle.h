// Vehicle: the simulation object of one car. It carries the pose and motion every other
// subsystem reads, the car's sounds, graphics and pit record, the state of the simplified
// model that runs the cars not driven on this machine, and the control mode that decides
// how the car is stepped.
// Collaborators: HDVehicle (mode 0), the simplified model (mode 1), the network step
// (mode 2), PitStop, VehicleGraphics, VehicleSounds, the AI database's speed profile.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/vehicle_sounds.h"
#include "engine/math/math_types.h"
#include "presentation/vehgfx.h"
#include "race/pit_stop.h"

class VehicleSlot;

// Control modes.
constexpr int kModeUnused = -1;
constexpr int kModeFullModel = 0;   // the car driven on this machine
constexpr int kModeSimplified = 1;  // computer-driven cars, the pace car
constexpr int kModeNetworked = 2;   // follows received states
constexpr int kModeReplay = 3;      // posed from replay records, not stepped

// Fuel's mass in kilograms per litre.
constexpr float kFuelDensity = 0.726f;
// The car's mass from its empty mass (kg) and its fuel (litres).
float MassWithFuel(float emptyMass, float fuelLitres);
// The Euler angles (x pitch, y yaw, z roll) of an orientation matrix, body to world
// (docs/math-conventions.md).
EulerAngles OrientationToEuler(const Mat3f& orientation);

// One wheel of the simplified model; the model's own fields grow with it.
struct SimpleWheel {
  float passLength = 0.0f;  // seconds of one model pass
  float scale[2] = {1.0f, 1.0f};
  float gripScale = 1.0f;
  float spin = 0.0f;  // rad/s
  float travel = 0.0f;
};

struct WheelGraphicsRecord {
  float rotation = 0.0f;
  float offset = 0.0f;
};

// The collision-damage values of the car's physics file.
struct DamageParameters {
  float bodyStrength = 0.0f;
  float wingStrength = 0.0f;
};

class Vehicle {
 public:
  static constexpr int kWheels = 4;
  static constexpr int kProbes = 13;
  static constexpr int kMaxGears = 10;
  static constexpr int kNoPreviousGear = -2;
  static constexpr int kMinPasses = 1;
  static constexpr int kMaxPasses = 64;
  // The whole field steps 40 times a second.
  static constexpr double kFieldTickRate = 40.0;
  // Auto-control reason: a computer drives the car (every car but the player's).
  static constexpr uint32_t kAutoControlComputer = 1;

  Vehicle();
  ~Vehicle();
  Vehicle(const Vehicle&) = delete;
  Vehicle& operator=(const Vehicle&) = delete;

  // The owner of the Vehicle, its graphics, its sounds and its pit record.
  void SetOwner(VehicleSlot* slot);
  VehicleSlot* GetOwner() const { return owner_; }
  // Slot id of the owner, -1 without one (for the call log).
  int OwnerId() const;

  // Clears the motion, controls, wheels and drive values (and the full model when this
  // car drives it).
  void Reset();
  // Builds the car for a session start: its auto control, the full model in mode 0, the
  // simplified model's timing and set-up from the physics description.
  void Build();
  // One step to time t (the end of the tick), by control mode.
  void Step(double t);
  // The AI database's speed limits for this car, with the planning tables in their
  // speed-planning form (not in driving school).
  void ComputeSpeedProfile();

  // Stores the mode and returns the old one. The hand-over to and from the full model
  // (`handOver`) comes with the control-mode services.
  int SetControlMode(int mode, int handOver);
  int GetControlMode() const { return controlMode_; }
  // The update mode: 0 this machine's car on the full model, 1 other cars, 2 a networked
  // car, 3 a further remote mode. It follows the control mode until the network modes keep
  // their own (an empty slot counts as another car).
  int GetUpdateMode() const { return controlMode_ == 0 || controlMode_ == 2 ? controlMode_ : 1; }

  // --- Services of later stages (least forms: they record the call) -------------------
  void UpdateContacts();
  // Puts the car's reference point at a place with an orientation.
  void Teleport(const Vec3f& position, const Mat3f& orientation);
  void UpdateGraphicsPose();
  void UpdateEffects();
  void UpdateWear(double interval);
  void UpdateBrakeTemperatures(double interval);
  void UpdateRecovery(double interval);
  // Stops every motion of the car.
  void StopMotion();
  void ResetEngineSpeed();
  // Switch 0: the limiter; `quiet` without its sound.
  void SetSwitch(int which, bool on, bool quiet);
  void StepNetworked(double t);

  // --- State ----------------------------------------------------------------------------
  VehicleGraphics& GetGraphics() { return graphics_; }
  const VehicleGraphics& GetGraphics() const { return graphics_; }
  VehicleSounds& GetSounds() { return sounds_; }
  PitStop& GetPitStop() { return pitStop_; }

  const Vec3f& GetPosition() const { return position_; }
  const Mat3f& GetOrientation() const { return orientation_; }
  const EulerAngles& GetEulerAngles() const { return euler_; }
  const Vec3f& GetVelocity() const { return velocity_; }
  const Vec3f& GetAngularVelocity() const { return angularVelocity_; }
  void SetVelocity(const Vec3f& v) { velocity_ = v; }
  // Body-frame angular velocity (rad/s).
  void SetAngularVelocity(const Vec3f& w) { angularVelocity_ = w; }

  float GetEngineSpeed() const { return engineSpeed_; }
  void SetEngineSpeed(float w) { engineSpeed_ = w; }
  int GetGear() const { return gear_; }
  float GetFuel() const { return fuel_; }
  void SetFuel(float litres);
  float GetEmptyMass() const { return emptyMass_; }
  void SetEmptyMass(float kg);
  float GetMass() const { return mass_; }
  float GetBrake() const { return brake_; }
  float GetSteering() const { return steering_; }
  float GetThrottle() const { return throttle_; }
  void SetControls(float throttle, float brake, float steering) {
    throttle_ = throttle;
    brake_ = brake;
    steering_ = steering;
  }
  uint32_t GetAutoControlReasons() const { return autoControl_; }
  uint8_t GetPitLaneFlag() const { return pitLane_; }
  void SetPitLaneFlag(uint8_t on) { pitLane_ = on; }
  double GetLastStepTime() const { return lastStepTime_; }

  int GetPassesPerTick() const { return passesPerTick_; }
  float GetRotationThresholdSquared() const { return rotationThresholdSq_; }
  float GetNormalPassLength() const { return normalPassLength_; }
  float GetExtendedPassLength() const { return extendedPassLength_; }
  float GetPassLength() const { return passLength_; }
  const SimpleWheel& GetWheel(int i) const { return wheels_[i]; }
  // Passes of the simplified model run since construction (its integration stage).
  long GetPassCount() const { return passCount_; }
  long GetStepCount() const { return stepCount_; }

 private:
  // One pass of the simplified model's five stages.
  void RunSimplifiedPass();
  // The simplified model (vehicles/simple_model.cpp): its five stages, its set-up and its
  // planning tables.
  void StepDrivetrain();
  void ApplyBodyForces();
  void ApplyEngineAndBrakes();
  void StepWheelsAndTyres();
  void IntegrateBody();
  void SetupSimplifiedModel(const class VehicleDescription& description, const class VehicleSetup& setup);
  void SetPlanningTables(bool speedPlanning);
  // The timing of the simplified model from "AIMinPassesPerTick" and
  // "AIRotationThreshold".
  void SetPassTiming(int minPasses, float rotationThreshold);

  // owner, sounds, graphics, control mode, pit record
  VehicleSlot* owner_ = nullptr;
  VehicleSounds sounds_;
  VehicleGraphics graphics_;
  int32_t controlMode_ = kModeUnused;
  PitStop pitStop_;
  uint8_t pitLane_ = 0;
  uint32_t autoControl_ = 0;
  // simplified-model timing
  int32_t passesPerTick_ = kMinPasses;
  float rotationThresholdSq_ = 0.0f;
  float normalPassLength_ = 0.0f;
  float extendedPassLength_ = 0.0f;
  float passLength_ = 0.0f;
  double lastStepTime_ = 0.0;  // seconds
  // pose
  Mat3f orientation_;
  Vec3f position_;
  EulerAngles euler_;
  // motion
  Vec3f velocity_;         // world, m/s
  Vec3f bodyVelocity_;     // body frame
  Vec3f angularVelocity_;  // body frame, rad/s
  float emptyMass_ = 0.0f;
  float mass_ = 0.0f;
  float inverseMass_ = 0.0f;
  Vec3f inverseInertia_;
  Vec3f acceleration_;      // world, m/s^2
  Vec3f bodyAcceleration_;  // body frame
  // controls
  float throttle_ = 0.0f;
  float steering_ = 0.0f;
  float brake_ = 0.0f;
  // wheels
  SimpleWheel wheels_[kWheels];
  // engine and fuel
  float fuel_ = 0.0f;  // litres
  float tankCapacity_ = 0.0f;
  float fuelUse_ = 0.0f;
  float engineSpeed_ = 0.0f;  // rad/s
  std::unique_ptr<float[]> speedPlanning_;
  float driveConstants_[2] = {};
  int32_t driveLayout_ = 0;  // 0 rear-wheel, 1 four-wheel, 2 front-wheel drive
  float shownEngineSpeed_ = 0.0f;
  float gearRatio_ = 0.0f;
  float gearRatios_[kMaxGears] = {};
  int32_t gear_ = 0;
  int32_t previousGear_ = kNoPreviousGear;
  float shiftTimer_ = 0.0f;
  int32_t targetGear_ = 0;
  float engineFailure_ = 0.0f;
  // draft
  Vec3f draftVelocity_;
  // track position
  int32_t cachedWaypoint_ = -1;
  Vec3f cachedWaypointPosition_;
  // contacts
  Vec3f wallCheckPosition_;
  Vec3f probes_[kProbes];
  Vec3f contactCentre_;
  float contactRadius_ = 0.0f;
  Vec3f probeShift_;
  // wheel graphics
  WheelGraphicsRecord wheelGraphics_[kWheels];
  // damage
  int32_t damageState_ = 0;
  DamageParameters damage_;
  float wallSkidThreshold_ = 0.0f;
  float offTrackTimer_ = 0.0f;
  uint8_t networked_ = 0;

  long passCount_ = 0;
  long stepCount_ = 0;
};

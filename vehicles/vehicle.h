// Vehicle: the simulation object of one car. It carries the pose and motion every other
// subsystem reads, the car's sounds, graphics and pit record, the state of the simplified
// model that runs the cars not driven on this machine, and the control mode that decides
// how the car is stepped.
// Collaborators: HDVehicle (mode 0), the simplified model (mode 1), the network step
// (mode 2), PitStop, VehicleGraphics, VehicleSounds, the AI database's speed profile.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/vehicle_sounds.h"
#include "engine/math/math_routines.h"
#include "engine/math/math_types.h"
#include "presentation/vehgfx.h"
#include "race/pit_stop.h"
#include "vehicles/vehicle_description.h"

class VehicleSlot;
class TireBrand;
class Scene;
class Waypoint;
struct ProbeHitRecord;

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

// The code of a tyre compound's name: 2 hard, 3 soft, 4 intermediate, 5 wet, 6 monsoon,
// 7 dry, 1 any other name.
int TireCompoundFromName(const char* name);

// One wheel of the simplified model (front left, front right, rear left, rear right).
struct SimpleWheel {
  // Set-up values.
  Vec3f attachment;           // the wheel centre in the body frame
  float staticShare = 0.0f;   // share of the car's weight
  float staticLoad = 0.0f;    // N
  float restHeight = 0.0f;    // attachment height at build
  float travelTerm = 0.0f;
  float seriesStiffness = 0.0f;  // spring and tyre in series, N/m
  float springStiffness = 0.0f;  // the pass's spring constant (series x "AISpringRate")
  float supportConstant = 0.0f;  // N carried on the ground whatever the deflection
  float damperFactor = 0.0f;     // N s/m
  float tyreShare = 0.0f;
  float baseInertia = 0.0f, inertia = 0.0f, inverseInertia = 0.0f;  // spin, kg m^2
  float passLength = 0.0f;  // seconds of one model pass
  float brakeInverse = 0.0f;
  float coupling[4] = {};  // spring-coupling terms (data)
  float tyreTemperature = 0.0f;  // K
  float one = 1.0f, zero = 0.0f;
  float limits[2] = {1e37f, 1e37f};
  float scale[2] = {1.0f, 1.0f};
  float gripScale = 1.0f;
  float wearRate = 0.0f;          // wear lost per newton of load and second
  float suspensionOffset = 0.0f;  // a failed suspension's sag
  float travel = 0.0f;
  float lift = 0.0f;  // jack height
  // Tyre values (Vehicle::SetTire).
  int32_t compound = 0;
  uint8_t wetLook = 0;
  float radius = 0.0f;      // loaded rolling radius
  float springRate = 0.0f;  // the compound's vertical rate at 190 kPa
  float dryGrip = 0.0f, wetGrip = 0.0f;
  float grip = 0.0f;  // effective friction coefficient
  float wear = 1.0f;
  float heat = 0.0f;
  float relaxationInverse = 0.0f;
  float loadLimit = 0.0f, loadSensitivity = 0.0f;
  float gripFactor = 0.0f;     // 1 / the compound's peak slip
  float rollingFactor = 0.0f;  // m: rolling torque per newton of normal force
  // Pass state.
  Vec3f contact;           // world
  Vec3f contactVelocity;   // body frame
  Vec3f normal;            // world
  Vec3f bodyNormal;        // body frame
  float distance = 0.0f;   // from the attachment to the ground along the normal
  float penetration = 0.0f;
  float normalSpeedLimit = 4.0f;
  float load = 0.0f, normalForce = 0.0f;
  float maxFriction = 0.0f, frictionScale = 1.0f;
  float rollingTorque = 0.0f;
  float anchorX = 0.0f, anchorZ = 0.0f;
  float steerAngle = 0.0f, steerCos = 1.0f, steerSin = 0.0f;
  float driveTorque = 0.0f, brakeTorque = 0.0f;
  float spin = 0.0f;  // rad/s, negative rolling forwards
  float spinAngle = 0.0f;
  float torqueShare = 0.0f;
  Vec3f force;  // tyre force, body frame
  uint8_t grounded = 0;
  const struct HatPoly* polygon = nullptr;  // the ground query's cached polygon
};

// The speed-planning tables: 15 entries over an argument range, read with one rule.
struct PlanningTable {
  static constexpr int kEntries = 15;
  float entries[kEntries] = {};
  float scale = 0.0f;  // argument x scale = fractional index
  // Entry floor(x) plus the slope of its interval; below 0 entry 0, past the last interval
  // along it. A NaN or -inf argument reads entry 0, +inf the last entry.
  float Lookup(float argument) const;
};

// A point of the track for the planning aids: lateral gravity, vertical and longitudinal
// terms (m/s^2). A flat level point is (0, -9.81, 0).
struct PlanningPoint {
  float lateral = 0.0f;
  float vertical = -9.81f;
  float longitudinal = 0.0f;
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
  // The tread a tyre wears down to and no further (1.0 new); its grip scales with the tread.
  static constexpr float kTyreWearFloor = 0.6875f;
  static constexpr int kProbes = 13;
  static constexpr int kMaxGears = 10;
  static constexpr int kMaxForwardGears = 7;
  static constexpr int kNoPreviousGear = -2;
  static constexpr int kMinPasses = 1;
  static constexpr int kMaxPasses = 64;
  // The whole field steps 40 times a second.
  static constexpr double kFieldTickRate = 40.0;
  // Auto-control reasons: a computer drives the car (every car but the player's), the pit
  // lane, race control (pace laps, cautions); kAutoControlReleaseAll gives the player's car
  // back whatever the reasons.
  static constexpr uint32_t kAutoControlComputer = 1;
  static constexpr uint32_t kAutoControlPitLane = 2;
  static constexpr uint32_t kAutoControlRaceControl = 4;
  static constexpr uint32_t kAutoControlReleaseAll = 8;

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
  // Build's last steps on a loaded description and setup: the pass timing, the simplified
  // model's set-up and its planning tables.
  void SetupFrom(const VehicleDescription& description, const VehicleSetup& setup);
  // One step to time t (the end of the tick), by control mode.
  void Step(double t);
  // After a mode-0 step: the full model's state copied into the car (single precision).
  void PostStep();
  // The AI database's speed limits for this car, with the planning tables in their
  // speed-planning form (not in driving school).
  void ComputeSpeedProfile();

  // Stores the mode and returns the old one. With `inSession` during the frame loop, a car
  // put into mode 0 hands its pose, velocity and fuel to the full model; a car leaving
  // mode 0 puts its driver on line 18, clears its pit state and takes the full model's
  // engine speed as its shown one.
  int SetControlMode(int mode, int inSession);
  int GetControlMode() const { return controlMode_; }
  // The update mode: 0 this machine's car on the full model, 1 other cars, 2 a networked
  // car, 3 a further remote mode. It follows the control mode until the network modes keep
  // their own (an empty slot counts as another car).
  int GetUpdateMode() const { return controlMode_ == 0 || controlMode_ == 2 ? controlMode_ : 1; }

  // --- Track position and placement (vehicles/track_position.cpp) ----------------------
  // The waypoint nearest the car, searched again once the car has moved more than 0.25 m
  // from where it was found; null without waypoints. Moving the car clears the cache.
  Waypoint* GetNearestWaypoint();
  // The answer of the car's last nearest-waypoint search (AIDatabase::FindNearestWaypoint),
  // when it was asked from exactly this position (the same bits) with this hint: the search
  // is a function of the two, so another asking the same question may take it. Null when the
  // last search was asked otherwise (or found nothing).
  Waypoint* LastNearestAnswer(const Vec3f& position, const Waypoint* hint) const {
    if (lastSearchAnswer_ == nullptr || lastSearchHint_ != hint) return nullptr;
    const bool same = std::bit_cast<uint32_t>(lastSearchPosition_.x) == std::bit_cast<uint32_t>(position.x) &&
                      std::bit_cast<uint32_t>(lastSearchPosition_.y) == std::bit_cast<uint32_t>(position.y) &&
                      std::bit_cast<uint32_t>(lastSearchPosition_.z) == std::bit_cast<uint32_t>(position.z);
    return same ? lastSearchAnswer_ : nullptr;
  }
  // The cached waypoint when it lies on a pit lane, else the nearest waypoint of the
  // driver's pit-lane branch (then cached).
  Waypoint* GetNearestWaypointOnBranch();
  // Distance from the start/finish line in 0 .. lap length (0 without waypoints).
  float GetLapDistance();
  // The same unwrapped across the line by the car's race sector: above the lap length just
  // past the line while the sector is still 2, negative just before it in sector 0.
  float GetUnwrappedLapDistance();
  // The waypoints' path reference value interpolated at the car, across the line moved by
  // the per-lap total onto the car's lap.
  float GetPathReferenceValue();
  // 1 moving straight forward, -1 backward, 0 standing.
  float GetForwardAlignment() const;
  // More than 2 m beyond the cached waypoint's edge on the car's side.
  bool IsFarOffTrack() const;
  // The reference point within 2 m of the car's grid spot.
  bool IsNearGridSpot() const;
  // Walks the car along the waypoints from its own sector's part of the track to its grid
  // spot (and on to the first waypoint of sector 0), testing its probes against race
  // control's three timing lines at every waypoint, so the crossings are reported in order.
  // Leaves the car at the last waypoint handled; the caller places it.
  void SweepToGridSpot();
  // The reference point in the world and the car's Euler angles (either may be null).
  void LocalToWorld(Vec3f* point, EulerAngles* angles) const;
  // The car position that puts the reference point on `point` with `angles`.
  void GetPlacementOffset(const Vec3f& point, const EulerAngles& angles, Vec3f* position) const;
  // Puts the car's reference point at a place with an orientation (or Euler angles); the
  // full model in mode 0 goes there too.
  void Teleport(const Vec3f& position, const Mat3f& orientation);
  void Teleport(const Vec3f& position, const EulerAngles& angles);
  // The game time at which a probe's point crossed a timing line, from the probe's hit:
  // at most 0.025 s (one contact pass) before the car's time stamp.
  float GetLineCrossingTime(const ProbeHitRecord& hit) const;
  // The velocity along the car's forward axis (SetVelocity).
  void SetForwardSpeed(float speed);
  // The world velocity: body velocity, no rotation, every wheel rolling, and the gear that
  // keeps the engine under a share of its rev limit (neutral and idle below idle).
  void SetVelocity(const Vec3f& v);
  // A pit-lane waypoint: its branch is one of the pit lanes.
  static bool IsPitLaneWaypoint(const Waypoint& w);
  // The reference point in the body frame: the front end of the car on its centre line at
  // the front wheels' ground level.
  Vec3f GetReferencePoint() const;
  void UpdateGraphicsPose();

  // --- Drawing, effects and sounds (vehicles/vehicle_drawing.cpp, vehicle_effects.cpp) ---
  // Once a frame (the dynamic-object manager's frame update): the car handed to its
  // graphics at the frame's game time by control mode, the body roll, the graphics updated
  // and, every 16th update, the grid scale.
  void UpdateDrawing(float time);
  // Modes 0-2: the pose moved on from the car's time stamp to `time` by its velocities.
  void ExtrapolateGraphicsPose(float time);
  // The drawn body roll (within +-0.3) moved towards its target by the frame's step.
  void UpdateBodyRoll();
  // The drawn scale: 1, or the grid-car scale for a car other than the viewed one parked
  // within 2 m of its grid spot.
  void UpdateGridScale();
  // The wheels' ground polygons under the drawn pose (cars with input control).
  void UpdateWheelGround();
  // The smoothed clearance from the surface under a world point (band 2 m).
  void UpdateGroundClearance(const Vec3f& point);
  // The car's tyre, surface, impact, smoke and engine sounds (surface ones for the viewed car).
  void PlaySurfaceSounds(bool viewed);
  void PlaySkidSound(int surfaceSound);
  void PlayScrubSound();
  void PlayRollSound(int surfaceSound, float speed);
  // The packed effects state into the local race event queue: at most every 0.125 s, always
  // after 4 s, otherwise only when it changed.
  void QueueEffectsState();
  // Set while any spark emitter was filled since the last contact pass began.
  uint8_t IsEmitterPending() const { return emitterPending_; }
  // Wall-skid events this car queued (class 2, type 13).
  long GetWallSkidEvents() const { return wallSkidEvents_; }
  // The start of a contact pass: the spark emitters filled last pass are emptied and the
  // pending wheel effects take emitters 0-3.
  void MovePendingWheelEffects();
  // The sound, sparks and wall-skid event of one contact the pass resolved with impulse size j.
  void ContactEffects(const struct ContactRecord& contact, float impulse);
  // The car's emissions handed to the effects manager during the last effects pass (the
  // manager's emitters record them until they emit particles).
  enum EffectCallKind { kEffectSurface, kEffectSlide, kEffectEngineSmoke, kEffectSpark, kEffectBodySpray };
  struct EffectCall {
    int kind = 0;
    int wheel = -1;  // or the spark emitter
    Vec3f position;
    Vec3f velocity;
    float level = 0.0f;  // spray, smoke or skid level
    int variant = 0;
  };
  const std::vector<EffectCall>& GetEffectCalls() const { return effectCalls_; }
  float GetBodyRoll() const { return bodyRoll_; }
  float GetDrawScale() const { return drawScale_; }
  uint32_t GetDrawCount() const { return drawCount_; }
  float GetGroundClearance() const { return groundClearance_; }
  void SetNominalRideHeight(float h) { nominalRide_ = h; }
  uint8_t GetSignal() const { return signal_; }
  void SetSignal(uint8_t on) { signal_ = on; }
  uint8_t GetEngineOnByte() const { return engineOn_; }
  uint8_t GetBrakingByte() const { return braking_; }
  float GetShownSteering() const { return shownSteering_; }
  float GetSmokeLevel(int emitter) const { return smokeLevels_[emitter]; }
  float GetSmokeMark(int emitter) const { return smokeMarks_[emitter]; }
  void SetSmokeMark(int emitter, float mark) { smokeMarks_[emitter] = mark; }
  long GetEffectsStateCount() const { return effectsStates_; }
  // The profile's grid-car scale for every car (options bridge; 1 by default).
  static void SetGridCarScale(float scale) { gridCarScale_ = scale; }
  static float GetGridCarScale() { return gridCarScale_; }

  // --- Contacts (vehicles/contacts.cpp) ---------------------------------------------------
  // The contact pass of a car in mode 0 or 1: the walls near it, the touches gathered into
  // the contact list and resolved with impulses and a positional correction.
  void UpdateContacts();
  // Whether the wall probes are cast this pass (always in mode 0; after 3 cm of movement,
  // tilted, a wheel lost, near a wall or beyond the waypoint's neighbours otherwise).
  bool NeedsWallProbes();
  // Places the 13 probe segments on the car's instance (start moved by 0.025 s of the
  // velocity when given); the query radius.
  float SetWallProbes(const Vec3f* velocity);
  // The radius of the dynamic-object query.
  float GetObjectQueryRadius() const;
  // The inverse effective mass of the car at a world point along a unit normal, with the
  // point's normal velocity and its tangential velocity (world axes).
  float GetPointResponse(const Vec3f& point, const Vec3f& normal, float* normalVelocity,
                         Vec3f* tangentialVelocity) const;
  // The probe hits into contact records.
  void GatherProbeContacts();
  // The contact's impulse on the car (and the full model, the driver's reaction); with
  // `withDamage` the collision damage too.
  void ApplyContactImpulse(const struct ContactRecord& contact, bool withDamage);
  // Moves the car by the contact's depth along its normal (a networked car's received state
  // with it).
  void ApplyContactCorrection(const struct ContactRecord& contact);
  // The received state a networked car follows now, open to a push; null without one.
  class EventRecord* ReceivedState();
  // A loose object's mesh (its instance's first mesh, placed by its physics body) against the
  // car's collision box: one contact of the object's kind, resolved with the car's other
  // contacts. False when nothing of the mesh lies inside the box.
  bool CollideWithObjectMesh(struct DynObject& object, const class Instance& instance, const class PhysicsBody& body);
  // The car's collision box in body coordinates: the drawn body's box at the instance origin,
  // or the probes' box for a car drawn without one.
  void GetCollisionBox(Vec3f* low, Vec3f* high) const;
  // Cars whose bodies lie inside this one's beyond the touch the probes keep are pushed
  // apart (vehicles/car_overlap.cpp).
  void SeparateOverlappingCars();
  // The pass's hit summary.
  float GetHitStrength() const { return hitStrength_; }
  float GetHitScale() const { return hitScale_; }
  const Vec3f& GetHitPoint() const { return hitPoint_; }
  uint8_t GetZeroGripContact() const { return zeroGripContact_; }
  // The largest probe distance + 0.1 m.
  float GetCollisionRadius() const { return probeReach_[1]; }
  // Puts the car's instance at the car's pose (its model origin at the graphics offset).
  void PlaceInstance();

  // --- Collision damage (vehicles/collision_damage.cpp) ------------------------------------
  // Part numbers: 0-3 wheels, 4 front wing, 5 rear wing, 6-17 the twelve body parts.
  static constexpr int kPartFrontWing = 4;
  static constexpr int kPartRearWing = 5;
  static constexpr int kPartFirstDebris = 6;
  static constexpr int kPartNumbers = 18;
  // The damage one contact impulse does (point and impulse in body coordinates).
  void ApplyCollisionDamage(const Vec3f& point, const Vec3f& impulse, const struct ContactRecord* contact);
  // A wheel, wing or part comes off the car.
  void DetachPart(int part);
  void AddFrontAeroDamage(float amount);
  void AddRearAeroDamage(float amount);
  void AddAeroDamage(float amount);
  // Due at once when mechanical failures are on: the full model's engine life, or the
  // light car's engine timer at the next wear update.
  void FailEngine();
  // Everything on the car again, no lift loss, the wing coefficient undamaged.
  void ResetCollisionDamage();
  bool IsPartOff(int part) const { return part >= 0 && part < kPartNumbers && partOff_[part] != 0; }
  float GetLiftLoss() const { return liftLoss_; }
  float GetWingCoefficient() const { return wingCoefficient_; }
  float GetDownforceCoefficient() const { return downforce_[0]; }
  float GetDamagedWingCoefficient() const { return bodyLift_; }
  // The full model's engine life as the damage left it (its engine keeps the real one).
  double GetFullModelEngineLife() const { return engineLife_; }
  void SetFullModelEngineLife(double life) { engineLife_ = life; }
  // The bend fraction last handed to the full model's wheel.
  float GetWheelBend(int wheel) const { return lastWheelBend_[wheel & 3]; }
  long GetDamageEventCount() const { return damageEvents_; }
  void SetFailureTime(int which, float t) { failureTimes_[which] = t; }
  DamageDescription& GetDamageValues() { return damageValues_; }
  static int GetMechanicalFailureOption();
  // The wing coefficient undamaged and without wings (set-up values; tests and tools).
  void SetWingValues(float undamaged, float damaged) {
    downforce_[1] = undamaged;
    bodyLift_ = damaged;
    ResetCollisionDamage();
  }

  // A wheel effect (sparks from a chassis corner) the full model hands over for the next
  // contact pass, which moves it into the car's spark emitters 0..3.
  struct PendingWheelEffect {
    uint8_t kind = 0, variant = 0;  // kind 0: none
    Vec3f velocity;
  };
  void SetPendingWheelEffect(int wheel, uint8_t kind, uint8_t variant, const Vec3f& velocity) {
    if (wheel >= 0 && wheel < 4) pendingWheelEffects_[wheel] = {kind, variant, velocity};
  }
  const PendingWheelEffect& GetPendingWheelEffect(int wheel) const { return pendingWheelEffects_[wheel & 3]; }

  // --- Services of later stages (least forms: they record the call) -------------------
  void UpdateEffects();
  void UpdateWear(double interval);
  void UpdateBrakeTemperatures(double interval);
  // The recovery pass (cars in mode 0 or 1 with physics on): a car upside down at walking
  // pace is stood up, one whose wheels left the ground goes back to or is pulled towards
  // where it last stood, then the stuck check (not in the driving school).
  void UpdateRecovery(double interval);
  // A car that has not moved 2 m for the stuck time: the player's car under automatic
  // control is put back on the track; any other car is reported out, and a computer car near
  // the track goes to its grid spot and retires.
  void CheckStuck(float dt);
  bool WaitsOnPitRoad() const;
  long GetRecoveryCount() const { return recoveries_; }
  uint8_t IsAirborne() const { return airborne_; }
  const Vec3f& GetLastHeldPosition() const { return lastHeld_; }
  // The profile's stuck time in seconds (options bridge; 10 by default).
  static void SetStuckTime(float seconds) { stuckTime_ = seconds; }
  // Stops every motion of the car (and the full model's in mode 0).
  void StopMotion();
  // The body repaired in the pit stop: wings back, the pit request cleared, the lift loss
  // half-way back, the wing coefficient restored, the model rebuilt.
  void RepairBodyDamage();
  // Starts the engine at a jittered idle with the starter's sound, or with `keepRunning`
  // only lifts a speed below idle to idle.
  void ResetEngineSpeed(bool keepRunning = false);
  // Switch 0: the pit-road speed limiter of the full model (mode 0 only); `quiet` without
  // its sound.
  void SetSwitch(int which, bool on, bool quiet);
  // The mode-2 step: the network's received state at `t` applied to the car.
  void StepNetworked(double t);

  // --- Control modes and car state (vehicles/vehicle_control.cpp) ----------------------
  // Hands the local player's car from the computer back to the player: the message shown.
  void WarnManualControl();
  const char* GetTireCompoundName() const;
  // Mode 0: the full model's live setup adjustment and per-wheel value (pit crew).
  void ApplySetting(int setting, double value);
  void SetWheelSetting(int kind, double value);
  // Holding stops the car (the full model's hold word 2 in mode 0); releasing does nothing
  // outside mode 0.
  void SetHold(bool hold);
  // The jacks: the light model raises the wheels by the heights, the full model's jacks
  // take them in mode 0 (all zero: jacks off).
  void SetWheelLift(float h0, float h1, float h2, float h3);
  // A received or replayed sample: pose, motion and gear; body velocity and acceleration
  // follow through the transposed orientation.
  void SetState(const Vec3f& position, const EulerAngles& angles, const Mat3f& orientation, const Vec3f& velocity,
                const Vec3f& angularVelocity, const Vec3f& acceleration, int gear);
  void SetEngineState(float engineSpeed, float throttle, float fuelFraction);
  void SetOrientation(const Mat3f& orientation, const Vec3f& acceleration);
  float GetFuelFraction() const { return tankCapacity_ > 0.0f ? fuel_ / tankCapacity_ : 0.0f; }
  // Shown and heard: whether the engine runs.
  bool IsEngineOn() const;
  // The driven wheels' surface speed against the car's speed: 0 rolling freely, towards 1
  // in wheelspin.
  float GetSlipRatio() const;
  float GetAeroDamage() const;
  float GetWheelDamage() const;
  float GetShownEngineSpeed() const { return shownEngineSpeed_; }
  void SetShownEngineSpeed(float w) { shownEngineSpeed_ = w; }
  float GetIdleSpread() const { return idleSpread_; }
  float GetWheelLift(int wheel) const { return wheels_[wheel & 3].lift; }

  // --- What the AI driver reads and sets ------------------------------------------------
  // The largest steering angle (rad) a full steering input gives.
  float GetSteeringLock() const { return steeringLock_; }
  // The traction value of wheel i (below 1 while its tyre slides) and of the two driven
  // wheels (the front pair with front-wheel drive, else the rear pair).
  float GetTractionValue(int wheel) const { return wheels_[wheel].frictionScale; }
  float GetDriveReading(int which) const { return wheels_[(driveLayout_ == 2 ? 0 : 2) + (which & 1)].frictionScale; }
  // The full model's gearbox reports a down-shift that over-revs the engine.
  void ReportOverRev() { ++overRevs_; }
  int GetOverRevCount() const { return overRevs_; }
  // Stops the engine: the full model's ignition off in mode 0; else no speed, the
  // starter's countdown from its start.
  void StopEngine();
  // The AI's power factor for the car (at least the skill multiplier).
  void SetAIPowerFactor(float factor) { aiPowerFactor_ = factor; }
  float GetAIPowerFactor() const { return aiPowerFactor_; }
  // 0 sound, 1 damaged but running, kDamageDisabled: a wheel off or the engine, brakes or
  // suspension failed, so the car can race no more.
  static constexpr int kDamageDisabled = 2;
  int GetDamageState() const { return damageState_; }
  // The waypoint the car's own lookups found last, null none.
  const Waypoint* GetCachedWaypoint() const { return cachedWaypoint_; }

  // --- Simplified model: tyres, gears and scale ----------------------------------------
  // The compound (index in the car's tyre brand) on one wheel, with its model values.
  void SetTire(int wheel, int compound);
  // Every wheel's compound; `refresh` rebuilds the planning tables.
  void SetAllTires(int compound, bool refresh);
  // The effective grip of wheel 0-3, or of all four for a negative wheel number.
  void SetWheelValue(float grip, int wheel);
  // Scales the car's grip (and, by the profile's performance-variation flags, its torque,
  // gearing and fuel use) to `scale` of its own.
  void SetPerformanceScale(float scale);
  float GetPerformanceScale() const { return performanceScale_; }
  // The profile's performance-variation flags: bit 0 torque, bit 1 gearing, bit 2 fuel use.
  static void SetPerformanceVariation(uint32_t flags) { performanceVariation_ = flags; }
  // A gear change of a car without the full model: neutral while the shift timer runs,
  // which the model's passes complete.
  void ShiftGear(int gear);
  // A gear event into the second race event queue, at most once every 4.5 s.
  void QueueGearEvent();
  // The five failure timers (engine, brakes, gearbox, suspension, tyre): never, or with the
  // mechanical-failures option 1 or 2 drawn from the engine's lifetime.
  void ScheduleFailures();
  // The three engine-smoke levels from the smoke marks (the engine's load for a marked one).
  void UpdateSmokeLevels();
  float GetBrakeTemperature(int axle) const { return brakeTemperature_[axle & 1]; }
  void SetBrakeTemperature(int axle, float kelvin) { brakeTemperature_[axle & 1] = kelvin; }
  float GetBrakeGlow(int wheel) const;
  long GetModelRefreshCount() const { return modelRefreshes_; }
  uint8_t IsGearboxStuck() const { return gearboxStuck_; }
  void SetEngineLifetime(double mean, double spread) {
    engineLifetime_[0] = mean;
    engineLifetime_[1] = spread;
  }
  void SetRevLimit(float w) { revLimit_ = w; }
  void SetDamageState(int state) { damageState_ = state; }
  float GetFailureTime(int which) const { return failureTimes_[which]; }
  // The world position of the contact centre from the pose.
  void UpdateContactCentre();
  // The draft air velocity (world; y 0) the draft field writes.
  void SetDraftVelocity(const Vec3f& v) { draftVelocity_ = v; }
  const Vec3f& GetDraftVelocity() const { return draftVelocity_; }
  const Vec3f& GetAcceleration() const { return acceleration_; }
  const Vec3f& GetBodyAcceleration() const { return bodyAcceleration_; }
  // The networked-car flag a state record carries.
  bool IsNetworkedCar() const { return networked_ != 0; }
  const Vec3f& GetBodyVelocity() const { return bodyVelocity_; }
  // Places the car's centre of mass at a pose with a world velocity (the body velocity
  // follows).
  void SetMotion(const Vec3f& position, const Mat3f& orientation, const Vec3f& velocity);

  // --- Speed planning -------------------------------------------------------------------
  // Form 0: racing; form 1: for the track's speed profile.
  void RefreshPlanningTables(int form);
  float GetBaseThrottle() const;
  float GetSteadyThrottle() const;
  float GetGripLimit() const;
  float GetCornerSpeedGuess(float radius, float factor) const;
  float GetSpeedAfterBraking(float speed, float distance, float factor) const;
  float SolveCornerSpeed(float a, const PlanningPoint& point, float curvature, float step) const;
  // The same answer, memoised in a slot the caller picks instead of one found by hashing the
  // arguments: a caller that asks about the same place again and again (the speed plan's
  // walk, by waypoint) names the place and saves the hash. The arguments are still compared
  // in full, so any slot gives the right answer; a poor one only solves more often.
  float SolveCornerSpeedInSlot(uint32_t slot, float a, const PlanningPoint& point, float curvature, float step) const {
    // The answer already held there is read in line; anything else goes the long way.
    const CornerSpeedMemo& memo = cornerSpeedMemo_;
    const CornerSpeedMemo::Entry& e = memo.entries[slot % CornerSpeedMemo::kEntries];
    if (e.used && memo.stamped && memo.tables == planningTables_ && memo.mass == std::bit_cast<uint32_t>(mass_) &&
        memo.downforce == std::bit_cast<uint32_t>(downforce_[0]) && e.key[0] == std::bit_cast<uint32_t>(a) &&
        e.key[1] == std::bit_cast<uint32_t>(point.lateral) && e.key[2] == std::bit_cast<uint32_t>(point.vertical) &&
        e.key[3] == std::bit_cast<uint32_t>(curvature) && e.key[4] == std::bit_cast<uint32_t>(step))
      return e.speed;
    return SolveCornerSpeedInSlotAnew(slot, a, point, curvature, step);
  }
  // The deceleration (m/s², positive) at `speed` on a waypoint of grade a, banking `point`
  // and curvature: the tyres' braking grip left beside the cornering need, within the
  // brakes' cap, plus drag and the slope's share.
  float SolveBrakingSpeed(float speed, float a, const PlanningPoint& point, float curvature) const;
  float GetCornerAcceleration(float speed, float a, const PlanningPoint& point, float curvature) const;
  enum PlanningTableId { kTableCornerSpeed, kTableLateralPositive, kTableLateralNegative, kTableBraking, kTableTraction };
  const PlanningTable& GetPlanningTable(int which) const { return planning_[which]; }
  float GetDownforceFactor() const { return downforce_[0]; }
  float GetDragFactor() const { return dragFactor_; }
  float GetBrakingCap() const { return brakingCap_; }
  float GetDrivenWheelRadius() const { return drivenRadius_; }

  // The car's instance tree in the loaded track scene, read by its graphics object from its
  // graphics template for its slot: loaded here when the graphics have not loaded it yet.
  // Nothing without a track scene (unit tests).
  void LoadSceneInstance();
  // Takes the car's instance out of the track scene (nothing once the scene is gone).
  void ReleaseSceneInstance();

  // The multibody model's unsprung mass (wheels, spindles and rear axle) and its height,
  // from the wheels' attachment heights; 0 and 0 when the file does not read.
  void ComputeUnsprungMass(const char* modelFile, float* mass, float* height);

  // --- Set-up values (read by tests and the AI) -----------------------------------------
  float GetLoadTransferHeight() const { return loadTransferHeight_[0]; }
  float GetFuelUse() const { return fuelUse_; }
  float GetTankCapacity() const { return tankCapacity_; }
  // Laps one litre lasts, from the setup's fuel-use estimate (0 = unknown).
  float GetLapsPerFuelUnit() const { return lapsPerFuel_; }
  void SetLapsPerFuelUnit(float laps) { lapsPerFuel_ = laps; }
  void SetTankCapacity(float litres) {
    tankCapacity_ = litres;
    tankInverse_ = litres > 0.0f ? 1.0f / litres : 0.0f;
  }
  // The four wheels' suspension travel in metres, summed: each wheel's spring compression
  // (how far the ground pushes the wheel in from its free length), 0 for a wheel in the air.
  float GetSuspensionTravelSum() const;
  // The largest of the four wheels' skid levels (0..1) that the car's effects step sets.
  float GetSkidFactor() const;
  void SetSkidLevel(int wheel, float level);
  float GetRevLimit() const { return revLimit_; }
  float GetIdleSpeed() const { return idleSpeed_; }
  float GetLaunchSpeed() const { return launchSpeed_; }
  int GetTorquePointCount() const { return torquePoints_; }
  const float* GetTorqueTable() const { return speedPlanning_.get(); }
  float GetUpshiftSpeed() const { return upshiftSpeed_; }
  float GetDownshiftSpeed(int gear) const { return downshiftSpeed_[gear]; }
  float GetGearRatio(int gear) const { return gearRatios_[gear]; }
  float GetCurrentRatio() const { return gearRatio_; }
  int GetForwardGears() const { return forwardGears_; }
  int GetTargetGear() const { return targetGear_; }
  float GetShiftTimer() const { return shiftTimer_; }
  uint8_t GetShiftDone() const { return shiftDone_; }
  void SetGearboxStuck(uint8_t on) { gearboxStuck_ = on; }
  float GetUpshiftTime() const { return upshiftTime_; }
  float GetDownshiftTime() const { return downshiftTime_; }
  float GetBrakeCoefficient(int axle) const { return brakeCoefficient_[axle]; }
  float GetBrakeConstant(int axle) const { return brakeConstant_[axle]; }
  float GetDragCoefficient(int axis) const { return drag_[axis]; }
  float GetCentreOfPressureArm() const { return pressureArm_; }
  float GetRollCoupling() const { return rollCoupling_; }
  float GetTopSpeedWheel() const { return topSpeedWheel_; }
  const Vec3f& GetGraphicsOffset() const { return graphicsOffset_; }
  const Vec3f& GetProbe(int i) const { return probes_[i]; }
  uint8_t GetProbesAdjusted() const { return probesAdjusted_; }
  const Vec3f& GetContactCentre() const { return contactCentre_; }
  const Vec3f& GetExhaustPoint() const { return exhaust_; }
  int GetDrivetrainState() const { return drivetrainState_; }
  float GetDrivenWheelSpeed() const { return drivenSpeed_; }
  SimpleWheel& GetWheelRecord(int i) { return wheels_[i]; }
  long GetGearEventCount() const { return gearEvents_; }

  // --- State ----------------------------------------------------------------------------
  VehicleGraphics& GetGraphics() { return graphics_; }
  const VehicleGraphics& GetGraphics() const { return graphics_; }
  VehicleSounds& GetSounds() { return sounds_; }
  PitStop& GetPitStop() { return pitStop_; }

  const Vec3f& GetPosition() const { return position_; }
  const Mat3f& GetOrientation() const { return orientation_; }
  const EulerAngles& GetEulerAngles() const { return Euler(); }
  const Vec3f& GetVelocity() const { return velocity_; }
  const Vec3f& GetAngularVelocity() const { return angularVelocity_; }
  // Body-frame angular velocity (rad/s).
  void SetAngularVelocity(const Vec3f& w) { angularVelocity_ = w; }

  float GetEngineSpeed() const { return engineSpeed_; }
  void SetEngineSpeed(float w) { engineSpeed_ = w; }
  int GetGear() const { return gear_; }
  // 0 while the engine runs; negative once it has failed.
  float GetEngineFailure() const { return engineFailure_; }
  float GetInverseMass() const { return inverseMass_; }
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
  // Hands the local player's car to the computer (mode 1) for a reason, or takes a reason
  // back; the car returns to full physics when no reason is left. Race control's reason
  // holds only in a race, before the green or while the car counts caution laps, and with
  // the auto-pace-lap aid on; the pit lane's only with the autopit aid on. Other cars are
  // left alone. The reasons now set.
  uint32_t SetAutoControl(bool take, uint32_t reason);
  // Sets the reason bits as they stand, without taking or giving back the car (tests).
  void SetAutoControlReasons(uint32_t reasons) { autoControl_ = reasons; }
  uint8_t GetPitLaneFlag() const { return pitLane_; }
  void SetPitLaneFlag(uint8_t on) { pitLane_ = on; }
  double GetLastStepTime() const { return lastStepTime_; }
  // The throttle drag factor race control sets (0 to 1).
  float GetThrottleDrag() const { return throttleDrag_; }

  int GetPassesPerTick() const { return passesPerTick_; }
  float GetRotationThresholdSquared() const { return rotationThresholdSq_; }
  float GetNormalPassLength() const { return normalPassLength_; }
  float GetExtendedPassLength() const { return extendedPassLength_; }
  float GetPassLength() const { return passLength_; }
  const SimpleWheel& GetWheel(int i) const { return wheels_[i]; }
  // The tyre brand the wheels' compounds index (null before the tyres are set).
  const TireBrand* GetTireBrand() const { return brand_; }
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
  // The ground as a floor: no wheel centre below the surface (see simple_model.cpp).
  void KeepWheelsAboveGround();
  void IntegrateBody();
  void SetupSimplifiedModel(const class VehicleDescription& description, const class VehicleSetup& setup);
  // Set-up steps that need the graphics object (vehicles/simple_setup.cpp).
  void SetupProbes(const class VehicleDescription& description);
  // The 13 probe segments on the car's scene instance (set-up step 20).
  void SetInstanceProbes();
  // One wheel's tyre force (stage 4.6) and its spin over the pass (stage 5.6).
  void ComputeTyreForce(SimpleWheel& wheel, bool carStanding);
  void StepWheelSpin(SimpleWheel& wheel, float h);
  // The car's sector from its race status (0 without an owner).
  int GetRaceSector() const;
  // Mean spin of the driven wheels.
  float DrivenWheelSpin() const;
  // The torque-curve pair at an engine speed (zero-throttle torque, full-throttle extra).
  void LookupTorque(float engineSpeed, float* zero, float* extra) const;
  float VerticalLoad(float v, float a, const PlanningPoint& point) const;
  float LateralNeed(float v, float curvature, const PlanningPoint& point) const;
  const PlanningTable& LateralTable(float need) const;
  // sqrt(F^2 - L^2) / F of a cornering point (0 when the tyres have no force to spare), and
  // the vertical load there.
  float CornerGripShare(float speed, float a, const PlanningPoint& point, float curvature, float* load) const;
  // The timing of the simplified model from "AIMinPassesPerTick" and
  // "AIRotationThreshold".
  void SetPassTiming(int minPasses, float rotationThreshold);

  // owner, sounds, graphics, control mode, pit record
  VehicleSlot* owner_ = nullptr;
  VehicleSounds sounds_;
  VehicleGraphics graphics_;
  int32_t controlMode_ = kModeUnused;
  PendingWheelEffect pendingWheelEffects_[4];
  PitStop pitStop_;
  uint8_t pitLane_ = 0;
  int overRevs_ = 0;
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
  // The Euler angles of the pose, read through Euler(). The light model turns the matrix a
  // few times a tick and reads the angles at most once a frame: after a turn they are stale
  // and worked out from the matrix when next read, as the turn itself used to work them out.
  // Whatever else sets orientation_ sets them too, or brings them up to date first.
  mutable EulerAngles euler_;
  mutable bool eulerStale_ = false;
  // The front wheels' steering angle whose cosine and sine StepWheelsAndTyres last worked out.
  float steerTurnAngle_ = 0.0f, steerTurnCos_ = 1.0f, steerTurnSin_ = 0.0f;
  bool steerTurnKnown_ = false;
  const EulerAngles& Euler() const {
    if (eulerStale_) {
      MatrixToEuler(orientation_, euler_);
      eulerStale_ = false;
    }
    return euler_;
  }
  void SetEuler(const EulerAngles& angles) {
    euler_ = angles;
    eulerStale_ = false;
  }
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
  float lapsPerFuel_ = 0.0f;
  float skidLevels_[4] = {};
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
  Waypoint* cachedWaypoint_ = nullptr;
  Vec3f cachedWaypointPosition_;
  // The last nearest-waypoint search: where and with which hint it was asked, and its answer.
  Vec3f lastSearchPosition_;
  const Waypoint* lastSearchHint_ = nullptr;
  Waypoint* lastSearchAnswer_ = nullptr;
  // contacts
  float hitStrength_ = 0.0f, hitScale_ = 1.0f;
  Vec3f hitPoint_;
  uint8_t zeroGripContact_ = 0;
  // During a contact pass, the move its corrections are about to give the car: a part torn
  // off by the pass's impulses is thrown from where the car is once pushed out of what it
  // touched, not from inside it. Zero outside the pass.
  Vec3f correctionAhead_;
  uint8_t wheelDetached_[kWheels] = {};
  bool rearWingAttached_ = true;
  // collision damage
  uint8_t partOff_[kPartNumbers] = {};
  float liftLoss_ = 0.0f, liftLossBase_ = 0.0f;
  float wingCoefficient_ = 0.0f;
  double engineLife_ = 3.4028234663852886e38;
  float lastWheelBend_[kWheels] = {};
  long damageEvents_ = 0;
  void QueueDamageEvent(const Vec3f& point, float radiusSq, float strength, float aero);
  void RefreshAero();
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

  // simplified model: body and set-up
  Vec3f force_;   // body-frame force accumulator
  Vec3f torque_;  // body-frame torque accumulator
  float pitchMoment_ = 0.0f;
  Vec3f inertia_;
  Vec3f rotationScale_;
  float loadTransferHeight_[2] = {};
  float performanceScale_ = 1.0f;
  float lastRefresh_ = -3.4028235e38f;
  Vec3f graphicsOffset_;
  float cgLateral_ = 0.0f;
  // drivetrain
  float engineInertia_ = 0.0f, inverseEngineInertia_ = 0.0f;
  float revLimit_ = 0.0f, idleSpeed_ = 0.0f, launchSpeed_ = 0.0f;
  float idleSpread_ = 0.0f;  // the idle jitter range's spread (its centre is the idle speed)
  uint8_t engineRunning_ = 1;
  uint8_t suspensionFailed_ = 0;
  double engineLifetime_[2] = {};
  float brakeTemperature_[2] = {};
  long modelRefreshes_ = 0;
  float flipTimer_ = 0.0f;
  Vec3f lastHeld_;
  uint8_t airborne_ = 0, hasHeld_ = 0;
  float stuckTimer_ = 0.0f;
  Vec3f stuckPosition_;
  // Seconds of the present drive on pit road under green, and the pit state it belongs to.
  float pitRoadDriveTime_ = 0.0f;
  int pitRoadDriveState_ = 0;
  long recoveries_ = 0;
  static float stuckTime_;
  void ScaleTorque(float factor);
  void KillEngine(bool collision);
  int32_t torquePoints_ = 0;
  float torqueInterp_[2] = {};  // zero-throttle torque and full-throttle extra at the engine speed
  float engineTorque_ = 0.0f;
  uint8_t speedLimiter_ = 0;
  float starterTiming_ = 3.0f;
  float startCountdown_ = 0.0f;
  float steeringLock_ = 0.43f;
  float aiPowerFactor_ = 1.0f;
  float rollCoupling_ = 0.0f;
  float axleStiffness_[2] = {};  // mean spring stiffness of the front and rear pair
  int32_t forwardGears_ = 0;
  float upshiftTime_ = 0.0f, downshiftTime_ = 0.0f;
  float upshiftSpeed_ = 0.0f;
  float downshiftSpeed_[8] = {};
  float topSpeedWheel_ = 0.0f;
  int32_t drivetrainState_ = 0;
  uint8_t launchFlag_ = 0;
  float drivenSpeed_ = 0.0f;  // driven wheels' speed in engine terms, rad/s
  uint8_t shiftDone_ = 0;
  uint8_t gearboxStuck_ = 0;
  double lastGearEvent_ = -1e9;
  long gearEvents_ = 0;
  // brakes (front, rear)
  float brakeCoefficient_[2] = {}, brakeConstant_[2] = {};
  float brakeHeat_[2][3] = {};
  // aerodynamics
  float drag_[4] = {};       // per body axis, and a copy of z
  float downforce_[2] = {};  // coefficient and copy
  float bodyLift_ = 0.0f;
  float pressureArm_ = 0.0f;
  float throttleDrag_ = 0.0f;
  float tankInverse_ = 0.0f;
  float failureTimes_[5] = {};
  const TireBrand* brand_ = nullptr;
  DamageDescription damageValues_;
  // probes and contact
  Vec3f probeStart_;
  float probeReach_[2] = {};
  uint8_t probesAdjusted_ = 0;
  Vec3f wheelCentre_;
  Vec3f exhaust_;
  uint32_t carRandom_ = 0;
  // speed planning
  PlanningTable planning_[5];
  // SolveCornerSpeed's answers, keyed on the bits of its arguments. The walk of speed
  // planning asks about the same waypoints pass after pass; an answer holds while the tables,
  // the mass and the downforce it was worked out with stand (the stamp: any change of those
  // empties the memo).
  struct CornerSpeedMemo {
    static constexpr int kIndexBits = 9;
    static constexpr int kEntries = 1 << kIndexBits;
    struct Entry {
      uint32_t key[5];
      float speed;
      bool used;
    };
    uint32_t tables = 0;  // planningTables_ when filled
    uint32_t mass = 0, downforce = 0;
    bool stamped = false;
    Entry entries[kEntries];
  };
  mutable CornerSpeedMemo cornerSpeedMemo_{};
  uint32_t planningTables_ = 0;  // counts the refreshes of planning_
  float SolveCornerSpeedInSlotAnew(uint32_t slot, float a, const PlanningPoint& point, float curvature, float step) const;
  // The memo, emptied first when the tables, the mass or the downforce changed.
  CornerSpeedMemo& StampedCornerSpeedMemo() const;
  // The answer held in `e` for `key`, or solved and kept there.
  float MemoisedCornerSpeed(CornerSpeedMemo::Entry& e, const uint32_t (&key)[5], float a, const PlanningPoint& point,
                            float curvature, float step) const;
  float SolveCornerSpeedAnew(float a, const PlanningPoint& point, float curvature, float step) const;
  float dragFactor_ = 0.0f;
  float drivenRadius_ = 0.0f;
  float brakingCap_ = 0.0f;

  static uint32_t performanceVariation_;
  static float gridCarScale_;

  // drawing, effects and sounds
  float bodyRoll_ = 0.0f;
  double lastDrawTime_ = -1.0;
  float frameStep_ = 0.0f;
  uint32_t drawCount_ = 0;
  float drawScale_ = 1.0f;
  uint8_t signal_ = 0, engineOn_ = 0, braking_ = 0;
  float shownSteering_ = 0.0f;
  float smokeMarks_[3] = {};
  float smokeLevels_[3] = {};
  uint8_t lastEffects_[18] = {};
  double lastEffectsTime_ = -1e30;
  long effectsStates_ = 0;
  Vec3f soundVelocity_;
  float nominalRide_ = 0.0f, groundClearance_ = 0.0f;
  std::vector<EffectCall> effectCalls_;
  // The levels the effects pass sets: smoke, skid and spray per wheel.
  float wheelSmoke_[kWheels] = {};
  float wheelSpray_[kWheels] = {};
  void EmitPendingSparks();
  // Whether spark emitters were filled, the wall-skid events queued.
  uint8_t emitterPending_ = 0;
  long wallSkidEvents_ = 0;
  void QueueWallSkid(const struct ContactRecord& contact, float impulse, float threshold);
  void EmitWheelReactions(int wheel, const Vec3f& worldPoint, const Vec3f& velocity, int group);
  // Mode 0's wheel and engine levels from the full model, with its wheels' surface
  // reactions; `spray` is set when a wheel runs through water.
  void EmitFullModelEffects(bool* spray);
  Vec3f WheelPointVelocity(const Vec3f& bodyPoint) const;
  float WetnessAtCar();

  long passCount_ = 0;
  long stepCount_ = 0;
};

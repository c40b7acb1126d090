// ForceFeedback: the effects played on the first two game controllers: steering force and
// vibration, friction, damper, centring springs, engine and brake vibration, collision
// jolts and rumble strips. Start decides which controller axes carry the steering,
// throttle and brake effects and creates the effects; Update turns the felt car into
// effect parameters once a frame; Stop releases everything.
// Collaborators: HWInput (bindings, controllers, control values), PlayerFile (the force
// feedback settings), DynMan (the felt car's values), Game (pause), and the force-feedback
// devices of the input layer (platform/input/haptic.h). Units are those of the haptic
// layer: levels -10000..10000, times in microseconds.
#pragma once

#include <cstdint>

#include "platform/input/haptic.h"
#include "player/plrfile.h"
#include "vehicles/dynman.h"

class HWInput;

class ForceFeedback {
 public:
  static constexpr int kSlots = 10;
  enum SlotId {
    kSlotSteering = 0,  // steering force (the wave's offset) and steering vibration
    kSlotFriction = 1,
    kSlotDamper = 2,
    kSlotSpringFirst = 3,   // centring spring of the first controller
    kSlotSpringSecond = 4,  // ... and of the second
    kSlotThrottle = 5,      // engine vibration
    kSlotBrake = 6,         // brake vibration
    kSlotJolt = 7,          // collisions and, on pads, surface changes
    kSlotRumble = 8,        // rumble strips (and rough ground on pads)
    kSlotSpare = 9,         // never created
  };
  enum Role { kRoleSteering = 0, kRoleThrottle = 1, kRoleBrake = 2, kRoles = 3 };
  static constexpr int kControllers = 2;  // the third controller never carries effects
  static constexpr int kMaxActuators = input::kHapticMaxAxes;

  // The four period numerators, by the setting they come from.
  enum Numerator { kNumeratorSteer, kNumeratorThrottle, kNumeratorBrake, kNumeratorRumble };

  // Where the effects go and what is felt. Null entries read as "none", "no" or a car at
  // rest.
  struct Sources {
    // The force-feedback device of controller 0 or 1 of the input manager, nullptr when
    // it has none. Opened by Start, handed back to closeDevice by Stop.
    input::HapticDevice* (*openDevice)(HWInput& input, int controller) = nullptr;
    void (*closeDevice)(input::HapticDevice* device) = nullptr;
    bool (*paused)() = nullptr;
    void (*readCar)(FeltCarValues* out) = nullptr;
    bool (*hasPlayer)() = nullptr;
  };
  // The running game: the controllers' own devices, Game's pause, DynMan's cars.
  static Sources DefaultSources();

  struct EffectSlot {
    bool active = false;
    input::HapticEffect effect;  // the parameters last sent
    int handle = -1;             // the device's effect, -1 when none
    int controller = -1;         // 0 or 1, -1 when none
  };
  // A role's axis: the controller, the sign (+1 for a "+" half, -1 for a "-" half) and the
  // axis as an offset into a controller state (0 X, 4 Y, 8 Z, 12 RX, 16 RY, 20 RZ; the
  // actuator number is offset / 4).
  struct Assignment {
    int controller = -1;  // -1: the role has no axis
    int32_t sign = 0;
    int32_t offset = 0;
    bool operator==(const Assignment&) const = default;
  };

  ForceFeedback();
  ~ForceFeedback();
  ForceFeedback(const ForceFeedback&) = delete;
  ForceFeedback& operator=(const ForceFeedback&) = delete;

  // The input manager whose controllers and bindings are used; Start does nothing without.
  void SetInput(HWInput* input) { input_ = input; }
  void SetSources(const Sources& sources) { sources_ = sources; }

  // Releases what an earlier Start made, then assigns the axes and creates, downloads and
  // starts the effects. Running once at least one effect became active.
  void Start();
  // The per-frame step (DynMan calls it while running).
  void Update();
  // A force applied to the player's car at a point (collision response), world
  // coordinates; the torque is kept but felt by no effect.
  void AddImpulse(const double force[3], const double torque[3]);
  // The collision force and torque gathered since the last frame.
  void GetImpulse(double force[3], double torque[3]) const {
    for (int i = 0; i < 3; ++i) {
      force[i] = impulseForce_[i];
      torque[i] = impulseTorque_[i];
    }
  }
  // Stops and releases every effect and hands the devices back.
  void Stop();

  bool IsRunning() const { return running_ != 0; }
  bool IsPaused() const { return paused_; }
  const EffectSlot& GetSlot(int slot) const { return slots_[slot]; }
  const Assignment& GetAssignment(int role) const { return roles_[role]; }
  int GetActuatorCount(int controller) const { return actuatorCount_[controller]; }
  // 0 when the setting turns that vibration off.
  double GetNumerator(int which) const { return numerators_[which]; }
  int32_t GetSurfaceSignature() const { return signature_; }

 private:
  struct Frame;  // this frame's felt values

  void Release();
  void AssignAxes();
  bool IsActuator(int controller, int32_t offset) const;
  void CreateEffects();
  void CreateSlot(int slot, int controller, const input::HapticEffect& effect);
  input::HapticEffect RoleEffect(input::HapticEffectType type, int role) const;
  bool SameControllerAndAxis(int roleA, int roleB) const;
  void Send(int slot, bool start);
  // Writes and sends a vibration's new wave when its period moved past the threshold.
  void ApplyVibration(int slot, const KeyValueFloat& threshold, bool paused,
                      int32_t magnitude, int32_t offset, int32_t period);

  void UpdatePause(bool paused);
  void UpdateSteering(const Frame& f);
  void UpdateThrottle(const Frame& f);
  void UpdateBrake(const Frame& f);
  void UpdateJolt(const Frame& f);
  void UpdateRumble(const Frame& f);

  HWInput* input_ = nullptr;
  Sources sources_;
  EffectSlot slots_[kSlots];
  int32_t running_ = 0;
  bool paused_ = false;
  double numerators_[4] = {};
  // Surface flags of this frame and of the rumble last applied.
  int32_t onRumbleStrip_ = 0;
  int32_t onRoughSurface_ = 0;
  int32_t prevOnRumbleStrip_ = 0;
  int32_t prevOnRoughSurface_ = 0;
  int32_t signature_ = 0;      // sum of the four wheels' surface types
  int32_t prevSignature_ = 0;
  Assignment roles_[kRoles];
  int actuatorCount_[kControllers] = {};
  int actuators_[kControllers][kMaxActuators] = {};
  double impulseForce_[3] = {};
  double impulseTorque_[3] = {};
  // The smoothed steering force between frames (unlimited).
  float smoothedSteerForce_ = 0.0f;
  input::HapticDevice* devices_[kControllers] = {};
  bool prepared_[kControllers] = {};
};

ForceFeedback& GetForceFeedback();

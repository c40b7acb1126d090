// ForceFeedback: axis assignment, effect creation and the per-frame effect parameters.
#include "shell/force_feedback.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "player/plrfile.h"
#include "shell/controls.h"
#include "shell/game.h"
#include "shell/hwinput.h"
#include "shell/input_elements.h"

namespace {

using input::HapticEffect;
using input::HapticEffectType;
using Settings = PlayerFile::Controls;

// Profile settings are mostly fractions of this level: they are multiplied by it before they go
// into an effect, so 0.5 becomes 5000.
constexpr int32_t kFull = input::kHapticMaxLevel;   // 10000
// Goes together with a magnitude of 0. As each silent frame carries this same period, the
// threshold test sees no change from one silent frame to the next and sends nothing.
constexpr int32_t kOffPeriod = 1000000;              // a silent wave's period, us
// Lies far from the usual running periods, so with a small threshold the first frame after a pause
// is sent at once: 1000000 against 1 is 999999 apart.
constexpr int32_t kPausedSteerPeriod = 1;
// The longest periods still played, in microseconds. A slower wave is switched off instead:
// 2000000 is one swing in two seconds.
constexpr double kMaxSteerPeriod = 2000000.0;
constexpr double kMaxThrottlePeriod = 1000000.0;
constexpr double kMaxBrakePeriod = 2000000.0;
constexpr double kMaxRumblePeriod = 2000000.0;
constexpr int kDeviceTypePad = 3;
constexpr int kPadStrongAxisOffset = 0;  // a pad's motors are addressed as X and Y
constexpr int kPadWeakAxisOffset = 4;
// Dividing an axis offset by this gives the actuator number, so offsets 0 and 4 are actuators 0
// and 1.
constexpr int32_t kAxisOffsetStep = 4;   // controller-state bytes per axis
// 2 pi x 1,000,000 held as a float: numerator / angular speed (rad/s) = period in us.
constexpr double kPeriodScale = 6283185.5;
constexpr uint32_t kJoltDuration = 150000;
constexpr uint32_t kPadJoltDuration = 300000;
constexpr uint32_t kJoltFadeTime = 100000;
// One three-hundredth: a front wheel speed of 300 gives about 1.0, and 150 gives about 0.5.
constexpr float kPadSpeedScale = 0.0033333334f;
constexpr double kPadSurfaceJolt = 40000.0;
constexpr double kPadEngineIdle = 400.0;
constexpr double kPadEngineScale = 6.896551609;
// Turns the wheel's distance from its target, on a scale of 0 to 1, into effect units. With the
// limit below, the pull stops growing at a distance of 0.25.
constexpr double kMimicScale = 20000.0;
constexpr double kMimicLimit = 5000.0;
// With both front wheels on dry or wet road the sum is 0.2 + 0.4 + 0.4 = 1.0, with one 0.6, and
// with none 0.2.
constexpr double kGripBase = 0.2;
constexpr double kGripPerFrontWheel = 0.4;

// A value made a 32-bit whole number by truncation toward zero. Values beyond the range
// saturate and NaN gives 0, so no conversion can overflow.
int32_t Trunc(double v) {
  // NaN fails both comparisons below and would reach the cast, where converting it is undefined
  // behaviour.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Limited to lo..hi, then truncated.
int32_t LimitTrunc(double v, double lo, double hi) {
  if (std::isnan(v)) return 0;
  return Trunc(std::clamp(v, lo, hi));
}

// A setting scaled to effect units. The product is formed in float, as the setting is
// held, so a profile's 0.35 gives 3500 rather than 3499.99994.
double Scaled(float setting, float factor) { return static_cast<double>(setting * factor); }

// The update threshold of a slot in effect units: the whole part of its setting x 10000,
// so every setting below 1.0 gives 0.
int64_t Threshold(const KeyValueFloat& setting) {
  // A setting of 1.7 gives 10000 and 0.5 gives 0. The product is formed in 64 bits because a
  // saturated whole part times 10000 does not fit in 32.
  return static_cast<int64_t>(Trunc(setting.Get())) * kFull;
}

// trunc(2 pi x 1e6 / setting); 0 (no vibration) for a setting of 0 or NaN.
double PeriodNumerator(float setting) {
  // Zero doubles as the mark for "off", which the update methods test before they divide. A
  // setting of 2 gives 3141592, and at 100 rad/s that is a period of 31415 us, about 32 Hz. A
  // negative setting gives a negative numerator.
  if (setting == 0.0f || std::isnan(setting)) return 0.0;
  return std::trunc(kPeriodScale / static_cast<double>(setting));
}

// The shape is fixed when the effect is created, so a changed setting is heard after the next
// Start. Numbers outside 1 to 4, 0 included, give a sine.
HapticEffectType WaveType(int32_t setting) {
  switch (setting) {
    case 1: return HapticEffectType::kSquare;
    case 2: return HapticEffectType::kTriangle;
    case 3: return HapticEffectType::kSawtoothUp;
    case 4: return HapticEffectType::kSawtoothDown;
    default: return HapticEffectType::kSine;
  }
}

const Settings& FfbSettings() { return GetPlayerFile().controls; }

// Callers mix unsigned periods with signed values. Widening both to 64 bits keeps the subtraction
// from wrapping.
int64_t Distance(int64_t a, int64_t b) { return a > b ? a - b : b - a; }

// A controller that cannot be read counts as having no force feedback, and the null result makes
// Start leave its device entry empty.
input::HapticDevice* OpenControllerDevice(HWInput& hw, int controller) {
  JoystickDevice& j = hw.GetJoystick(controller);
  if (!j.IsReadable()) return nullptr;
  return input::OpenHaptic(j.GetDevice());
}

// This and the next two wrap accessor calls as free functions, which is what the plain function
// pointers in Sources can hold.
bool GamePaused() { return GetGame().IsPaused(); }
void ReadDynManCar(FeltCarValues* out) { GetDynMan().GetFeltCarValues(out); }
bool DynManHasPlayer() { return GetDynMan().HasPlayer(); }

}  // namespace

// This frame's values of the felt car and the player.
struct ForceFeedback::Frame {
  FeltCarValues car;
  bool paused = false;
  // Cleared in Update when the viewed car is the player's own and the player, not the computer, is
  // driving it.
  bool handsOff = true;
  bool mimic = false;
  bool silent = true;      // hands-off without "Mimic Steering": nothing is felt
  bool pad = false;
  // Absolute speed of front wheel 1, or of wheel 0 when wheel 1 is off the ground; 0 when both
  // are, which silences the steering vibration.
  double frontSpeed = 0.0;  // w
  // The faster of the two rear wheels, whether or not they touch the ground.
  double rearSpeed = 0.0;
  double pull = 0.0;        // sideways pull of the rumble strips
  // The grip weight setting times a surface factor between 0.2 and 1.0. UpdateSteering uses it to
  // blend tyre grip into the steering force.
  double gripWeight = 0.0;  // g
};

ForceFeedback::Sources ForceFeedback::DefaultSources() {
  Sources s;
  s.openDevice = OpenControllerDevice;
  s.closeDevice = input::CloseHaptic;
  s.paused = GamePaused;
  s.readCar = ReadDynManCar;
  s.hasPlayer = DynManHasPlayer;
  return s;
}

// Built on the first call and destroyed at program exit, where the destructor still releases
// effects and devices that no Stop has handed back.
ForceFeedback& GetForceFeedback() {
  static ForceFeedback feedback;
  return feedback;
}

ForceFeedback::ForceFeedback() : sources_(DefaultSources()) {}

ForceFeedback::~ForceFeedback() { Release(); }

// --- Start ------------------------------------------------------------------------------

void ForceFeedback::Start() {
  // This exit comes before the release, so a Start without an input manager leaves the present
  // state untouched.
  if (input_ == nullptr) return;
  // A restart of the session starts again without a Stop: the earlier effects go first,
  // so they neither keep playing nor add up with the new ones.
  Release();
  // Devices have to be open before the axes are assigned, because an axis counts only if its
  // device reports an actuator for it.
  for (int c = 0; c < kControllers; ++c) {
    devices_[c] = sources_.openDevice != nullptr ? sources_.openDevice(*input_, c) : nullptr;
    prepared_[c] = false;
  }
  // The order matters: CreateEffects reads the roles and actuator counts that AssignAxes fills in.
  AssignAxes();
  CreateEffects();

  const Settings& s = FfbSettings();
  // Computed once per Start, so new frequency settings take effect at the next one, unlike the
  // slopes and magnitudes that Update reads each frame.
  numerators_[kNumeratorSteer] = PeriodNumerator(s.steerVibeFreqMult.Get());
  numerators_[kNumeratorThrottle] = PeriodNumerator(s.throttleVibeFreqMult.Get());
  numerators_[kNumeratorBrake] = PeriodNumerator(s.brakeVibeFreqMult.Get());
  numerators_[kNumeratorRumble] = PeriodNumerator(s.rumbleStripFreqMult.Get());
  // With the earlier flags cleared, the next contact with a rumble strip counts as a new one and
  // starts the effect.
  onRumbleStrip_ = onRoughSurface_ = prevOnRumbleStrip_ = prevOnRoughSurface_ = 0;
  paused_ = false;
}

// Leaves slots and devices in their empty state, so a second call finds nothing to destroy or
// close. Start, Stop and the destructor all rely on that.
void ForceFeedback::Release() {
  running_ = 0;
  for (EffectSlot& slot : slots_) {
    // Effects are destroyed through their device, so this loop must run before the one that closes
    // the devices.
    if (slot.handle >= 0 && slot.controller >= 0 && devices_[slot.controller] != nullptr) {
      devices_[slot.controller]->DestroyEffect(slot.handle);
    }
    slot = EffectSlot();
  }
  for (int c = 0; c < kControllers; ++c) {
    // Uses the close function set at this moment, so it must match the open function that Start
    // used.
    if (devices_[c] != nullptr && sources_.closeDevice != nullptr) sources_.closeDevice(devices_[c]);
    devices_[c] = nullptr;
    prepared_[c] = false;
  }
}

void ForceFeedback::Stop() { Release(); }

// An offset is usable when it is a multiple of 4 and its actuator number exists: offset 4 needs a
// device with at least two actuators, and offset 6 names no axis.
bool ForceFeedback::IsActuator(int controller, int32_t offset) const {
  if (controller < 0 || controller >= kControllers || devices_[controller] == nullptr) return false;
  if (offset < 0 || offset % kAxisOffsetStep != 0) return false;
  return offset / kAxisOffsetStep < devices_[controller]->GetActuatorCount();
}

void ForceFeedback::AssignAxes() {
  Settings& s = GetPlayerFile().controls;
  // In the order of the Role values, since the loop uses the role as index. The steering axis is
  // found through the "steer left" binding alone.
  const int roleControls[kRoles] = {kControlSteerLeft, kControlAccelerate, kControlBrake};
  Assignment steeringHalf;  // steering's axis half on a force-feedback controller
  for (int role = 0; role < kRoles; ++role) {
    roles_[role] = Assignment();
    const ControlBinding& b = input_->GetBinding(roleControls[role]);
    // A role bound to something other than an axis stays unassigned here, though throttle and
    // brake can still share the steering axis below.
    if (b.kind != kBindingAxis || b.axis == nullptr) continue;
    Assignment found;
    // Both loops stop at the first match through their conditions. The minus half of axis 1 on
    // controller 0, for instance, is found as {0, -1, 4}.
    for (int c = 0; c < kControllers && found.controller < 0; ++c) {
      if (devices_[c] == nullptr) continue;
      for (int a = 0; a < JoystickDevice::kAxes && found.controller < 0; ++a) {
        if (JoystickAxisElementId(c, a, true) == b.axis->id) found = {c, 1, a * kAxisOffsetStep};
        if (JoystickAxisElementId(c, a, false) == b.axis->id) found = {c, -1, a * kAxisOffsetStep};
      }
    }
    // Kept even if this axis has no motor of its own. The pad case below needs only the
    // controller, since a pad's motors do not belong to the stick axis bound to steering.
    if (role == kRoleSteering) steeringHalf = found;
    if (found.controller >= 0 && IsActuator(found.controller, found.offset)) roles_[role] = found;
  }

  // Throttle and brake effects share the steering axis when they have none of their own or
  // the profile asks for it.
  Assignment& steer = roles_[kRoleSteering];
  if (steer.controller >= 0) {
    if (roles_[kRoleThrottle].controller < 0 || s.throttleFxOnSteerAxis.Get() != 0) {
      roles_[kRoleThrottle] = steer;
      // The sharing is written back to the profile, because the pad case below and both jolt
      // methods read this setting, and its brake twin, to tell whether the effects have an axis of
      // their own.
      s.throttleFxOnSteerAxis.Set(1);
    }
    if (roles_[kRoleBrake].controller < 0 || s.brakeFxOnSteerAxis.Get() != 0) {
      roles_[kRoleBrake] = steer;
      s.brakeFxOnSteerAxis.Set(1);
    }
  }

  // A rumble pad: everything on its Y motor, throttle and brake on X when it has one.
  if (s.deviceType.Get() == kDeviceTypePad && steeringHalf.controller >= 0 &&
      IsActuator(steeringHalf.controller, kPadWeakAxisOffset)) {
    // Replaces whatever was found above, the sign included: a pad effect runs with sign 1
    // whichever half the steering is bound to.
    for (Assignment& r : roles_) r = {steeringHalf.controller, 1, kPadWeakAxisOffset};
    if (IsActuator(steeringHalf.controller, kPadStrongAxisOffset)) {
      if (s.throttleFxOnSteerAxis.Get() == 0) roles_[kRoleThrottle].offset = kPadStrongAxisOffset;
      if (s.brakeFxOnSteerAxis.Get() == 0) roles_[kRoleBrake].offset = kPadStrongAxisOffset;
    }
  }

  for (int c = 0; c < kControllers; ++c) {
    actuatorCount_[c] = 0;
    if (devices_[c] == nullptr) continue;
    // The actuator list and the effect's axis arrays hold kMaxActuators entries, so a device that
    // reports more is used only up to that number. A negative count becomes 0.
    actuatorCount_[c] = std::clamp(devices_[c]->GetActuatorCount(), 0, kMaxActuators);
    for (int a = 0; a < actuatorCount_[c]; ++a) actuators_[c][a] = a;
  }
}

// Ignores the sign. Two roles without an axis also compare equal, so the caller must know from
// elsewhere that an effect exists, as UpdateThrottle does from the brake slot's handle.
bool ForceFeedback::SameControllerAndAxis(int roleA, int roleB) const {
  return roles_[roleA].controller == roles_[roleB].controller &&
         roles_[roleA].offset == roles_[roleB].offset;
}

// Builds an endless one-axis effect for a role that must already have a controller. Offset 8
// becomes actuator 2, and a minus half turns the direction round.
HapticEffect ForceFeedback::RoleEffect(HapticEffectType type, int role) const {
  HapticEffect e;
  e.type = type;
  e.duration = input::kHapticInfinite;
  e.axisCount = 1;
  e.axes[0] = roles_[role].offset / kAxisOffsetStep;
  e.directions[0] = roles_[role].sign;
  return e;
}

// The effects level works as a ladder: 1 gives the steering force, 2 adds friction, damper, jolts
// and rumble, 3 adds springs and brake vibration, and 4 adds engine and steering vibration. An
// effect whose settings would keep it silent is not created, so its slot stays inactive and Update
// passes over it.
void ForceFeedback::CreateEffects() {
  Settings& s = GetPlayerFile().controls;
  const int32_t level = GetPlayerFile().controls.effectsLevel.Get();
  const bool steer = roles_[kRoleSteering].controller >= 0;
  const bool throttle = roles_[kRoleThrottle].controller >= 0;
  const bool brake = roles_[kRoleBrake].controller >= 0;
  const bool pad = s.deviceType.Get() == kDeviceTypePad;
  if (level == 0 || s.gain.Get() == 0.0f) return;

  for (int slot = 0; slot < kSlots; ++slot) {
    switch (slot) {
      case kSlotSteering:
        // The steering vibration shares this slot, so an exponent or input maximum of 0 switches
        // it off along with the force.
        if (level >= 1 && s.steerForceExponent.Get() != 0.0f &&
            s.steerForceInputMax.Get() != 0.0f && steer) {
          CreateSlot(slot, roles_[kRoleSteering].controller,
                     RoleEffect(WaveType(s.steerVibeWaveType.Get()), kRoleSteering));
        }
        break;
      case kSlotFriction:
      case kSlotDamper: {
        const bool friction = slot == kSlotFriction;
        const float coefficient = friction ? s.steerFrictionCoefficient.Get()
                                           : s.steerDamperCoefficient.Get();
        const float saturation = friction ? s.steerFrictionSaturation.Get()
                                          : s.steerDamperSaturation.Get();
        if (level >= 2 && coefficient != 0.0f && saturation != 0.0f && steer) {
          HapticEffect e = RoleEffect(
              friction ? HapticEffectType::kFriction : HapticEffectType::kDamper, kRoleSteering);
          input::HapticCondition& k = e.conditions[0];
          // Equal values on both sides make the resistance the same in either direction. They go
          // to the device once, as Update does not touch these slots.
          k.positiveCoefficient = k.negativeCoefficient = Trunc(Scaled(coefficient, kFull));
          k.positiveSaturation = k.negativeSaturation = Trunc(Scaled(saturation, kFull));
          CreateSlot(slot, roles_[kRoleSteering].controller, e);
        }
        break;
      }
      case kSlotSpringFirst:
      case kSlotSpringSecond: {
        const int c = slot - kSlotSpringFirst;
        // Springs go by controller rather than by role, so a controller gets one even if neither
        // steering nor a pedal is bound to it.
        if (level >= 3 && devices_[c] != nullptr && actuatorCount_[c] >= 1) {
          HapticEffect e;
          e.type = HapticEffectType::kSpring;
          e.duration = input::kHapticInfinite;
          e.axisCount = actuatorCount_[c];
          for (int n = 0; n < actuatorCount_[c]; ++n) {
            e.axes[n] = actuators_[c][n];
            // Only the first axis has a direction; the others take part through their own
            // condition entry.
            e.directions[n] = n == 0 ? 1 : 0;
            input::HapticCondition& k = e.conditions[n];
            k.positiveSaturation = Trunc(Scaled(s.springSaturationPos[c][n].Get(), kFull));
            k.positiveCoefficient = Trunc(Scaled(s.springCoefficientPos[c][n].Get(), kFull));
            k.negativeSaturation = Trunc(Scaled(s.springSaturationNeg[c][n].Get(), kFull));
            k.negativeCoefficient = Trunc(Scaled(s.springCoefficientNeg[c][n].Get(), kFull));
          }
          // Axes without an actuator keep no spring settings.
          for (int n = actuatorCount_[c]; n < kMaxActuators; ++n) {
            s.springSaturationPos[c][n].Set(0.0f);
            s.springCoefficientPos[c][n].Set(0.0f);
            s.springSaturationNeg[c][n].Set(0.0f);
            s.springCoefficientNeg[c][n].Set(0.0f);
          }
          CreateSlot(slot, c, e);
        }
        break;
      }
      case kSlotThrottle:
        // With both the base magnitude and the slope at 0 the wave could have no strength, so at
        // least one of them must be set.
        if (level >= 4 && s.throttleVibeFreqMult.Get() != 0.0f &&
            (s.throttleVibeZeroMagnitude.Get() != 0.0f || s.throttleVibeSlope.Get() != 0.0f) &&
            throttle) {
          CreateSlot(slot, roles_[kRoleThrottle].controller,
                     RoleEffect(WaveType(s.throttleVibeWaveType.Get()), kRoleThrottle));
        }
        break;
      case kSlotBrake:
        if (level >= 3 && s.brakeVibeFreqMult.Get() != 0.0f &&
            (s.brakeVibeZeroMagnitude.Get() != 0.0f || s.brakeVibeSlope.Get() != 0.0f) && brake) {
          CreateSlot(slot, roles_[kRoleBrake].controller,
                     RoleEffect(WaveType(s.brakeVibeWaveType.Get()), kRoleBrake));
        }
        break;
      case kSlotJolt:
        // Needs a steering or a brake axis to act on. The magnitude is left open here, since
        // UpdateJolt works it out for each collision.
        if (level >= 2 && s.joltMagnitude.Get() != 0.0f && (steer || brake)) {
          HapticEffect e;
          e.type = HapticEffectType::kConstantForce;
          e.duration = pad ? kPadJoltDuration : kJoltDuration;
          e.hasEnvelope = true;
          e.envelope = {static_cast<uint32_t>(kFull), 0, 0, kJoltFadeTime};
          int controller;
          const Assignment& st = roles_[kRoleSteering];
          const Assignment& br = roles_[kRoleBrake];
          // A pad jolt drives both motors, whatever axes the roles were given.
          if (steer && pad) {
            controller = st.controller;
            e.axisCount = 2;
            e.axes[0] = kPadStrongAxisOffset / kAxisOffsetStep;
            e.axes[1] = kPadWeakAxisOffset / kAxisOffsetStep;
            e.directions[0] = e.directions[1] = 1;
          } else if (steer) {
            controller = st.controller;
            e.axes[0] = st.offset / kAxisOffsetStep;
            e.directions[0] = 1;
            e.axisCount = 1;
            // The brake axis joins as a second direction only when it is a separate axis on the
            // same controller. UpdateJolt tests the same things before it fills in the second
            // direction, so the two conditions must change together.
            if (brake && br.controller == st.controller && s.brakeFxOnSteerAxis.Get() == 0) {
              e.axisCount = 2;
              e.axes[1] = br.offset / kAxisOffsetStep;
              e.directions[1] = 1;
            }
          } else {
            controller = br.controller;
            e.axisCount = 1;
            e.axes[0] = br.offset / kAxisOffsetStep;
            e.directions[0] = 1;
          }
          CreateSlot(slot, controller, e);
        }
        break;
      case kSlotRumble:
        if (level >= 2 && s.rumbleStripMagnitude.Get() != 0.0f && steer) {
          CreateSlot(slot, roles_[kRoleSteering].controller,
                     RoleEffect(WaveType(s.rumbleStripWaveType.Get()), kRoleSteering));
        }
        break;
      default:
        break;
    }
  }
}

// The handle is stored before the effect is started, so Release destroys an effect that could not
// be played as well. A slot whose effect could not be created stays empty with handle -1.
void ForceFeedback::CreateSlot(int slot, int controller, const HapticEffect& effect) {
  EffectSlot& s = slots_[slot];
  s = EffectSlot();
  input::HapticDevice* device = devices_[controller];
  if (device == nullptr) return;
  int handle = device->CreateEffect(effect);
  if (handle < 0) return;
  s.effect = effect;
  s.handle = handle;
  s.controller = controller;
  // The first effect on a controller sets its gain and turns its own centring off; a
  // controller whose centring cannot be turned off holds its effects without playing them,
  // and the next effect tries again.
  if (!prepared_[controller]) {
    device->SetGain(Trunc(Scaled(FfbSettings().gain.Get(), kFull)));
    prepared_[controller] = device->SetAutocentre(false);
  }
  if (!prepared_[controller]) return;
  // The jolt is started by each collision; the others play from now on.
  s.active = slot == kSlotJolt || device->StartEffect(handle, input::kHapticInfinite);
  if (s.active) running_ = 1;
}

// --- Update -----------------------------------------------------------------------------

void ForceFeedback::AddImpulse(const double force[3], const double torque[3]) {
  // Several collisions in one frame add up as vectors, so opposite forces cancel. Update clears
  // the sums at its end.
  for (int i = 0; i < 3; ++i) {
    impulseForce_[i] += force[i];
    impulseTorque_[i] += torque[i];
  }
}

// The slot must hold a handle and a controller, which Update ensures by passing over inactive
// slots. With start set, the effect is also started for one run with the new parameters.
void ForceFeedback::Send(int slot, bool start) {
  EffectSlot& s = slots_[slot];
  input::HapticDevice* device = devices_[s.controller];
  device->UpdateEffect(s.handle, s.effect);
  if (start) device->StartEffect(s.handle, 1);
}

void ForceFeedback::ApplyVibration(int slot, const KeyValueFloat& threshold,
                                   bool paused, int32_t magnitude, int32_t offset,
                                   int32_t period) {
  // The block holds what was last sent, so slow drifts are measured from there and are sent once
  // they add up. With a setting of 1.5 the threshold is 10000 us: from 30000, a period of 38000
  // waits and 41000 is sent. A setting of 0 sends each frame.
  input::HapticPeriodic& block = slots_[slot].effect.periodic;
  // Small changes of period wait, unless the wave falls silent or the game is paused.
  if (threshold.Get() != 0.0f && !paused &&
      Distance(block.period, period) <= Threshold(threshold) &&
      !(magnitude == 0 && block.magnitude != 0)) {
    return;
  }
  block.period = static_cast<uint32_t>(period);
  block.magnitude = magnitude;
  block.offset = offset;
  Send(slot, false);
}

// Acts only when the pause state changes. Several roles often share a controller, hence the list
// of those already told.
void ForceFeedback::UpdatePause(bool paused) {
  if (paused == paused_) return;
  // Each controller that carries a role hears the command once.
  bool told[kControllers] = {};
  for (const Assignment& r : roles_) {
    if (r.controller < 0 || told[r.controller] || devices_[r.controller] == nullptr) continue;
    devices_[r.controller]->SetActuators(!paused);
    told[r.controller] = true;
  }
  paused_ = paused;
}

// Gathers the frame's values first, then lets each active slot turn them into parameters, and
// clears the impulses last because UpdateJolt still needs them. The pause state goes to the
// devices before any effect is sent.
void ForceFeedback::Update() {
  const Settings& s = FfbSettings();
  Frame f;
  f.paused = sources_.paused != nullptr && sources_.paused();
  UpdatePause(f.paused);

  if (sources_.readCar != nullptr) sources_.readCar(&f.car);
  const FeltCarValues& car = f.car;
  if (car.groundContact[1] != 0) {
    f.frontSpeed = std::fabs(static_cast<double>(car.wheelSpeed[1]));
  } else if (car.groundContact[0] != 0) {
    f.frontSpeed = std::fabs(static_cast<double>(car.wheelSpeed[0]));
  }
  f.rearSpeed = std::max(std::fabs(static_cast<double>(car.wheelSpeed[2])),
                         std::fabs(static_cast<double>(car.wheelSpeed[3])));

  const bool hasPlayer = sources_.hasPlayer != nullptr && sources_.hasPlayer();
  // Autopit counts as hands-off too: in the pit lane with that aid on, the player does not steer
  // the car.
  f.handsOff = !(hasPlayer && car.viewedIsPlayer && car.playerComputerControl == 0 &&
                 !(car.playerInPitLane != 0 && GetPlayerFile().drivingAids.autopit.Get() != 0));
  f.mimic = s.mimicSteering.Get() != 0;
  f.silent = f.handsOff && !f.mimic;
  f.pad = s.deviceType.Get() == kDeviceTypePad;

  // Surfaces under the wheels.
  static constexpr double kPullPerWheel[4] = {1.0, -1.0, 0.25, -0.25};
  // Grows only for the front wheels, since they produce the steering force.
  double gripFactor = kGripBase;
  signature_ = 0;
  onRumbleStrip_ = 0;
  onRoughSurface_ = 0;
  for (int w = 0; w < 4; ++w) {
    const int32_t type = car.surface[w];
    if (type == FeltCarValues::kNoSurface) continue;
    // Pads use this sum to notice a change of ground between frames; a wheel on no surface adds
    // nothing.
    signature_ += type;
    if (type == FeltCarValues::kSurfaceDry || type == FeltCarValues::kSurfaceWet) {
      if (w < 2) gripFactor += kGripPerFrontWheel;
    } else if (type == FeltCarValues::kSurfaceDirt || type == FeltCarValues::kSurfaceGravel) {
      onRoughSurface_ = 1;
    } else if (type == FeltCarValues::kSurfaceRumble) {
      onRumbleStrip_ = 1;
      // Left and right wheels pull in opposite senses and rear wheels count a quarter. Wheels 0
      // and 2 on a strip give 1.25; both front wheels cancel out.
      f.pull += kPullPerWheel[w];
    }
  }
  // With mimic steering the strips are still felt, but without the sideways pull.
  if (f.handsOff) {
    f.pull = 0.0;
    if (!f.mimic) onRumbleStrip_ = onRoughSurface_ = 0;
  }
  f.gripWeight = static_cast<double>(s.steerForceGripWeight.Get()) * gripFactor;

  for (int slot = 0; slot < kSlots; ++slot) {
    const EffectSlot& es = slots_[slot];
    if (!es.active || es.handle < 0) continue;
    switch (slot) {
      case kSlotSteering: UpdateSteering(f); break;
      case kSlotThrottle: UpdateThrottle(f); break;
      case kSlotBrake: UpdateBrake(f); break;
      case kSlotJolt: UpdateJolt(f); break;
      case kSlotRumble: UpdateRumble(f); break;
      default: break;  // friction, damper and springs never change after Start
    }
  }

  // Impulses that arrive while hands-off or paused are dropped.
  for (int i = 0; i < 3; ++i) impulseForce_[i] = impulseTorque_[i] = 0.0;
}

// Force and vibration share one wave: the force is its offset, the vibration its magnitude and
// period. Both are worked out first and then sent together, as one update replaces the whole
// block.
void ForceFeedback::UpdateSteering(const Frame& f) {
  const Settings& s = FfbSettings();
  const int32_t level = GetPlayerFile().controls.effectsLevel.Get();
  input::HapticPeriodic& block = slots_[kSlotSteering].effect.periodic;
  const int64_t threshold = Threshold(s.steerUpdateThresh);
  const double inputMax = s.steerForceInputMax.Get();
  const double exponent = s.steerForceExponent.Get();

  // The steering force, carried as the wave's offset.
  int32_t force = 0;
  bool forceChanged = false;
  if (inputMax == 0.0 || exponent == 0.0 || f.silent) {
    force = 0;
  } else if (f.handsOff) {
    // Mimic: pull the wheel towards where the computer steers the car.
    const double steer = f.car.steering;
    // The square root enlarges small steering angles. A steering value of 0.25 has root 0.5 and
    // target 0.75; with the wheel centred at 0.5 the result is -0.25 x 20000 = -5000, just at the
    // limit.
    const double root = std::copysign(std::sqrt(std::fabs(steer)), steer);
    const double target = (root + 1.0) * 0.5;
    const double left = input_->GetControlValue(kControlSteerLeft);
    const double right = input_->GetControlValue(kControlSteerRight);
    // Puts the two controls on one scale: 0 is full left, 0.5 centre and 1 full right.
    const double wheel = left > 0.0 ? (1.0 - left) * 0.5 : right * 0.5 + 0.5;
    force = LimitTrunc((wheel - target) * kMimicScale, -kMimicLimit, kMimicLimit);
    // A negative input maximum reverses the force; in the driven case the division by it does the
    // same.
    if (inputMax < 0.0) force = -force;
    forceChanged = Distance(block.offset, force) > threshold;
  } else {
    const FeltCarValues& car = f.car;
    double grip = 0.0;
    if (car.playerGroundContact[0] != 0) grip += car.playerGrip[0];
    if (car.playerGroundContact[1] != 0) grip += car.playerGrip[1];
    // Blends between 1 and the mean front grip. With grips 0.8 and 0.6 and a weight of 0.5, k is
    // 0.5 + 0.7 x 0.5 = 0.85. A wheel off the ground adds no grip but still counts in the mean.
    // The factor scales both the input and the output of the curve below.
    const double k = (1.0 - f.gripWeight) + grip * 0.5 * f.gripWeight;
    const double x = car.playerSteeringTorque / inputMax * k;
    // The curve works on the absolute value, because a negative base with a fractional exponent
    // gives NaN. The sign comes back afterwards, reversed, so the force opposes the sign of x.
    const double v = std::fabs(x);
    double y;
    if (exponent == 0.5) {
      y = std::sqrt(v);
    } else if (exponent == 2.0) {
      y = v * v;
    } else {
      y = std::pow(v, exponent);
    }
    if (x > 0.0) y = -y;
    const double weight = s.steerForceAverageWeight.Get();
    // A running average with the last frame: a weight of 0.3, a new value of -0.5 and an old one
    // of 0 give -0.15, sent as about -1500. A weight of 1 turns the smoothing off.
    const double smoothed = weight * (static_cast<double>(s.steerForceOutputMax.Get()) * k * y) +
                            (1.0 - weight) * static_cast<double>(smoothedSteerForce_);
    // Kept unlimited for the next frame; a value that no float holds stays at the limit.
    smoothedSteerForce_ =
        std::isnan(smoothed) ? 0.0f : static_cast<float>(std::clamp<double>(smoothed, -FLT_MAX, FLT_MAX));
    force = LimitTrunc(std::clamp(smoothed, -1.0, 1.0) * kFull, -kFull, kFull);
    forceChanged = Distance(block.offset, force) > threshold;
  }

  // The steering vibration, by the front wheel speed.
  int32_t magnitude = 0;
  int32_t period = kOffPeriod;
  const double w = f.frontSpeed;
  if (w != 0.0 && s.steerVibeFreqMult.Get() != 0.0f && level >= 4 && !f.silent &&
      numerators_[kNumeratorSteer] != 0.0) {
    // With a numerator of 6283185, a speed of 100 gives 62831 us, about 16 Hz. A speed of 2 gives
    // 3141592 us, beyond the limit, so the wave stays silent.
    const double p = std::trunc(numerators_[kNumeratorSteer] / w);
    if (p > 0.0 && p <= kMaxSteerPeriod) {
      period = static_cast<int32_t>(p);
      // The slope is already in effect units per unit of speed, while the base is a fraction. A
      // slope of 20 at speed 100 with a base of 0.1 gives 2000 + 1000 = 3000.
      magnitude = LimitTrunc(static_cast<double>(s.steerVibeSlope.Get()) * w +
                                 Scaled(s.steerVibeZeroMagnitude.Get(), kFull),
                             0.0, kFull);
    }
  }

  // A change in either the force or the vibration sends both. The same threshold serves for the
  // period in microseconds and the force in effect units.
  const bool update = Distance(block.period, period) > threshold ||
                      (magnitude == 0 && block.magnitude != 0) || forceChanged ||
                      s.steerUpdateThresh.Get() == 0.0f;
  if (!update && !f.paused) return;
  // During a pause the silent block is sent each frame, whatever the threshold says.
  if (f.paused) {
    block.magnitude = 0;
    block.offset = 0;
    block.period = kPausedSteerPeriod;
  } else {
    block.magnitude = magnitude;
    block.offset = force;
    block.period = static_cast<uint32_t>(period);
  }
  Send(kSlotSteering, false);
}

void ForceFeedback::UpdateThrottle(const Frame& f) {
  const Settings& s = FfbSettings();
  const double e = f.car.engineSpeed;
  // When both effects use one axis, the engine gives way while the brake is applied and the rear
  // wheels turn. At a standstill the engine is felt even with the pedal down.
  const bool brakeMasks = slots_[kSlotBrake].handle >= 0 &&
                          SameControllerAndAxis(kRoleThrottle, kRoleBrake) &&
                          f.car.brake != 0.0f && f.rearSpeed != 0.0;

  // Off: silent wave with no offset.
  int32_t magnitude = 0;
  int32_t offset = 0;
  int32_t period = kOffPeriod;
  if (!(e <= 0.0 || std::isnan(e) || f.paused || f.silent || brakeMasks)) {
    if (f.pad) {
      // A pad's engine rumble: the offset grows with the engine speed above idle.
      const int32_t p = LimitTrunc((e - kPadEngineIdle) * kPadEngineScale, 0.0, INT32_MAX);
      period = p;
      offset = LimitTrunc(Scaled(static_cast<float>(p), s.throttleVibeZeroMagnitude.Get()),
                          -kFull, kFull);
    } else {
      const double numerator = numerators_[kNumeratorThrottle];
      // The absolute value lets a negative frequency setting work like a positive one. With a
      // numerator of 6283185, an engine speed of 600 gives 10471 us.
      const double p = std::fabs(std::trunc(numerator / e));
      if (numerator != 0.0 && p != 0.0 && p <= kMaxThrottlePeriod) {
        period = static_cast<int32_t>(p);
        magnitude = LimitTrunc(static_cast<double>(static_cast<float>(e) * s.throttleVibeSlope.Get()) +
                                   Scaled(s.throttleVibeZeroMagnitude.Get(), kFull),
                               0.0, kFull);
      }
    }
  }

  ApplyVibration(kSlotThrottle, s.throttleVibeUpdateThresh, f.paused, magnitude, offset, period);
}

void ForceFeedback::UpdateBrake(const Frame& f) {
  const Settings& s = FfbSettings();
  const float b = f.car.brake;
  const double r = f.rearSpeed;

  int32_t magnitude = 0;
  int32_t period = kOffPeriod;
  const double numerator = numerators_[kNumeratorBrake];
  if (!(b <= 0.0f || std::isnan(b) || r == 0.0 || f.paused || f.silent) && numerator != 0.0) {
    const double p = std::fabs(std::trunc(numerator / r));
    if (p != 0.0 && p <= kMaxBrakePeriod) {
      period = static_cast<int32_t>(p);
      // Unlike the throttle slope, this one is a fraction for a full pedal and is scaled together
      // with the base. A pedal at 0.5, a slope of 0.6 and a base of 0.1 give 0.4, about 4000.
      magnitude = LimitTrunc(Scaled(b * s.brakeVibeSlope.Get() + s.brakeVibeZeroMagnitude.Get(),
                                    kFull),
                             0.0, kFull);
    }
  }

  ApplyVibration(kSlotBrake, s.brakeVibeUpdateThresh, f.paused, magnitude, 0, period);
}

// Works on the impulses gathered since the last Update; without a force nothing is sent, and a
// torque alone does not count.
void ForceFeedback::UpdateJolt(const Frame& f) {
  if (f.handsOff || f.paused) return;
  const Settings& s = FfbSettings();
  EffectSlot& slot = slots_[kSlotJolt];
  const bool steer = roles_[kRoleSteering].controller >= 0;

  // On a pad, every change of the ground under the wheels is felt as a knock.
  if (f.pad) {
    // A previous sum of 0, as when no wheel was on a surface, gives no knock, so landing after a
    // jump is left to the collision forces.
    if (signature_ != prevSignature_ && prevSignature_ != 0) {
      // At a speed of 150 this adds about 0.5 x 40000 = 20000, which a jolt setting of 1.0 turns
      // into a magnitude of about 2000 below.
      impulseForce_[0] += f.frontSpeed * static_cast<double>(kPadSpeedScale) * kPadSurfaceJolt;
    }
    prevSignature_ = signature_;
  }
  if (impulseForce_[0] == 0.0 && impulseForce_[1] == 0.0 && impulseForce_[2] == 0.0) return;

  HapticEffect& e = slot.effect;
  // The effect keeps the directions of the last jolt, so they are cleared before new ones are set.
  for (int32_t& d : e.directions) d = 0;
  if (f.pad && steer) {
    e.directions[0] = e.directions[1] = 1;
  } else if (roles_[kRoleSteering].controller >= 0 &&
             roles_[kRoleSteering].controller == roles_[kRoleBrake].controller &&
             s.brakeFxOnSteerAxis.Get() == 0) {
    if (f.car.hasOrientation) {
      // The force along the car's own first and third axes.
      const double(&m)[3][3] = f.car.orientation;
      double a = 0.0;
      double c = 0.0;
      for (int i = 0; i < 3; ++i) {
        // Multiplying by the matrix columns turns the world force into the car's frame. The
        // results are relative strengths along the two axes, and the jolt's level is set
        // separately below.
        a += m[i][0] * impulseForce_[i];
        c += m[i][2] * impulseForce_[i];
      }
      e.directions[0] = Trunc(a);
      e.directions[1] = Trunc(-c);
    } else {
      e.directions[0] = 1;
    }
  } else {
    e.directions[0] = 1;
  }
  // The length is the same in world and car coordinates, so the unturned force serves here.
  const double force = std::sqrt(impulseForce_[0] * impulseForce_[0] +
                                 impulseForce_[1] * impulseForce_[1] +
                                 impulseForce_[2] * impulseForce_[2]);
  e.constantMagnitude =
      LimitTrunc(force * static_cast<double>(s.joltMagnitude.Get()) * 0.1, -kFull, kFull);
  Send(kSlotJolt, true);
}

// Unlike the other waves, this one is started and stopped as the wheels reach and leave the
// strips, guided by the flags of the last applied rumble.
void ForceFeedback::UpdateRumble(const Frame& f) {
  const Settings& s = FfbSettings();
  EffectSlot& slot = slots_[kSlotRumble];
  input::HapticPeriodic& block = slot.effect.periodic;
  const double w = f.frontSpeed;
  const bool wanted = w != 0.0 && (onRumbleStrip_ != 0 || (f.pad && onRoughSurface_ != 0)) &&
                      !f.silent;

  if (!wanted) {
    // True only on the frame that leaves the surface, so the device gets a single stop. Off a pad,
    // rough ground plays no part.
    const bool stop = f.pad ? (onRumbleStrip_ == 0 && onRoughSurface_ == 0 &&
                               (prevOnRumbleStrip_ != 0 || prevOnRoughSurface_ != 0))
                            : (onRumbleStrip_ == 0 && prevOnRumbleStrip_ != 0);
    if (stop) {
      onRumbleStrip_ = onRoughSurface_ = prevOnRumbleStrip_ = prevOnRoughSurface_ = 0;
      devices_[slot.controller]->StopEffect(slot.handle);
    }
    return;
  }

  const double numerator = numerators_[kNumeratorRumble];
  const float magnitudeSetting = s.rumbleStripMagnitude.Get();
  int32_t magnitude = 0;
  int32_t offset = 0;
  int32_t period = kOffPeriod;
  if (f.pad) {
    const float u = static_cast<float>(w) * kPadSpeedScale;
    if (onRumbleStrip_ != 0) {
      // At a speed of 150, u is about 0.5: the period becomes about 5000 us and, with a magnitude
      // setting of 0.6, the offset about 3000.
      period = LimitTrunc(Scaled(u, kFull), 0.0, INT32_MAX);
      offset = LimitTrunc(Scaled(magnitudeSetting * u, kFull), -kFull, kFull);
    } else if (numerator != 0.0) {
      // Rough ground only: a slower, weaker wave.
      const double rough = Scaled(magnitudeSetting * u, 8000.0f);
      // With the setting at 0.6 and u at 0.5 the offset is about 2400 and the magnitude about
      // 1800. The period is twice what the numerator gives for this speed.
      offset = LimitTrunc(rough, -kFull, kFull);
      magnitude = LimitTrunc(rough * 0.75, INT32_MIN, INT32_MAX);
      period = LimitTrunc(std::trunc(2.0 * numerator / w), 0.0, INT32_MAX);
    }
  } else {
    const double p = std::trunc(numerator / w);
    // A rumble setting of 0 gives no usable period: no rumble, as for one too slow.
    if (numerator != 0.0 && p <= kMaxRumblePeriod) {
      period = LimitTrunc(p, 0.0, kMaxRumblePeriod);
      magnitude = LimitTrunc(Scaled(magnitudeSetting, kFull), 0.0, kFull);
      // The pull is scaled by the magnitude last applied, not the one just computed, so it follows
      // one update behind. A last magnitude of 8000, a factor of 0.5 and a pull of 1.25 give 5000.
      offset = LimitTrunc(static_cast<double>(block.magnitude) *
                              static_cast<double>(s.rumbleStripPullFactor.Get()) * f.pull,
                          -kFull, kFull);
    }
  }

  if (prevOnRumbleStrip_ == 0 && prevOnRoughSurface_ == 0) {
    // The rumble starts with the parameters last applied; the new ones follow next frame.
    Send(kSlotRumble, true);
  } else if (f.paused) {
    block.magnitude = 0;
    block.offset = 0;
    block.period = kOffPeriod;
    Send(kSlotRumble, false);
  } else if (s.rumbleStripUpdateThresh.Get() == 0.0f ||
             Distance(block.period, period) > Threshold(s.rumbleStripUpdateThresh) ||
             (magnitude == 0 && block.magnitude != 0)) {
    block.magnitude = magnitude;
    block.offset = offset;
    block.period = static_cast<uint32_t>(period);
    Send(kSlotRumble, false);
  }
  // Reached only while rumble is wanted, and also when the threshold held the new values back: the
  // flags record that the effect is playing, not what was sent.
  prevOnRumbleStrip_ = onRumbleStrip_;
  prevOnRoughSurface_ = onRoughSurface_;
}

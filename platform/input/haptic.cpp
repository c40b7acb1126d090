// Force-feedback devices: the game's effect units mapped onto SDL haptic effects, the SDL
// device, and the recording fake.
#include "platform/input/haptic.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/input/joystick_native.h"

namespace input {

// Turns effects written in the game's units into SDL haptic effects and plays them through a
// device object. ToSdlEffect is the centre: it picks what the hardware can play from the supported
// feature bits and scales values with the small unit converters. The SDL device runs it on create
// and update, while the fake runs it on create only to decide whether to accept an effect. Both
// devices hand out integer handles that later calls must pass back. The SDL device also remembers
// which effects run forever, because hardware with neither pause nor gain must have them stopped
// and run again around a pause.
bool IsPeriodic(HapticEffectType type) {
  switch (type) {
    case HapticEffectType::kSine:
    case HapticEffectType::kSquare:
    case HapticEffectType::kTriangle:
    case HapticEffectType::kSawtoothUp:
    case HapticEffectType::kSawtoothDown:
      return true;
    default:
      return false;
  }
}

bool IsCondition(HapticEffectType type) {
  return type == HapticEffectType::kSpring || type == HapticEffectType::kDamper ||
         type == HapticEffectType::kFriction;
}

// --- Units ---------------------------------------------------------------------------------

int16_t ToSdlSigned(int64_t value) {
  int64_t v = std::clamp<int64_t>(value, -kHapticMaxLevel, kHapticMaxLevel);
  return static_cast<int16_t>(v * 32767 / kHapticMaxLevel);
}

// Negative input becomes 0 rather than wrapping to a large strength; 2500 gives 16383.
uint16_t ToSdlUnsigned(int64_t value) {
  int64_t v = std::clamp<int64_t>(value, 0, kHapticMaxLevel);
  return static_cast<uint16_t>(v * 65535 / kHapticMaxLevel);
}

// Uses the same 32767 top as ToSdlSigned, so an envelope level and a magnitude of equal game value
// come out equal.
uint16_t ToSdlLevel(int64_t value) {
  int64_t v = std::clamp<int64_t>(value, 0, kHapticMaxLevel);
  return static_cast<uint16_t>(v * 32767 / kHapticMaxLevel);
}

uint32_t ToSdlLength(uint32_t microseconds) {
  // Must be tested before the division, which would turn forever into a finite length.
  if (microseconds == kHapticInfinite) return SDL_HAPTIC_INFINITY;
  // Rounds to the nearest millisecond: 1499 gives 1 and 1500 gives 2. Anything below 500 gives a
  // length of 0.
  return (microseconds + 500u) / 1000u;
}

uint16_t ToSdlPeriod(uint32_t microseconds) {
  // The sum is 64-bit so that the largest period cannot wrap when the rounding term is added.
  // 16667 gives 17; 0 is raised to 1 and long periods stop at 65535, the limit of the 16-bit
  // field.
  uint32_t ms = (static_cast<uint64_t>(microseconds) + 500u) / 1000u;
  return static_cast<uint16_t>(std::clamp<uint32_t>(ms, 1u, 65535u));
}

// Truncates to whole percent, so 7550 gives 75 and anything under 100 gives 0.
int ToSdlGain(int32_t gain) { return std::clamp(gain, 0, kHapticMaxLevel) / 100; }

int HapticActuatorCount(uint32_t supported, int sdlAxes) {
  const uint32_t forces = SDL_HAPTIC_CONSTANT | SDL_HAPTIC_SINE | SDL_HAPTIC_TRIANGLE |
                          SDL_HAPTIC_SAWTOOTHUP | SDL_HAPTIC_SAWTOOTHDOWN | SDL_HAPTIC_SPRING |
                          SDL_HAPTIC_DAMPER | SDL_HAPTIC_FRICTION;
  // A device without directional forces ignores sdlAxes: it has two axes when it has rumble
  // motors, otherwise none. The clamp below also turns a negative axis count, SDL's error result,
  // into 0.
  if ((supported & forces) == 0) return (supported & SDL_HAPTIC_LEFTRIGHT) != 0 ? 2 : 0;
  // SDL's directions and conditions hold three axes.
  return std::clamp(sdlAxes, 0, 3);
}

namespace {

constexpr int kSdlAxes = 3;

uint16_t SdlWave(HapticEffectType type) {
  switch (type) {
    case HapticEffectType::kTriangle: return SDL_HAPTIC_TRIANGLE;
    case HapticEffectType::kSawtoothUp: return SDL_HAPTIC_SAWTOOTHUP;
    case HapticEffectType::kSawtoothDown: return SDL_HAPTIC_SAWTOOTHDOWN;
    // SDL has no square wave; a sine of the same period is the square's fundamental.
    default: return SDL_HAPTIC_SINE;
  }
}

// Friction is the default, so callers check IsCondition first; any other type would also come out
// as friction.
uint16_t SdlCondition(HapticEffectType type) {
  switch (type) {
    case HapticEffectType::kSpring: return SDL_HAPTIC_SPRING;
    case HapticEffectType::kDamper: return SDL_HAPTIC_DAMPER;
    default: return SDL_HAPTIC_FRICTION;
  }
}

// One-axis effects carry the sign of their direction in their values (the device gets a
// plain direction along the axis); effects over several axes keep their direction vector.
int32_t FoldedSign(const HapticEffect& e) {
  return e.axisCount == 1 && e.directions[0] < 0 ? -1 : 1;
}

SDL_HapticDirection SdlDirection(const HapticEffect& e) {
  SDL_HapticDirection d;
  std::memset(&d, 0, sizeof(d));
  d.type = SDL_HAPTIC_CARTESIAN;
  int n = std::clamp(e.axisCount, 0, kHapticMaxAxes);
  if (n == 1) {
    // Stays positive even for a negative direction, since FoldedSign already puts the sign in the
    // level; using it here too would cancel the reversal.
    if (e.axes[0] >= 0 && e.axes[0] < kSdlAxes) d.dir[e.axes[0]] = 1;
    return d;
  }
  for (int i = 0; i < n; ++i) {
    // Axes SDL has no slot for are dropped, which also keeps the write inside d.dir.
    if (e.axes[i] < 0 || e.axes[i] >= kSdlAxes) continue;
    // Entries naming the same axis add up, in 64 bits and then clamped so the sum cannot overflow.
    // Axes {0, 1} with directions {6000, -8000} give the vector (6000, -8000, 0).
    int64_t sum = static_cast<int64_t>(d.dir[e.axes[i]]) + e.directions[i];
    d.dir[e.axes[i]] = static_cast<Sint32>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
  }
  return d;
}

void SetEnvelope(const HapticEffect& e, Uint16* attackLength, Uint16* attackLevel,
                 Uint16* fadeLength, Uint16* fadeLevel) {
  // Leaves the outputs untouched, so the caller must have zeroed them; ToSdlEffect does this with
  // its memset.
  if (!e.hasEnvelope) return;
  auto ms16 = [](uint32_t us) {
    // SDL keeps envelope times in 16 bits. 70 seconds is 70000 ms and is capped at 65535; a bare
    // cast would wrap it to 4464.
    return static_cast<Uint16>(std::min<uint32_t>(ToSdlLength(us), 65535u));
  };
  *attackLength = ms16(e.envelope.attackTime);
  *attackLevel = ToSdlLevel(e.envelope.attackLevel);
  *fadeLength = ms16(e.envelope.fadeTime);
  *fadeLevel = ToSdlLevel(e.envelope.fadeLevel);
}

// The strength a pad motor plays for an effect: the wave's reach from zero, or the force.
uint16_t RumbleStrength(const HapticEffect& e) {
  int64_t level = 0;
  if (IsPeriodic(e.type)) {
    // Widened before std::abs so the most negative 32-bit value has a valid absolute value. Offset
    // 2000 with magnitude -5000 reaches 7000, which becomes 45874; a reach over 10000 is clamped.
    level = std::abs(static_cast<int64_t>(e.periodic.offset)) +
            std::abs(static_cast<int64_t>(e.periodic.magnitude));
  } else if (e.type == HapticEffectType::kConstantForce) {
    level = std::abs(static_cast<int64_t>(e.constantMagnitude));
  }
  return ToSdlUnsigned(level);
}

void FillRumble(const HapticEffect& e, SDL_HapticEffect* out) {
  out->type = SDL_HAPTIC_LEFTRIGHT;
  out->leftright.length = ToSdlLength(e.duration);
  uint16_t strength = RumbleStrength(e);
  int n = std::clamp(e.axisCount, 0, kHapticMaxAxes);
  for (int i = 0; i < n; ++i) {
    // A single axis plays even with direction 0. With axes {0, 1} and directions {0, 1}, only the
    // small motor runs.
    if (n > 1 && e.directions[i] == 0) continue;  // an axis the direction leaves out
    if (e.axes[i] == 0) out->leftright.large_magnitude = strength;
    if (e.axes[i] == 1) out->leftright.small_magnitude = strength;
  }
}

// The level is a parameter because a periodic effect falling back to constant force passes its
// offset instead of constantMagnitude.
void FillConstant(const HapticEffect& e, int32_t level, SDL_HapticEffect* out) {
  SDL_HapticConstant& c = out->constant;
  c.type = SDL_HAPTIC_CONSTANT;
  c.direction = SdlDirection(e);
  c.length = ToSdlLength(e.duration);
  c.level = ToSdlSigned(static_cast<int64_t>(level) * FoldedSign(e));
  SetEnvelope(e, &c.attack_length, &c.attack_level, &c.fade_length, &c.fade_level);
}

}  // namespace

// Conditions are settled first and have no substitute. Waves and constant forces try their own
// kind, then constant force, then rumble, so the order of the blocks is the order of preference.
bool ToSdlEffect(const HapticEffect& e, uint32_t supported, SDL_HapticEffect* out) {
  // Zeroing the whole union gives unused axes, a missing envelope and an idle motor their zero
  // values.
  std::memset(out, 0, sizeof(*out));
  if (IsCondition(e.type)) {
    uint16_t type = SdlCondition(e.type);
    if ((supported & type) == 0) return false;
    SDL_HapticCondition& c = out->condition;
    c.type = type;
    c.direction = SdlDirection(e);
    c.length = ToSdlLength(e.duration);
    int n = std::clamp(e.axisCount, 0, kHapticMaxAxes);
    for (int i = 0; i < n; ++i) {
      // The effect's arrays are indexed by i, SDL's by actuator axis. With axes {2}, conditions[0]
      // fills slot 2 and slots 0 and 1 stay zero.
      int a = e.axes[i];
      if (a < 0 || a >= kSdlAxes) continue;
      const HapticCondition& k = e.conditions[i];
      c.right_sat[a] = ToSdlUnsigned(k.positiveSaturation);
      c.left_sat[a] = ToSdlUnsigned(k.negativeSaturation);
      c.right_coeff[a] = ToSdlSigned(k.positiveCoefficient);
      c.left_coeff[a] = ToSdlSigned(k.negativeCoefficient);
      c.deadband[a] = ToSdlUnsigned(k.deadBand);
      c.center[a] = ToSdlSigned(k.offset);
    }
    return true;
  }
  if (IsPeriodic(e.type)) {
    // The wanted wave comes first, then the substitutes in order. A square on a device offering
    // only triangle fails on sine twice and then takes the triangle; the duplicate entry costs one
    // extra test.
    const uint16_t waves[] = {SdlWave(e.type), SDL_HAPTIC_SINE, SDL_HAPTIC_TRIANGLE,
                              SDL_HAPTIC_SAWTOOTHUP, SDL_HAPTIC_SAWTOOTHDOWN};
    for (uint16_t wave : waves) {
      if ((supported & wave) == 0) continue;
      SDL_HapticPeriodic& p = out->periodic;
      // Applied to both magnitude and offset, so a reversed direction mirrors the whole wave
      // around zero instead of only moving its centre.
      int32_t sign = FoldedSign(e);
      p.type = wave;
      p.direction = SdlDirection(e);
      p.length = ToSdlLength(e.duration);
      p.period = ToSdlPeriod(e.periodic.period);
      p.magnitude = ToSdlSigned(static_cast<int64_t>(e.periodic.magnitude) * sign);
      p.offset = ToSdlSigned(static_cast<int64_t>(e.periodic.offset) * sign);
      // The modulo comes before the narrowing: 70000 becomes 34000, the same angle, whereas a bare
      // 16-bit cast would give 4464.
      p.phase = static_cast<Uint16>(e.periodic.phase % 36000u);
      SetEnvelope(e, &p.attack_length, &p.attack_level, &p.fade_length, &p.fade_level);
      return true;
    }
    // A wheel that offers only a constant force feels the wave's offset (the steering
    // force); the vibration on top of it is lost.
    if ((supported & SDL_HAPTIC_CONSTANT) != 0) {
      FillConstant(e, e.periodic.offset, out);
      return true;
    }
  } else if (e.type == HapticEffectType::kConstantForce) {
    if ((supported & SDL_HAPTIC_CONSTANT) != 0) {
      FillConstant(e, e.constantMagnitude, out);
      return true;
    }
  }
  if ((supported & SDL_HAPTIC_LEFTRIGHT) != 0) {
    FillRumble(e, out);
    return true;
  }
  return false;
}

// --- SDL device ----------------------------------------------------------------------------

namespace {

// Owns the open SDL handle and one reference on SDL's haptic subsystem, both taken in OpenHaptic.
class SdlHapticDevice : public HapticDevice {
 public:
  explicit SdlHapticDevice(SDL_Haptic* haptic)
      : haptic_(haptic),
        supported_(SDL_HapticQuery(haptic)),
        actuators_(HapticActuatorCount(supported_, SDL_HapticNumAxes(haptic))) {}
  ~SdlHapticDevice() override {
    // The device is closed while the subsystem is still up, then the reference from OpenHaptic is
    // given back.
    SDL_HapticClose(haptic_);
    SDL_QuitSubSystem(SDL_INIT_HAPTIC);
  }

  int GetActuatorCount() const override { return actuators_; }

  int CreateEffect(const HapticEffect& effect) override {
    SDL_HapticEffect sdl;
    if (!ToSdlEffect(effect, supported_, &sdl)) return -1;
    int id = SDL_HapticNewEffect(haptic_, &sdl);
    return id < 0 ? -1 : id;
  }

  // An effect that cannot be mapped is refused before SDL is called, so the device keeps its old
  // parameters. SDL cannot change the type of an existing effect; since supported_ is fixed, an
  // effect that keeps its type maps to the same SDL type as when it was created.
  bool UpdateEffect(int handle, const HapticEffect& effect) override {
    SDL_HapticEffect sdl;
    if (!ToSdlEffect(effect, supported_, &sdl)) return false;
    return SDL_HapticUpdateEffect(haptic_, handle, &sdl) == 0;
  }

  bool StartEffect(int handle, uint32_t iterations) override {
    uint32_t n = iterations == kHapticInfinite ? SDL_HAPTIC_INFINITY : iterations;
    // Recorded before the early return below, so an endless effect started during a stop-style
    // pause is begun by SetActuators(true). It is recorded while forces are on too, since a later
    // pause needs the list.
    if (iterations == kHapticInfinite) Remember(handle, n);
    if (!actuatorsOn_ && mode_ == PauseMode::kStop) return true;  // played when resumed
    return SDL_HapticRunEffect(haptic_, handle, n) == 0;
  }

  bool StopEffect(int handle) override {
    // Forgetting comes first so that a resume cannot bring back an effect stopped during a pause.
    Forget(handle);
    return SDL_HapticStopEffect(haptic_, handle) == 0;
  }

  void DestroyEffect(int handle) override {
    // Without this, a later pause or resume would use a destroyed handle.
    Forget(handle);
    SDL_HapticDestroyEffect(haptic_, handle);
  }

  bool SetGain(int32_t gain) override {
    // Stored even when it is not sent, because resuming in gain mode restores the strength from
    // gain_.
    gain_ = gain;
    if ((supported_ & SDL_HAPTIC_GAIN) == 0) return true;
    // Sending the gain now would bring the forces back in the middle of a pause.
    if (!actuatorsOn_ && mode_ == PauseMode::kGain) return true;  // applied when resumed
    return SDL_HapticSetGain(haptic_, ToSdlGain(gain)) == 0;
  }

  bool SetAutocentre(bool on) override {
    if ((supported_ & SDL_HAPTIC_AUTOCENTER) == 0) return true;
    return SDL_HapticSetAutocenter(haptic_, on ? 100 : 0) == 0;
  }

  // SDL cannot pause effects on Linux: the device pauses when it can, else turns its gain
  // to 0, else stops the effects that run forever and runs them again on resume.
  void SetActuators(bool on) override {
    // A repeated request does nothing; otherwise a second resume in stop mode would run the
    // remembered effects again.
    if (on == actuatorsOn_) return;
    actuatorsOn_ = on;
    if (!on) {
      // Chosen only when switching off, so switching on undoes the same method.
      mode_ = (supported_ & SDL_HAPTIC_PAUSE) != 0  ? PauseMode::kPause
              : (supported_ & SDL_HAPTIC_GAIN) != 0 ? PauseMode::kGain
                                                    : PauseMode::kStop;
    }
    switch (mode_) {
      case PauseMode::kPause:
        if (on) {
          SDL_HapticUnpause(haptic_);
        } else {
          SDL_HapticPause(haptic_);
        }
        break;
      case PauseMode::kGain:
        SDL_HapticSetGain(haptic_, on ? ToSdlGain(gain_) : 0);
        break;
      case PauseMode::kStop:
        // Calls SDL directly rather than StopEffect, which would erase from running_ during the
        // loop and lose the list needed for resuming.
        for (const Running& r : running_) {
          if (on) {
            SDL_HapticRunEffect(haptic_, r.handle, r.iterations);
          } else {
            SDL_HapticStopEffect(haptic_, r.handle);
          }
        }
        break;
    }
  }

 private:
  enum class PauseMode { kPause, kGain, kStop };
  struct Running {
    int handle;
    uint32_t iterations;
  };

  void Remember(int handle, uint32_t iterations) {
    // Keeps one entry per handle, so a restarted effect is not run twice on resume.
    Forget(handle);
    running_.push_back(Running{handle, iterations});
  }
  void Forget(int handle) {
    running_.erase(std::remove_if(running_.begin(), running_.end(),
                                  [handle](const Running& r) { return r.handle == handle; }),
                   running_.end());
  }

  SDL_Haptic* haptic_;
  // Must stay declared before actuators_, whose initialiser reads it; members are initialised in
  // declaration order.
  uint32_t supported_;
  int actuators_;
  int32_t gain_ = kHapticMaxLevel;
  bool actuatorsOn_ = true;
  // The starting value is not acted on: mode_ is read only while forces are off or being switched,
  // and switching off sets it first.
  PauseMode mode_ = PauseMode::kGain;
  std::vector<Running> running_;  // effects started to run forever
};

}  // namespace

// The caller owns the result and releases it with CloseHaptic.
HapticDevice* OpenHaptic(const Joystick* joystick) {
  SDL_Joystick* sdl = NativeJoystick(joystick);
  if (sdl == nullptr) return nullptr;
  if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) return nullptr;
  // Compared with SDL_TRUE because SDL_JoystickIsHaptic can also return a negative error, which a
  // plain truth test would accept.
  SDL_Haptic* haptic = SDL_JoystickIsHaptic(sdl) == SDL_TRUE ? SDL_HapticOpenFromJoystick(sdl)
                                                             : nullptr;
  if (haptic == nullptr) {
    // Balances the successful init above, since no device object exists to do it.
    SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    return nullptr;
  }
  return new SdlHapticDevice(haptic);
}

void CloseHaptic(HapticDevice* device) { delete device; }

// --- Fake ----------------------------------------------------------------------------------

const uint32_t FakeHapticDevice::kWheelFeatures =
    SDL_HAPTIC_CONSTANT | SDL_HAPTIC_SINE | SDL_HAPTIC_TRIANGLE | SDL_HAPTIC_SAWTOOTHUP |
    SDL_HAPTIC_SAWTOOTHDOWN | SDL_HAPTIC_SPRING | SDL_HAPTIC_DAMPER | SDL_HAPTIC_FRICTION |
    SDL_HAPTIC_GAIN | SDL_HAPTIC_AUTOCENTER;
const uint32_t FakeHapticDevice::kRumbleFeatures = SDL_HAPTIC_LEFTRIGHT;

FakeHapticDevice::FakeHapticDevice(int actuators, uint32_t supported)
    : actuators_(std::clamp(actuators, 0, kHapticMaxAxes)), supported_(supported) {}

// Handles are indexes into effects. Destroyed entries stay in place, so a handle is not reused and
// a stale one is rejected here.
bool FakeHapticDevice::Alive(int handle) const {
  return handle >= 0 && handle < static_cast<int>(effects.size()) && effects[handle].alive;
}

int FakeHapticDevice::CreateEffect(const HapticEffect& effect) {
  SDL_HapticEffect sdl;
  // Only the yes or no matters and the mapped effect is discarded. A refused effect gets no handle
  // and no recorded call.
  if (!ToSdlEffect(effect, supported_, &sdl)) return -1;
  int handle = static_cast<int>(effects.size());
  effects.push_back(Effect{effect, true, false});
  calls.push_back(Call{Op::kCreate, handle, 0, effect});
  return handle;
}

bool FakeHapticDevice::UpdateEffect(int handle, const HapticEffect& effect) {
  if (!Alive(handle)) return false;
  // The playing flag is left alone, as an update does not restart the effect.
  effects[handle].params = effect;
  calls.push_back(Call{Op::kUpdate, handle, 0, effect});
  return true;
}

bool FakeHapticDevice::StartEffect(int handle, uint32_t iterations) {
  // A failed start returns before recording, so kStart calls count successes only.
  if (!Alive(handle) || failStart) return false;
  effects[handle].playing = true;
  calls.push_back(Call{Op::kStart, handle, iterations, {}});
  return true;
}

bool FakeHapticDevice::StopEffect(int handle) {
  if (!Alive(handle)) return false;
  effects[handle].playing = false;
  calls.push_back(Call{Op::kStop, handle, 0, {}});
  return true;
}

void FakeHapticDevice::DestroyEffect(int handle) {
  if (!Alive(handle)) return;
  effects[handle].alive = false;
  effects[handle].playing = false;
  calls.push_back(Call{Op::kDestroy, handle, 0, {}});
}

bool FakeHapticDevice::SetGain(int32_t value) {
  gain = value;
  // Device-wide requests are recorded with handle -1.
  calls.push_back(Call{Op::kGain, -1, value, {}});
  return true;
}

bool FakeHapticDevice::SetAutocentre(bool on) {
  // Recorded even when failAutocentre makes the request fail, unlike a failed start.
  calls.push_back(Call{Op::kAutocentre, -1, on ? 1 : 0, {}});
  return !failAutocentre;
}

// Repeated requests are recorded too, and the effects' playing flags do not change.
void FakeHapticDevice::SetActuators(bool on) {
  actuatorsOn = on;
  calls.push_back(Call{Op::kActuators, -1, on ? 1 : 0, {}});
}

int FakeHapticDevice::LiveEffectCount() const {
  return static_cast<int>(
      std::count_if(effects.begin(), effects.end(), [](const Effect& e) { return e.alive; }));
}

int FakeHapticDevice::CountCalls(Op op) const {
  return static_cast<int>(
      std::count_if(calls.begin(), calls.end(), [op](const Call& c) { return c.op == op; }));
}

// Searches from the newest call back. The pointer refers into calls, so it is good only until
// another request is recorded, which may move the vector's storage.
const FakeHapticDevice::Call* FakeHapticDevice::LastCall(Op op, int handle) const {
  for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
    if (it->op == op && (handle < 0 || it->handle == handle)) return &*it;
  }
  return nullptr;
}

}  // namespace input

// Force-feedback devices over SDL2's haptic API, plus a recording fake for tests.
//
// The game describes effects in its own units: magnitudes, offsets and coefficients
// -10000..10000, saturations, dead bands and envelope levels 0..10000, times and periods
// in microseconds, phases in hundredths of a degree. A device turns them into what SDL
// takes (docs/force-feedback.md has the whole mapping). Actuator axes are numbered
// 0..count-1; an effect names the axes it acts on and a direction value per axis.
#pragma once

#include <cstdint>
#include <vector>

union SDL_HapticEffect;

namespace input {

struct Joystick;

constexpr uint32_t kHapticInfinite = 0xFFFFFFFFu;  // duration or iterations: forever
constexpr int kHapticMaxAxes = 8;
constexpr int32_t kHapticMaxLevel = 10000;

enum class HapticEffectType {
  kSine,
  kSquare,
  kTriangle,
  kSawtoothUp,
  kSawtoothDown,
  kConstantForce,
  kSpring,
  kDamper,
  kFriction,
};

struct HapticPeriodic {
  int32_t magnitude = 0;
  int32_t offset = 0;
  uint32_t phase = 0;   // hundredths of a degree
  uint32_t period = 0;  // microseconds
  bool operator==(const HapticPeriodic&) const = default;
};

struct HapticCondition {
  int32_t offset = 0;
  int32_t positiveCoefficient = 0;
  int32_t negativeCoefficient = 0;
  int32_t positiveSaturation = 0;
  int32_t negativeSaturation = 0;
  int32_t deadBand = 0;
  bool operator==(const HapticCondition&) const = default;
};

struct HapticEnvelope {
  uint32_t attackLevel = 0;
  uint32_t attackTime = 0;  // microseconds
  uint32_t fadeLevel = 0;
  uint32_t fadeTime = 0;    // microseconds
  bool operator==(const HapticEnvelope&) const = default;
};

struct HapticEffect {
  HapticEffectType type = HapticEffectType::kSine;
  uint32_t duration = kHapticInfinite;  // microseconds
  int axisCount = 0;
  int axes[kHapticMaxAxes] = {};         // actuator axis numbers
  int32_t directions[kHapticMaxAxes] = {};
  bool hasEnvelope = false;
  HapticEnvelope envelope;
  HapticPeriodic periodic;                       // the four wave types
  HapticCondition conditions[kHapticMaxAxes];    // spring, damper, friction: one per axis
  int32_t constantMagnitude = 0;                 // constant force
};

bool IsPeriodic(HapticEffectType type);
bool IsCondition(HapticEffectType type);

// A force-feedback device. Results the game may ignore are still reported.
class HapticDevice {
 public:
  virtual ~HapticDevice() = default;
  // Axes 0..count-1 carry forces (at most kHapticMaxAxes).
  virtual int GetActuatorCount() const = 0;
  // Creates the effect on the device (stopped); a handle, or -1 when the device cannot
  // play it.
  virtual int CreateEffect(const HapticEffect& effect) = 0;
  // Replaces the parameters of a created effect without restarting it.
  virtual bool UpdateEffect(int handle, const HapticEffect& effect) = 0;
  virtual bool StartEffect(int handle, uint32_t iterations) = 0;
  virtual bool StopEffect(int handle) = 0;
  virtual void DestroyEffect(int handle) = 0;
  // Device-wide strength, 0..10000.
  virtual bool SetGain(int32_t gain) = 0;
  // The device's own centring spring; a device without one reports success.
  virtual bool SetAutocentre(bool on) = 0;
  // Switches every force off (the game's pause) and on again; effects keep their state.
  virtual void SetActuators(bool on) = 0;
};

// Opens the force-feedback side of a controller; nullptr when it has none.
HapticDevice* OpenHaptic(const Joystick* joystick);
// Destroys the device's effects and closes it.
void CloseHaptic(HapticDevice* device);

// --- The SDL mapping (shared by the SDL device and the fake) ----------------------------

// Builds the SDL effect for a device offering `supported` (SDL_HAPTIC_* bits). False when
// the device has nothing that can play it. A wave the device lacks falls back to another
// wave, then to a constant force carrying the wave's offset, then to the rumble motors.
bool ToSdlEffect(const HapticEffect& effect, uint32_t supported, SDL_HapticEffect* out);
// Unit conversions, each clamping the game value to its range first.
int16_t ToSdlSigned(int64_t value);        // -10000..10000 -> -32767..32767
uint16_t ToSdlUnsigned(int64_t value);     // 0..10000 -> 0..65535
uint16_t ToSdlLevel(int64_t value);        // envelope level 0..10000 -> 0..32767
uint32_t ToSdlLength(uint32_t microseconds);  // kHapticInfinite stays forever
uint16_t ToSdlPeriod(uint32_t microseconds);  // milliseconds, at least 1
int ToSdlGain(int32_t gain);               // 0..10000 -> 0..100
// What a device with these features reports as actuator axes: a rumble-only pad has its
// strong motor as axis 0 and its weak motor as axis 1.
int HapticActuatorCount(uint32_t supported, int sdlAxes);

// --- Recording fake ----------------------------------------------------------------------

// A device that plays nothing and records every request. It accepts the effects an SDL
// device with the same features would accept.
class FakeHapticDevice : public HapticDevice {
 public:
  // SDL_HAPTIC_* bits of a typical force-feedback wheel: every wave, constant force,
  // spring, damper, friction, gain and autocentre.
  static const uint32_t kWheelFeatures;
  // A pad with only its two rumble motors.
  static const uint32_t kRumbleFeatures;

  explicit FakeHapticDevice(int actuators = 1, uint32_t supported = kWheelFeatures);

  enum class Op { kCreate, kUpdate, kStart, kStop, kDestroy, kGain, kAutocentre, kActuators };
  struct Call {
    Op op;
    int handle = -1;
    int64_t value = 0;   // iterations, gain, or 1/0 for autocentre and actuators
    HapticEffect effect;  // kCreate and kUpdate
  };
  struct Effect {
    HapticEffect params;
    bool alive = true;
    bool playing = false;
  };

  int GetActuatorCount() const override { return actuators_; }
  int CreateEffect(const HapticEffect& effect) override;
  bool UpdateEffect(int handle, const HapticEffect& effect) override;
  bool StartEffect(int handle, uint32_t iterations) override;
  bool StopEffect(int handle) override;
  void DestroyEffect(int handle) override;
  bool SetGain(int32_t gain) override;
  bool SetAutocentre(bool on) override;
  void SetActuators(bool on) override;

  // Scripted failures.
  bool failAutocentre = false;
  bool failStart = false;

  std::vector<Call> calls;
  std::vector<Effect> effects;  // by handle
  int32_t gain = kHapticMaxLevel;
  bool actuatorsOn = true;

  int LiveEffectCount() const;
  int CountCalls(Op op) const;
  // The last call of this kind on that handle (any handle for -1); nullptr when none.
  const Call* LastCall(Op op, int handle = -1) const;

 private:
  bool Alive(int handle) const;

  int actuators_;
  uint32_t supported_;
};

}  // namespace input

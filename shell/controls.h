// The 60 game controls (accelerate, brake, steering, gears, pit menu, looks, chat...),
// their bindings to keys or input elements, and the driving inputs computed from them.
#pragma once

#include <cmath>
#include <cstdint>

#include "shell/input_devices.h"
#include "shell/input_elements.h"

constexpr int kNumControls = 60;

enum ControlId {
  kControlAccelerate = 0,
  kControlBrake = 1,
  kControlSteerLeft = 2,
  kControlSteerRight = 3,
  kControlShiftUp = 4,
  kControlShiftDown = 5,
  kControlClutch = 6,
  kControlPitMenuUp = 7,
  kControlPitMenuDown = 8,
  kControlPitMenuIncrease = 9,
  kControlPitMenuDecrease = 10,
  kControlTractionControlOverride = 11,
  kControlLookLeft = 12,
  kControlLookRight = 13,
  kControlLookBehind = 14,
  kControlPause = 15,
  kControlRestartRace = 16,
  kControlVehicleLabels = 17,
  kControlInCarChat = 18,
  kControlQuickChat1 = 19,   // .. 30 Quick Chat #12
  kControlNeutral = 31,
  kControlReverseGear = 32,
  kControlFirstGear = 33,    // .. 39 Seventh Gear
  kControlSeventhGear = 39,
  kControlZeroHeadTracker = 40,
  kControlLaunchControl = 41,
  kControlIgnition = 42,
  kControlStarter = 43,
  kControlBrakeBiasFront = 44,
  kControlBrakeBiasRear = 45,
  kControlRpmLimiter = 46,
  kControlHorn = 47,
  kControlHeadlights = 48,
  kControlHandbrake = 49,
  kControlLookUp = 50,
  kControlLookDown = 51,
  kControlLookRollLeft = 52,
  kControlLookRollRight = 53,
  kControlExtUp = 54,
  kControlExtDown = 55,
  kControlExtLeft = 56,
  kControlExtRight = 57,
  kControlExtSelect = 58,
  kControlExtCancel = 59,
};

// Binding kinds of a ControlBinding.
constexpr int kBindingKey = 0;
constexpr int kBindingDigital = 1;
constexpr int kBindingAxis = 2;

// A binding as the player profile stores it: kind 0 a keyboard scan code (89 = none),
// kind 1 an input-element id (a button, hat direction or axis half).
struct BindingSource {
  int kind = 0;
  int code = kScanNoKey;
  bool operator==(const BindingSource&) const = default;
};

class ControlBinding {
 public:
  int kind = kBindingKey;
  int scanCode = kScanNoKey;
  int mode = kRepeatOnce;
  DigitalElement* digital = nullptr;
  AxisHalfElement* axis = nullptr;
  int pressed = 0;
  float value = 0.0f;

  // Binds a key: the previously bound key falls back to repeat mode 0 and the new key
  // takes `mode`. A code outside the key array binds no key.
  void BindKey(int code, int repeatMode, KeyboardDevice* keyboard);
  // Binds the digital element with that id; -1 (and no binding) when there is none.
  int BindDigital(int id, bool continuous, KeyboardDevice* keyboard);
  // Binds the axis half with that id; -1 (and no binding) when there is none.
  int BindAxis(int id, KeyboardDevice* keyboard);
  // Recomputes pressed and value; a locked control (auto-launched local mode in the
  // frame loop) reads 0. In line: the frame loop updates every control each frame.
  void Update(const KeyboardDevice& keyboard, bool locked);
};

inline void ControlBinding::Update(const KeyboardDevice& keyboard, bool locked) {
  if (locked) {
    pressed = 0;
    value = 0.0f;
    return;
  }
  switch (kind) {
    case kBindingKey:
      pressed = keyboard.IsEnabled() && (keyboard.GetKeyState(scanCode) & kKeyEvent) != 0 ? 1 : 0;
      value = pressed != 0 ? 1.0f : 0.0f;
      break;
    case kBindingDigital:
      pressed = digital != nullptr ? digital->pressed : 0;
      value = pressed != 0 ? 1.0f : 0.0f;
      break;
    case kBindingAxis:
      value = axis != nullptr ? std::fabs(axis->value) : 0.0f;
      pressed = value > 0.5f ? 1 : 0;
      break;
    default:
      pressed = 0;
      value = 0.0f;
      break;
  }
}

// The control's display name ("Accelerate", "Quick Chat #12"); nullptr for 60 and above.
const char* ControlName(int control);
// The player-profile key of the control ("Control - Accelerate"); nullptr out of range.
const char* ControlProfileKey(int control);
// The key repeat mode a control's key gets; gear keys repeat every frame only when the
// player holds the gear button to keep the gear.
uint8_t ControlRepeatMode(int control, bool gearSelectButtonHold);
// The order in which all bindings are applied.
extern const int kControlApplyOrder[kNumControls];

// A binding preset (1 keyboard, 2 first controller, 3 second controller): false when the
// preset leaves the control alone.
bool ControlPresetSource(int preset, int control, BindingSource* out);
// A new profile's binding: the keyboard preset, or no key.
BindingSource ControlDefaultSource(int control);

// Writes the fixed repeat modes of the keyboard's special keys, then each key binding's
// own mode for its key.
void InitKeyTable(KeyboardDevice* keyboard, const ControlBinding (&bindings)[kNumControls]);

// The binding screen's filter of a captured key: Escape becomes "no key" (89); keys the
// game reserves give -1; any other code is returned unchanged.
int SanitiseBindingKey(int scanCode);

// Keyboard ramp rates (per 0.1 s) from the profile.
struct DrivingRates {
  float steering = 0.175f;
  float throttle = 0.5f;
  float brake = 0.5f;
  float clutch = 0.25f;
};

struct DrivingInputs {
  float steering = 0.0f;  // -1 full left .. 1 full right
  float throttle = 0.0f;
  float brake = 0.0f;
  float handbrake = 0.0f;
  float clutch = 0.0f;
  int gear = -2;          // -2 none selected, -1 reverse, 0 neutral, 1..7
};

// The smoothed driving inputs: axes pass straight through, keys ramp.
class DrivingControls {
 public:
  void Reset() { *this = DrivingControls(); }
  // Set when any gear control (reverse to seventh) has a binding.
  void UpdateGearKeysBound(const ControlBinding (&bindings)[kNumControls]);
  bool GearKeysBound() const { return gearKeysBound_; }
  DrivingInputs Compute(double dt, const ControlBinding (&bindings)[kNumControls],
                        const DrivingRates& rates, bool gearSelectButtonHold);

 private:
  DrivingInputs state_;
  bool gearKeysBound_ = false;
};

// Control names, profile keys, presets and repeat modes; bindings and driving inputs.
#include "shell/controls.h"

#include <algorithm>
#include <cmath>

namespace {

// Static tables give each control its name, profile key, key repeat mode and preset sources, with
// the control id as index or search key. The Bind methods turn a source into a live binding and
// keep the keyboard's repeat modes in step with it. Compute then turns the pressed and value
// fields of the bindings into driving inputs, moving its stored state a little further on each
// call. It therefore needs every binding's Update to run first in the frame, and
// UpdateGearKeysBound to run after bindings change.
constexpr uint8_t kGearMode = 0xFF;  // marks the gear controls in the mode table

// The array index is the ControlId, so a row moved here without the enum gives a control another
// one's name, profile key and mode. Mode is 0 for once per press, 1 for repeating, 2 for every
// frame, or kGearMode, which ControlRepeatMode resolves from a player option.
struct ControlInfo {
  const char* name;
  const char* profileKey;
  uint8_t mode;
};

// Control order is fixed: profiles, replays and the options screens index it.
constexpr ControlInfo kControls[kNumControls] = {
    {"Accelerate", "Control - Accelerate", 2},
    {"Brake", "Control - Brake", 2},
    {"Steer Left", "Control - Steer Left", 2},
    {"Steer Right", "Control - Steer Right", 2},
    {"Shift Up", "Control - Shift Up", 2},
    {"Shift Down", "Control - Shift Down", 2},
    {"Clutch", "Control - Clutch In", 2},
    {"Pit Menu Up", "Control - Pit Menu Up", 1},
    {"Pit Menu Down", "Control - Pit Menu Down", 1},
    {"Pit Menu Increase", "Control - Pit Menu Inc", 1},
    {"Pit Menu Decrease", "Control - Pit Menu Dec", 1},
    {"Traction Control Override", "Control - TCOverride", 2},
    {"Look Left", "Control - Look Left", 2},
    {"Look Right", "Control - Look Right", 2},
    {"Look Behind", "Control - Rear Look", 2},
    {"Pause", "Control - Pause", 0},
    {"Restart Race", "Control - Restart Race", 0},
    {"Vehicle Labels", "Control - Display Vehicle Labels", 0},
    {"In Car Chat", "Control - Realtime Chat", 0},
    {"Quick Chat #1", "Control - Quick Chat #1", 0},
    {"Quick Chat #2", "Control - Quick Chat #2", 0},
    {"Quick Chat #3", "Control - Quick Chat #3", 0},
    {"Quick Chat #4", "Control - Quick Chat #4", 0},
    {"Quick Chat #5", "Control - Quick Chat #5", 0},
    {"Quick Chat #6", "Control - Quick Chat #6", 0},
    {"Quick Chat #7", "Control - Quick Chat #7", 0},
    {"Quick Chat #8", "Control - Quick Chat #8", 0},
    {"Quick Chat #9", "Control - Quick Chat #9", 0},
    {"Quick Chat #10", "Control - Quick Chat #10", 0},
    {"Quick Chat #11", "Control - Quick Chat #11", 0},
    {"Quick Chat #12", "Control - Quick Chat #12", 0},
    {"Neutral", "Control - Neutral", 2},
    {"Reverse Gear", "Control - Reverse Gear", kGearMode},
    {"First Gear", "Control - First Gear", kGearMode},
    {"Second Gear", "Control - Second Gear", kGearMode},
    {"Third Gear", "Control - Third Gear", kGearMode},
    {"Fourth Gear", "Control - Fourth Gear", kGearMode},
    {"Fifth Gear", "Control - Fifth Gear", kGearMode},
    {"Sixth Gear", "Control - Sixth Gear", kGearMode},
    {"Seventh Gear", "Control - Seventh Gear", kGearMode},
    {"Zero Head Tracker", "Control - Zero Head Tracker", 2},
    {"Launch Control", "Control - Launch Control", 2},
    {"Ignition", "Control - Ignition", 0},
    {"Starter", "Control - Starter", 0},
    {"Brake Bias (F)", "Control - Bias Forward", 1},
    {"Brake Bias (R)", "Control - Bias Rearward", 1},
    {"RPM Limiter", "Control - Speed Limiter", 0},
    {"Horn", "Control - Horn", 2},
    {"Headlights", "Control - Headlights", 0},
    {"Handbrake", "Control - Handbrake", 2},
    {"Look Up", "Control - Look Up", 2},
    {"Look Down", "Control - Look Down", 2},
    {"Look Roll Left", "Control - Look Roll Left", 2},
    {"Look Roll Right", "Control - Look Roll Right", 2},
    {"EXT Up", "Control - External Signal Up", 2},
    {"EXT Down", "Control - External Signal Down", 2},
    {"EXT Left", "Control - External Signal Left", 2},
    {"EXT Right", "Control - External Signal Right", 2},
    {"EXT Select", "Control - External Signal Select", 2},
    {"EXT Cancel", "Control - External Signal Cancel", 2},
};

// The presets that differ by input device: keyboard, first controller, second controller.
struct DevicePreset {
  // The column is the preset number less one. Kind 0 is a key and kind 1 an input element id,
  // which may also be an axis half, so this 1 does not simply mean kBindingDigital. The arrow keys
  // drive in the first column and work the pit menu in the other two, where the controller does
  // the driving.
  int control;
  BindingSource source[3];
};
constexpr DevicePreset kDevicePresets[] = {
    {kControlSteerRight, {{0, 205}, {1, 1}, {1, 30}}},
    {kControlSteerLeft, {{0, 203}, {1, 2}, {1, 31}}},
    {kControlAccelerate, {{0, 200}, {1, 4}, {1, 33}}},
    {kControlBrake, {{0, 208}, {1, 3}, {1, 32}}},
    {kControlShiftUp, {{0, 56}, {1, 13}, {1, 42}}},
    {kControlShiftDown, {{0, 184}, {1, 14}, {1, 43}}},
    {kControlPitMenuUp, {{0, 23}, {0, 200}, {0, 200}}},
    {kControlPitMenuDown, {{0, 37}, {0, 208}, {0, 208}}},
    {kControlPitMenuIncrease, {{0, 38}, {0, 205}, {0, 205}}},
    {kControlPitMenuDecrease, {{0, 36}, {0, 203}, {0, 203}}},
};

// Keys every preset sets alike.
struct CommonPreset {
  // A row with kScanNoKey still counts as part of the preset: the RPM limiter is set to no key,
  // while a control without any row, such as the horn, is left alone.
  int control;
  int scanCode;
};
constexpr CommonPreset kCommonPresets[] = {
    {kControlClutch, 16},           {kControlLookBehind, 47},    {kControlLookLeft, 46},
    {kControlLookRight, 48},        {kControlBrakeBiasFront, 26}, {kControlBrakeBiasRear, 27},
    {kControlRpmLimiter, kScanNoKey}, {kControlRestartRace, 17},  {kControlVehicleLabels, 15},
    {kControlPause, 25},            {kControlTractionControlOverride, 24},
    {kControlInCarChat, 20},
};

struct KeyMode {
  int scanCode;
  uint8_t mode;
};
// Special keys: modifiers and editing keys report every frame (held), - and = repeat,
// the digit row, function keys and navigation keys report once per press.
constexpr KeyMode kFixedKeyModes[] = {
    {29, 2},  {157, 2}, {56, 2},  {42, 2},  {54, 2},  {26, 2},  {27, 2},  {14, 2},
    {200, 2}, {203, 2}, {205, 2}, {208, 2}, {79, 2},  {80, 2},  {81, 2},  {75, 2},
    {76, 2},  {77, 2},  {71, 2},  {72, 2},  {73, 2},  {12, 1},  {13, 1},  {2, 0},
    {3, 0},   {4, 0},   {5, 0},   {6, 0},   {7, 0},   {8, 0},   {9, 0},   {10, 0},
    {11, 0},  {59, 0},  {60, 0},  {61, 0},  {62, 0},  {63, 0},  {64, 0},  {65, 0},
    {66, 0},  {67, 0},  {68, 0},  {87, 0},  {88, 0},  {57, 0},  {197, 0}, {199, 0},
    {207, 0}, {201, 0}, {209, 0}, {210, 0}, {211, 0}, {74, 0},  {78, 0},  {181, 0},
    {55, 0},
};

// Moves v towards target by at most step and stops exactly on it: 0.1 with a step of 0.175 and a
// target of 0 gives max(-0.075, 0) = 0, so the value cannot swing around the target. The step must
// not be negative.
float Approach(float v, float step, float target) {
  if (v < target) return std::min(v + step, target);
  return std::max(v - step, target);
}

}  // namespace

// Holds each id from 0 to 59 once. Order matters because BindKey writes to a repeat mode table
// that all controls share: when two controls are given the same key, the one applied later leaves
// its mode there.
const int kControlApplyOrder[kNumControls] = {
    0,  1,  2,  3,  4,  5,  31, 32, 33, 34, 35, 36, 37, 38, 39, 6,  7,  8,  9,  10,
    11, 44, 45, 14, 15, 16, 40, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
    17, 12, 13, 42, 43, 41, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59};

// --- ControlBinding ---------------------------------------------------------------------

void ControlBinding::BindKey(int code, int repeatMode, KeyboardDevice* keyboard) {
  if (code < 0 || code >= kNumScanCodes) code = kScanNoKey;
  kind = kBindingKey;
  // The old key is reset before the new one is set. When both are the same key, the reverse order
  // would wipe out the mode just given.
  if (keyboard != nullptr) keyboard->SetRepeatMode(scanCode, kRepeatOnce);
  scanCode = code;
  mode = repeatMode;
  if (keyboard != nullptr) keyboard->SetRepeatMode(scanCode, static_cast<uint8_t>(repeatMode));
  digital = nullptr;
  axis = nullptr;
}

int ControlBinding::BindDigital(int id, bool continuous, KeyboardDevice* keyboard) {
  // Releasing the key first means that a failed lookup leaves the control as a key binding with no
  // key, not with its former binding.
  BindKey(kScanNoKey, kRepeatOnce, keyboard);
  DigitalElement* e = FindDigitalElement(id);
  if (e == nullptr) return -1;
  kind = kBindingDigital;
  digital = e;
  // The flag lives in the element, not in this binding, so any other binding to the same element
  // sees the change too.
  e->continuous = continuous ? 1 : 0;
  return 0;
}

int ControlBinding::BindAxis(int id, KeyboardDevice* keyboard) {
  BindKey(kScanNoKey, kRepeatOnce, keyboard);
  AxisHalfElement* e = FindAxisHalfElement(id);
  if (e == nullptr) return -1;
  kind = kBindingAxis;
  axis = e;
  return 0;
}

// --- Tables -----------------------------------------------------------------------------

const char* ControlName(int control) {
  if (control < 0 || control >= kNumControls) return nullptr;
  return kControls[control].name;
}

const char* ControlProfileKey(int control) {
  if (control < 0 || control >= kNumControls) return nullptr;
  return kControls[control].profileKey;
}

uint8_t ControlRepeatMode(int control, bool gearSelectButtonHold) {
  if (control < 0 || control >= kNumControls) return kRepeatOnce;
  uint8_t mode = kControls[control].mode;
  // The 0xFF marker must not reach the keyboard as a mode. Gear keys have to report every frame
  // when holding is required, since Compute reads a released gear as neutral in that case.
  if (mode == kGearMode) return gearSelectButtonHold ? kRepeatEveryFrame : kRepeatOnce;
  return mode;
}

// Searches the device table, then the common one, then the quick chat range. When it returns
// false, out is untouched, so a caller can keep a value there.
bool ControlPresetSource(int preset, int control, BindingSource* out) {
  if (preset < 1 || preset > 3) return false;
  for (const DevicePreset& p : kDevicePresets) {
    if (p.control == control) {
      *out = p.source[preset - 1];
      return true;
    }
  }
  for (const CommonPreset& p : kCommonPresets) {
    if (p.control == control) {
      *out = BindingSource{kBindingKey, p.scanCode};
      return true;
    }
  }
  // Quick chats 1 to 12 are controls 19 to 30 and take scan codes 2 to 13: control 30 gives 2 + 30
  // - 19 = 13.
  if (control >= kControlQuickChat1 && control < kControlQuickChat1 + 12) {
    *out = BindingSource{kBindingKey, 2 + control - kControlQuickChat1};  // the digit row
    return true;
  }
  return false;
}

BindingSource ControlDefaultSource(int control) {
  BindingSource s;
  if (!ControlPresetSource(1, control, &s)) s = BindingSource{kBindingKey, kScanNoKey};
  return s;
}

void InitKeyTable(KeyboardDevice* keyboard, const ControlBinding (&bindings)[kNumControls]) {
  for (const KeyMode& k : kFixedKeyModes) keyboard->SetRepeatMode(k.scanCode, k.mode);
  // Runs after the fixed modes so that a binding overrides them: key 26 starts as 2 but ends as 1
  // when a brake bias control holds it with mode 1. If several controls share a key, the highest
  // control id wins.
  for (const ControlBinding& b : bindings) {
    if (b.kind == kBindingKey) keyboard->SetRepeatMode(b.scanCode, static_cast<uint8_t>(b.mode));
  }
}

int SanitiseBindingKey(int scanCode) {
  // Tested before the reserved keys because Escape is a valid answer that clears the binding,
  // while -1 refuses the key.
  if (scanCode == kScanEscape) return kScanNoKey;
  // Y and N answer the game's questions; modifiers, locks, function keys, the keypad and
  // the navigation block are the game's own.
  static constexpr int kReserved[] = {21,  29,  42,  49,  54,  87,  88,  156, 157,
                                      197, 199, 201, 207, 209, 210, 211};
  if (scanCode >= 58 && scanCode <= 83) return -1;
  for (int r : kReserved) {
    if (scanCode == r) return -1;
  }
  return scanCode;
}

// --- DrivingControls --------------------------------------------------------------------

void DrivingControls::UpdateGearKeysBound(const ControlBinding (&bindings)[kNumControls]) {
  gearKeysBound_ = false;
  for (int c = kControlReverseGear; c <= kControlSeventhGear; ++c) {
    const ControlBinding& b = bindings[c];
    if (b.kind != kBindingKey || b.scanCode != kScanNoKey) gearKeysBound_ = true;
  }
}

// The result is a copy of state_, which carries the ramps from one call to the next. With dt =
// 0.02, t is 0.2 and a throttle rate of 0.5 adds 0.1 a call, so full throttle takes ten calls, or
// 0.2 s.
DrivingInputs DrivingControls::Compute(double dt, const ControlBinding (&b)[kNumControls],
                                       const DrivingRates& rates, bool gearSelectButtonHold) {
  // A key step is the rate per tenth of a second.
  const float t = static_cast<float>(dt) * 10.0f;
  DrivingInputs& s = state_;

  const ControlBinding& throttle = b[kControlAccelerate];
  if (throttle.kind == kBindingAxis) {
    s.throttle = throttle.value;
  } else if (throttle.pressed != 0) {
    s.throttle = std::min(s.throttle + rates.throttle * t, 1.0f);
  } else {
    // Braking makes the throttle fall faster, 0.15 instead of 0.1 in the example above. A brake on
    // an axis counts as pressed above 0.5.
    float factor = b[kControlBrake].pressed != 0 ? 1.5f : 1.0f;
    s.throttle = std::max(s.throttle - rates.throttle * t * factor, 0.0f);
  }

  // The handbrake has no rate of its own and shares the brake's.
  auto ramp = [&](const ControlBinding& c, float v) {
    if (c.kind == kBindingAxis) return c.value;
    if (c.pressed != 0) return std::min(v + rates.brake * t, 1.0f);
    return std::max(v - rates.brake * t, 0.0f);
  };
  s.brake = ramp(b[kControlBrake], s.brake);
  s.handbrake = ramp(b[kControlHandbrake], s.handbrake);

  const ControlBinding& left = b[kControlSteerLeft];
  const ControlBinding& right = b[kControlSteerRight];
  // Both sides must be axes to pass straight through; with one axis and one key, both are treated
  // as on or off. Update makes axis values positive, so left is negated here, and it wins if both
  // sides are deflected.
  if (left.kind == kBindingAxis && right.kind == kBindingAxis) {
    s.steering = left.value > 0.0f ? -left.value : right.value;
  } else {
    const float step = rates.steering * t;
    bool l = left.pressed != 0;
    bool r = right.pressed != 0;
    if (l && !r) {
      // Steering back through the centre is four times as quick as steering out.
      if (s.steering > 0.0f) s.steering -= 3.0f * step;
      s.steering = std::max(s.steering - step, -1.0f);
    } else if (r && !l) {
      if (s.steering < 0.0f) s.steering += 3.0f * step;
      s.steering = std::min(s.steering + step, 1.0f);
    } else {
      // Reached with neither side pressed or with both, so opposite keys cancel out and the wheel
      // returns to centre at the single rate.
      s.steering = Approach(s.steering, step, 0.0f);
    }
  }

  if (gearKeysBound_) {
    int gear = -2;
    // Searches downwards, so the highest of several held gears wins: control 35 gives 35 - 33 + 1
    // = 3. Reverse counts when no forward gear is held.
    for (int c = kControlSeventhGear; c >= kControlFirstGear; --c) {
      if (b[c].pressed != 0) {
        gear = c - kControlFirstGear + 1;
        break;
      }
    }
    if (gear == -2 && b[kControlReverseGear].pressed != 0) gear = -1;
    // In hold mode, letting go of the gear means neutral. Otherwise -2 says that nothing is
    // selected in this call.
    if (gear == -2 && gearSelectButtonHold) gear = 0;
    s.gear = gear;
  }

  const ControlBinding& clutch = b[kControlClutch];
  if (clutch.kind == kBindingAxis) {
    s.clutch = clutch.value;
  } else if (clutch.pressed != 0) {
    // A pressed clutch key acts at once and the release alone is ramped: at a rate of 0.25 it
    // takes 0.4 s to go from 1 to 0.
    s.clutch = 1.0f;
  } else {
    s.clutch = std::max(s.clutch - rates.clutch * t, 0.0f);
  }
  return s;
}

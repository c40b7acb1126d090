// Keyboard and game-controller records: key states, repeat, blocking and the event queue;
// controller axes shaped by dead zone, centre and sensitivity.
#include "shell/input_devices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "shell/key_names.h"
#include "shell/trace_log.h"

namespace {

// Repeat timers count up to 0 in steps of the frame time; frame steps such as 0.1 s do
// not add up exactly in binary, so a timer this close below 0 counts as expired.
constexpr double kRepeatTolerance = 1e-6;

bool IsLetterKey(int code) {
  return (code >= 16 && code <= 25) || (code >= 30 && code <= 38) || (code >= 44 && code <= 50);
}

bool Down(const uint8_t* keys, int code) { return (keys[code] & input::kKeyDown) != 0; }

}  // namespace

// --- KeyboardDevice ---------------------------------------------------------------------

int KeyboardDevice::Create(int mode) {
  std::memset(repeatMode_, kRepeatTypematic, sizeof(repeatMode_));
  std::memset(state_, 0, sizeof(state_));
  std::fill(std::begin(repeatTimer_), std::end(repeatTimer_), 0.0);
  std::fill(std::begin(blockedUntil_), std::end(blockedUntil_), 0.0);
  delay_ = -0.5f;
  interval_ = -0.1f;
  mode_ = mode;
  enabled_ = 1;
  eventCount_ = 0;
  present_ = false;
  // SDL always has a keyboard once the input layer runs; without the layer there is none.
  if (!input::IsOpen()) return -1;
  type_ = kDeviceTypeKeyboard;
  present_ = true;
  return 0;
}

void KeyboardDevice::Release() {
  present_ = false;
  type_ = kDeviceTypeReleased;
  eventCount_ = 0;
  typedCount_ = 0;
}

void KeyboardDevice::KeepStatesWithoutEvents() {
  // Held keys stay held while no fresh state can be read, but a one-shot event must not
  // repeat on every such frame: only keys that report every frame keep their event bit.
  for (int c = 0; c < kNumScanCodes; ++c) {
    if (repeatMode_[c] != kRepeatEveryFrame) state_[c] &= static_cast<uint8_t>(~kKeyEvent);
  }
}

void KeyboardDevice::Update(double dt, const KeyboardFrameContext& ctx) {
  if (!present_) return;
  eventCount_ = 0;
  lastNow_ = ctx.now;
  typedCount_ = 0;
  typesFromText_ = !ctx.playingBack && ctx.textEvents;

  uint8_t keys[kNumScanCodes];
  if (!ctx.playingBack) {
    if (ctx.windowFocused) {
      typedCount_ = input::TakeTypedText(typed_, input::kTypedCapacity);
      for (int i = 0; i < typedCount_; ++i) {
        typed_[i] = static_cast<char>(Cp1252ToCp850(static_cast<unsigned char>(typed_[i])));
      }
    }
    if (!ctx.windowFocused || !input::ReadKeyboard(keys)) {
      typedCount_ = 0;
      input::ForgetPresses();  // made in another window
      KeepStatesWithoutEvents();
      std::memset(live_, 0, sizeof(live_));
      return;
    }
    std::memcpy(live_, keys, sizeof(live_));
  } else {
    input::TakeTypedText(nullptr, 0);  // typed over a played-back recording: not for later
    if (ctx.recordedKeys != nullptr) {
      std::memcpy(keys, ctx.recordedKeys, sizeof(keys));
    } else {
      std::memset(keys, 0, sizeof(keys));
    }
    // The live Escape still reaches the game during playback, so the player can leave, and
    // so does the live screenshot key (a picture of the replay as it is seen, never one the
    // recording's key presses would take).
    keys[kScanScreenshot] = 0;
    uint8_t live[kNumScanCodes];
    std::memset(live_, 0, sizeof(live_));
    if (ctx.windowFocused && input::ReadKeyboard(live)) {
      std::memcpy(live_, live, sizeof(live_));
      if (ctx.autoLaunchActive) {
        if (Down(live, kScanEscape) || Down(live, 57)) keys[kScanEscape] = input::kKeyDown;
      } else {
        keys[kScanEscape] = live[kScanEscape];
      }
      keys[kScanScreenshot] = live[kScanScreenshot];
    }
  }

  uint16_t mods = 0;
  if (Down(keys, 29) || Down(keys, 157)) mods |= kKeyModCtrl;
  if (Down(keys, 56)) mods |= kKeyModAlt;
  if (Down(keys, 42) || Down(keys, 54)) mods |= kKeyModShift;
  if (Down(keys, 69)) mods |= kKeyModNumLock;

  // Most keys are at rest: eight that are all up are passed over at once (their states are
  // cleared; a key that is up queues nothing). Code 0 is no key.
  static_assert(kNumScanCodes % 8 == 0);
  constexpr uint64_t kDownBits = 0x0101010101010101ull * input::kKeyDown;
  for (int block = 0; block < kNumScanCodes; block += 8) {
    uint64_t word = 0;
    std::memcpy(&word, keys + block, sizeof word);
    const int first = block == 0 ? 1 : block;
    if ((word & kDownBits) == 0) {
      for (int c = first; c < block + 8; ++c) state_[c] = 0;
      continue;
    }
    for (int c = first; c < block + 8; ++c) UpdateKey(c, dt, ctx, keys, mods);
  }

  // Holding Caps Lock turns letters into capitals (and Shift+letter back).
  if (Down(keys, 58)) {
    for (int i = 0; i < eventCount_; ++i) {
      if (IsLetterKey(queue_[i] & 0xFF)) queue_[i] ^= kKeyModShift;
    }
  }
}

// One key of the frame's read: up or blocked, newly down, repeating or held.
void KeyboardDevice::UpdateKey(int c, double dt, const KeyboardFrameContext& ctx, const uint8_t* keys, uint16_t mods) {
  if (!Down(keys, c) || ctx.now < blockedUntil_[c]) {
    state_[c] = 0;
    return;
  }
  if ((state_[c] & kKeyHeld) == 0) {
    state_[c] = kKeyHeld | kKeyEvent;
    repeatTimer_[c] = delay_;
  } else if (repeatMode_[c] == kRepeatTypematic) {
    repeatTimer_[c] += dt;
    state_[c] = kKeyHeld;
    if (repeatTimer_[c] >= -kRepeatTolerance) {
      state_[c] = kKeyHeld | kKeyEvent;
      repeatTimer_[c] = interval_;
    }
  } else if (repeatMode_[c] != kRepeatEveryFrame) {
    state_[c] = kKeyHeld;
  }
  if ((state_[c] & kKeyEvent) != 0 && eventCount_ < kQueueSize) {
    if (!ctx.onlyEscapeQueued || ctx.playingBack || c == kScanEscape) {
      queue_[eventCount_++] = static_cast<uint16_t>(mods | c);
    }
  }
}

void KeyboardDevice::SetRepeatTiming(float delay, float interval) {
  delay_ = -std::fabs(delay);
  interval_ = -std::fabs(interval);
}

void KeyboardDevice::SetAllRepeatModes(uint8_t mode) { std::memset(repeatMode_, mode, sizeof(repeatMode_)); }

void KeyboardDevice::SetRepeatMode(int scanCode, uint8_t mode) {
  if (scanCode >= 0 && scanCode < kNumScanCodes) repeatMode_[scanCode] = mode;
}

uint8_t KeyboardDevice::GetRepeatMode(int scanCode) const {
  return scanCode >= 0 && scanCode < kNumScanCodes ? repeatMode_[scanCode] : 0;
}

void KeyboardDevice::BlockKey(int scanCode, float seconds) {
  if (scanCode < 0 || scanCode >= kNumScanCodes) return;
  state_[scanCode] = 0;
  for (int i = 0; i < eventCount_; ++i) {
    if (queue_[i] == scanCode) {
      queue_[i] = 0;
      break;
    }
  }
  double now = clock_ != nullptr ? clock_() : lastNow_;
  blockedUntil_[scanCode] = seconds > 0.0f ? now + seconds : 0.0;
}

void KeyboardDevice::ResetState() {
  std::memset(state_, 0, sizeof(state_));
  std::memset(live_, 0, sizeof(live_));
  std::fill(std::begin(blockedUntil_), std::end(blockedUntil_), 0.0);
  eventCount_ = 0;
  std::memset(queue_, 0, sizeof(queue_));
  typedCount_ = 0;
}

bool KeyboardDevice::IsLiveDown(int scanCode) const {
  return scanCode >= 0 && scanCode < kNumScanCodes && Down(live_, scanCode);
}

uint16_t KeyboardDevice::GetEvent(int index) const {
  return index >= 0 && index < eventCount_ ? queue_[index] : 0;
}

// --- JoystickDevice ---------------------------------------------------------------------

void JoystickDevice::ResetTuning() {
  for (int a = 0; a < kAxes; ++a) {
    deadZone_[a] = 0.05f;
    sensitivity_[a] = 1.0f;
  }
}

void JoystickDevice::Assign(const input::JoystickInfo& info, int deviceIndex) {
  info_ = info;
  deviceIndex_ = deviceIndex;
  type_ = kDeviceTypeJoystick;
}

int JoystickDevice::Create() {
  if (device_ == nullptr) {
    device_ = input::OpenJoystick(deviceIndex_);
    // The device order may have changed since enumeration; the GUID names the device.
    if (device_ != nullptr && !(input::GetJoystickGuid(device_) == info_.guid)) {
      input::CloseJoystick(device_);
      device_ = nullptr;
    }
    if (device_ == nullptr) device_ = input::OpenJoystickByGuid(info_.guid);
  }
  return RefreshRanges();
}

void JoystickDevice::Release() {
  input::CloseJoystick(device_);
  device_ = nullptr;
  type_ = kDeviceTypeReleased;
  capsMask_ = 0;
}

int JoystickDevice::RefreshRanges() {
  capsMask_ = 0;
  if (device_ == nullptr) return -1;
  input::JoystickState s;
  if (!input::ReadJoystick(device_, &s)) return -1;
  capsMask_ = kCapsBase;
  input::JoystickCaps caps;
  if (!input::GetJoystickCaps(device_, &caps)) return -1;
  for (int h = 0; h < caps.hats; ++h) capsMask_ |= kCapsHat0 << h;
  // Every axis, present or not, spans the layer's 0..65535.
  const double lo = input::kAxisMin;
  const double hi = input::kAxisMax;
  for (int a = 0; a < kAxes; ++a) {
    rangeMin_[a] = lo;
    rangeReciprocal_[a] = hi != lo ? 1.0 / (hi - lo) : 0.0;
    centreRaw_[a] = centre_[a] * (hi - lo) + lo;
    halfDeadZone_[a] = (hi - lo) * deadZone_[a] * 0.5;
    double lower = lo + halfDeadZone_[a];
    double upper = hi - halfDeadZone_[a];
    scaleBelow_[a] = centreRaw_[a] - lower != 0.0 ? 1.0 / (centreRaw_[a] - lower) : 0.0;
    scaleAbove_[a] = upper - centreRaw_[a] != 0.0 ? 1.0 / (upper - centreRaw_[a]) : 0.0;
  }
  return 0;
}

void JoystickDevice::SetAxisTuning(int axis, float sensitivity, float deadZone, float centre) {
  if (axis < 0 || axis >= kAxes) return;
  sensitivity_[axis] = std::max(sensitivity, 0.0f);
  deadZone_[axis] = std::clamp(deadZone, 0.0f, 1.0f);
  centre_[axis] = std::clamp(centre, 0.0f, 1.0f);
  RefreshRanges();
}

void JoystickDevice::SetRest() {
  std::fill(std::begin(value_), std::end(value_), 0.0f);
  std::fill(std::begin(buttons_), std::end(buttons_), 0);
  std::fill(std::begin(pov_), std::end(pov_), input::kHatCentred);
}

bool JoystickDevice::Read(double now, double* lastReacquire) {
  input::JoystickState s;
  bool ok = device_ != nullptr && input::ReadJoystick(device_, &s);
  if (!ok) {
    // A controller unplugged mid-race must not leave its pedals or buttons pressed.
    SetRest();
    if (now - *lastReacquire < kReacquireInterval) return false;
    *lastReacquire = now;
    input::CloseJoystick(device_);
    device_ = input::OpenJoystickByGuid(info_.guid);
    if (device_ == nullptr || !input::ReadJoystick(device_, &s)) return false;
    TRACE(1, "Controller \"%s\" is back", info_.name);
  }

  for (int a = 0; a < kAxes; ++a) {
    double r = s.axes[a];
    raw_[a] = static_cast<float>(r);
    double c = centreRaw_[a];
    double d = halfDeadZone_[a];
    double sens = sensitivity_[a];
    double v;
    if (r == 0.0) {
      v = -1.0;
    } else if (r >= c) {
      if (d == 0.0 || r - d >= c) {
        v = std::min((r - d - c) * scaleAbove_[a], 1.0);
        if (sens != 1.0) v = ((1.0 - sens) * v + sens) * v;
      } else {
        v = 0.0;
      }
    } else {
      if (d == 0.0 || r + d <= c) {
        v = std::min((c - (r + d)) * scaleBelow_[a], 1.0);
        if (sens != 1.0) v = ((1.0 - sens) * v + sens) * v;
        v = -v;
      } else {
        v = 0.0;
      }
    }
    value_[a] = static_cast<float>(v);
  }
  for (int h = 0; h < kHats; ++h) pov_[h] = s.hats[h];
  for (int b = 0; b < kButtons; ++b) buttons_[b] = s.buttons[b] != 0 ? 1 : 0;
  return true;
}

int JoystickDevice::GetHatCount() const {
  int n = 0;
  while (n < kHats && (capsMask_ & (kCapsHat0 << n)) != 0) ++n;
  return n;
}

float JoystickDevice::GetFraction(int axis) const {
  return static_cast<float>((raw_[axis] - rangeMin_[axis]) * rangeReciprocal_[axis]);
}

int CreateJoystick(JoystickDevice (&joysticks)[kMaxJoysticks], int* count, int index) {
  if (index < 0 || index >= kMaxJoysticks) return -1;
  JoystickDevice& js = joysticks[index];
  js.ResetTuning();
  if (!js.IsAssigned()) {
    *count = 0;
    int n = input::CountJoysticks();
    for (int i = 0; i < n && *count < kMaxJoysticks; ++i) {
      input::JoystickInfo info;
      if (!input::GetJoystickInfo(i, &info)) continue;
      joysticks[*count].Assign(info, i);
      ++*count;
    }
    if (!js.IsAssigned()) return -1;
  }
  return js.Create();
}

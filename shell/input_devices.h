// The keyboard and game-controller records of the hardware-input manager: key states with
// repeat and blocking, the frame's key-event queue, and controller axes shaped by their
// dead zone, centre and sensitivity.
#pragma once

#include <cstdint>

#include "platform/input/input_layer.h"

// Scan codes the game treats specially.
constexpr int kScanEscape = 1;
constexpr int kScanScreenshot = 88;  // F12
constexpr int kScanNoKey = 89;  // a binding without a key
constexpr int kNumScanCodes = 256;

// Modifier bits of a queued key event; the scan code is the low byte.
constexpr uint16_t kKeyModCtrl = 0x1000;
constexpr uint16_t kKeyModAlt = 0x2000;
constexpr uint16_t kKeyModNumLock = 0x4000;
constexpr uint16_t kKeyModShift = 0x8000;

// Device types of the records: none found yet, found, released.
constexpr int kDeviceTypeUnset = 17;
constexpr int kDeviceTypeKeyboard = 19;
constexpr int kDeviceTypeJoystick = 20;
constexpr int kDeviceTypeReleased = 0;

// Key repeat modes: 0 one event per press, 1 typematic repeat, 2 an event every frame.
constexpr uint8_t kRepeatOnce = 0;
constexpr uint8_t kRepeatTypematic = 1;
constexpr uint8_t kRepeatEveryFrame = 2;

// Key state bits.
constexpr uint8_t kKeyHeld = 0x01;
constexpr uint8_t kKeyEvent = 0x02;

// What one keyboard update needs from the rest of the game.
struct KeyboardFrameContext {
  double now = 0.0;                     // the game clock, seconds
  bool windowFocused = true;            // the window has the keyboard focus
  bool playingBack = false;             // recorded input is being played back
  const uint8_t* recordedKeys = nullptr;  // 256 bytes recorded for this frame
  bool autoLaunchActive = false;        // an auto-launched session runs
  bool onlyEscapeQueued = false;        // auto-launched local mode inside the frame loop
  // The window system sends typed text as text events (input::TextEventsActive): characters
  // then come from the typed text, and keys that give one type nothing.
  bool textEvents = false;
};

class KeyboardDevice {
 public:
  static constexpr int kQueueSize = 24;
  static constexpr int kModeBuffered = 1;
  static constexpr int kModeImmediate = 2;

  // Resets every key and the repeat timing, then takes the keyboard of the input layer.
  // Returns 0, or -1 when there is no keyboard to read.
  int Create(int mode);
  void Release();
  bool IsPresent() const { return present_; }
  bool IsEnabled() const { return (enabled_ & 1) != 0; }
  int GetType() const { return type_; }

  // One frame: reads the keys (live or recorded), updates states and fills the queue.
  void Update(double dt, const KeyboardFrameContext& ctx);

  // Stores both times negated (timers count up towards 0).
  void SetRepeatTiming(float delay, float interval);
  // The two times as given (positive seconds).
  float GetRepeatDelay() const { return -delay_; }
  float GetRepeatInterval() const { return -interval_; }
  void SetAllRepeatModes(uint8_t mode);
  void SetRepeatMode(int scanCode, uint8_t mode);
  uint8_t GetRepeatMode(int scanCode) const;
  // Clears the key's state and its bare entry in this frame's queue; for seconds above 0
  // ignores the key until now + seconds, otherwise unblocks it.
  void BlockKey(int scanCode, float seconds);
  // The clock BlockKey measures from; without one, the time of the last update.
  using Clock = double (*)();
  void SetClock(Clock clock) { clock_ = clock; }
  void ResetState();

  uint8_t GetKeyState(int scanCode) const {
    return scanCode >= 0 && scanCode < kNumScanCodes ? state_[scanCode] : 0;
  }
  // The key as the player holds it now, whatever the key states take during playback:
  // false while the keyboard cannot be read (no focus).
  bool IsLiveDown(int scanCode) const;
  int GetEventCount() const { return eventCount_; }
  uint16_t GetEvent(int index) const;
  // This frame's typed text in the order typed (code page 850, not terminated), read live
  // from the window system's text events; none during playback or without the focus.
  int GetTypedCount() const { return typedCount_; }
  const char* GetTypedText() const { return typed_; }
  // Whether characters come as typed text this frame: key events then type nothing.
  bool TypesFromText() const { return typesFromText_; }

 private:
  void KeepStatesWithoutEvents();
  void UpdateKey(int c, double dt, const KeyboardFrameContext& ctx, const uint8_t* keys, uint16_t mods);

  int mode_ = kModeImmediate;
  bool present_ = false;
  int type_ = kDeviceTypeUnset;
  int enabled_ = 0;
  uint8_t repeatMode_[kNumScanCodes] = {};
  uint8_t state_[kNumScanCodes] = {};
  uint8_t live_[kNumScanCodes] = {};  // the last live read (0x80 down)
  double repeatTimer_[kNumScanCodes] = {};
  double blockedUntil_[kNumScanCodes] = {};
  float delay_ = -0.5f;
  float interval_ = -0.1f;
  int eventCount_ = 0;
  uint16_t queue_[kQueueSize] = {};
  char typed_[input::kTypedCapacity] = {};
  int typedCount_ = 0;
  bool typesFromText_ = false;
  Clock clock_ = nullptr;
  double lastNow_ = 0.0;
};

class JoystickDevice {
 public:
  static constexpr int kAxes = input::kMaxAxes;
  static constexpr int kButtons = input::kMaxButtons;
  static constexpr int kHats = input::kMaxHats;
  // Capability mask of a readable device; hats add 0x80, 0x100, 0x200, 0x400.
  static constexpr uint32_t kCapsBase = 0x187F;
  static constexpr uint32_t kCapsHat0 = 0x80;
  static constexpr double kReacquireInterval = 3.0;  // seconds between reopen attempts

  // All dead zones 0.05 and sensitivities 1.0, as a new device starts.
  void ResetTuning();
  // Opens the enumerated device and refreshes its ranges; -1 when that fails.
  int Create();
  void Release();
  // Recomputes the per-axis scaling from the settings; the capability mask becomes 0 when
  // the device is missing or unreadable.
  int RefreshRanges();
  // Sensitivity is the curve factor (negative becomes 0); dead zone and centre are
  // fractions of the travel (clamped to 0..1).
  void SetAxisTuning(int axis, float sensitivity, float deadZone, float centre);
  // Reads the device and shapes its axes. A lost device is reopened by its GUID, at most
  // once per kReacquireInterval over all controllers (`lastReacquire` is shared); until it
  // is back its axes, buttons and hats read as released.
  bool Read(double now, double* lastReacquire);

  bool IsAssigned() const { return type_ == kDeviceTypeJoystick; }
  bool IsReadable() const { return (capsMask_ & 1) != 0; }
  uint32_t GetCapsMask() const { return capsMask_; }
  int GetHatCount() const;  // hats present by the mask's rules (consecutive from hat 0)
  // Position of an axis as a fraction 0..1 of its range.
  float GetFraction(int axis) const;
  float GetRangeMin(int axis) const { return static_cast<float>(rangeMin_[axis]); }

  // Enumeration hands a device to this record.
  void Assign(const input::JoystickInfo& info, int deviceIndex);

  float GetValue(int axis) const { return value_[axis]; }
  float GetRaw(int axis) const { return raw_[axis]; }
  uint8_t GetButton(int b) const { return buttons_[b]; }
  int32_t GetHat(int h) const { return pov_[h]; }
  float GetSensitivity(int axis) const { return sensitivity_[axis]; }
  float GetDeadZone(int axis) const { return deadZone_[axis]; }
  float GetCentre(int axis) const { return centre_[axis]; }
  const input::JoystickInfo& GetInfo() const { return info_; }
  // The open controller of the input layer, nullptr when there is none.
  input::Joystick* GetDevice() const { return device_; }

  // Detection reference (fraction of the range) per axis.
  float reference[kAxes] = {};

 private:
  void SetRest();

  float centre_[kAxes] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  float deadZone_[kAxes] = {};
  double rangeReciprocal_[kAxes] = {};
  double rangeMin_[kAxes] = {};
  input::Joystick* device_ = nullptr;
  input::JoystickInfo info_;
  int deviceIndex_ = -1;
  int type_ = kDeviceTypeUnset;
  float sensitivity_[kAxes] = {1, 1, 1, 1, 1, 1, 1, 1};
  double halfDeadZone_[kAxes] = {};
  double centreRaw_[kAxes] = {};
  double scaleBelow_[kAxes] = {};
  double scaleAbove_[kAxes] = {};
  float raw_[kAxes] = {};
  float value_[kAxes] = {};
  uint8_t buttons_[kButtons] = {};
  int32_t pov_[kHats] = {-1, -1, -1, -1};
  uint32_t capsMask_ = 0;
};

// Up to three controllers, in the input layer's device order; a fourth is ignored.
constexpr int kMaxJoysticks = 3;

// Creates joystick `index` of the set: when its record has no device yet, the records are
// filled again from the attached controllers first. Returns 0, or -1 without a device.
int CreateJoystick(JoystickDevice (&joysticks)[kMaxJoysticks], int* count, int index);

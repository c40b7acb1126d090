// HWInput: the hardware-input manager. It owns the keyboard and up to three game
// controllers, reads them once a frame into key states, key events and input elements,
// and turns the 60 control bindings of the player profile into pressed flags, values and
// the driving inputs.
// Collaborators: the input layer (platform/input), PlayerFile (bindings and axis
// settings), Game (phase), Replay (recorded keys), auto-launch and the game clock through
// HWInputSources.
#pragma once

#include <cstdint>

#include "shell/controls.h"
#include "shell/input_devices.h"
#include "shell/input_elements.h"
#include "shell/key_names.h"
#include "shell/mouse_state.h"

// Where HWInput takes what other managers know. A null entry reads as "no" (or 0).
struct HWInputSources {
  double (*now)() = nullptr;                         // the game clock, seconds
  double (*frameStep)() = nullptr;                   // this frame's time step, seconds
  bool (*playingBackInput)() = nullptr;              // recorded player input is played
  void (*recordedKeys)(uint8_t keys[kNumScanCodes]) = nullptr;  // this frame's recording
  bool (*autoLaunchActive)() = nullptr;              // an auto-launched session runs
  bool (*autoLaunchLocalModeActive)() = nullptr;     // ... and it is a quick race or replay
  int (*gamePhase)() = nullptr;                      // the lifecycle phase (5 frame loop)
};

// The wiring of a running game.
HWInputSources DefaultHWInputSources();

class HWInput;

// Calls out to the force-feedback and head-tracker modules; unset entries do nothing.
struct HWInputHooks {
  void (*startForceFeedback)(HWInput& input) = nullptr;
  void (*stopForceFeedback)(HWInput& input) = nullptr;
  void (*openHeadTracker)(HWInput& input) = nullptr;
  void (*closeHeadTracker)(HWInput& input) = nullptr;
};

// The running game's ForceFeedback and HeadTracker.
HWInputHooks DefaultHWInputHooks();

class HWInput {
 public:
  HWInput();

  // --- Lifecycle ----------------------------------------------------------------------
  // Fills the control names and opens the head tracker when the profile asks; 0.
  int Enter();
  // Starts the input layer, creates the keyboard and the controllers and applies every
  // binding. Device failures leave the device absent; -1 only when the layer cannot start.
  int Setup();
  // Applies the profile's axis settings, the controls' repeat modes and the key table.
  void Init();
  // Clears the key states, starts force feedback when the profile enables it and notes
  // whether gear controls are bound.
  void Restart();
  // Once a frame: Poll with the frame's time step, then every control.
  void Update();
  // Releases the devices of this pass (the input layer keeps running).
  void Post();
  // Releases everything and stops the input layer.
  void Exit();
  // Post, Setup, Init and Restart in a row (the options screens apply new settings).
  void Reset();

  // Reads the keyboard and every readable controller into states and elements. Loops that
  // run without the message pump call it directly.
  void Poll(double dt);

  // --- Controls -----------------------------------------------------------------------
  void UpdateControls();
  // Binds one control from its profile record with the given key repeat mode.
  void ApplyBinding(int control, int mode);
  void ApplyAllBindings();
  void InitKeyTable();
  // Forgets every held key and this frame's key events (the step Restart takes), so that a
  // key pressed in the menus does not reach the car.
  void ResetStates();
  DrivingInputs GetDrivingControls(double dt);
  void GetDrivingControls(double dt, float* steering, float* throttle, float* brake,
                          float* handbrake, float* clutch, int* gear);
  // "" before Enter named the controls; nullptr for 60 and above.
  const char* GetControlName(int index) const;
  const ControlBinding& GetBinding(int control) const { return bindings_[control]; }
  bool IsControlPressed(int control) const;
  float GetControlValue(int control) const;

  // --- Binding screen -----------------------------------------------------------------
  // The controller input the player is moving (see DetectInputElement); writes the
  // profile's axis centre for an axis it detects.
  bool DetectElement(char nameOut[kInputElementNameSize], int* idOut, bool resetReference);
  // An element first, else this frame's first key event.
  bool DetectBinding(char nameOut[kKeyNameSize], BindingSource* sourceOut, bool resetReference);
  bool FirstKeyEvent(char nameOut[kKeyNameSize], int* scanCodeOut) const;

  // --- Devices ------------------------------------------------------------------------
  KeyboardDevice& GetKeyboard() { return keyboard_; }
  const KeyboardDevice& GetKeyboard() const { return keyboard_; }
  JoystickDevice& GetJoystick(int index) { return joysticks_[index]; }
  int GetJoystickCount() const { return joystickCount_; }
  // The input layer's controller flags: a controller in slot JOY1 (first) or JOY2 (second).
  // Before Setup has enumerated the controllers, the ones it will put there.
  bool HasFirstController() const { return HasController(0); }
  bool HasSecondController() const { return HasController(1); }
  bool HasController(int slot) const;
  // The window procedure reports keyboard focus changes; unfocused, the keys keep their
  // states and queue nothing.
  void SetKeyboardFocus(bool focused) { keyboardFocus_ = focused; }
  bool HasKeyboardFocus() const { return keyboardFocus_; }
  // The mouse record the window procedure feeds, with the front end's cursors.
  MouseState& GetMouse() { return mouse_; }

  // --- Instant replay -----------------------------------------------------------------
  // The replay sets the flag once it plays the recorded controls back; from then on four
  // live keys steer the playback (kReplayKeys). Restart clears it.
  static constexpr int kReplayBack = 0;
  static constexpr int kReplayStop = 1;
  static constexpr int kReplayNormal = 2;
  static constexpr int kReplaySlow = 3;
  static constexpr int kReplayFast = 4;
  // The keys of back, stop, slow and fast (D, S, G, H), clear of the driving presets and
  // the camera keys; the first one held wins.
  static constexpr int kReplayKeys[4][2] = {{32, kReplayBack}, {31, kReplayStop}, {34, kReplaySlow}, {35, kReplayFast}};
  void SetReplayControl(bool on) { replayControl_ = on; }
  bool HasReplayControl() const { return replayControl_; }
  // The instant-replay reading from the live keys (never the recorded ones): back, stop,
  // slow or fast while its key is held, normal with none; -1 while the flag is clear.
  int GetReplayControl() const;

  void SetSources(const HWInputSources& sources) { sources_ = sources; }
  void SetHooks(const HWInputHooks& hooks) { hooks_ = hooks; }

 private:
  double Now() const;
  // True while an auto-launched quick race or replay runs in the frame loop.
  bool LocalModeLocked() const;
  void ReleaseJoysticks();

  KeyboardDevice keyboard_;
  int joystickCount_ = 0;
  JoystickDevice joysticks_[kMaxJoysticks];
  double lastReacquire_ = -1e9;  // the shared time of the last controller reopen attempt
  bool forceFeedbackRunning_ = false;
  ControlBinding bindings_[kNumControls];
  const char* controlNames_[kNumControls];
  DrivingControls driving_;
  bool keyboardFocus_ = true;
  bool replayControl_ = false;
  MouseState mouse_;
  HWInputSources sources_;
  HWInputHooks hooks_;
};

HWInput& GetHWInput();

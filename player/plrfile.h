// PlayerFile: the player profile (.PLR) with every game, graphics, sound, control and
// multiplayer option.
// Least form: one shared stand-in that the shell's issues extend section by section; the
// player-profile subsystem replaces it with the real profile.
#pragma once

#include <cstdint>

class PlayerFile {
 public:
  // --- Command line ---------------------------------------------------------------
  // Reads "playerno" and "+gentelem"; the least form reads nothing yet.
  void ParseCommandLine(const char* commandLine);

  // --- Lifecycle ------------------------------------------------------------------
  void Enter();
  // 0 = go on; non-zero makes the game quit.
  int Setup();
  void Restart();
  void Post();

  // ===== Controls: keyboard rates, controller axes and the 60 control bindings =====
  // The settings HWInput reads. Numeric settings keep their default and bounds, and Set
  // limits a value to the bounds as reading the profile does.
  struct InputSettings {
    struct Float {
      float value, defaultValue, minimum, maximum;
      void Set(float v);
    };
    struct Int {
      int32_t value, defaultValue, minimum, maximum;
      void Set(int32_t v);
    };
    // A control's binding as the profile stores it, "(device, code)": device 0 = keyboard
    // scan code (89 = none), 1 = input-element id.
    struct Control {
      int32_t device, code, defaultDevice, defaultCode;
    };
    static constexpr int kControllers = 3;
    static constexpr int kAxes = 8;
    static constexpr int kControls = 60;
    // Keys of the per-axis settings, with the controller and axis index.
    static constexpr const char* kAxisDeadZoneKey = "Axis [%2.2d, %2.2d] Dead Zone";
    static constexpr const char* kAxisSensitivityKey = "Axis [%2.2d, %2.2d] Sensitivity";
    static constexpr const char* kAxisCenterKey = "Axis [%2.2d, %2.2d] Center";

    InputSettings();  // every setting at its default

    Float keyboardSteering;      // "Keyboard Steering"
    Float keyboardThrottle;      // "Keyboard Throttle"
    Float keyboardBrake;         // "Keyboard Brake"
    Float keyboardClutch;        // "Keyboard Clutch"
    bool gearSelectButtonHold;   // "Gear Select Button Hold"
    bool vfxHeadTracking;        // "VFX-3D Head Tracking"
    Int ffbEffectsLevel;         // "FFB Effects Level"
    Float axisDeadZone[kControllers][kAxes];
    Float axisSensitivity[kControllers][kAxes];
    Float axisCenter[kControllers][kAxes];
    // In HWInput's control order; the keys ("Control - Accelerate" ..) come from
    // ControlProfileKey (shell/controls.h) and docs/controls.md.
    Control controls[kControls];
  };
  InputSettings inputSettings;
  // ===== End of controls =====

  // ===== Message pump ===============================================================
  // Milliseconds the message pump sleeps while the window is inactive: -1 (no sleep) on a
  // dedicated server, 0 when this machine hosts a network game, otherwise the profile's
  // "Inactive Sleep Time" (-1..250, default 25).
  int GetInactiveSleep() const;
  // ===== End of message pump =====
};

PlayerFile& GetPlayerFile();

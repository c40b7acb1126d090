// PlayerFile: the player profile (.PLR) with every game, graphics, sound, control and
// multiplayer option.
// Least form: one shared stand-in that the shell's issues extend section by section; the
// player-profile subsystem replaces it with the real profile.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/profile_keys.h"
#include "shell/key_value.h"

class PlayerFile : public PlayerFileKeys {
 public:
  // --- Command line ---------------------------------------------------------------
  // Reads "playerno" (races without a local car) and "+gentelem" (DynMan writes the
  // telemetry channel files).
  void ParseCommandLine(const char* commandLine);
  bool IsPlayerless() const { return playerless_; }
  void SetPlayerless(bool on) { playerless_ = on; }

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

  // ===== Force feedback: effect strengths, vibrations, rumble strips and springs =====
  // The settings ForceFeedback reads ("FFB Effects Level" is with the controls above).
  // Ranges of 1e8 are 100,000,000. A default may lie outside its range (the friction
  // saturation's 1.15): the value keeps it until the profile is read or Set is called.
  struct ForceFeedbackSettings {
    using Float = InputSettings::Float;
    using Int = InputSettings::Int;
    static constexpr int kControllers = InputSettings::kControllers;
    static constexpr int kAxes = InputSettings::kAxes;
    static constexpr const char* kSpringSaturationPosKey =
        "FFB Joy[%2.2d] Axis[%2.2d] Spring Saturation Pos";
    static constexpr const char* kSpringCoefficientPosKey =
        "FFB Joy[%2.2d] Axis[%2.2d] Spring Coefficient Pos";
    static constexpr const char* kSpringSaturationNegKey =
        "FFB Joy[%2.2d] Axis[%2.2d] Spring Saturation Neg";
    static constexpr const char* kSpringCoefficientNegKey =
        "FFB Joy[%2.2d] Axis[%2.2d] Spring Coefficient Neg";

    ForceFeedbackSettings();  // every setting at its default

    Int deviceType;                  // "FFB Device Type" (3 = rumble pad)
    Float gain;                      // "FFB Gain"
    Int throttleFxOnSteerAxis;       // "FFB Throttle FX on steer axis"
    Int brakeFxOnSteerAxis;          // "FFB Brake FX on steer axis"
    Float steerVibeFreqMult;         // "FFB steer vibe freq mult"
    Float steerVibeZeroMagnitude;    // "FFB steer vibe zero magnitude"
    Float steerVibeSlope;            // "FFB steer vibe slope"
    Int steerVibeWaveType;           // "FFB steer vibe wave type"
    Float steerForceAverageWeight;   // "FFB steer force average weight"
    Float steerForceExponent;        // "FFB steer force exponent"
    Float steerForceInputMax;        // "FFB steer force input max"
    Float steerForceOutputMax;       // "FFB steer force output max"
    Float steerForceGripWeight;      // "FFB steer force grip weight"
    Float steerUpdateThresh;         // "FFB steer update thresh"
    Float steerFrictionCoefficient;  // "FFB steer friction coefficient"
    Float steerFrictionSaturation;   // "FFB steer friction saturation"
    Float steerDamperCoefficient;    // "FFB steer damper coefficient"
    Float steerDamperSaturation;     // "FFB steer damper saturation"
    Float strength;                  // "FFB strength" (kept in the profile, not felt)
    Float throttleVibeFreqMult;      // "FFB throttle vibe freq mult"
    Float throttleVibeZeroMagnitude; // "FFB throttle vibe zero magnitude"
    Float throttleVibeSlope;         // "FFB throttle vibe slope"
    Int throttleVibeWaveType;        // "FFB throttle vibe wave type"
    Float throttleVibeUpdateThresh;  // "FFB throttle vibe update thresh"
    Float brakeVibeFreqMult;         // "FFB brake vibe freq mult"
    Float brakeVibeZeroMagnitude;    // "FFB brake vibe zero magnitude"
    Float brakeVibeSlope;            // "FFB brake vibe slope"
    Int brakeVibeWaveType;           // "FFB brake vibe wave type"
    Float brakeVibeUpdateThresh;     // "FFB brake vibe update thresh"
    Float rumbleStripMagnitude;      // "FFB rumble strip magnitude"
    Float rumbleStripFreqMult;       // "FFB rumble strip freq mult"
    Int rumbleStripWaveType;         // "FFB rumble strip wave type"
    Float rumbleStripPullFactor;     // "FFB rumble strip pull factor"
    Float rumbleStripUpdateThresh;   // "FFB rumble strip update thresh"
    Float joltMagnitude;             // "FFB jolt magnitude"
    // Centring springs per controller and axis (the four keys above).
    Float springSaturationPos[kControllers][kAxes];
    Float springCoefficientPos[kControllers][kAxes];
    Float springSaturationNeg[kControllers][kAxes];
    Float springCoefficientNeg[kControllers][kAxes];
    bool mimicSteering;              // "Mimic Steering": feel the AI or pit-lane assistance
    bool autopit;                    // "Autopit": the computer drives in the pit lane
  };
  ForceFeedbackSettings forceFeedback;
  // ===== End of force feedback =====

  // ===== Session and messages: read by Game and the message log =====
  // "Race Session": the current session type 0..8.
  KeyValueInt& GetRaceSession() { return sessionSettings.raceSession; }
  // "Settings Type": the game mode 0..8 (4 championship, 8 career).
  KeyValueInt& GetSettingsType() { return sessionSettings.settingsType; }
  // Message lines of a level above this are not shown (1 is the most important).
  int GetMessageLevel() const { return sessionSettings.messageLevel; }
  void SetMessageLevel(int level) { sessionSettings.messageLevel = level; }

  struct SessionSettings {
    SessionSettings();
    KeyValueInt raceSession;
    KeyValueInt settingsType;
    int messageLevel = 3;
  };
  SessionSettings sessionSettings;
  // ===== End of session and messages =====

  // ===== Cars: what DynMan and the vehicle slots read =====
  static constexpr size_t kProfileNameSize = 64;
  // "Run Sessions": which sessions of the weekend are run.
  KeyValueInt& GetRunSessions() { return carSettings.runSessions; }
  // "Half Rate": 1 steps the player's car at half the physics rate.
  KeyValueInt& GetHalfRate() { return carSettings.halfRate; }
  // The vehicle class filter of a game mode ("" for none or outside 0..8).
  const char* GetVehicleFilter(int gameMode) const;
  // The player's name, at most size-1 characters.
  void GetProfileName(char* out, size_t size) const;

  struct CarSettings {
    CarSettings();
    KeyValueInt runSessions;
    KeyValueInt halfRate;
    KeyValueString vehicleFilter[kGameModes];
    char profileName[kProfileNameSize] = "Player";
  };
  CarSettings carSettings;
  // ===== End of cars =====

  // ===== Video: what VidMan reads =====================================================
  // The track scene of the next session and the graphics details VidMan hands the engine.
  struct VideoSettings {
    static constexpr size_t kPathSize = 260;
    // "Scene File": the scene file's game path below the installation, and its folder
    // (ending in "\\"), which VidMan adds as a search path while the scene loads.
    char sceneFile[kPathSize];
    char scenePath[kPathSize];
    // "Texture Detail" (0..3): textures are halved 3 - detail times as they load.
    int textureDetail;
    // The engine's two graphics switches, at the values the engine starts with (so setting
    // them changes nothing): the 2D-overlay texture format switch (0) and the
    // material-stage switch of environment and specular stages (1).
    int overlayFormatSwitch;
    int stageSwitch;
    // Shadow detail (0..3): which shadow instances of the track scene are loaded.
    int shadowDetail;

    VideoSettings();
  };
  VideoSettings videoSettings;
  // ===== End of video =====
 private:
  bool playerless_ = false;
};

PlayerFile& GetPlayerFile();

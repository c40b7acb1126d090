// The player profile's keys: every setting of the profile as a typed key=value record,
// grouped by the sections of the profile file. The records are registered once, in file
// order, when the profile is constructed; docs/profile-keys.md is their decision table.
#pragma once

#include <cstddef>

#include "engine/util/dyn_string.h"
#include "shell/key_value.h"

// The name of a per-mode key: the game mode's prefix ("CURNT ", "PRACT ", "QUICK ",
// "GPRIX ", "CHAMP ", "MULTI ", "DRSCH ", "RPLAY ", "CAREER ") followed by the name; empty
// for a game mode outside 0..8.
DynString GameModeKey(int gameMode, const char* name);

class PlayerFileKeys {
 public:
  static constexpr int kGameModes = 9;
  static constexpr int kQuickChats = 12;
  static constexpr int kControllers = 3;
  static constexpr int kAxes = 8;
  static constexpr int kControls = 60;
  static constexpr const char* kAxisDeadZoneKey = "Axis [%2.2d, %2.2d] Dead Zone";
  static constexpr const char* kAxisSensitivityKey = "Axis [%2.2d, %2.2d] Sensitivity";
  static constexpr const char* kAxisCenterKey = "Axis [%2.2d, %2.2d] Center";
  static constexpr const char* kSpringSaturationPosKey =
      "FFB Joy[%2.2d] Axis[%2.2d] Spring Saturation Pos";
  static constexpr const char* kSpringCoefficientPosKey =
      "FFB Joy[%2.2d] Axis[%2.2d] Spring Coefficient Pos";
  static constexpr const char* kSpringSaturationNegKey =
      "FFB Joy[%2.2d] Axis[%2.2d] Spring Saturation Neg";
  static constexpr const char* kSpringCoefficientNegKey =
      "FFB Joy[%2.2d] Axis[%2.2d] Spring Coefficient Neg";

  // [ USER ]
  struct User {
    KeyValueSection section;
    KeyValueString birthDate;  // "Birth Date"
    KeyValueString homeTown;  // "Home Town"
    KeyValueString teamName;  // "Team Name"
  } user;

  // [ SCENE ]
  struct Scene {
    KeyValueSection section;
    KeyValueString sceneFile;  // "Scene File"
    KeyValueString sceneDescription;  // "Scene Description"
    KeyValueString aiDatabaseFile;  // "AI Database File"
  } scene;

  // [ DRIVER ]
  struct Driver {
    KeyValueSection section;
    KeyValueString vehicleFile;  // "Vehicle File"
    KeyValueString drivingSchoolVehicleFile;  // "Driving School Vehicle File"
    KeyValueString modificationFile;  // "Modification File"
    KeyValueString driverName;  // "Driver Name"
  } driver;

  // [ CHAT ]
  struct Chat {
    KeyValueSection section;
    KeyValueString quickChat[kQuickChats];  // "Quick Chat #1" .. "#12"
  } chat;

  // [ DRIVING AIDS ]
  struct DrivingAids {
    KeyValueSection section;
    KeyValueInt steeringHelp;  // "Steering Help"
    KeyValueInt steeringHelpFunctionality;  // "Steering Help Functionality"
    KeyValueInt throttleControl;  // "Throttle Control"
    KeyValueInt brakeHelp;  // "Brake Help"
    KeyValueInt antilockBrakes;  // "Antilock Brakes"
    KeyValueInt spinRecovery;  // "Spin Recovery"
    KeyValueBool invulnerability;  // "Invulnerability"
    KeyValueBool autopit;  // "Autopit"
    KeyValueBool autoPaceLap;  // "Auto Pace Lap"
    KeyValueBool oppositeLock;  // "Opposite Lock"
    KeyValueInt stabilityControl;  // "Stability Control"
    KeyValueBool noAIControl;  // "No AI Control"
    KeyValueBool pitcrewPush;  // "Pitcrew Push"
    KeyValueBool autoClutch;  // "Auto Clutch"
    KeyValueBool autoLift;  // "Auto Lift"
    KeyValueBool autoBlip;  // "Auto Blip"
    KeyValueInt shiftMode;  // "Shift Mode"
    KeyValueFloat manualShiftOverrideTime;  // "Manual Shift Override Time"
    KeyValueFloat autoShiftOverrideTime;  // "Auto Shift Override Time"
    KeyValueBool autoReverse;  // "Auto Reverse"
    KeyValueFloat steerRatioSpeed;  // "Steer Ratio Speed"
    KeyValueFloat speedSensitiveSteering;  // "Speed Sensitive Steering"
    KeyValueInt halfRate;  // "Half Rate"
    KeyValueBool tireSampling;  // "Tire Sampling"
    KeyValueInt telemetryRate;  // "Telemetry Rate"
    KeyValueBool telemetryInRace;  // "Telemetry In Race"
    KeyValueString telemetryEXE;  // "Telemetry EXE"
    KeyValueString telemetryFile;  // "Telemetry File"
  } drivingAids;

  // [ Mechanical Failures ]
  struct MechanicalFailures {
    KeyValueSection section;
    KeyValueInt failureRate[kGameModes];  // "Failure Rate" per game mode
  } mechanicalFailures;

  // [ Race Conditions ]
  struct RaceConditions {
    KeyValueSection section;
    KeyValueInt runSessions[kGameModes];  // "Run Sessions" per game mode
    KeyValueInt reconnaissance[kGameModes];  // "Reconnaissance" per game mode
    KeyValueInt gridWalkthrough[kGameModes];  // "Grid Walkthrough" per game mode
    KeyValueInt formationLap[kGameModes];  // "Formation Lap" per game mode
    KeyValueFloat unsportsmanlikeSensitivitity[kGameModes];  // "Unsportsmanlike Sensitivitity" per game mode
    KeyValueInt flagRules[kGameModes];  // "Flag Rules" per game mode
    KeyValueInt weather[kGameModes];  // "Weather" per game mode
    KeyValueInt ambientTempFahr[kGameModes];  // "AmbientTempFahr" per game mode
    KeyValueBool timeScaledWeather[kGameModes];  // "TimeScaledWeather" per game mode
  } raceConditions;

  // [ Sound Options ]
  struct Sound {
    KeyValueSection section;
    KeyValueInt maximumEffects;  // "Maximum Effects"
    KeyValueBool music;  // "Music"
    KeyValueFloat minAnnouncerPause;  // "Min Announcer Pause"
    KeyValueFloat soundFXVolume;  // "SoundFX Volume"
    KeyValueFloat engineVolume;  // "Engine Volume"
    KeyValueFloat otherVolumeRatio;  // "Other Volume Ratio"
    KeyValueFloat musicVolume;  // "Music Volume"
    KeyValueFloat announcerVolume;  // "Announcer Volume"
    KeyValueInt soundDetail;  // "Sound Detail"
    KeyValueFloat crowdRange;  // "Crowd Range"
    KeyValueFloat crowdShape;  // "Crowd Shape"
    KeyValueFloat crowdAmbient;  // "Crowd Ambient"
    KeyValueFloat airhornRange;  // "Airhorn Range"
    KeyValueFloat airhornShape;  // "Airhorn Shape"
    KeyValueFloat airhornAmbient;  // "Airhorn Ambient"
    KeyValueFloat publicAddressRange;  // "Public Address Range"
    KeyValueFloat publicAddressShape;  // "Public Address Shape"
    KeyValueFloat publicAddressAmbient;  // "Public Address Ambient"
  } sound;

  // [ Graphic Options ]
  struct Graphics {
    KeyValueSection section;
    KeyValueBool broadcastOverlay;  // "Broadcast Overlay"
    KeyValueInt textureDetail;  // "Texture Detail"
    KeyValueBool rearview;  // "Rearview"
    KeyValueInt rearviewWidth;  // "Rearview Width"
    KeyValueInt rearviewHeight;  // "Rearview Height"
    KeyValueBool movingRearview;  // "Moving Rearview"
    KeyValueBool rearviewParticles;  // "Rearview Particles"
    KeyValueBool selfInRearview;  // "Self In Rearview"
    KeyValueBool vehicleSparks;  // "Vehicle Sparks"
    KeyValueFloat backfireAnimSpeed;  // "Backfire Anim Speed"
    KeyValueInt movingSteeringWheel;  // "Moving Steering Wheel": 0 off, 1 low, 2 high
    KeyValueBool hud;  // "HUD"
    KeyValueBool automap;  // "Automap"
    KeyValueInt playerDetail;  // "Player Detail"
    KeyValueInt opponentDetail;  // "Opponent Detail"
    KeyValueInt garageDetail;  // "Garage Detail"
    KeyValueInt shadows;  // "Shadows"
    KeyValueInt pitcrewDetail;  // "Pitcrew Detail"
    KeyValueInt specialFX;  // "Special FX"
    KeyValueFloat lightningProbability;  // "Lightning Probability"
    KeyValueFloat thunderProbability;  // "Thunder Probability"
    KeyValueBool cloudScroll;  // "Cloud Scroll"
    KeyValueBool cloudBlend;  // "Cloud Blend"
    KeyValueBool skyboxPositioning;  // "Skybox Positioning"
    KeyValueFloat vehicleFlowRadius;  // "Vehicle Flow Radius"
    KeyValueFloat vehicleFlowOffset;  // "Vehicle Flow Offset"
    KeyValueBool engineEmitterFlow;  // "Engine Emitter Flow"
    KeyValueBool tireEmitterFlow;  // "Tire Emitter Flow"
    KeyValueBool smokeFlow;  // "Smoke Flow"
    KeyValueBool raindropFlow;  // "Raindrop Flow"
    KeyValueInt rainsprayFlow;  // "Rainspray Flow"
    KeyValueInt sparkFlow;  // "Spark Flow"
    KeyValueFloat glanceRate;  // "Glance Rate"
    KeyValueFloat lookUpDownAngle;  // "Look Up/Down Angle"
    KeyValueFloat leanaheadAngle;  // "Leanahead Angle"
    KeyValueFloat lookRollAngle;  // "Look Roll Angle"
    KeyValueFloat glanceAngle;  // "Glance Angle"
    KeyValueFloat cameraMinimumHeight;  // "Camera Minimum Height"
    KeyValueFloat lookaheadAngle;  // "Lookahead Angle"
    KeyValueFloat headPhysics;  // "Head Physics"
    KeyValueFloat headRotation;  // "Head Rotation"
    KeyValueInt trackDetail;  // "Track Detail"
    KeyValueBool raceGroove;  // "Race Groove"
    KeyValueBool feelerAdjustments;  // "Feeler Adjustments"
    KeyValueBool environmentMap;  // "Environment Map"
    KeyValueBool mipMapping;  // "MIP Mapping"
    KeyValueBool compressedTextures;  // "Compressed Textures"
    KeyValueBool specular;  // "Specular"
    KeyValueInt dynamicLighting;  // "Dynamic Lighting"
    KeyValueInt maxVisibleVehicles;  // "Max Visible Vehicles"
    KeyValueBool shadowsInTVCockpit;  // "Shadows In TV Cockpit"
    KeyValueBool wheelsVisibleInCockpit;  // "Wheels Visible In Cockpit"
    KeyValueInt inCarDash;  // "In Car Dash"
    KeyValueInt dustDetail;  // "Dust Detail"
    KeyValueInt smokeDetail;  // "Smoke Detail"
    KeyValueInt skidDetail;  // "Skid Detail"
    KeyValueInt particleDetail;  // "Particle Detail"
    KeyValueInt startingView;  // "Starting View"
    KeyValueInt skyboxDetail;  // "Skybox Detail"
    KeyValueInt paintSchemeIndex;  // "Paint Scheme Index"
    KeyValueInt aiPaintSchemeSelection;  // "AI Paint Scheme Selection"
    KeyValueFloat mipmapLODSpeed;  // "Mipmap LOD Speed"
    KeyValueFloat mipmapLODBias;  // "Mipmap LOD Bias"
    KeyValueInt cockpitArms;  // "Cockpit Arms"
    KeyValueBool alwaysRebuildHAT;  // "Always Rebuild HAT"
    KeyValueBool uiBackgroundAnimation;  // "UI Background Animation"
    KeyValueFloat rearviewX;  // "Rearview X"
    KeyValueFloat rearviewY;  // "Rearview Y"
    KeyValueFloat rearviewW;  // "Rearview W"
    KeyValueFloat rearviewH;  // "Rearview H"
  } graphics;

  // [ Game Options ]
  struct Game {
    KeyValueSection section;
    KeyValueInt championshipBasicRules;  // "Championship Basic Rules"
    KeyValueInt basicRules;  // "Basic Rules"
    KeyValueInt basicControls;  // "Basic Controls"
    KeyValueInt basicDisplay;  // "Basic Display"
    KeyValueInt basicAudio;  // "Basic Audio"
    KeyValueBool splitTimesComparison;  // "Split Times Comparison"
    KeyValueInt damageMultiplier;  // "Damage Multiplier"
    KeyValueBool recordReplays;  // "Record Replays"
    KeyValueBool recordHotlaps;  // "Record Hotlaps"
    KeyValueInt instantReplayLength;  // "Instant Replay Length"
    KeyValueInt maxReplayLength;  // "Max Replay Length"
    KeyValueInt replayFidelity;  // "Replay Fidelity"
    KeyValueBool superPlayerReplay;  // "Super Player Replay"
    KeyValueBool privateTestDay;  // "Private Test Day"
    KeyValueInt raceSession;  // "Race Session"
    KeyValueInt quickRaceStartingPos;  // "Quick Race Starting Pos"
    KeyValueBool damageDynamics;  // "Damage Dynamics"
    KeyValueInt difficulty;  // "Difficulty"
    KeyValueInt aiDriverStrength;  // "AI Driver Strength"
    KeyValueInt aiPowerCalibration;  // "AI Power Calibration"
    KeyValueFloat aiAdditionalFuelMult;  // "AI Additional Fuel Mult"
    KeyValueFloat aiBrakePowerUsage;  // "AI Brake Power Usage"
    KeyValueFloat aiBrakeGripUsage;  // "AI Brake Grip Usage"
    KeyValueFloat aiCornerGripUsage;  // "AI Corner Grip Usage"
    KeyValueFloat aiMaxLoad;  // "AI Max Load"
    KeyValueFloat aiMinRadius;  // "AI Min Radius"
    KeyValueInt aiToAICollisionRate;  // "AI to AI Collision Rate"
    KeyValueFloat aiRealismCareer;  // "AI Realism Career"
    KeyValueInt aiDriverStrengthCareer;  // "AI Driver Strength Career"
    KeyValueFloat aiRealismChampionship;  // "AI Realism Championship"
    KeyValueInt aiDriverStrengthChampionship;  // "AI Driver Strength Championship"
    KeyValueBool playerCarEqual;  // "Player Car Equal"
    KeyValueInt messageCenterDetail;  // "Message Center Detail"
    KeyValueInt commentaryDetail;  // "Commentary Detail"
    KeyValueInt schoolAllowedAids;  // "School Allowed Aids"
    KeyValueBool playMovies;  // "Play Movies"
    KeyValueBool quickEntryAndExit;  // "Quick Entry And Exit"
    KeyValueBool lockedPitCam;  // "Locked Pit Cam"
    KeyValueInt fidelityUnilateralNeutralizer;  // "Fidelity Unilateral Neutralizer"
    KeyValueInt autocalibrateAIMode;  // "Autocalibrate AI Mode"
    KeyValueBool runAIScript;  // "Run AI Script"
    KeyValueBool vehicleSpecificAISetups;  // "Vehicle Specific AI Setups"
    KeyValueFloat aiRealism;  // "AI Realism"
    KeyValueBool displayDriverStats;  // "Display Driver Stats"
    KeyValueBool displayTrackStats;  // "Display Track Stats"
    KeyValueInt settingsType;  // "Settings Type"
    KeyValueInt measurementUnits;  // "Measurement Units"
    KeyValueBool speedUnits;  // "Speed Units"
    KeyValueInt qualifyLaps[kGameModes];  // "Qualify Laps" per game mode
    KeyValueInt raceLaps[kGameModes];  // "Race Laps" per game mode
    KeyValueInt raceTime[kGameModes];  // "Race Time" per game mode
    KeyValueFloat raceLength[kGameModes];  // "Race Length" per game mode
    KeyValueInt speedCompensation[kGameModes];  // "Speed Compensation" per game mode
    KeyValueFloat speedCompDist;  // "Speed Comp Dist"
    KeyValueInt opponents[kGameModes];  // "Opponents" per game mode
    KeyValueFloat vehicleRemoval;  // "Vehicle Removal"
    KeyValueFloat debrisRemoval;  // "Debris Removal"
    KeyValueFloat partsDuration;  // "Parts Duration"
    KeyValueBool crashRecovery;  // "Crash Recovery"
    KeyValueInt fuelConsumptionMultiplier[kGameModes];  // "Fuel Consumption Multiplier" per game mode
    KeyValueInt tireWearMultiplier[kGameModes];  // "Tire Wear Multiplier" per game mode
    KeyValueInt allVehiclesEqual[kGameModes];  // "All Vehicles Equal" per game mode
    KeyValueString allowedVehicles[kGameModes];  // "Allowed Vehicles" per game mode
    KeyValueInt inactiveSleepTime;  // "Inactive Sleep Time"
    KeyValueString dsTrackSelected;  // "DS Track Selected"
    KeyValueString dsTestSelected;  // "DS Test Selected"
    KeyValueBool advertiseNextProduct;  // "Advertise Next Product"
    KeyValueBool storePitModifications;  // "Store Pit Modifications"
    KeyValueBool outputRaceStatistics;  // "Output Race Statistics"
    KeyValueBool showRaceStatusTabs;  // "Show Race Status Tabs"
    KeyValueInt careerSeasonLength;  // "Career Season Length"
  } game;

  // [ Multiplayer Options ]
  struct Multiplayer {
    KeyValueSection section;
    KeyValueInt netConnectionType;  // "Net Connection Type"
    KeyValueInt multiplayerEnumType;  // "Multiplayer Enum Type"
    KeyValueInt netDataRate;  // "Net Data Rate"
    KeyValueInt netDataRateMax;  // "Net Data Rate Max"
    KeyValueInt netFlushThreshold;  // "Net Flush Threshold"
    KeyValueBool netLazyFlush;  // "Net Lazy Flush"
    KeyValueFloat netJoinTimeout;  // "Net Join Timeout"
    KeyValueInt multiAllowedAids;  // "Multi Allowed Aids"
    KeyValueInt forcePhysics;  // "Force Physics"
    KeyValueBool announceHost;  // "Announce Host"
    KeyValueBool gamelistAutoRefreshLan;  // "Gamelist AutoRefresh (LAN)"
    KeyValueInt maxMPPlayers;  // "Max MP Players"
    KeyValueShort gamespyQueryPortStart;  // "Gamespy Query Port Start"
    KeyValueShort portStart;  // "Port Start"
    KeyValueInt gameListSortMethod;  // "Game List Sort Method"
    KeyValueBool allowChatInCar;  // "Allow Chat In Car"
    KeyValueBool multiOpponentLabels;  // "Multi Opponent Labels"
    KeyValueBool closedMPQualifySessions;  // "Closed MP Qualify Sessions"
    KeyValueBool delaySkinning;  // "Delay Skinning"
    KeyValueBool throttling;  // "Throttling"
    KeyValueFloat collisionThreshold;  // "Collision Threshold"
    KeyValueInt dedicatedTargetRate;  // "Dedicated Target Rate"
    KeyValueBool uniqueVehicleCheck;  // "Unique Vehicle Check"
    KeyValueInt throttleUpstreamOverride;  // "Throttle Upstream Override"
    KeyValueInt serverSessionEndTimeout;  // "Server Session End Timeout"
    KeyValueFloat splineGenerateDT;  // "Spline Generate DT"
    KeyValueFloat boneSpringThreshold;  // "BoneSpring Threshold"
    KeyValueFloat boneSpringMinConstant;  // "BoneSpring Min Constant"
    KeyValueFloat boneSpringMaxConstant;  // "BoneSpring Max Constant"
    KeyValueFloat dampingMultiplier;  // "Damping Multiplier"
    KeyValueBool pathPrediction;  // "Path Prediction"
    KeyValueString previousVehicleFile;  // "Previous Vehicle File"
    KeyValueString previousVehicleSkin;  // "Previous Vehicle Skin"
    KeyValueInt concurrentServerUpdates;  // "Concurrent Server Updates"
  } multiplayer;

  // [ Options ]
  struct Options {
    KeyValueSection section;
    KeyValueFloat toolTipDelay;  // "ToolTip Delay"
    KeyValueBool pageTransitions;  // "Page Transitions"
    KeyValueInt keyRepeatRate;  // "Key Repeat Rate"
  } options;

  // [ Controls ]
  struct Controls {
    KeyValueSection section;
    KeyValueFloat keyboardSteering;  // "Keyboard Steering"
    KeyValueFloat keyboardThrottle;  // "Keyboard Throttle"
    KeyValueFloat keyboardBrake;  // "Keyboard Brake"
    KeyValueFloat keyboardClutch;  // "Keyboard Clutch"
    KeyValueBool forceFeedback;  // "Force Feedback"
    KeyValueBool mimicSteering;  // "Mimic Steering"
    KeyValueBool gearSelectButtonHold;  // "Gear Select Button Hold"
    KeyValueBool alternateRearlookActivation;  // "Alternate Rearlook Activation"
    KeyValueBool vfx3DHeadTracking;  // "VFX-3D Head Tracking"
    KeyValueFloat hmdPitchExponent;  // "HMD Pitch Exponent"
    KeyValueFloat hmdYawExponent;  // "HMD Yaw Exponent"
    KeyValueFloat hmdRollExponent;  // "HMD Roll Exponent"
    KeyValueFloat freelookMousePitchSpeed;  // "Freelook Mouse Pitch Speed"
    KeyValueFloat freelookMouseYawSpeed;  // "Freelook Mouse Yaw Speed"
    KeyValueFloat freelookKeyboardPitchSpeed;  // "Freelook Keyboard Pitch Speed"
    KeyValueFloat freelookKeyboardPitchAccel;  // "Freelook Keyboard Pitch Accel"
    KeyValueFloat freelookKeyboardPitchDecel;  // "Freelook Keyboard Pitch Decel"
    KeyValueFloat freelookKeyboardYawSpeed;  // "Freelook Keyboard Yaw Speed"
    KeyValueFloat freelookKeyboardYawAccel;  // "Freelook Keyboard Yaw Accel"
    KeyValueFloat freelookKeyboardYawDecel;  // "Freelook Keyboard Yaw Decel"
    KeyValueInt optionsNumControls;  // "Options Num Controls"
    // Per controller and axis: "Axis [cc, aa] Dead Zone", "... Sensitivity", "... Center".
    KeyValueFloat axisDeadZone[kControllers][kAxes];
    KeyValueFloat axisSensitivity[kControllers][kAxes];
    KeyValueFloat axisCenter[kControllers][kAxes];
    // The control bindings in HWInput's control order ("Control - Accelerate" ..).
    KeyValueIntPair bindings[kControls];
    KeyValueInt deviceType;  // "FFB Device Type"
    KeyValueInt effectsLevel;  // "FFB Effects Level"
    KeyValueFloat gain;  // "FFB Gain"
    KeyValueInt throttleFxOnSteerAxis;  // "FFB Throttle FX on steer axis"
    KeyValueInt brakeFxOnSteerAxis;  // "FFB Brake FX on steer axis"
    KeyValueFloat steerVibeFreqMult;  // "FFB steer vibe freq mult"
    KeyValueFloat steerVibeZeroMagnitude;  // "FFB steer vibe zero magnitude"
    KeyValueFloat steerVibeSlope;  // "FFB steer vibe slope"
    KeyValueInt steerVibeWaveType;  // "FFB steer vibe wave type"
    KeyValueFloat steerForceAverageWeight;  // "FFB steer force average weight"
    KeyValueFloat steerForceExponent;  // "FFB steer force exponent"
    KeyValueFloat steerForceInputMax;  // "FFB steer force input max"
    KeyValueFloat steerForceOutputMax;  // "FFB steer force output max"
    KeyValueFloat steerForceGripWeight;  // "FFB steer force grip weight"
    KeyValueFloat steerUpdateThresh;  // "FFB steer update thresh"
    KeyValueFloat steerFrictionCoefficient;  // "FFB steer friction coefficient"
    KeyValueFloat steerFrictionSaturation;  // "FFB steer friction saturation"
    KeyValueFloat steerDamperCoefficient;  // "FFB steer damper coefficient"
    KeyValueFloat steerDamperSaturation;  // "FFB steer damper saturation"
    KeyValueFloat strength;  // "FFB strength"
    KeyValueFloat throttleVibeFreqMult;  // "FFB throttle vibe freq mult"
    KeyValueFloat throttleVibeZeroMagnitude;  // "FFB throttle vibe zero magnitude"
    KeyValueFloat throttleVibeSlope;  // "FFB throttle vibe slope"
    KeyValueInt throttleVibeWaveType;  // "FFB throttle vibe wave type"
    KeyValueFloat throttleVibeUpdateThresh;  // "FFB throttle vibe update thresh"
    KeyValueFloat brakeVibeFreqMult;  // "FFB brake vibe freq mult"
    KeyValueFloat brakeVibeZeroMagnitude;  // "FFB brake vibe zero magnitude"
    KeyValueFloat brakeVibeSlope;  // "FFB brake vibe slope"
    KeyValueInt brakeVibeWaveType;  // "FFB brake vibe wave type"
    KeyValueFloat brakeVibeUpdateThresh;  // "FFB brake vibe update thresh"
    KeyValueFloat rumbleStripMagnitude;  // "FFB rumble strip magnitude"
    KeyValueFloat rumbleStripFreqMult;  // "FFB rumble strip freq mult"
    KeyValueInt rumbleStripWaveType;  // "FFB rumble strip wave type"
    KeyValueFloat rumbleStripPullFactor;  // "FFB rumble strip pull factor"
    KeyValueFloat rumbleStripUpdateThresh;  // "FFB rumble strip update thresh"
    KeyValueFloat joltMagnitude;  // "FFB jolt magnitude"
    // Per joystick and axis: the four centring-spring keys.
    KeyValueFloat springSaturationPos[kControllers][kAxes];
    KeyValueFloat springCoefficientPos[kControllers][kAxes];
    KeyValueFloat springSaturationNeg[kControllers][kAxes];
    KeyValueFloat springCoefficientNeg[kControllers][kAxes];
  } controls;

  // Every record in file order (sections included).
  const KeyValueList& GetKeyList() const { return keys_; }
  // The record whose key is `name` (for a section its header, "[ USER ]"), or null.
  KeyValueEntry* FindKey(const char* name) const;
  // Every numeric key and binding back to its default (text keys keep their value).
  void ResetKeys() { keys_.ResetAll(); }

 protected:
  // Registers every key with its default; "Texture Detail", "Player Detail" and "Opponent
  // Detail" take the configuration's TEXDETAIL and OBJDETAIL as theirs.
  PlayerFileKeys();
  ~PlayerFileKeys() = default;
  // The list the profile file is read into and written from.
  KeyValueList& KeyList() { return keys_; }

 private:
  void RegisterAxes(Controls& c);
  void RegisterBindings(Controls& c);
  void RegisterSprings(Controls& c);

  KeyValueList keys_;
};

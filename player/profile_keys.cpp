// Registration of the profile's keys in file order, with their defaults, bounds and comments.
#include "player/profile_keys.h"

#include <cstdint>
#include <cstring>

#include "engine/util/safe_snprintf.h"
#include "shell/config.h"
#include "shell/controls.h"

namespace {

// Indexed by game mode. Each prefix ends in a space because GameModeKey joins it directly to the
// name. The position is the mode number used in the rest of the code: 1 is "PRACT ", 5 is "MULTI
// ", 6 is "DRSCH ". Reordering the entries would attach stored values to other modes.
constexpr const char* kGameModePrefixes[PlayerFileKeys::kGameModes] = {
    "CURNT ", "PRACT ", "QUICK ", "GPRIX ", "CHAMP ", "MULTI ", "DRSCH ", "RPLAY ", "CAREER "};

// The career's opponent count has kept the bare prefix as its name; files rely on it.
DynString OpponentsKey(int gameMode) {
  // The last mode takes the bare word without the trailing space of its prefix, so this name can't
  // be built through GameModeKey. The other modes get the usual form, such as "QUICK Opponents".
  if (gameMode == PlayerFileKeys::kGameModes - 1) return DynString("CAREER");
  return GameModeKey(gameMode, "Opponents");
}

// The format must take exactly two integers, the controller first and then the axis, both counted
// from 0. The callers use the result's CStr within one statement, which keeps the temporary string
// alive until Init has returned.
DynString AxisKey(const char* format, int controller, int axis) {
  char key[80];
  SafeSnprintf(key, sizeof key - 1, format, controller, axis);
  return DynString(key);
}

// The controls in the order of their records, with the binding a record defaults to
// (device 0, this code).
struct BindingRecord {
  // Index into Controls::bindings, given as a named constant or as a bare number. Each control
  // should have one record: a repeated one would register its key twice, and a control left out
  // would get no key.
  int control;
  // Default key code, with kScanNoKey for a control that starts without a key.
  int code;
};
// The table's order decides the order in which the binding keys are registered, and so their place
// in the file. It does not decide where a binding is stored, since that follows the control field.
// With fewer records than kControls the rest would be zero-filled and would register control 0
// again with code 0.
constexpr BindingRecord kBindingRecords[PlayerFileKeys::kControls] = {
    {kControlAccelerate, 30},       {kControlBrake, 44},
    {kControlSteerLeft, 51},        {kControlSteerRight, 52},
    {kControlShiftUp, 56},          {kControlShiftDown, 184},
    {kControlNeutral, kScanNoKey},  {kControlReverseGear, kScanNoKey},
    {33, kScanNoKey}, {34, kScanNoKey}, {35, kScanNoKey}, {36, kScanNoKey},
    {37, kScanNoKey}, {38, kScanNoKey}, {kControlSeventhGear, kScanNoKey},
    {kControlClutch, 16},           {kControlPitMenuUp, 200},
    {kControlPitMenuDown, 208},     {kControlPitMenuIncrease, 205},
    {kControlPitMenuDecrease, 203}, {kControlTractionControlOverride, 24},
    {kControlBrakeBiasFront, 26},   {kControlBrakeBiasRear, 27},
    {kControlLookBehind, 48},       {kControlPause, 25},
    {kControlRestartRace, 17},      {kControlVehicleLabels, 15},
    {kControlLookLeft, kScanNoKey}, {kControlLookRight, kScanNoKey},
    {kControlLaunchControl, kScanNoKey}, {kControlRpmLimiter, kScanNoKey},
    {kControlHorn, kScanNoKey},     {kControlIgnition, kScanNoKey},
    {kControlStarter, kScanNoKey},  {kControlHeadlights, kScanNoKey},
    {kControlHandbrake, kScanNoKey}, {kControlLookUp, kScanNoKey},
    {kControlLookDown, kScanNoKey}, {kControlLookRollLeft, kScanNoKey},
    {kControlLookRollRight, kScanNoKey}, {kControlInCarChat, kScanNoKey},
    {19, kScanNoKey}, {20, kScanNoKey}, {21, kScanNoKey}, {22, kScanNoKey},
    {23, kScanNoKey}, {24, kScanNoKey}, {25, kScanNoKey}, {26, kScanNoKey},
    {27, kScanNoKey}, {28, kScanNoKey}, {29, kScanNoKey}, {30, kScanNoKey},
    {kControlExtUp, kScanNoKey},    {kControlExtDown, kScanNoKey},
    {kControlExtLeft, kScanNoKey},  {kControlExtRight, kScanNoKey},
    {kControlExtSelect, kScanNoKey}, {kControlExtCancel, kScanNoKey},
    {kControlZeroHeadTracker, kScanNoKey},
};

// Used just for the comment text of the axis keys; the key names themselves carry the axis number.
// The position has to match the axis index.
constexpr const char* kAxisNames[PlayerFileKeys::kAxes] = {"X", "Y", "Z", "RX", "RY", "RZ", "S0", "S1"};
constexpr const char* kAxisCenterComment =
    "0.0=min, 0.5=center, 1.0=max (use to correct centering or split-axis issues)";

}  // namespace

// Builds the full name of a per-mode key: mode 2 with "Race Laps" gives "QUICK Race Laps". A mode
// outside the table or a null name gives an empty string, so callers that loop over modes must
// stay below kGameModes.
DynString GameModeKey(int gameMode, const char* name) {
  if (gameMode < 0 || gameMode >= PlayerFileKeys::kGameModes || name == nullptr) return DynString();
  DynString key(kGameModePrefixes[gameMode]);
  key.Append(name);
  return key;
}

// Registers dead zone, sensitivity and centre for one axis before moving on to the next, so the
// three keys of an axis stand together in the file. Splitting this into three loops would change
// the file order.
void PlayerFileKeys::RegisterAxes(Controls& c) {
  for (int j = 0; j < kControllers; ++j) {
    for (int a = 0; a < kAxes; ++a) {
      char comment[32];
      // Numbers the controller from 1 for the reader while the key name counts from 0: j = 1 and a
      // = 3 give "Controller 2 RX". The buffer lasts for one pass of the loop.
      SafeSnprintf(comment, sizeof comment - 1, "Controller %d %s", j == 0 ? 1 : 2, kAxisNames[a]);
      c.axisDeadZone[j][a].Init(AxisKey(kAxisDeadZoneKey, j, a).CStr(), 0.05f, 0.0f, 0.5f, comment);
      c.axisSensitivity[j][a].Init(AxisKey(kAxisSensitivityKey, j, a).CStr(), 0.5f, 0.0f, 1.0f);
      // The long explanation goes with the first axis of each controller; the other axes pass null
      // so that it isn't repeated.
      c.axisCenter[j][a].Init(AxisKey(kAxisCenterKey, j, a).CStr(), 0.5f, 0.0f, 1.0f,
                              a == 0 ? kAxisCenterComment : nullptr);
    }
  }
}

// Walks the records in table order and takes each key name from ControlProfileKey. The 0 is the
// default device and r.code the default key on it, so a new default is set by editing the table
// and not this loop.
void PlayerFileKeys::RegisterBindings(Controls& c) {
  for (const BindingRecord& r : kBindingRecords) c.bindings[r.control].Init(ControlProfileKey(r.control), 0, r.code);
}

// The defaults given here do double duty: ApplyForceFeedbackPreset reads them back through
// GetDefault to restore the centring springs for device types 1 and 2, and writes 0 for types 0
// and 3. Changing a default therefore changes that preset as well.
void PlayerFileKeys::RegisterSprings(Controls& c) {
  for (int j = 0; j < kControllers; ++j) {
    for (int a = 0; a < kAxes; ++a) {
      c.springSaturationPos[j][a].Init(AxisKey(kSpringSaturationPosKey, j, a).CStr(), 1.0f, 0.0f, 1.0f,
                                       "DirectInput Saturation to use for spring");
      c.springCoefficientPos[j][a].Init(AxisKey(kSpringCoefficientPosKey, j, a).CStr(), 0.5f, 0.0f, 1.0f,
                                        "DirectInput Coefficient to use for spring");
      // The negative side has the same defaults and bounds as the positive side but no comment
      // text.
      c.springSaturationNeg[j][a].Init(AxisKey(kSpringSaturationNegKey, j, a).CStr(), 1.0f, 0.0f, 1.0f);
      c.springCoefficientNeg[j][a].Init(AxisKey(kSpringCoefficientNegKey, j, a).CStr(), 0.5f, 0.0f, 1.0f);
    }
  }
}

// Searches the list from the front and compares whole names with case, so "race laps" does not
// find a key called "Race Laps". Per-mode keys need their prefix. The first match wins, and a null
// or unknown name gives null, which the caller has to check. The cost grows with the number of
// keys, so a result used often is better kept.
KeyValueEntry* PlayerFileKeys::FindKey(const char* name) const {
  if (name == nullptr) return nullptr;
  for (int i = 0; i < keys_.GetCount(); ++i) {
    KeyValueEntry* entry = keys_.GetEntry(i);
    if (std::strcmp(entry->GetKey(), name) == 0) return entry;
  }
  return nullptr;
}

// Registers the keys by calling Init on each field while keys_ is the registering list. The order
// of the calls is the order in the file, so moving a line moves its key. Each numeric Init gives
// name, default, minimum and maximum, with an optional comment last. No preset is applied here:
// Difficulty starts at 1 with Steering Help at 1, although level 1 of the preset would write 2.
PlayerFileKeys::PlayerFileKeys() {
  // Both details are read before registration starts and become defaults of graphics keys below,
  // so those defaults depend on the machine's configuration.
  const int textureDetail = GetConfig().GetTextureDetail();
  const int objectDetail = GetConfig().GetObjectDetail();
  // Has to be fetched before keys_ takes over, because afterwards the list in use would be keys_
  // itself. It may be null when no other list was registering.
  KeyValueList* previous = GetRegisteringList();
  // From here on, Init calls belong to keys_. An Init placed before this line or after the
  // matching SetRegistering(0) would fall outside the profile.
  keys_.SetRegistering(1);
  // A section entry comes before the keys of its group, so a new key has to be added between its
  // own section line and the next one.
  user.section.Init("USER");
  user.birthDate.Init("Birth Date", "");
  user.homeTown.Init("Home Town", "");
  user.teamName.Init("Team Name", "");
  scene.section.Init("SCENE");
  // The doubled backslashes are C++ escapes; the stored path has single ones.
  scene.sceneFile.Init("Scene File", "Tracks\\Oval\\Oval.scn");
  scene.sceneDescription.Init("Scene Description", "Oval");
  scene.aiDatabaseFile.Init("AI Database File", "Tracks\\Oval\\Oval.AIW");
  driver.section.Init("DRIVER");
  driver.vehicleFile.Init("Vehicle File", "Vehicles\\Stock\\Car03.veh");
  driver.drivingSchoolVehicleFile.Init("Driving School Vehicle File", "");
  driver.modificationFile.Init("Modification File", "");
  driver.driverName.Init("Driver Name", "Casey Marlow");
  chat.section.Init("CHAT");
  // The array counts from 0 and the key names from 1, so quickChat[11] is "Quick Chat #12".
  chat.quickChat[0].Init("Quick Chat #1", "Slowing to pit. Pass HIGH.");
  chat.quickChat[1].Init("Quick Chat #2", "Leaving pits. Pass HIGH.");
  chat.quickChat[2].Init("Quick Chat #3", "Go LOW.");
  chat.quickChat[3].Init("Quick Chat #4", "Go HIGH.");
  chat.quickChat[4].Init("Quick Chat #5", "Thank you.");
  chat.quickChat[5].Init("Quick Chat #6", "Sorry.");
  chat.quickChat[6].Init("Quick Chat #7", "Easy on the restart.");
  chat.quickChat[7].Init("Quick Chat #8", "Hold your line.");
  chat.quickChat[8].Init("Quick Chat #9", "Tighten up.");
  chat.quickChat[9].Init("Quick Chat #10", "Damaged and off pace.");
  chat.quickChat[10].Init("Quick Chat #11", "Excuse me!");
  chat.quickChat[11].Init("Quick Chat #12", "Yeehaw!");
  drivingAids.section.Init("DRIVING AIDS");
  // The bounds 0 to 2 cover the whole Difficulty table for this key, which runs from 2 at level 1
  // down to 0 at level 3 and above. A narrower range would silently merge levels, since presets
  // write through the clamp.
  drivingAids.steeringHelp.Init("Steering Help", 1, 0, 2);
  drivingAids.steeringHelpFunctionality.Init("Steering Help Functionality", 1, 0, 3, "0 = new help, 1 = new help + grip, 2 = original, 3 = original + grip");
  drivingAids.throttleControl.Init("Throttle Control", 1, 0, 2);
  drivingAids.brakeHelp.Init("Brake Help", 1, 0, 2);
  drivingAids.antilockBrakes.Init("Antilock Brakes", 1, 0, 2);
  drivingAids.spinRecovery.Init("Spin Recovery", 0, 0, 2);
  drivingAids.invulnerability.Init("Invulnerability", 0, 0, 1);
  drivingAids.autopit.Init("Autopit", 0, 0, 1);
  drivingAids.autoPaceLap.Init("Auto Pace Lap", 0, 0, 1);
  drivingAids.oppositeLock.Init("Opposite Lock", 0, 0, 1);
  drivingAids.stabilityControl.Init("Stability Control", 1, 0, 2);
  drivingAids.noAIControl.Init("No AI Control", 0, 0, 1);
  drivingAids.pitcrewPush.Init("Pitcrew Push", 0, 0, 1);
  drivingAids.autoClutch.Init("Auto Clutch", 0, 0, 1);
  drivingAids.autoLift.Init("Auto Lift", 1, 0, 1);
  drivingAids.autoBlip.Init("Auto Blip", 1, 0, 1);
  // The Difficulty preset uses just 3 (levels 1 to 4) and 0 (level 5) of the five modes allowed
  // here.
  drivingAids.shiftMode.Init("Shift Mode", 3, 0, 4);
  drivingAids.manualShiftOverrideTime.Init("Manual Shift Override Time", 0.6f, 0.0f, 10000.0f);
  drivingAids.autoShiftOverrideTime.Init("Auto Shift Override Time", 0.55f, 0.0f, 10000.0f);
  drivingAids.autoReverse.Init("Auto Reverse", 0, 0, 1);
  drivingAids.steerRatioSpeed.Init("Steer Ratio Speed", 25.0f, 0.0f, 10000.0f);
  // This default is also a preset value: ApplyControlsPreset reads it back for controller kinds 2
  // and 3, while the keyboard kind gets 0.75. Raising it changes what those controllers receive.
  drivingAids.speedSensitiveSteering.Init("Speed Sensitive Steering", 0.25f, 0.0f, 1.0f);
  drivingAids.halfRate.Init("Half Rate", 1, 0, 1, "0 = super-high physics rate, 1 = normal");
  drivingAids.tireSampling.Init("Tire Sampling", 0, 0, 1);
  drivingAids.telemetryRate.Init("Telemetry Rate", 0, 0, 40);
  drivingAids.telemetryInRace.Init("Telemetry In Race", 0, 0, 1);
  drivingAids.telemetryEXE.Init("Telemetry EXE", "telemetry\\kv2004_telemetry.exe");
  drivingAids.telemetryFile.Init("Telemetry File", "telemetry\\telemetry.spt");
  mechanicalFailures.section.Init("Mechanical Failures");
  // One loop for each per-mode key, so the file lists a key for all its modes before the next key
  // starts. The Rules preset writes 2 to modes 1 to 3 of this key, which equals the default.
  for (int m = 0; m < kGameModes; ++m) {
    mechanicalFailures.failureRate[m].Init(GameModeKey(m, "Failure Rate").CStr(), 2, 0, 3, "Mechanical failure rate (0-none, 1-normal, 2-timescaled, 3-season)");
  }
  raceConditions.section.Init("Race Conditions");
  // Joining the loops of this section would interleave the keys mode by mode and so change the
  // file order, even though names and values stayed the same.
  for (int m = 0; m < kGameModes; ++m) {
    raceConditions.runSessions[m].Init(GameModeKey(m, "Run Sessions").CStr(), 1, 0, 2, nullptr);
  }
  for (int m = 0; m < kGameModes; ++m) {
    raceConditions.reconnaissance[m].Init(GameModeKey(m, "Reconnaissance").CStr(), 0, 0, 12, "Reconnaissance laps");
  }
  for (int m = 0; m < kGameModes; ++m) {
    // Mode 5, the one with the "MULTI " prefix, starts with the walkthrough off; the other modes
    // start with it on.
    raceConditions.gridWalkthrough[m].Init(GameModeKey(m, "Grid Walkthrough").CStr(), (m == 5) ? 0 : 1, 0, 1, nullptr);
  }
  for (int m = 0; m < kGameModes; ++m) {
    raceConditions.formationLap[m].Init(GameModeKey(m, "Formation Lap").CStr(), 0, 0, 1, nullptr);
  }
  for (int m = 0; m < kGameModes; ++m) {
    // The explanation is attached to the first mode alone to keep it from being repeated for each
    // one. The spelling of the name is part of the key, because FindKey compares it letter by
    // letter.
    raceConditions.unsportsmanlikeSensitivitity[m].Init(GameModeKey(m, "Unsportsmanlike Sensitivitity").CStr(), 1.5f, 0.1f, 10.0f, m == 0 ? "0.1 - 10.0: Higher number = less sensitive checking for unsportsmanlike driving" : nullptr);
  }
  for (int m = 0; m < kGameModes; ++m) {
    // Mode 1, "PRACT ", starts without rule enforcement and the others with full enforcement. The
    // Rules preset overrides this: at its default level 2 it also writes 2 to mode 1.
    raceConditions.flagRules[m].Init(GameModeKey(m, "Flag Rules").CStr(), (m == 1) ? 0 : 2, 0, 2, "Level of rule enforcement (0=Off, 1=Black Only, 2=All)");
  }
  for (int m = 0; m < kGameModes; ++m) {
    raceConditions.weather[m].Init(GameModeKey(m, "Weather").CStr(), 2, 0, 5, "Random/season/sunny/etc.");
  }
  for (int m = 0; m < kGameModes; ++m) {
    // The minimum doubles as a marker: 39 asks for a random temperature, so 40 is the lowest one
    // that can be chosen. Lowering the bound would let in values with no stated meaning.
    raceConditions.ambientTempFahr[m].Init(GameModeKey(m, "AmbientTempFahr").CStr(), 39, 39, 100, "39: random, 40-100: ambient temperature fahrenheit");
  }
  for (int m = 0; m < kGameModes; ++m) {
    raceConditions.timeScaledWeather[m].Init(GameModeKey(m, "TimeScaledWeather").CStr(), 1, 0, 1, "Whether weather time is scaled with session length");
  }
  sound.section.Init("Sound Options");
  // The default of 12 is what Basic Audio writes at level 2, which is also that selector's
  // default. The preset's range of 8 to 16 lies well inside the bounds.
  sound.maximumEffects.Init("Maximum Effects", 12, 1, 64, "Maximum sound effects playing simultaneously");
  sound.music.Init("Music", 1, 0, 1);
  sound.minAnnouncerPause.Init("Min Announcer Pause", 5.0f, 0.0f, 60.0f);
  sound.soundFXVolume.Init("SoundFX Volume", 1.0f, 0.0f, 1.0f, "0.0-1.0");
  sound.engineVolume.Init("Engine Volume", 0.9f, 0.0f, 1.0f, "0.0-1.0");
  sound.otherVolumeRatio.Init("Other Volume Ratio", 0.75f, 0.0f, 2.0f);
  sound.musicVolume.Init("Music Volume", 0.2f, 0.0f, 1.0f, "0.0-1.0");
  sound.announcerVolume.Init("Announcer Volume", 0.5f, 0.0f, 1.0f, "0.0-1.0");
  sound.soundDetail.Init("Sound Detail", 1, 0, 2);
  sound.crowdRange.Init("Crowd Range", 75.0f, 2.5f, 5000.0f);
  sound.crowdShape.Init("Crowd Shape", 0.75f, 0.01f, 10.0f);
  sound.crowdAmbient.Init("Crowd Ambient", 2.5f, 0.1f, 1024.0f);
  sound.airhornRange.Init("Airhorn Range", 75.0f, 2.5f, 5000.0f);
  sound.airhornShape.Init("Airhorn Shape", 0.75f, 0.01f, 10.0f);
  sound.airhornAmbient.Init("Airhorn Ambient", 2.5f, 0.1f, 1024.0f);
  sound.publicAddressRange.Init("Public Address Range", 50.0f, 2.5f, 5000.0f);
  sound.publicAddressShape.Init("Public Address Shape", 0.75f, 0.01f, 10.0f);
  sound.publicAddressAmbient.Init("Public Address Ambient", 2.5f, 0.1f, 1024.0f);
  graphics.section.Init("Graphic Options");
  graphics.broadcastOverlay.Init("Broadcast Overlay", 1, 0, 1);
  // The default comes from the configuration. The key has no 0, unlike the detail that
  // ApplyDisplayPreset receives from Machine, which is why that method maps details 0 and 1 to 2
  // here.
  graphics.textureDetail.Init("Texture Detail", textureDetail, 1, 3);
  graphics.rearview.Init("Rearview", 1, 0, 1);
  graphics.rearviewWidth.Init("Rearview Width", 512, 16, 2048);
  graphics.rearviewHeight.Init("Rearview Height", 128, 16, 2048);
  graphics.movingRearview.Init("Moving Rearview", 1, 0, 1);
  graphics.rearviewParticles.Init("Rearview Particles", 0, 0, 1);
  graphics.selfInRearview.Init("Self In Rearview", 1, 0, 1);
  graphics.vehicleSparks.Init("Vehicle Sparks", 1, 0, 1);
  graphics.backfireAnimSpeed.Init("Backfire Anim Speed", 1.0f, 0.0f, 100.0f);
  graphics.movingSteeringWheel.Init("Moving Steering Wheel", 1, 0, 2);
  graphics.hud.Init("HUD", 1, 0, 1);
  graphics.automap.Init("Automap", 1, 0, 1);
  // Player and opponent detail start from the same configured value. ApplyHardwarePresets takes
  // the same reading, adds 1 and uses it as the Basic Display level, after which the preset may
  // store another value: detail 0 leads to level 1, which writes 1 here.
  graphics.playerDetail.Init("Player Detail", objectDetail, 0, 3);
  graphics.opponentDetail.Init("Opponent Detail", objectDetail, 0, 3);
  graphics.garageDetail.Init("Garage Detail", 1, 0, 3);
  // The default of 3 is above anything the Basic Display preset writes, as its levels give 1, 1, 2
  // and 2. Applying a preset therefore lowers an untouched value.
  graphics.shadows.Init("Shadows", 3, 0, 3);
  // The minimum of -1 allows one step below the 0 that Basic Display writes at level 1.
  graphics.pitcrewDetail.Init("Pitcrew Detail", 2, -1, 2);
  graphics.specialFX.Init("Special FX", 1, 0, 4);
  graphics.lightningProbability.Init("Lightning Probability", 0.5f, 0.0f, 1.0f);
  graphics.thunderProbability.Init("Thunder Probability", 0.5f, 0.0f, 1.0f);
  graphics.cloudScroll.Init("Cloud Scroll", 1, 0, 1);
  graphics.cloudBlend.Init("Cloud Blend", 1, 0, 1);
  graphics.skyboxPositioning.Init("Skybox Positioning", 1, 0, 1);
  graphics.vehicleFlowRadius.Init("Vehicle Flow Radius", 4.0f, 0.1f, 1000.0f);
  graphics.vehicleFlowOffset.Init("Vehicle Flow Offset", 3.1f, -1000.0f, 1000.0f);
  graphics.engineEmitterFlow.Init("Engine Emitter Flow", 1, 0, 1);
  graphics.tireEmitterFlow.Init("Tire Emitter Flow", 0, 0, 1);
  graphics.smokeFlow.Init("Smoke Flow", 1, 0, 1);
  graphics.raindropFlow.Init("Raindrop Flow", 1, 0, 1);
  // The two options are added together: 0 is neither, 1 or 2 is one of them, and 3 is both. That
  // is why the maximum is 3.
  graphics.rainsprayFlow.Init("Rainspray Flow", 0, 0, 3, "Add to enable: 1=flow over current 2=flow over other vehicles");
  graphics.sparkFlow.Init("Spark Flow", 1, 0, 3, "Add to enable: 1=flow over current 2=flow over other vehicles");
  graphics.glanceRate.Init("Glance Rate", 6.0f, 0.0f, 100.0f);
  graphics.lookUpDownAngle.Init("Look Up/Down Angle", 20.0f, 0.0f, 180.0f);
  graphics.leanaheadAngle.Init("Leanahead Angle", 5.0f, 0.0f, 180.0f);
  graphics.lookRollAngle.Init("Look Roll Angle", 15.0f, 0.0f, 180.0f);
  graphics.glanceAngle.Init("Glance Angle", 60.0f, 0.0f, 180.0f);
  graphics.cameraMinimumHeight.Init("Camera Minimum Height", 0.5f, 0.0f, 100.0f);
  graphics.lookaheadAngle.Init("Lookahead Angle", 10.0f, 0.0f, 180.0f);
  graphics.headPhysics.Init("Head Physics", 1.0f, 0.0f, 10.0f);
  graphics.headRotation.Init("Head Rotation", 1.0f, 0.0f, 10.0f);
  graphics.trackDetail.Init("Track Detail", 2, 0, 3);
  graphics.raceGroove.Init("Race Groove", 1, 0, 1);
  graphics.feelerAdjustments.Init("Feeler Adjustments", 1, 0, 1);
  graphics.environmentMap.Init("Environment Map", 1, 0, 1);
  graphics.mipMapping.Init("MIP Mapping", 1, 0, 1);
  graphics.compressedTextures.Init("Compressed Textures", 0, 0, 1);
  graphics.specular.Init("Specular", 1, 0, 1);
  graphics.dynamicLighting.Init("Dynamic Lighting", 2, 0, 3);
  // The maximum of 10 also limits the display preset and the rule for CPU rating 2, which write 17
  // or more and so end up at 10.
  graphics.maxVisibleVehicles.Init("Max Visible Vehicles", 10, 5, 10);
  graphics.shadowsInTVCockpit.Init("Shadows In TV Cockpit", 0, 0, 1);
  graphics.wheelsVisibleInCockpit.Init("Wheels Visible In Cockpit", 1, 0, 1);
  graphics.inCarDash.Init("In Car Dash", 1, 0, 2);
  graphics.dustDetail.Init("Dust Detail", 2, 0, 4);
  graphics.smokeDetail.Init("Smoke Detail", 2, 0, 4);
  graphics.skidDetail.Init("Skid Detail", 2, 0, 4);
  graphics.particleDetail.Init("Particle Detail", 2, 0, 4);
  graphics.startingView.Init("Starting View", 0, 0, 9);
  graphics.skyboxDetail.Init("Skybox Detail", 2, 0, 2);
  graphics.paintSchemeIndex.Init("Paint Scheme Index", 0, 0, 255);
  graphics.aiPaintSchemeSelection.Init("AI Paint Scheme Selection", 0, 0, 2);
  graphics.mipmapLODSpeed.Init("Mipmap LOD Speed", 0.0f, 0.0f, 1000.0f);
  graphics.mipmapLODBias.Init("Mipmap LOD Bias", 1.5f, -2.0f, 5.0f);
  graphics.cockpitArms.Init("Cockpit Arms", 1, 0, 2);
  graphics.alwaysRebuildHAT.Init("Always Rebuild HAT", 0, 0, 1);
  graphics.uiBackgroundAnimation.Init("UI Background Animation", 1, 0, 1);
  graphics.rearviewX.Init("Rearview X", 0.3f, 0.0f, 1.0f);
  graphics.rearviewY.Init("Rearview Y", 0.0f, 0.0f, 1.0f);
  graphics.rearviewW.Init("Rearview W", 0.4f, 0.0f, 1.0f);
  graphics.rearviewH.Init("Rearview H", 0.15f, 0.0f, 1.0f);
  game.section.Init("Game Options");
  game.championshipBasicRules.Init("Championship Basic Rules", 1, 0, 2);
  // This and the next three keys are selectors: a value above 0 names a preset, and the Apply
  // methods read it and write the other keys. The upper bound has to match the highest level the
  // preset handles, here 2.
  game.basicRules.Init("Basic Rules", 2, 0, 2);
  // ApplyControlsPreset relies on these bounds: it sets the key, reads the clamped value back and
  // binds for that kind.
  game.basicControls.Init("Basic Controls", 1, 0, 3);
  // Four levels plus 0. ApplyHardwarePresets replaces a value above 0 with the configured object
  // detail plus 1 and leaves 0 as it is.
  game.basicDisplay.Init("Basic Display", 3, 0, 4);
  // The maximum of 3 matters for hardware detection, which stores the CPU rating plus 1 and lets
  // the key cut off higher results.
  game.basicAudio.Init("Basic Audio", 2, 0, 3);
  game.splitTimesComparison.Init("Split Times Comparison", 0, 0, 1);
  game.damageMultiplier.Init("Damage Multiplier", 100, 0, 200);
  game.recordReplays.Init("Record Replays", 1, 0, 1);
  game.recordHotlaps.Init("Record Hotlaps", 1, 0, 1);
  game.instantReplayLength.Init("Instant Replay Length", 15, 10, 180);
  game.maxReplayLength.Init("Max Replay Length", 360, 1, 100000, "max replay time in minutes");
  game.replayFidelity.Init("Replay Fidelity", 4, 1, 4);
  game.superPlayerReplay.Init("Super Player Replay", 0, 0, 1);
  game.privateTestDay.Init("Private Test Day", 0, 0, 1);
  game.raceSession.Init("Race Session", 0, 0, 8);
  // The Rules preset writes 44 for either level and relies on the maximum of 43 to bring it into
  // range. Raising the maximum would change the preset's result.
  game.quickRaceStartingPos.Init("Quick Race Starting Pos", 1, 0, 43);
  game.damageDynamics.Init("Damage Dynamics", 1, 0, 1);
  // The maximum has to stay equal to the five columns of the Difficulty tables.
  // ApplyDifficultyPreset resets anything above 5 to 0, so a sixth level would be lost there.
  game.difficulty.Init("Difficulty", 1, 0, 5);
  // The Difficulty preset writes 80 to 100, which leaves room on both sides for values set by
  // hand. The career and championship strengths below are separate keys and are not touched by it.
  game.aiDriverStrength.Init("AI Driver Strength", 100, 70, 120);
  game.aiPowerCalibration.Init("AI Power Calibration", 7, 0, 7);
  game.aiAdditionalFuelMult.Init("AI Additional Fuel Mult", 0.95f, 0.1f, 2.0f);
  game.aiBrakePowerUsage.Init("AI Brake Power Usage", 0.98f, 0.1f, 2.0f);
  game.aiBrakeGripUsage.Init("AI Brake Grip Usage", 0.97f, 0.1f, 2.0f);
  game.aiCornerGripUsage.Init("AI Corner Grip Usage", 0.93f, 0.1f, 2.0f);
  game.aiMaxLoad.Init("AI Max Load", 40000.0f, 1000.0f, 1e+06f, "Maximum total load to set up theoretical performance tables");
  game.aiMinRadius.Init("AI Min Radius", 20.0f, 1.0f, 10000.0f, "Minimum radius turn to set up theoretical performance tables");
  game.aiToAICollisionRate.Init("AI to AI Collision Rate", 10, 1, 40);
  game.aiRealismCareer.Init("AI Realism Career", 0.5f, 0.0f, 1.0f);
  game.aiDriverStrengthCareer.Init("AI Driver Strength Career", 100, 70, 120);
  game.aiRealismChampionship.Init("AI Realism Championship", 0.5f, 0.0f, 1.0f);
  game.aiDriverStrengthChampionship.Init("AI Driver Strength Championship", 100, 70, 120);
  game.playerCarEqual.Init("Player Car Equal", 0, 0, 1);
  game.messageCenterDetail.Init("Message Center Detail", 3, 0, 3);
  game.commentaryDetail.Init("Commentary Detail", 2, 0, 3);
  game.schoolAllowedAids.Init("School Allowed Aids", -1, -1, INT32_MAX);
  game.playMovies.Init("Play Movies", 1, 0, 1);
  game.quickEntryAndExit.Init("Quick Entry And Exit", 0, 0, 1);
  game.lockedPitCam.Init("Locked Pit Cam", 0, 0, 1);
  // The bounds span the full 32-bit range, so clamping has no effect on this key.
  game.fidelityUnilateralNeutralizer.Init("Fidelity Unilateral Neutralizer", 0, INT32_MIN, INT32_MAX);
  game.autocalibrateAIMode.Init("Autocalibrate AI Mode", 0, 0, 2);
  game.runAIScript.Init("Run AI Script", 0, 0, 1);
  game.vehicleSpecificAISetups.Init("Vehicle Specific AI Setups", 0, 0, 1);
  game.aiRealism.Init("AI Realism", 0.5f, 0.0f, 1.0f);
  game.displayDriverStats.Init("Display Driver Stats", 1, 0, 1);
  game.displayTrackStats.Init("Display Track Stats", 1, 0, 1);
  game.settingsType.Init("Settings Type", 0, 0, 8);
  game.measurementUnits.Init("Measurement Units", 1, 0, 1);
  game.speedUnits.Init("Speed Units", 0, 0, 1, "0 = MPH, 1 = KPH");
  for (int m = 0; m < kGameModes; ++m) {
    game.qualifyLaps[m].Init(GameModeKey(m, "Qualify Laps").CStr(), 12, 1, 24, nullptr);
  }
  for (int m = 0; m < kGameModes; ++m) {
    game.raceLaps[m].Init(GameModeKey(m, "Race Laps").CStr(), 5, 0, 32767, nullptr);
  }
  for (int m = 0; m < kGameModes; ++m) {
    // The default is also the maximum, the largest 32-bit integer. Code that adds to this value
    // has to allow for overflow.
    game.raceTime[m].Init(GameModeKey(m, "Race Time").CStr(), INT32_MAX, 0, INT32_MAX, nullptr);
  }
  for (int m = 0; m < kGameModes; ++m) {
    // The Rules preset writes 0.05 or 0.5 to modes 1 to 3, both within the bounds. The minimum of
    // 0.001 keeps the length above zero.
    game.raceLength[m].Init(GameModeKey(m, "Race Length").CStr(), 0.1f, 0.001f, 1.0f, nullptr);
  }
  for (int m = 0; m < kGameModes; ++m) {
    game.speedCompensation[m].Init(GameModeKey(m, "Speed Compensation").CStr(), 0, 0, 10, "0 = no speed comp, 10 = max speed comp");
  }
  // The upper bound is close to the largest finite float, so in practice only the lower bound of
  // 0.01 limits this key. That one keeps the distance from reaching zero.
  game.speedCompDist.Init("Speed Comp Dist", 750.0f, 0.01f, 3.40282e+38f);
  for (int m = 0; m < kGameModes; ++m) {
    // Names come from OpponentsKey and not GameModeKey, because the last mode is stored under the
    // bare prefix. Using the common helper here would stop existing career values from being
    // found.
    game.opponents[m].Init(OpponentsKey(m).CStr(), (m == 2 || m == 3 || m == 4) ? 42 : 0, 0, 9, nullptr);
  }
  game.vehicleRemoval.Init("Vehicle Removal", 3.14159f, 0.0f, 1e+09f, "Seconds until stationary vehicle is removed from track (40)");
  game.debrisRemoval.Init("Debris Removal", 10.0f, 0.0f, 1e+09f);
  game.partsDuration.Init("Parts Duration", 10.0f, 0.0f, 1e+09f);
  game.crashRecovery.Init("Crash Recovery", 1, 0, 1);
  for (int m = 0; m < kGameModes; ++m) {
    // The Rules preset writes 1 to modes 1 to 3 of this key and the next, which is also the
    // default, so it brings back the normal rate after a change by hand.
    game.fuelConsumptionMultiplier[m].Init(GameModeKey(m, "Fuel Consumption Multiplier").CStr(), 1, 0, 7, nullptr);
  }
  for (int m = 0; m < kGameModes; ++m) {
    game.tireWearMultiplier[m].Init(GameModeKey(m, "Tire Wear Multiplier").CStr(), 1, 0, 7, nullptr);
  }
  for (int m = 0; m < kGameModes; ++m) {
    game.allVehiclesEqual[m].Init(GameModeKey(m, "All Vehicles Equal").CStr(), 0, 0, 1, nullptr);
  }
  // Mode 6, "DRSCH ", gets its own filter string; the other modes share one. These are text keys,
  // so they take no bounds.
  for (int m = 0; m < kGameModes; ++m) game.allowedVehicles[m].Init(GameModeKey(m, "Allowed Vehicles").CStr(), m == 6 ? "AND: DrivingSchool" : "AND: Korvan ClosedWheel 2003");
  game.inactiveSleepTime.Init("Inactive Sleep Time", 25, -1, 250);
  game.dsTrackSelected.Init("DS Track Selected", "TEST");
  game.dsTestSelected.Init("DS Test Selected", "TEST - Sector 1");
  game.advertiseNextProduct.Init("Advertise Next Product", 1, 0, 1);
  game.storePitModifications.Init("Store Pit Modifications", 0, 0, 1);
  game.outputRaceStatistics.Init("Output Race Statistics", 0, 0, 1);
  game.showRaceStatusTabs.Init("Show Race Status Tabs", 1, 0, 1);
  game.careerSeasonLength.Init("Career Season Length", 2, 0, 2);
  multiplayer.section.Init("Multiplayer Options");
  multiplayer.netConnectionType.Init("Net Connection Type", 4, 0, 4, "0 - 28K, 1 - 56k, 2 - ISDN, 3 - cable/dsl, 4 - LAN");
  multiplayer.multiplayerEnumType.Init("Multiplayer Enum Type", 0, 0, 2);
  // The rate and its maximum are separate keys with the same default and bounds. Clamping treats
  // each alone, so it does not keep the rate at or below the other key's value.
  multiplayer.netDataRate.Init("Net Data Rate", 12, 6, 32);
  multiplayer.netDataRateMax.Init("Net Data Rate Max", 12, 6, 32);
  multiplayer.netFlushThreshold.Init("Net Flush Threshold", 472, 0, 1024);
  multiplayer.netLazyFlush.Init("Net Lazy Flush", 1, 0, 1);
  multiplayer.netJoinTimeout.Init("Net Join Timeout", 180.0f, 120.0f, 1200.0f);
  multiplayer.multiAllowedAids.Init("Multi Allowed Aids", -1, INT32_MIN, INT32_MAX);
  multiplayer.forcePhysics.Init("Force Physics", 16, 0, 31);
  multiplayer.announceHost.Init("Announce Host", 1, 0, 1);
  multiplayer.gamelistAutoRefreshLan.Init("Gamelist AutoRefresh (LAN)", 1, 0, 1);
  multiplayer.maxMPPlayers.Init("Max MP Players", 10, 2, 10);  // its maximum: a larger default would only be clamped
  // The lower bound keeps the port out of the well-known range that ends at 1023, and 65535 is the
  // highest port number there is. The same bounds apply to Port Start.
  multiplayer.gamespyQueryPortStart.Init("Gamespy Query Port Start", 30028, 1025, 65535);
  multiplayer.portStart.Init("Port Start", 30128, 1025, 65535);
  multiplayer.gameListSortMethod.Init("Game List Sort Method", 0, 0, 7);
  multiplayer.allowChatInCar.Init("Allow Chat In Car", 1, 0, 1);
  multiplayer.multiOpponentLabels.Init("Multi Opponent Labels", 1, 0, 1);
  multiplayer.closedMPQualifySessions.Init("Closed MP Qualify Sessions", 0, 0, 1);
  multiplayer.delaySkinning.Init("Delay Skinning", 0, 0, 1);
  multiplayer.throttling.Init("Throttling", 1, 0, 1);
  multiplayer.collisionThreshold.Init("Collision Threshold", 0.3f, 0.1f, 10.0f);
  multiplayer.dedicatedTargetRate.Init("Dedicated Target Rate", 512, 32, 1024);
  multiplayer.uniqueVehicleCheck.Init("Unique Vehicle Check", 0, 0, 1);
  // The default of -1 is the minimum, one step outside the non-negative values, so it can be told
  // apart from a rate of 0.
  multiplayer.throttleUpstreamOverride.Init("Throttle Upstream Override", -1, -1, 100000000);
  multiplayer.serverSessionEndTimeout.Init("Server Session End Timeout", 300, 0, 1000000);
  multiplayer.splineGenerateDT.Init("Spline Generate DT", 0.1f, 0.02f, 0.333f);
  multiplayer.boneSpringThreshold.Init("BoneSpring Threshold", 1.0f, 0.0f, 100.0f);
  multiplayer.boneSpringMinConstant.Init("BoneSpring Min Constant", 0.1f, 0.0f, 1.0f);
  multiplayer.boneSpringMaxConstant.Init("BoneSpring Max Constant", 0.5f, 0.0f, 1.0f);
  multiplayer.dampingMultiplier.Init("Damping Multiplier", 1.0f, 0.0f, 10.0f);
  multiplayer.pathPrediction.Init("Path Prediction", 1, 0, 1);
  multiplayer.previousVehicleFile.Init("Previous Vehicle File", "");
  multiplayer.previousVehicleSkin.Init("Previous Vehicle Skin", "");
  multiplayer.concurrentServerUpdates.Init("Concurrent Server Updates", 10, 1, 50);
  options.section.Init("Options");
  // The Basic Display preset replaces this with 1.05 at any level other than 0.
  options.toolTipDelay.Init("ToolTip Delay", 1.25f, 0.0f, 100000.0f);
  options.pageTransitions.Init("Page Transitions", 1, 0, 1);
  options.keyRepeatRate.Init("Key Repeat Rate", 0, 0, 3);
  controls.section.Init("Controls");
  controls.keyboardSteering.Init("Keyboard Steering", 0.175f, 0.0f, 1.0f);
  controls.keyboardThrottle.Init("Keyboard Throttle", 0.5f, 0.0f, 1.0f);
  controls.keyboardBrake.Init("Keyboard Brake", 0.5f, 0.0f, 1.0f);
  controls.keyboardClutch.Init("Keyboard Clutch", 0.25f, 0.0f, 1.0f);
  controls.forceFeedback.Init("Force Feedback", 0, 0, 1);
  controls.mimicSteering.Init("Mimic Steering", 0, 0, 1, "Mimic AI or pitlane assistance with force feedback");
  controls.gearSelectButtonHold.Init("Gear Select Button Hold", 0, 0, 1);
  controls.alternateRearlookActivation.Init("Alternate Rearlook Activation", 0, 0, 1);
  controls.vfx3DHeadTracking.Init("VFX-3D Head Tracking", 0, 0, 1);
  controls.hmdPitchExponent.Init("HMD Pitch Exponent", 1.0f, 0.1f, 10.0f);
  controls.hmdYawExponent.Init("HMD Yaw Exponent", 1.0f, 0.1f, 10.0f);
  controls.hmdRollExponent.Init("HMD Roll Exponent", 1.0f, 0.1f, 10.0f);
  controls.freelookMousePitchSpeed.Init("Freelook Mouse Pitch Speed", 1.0f, 0.0f, 100.0f);
  controls.freelookMouseYawSpeed.Init("Freelook Mouse Yaw Speed", 1.0f, 0.0f, 100.0f);
  controls.freelookKeyboardPitchSpeed.Init("Freelook Keyboard Pitch Speed", 1.0f, 0.0f, 100.0f);
  controls.freelookKeyboardPitchAccel.Init("Freelook Keyboard Pitch Accel", 4.0f, 0.0f, 1000.0f);
  controls.freelookKeyboardPitchDecel.Init("Freelook Keyboard Pitch Decel", 8.0f, 0.0f, 1000.0f);
  controls.freelookKeyboardYawSpeed.Init("Freelook Keyboard Yaw Speed", 1.0f, 0.0f, 100.0f);
  controls.freelookKeyboardYawAccel.Init("Freelook Keyboard Yaw Accel", 4.0f, 0.0f, 1000.0f);
  controls.freelookKeyboardYawDecel.Init("Freelook Keyboard Yaw Decel", 8.0f, 0.0f, 1000.0f);
  controls.optionsNumControls.Init("Options Num Controls", 37, 1, 60);
  // The axis and binding keys are registered at this point so that they sit between the general
  // control keys and the force feedback keys. The helpers add to whichever list is registering, so
  // they must be called before SetRegistering(0).
  RegisterAxes(controls);
  RegisterBindings(controls);
  // Picks the column in ApplyForceFeedbackPreset, whose tables have four entries; a higher maximum
  // would need a fifth column, since that method ignores types above 3.
  controls.deviceType.Init("FFB Device Type", 0, 0, 3);
  controls.effectsLevel.Init("FFB Effects Level", 0, 0, 5);
  controls.gain.Init("FFB Gain", 1.0f, 0.0f, 1.0f);
  // Stored as an integer, while the preset's tables hold floats, which is why that method casts
  // the value before setting it.
  controls.throttleFxOnSteerAxis.Init("FFB Throttle FX on steer axis", 0, 0, 1);
  controls.brakeFxOnSteerAxis.Init("FFB Brake FX on steer axis", 0, 0, 1);
  controls.steerVibeFreqMult.Init("FFB steer vibe freq mult", 0.0f, 0.0f, 1e+08f);
  controls.steerVibeZeroMagnitude.Init("FFB steer vibe zero magnitude", 0.12f, -1e+08f, 1e+08f);
  controls.steerVibeSlope.Init("FFB steer vibe slope", 0.0f, -1e+08f, 1e+08f);
  controls.steerVibeWaveType.Init("FFB steer vibe wave type", 0, 0, 4);
  // The minimum of 0.01 rules out a weight of zero. The preset writes 1.0 or 0.6.
  controls.steerForceAverageWeight.Init("FFB steer force average weight", 0.5f, 0.01f, 1.0f);
  // The registered default is not the preset value for the default device type: type 0 writes 0.0
  // here, and 1.6 to the output maximum below instead of 1.0. Values therefore change once the
  // preset is applied, even with an untouched device type.
  controls.steerForceExponent.Init("FFB steer force exponent", 1.0f, 0.0f, 1e+08f);
  controls.steerForceInputMax.Init("FFB steer force input max", 11500.0f, -1e+08f, 1e+08f);
  controls.steerForceOutputMax.Init("FFB steer force output max", 1.0f, -1e+08f, 1e+08f);
  controls.steerForceGripWeight.Init("FFB steer force grip weight", 0.8f, 0.0f, 1.0f);
  controls.steerUpdateThresh.Init("FFB steer update thresh", 0.015f, 0.0f, 1.0f);
  controls.steerFrictionCoefficient.Init("FFB steer friction coefficient", 0.15f, -1.0f, 1.0f);
  controls.steerFrictionSaturation.Init("FFB steer friction saturation", 1.15f, 0.0f, 1.0f);
  controls.steerDamperCoefficient.Init("FFB steer damper coefficient", 0.1f, -1.0f, 1.0f);
  controls.steerDamperSaturation.Init("FFB steer damper saturation", 1.0f, 0.0f, 1.0f);
  controls.strength.Init("FFB strength", 0.0f, -1.0f, 1.0f);
  controls.throttleVibeFreqMult.Init("FFB throttle vibe freq mult", 0.1f, 0.0f, 1e+08f);
  controls.throttleVibeZeroMagnitude.Init("FFB throttle vibe zero magnitude", 0.175f, -1e+08f, 1e+08f);
  controls.throttleVibeSlope.Init("FFB throttle vibe slope", 0.0f, -1e+08f, 1e+08f);
  controls.throttleVibeWaveType.Init("FFB throttle vibe wave type", 0, 0, 4);
  controls.throttleVibeUpdateThresh.Init("FFB throttle vibe update thresh", 0.08f, 0.0f, 1.0f);
  controls.brakeVibeFreqMult.Init("FFB brake vibe freq mult", 0.0f, 0.0f, 1e+08f);
  controls.brakeVibeZeroMagnitude.Init("FFB brake vibe zero magnitude", 0.175f, 0.0f, 1.0f);
  controls.brakeVibeSlope.Init("FFB brake vibe slope", 0.0f, -1e+08f, 1e+08f);
  controls.brakeVibeWaveType.Init("FFB brake vibe wave type", 0, 0, 4);
  controls.brakeVibeUpdateThresh.Init("FFB brake vibe update thresh", 0.05f, 0.0f, 1.0f);
  controls.rumbleStripMagnitude.Init("FFB rumble strip magnitude", 0.35f, 0.0f, 1.0f);
  controls.rumbleStripFreqMult.Init("FFB rumble strip freq mult", 0.65f, 0.0f, 1e+08f);
  // Allows 0 to 5, one more than the other wave type keys. The presets write 0 to each of them.
  controls.rumbleStripWaveType.Init("FFB rumble strip wave type", 0, 0, 5);
  controls.rumbleStripPullFactor.Init("FFB rumble strip pull factor", 1.5f, -1e+08f, 1e+08f);
  controls.rumbleStripUpdateThresh.Init("FFB rumble strip update thresh", 0.05f, 0.0f, 1.0f);
  controls.joltMagnitude.Init("FFB jolt magnitude", 1.5f, -1e+08f, 1e+08f);
  // Comes last, so the spring keys close the profile.
  RegisterSprings(controls);
  // Ends registration before the constructor returns, so that keys set up later elsewhere are not
  // added to this profile.
  keys_.SetRegistering(0);
  // Hands registration back to the list that was active before, so building a profile in the
  // middle of another registration doesn't cut that one short. It has to follow the line above, or
  // the list just restored would not be the last one switched.
  if (previous != nullptr) previous->SetRegistering(1);
}

// Settings presets: each selector key of the profile ("Difficulty", "Basic Rules", "Basic
// Controls", "Basic Display", "Basic Audio", "FFB Device Type") writes a group of keys at
// once, every value through the target key's clamp (docs/profile-presets.md).
#include "player/plrfile.h"
#include "shell/config.h"
#include "shell/hwinput.h"

namespace {

// These kinds are stored as they are in the "Basic Controls" key. Its value 0 stands for none of
// them and makes ApplyControlsPreset leave the bindings alone.
constexpr int kKeyboardControls = 1;
constexpr int kFirstControllerControls = 2;
constexpr int kSecondControllerControls = 3;
// The per-mode keys the rules preset sets: practice, quick race and grand prix.
constexpr int kRulesModes[] = {1, 2, 3};
constexpr int kRulesStartingPos = 44;  // clamped to the key's 43
// Three times the key's registered default of 0.25; controller kinds go back to that default.
constexpr float kKeyboardSpeedSensitiveSteering = 0.75f;
constexpr int kSlowCpu = 1;
constexpr int kMediumCpu = 2;
constexpr int kMediumCpuVisibleVehicles = 17;  // clamped to the key's maximum
constexpr int kSmallSystemRam = 249;  // megabytes: below it the texture rule steps down
constexpr float kPresetToolTipDelay = 1.05f;

// Levels count from 1, so level 5 reads values[4]. Nothing is checked here: the caller must rule
// out 0 and levels above 5. Value is deduced from the braced list, so its entries need one common
// type.
template <typename Key, typename Value>
void SetLevel(Key& key, const Value (&values)[5], int level) {
  key.Set(values[level - 1]);
}

}  // namespace

// Level 0 leaves the aids and AI keys untouched. Levels 1 to 5 each pick a column of the tables,
// from much help to little: level 4 gives stabilityControl 1, shiftMode 3 and aiDriverStrength
// 100.
void PlayerFile::ApplyDifficultyPreset() {
  int level = game.difficulty.Get();
  // Must run before SetLevel, which indexes without a check. The key is reset along with the local
  // copy, so the second Get at the end sees the same level.
  if (level < 0 || level > 5) {
    game.difficulty.Set(0);
    level = 0;
  }
  if (level != 0) {
    DrivingAids& a = drivingAids;
    SetLevel(a.steeringHelp, {2, 1, 0, 0, 0}, level);
    SetLevel(a.oppositeLock, {1, 1, 0, 0, 0}, level);
    SetLevel(a.brakeHelp, {2, 1, 0, 0, 0}, level);
    SetLevel(a.stabilityControl, {2, 2, 2, 1, 0}, level);
    SetLevel(a.spinRecovery, {1, 1, 0, 0, 0}, level);
    SetLevel(a.invulnerability, {1, 1, 0, 0, 0}, level);
    SetLevel(a.shiftMode, {3, 3, 3, 3, 0}, level);
    SetLevel(a.throttleControl, {2, 2, 2, 2, 1}, level);
    SetLevel(a.antilockBrakes, {2, 2, 2, 2, 1}, level);
    SetLevel(a.autopit, {1, 1, 0, 0, 0}, level);
    SetLevel(a.autoPaceLap, {1, 1, 0, 0, 0}, level);
    SetLevel(a.autoClutch, {1, 1, 1, 1, 0}, level);
    SetLevel(game.aiDriverStrength, {80, 85, 95, 100, 100}, level);
    SetLevel(game.aiRealism, {0.25f, 0.25f, 0.25f, 0.25f, 0.5f}, level);
  }
  if (game.difficulty.Get() != 0) game.damageMultiplier.Set(100);
}

// Level 0 changes nothing. Level 1 turns flag rules off and sets the race length to 0.05; level 2
// enforces all flags at 0.5. The multipliers and failure rate are the same for both.
void PlayerFile::ApplyRulesPreset() {
  const int level = game.basicRules.Get();
  if (level == 0) return;
  for (int m : kRulesModes) {
    if (level == 1) {
      raceConditions.flagRules[m].Set(0);
      game.raceLength[m].Set(0.05f);
    } else if (level == 2) {
      raceConditions.flagRules[m].Set(2);
      game.raceLength[m].Set(0.5f);
    }
    game.fuelConsumptionMultiplier[m].Set(1);
    game.tireWearMultiplier[m].Set(1);
    mechanicalFailures.failureRate[m].Set(2);
  }
  if (level == 1) game.privateTestDay.Set(1);
  if (level == 2) game.privateTestDay.Set(0);
  game.quickRaceStartingPos.Set(kRulesStartingPos);
}

void PlayerFile::ApplyControlsPreset(int kind) {
  game.basicControls.Set(kind);
  // Reading the key back yields the clamped kind: its bounds are 0 to 3, so a request for 5 goes
  // on as 3 and the bindings match the stored selector.
  kind = game.basicControls.Get();
  if (kind == 0) return;
  ApplyPresetBindings(kind);
  drivingAids.speedSensitiveSteering.Set(kind == kKeyboardControls ? kKeyboardSpeedSensitiveSteering
                                                                 : drivingAids.speedSensitiveSteering.GetDefault());
}

void PlayerFile::ApplyDisplayPreset(const Machine& machine) {
  const int level = game.basicDisplay.Get();
  Graphics& g = graphics;
  // Level 0 skips the tables, but the CPU rules below still apply. Level 3 gives i = 2, so
  // specialFX becomes 3 and trackDetail 2.
  if (level >= 1 && level <= 4) {
    const int i = level - 1;
    const auto pick = [i](const int (&values)[4]) { return values[i]; };
    g.specialFX.Set(pick({1, 2, 3, 4}));
    g.inCarDash.Set(pick({0, 1, 1, 2}));
    g.rearview.Set(pick({0, 0, 1, 1}));
    g.rearviewParticles.Set(pick({0, 0, 0, 1}));
    g.trackDetail.Set(pick({0, 1, 2, 3}));
    g.playerDetail.Set(pick({1, 1, 2, 3}));
    g.opponentDetail.Set(pick({1, 1, 2, 3}));
    for (KeyValueInt* detail : {&g.skidDetail, &g.dustDetail, &g.smokeDetail, &g.particleDetail}) {
      detail->Set(pick({0, 1, 2, 4}));
    }
    g.specular.Set(pick({0, 0, 1, 1}));
    g.environmentMap.Set(pick({0, 0, 0, 1}));
    g.shadows.Set(pick({1, 1, 2, 2}));
    g.skyboxDetail.Set(pick({0, 2, 2, 2}));
    options.pageTransitions.Set(pick({0, 1, 1, 1}));
    g.automap.Set(1);
    // Level 4 asks for 3, which the key's maximum of 2 holds to 2.
    g.pitcrewDetail.Set(pick({0, 1, 2, 3}));
    g.dynamicLighting.Set(pick({0, 1, 2, 3}));
    g.maxVisibleVehicles.Set(pick({17, 23, 29, 43}));
    g.uiBackgroundAnimation.Set(pick({0, 0, 1, 1}));
  }

  const int cpu = machine.cpuRating;
  // The CPU rules have to follow the tables because they overwrite them: at level 3 with rating 2,
  // trackDetail goes from 2 to 0.
  if (cpu <= kSlowCpu) g.uiBackgroundAnimation.Set(0);
  if (cpu == kMediumCpu) {
    g.trackDetail.Set(0);
    g.maxVisibleVehicles.Set(kMediumCpuVisibleVehicles);
  }
  if (level != 0) {
    game.playMovies.Set(1);
    options.toolTipDelay.Set(kPresetToolTipDelay);
    int t = machine.textureDetail;
    // With 128 megabytes, detail 3 steps down to 2. Detail 1 steps down to 0, which shares its
    // branch below.
    if (machine.systemRam < kSmallSystemRam) {
      if (t == 1) t = 0;
      if (t > 2) t = 2;
    }
    if (t == 0 || t == 1) {
      g.textureDetail.Set(2);
      // Overrides the mirror that levels 3 and 4 switched on above, so this has to come after the
      // tables.
      g.rearview.Set(0);
    } else if (t == 2) {
      g.textureDetail.Set(2);
    } else if (t == 3) {
      g.textureDetail.Set(3);
    }
  }
}

void PlayerFile::ApplyAudioPreset() {
  const int level = game.basicAudio.Get();
  // Level 0 keeps the audio keys as they are. Level 2 gives sound detail 1, commentary detail 2
  // and 12 effects, the same as the registered defaults.
  if (level < 1 || level > 3) return;
  const int i = level - 1;
  static constexpr int kSoundDetail[] = {0, 1, 2};
  static constexpr int kCommentaryDetail[] = {1, 2, 3};
  static constexpr int kMaximumEffects[] = {8, 12, 16};
  sound.soundDetail.Set(kSoundDetail[i]);
  game.commentaryDetail.Set(kCommentaryDetail[i]);
  sound.maximumEffects.Set(kMaximumEffects[i]);
}

void PlayerFile::ApplyForceFeedbackPreset() {
  const int type = controls.deviceType.Get();
  // Type 0 has a column of its own here, so it rewrites the keys instead of leaving them alone.
  if (type < 0 || type > 3) return;
  Controls& c = controls;
  const auto pick = [type](const float (&values)[4]) { return values[type]; };
  c.throttleFxOnSteerAxis.Set(static_cast<int>(pick({0, 1, 0, 0})));
  c.brakeFxOnSteerAxis.Set(static_cast<int>(pick({0, 1, 0, 1})));
  c.steerVibeFreqMult.Set(pick({0.0f, 0.2f, 0.5f, 0.0f}));
  c.steerVibeZeroMagnitude.Set(pick({0.12f, 0.035f, 0.12f, 0.12f}));
  c.steerVibeSlope.Set(0.0f);
  c.steerVibeWaveType.Set(0);
  c.steerForceAverageWeight.Set(pick({1.0f, 0.6f, 0.6f, 1.0f}));
  c.steerForceExponent.Set(pick({0.0f, 1.0f, 1.0f, 1.0f}));
  c.steerForceInputMax.Set(pick({11500.0f, 18000.0f, 18000.0f, 0.0f}));
  c.steerForceOutputMax.Set(pick({1.6f, 2.5f, 2.25f, 1.0f}));
  c.steerForceGripWeight.Set(pick({0.8f, 0.95f, 0.6f, 1.0f}));
  c.steerUpdateThresh.Set(pick({0.015f, 0.015f, 0.015f, 0.1f}));
  c.steerFrictionCoefficient.Set(pick({0.1f, 0.175f, 0.075f, 0.0f}));
  c.steerFrictionSaturation.Set(1.0f);
  c.steerDamperCoefficient.Set(pick({0.1f, 0.065f, 1.0f, 0.0f}));
  c.steerDamperSaturation.Set(pick({1.0f, 0.15f, 0.075f, 1.0f}));
  c.throttleVibeFreqMult.Set(pick({0.0f, 0.17f, 0.1f, 1.0f}));
  c.throttleVibeZeroMagnitude.Set(pick({0.175f, 0.03f, 0.08f, 0.5f}));
  c.throttleVibeSlope.Set(0.0f);
  c.throttleVibeWaveType.Set(0);
  c.throttleVibeUpdateThresh.Set(0.08f);
  c.brakeVibeFreqMult.Set(pick({0.0f, 0.9f, 1.0f, 0.0f}));
  c.brakeVibeZeroMagnitude.Set(pick({0.175f, 0.1f, 0.15f, 0.175f}));
  c.brakeVibeSlope.Set(0.0f);
  c.brakeVibeWaveType.Set(0);
  c.brakeVibeUpdateThresh.Set(0.05f);
  c.rumbleStripMagnitude.Set(pick({0.25f, 0.35f, 0.275f, 1.0f}));
  c.rumbleStripFreqMult.Set(pick({0.0f, 0.6f, 0.7f, 1.0f}));
  c.rumbleStripWaveType.Set(0);
  c.rumbleStripPullFactor.Set(pick({1.25f, 1.5f, 1.55f, 0.0f}));
  c.rumbleStripUpdateThresh.Set(0.075f);
  c.joltMagnitude.Set(pick({0.0f, 2.0f, 0.75f, 2.0f}));

  // A wheel and a stick centre themselves with the springs' defaults; no device and a
  // rumble pad get no centring spring.
  const bool centred = type == 1 || type == 2;
  for (int j = 0; j < kControllers; ++j) {
    for (int a = 0; a < kAxes; ++a) {
      c.springSaturationPos[j][a].Set(centred ? c.springSaturationPos[j][a].GetDefault() : 0.0f);
      c.springCoefficientPos[j][a].Set(centred ? c.springCoefficientPos[j][a].GetDefault() : 0.0f);
      c.springSaturationNeg[j][a].Set(centred ? c.springSaturationNeg[j][a].GetDefault() : 0.0f);
      c.springCoefficientNeg[j][a].Set(centred ? c.springCoefficientNeg[j][a].GetDefault() : 0.0f);
    }
  }
}

PlayerFile::Machine PlayerFile::Machine::Current() {
  const Config& config = GetConfig();
  const HWInput& input = GetHWInput();
  Machine m;
  m.objectDetail = config.GetObjectDetail();
  m.textureDetail = config.GetTextureDetail();
  m.cpuRating = config.GetCpuRating();
  m.systemRam = config.GetSystemRam();
  m.firstController = input.HasFirstController();
  m.secondController = input.HasSecondController();
  return m;
}

// The first controller wins when both are present. The second counts only if the caller allows it,
// and the keyboard is the fallback.
int PlayerFile::Machine::ControllerKind(bool withSecond) const {
  if (firstController) return kFirstControllerControls;
  if (withSecond && secondController) return kSecondControllerControls;
  return kKeyboardControls;
}

// Selectors are settled first, because the Apply methods called at the end read them back from the
// keys.
void PlayerFile::ApplyHardwarePresets(bool detect, const Machine& machine) {
  if (!detect) {
    // Only the selector changes here; bindings and speedSensitiveSteering keep their values.
    game.basicControls.Set(kKeyboardControls);
  } else {
    ApplyControlsPreset(machine.ControllerKind(true));
  }
  if (game.basicDisplay.Get() > 0) {
    // Clamping before adding 1 keeps the level within 1 to 4, so a chosen preset can't turn into
    // 0: detail 7 gives level 4.
    const int objectDetail = machine.objectDetail < 0 ? 0 : (machine.objectDetail > 3 ? 3 : machine.objectDetail);
    game.basicDisplay.Set(objectDetail + 1);
  }
  // Rating 1 gives level 2. Ratings above 2 are held to 3 by the key's maximum.
  if (game.basicAudio.Get() > 0) game.basicAudio.Set(machine.cpuRating + 1);
  ApplyForceFeedbackPreset();
  ApplyDifficultyPreset();
  ApplyRulesPreset();
  ApplyDisplayPreset(machine);
  ApplyAudioPreset();
}

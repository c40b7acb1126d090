// PlayerFile, least form: the calls the shell makes, with no profile behind them yet.
#include "player/plrfile.h"

#include <algorithm>
#include <cstring>

#include "engine/util/safe_snprintf.h"
#include "net/netcomm.h"
#include "shell/controls.h"
#include "vehicles/dynman.h"

PlayerFile& GetPlayerFile() {
  static PlayerFile profile;
  return profile;
}

// --- Command line -----------------------------------------------------------------
void PlayerFile::ParseCommandLine(const char* commandLine) {
  if (commandLine == nullptr) return;
  if (std::strstr(commandLine, "playerno") != nullptr) playerless_ = true;
  if (std::strstr(commandLine, "+gentelem") != nullptr) GetDynMan().SetTelemetryState(DynMan::kTelemetryRequested);
}

// --- Lifecycle --------------------------------------------------------------------
void PlayerFile::Enter() {}
int PlayerFile::Setup() { return 0; }
void PlayerFile::Restart() {}
void PlayerFile::Post() {}

// ===== Controls ===================================================================
void PlayerFile::InputSettings::Float::Set(float v) { value = std::clamp(v, minimum, maximum); }
void PlayerFile::InputSettings::Int::Set(int32_t v) { value = std::clamp(v, minimum, maximum); }

PlayerFile::InputSettings::InputSettings()
    : keyboardSteering{0.175f, 0.175f, 0.0f, 1.0f},
      keyboardThrottle{0.5f, 0.5f, 0.0f, 1.0f},
      keyboardBrake{0.5f, 0.5f, 0.0f, 1.0f},
      keyboardClutch{0.25f, 0.25f, 0.0f, 1.0f},
      gearSelectButtonHold(false),
      vfxHeadTracking(false),
      ffbEffectsLevel{0, 0, 0, 5} {
  for (int c = 0; c < kControllers; ++c) {
    for (int a = 0; a < kAxes; ++a) {
      axisDeadZone[c][a] = Float{0.05f, 0.05f, 0.0f, 0.5f};
      axisSensitivity[c][a] = Float{0.5f, 0.5f, 0.0f, 1.0f};
      axisCenter[c][a] = Float{0.5f, 0.5f, 0.0f, 1.0f};
    }
  }
  for (int i = 0; i < kControls; ++i) {
    BindingSource d = ControlDefaultSource(i);
    controls[i] = Control{d.kind, d.code, d.kind, d.code};
  }
}
// ===== End of controls =====

// ===== Message pump ===============================================================
namespace {
constexpr int kDefaultInactiveSleepMs = 25;  // "Inactive Sleep Time" until profiles load
}  // namespace

int PlayerFile::GetInactiveSleep() const {
  const NetComm& net = GetNetComm();
  if (net.IsDedicatedServer()) return -1;
  if (net.IsNetworkGame() && net.IsHost()) return 0;
  return kDefaultInactiveSleepMs;
}
// ===== End of message pump =====

// ===== Force feedback ==============================================================
namespace {
constexpr float kWide = 1e8f;  // the open ranges of the tuning settings
}  // namespace

PlayerFile::ForceFeedbackSettings::ForceFeedbackSettings()
    : deviceType{0, 0, 0, 3},
      gain{1.0f, 1.0f, 0.0f, 1.0f},
      throttleFxOnSteerAxis{0, 0, 0, 1},
      brakeFxOnSteerAxis{0, 0, 0, 1},
      steerVibeFreqMult{0.0f, 0.0f, 0.0f, kWide},
      steerVibeZeroMagnitude{0.12f, 0.12f, -kWide, kWide},
      steerVibeSlope{0.0f, 0.0f, -kWide, kWide},
      steerVibeWaveType{0, 0, 0, 4},
      steerForceAverageWeight{0.5f, 0.5f, 0.01f, 1.0f},
      steerForceExponent{1.0f, 1.0f, 0.0f, kWide},
      steerForceInputMax{11500.0f, 11500.0f, -kWide, kWide},
      steerForceOutputMax{1.0f, 1.0f, -kWide, kWide},
      steerForceGripWeight{0.8f, 0.8f, 0.0f, 1.0f},
      steerUpdateThresh{0.015f, 0.015f, 0.0f, 1.0f},
      steerFrictionCoefficient{0.15f, 0.15f, -1.0f, 1.0f},
      steerFrictionSaturation{1.15f, 1.15f, 0.0f, 1.0f},
      steerDamperCoefficient{0.1f, 0.1f, -1.0f, 1.0f},
      steerDamperSaturation{1.0f, 1.0f, 0.0f, 1.0f},
      strength{0.0f, 0.0f, -1.0f, 1.0f},
      throttleVibeFreqMult{0.1f, 0.1f, 0.0f, kWide},
      throttleVibeZeroMagnitude{0.175f, 0.175f, -kWide, kWide},
      throttleVibeSlope{0.0f, 0.0f, -kWide, kWide},
      throttleVibeWaveType{0, 0, 0, 4},
      throttleVibeUpdateThresh{0.08f, 0.08f, 0.0f, 1.0f},
      brakeVibeFreqMult{0.0f, 0.0f, 0.0f, kWide},
      brakeVibeZeroMagnitude{0.175f, 0.175f, 0.0f, 1.0f},
      brakeVibeSlope{0.0f, 0.0f, -kWide, kWide},
      brakeVibeWaveType{0, 0, 0, 4},
      brakeVibeUpdateThresh{0.05f, 0.05f, 0.0f, 1.0f},
      rumbleStripMagnitude{0.35f, 0.35f, 0.0f, 1.0f},
      rumbleStripFreqMult{0.65f, 0.65f, 0.0f, kWide},
      rumbleStripWaveType{0, 0, 0, 5},
      rumbleStripPullFactor{1.5f, 1.5f, -kWide, kWide},
      rumbleStripUpdateThresh{0.05f, 0.05f, 0.0f, 1.0f},
      joltMagnitude{1.5f, 1.5f, -kWide, kWide},
      mimicSteering(false),
      autopit(false) {
  for (int c = 0; c < kControllers; ++c) {
    for (int a = 0; a < kAxes; ++a) {
      springSaturationPos[c][a] = Float{1.0f, 1.0f, 0.0f, 1.0f};
      springCoefficientPos[c][a] = Float{0.5f, 0.5f, 0.0f, 1.0f};
      springSaturationNeg[c][a] = Float{1.0f, 1.0f, 0.0f, 1.0f};
      springCoefficientNeg[c][a] = Float{0.5f, 0.5f, 0.0f, 1.0f};
    }
  }
}
// ===== End of force feedback =====

// ===== Session and messages ======================================================
PlayerFile::SessionSettings::SessionSettings() {
  raceSession.Init("Race Session", 0, 0, 8);
  settingsType.Init("Settings Type", 0, 0, 8, "the selected game mode");
}
// ===== End of session and messages =====

// ===== Cars =======================================================================
PlayerFile::CarSettings::CarSettings() {
  runSessions.Init("Run Sessions", 0, 0, 7);
  halfRate.Init("Half Rate", 0, 0, 1, "steps the player's car at half the physics rate");
  static const char* const kFilterKeys[kGameModes] = {
      "Vehicle Filter Practice",   "Vehicle Filter Quick Race", "Vehicle Filter Mode 2",
      "Vehicle Filter Grand Prix", "Vehicle Filter Season",     "Vehicle Filter Multiplayer",
      "Vehicle Filter School",     "Vehicle Filter Replay",     "Vehicle Filter Career"};
  for (int i = 0; i < kGameModes; ++i) vehicleFilter[i].Init(kFilterKeys[i], "");
}

const char* PlayerFile::GetVehicleFilter(int gameMode) const {
  if (gameMode < 0 || gameMode >= kGameModes) return "";
  const char* filter = carSettings.vehicleFilter[gameMode].Get();
  return filter != nullptr ? filter : "";
}

void PlayerFile::GetProfileName(char* out, size_t size) const {
  if (out == nullptr || size == 0) return;
  SafeSnprintf(out, size - 1, "%s", carSettings.profileName);
}
// ===== End of cars =================================================================

// ===== Video ======================================================================
namespace {
// The demo installation's track.
constexpr char kDemoSceneFile[] = "Tracks\\Oval\\Oval.scn";
constexpr char kDemoScenePath[] = "Tracks\\Oval\\";
constexpr int kDefaultTextureDetail = 3;  // full-size textures
constexpr int kDefaultShadowDetail = 3;
}  // namespace

PlayerFile::VideoSettings::VideoSettings()
    : textureDetail(kDefaultTextureDetail),
      overlayFormatSwitch(0),
      stageSwitch(1),
      shadowDetail(kDefaultShadowDetail) {
  SafeSnprintf(sceneFile, sizeof(sceneFile) - 1, "%s", kDemoSceneFile);
  SafeSnprintf(scenePath, sizeof(scenePath) - 1, "%s", kDemoScenePath);
}
// ===== End of video =====

// PlayerFile, least form: the calls the shell makes, with no profile behind them yet.
#include "player/plrfile.h"

#include <algorithm>

#include "net/netcomm.h"
#include "shell/controls.h"

PlayerFile& GetPlayerFile() {
  static PlayerFile profile;
  return profile;
}

// --- Command line -----------------------------------------------------------------
void PlayerFile::ParseCommandLine(const char* /*commandLine*/) {}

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

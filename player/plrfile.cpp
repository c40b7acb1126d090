// PlayerFile: the command line, the lifecycle calls and the values derived from the keys.
#include "player/plrfile.h"

#include <cstring>

#include "engine/util/safe_snprintf.h"
#include "net/netcomm.h"
#include "shell/command_switch.h"
#include "shell/controls.h"
#include "vehicles/dynman.h"

PlayerFile& GetPlayerFile() {
  static PlayerFile profile;
  return profile;
}

// --- Command line -----------------------------------------------------------------
void PlayerFile::ParseCommandLine(const char* commandLine) {
  if (commandLine == nullptr) return;
  if (HasFlag(commandLine, "playerno")) playerless_ = true;
  if (HasFlag(commandLine, "+gentelem")) GetDynMan().SetTelemetryState(DynMan::kTelemetryRequested);
}

// --- Lifecycle --------------------------------------------------------------------
namespace {
constexpr int kKeyboardPreset = 1;
}  // namespace

void PlayerFile::Enter() { ApplyPresetBindings(kKeyboardPreset); }
int PlayerFile::Setup() { return 0; }
void PlayerFile::Restart() {}
void PlayerFile::Post() {}

void PlayerFile::ApplyPresetBindings(int preset) {
  for (int c = 0; c < kControls; ++c) {
    BindingSource source;
    if (ControlPresetSource(preset, c, &source)) controls.bindings[c].Set(source.kind, source.code);
  }
}

void PlayerFile::ResetToDefaults() {
  ResetKeys();
  ApplyPresetBindings(kKeyboardPreset);
}

int PlayerFile::GetInactiveSleep() const {
  const NetComm& net = GetNetComm();
  if (net.IsDedicatedServer()) return -1;
  if (net.IsNetworkGame() && net.IsHost()) return 0;
  return game.inactiveSleepTime.Get();
}

// --- Derived values ---------------------------------------------------------------
const char* PlayerFile::GetVehicleFilter(int gameMode) const {
  if (gameMode < 0 || gameMode >= kGameModes) return "";
  return game.allowedVehicles[gameMode].Get();
}

void PlayerFile::GetSceneFolder(char* out, size_t size) const {
  if (out == nullptr || size == 0) return;
  const char* file = scene.sceneFile.Get();
  const char* last = nullptr;
  for (const char* p = file; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') last = p;
  }
  const size_t length = last != nullptr ? static_cast<size_t>(last - file) + 1 : 0;
  SafeSnprintf(out, size - 1, "%.*s", static_cast<int>(length), file);
}

void PlayerFile::GetProfileName(char* out, size_t size) const {
  if (out == nullptr || size == 0) return;
  SafeSnprintf(out, size - 1, "%s", profileName_);
}

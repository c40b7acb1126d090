// Auto-launch settings and mode names.
#include "shell/auto_launch.h"

#include "engine/util/ascii.h"

namespace {
const char* const kModeNames[] = {"Off", "QuickRace", "Replay", "MultiServer", "MultiClient"};
}

AutoLaunch& GetAutoLaunch() {
  static AutoLaunch autoLaunch;
  return autoLaunch;
}

int AutoLaunchModeFromName(const char* name) {
  if (name == nullptr) return kAutoLaunchOff;
  for (int i = 0; i < 5; ++i) {
    if (AsciiEqualNoCase(name, kModeNames[i])) return i;
  }
  return kAutoLaunchOff;
}

const char* AutoLaunchModeName(int mode) {
  return (mode >= 0 && mode < 5) ? kModeNames[mode] : kModeNames[0];
}

// The demo dedicated server's settings file.
#include "tools/lib/demo_dedicated_server.h"

namespace demo_dedicated_server {

// Holds the demo server's settings and its event list in code and passes both to the ini writer.
// Write asks Settings and Events for them, so a value changes in one place.
DedicatedSettings Settings() {
  DedicatedSettings s;
  s.connectionType = kConnectionLan;
  s.uploadSpeed = UploadSpeedForConnection(kConnectionLan);
  s.maxPlayers = 8;
  s.raceName = "Vortrek Demo Server";
  s.raceLength = 0.05f;
  s.damageMultiplier = 50;
  return s;
}

std::vector<std::string> Events() { return {"Oval"}; }

bool Write(const std::string& path) {
  DedicatedIni ini;
  ini.settings = Settings();
  ini.events = Events();
  return WriteDedicatedIni(path.c_str(), ini);
}

}  // namespace demo_dedicated_server

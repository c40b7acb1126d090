// The demo dedicated server's settings: "DedicatedServer/DedicatedServer.ini" in the demo
// installation, written by the server's own writer. A server test copies it into its per-user
// folder to start on the demo oval with these settings.
#pragma once

#include <string>
#include <vector>

#include "net/dedicated/dedicated_settings.h"

namespace demo_dedicated_server {

constexpr const char* kRelativePath = "DedicatedServer/DedicatedServer.ini";

DedicatedSettings Settings();
std::vector<std::string> Events();
// Writes the file to `path` (its folder must exist); false on failure.
bool Write(const std::string& path);

}  // namespace demo_dedicated_server

// The demo profile: the profile the integration tests start the game with, written into the
// demo installation as "Save/Demo/Demo.PLR" by the profile's own writer.
#pragma once

#include <string>

class PlayerFile;

namespace demo_profile {

// The profile file below the installation folder.
constexpr const char* kRelativePath = "Save/Demo/Demo.PLR";

// Gives `profile` the demo profile's values: every default, then the settings the demo
// sessions rely on (the race display starts in view 2 with the rear-view mirror on, across
// the top middle of the screen).
void Apply(PlayerFile& profile);

// Writes the demo profile's text to `path` (its folder must exist); false on failure.
bool Write(const std::string& path);

}  // namespace demo_profile

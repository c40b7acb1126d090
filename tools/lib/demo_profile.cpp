// The demo profile's values and its file.
#include "tools/lib/demo_profile.h"

#include <memory>

#include "engine/util/data_file.h"
#include "engine/util/lasting_file.h"
#include "player/plrfile.h"

namespace demo_profile {

void Apply(PlayerFile& profile) {
  profile.ResetToDefaults();
  profile.graphics.startingView.Set(2);
  profile.graphics.rearview.Set(1);
  profile.graphics.rearviewX.Set(0.3f);
  profile.graphics.rearviewY.Set(0.0f);
  profile.graphics.rearviewW.Set(0.4f);
  profile.graphics.rearviewH.Set(0.15f);
  // Every car of the demo field is drawn in full detail.
  profile.graphics.maxVisibleVehicles.Set(10);
  // A race starts on its grid with the pre-race show and goes on when the show ends.
  for (int mode = 0; mode < PlayerFileKeys::kGameModes; ++mode) {
    profile.raceConditions.gridWalkthrough[mode].Set(1);
    profile.raceConditions.reconnaissance[mode].Set(0);
  }
}

bool Write(const std::string& path) {
  auto profile = std::make_unique<PlayerFile>();
  Apply(*profile);
  return WriteLastingFile(path.c_str(), [&profile](DataFile& file) { return profile->WriteProfileText(file); });
}

}  // namespace demo_profile

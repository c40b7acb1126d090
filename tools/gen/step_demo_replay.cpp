// The demo replay in the installation's replay folder, gzip level 9 as the game saves
// replays; Config's first run copies it to the player's replay folder, so a new player has a
// race to watch. Beside it, its control-event file: the camera keys of the race.
#include <cstdio>
#include <string>

#include "replay/replay_controls.h"
#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_replay.h"

namespace {

bool WriteDemoReplayFiles(GenContext& ctx) {
  if (!GenMakeDirs(ctx.Path("VCR"))) return false;
  if (!demo_replay::WriteDemoReplay(ctx.Path(demo_replay::kFile))) {
    std::fprintf(stderr, "gen: the demo replay was not written\n");
    return false;
  }
  const std::string controls = ctx.Path(demo_replay::kControlFile);
  if (!WriteControlEventFile(demo_replay::DemoControls(), controls.c_str(), 0.0f)) {
    std::fprintf(stderr, "gen: cannot write %s\n", controls.c_str());
    return false;
  }
  return true;
}

}  // namespace

// After the track and the field it shows.
VORTREK_GEN_STEP("demo_replay", 57, WriteDemoReplayFiles);

// The demo replay in the installation's replay folder, gzip level 9 as the game saves
// replays; Config's first run copies it to the player's replay folder, so a new player has a
// race to watch. Beside it, its control-event file: the camera keys of the race.
#include <cstdio>
#include <vector>

#include "engine/util/data_file.h"
#include "replay/replay_controls.h"
#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_replay.h"

namespace {

bool WriteDemoReplay(GenContext& ctx) {
  const std::vector<uint8_t> bytes = demo_replay::DemoReplayBytes();
  const std::string path = ctx.Path(demo_replay::kFile);
  if (!GenMakeDirs(ctx.Path("VCR"))) return false;
  DataFile file;
  if (!file.OpenWrite(path.c_str(), DataFile::kGzipBest, false, true) ||
      file.Write(bytes.data(), bytes.size()) != bytes.size() || !file.Close()) {
    std::fprintf(stderr, "gen: cannot write %s\n", path.c_str());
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
VORTREK_GEN_STEP("demo_replay", 57, WriteDemoReplay);

// The installation's terrain.ini (the demo track's surface table).
#include "tools/gen/gen_registry.h"
#include "tools/lib/track_surfaces.h"

namespace {

bool WriteTerrainIni(GenContext& ctx) {
  return GenMakeDirs(ctx.Path("Tracks")) && GenWriteFile(ctx.Path(track::kTerrainIni), track::TerrainIniText());
}

}  // namespace

VORTREK_GEN_STEP("terrain", 52, WriteTerrainIni);

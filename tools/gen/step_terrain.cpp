// The installation's terrain.ini (the demo track's surface table) and the effects archive
// its reactions' textures come from.
#include "tools/gen/gen_registry.h"
#include "tools/lib/mas_writer.h"
#include "tools/lib/track_surfaces.h"

namespace {

bool WriteTerrainIni(GenContext& ctx) {
  MasWriter effects;
  for (const auto& [name, bytes] : track::EffectsTextures()) effects.AddCompressed(name, bytes);
  return GenMakeDirs(ctx.Path("Tracks")) && GenWriteFile(ctx.Path(track::kTerrainIni), track::TerrainIniText()) &&
         GenMakeDirs(ctx.Path("Vehicles")) && effects.WriteFile(ctx.Path(track::kEffectsArchive));
}

}  // namespace

VORTREK_GEN_STEP("terrain", 52, WriteTerrainIni);

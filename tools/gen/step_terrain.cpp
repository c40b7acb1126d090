// The installation's terrain.ini (the demo track's surface table) and the effects archive
// its reactions' textures come from, which holds the cockpit's three fonts too.
#include "tools/gen/gen_registry.h"
#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/image_writer.h"
#include "tools/lib/mas_writer.h"
#include "tools/lib/track_surfaces.h"

namespace {

bool WriteTerrainIni(GenContext& ctx) {
  MasWriter effects;
  for (const auto& [name, bytes] : track::EffectsTextures()) effects.AddCompressed(name, bytes);
  // The cockpit's read-out, LCD and driving-aid fonts, which write labels and names.
  BitmapFontSheet words;
  words.words = true;
  words.scale = 3;  // glyphs 15 x 21 pixels
  words.cellWidth = 8 * words.scale;
  words.cellHeight = 10 * words.scale;
  const std::vector<uint8_t> font = WriteBmp(PaintBitmapFont(words), 24);
  for (const char* name : {"FONTREAD.BMP", "FONTLCD.BMP", "FONTAIDS.BMP"}) effects.AddCompressed(name, font);
  return GenMakeDirs(ctx.Path("Tracks")) && GenWriteFile(ctx.Path(track::kTerrainIni), track::TerrainIniText()) &&
         GenMakeDirs(ctx.Path("Vehicles")) && effects.WriteFile(ctx.Path(track::kEffectsArchive));
}

}  // namespace

VORTREK_GEN_STEP("terrain", 52, WriteTerrainIni);

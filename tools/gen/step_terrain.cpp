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
  // The cockpit's read-out, LCD and driving-aid fonts, which write labels and names: narrow
  // glyphs (5 x 14 pixels, a step of 6), so that the LCD's labels end at its label column
  // (x 140), its values within its 256 pixels and "10/10" within the 64-pixel read-out.
  const std::vector<uint8_t> font = WriteBmp(PaintBitmapFont(WordFontSheet(1, 2)), 24);
  for (const char* name : {"FONTREAD.BMP", "FONTLCD.BMP", "FONTAIDS.BMP"}) effects.AddCompressed(name, font);
  return GenMakeDirs(ctx.Path("Tracks")) && GenWriteFile(ctx.Path(track::kTerrainIni), track::TerrainIniText()) &&
         GenMakeDirs(ctx.Path("Vehicles")) && effects.WriteFile(ctx.Path(track::kEffectsArchive));
}

}  // namespace

VORTREK_GEN_STEP("terrain", 52, WriteTerrainIni);

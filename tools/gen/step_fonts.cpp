// The game's bitmap fonts: FONT.MAS with the frame-rate read-out's FTFRAMERATE.BMP and the
// race display's name-tag font FTTR32WHT.BMP.
#include "tools/gen/gen_registry.h"
#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/image_writer.h"
#include "tools/lib/mas_writer.h"

static bool WriteFonts(GenContext& ctx) {
  MasWriter mas;
  const std::vector<uint8_t> bmp = WriteBmp(PaintBitmapFont(), 24);
  if (bmp.empty()) return false;
  mas.AddCompressed("FTFRAMERATE.BMP", bmp);
  mas.AddCompressed("FTTR32WHT.BMP", bmp);
  return mas.WriteFile(ctx.Path("FONT.MAS"));
}

VORTREK_GEN_STEP("fonts", 40, WriteFonts);

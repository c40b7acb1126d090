// The game's bitmap fonts: FONT.MAS with the frame-rate read-out's FTFRAMERATE.BMP and the
// HUD's four fonts (FTTR32WHT.BMP, FTCH32WH.BMP, FTCH32BLK.BMP, FTINGAME01.BMP), and the
// front end's default font 2003TRI14.TGA (DejaVu Sans at 14 pixels, the characters 32 to
// 255 of code page 850, 32-bit).
#include "tools/gen/gen_registry.h"
#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/image_writer.h"
#include "tools/lib/mas_writer.h"

static bool WriteFonts(GenContext& ctx) {
  MasWriter mas;
  const std::vector<uint8_t> bmp = WriteBmp(PaintBitmapFont(), 24);
  if (bmp.empty()) return false;
  mas.AddCompressed("FTFRAMERATE.BMP", bmp);
  // The HUD's four fonts, which write names and labels; FTingame01's separator, bar and gap
  // glyphs are at the codes docs/race-display.md gives.
  const std::vector<uint8_t> hudBmp = WriteBmp(PaintBitmapFont(WordFontSheet(kDemoHudFontScale)), 24);
  if (hudBmp.empty()) return false;
  for (const char* hud : {"FTTR32WHT.BMP", "FTCH32WH.BMP", "FTCH32BLK.BMP", "FTINGAME01.BMP"}) {
    mas.AddCompressed(hud, hudBmp);
  }
  const std::vector<uint8_t> frontEnd = WriteTga(PaintRasterBitmapFont(14), 32, false);
  if (frontEnd.empty()) return false;
  mas.AddCompressed("2003TRI14.TGA", frontEnd);
  return mas.WriteFile(ctx.Path("FONT.MAS"));
}

VORTREK_GEN_STEP("fonts", 40, WriteFonts);

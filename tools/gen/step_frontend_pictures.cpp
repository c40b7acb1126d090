// The front end's shared pictures: "Options/Options.mas" with the message popup's background
// "Savingreplay0000.tga" (512 x 128, a grey panel with a lighter frame) and the drag icon
// shown over a place that takes no drop, "NoDropIcon0000.bmp" (32 x 32, a red cross on black),
// and the tooltips' background "ToolTip_bg_01.tga" (64 x 32, dark grey with a light edge).
#include "tools/gen/gen_registry.h"
#include "tools/lib/image_writer.h"
#include "tools/lib/mas_writer.h"

namespace {

ArgbPicture MessagePanel() {
  ArgbPicture panel(512, 128, 0xFF303438);
  for (uint32_t y = 0; y < panel.height; ++y) {
    for (uint32_t x = 0; x < panel.width; ++x) {
      const bool edge = x < 4 || y < 4 || x >= panel.width - 4 || y >= panel.height - 4;
      if (edge) panel.At(x, y) = 0xFFA0A8B0;
    }
  }
  return panel;
}

ArgbPicture NoDropIcon() {
  ArgbPicture icon(32, 32, 0xFF000000);  // black: the keyed colour
  for (uint32_t i = 2; i < 29; ++i) {  // i + w stays within the 32 rows
    for (uint32_t w = 0; w < 3; ++w) {
      icon.At(i, i + w) = 0xFFE02020;
      icon.At(31 - i, i + w) = 0xFFE02020;
    }
  }
  return icon;
}

ArgbPicture TooltipBackground() {
  ArgbPicture panel(64, 32, 0xFF202020);
  for (uint32_t x = 0; x < panel.width; ++x) panel.At(x, 0) = panel.At(x, panel.height - 1) = 0xFFC0C0C0;
  for (uint32_t y = 0; y < panel.height; ++y) panel.At(0, y) = panel.At(panel.width - 1, y) = 0xFFC0C0C0;
  return panel;
}

}  // namespace

static bool WriteFrontEndPictures(GenContext& ctx) {
  if (!GenMakeDirs(ctx.Path("Options"))) return false;
  const std::vector<uint8_t> panel = WriteTga(MessagePanel(), 32, true);
  const std::vector<uint8_t> icon = WriteBmp(NoDropIcon(), 24);
  const std::vector<uint8_t> tooltip = WriteTga(TooltipBackground(), 32, false);
  if (panel.empty() || icon.empty() || tooltip.empty()) return false;
  MasWriter mas;
  // Archive entry names are stored in upper case.
  mas.AddCompressed("SAVINGREPLAY0000.TGA", panel);
  mas.AddCompressed("NODROPICON0000.BMP", icon);
  mas.AddCompressed("TOOLTIP_BG_01.TGA", tooltip);
  return mas.WriteFile(ctx.Path("Options/Options.mas"));
}

VORTREK_GEN_STEP("frontend_pictures", 40, WriteFrontEndPictures);

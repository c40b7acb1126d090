// The race display's icons, the HUD's and the info pages' pictures, the quit and restart
// confirmations and the cars' icons:
// "ingame.mas" in the data folder.
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_display_icons.h"
#include "tools/lib/mas_writer.h"

// Archive entries carry upper-case names, the form the engine looks them up by.
static std::string ArchiveName(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

static bool WriteDisplayIcons(GenContext& ctx) {
  MasWriter mas;
  std::vector<DisplayIconPicture> pictures = PaintDisplayIcons();
  for (DisplayIconPicture& hud : PaintHudPictures()) pictures.push_back(std::move(hud));
  for (DisplayIconPicture& page : PaintInfoPagePictures()) pictures.push_back(std::move(page));
  for (DisplayIconPicture& popup : PaintPopupPictures()) pictures.push_back(std::move(popup));
  for (const DisplayIconPicture& icon : pictures) {
    const std::vector<uint8_t> bytes = EncodeDisplayIcon(icon);
    if (bytes.empty()) return false;
    mas.AddCompressed(ArchiveName(icon.file), bytes);
  }
  for (const CarIconPicture& icon : PaintCarIcons()) {
    mas.AddCompressed(ArchiveName(icon.file), WriteTga(icon.picture, 32, false));
  }
  return mas.WriteFile(ctx.Path("ingame.mas"));
}

VORTREK_GEN_STEP("display icons", 41, WriteDisplayIcons);

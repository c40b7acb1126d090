// The paint shop: "CreateACar\CreateACar.ini", the pictures' archive "CreateACar.mas", the
// skin of every model and style in the paint-shop folder, and one default skin per model in
// "Save\__CreateACar\" (which the first run copies into the player's save folder).
#include <string>
#include <vector>

#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_paint_shop.h"
#include "tools/lib/image_writer.h"
#include "tools/lib/mas_writer.h"

namespace {

bool WritePaintShop(GenContext& ctx) {
  using namespace demo_paint_shop;
  MasWriter mas;
  for (const NamedPicture& p : ArchivePictures()) {
    // Run-length coded: the pictures are mostly transparent.
    mas.AddCompressed(p.name, WriteTga(p.picture, 32, true));
  }
  if (!mas.WriteFile(ctx.Path(std::string("CreateACar/") + kArchive)) ||
      !GenWriteFile(ctx.Path("CreateACar/CreateACar.ini"), CatalogueText())) {
    return false;
  }
  for (int m = 0; m < kModelCount; ++m) {
    for (int s = 0; s < kStyleCount; ++s) {
      if (!GenWriteFile(ctx.Path("CreateACar/" + SkinFileName(m, s)), SkinText(m, s))) return false;
    }
    if (!GenWriteFile(ctx.Path("Save/__CreateACar/" + DefaultSkinFileName(m)), SkinText(m, 0))) return false;
  }
  return true;
}

}  // namespace

VORTREK_GEN_STEP("paint_shop", 22, WritePaintShop);

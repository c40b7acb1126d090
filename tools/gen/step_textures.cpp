// The demo's first textures: track surfaces, a wall, a keyed fence, a sky and the car's
// livery (painted in tools/lib/demo_textures.cpp).
#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_textures.h"

static bool WriteTextures(GenContext& ctx) {
  for (const DemoTextureFile& file : DemoTextureFiles()) {
    if (file.bytes.empty()) return false;
    if (!GenWriteFile(ctx.Path(file.path), std::string(file.bytes.begin(), file.bytes.end()))) return false;
  }
  return true;
}

VORTREK_GEN_STEP("textures", 30, WriteTextures);

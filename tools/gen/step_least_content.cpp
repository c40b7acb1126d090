// Placeholder track scene and vehicle files, so the game finds one of each at start.
// The demo track and car steps write the real files over them.
#include "tools/gen/gen_registry.h"

static bool WriteLeastContent(GenContext& ctx) {
  return GenWriteFile(ctx.Path("Tracks/Oval/Oval.scn"),
                      "// Oval: placeholder scene file of the demo installation.\n") &&
         GenWriteFile(ctx.Path("Vehicles/Stock/Stock.veh"),
                      "// Stock: placeholder vehicle file of the demo installation.\n");
}

VORTREK_GEN_STEP("least_content", 10, WriteLeastContent);

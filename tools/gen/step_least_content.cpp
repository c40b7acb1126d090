// Placeholder vehicle file, so the game finds one at start. The demo car step writes the
// real file over it; the track's scene file comes from the demo scene step.
#include "tools/gen/gen_registry.h"

static bool WriteLeastContent(GenContext& ctx) {
  return GenWriteFile(ctx.Path("Vehicles/Stock/Stock.veh"),
                      "// Stock: placeholder vehicle file of the demo installation.\n");
}

VORTREK_GEN_STEP("least_content", 10, WriteLeastContent);

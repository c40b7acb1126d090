// The installation's own Config.ini: windowed, display mode 0 (the game finds the display's
// modes itself), auto-launch off. A player's first start copies it into the per-user folder.
#include "shell/config.h"
#include "tools/gen/gen_registry.h"

static bool WriteConfig(GenContext& ctx) {
  Config config;
  config.SetWindowedMode(true);
  config.SetVideoMode(0);
  return config.Save(ctx.Path("Config.ini").c_str());
}

VORTREK_GEN_STEP("config", 10, WriteConfig);

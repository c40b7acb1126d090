// The demo stock car's garage setups: the oval's race, qualifying and AI setups in the
// installation's "Save/" folder (copied into the per-user save folder on the first run) and
// the per-vehicle AI setups beside the race cars' definitions.
#include <string>

#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_car_physics.h"
#include "tools/lib/demo_setups.h"

namespace {

bool WriteDemoSetups(GenContext& ctx) {
  const std::string hdv = ctx.Path(std::string(demo_car_physics::kFolder) + demo_car_physics::kHdvFile);
  for (const demo_setups::DemoSetup& s : demo_setups::DemoSetups()) {
    const std::string text = demo_setups::DemoSetupText(hdv.c_str(), s);
    if (text.empty() || !GenMakeDirs(ctx.Path(s.folder)) || !GenWriteFile(ctx.Path(s.folder) + s.file, text)) return false;
  }
  return true;
}

}  // namespace

VORTREK_GEN_STEP("demo_setups", 56, WriteDemoSetups);

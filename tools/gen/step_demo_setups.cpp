// The demo stock car's garage setups: the oval's race, qualifying and AI setups in the
// installation's "Save/" folder (copied into the per-user save folder on the first run) and
// the per-vehicle AI setups beside the race cars' definitions.
#include <string>

#include "dynamics/tire_manager.h"
#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_car_physics.h"
#include "tools/lib/demo_setups.h"
#include "tools/lib/demo_tyres.h"

namespace {

bool WriteDemoSetups(GenContext& ctx) {
  const std::string hdv = ctx.Path(std::string(demo_car_physics::kFolder) + demo_car_physics::kHdvFile);
  // The car's file names its tyre brand, written by the tyre step: with the brand loaded the
  // setups get its compounds, and reading the car's file finds every name it refers to.
  GetTireManager().LoadFrom(ctx.Path(demo_tyres::kFolder));
  bool written = true;
  for (const demo_setups::DemoSetup& s : demo_setups::DemoSetups()) {
    const std::string text = demo_setups::DemoSetupText(hdv.c_str(), s);
    if (text.empty() || !GenMakeDirs(ctx.Path(s.folder)) || !GenWriteFile(ctx.Path(s.folder) + s.file, text)) {
      written = false;
      break;
    }
  }
  GetTireManager().FreeAll();
  return written;
}

}  // namespace

VORTREK_GEN_STEP("demo_setups", 56, WriteDemoSetups);

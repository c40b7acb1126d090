// The demo tyre brand in the tyre folder (the season folder's vehicles folder).
#include <string>

#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_tyres.h"

namespace {

bool WriteDemoTyres(GenContext& ctx) {
  const std::string folder = ctx.Path(demo_tyres::kFolder);
  return GenMakeDirs(folder) && GenWriteFile(folder + demo_tyres::kFile, tbc::TbcText(demo_tyres::DemoBrand()));
}

}  // namespace

VORTREK_GEN_STEP("demo_tyres", 50, WriteDemoTyres);

// The demo dedicated server's settings file, beside the installation's data.
#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_dedicated_server.h"

static bool WriteDemoDedicatedServer(GenContext& ctx) {
  const std::string path = ctx.Path(demo_dedicated_server::kRelativePath);
  if (!GenMakeDirs(path.substr(0, path.find_last_of('/')))) return false;
  return demo_dedicated_server::Write(path);
}

VORTREK_GEN_STEP("demo_dedicated_server", 93, WriteDemoDedicatedServer);

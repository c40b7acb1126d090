// The demo profile in the installation's save folder, in a folder of its own: a player's
// first start copies only the save folder's own files, so it never sees this profile; the
// integration tests copy it into their per-user save folder.
#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_profile.h"

static bool WriteDemoProfile(GenContext& ctx) {
  const std::string path = ctx.Path(demo_profile::kRelativePath);
  if (!GenMakeDirs(path.substr(0, path.find_last_of('/')))) return false;
  return demo_profile::Write(path);
}

VORTREK_GEN_STEP("demo_profile", 90, WriteDemoProfile);

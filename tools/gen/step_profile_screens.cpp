// The profile screens (tools/lib/demo_front_end_profiles.h) added to the description after
// the game's screens, and the profile icons in the options folder.
#include <string>

#include "tools/gen/front_end_content.h"
#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_front_end_profiles.h"

namespace {

bool AddProfileScreens(GenContext&, FrontEndDocuments& docs) {
  demo_front_end::ProfileScreensLayout(docs.layout);
  return true;
}

bool WriteProfileIcons(GenContext& ctx) {
  for (const auto& [name, bytes] : demo_front_end::ProfileIconFiles()) {
    if (!GenWriteFile(ctx.Path("Options/" + name), std::string(bytes.begin(), bytes.end()))) return false;
  }
  return true;
}

}  // namespace

VORTREK_FRONT_END_CONTRIBUTION("profile screens", 61, AddProfileScreens);
VORTREK_GEN_STEP("profile icons", 21, WriteProfileIcons);

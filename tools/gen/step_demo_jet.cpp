// The pre-race fly-over: the jet's mesh and pass in "Common\Jets.mas" below the season's
// tracks folder, and the fanfare under the sound folder's "ambient\".
#include <cstdio>
#include <string>
#include <vector>

#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_jet.h"
#include "tools/lib/mas_writer.h"

namespace {

std::string JetFolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

bool WriteDemoJet(GenContext& ctx) {
  MasWriter archive;
  archive.AddCompressed(demo_jet::kMesh, DemoJetMesh());
  archive.AddCompressed(demo_jet::kAnimation, DemoJetAnimation());
  if (!GenMakeDirs(ctx.Path(JetFolderOf(demo_jet::kArchive))) || !archive.WriteFile(ctx.Path(demo_jet::kArchive))) {
    return false;
  }
  const std::vector<uint8_t> fanfare = DemoFanfareFile();
  if (fanfare.empty()) {
    std::fprintf(stderr, "vortrek_gen: jet: the MPEG encoder failed\n");
    return false;
  }
  return GenMakeDirs(ctx.Path(JetFolderOf(demo_jet::kFanfare))) &&
         GenWriteFile(ctx.Path(demo_jet::kFanfare), std::string(fanfare.begin(), fanfare.end()));
}

}  // namespace

VORTREK_GEN_STEP("demo_jet", 54, WriteDemoJet);

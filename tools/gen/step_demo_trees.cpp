// The demo oval's infield trees: their mesh, as a loose file in the track's folder beside the
// archive (the scene file's tree blocks name it).
#include <string>
#include <vector>

#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_trees.h"

namespace {

bool WriteDemoTrees(GenContext& ctx) {
  const std::vector<uint8_t> mesh = DemoTreeMesh();
  return GenMakeDirs(ctx.Path("Tracks/Oval")) &&
         GenWriteFile(ctx.Path(std::string("Tracks/Oval/") + demo_trees::kMesh), std::string(mesh.begin(), mesh.end()));
}

}  // namespace

VORTREK_GEN_STEP("demo_trees", 51, WriteDemoTrees);

// The start-line flag of the demo oval: its mesh and animation, as loose files in the
// track's folder beside the archive (the scene file's flag block names them).
#include <string>
#include <vector>

#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_flag.h"

namespace {

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

bool WriteDemoFlag(GenContext& ctx) {
  const std::string folder = "Tracks/Oval/";
  return GenMakeDirs(ctx.Path("Tracks/Oval")) &&
         GenWriteFile(ctx.Path(folder + demo_flag::kMesh), Bytes(DemoFlagMesh())) &&
         GenWriteFile(ctx.Path(folder + demo_flag::kAnimation), Bytes(DemoFlagAnimation()));
}

}  // namespace

VORTREK_GEN_STEP("demo_flag", 51, WriteDemoFlag);

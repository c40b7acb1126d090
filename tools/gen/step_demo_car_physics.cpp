// The demo stock car's physics description with its engine (normal and restrictor-plate),
// damage and gear-ratio files and the driver's head physics, beside the car's archive.
#include <string>

#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_car_physics.h"
#include "tools/lib/demo_head.h"

namespace {

bool WriteDemoCarPhysics(GenContext& ctx) {
  using namespace demo_car_physics;
  const std::string folder = ctx.Path(kFolder);
  return GenMakeDirs(folder) && GenWriteFile(folder + kHdvFile, HdvText()) &&
         GenWriteFile(folder + kEngineFile, EngineText(false)) &&
         GenWriteFile(folder + kEngineRPFile, EngineText(true)) && GenWriteFile(folder + kDamageFile, DamageText()) &&
         GenWriteFile(folder + kGearFile, GearText()) &&
         GenWriteFile(ctx.Path(demo_head::kFile), demo_head::HeadText());
}

}  // namespace

VORTREK_GEN_STEP("demo_car_physics", 51, WriteDemoCarPhysics);

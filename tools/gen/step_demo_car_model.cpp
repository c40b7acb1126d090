// The demo stock car's multibody model file beside its other car files.
#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_car_model.h"

namespace {

bool WriteDemoCarModel(GenContext& ctx) {
  return GenMakeDirs(ctx.Path("Vehicles/Stock")) &&
         GenWriteFile(ctx.Path(demo_car::kModelFile), demo_car::StockCarModelText());
}

}  // namespace

VORTREK_GEN_STEP("demo_car_model", 52, WriteDemoCarModel);

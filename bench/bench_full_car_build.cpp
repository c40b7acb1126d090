// Building the full car model of the demo stock car from its installed files: the model file,
// placement, wheels, tyres, aero and the head's settle (target: 50 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "dynamics/hdvehicle.h"
#include "dynamics/tire_manager.h"
#include "tools/lib/demo_head.h"
#include "tools/lib/demo_tyres.h"
#include "vehicles/vehicle.h"

namespace {

void BM_FullCarBuildDemo(benchmark::State& state) {
  const std::string demo = std::string(VORTREK_DEMO_DIR) + "/";
  GetTireManager().LoadFrom(demo + demo_tyres::kFolder);
  const std::string hdv = demo + "Vehicles/Stock/StockCar.hdv";
  const std::string svm = demo + "Vehicles/Stock/Oval.race.svm";
  const std::string head = demo + demo_head::kFile;
  const MultiBodyGains gains = GetMultiBodyGains();
  Vehicle owner;
  bool built = true;
  for (auto _ : state) {
    built &= GetHDVehicle().Build(owner, hdv.c_str(), svm.c_str(), head.c_str(), Vec3d{0.37, 1.10, 0.25});
  }
  if (!built) state.SkipWithError("the demo car was not built");
  GetHDVehicle().Reset();
  GetTireManager().FreeAll();
  GetMultiBodyGains() = gains;
}
BENCHMARK(BM_FullCarBuildDemo)->Unit(benchmark::kMillisecond);

}  // namespace

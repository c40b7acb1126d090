// Loading the demo car's physics description with all its companion files in vehicle-file
// mode (target: at most 3 ms median, warm disk cache).
#include <benchmark/benchmark.h>

#include <string>

#include "tools/lib/demo_car_physics.h"
#include "vehicles/vehicle_description.h"

static void BM_VehicleDescriptionLoadDemoCar(benchmark::State& state) {
  const std::string path =
      std::string(VORTREK_DEMO_DIR) + "/" + demo_car_physics::kFolder + demo_car_physics::kHdvFile;
  for (auto _ : state) {
    VehicleDescription d;
    VehicleSetup s;
    benchmark::DoNotOptimize(d.Load(path.c_str(), s, VehicleDescription::kVehicleFile));
  }
}
BENCHMARK(BM_VehicleDescriptionLoadDemoCar)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

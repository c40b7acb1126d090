// The AI speed profile of the demo stock car on the demo oval's waypoints and ground tree,
// racing-line refinement included (target: at most 50 ms).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ai/ai_db.h"
#include "ai/track_info.h"
#include "bench/bench_engine.h"
#include "dynamics/hat_tree.h"
#include "dynamics/tire_manager.h"
#include "tools/lib/demo_car_physics.h"
#include "tools/lib/demo_hat_ground.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_description.h"

namespace {

struct OvalProfileWorld : benchengine::Setup {
  VehicleDescription description;
  VehicleSetup setup;
  // The ground tree keeps pointers to its materials, so the table lives as long as the world.
  TerrainMaterialTable table;
  bool ok = false;

  OvalProfileWorld() {
    GetTireManager().LoadFrom(std::string(VORTREK_DEMO_DIR) + "/Season04/Vehicles/");
    const std::string hdv = std::string(VORTREK_DEMO_DIR) + "/" + demo_car_physics::kFolder + demo_car_physics::kHdvFile;
    std::vector<HatInputTriangle> triangles;
    ok = description.Load(hdv.c_str(), setup, VehicleDescription::kVehicleFile) == 0 &&
         track::ReadDemoHatGround(VORTREK_DEMO_DIR, &triangles, &table);
    if (!ok) return;
    GetHatTree().BuildFromList(2, triangles, table);
    AIDatabase& db = GetAIDatabase();
    db.SetDefaults();
    ok = db.ReadWaypointFile(VORTREK_DEMO_PATH("/Tracks/Oval/Oval.AIW"));
    if (ok) db.RestartWith(1.0f, TrackInfo::kSpeedway);
  }
  ~OvalProfileWorld() override {
    GetAIDatabase().SetDefaults();
    GetHatTree().Clear();
    GetTireManager().FreeAll();
  }
};

void BM_SpeedProfileDemoOval(benchmark::State& state) {
  OvalProfileWorld& w = benchengine::Use<OvalProfileWorld>();
  if (!w.ok) {
    state.SkipWithError("demo files");
    return;
  }
  Vehicle car;
  car.SetControlMode(kModeSimplified, 0);
  car.SetupFrom(w.description, w.setup);
  car.RefreshPlanningTables(1);
  for (auto _ : state) GetAIDatabase().ComputeSpeedProfile(car);
  state.counters["lap_s"] = GetAIDatabase().GetPathTotal();
}
BENCHMARK(BM_SpeedProfileDemoOval)->Unit(benchmark::kMillisecond);

}  // namespace

// The simplified car model of the computer cars, on the demo stock car's files: one pass on
// the demo oval's ground tree (four ground queries; target at most 3 us), the set-up of a car
// from parsed files with its unsprung-mass model and planning tables (at most 5 ms), and ten
// cars with the draft field for 60 simulated seconds at one whole-field tick per 1/40 s (at
// most 0.15 s of wall time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/bench_engine.h"
#include "dynamics/hat_tree.h"
#include "dynamics/tire_manager.h"
#include "tools/lib/demo_car_physics.h"
#include "tools/lib/demo_hat_ground.h"
#include "tools/lib/track_description.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_description.h"

namespace {

// The demo brand, the demo car's description and setup, and a ground in the global tree.
struct LightCarWorld : benchengine::Setup {
  VehicleDescription description;
  VehicleSetup setup;
  bool ok = false;

  LightCarWorld() {
    GetTireManager().LoadFrom(std::string(VORTREK_DEMO_DIR) + "/Season04/Vehicles/");
    const std::string hdv = std::string(VORTREK_DEMO_DIR) + "/" + demo_car_physics::kFolder + demo_car_physics::kHdvFile;
    ok = description.Load(hdv.c_str(), setup, VehicleDescription::kVehicleFile) == 0;
  }
  ~LightCarWorld() override {
    GetHatTree().Clear();
    GetTireManager().FreeAll();
  }
  bool Oval() {
    std::vector<HatInputTriangle> triangles;
    TerrainMaterialTable table;
    if (!track::ReadDemoHatGround(VORTREK_DEMO_DIR, &triangles, &table)) return false;
    GetHatTree().BuildFromList(0, triangles, table);
    return true;
  }
  // A flat square of 6 km, so ten cars can run straight for a minute.
  void Flat() {
    std::vector<HatInputTriangle> triangles;
    const int n = 60;
    const double cell = 100.0, x0 = -3000.0;
    for (int i = 0; i < n; ++i) {
      for (int k = 0; k < n; ++k) {
        const Vec3d a{x0 + i * cell, 0, x0 + k * cell}, b{x0 + (i + 1) * cell, 0, x0 + k * cell};
        const Vec3d c{x0 + (i + 1) * cell, 0, x0 + (k + 1) * cell}, d{x0 + i * cell, 0, x0 + (k + 1) * cell};
        HatInputTriangle t1, t2;
        t1.corners[0] = a, t1.corners[1] = c, t1.corners[2] = b;
        t2.corners[0] = a, t2.corners[1] = d, t2.corners[2] = c;
        triangles.push_back(t1);
        triangles.push_back(t2);
      }
    }
    TerrainMaterialTable table;
    TerrainMaterial road;
    road.prefixes = "ROAD";
    table.Add(road);
    GetHatTree().BuildFromList(0, triangles, table);
  }
};

void BM_LightCarPassOnTheOval(benchmark::State& state) {
  LightCarWorld& w = benchengine::Use<LightCarWorld>();
  if (!w.ok || !w.Oval()) {
    state.SkipWithError("demo files");
    return;
  }
  Vehicle car;
  car.SetControlMode(kModeSimplified, 0);
  car.SetupFrom(w.description, w.setup);
  const track::TrackDescription track;
  const auto place = [&] {
    const Vec3d p = track.SurfacePoint(0.0, 3.0) + track.SurfaceNormal(0.0) * 0.45;
    const Vec3d h = track.Heading(0.0);
    Mat3f r;
    r.SetColumn(2, Vec3f(float(-h.x), float(-h.y), float(-h.z)));
    r.SetColumn(1, Vec3f(0, 1, 0));
    r.SetColumn(0, Cross(r.Column(1), r.Column(2)));
    car.SetMotion(Vec3f(float(p.x), float(p.y), float(p.z)), r, Vec3f(float(h.x), 0, float(h.z)) * 40.0f);
  };
  place();
  car.SetEngineSpeed(car.GetIdleSpeed());
  car.SetControls(0.5f, 0.0f, 0.0f);
  double t = 0.0;
  int ticks = 0;
  long passes = 0;
  for (auto _ : state) {
    const long before = car.GetPassCount();
    t += 0.025;
    car.Step(t);
    passes += car.GetPassCount() - before;
    if (++ticks == 200) {  // 5 s along the straight, then back to its start
      state.PauseTiming();
      place();
      ticks = 0;
      state.ResumeTiming();
    }
  }
  state.counters["passes"] = benchmark::Counter(double(passes));
  state.counters["us_per_pass"] =
      benchmark::Counter(double(passes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LightCarPassOnTheOval)->Unit(benchmark::kMicrosecond);

void BM_LightCarBuild(benchmark::State& state) {
  LightCarWorld& w = benchengine::Use<LightCarWorld>();
  if (!w.ok) {
    state.SkipWithError("demo files");
    return;
  }
  Vehicle car;
  car.SetControlMode(kModeSimplified, 0);
  for (auto _ : state) car.SetupFrom(w.description, w.setup);
}
BENCHMARK(BM_LightCarBuild)->Unit(benchmark::kMillisecond);

void BM_TenLightCarsWithDraftForAMinute(benchmark::State& state) {
  LightCarWorld& w = benchengine::Use<LightCarWorld>();
  if (!w.ok) {
    state.SkipWithError("demo files");
    return;
  }
  w.Flat();
  DynMan& dyn = GetDynMan();
  dyn.ResetSlots();
  for (int i = 0; i < 10; ++i) dyn.GetSlotById(i)->GetVehicle().SetControlMode(kModeSimplified, 0);
  dyn.SetVehicleCount(dyn.BuildVehicleList());
  dyn.BuildDraftTable();
  for (int i = 0; i < 10; ++i) dyn.GetSlot(i)->GetVehicle().SetupFrom(w.description, w.setup);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 10; ++i) {
      Vehicle& car = dyn.GetSlot(i)->GetVehicle();
      // Two columns, 8 m between rows, at 40 m/s in third gear along -z.
      car.SetMotion(Vec3f(i % 2 == 0 ? 2.0f : -2.0f, 0.45f, 2500.0f + 8.0f * float(i / 2)), Mat3f(), Vec3f(0, 0, -40.0f));
      car.SetEngineSpeed(car.GetIdleSpeed());
      car.ShiftGear(3);
      car.SetControls(0.6f, 0.0f, 0.0f);
    }
    state.ResumeTiming();
    double t = 0.0;
    for (int tick = 0; tick < 60 * 40; ++tick) {
      t += 0.025;
      for (int i = 0; i < 10; ++i) dyn.GetSlot(i)->GetVehicle().Step(t);
      if (tick % 5 == 0) dyn.UpdateDraft();
    }
  }
  dyn.ResetSlots();
  dyn.SetVehicleCount(0);
}
BENCHMARK(BM_TenLightCarsWithDraftForAMinute)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// One tick of the demo stock car's full model on a flat test ground (target: 25 us median):
// coasting at 60 m/s, settling after a 5 cm drop, and an impulse of 2000 N s handed over as
// 80 000 N for 1/40 s. Each reports the force evaluations per tick; the tyre contact of one
// wheel has its own figure (target: 1 us).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dynamics/hat_tree.h"
#include "dynamics/hdvehicle.h"
#include "dynamics/tire_manager.h"
#include "presentation/specialfx.h"
#include "tools/lib/demo_tyres.h"
#include "vehicles/vehicle.h"

namespace {

constexpr double kTick = 1.0 / 320.0;

// A flat road of n x n cells of `cell` metres centred on the origin at height 0.
void FlatRoad(TerrainMaterialTable& table) {
  TerrainMaterial road;
  road.prefixes = "ROAD";
  road.dryGrip = 1.0f;
  table.Add(road);
  const int n = 16;
  const double cell = 400.0;
  const double x0 = -0.5 * n * cell;
  std::vector<HatInputTriangle> triangles;
  auto at = [&](int i, int k) { return Vec3d{x0 + i * cell, 0.0, x0 + k * cell}; };
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < n; ++k) {
      // Wound to show from above.
      triangles.push_back({{at(i, k), at(i + 1, k + 1), at(i + 1, k)}, 0});
      triangles.push_back({{at(i, k), at(i, k + 1), at(i + 1, k + 1)}, 0});
    }
  }
  GetHatTree().BuildFromList(0, triangles, table);
}

struct Scenario {
  Vehicle owner;
  TerrainMaterialTable table;
  MultiBodyGains gains = GetMultiBodyGains();
  bool built = false;
  Scenario() {
    const std::string demo = std::string(VORTREK_DEMO_DIR) + "/";
    GetTireManager().LoadFrom(demo + demo_tyres::kFolder);
    const std::string hdv = demo + "Vehicles/Stock/StockCar.hdv";
    built = GetHDVehicle().Build(owner, hdv.c_str(), "");
    FlatRoad(table);
  }
  ~Scenario() {
    GetHDVehicle().Reset();
    GetHatTree().Clear();
    GetTireManager().FreeAll();
    GetMultiBodyGains() = gains;
  }
};

void SetVelocity(HDVehicle& car, const Vec3d& v) {
  MultiBody& m = car.GetModel();
  for (int i = 0; i < m.GetBodyCount(); ++i) m.GetBody(i)->velocity = v;
}

void Report(benchmark::State& state, const HDVehicle& car, long ticks) {
  const double pairs = ticks > 0 ? static_cast<double>(car.GetStepCounts().forceEvaluations) / (2.0 * ticks) : 0.0;
  state.counters["evaluation_pairs_per_tick"] = pairs;
}

void BM_FullCarStepCoast(benchmark::State& state) {
  Scenario s;
  if (!s.built) {
    state.SkipWithError("the demo car was not built");
    return;
  }
  HDVehicle& car = GetHDVehicle();
  // Settle first, then roll at 60 m/s along -z (the car's nose).
  for (int i = 0; i < 640; ++i) car.Step(car.GetTime() + kTick);
  SetVelocity(car, car.GetChassis()->orientation.Column(2) * -60.0);
  for (int c = 0; c < HDVehicle::kWheels; ++c) car.GetWheel(c).spin = -60.0 / car.GetWheel(c).radius;
  car.ClearStepCounts();
  long ticks = 0;
  for (auto _ : state) {
    car.Step(car.GetTime() + kTick);
    ++ticks;
    // Back to the start of the straight now and then, so the car stays on the ground.
    if (ticks % 3200 == 0) car.MoveBy(Vec3d{0.0, 0.0, -car.GetChassis()->position.z});
  }
  Report(state, car, ticks);
}
BENCHMARK(BM_FullCarStepCoast)->Unit(benchmark::kMicrosecond);

void BM_FullCarStepSettle(benchmark::State& state) {
  Scenario s;
  if (!s.built) {
    state.SkipWithError("the demo car was not built");
    return;
  }
  HDVehicle& car = GetHDVehicle();
  const Vec3d start = car.GetReferencePosition();
  car.ClearStepCounts();
  long ticks = 0;
  for (auto _ : state) {
    if (ticks % 640 == 0) {
      state.PauseTiming();
      car.StopMotion();
      car.Teleport(start + Vec3d{0.0, 0.05, 0.0}, Mat3d::Identity());
      state.ResumeTiming();
    }
    car.Step(car.GetTime() + kTick);
    ++ticks;
  }
  Report(state, car, ticks);
}
BENCHMARK(BM_FullCarStepSettle)->Unit(benchmark::kMicrosecond);

void BM_FullCarStepImpact(benchmark::State& state) {
  Scenario s;
  if (!s.built) {
    state.SkipWithError("the demo car was not built");
    return;
  }
  HDVehicle& car = GetHDVehicle();
  for (int i = 0; i < 640; ++i) car.Step(car.GetTime() + kTick);
  car.ClearStepCounts();
  long ticks = 0;
  for (auto _ : state) {
    // Every second an impulse from the side: 80 000 N for 8 ticks.
    const long phase = ticks % 320;
    if (phase == 0) car.AddExternalForce(car.GetReferencePosition(), Vec3d{80000.0, 0.0, 0.0});
    if (phase == 8) car.ClearExternalForce();
    car.Step(car.GetTime() + kTick);
    ++ticks;
  }
  Report(state, car, ticks);
}
BENCHMARK(BM_FullCarStepImpact)->Unit(benchmark::kMicrosecond);

void BM_FullCarTireContact(benchmark::State& state) {
  Scenario s;
  if (!s.built) {
    state.SkipWithError("the demo car was not built");
    return;
  }
  HDVehicle& car = GetHDVehicle();
  for (int i = 0; i < 320; ++i) car.Step(car.GetTime() + kTick);
  HDWheel& wheel = car.GetWheel(0);
  for (auto _ : state) {
    wheel.wheelBody->ClearForces();
    car.TireContact(wheel, car.GetTime());
    benchmark::DoNotOptimize(wheel.tyreLoad);
  }
}
BENCHMARK(BM_FullCarTireContact)->Unit(benchmark::kNanosecond);

}  // namespace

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

// False (the benchmark skipped) when the demo car could not be built.
bool Ready(benchmark::State& state, const Scenario& s) {
  if (!s.built) state.SkipWithError("the demo car was not built");
  return s.built;
}

// Every body and wheel rolling along the car's nose at `speed`.
void RollForward(HDVehicle& car, double speed) {
  SetVelocity(car, car.GetChassis()->orientation.Column(2) * -speed);
  for (int c = 0; c < HDVehicle::kWheels; ++c) car.GetWheel(c).spin = -speed / car.GetWheel(c).radius;
}

void Report(benchmark::State& state, const HDVehicle& car, long ticks) {
  const double pairs = ticks > 0 ? static_cast<double>(car.GetStepCounts().forceEvaluations) / (2.0 * ticks) : 0.0;
  state.counters["evaluation_pairs_per_tick"] = pairs;
}

void BM_FullCarStepCoast(benchmark::State& state) {
  Scenario s;
  if (!Ready(state, s)) return;
  HDVehicle& car = GetHDVehicle();
  // Settle first, then roll at 60 m/s along -z (the car's nose).
  for (int i = 0; i < 640; ++i) car.Step(car.GetTime() + kTick);
  RollForward(car, 60.0);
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
  if (!Ready(state, s)) return;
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
  if (!Ready(state, s)) return;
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
  if (!Ready(state, s)) return;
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

// Full throttle from a standing start in second gear, shifting at the limiter; back to the
// start every 8 s.
void BM_FullCarStepFullThrottle(benchmark::State& state) {
  Scenario s;
  if (!Ready(state, s)) return;
  HDVehicle& car = GetHDVehicle();
  for (int i = 0; i < 640; ++i) car.Step(car.GetTime() + kTick);
  const Vec3d start = car.GetReferencePosition();
  car.StartEngine(true);
  HDVehicle::DriverInputs in;
  in.throttle = 1.0;
  car.ClearStepCounts();
  long ticks = 0;
  for (auto _ : state) {
    if (ticks % 2560 == 0) {
      state.PauseTiming();
      car.StopMotion();
      car.Teleport(start, Mat3d::Identity());
      car.SetEngineSpeed(car.GetPowertrain().stallSpeed);
      in.gear = 2;
      state.ResumeTiming();
    }
    if (car.GetGear() == car.GetTargetGear() && car.GetEngineSpeed() > car.GetPowertrain().limiterStart &&
        car.GetGear() < car.GetPowertrain().forwardGears) {
      in.gear = car.GetGear() + 1;
    }
    car.SetDriverInputs(in);
    car.Step(car.GetTime() + kTick);
    ++ticks;
  }
  Report(state, car, ticks);
}
BENCHMARK(BM_FullCarStepFullThrottle)->Unit(benchmark::kMicrosecond);

// Braking from 40 m/s with the pedal steered to the tyres' peak slip, again every 2 s.
void BM_FullCarStepThresholdBraking(benchmark::State& state) {
  Scenario s;
  if (!Ready(state, s)) return;
  HDVehicle& car = GetHDVehicle();
  for (int i = 0; i < 640; ++i) car.Step(car.GetTime() + kTick);
  const Vec3d start = car.GetReferencePosition();
  HDVehicle::DriverInputs in;
  car.ClearStepCounts();
  long ticks = 0;
  for (auto _ : state) {
    if (ticks % 640 == 0) {
      state.PauseTiming();
      car.StopMotion();
      car.Teleport(start, Mat3d::Identity());
      RollForward(car, 40.0);
      in.brake = 0.6;
      state.ResumeTiming();
    }
    double slip = 0.0;
    for (int c = 0; c < HDVehicle::kWheels; ++c) slip = std::max(slip, std::fabs(car.GetWheel(c).slipValue));
    in.brake = std::clamp(in.brake + 0.03 * (0.95 - slip), 0.0, 1.0);
    car.SetDriverInputs(in);
    car.Step(car.GetTime() + kTick);
    ++ticks;
  }
  Report(state, car, ticks);
}
BENCHMARK(BM_FullCarStepThresholdBraking)->Unit(benchmark::kMicrosecond);

// One drivetrain stage of a car driving in gear with a slipping clutch.
void BM_FullCarDrivetrain(benchmark::State& state) {
  Scenario s;
  if (!Ready(state, s)) return;
  HDVehicle& car = GetHDVehicle();
  for (int i = 0; i < 320; ++i) car.Step(car.GetTime() + kTick);
  car.StartEngine(true);
  HDVehicle::DriverInputs in;
  in.throttle = 1.0;
  in.gear = 1;
  car.SetDriverInputs(in);
  for (int i = 0; i < 200; ++i) car.Step(car.GetTime() + kTick);
  car.SaveCarState();
  for (auto _ : state) {
    car.RestoreCarState();
    car.Drivetrain(kTick);
    benchmark::DoNotOptimize(car.GetEngineSpeed());
  }
}
BENCHMARK(BM_FullCarDrivetrain)->Unit(benchmark::kNanosecond);

}  // namespace

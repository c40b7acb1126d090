// One tick of the demo stock car's full model on a flat test ground (target: 25 us median):
// coasting at 60 m/s, settling after a 5 cm drop, a kerb strike over a 3 cm step, an impulse
// of 2000 N s handed over as 80 000 N for 1/40 s, full throttle, threshold braking and a
// skidpad circle; and a lap of the demo oval's own ground under the scripted oval driver.
// The scenarios run with the driving aids off (argument 0) and with traction control,
// antilock and steering help on (argument 1). Each reports the median and 99th percentile of
// a tick and the force evaluation pairs per tick; the tyre contact of one wheel has its own
// figure (target: 1 us).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ai/ai_db.h"
#include "ai/track_info.h"
#include "dynamics/hat_tree.h"
#include "dynamics/hdvehicle.h"
#include "dynamics/tire_manager.h"
#include "presentation/specialfx.h"
#include "tests/harness/full_car_oval_driver.h"
#include "tools/lib/demo_hat_ground.h"
#include "tools/lib/demo_tyres.h"
#include "tools/lib/track_description.h"
#include "vehicles/vehicle.h"

namespace {

constexpr double kTick = 1.0 / 320.0;

// Where the kerb's 3 cm step crosses the road (z), ahead of the start.
constexpr double kKerbZ = -30.0;

// A flat road of n x n cells of `cell` metres centred on the origin at height 0; with
// `kerb`, the road beyond z = kKerbZ (toward -z) lies 3 cm higher.
void FlatRoad(TerrainMaterialTable& table, bool kerb) {
  TerrainMaterial road;
  road.prefixes = "ROAD";
  road.dryGrip = 1.0f;
  table.Add(road);
  const int n = 16;
  const double cell = 400.0;
  const double x0 = -0.5 * n * cell;
  std::vector<HatInputTriangle> triangles;
  auto quad = [&](const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& d) {
    // a (x0, z0), b (x1, z0), c (x1, z1), d (x0, z1), wound to show from above.
    triangles.push_back({{a, c, b}, 0});
    triangles.push_back({{a, d, c}, 0});
  };
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < n; ++k) {
      const double xa = x0 + i * cell, xb = xa + cell, za = x0 + k * cell, zb = za + cell;
      if (kerb && za < kKerbZ && zb > kKerbZ) {
        // The cell split at the kerb: the step's face is the vertical between the halves.
        quad({xa, 0.03, za}, {xb, 0.03, za}, {xb, 0.03, kKerbZ}, {xa, 0.03, kKerbZ});
        quad({xa, 0.0, kKerbZ}, {xb, 0.0, kKerbZ}, {xb, 0.0, zb}, {xa, 0.0, zb});
      } else {
        const double y = kerb && zb <= kKerbZ ? 0.03 : 0.0;
        quad({xa, y, za}, {xb, y, za}, {xb, y, zb}, {xa, y, zb});
      }
    }
  }
  GetHatTree().BuildFromList(0, triangles, table);
}

struct Scenario {
  Vehicle owner;
  TerrainMaterialTable table;
  MultiBodyGains gains = GetMultiBodyGains();
  bool built = false;
  explicit Scenario(bool aids = false, bool kerb = false) {
    const std::string demo = std::string(VORTREK_DEMO_DIR) + "/";
    GetTireManager().LoadFrom(demo + demo_tyres::kFolder);
    const std::string hdv = demo + "Vehicles/Stock/StockCar.hdv";
    built = GetHDVehicle().Build(owner, hdv.c_str(), "");
    FlatRoad(table, kerb);
    if (built) SetAids(aids);
  }
  // Traction control, antilock and steering help at level 2 on the demo oval's waypoints,
  // or every aid off.
  void SetAids(bool on) {
    HDVehicle& car = GetHDVehicle();
    for (int aid = 0; aid < HDVehicle::kAids; ++aid) car.SetAid(aid, 0);
    if (!on) return;
    const std::string aiw = std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval/Oval.AIW";
    if (GetAIDatabase().ReadWaypointFile(aiw.c_str())) GetAIDatabase().RestartWith(1.0f, TrackInfo::kSpeedway);
    car.SetAid(HDVehicle::kThrottleControl, 2);
    car.SetAid(HDVehicle::kAntilockBrakes, 2);
    car.SetAid(HDVehicle::kSteeringHelp, 2);
  }
  ~Scenario() {
    GetHDVehicle().Reset();
    GetHatTree().Clear();
    GetTireManager().FreeAll();
    GetAIDatabase().SetDefaults();
    GetMultiBodyGains() = gains;
  }
};

// Each tick's own time, for the median and the 99th percentile.
class TickTimes {
 public:
  void Step(HDVehicle& car) {
    const auto t0 = std::chrono::steady_clock::now();
    car.Step(car.GetTime() + kTick);
    const auto t1 = std::chrono::steady_clock::now();
    if (times_.size() < kKept) times_.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  void Report(benchmark::State& state) {
    if (times_.empty()) return;
    std::sort(times_.begin(), times_.end());
    state.counters["median_us"] = times_[times_.size() / 2];
    state.counters["p99_us"] = times_[std::min(times_.size() - 1, times_.size() * 99 / 100)];
  }

 private:
  static constexpr size_t kKept = 1 << 20;
  std::vector<double> times_;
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

void Report(benchmark::State& state, const HDVehicle& car, long ticks, TickTimes& times) {
  const double pairs = ticks > 0 ? static_cast<double>(car.GetStepCounts().forceEvaluations) / (2.0 * ticks) : 0.0;
  state.counters["evaluation_pairs_per_tick"] = pairs;
  times.Report(state);
}

void Settle(HDVehicle& car) {
  for (int i = 0; i < 640; ++i) car.Step(car.GetTime() + kTick);
}

void BM_FullCarStepCoast(benchmark::State& state) {
  Scenario s(state.range(0) != 0);
  if (!Ready(state, s)) return;
  HDVehicle& car = GetHDVehicle();
  // Settle first, then roll at 60 m/s along -z (the car's nose).
  Settle(car);
  RollForward(car, 60.0);
  car.ClearStepCounts();
  TickTimes times;
  long ticks = 0;
  for (auto _ : state) {
    times.Step(car);
    ++ticks;
    // Back to the start of the straight now and then, so the car stays on the ground.
    if (ticks % 3200 == 0) car.MoveBy(Vec3d{0.0, 0.0, -car.GetChassis()->position.z});
  }
  Report(state, car, ticks, times);
}
BENCHMARK(BM_FullCarStepCoast)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FullCarStepSettle(benchmark::State& state) {
  Scenario s(state.range(0) != 0);
  if (!Ready(state, s)) return;
  HDVehicle& car = GetHDVehicle();
  const Vec3d start = car.GetReferencePosition();
  car.ClearStepCounts();
  TickTimes times;
  long ticks = 0;
  for (auto _ : state) {
    if (ticks % 640 == 0) {
      state.PauseTiming();
      car.StopMotion();
      car.Teleport(start + Vec3d{0.0, 0.05, 0.0}, Mat3d::Identity());
      state.ResumeTiming();
    }
    times.Step(car);
    ++ticks;
  }
  Report(state, car, ticks, times);
}
BENCHMARK(BM_FullCarStepSettle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Rolling at 30 m/s over the 3 cm step, back before it every 2 s.
void BM_FullCarStepKerbStrike(benchmark::State& state) {
  Scenario s(state.range(0) != 0, true);
  if (!Ready(state, s)) return;
  HDVehicle& car = GetHDVehicle();
  Settle(car);
  const Vec3d start = car.GetReferencePosition();
  car.ClearStepCounts();
  TickTimes times;
  long ticks = 0;
  for (auto _ : state) {
    if (ticks % 640 == 0) {
      state.PauseTiming();
      car.StopMotion();
      car.Teleport(start, Mat3d::Identity());
      RollForward(car, 30.0);
      state.ResumeTiming();
    }
    times.Step(car);
    ++ticks;
  }
  Report(state, car, ticks, times);
}
BENCHMARK(BM_FullCarStepKerbStrike)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FullCarStepImpact(benchmark::State& state) {
  Scenario s(state.range(0) != 0);
  if (!Ready(state, s)) return;
  HDVehicle& car = GetHDVehicle();
  Settle(car);
  car.ClearStepCounts();
  TickTimes times;
  long ticks = 0;
  for (auto _ : state) {
    // Every second an impulse from the side: 80 000 N for 8 ticks.
    const long phase = ticks % 320;
    if (phase == 0) car.AddExternalForce(car.GetReferencePosition(), Vec3d{80000.0, 0.0, 0.0});
    if (phase == 8) car.ClearExternalForce();
    times.Step(car);
    ++ticks;
  }
  Report(state, car, ticks, times);
}
BENCHMARK(BM_FullCarStepImpact)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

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
  Scenario s(state.range(0) != 0);
  if (!Ready(state, s)) return;
  HDVehicle& car = GetHDVehicle();
  Settle(car);
  const Vec3d start = car.GetReferencePosition();
  car.StartEngine(true);
  HDVehicle::DriverInputs in;
  in.throttle = 1.0;
  car.ClearStepCounts();
  TickTimes times;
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
    times.Step(car);
    ++ticks;
  }
  Report(state, car, ticks, times);
}
BENCHMARK(BM_FullCarStepFullThrottle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Braking from 40 m/s with the pedal steered to the tyres' peak slip, again every 2 s.
void BM_FullCarStepThresholdBraking(benchmark::State& state) {
  Scenario s(state.range(0) != 0);
  if (!Ready(state, s)) return;
  HDVehicle& car = GetHDVehicle();
  Settle(car);
  const Vec3d start = car.GetReferencePosition();
  HDVehicle::DriverInputs in;
  car.ClearStepCounts();
  TickTimes times;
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
    times.Step(car);
    ++ticks;
  }
  Report(state, car, ticks, times);
}
BENCHMARK(BM_FullCarStepThresholdBraking)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Holding a 100 m circle at 30 m/s in third gear: steering on the radius error, throttle on
// the speed error; back to the start every 20 s.
void BM_FullCarStepSkidpad(benchmark::State& state) {
  Scenario s(state.range(0) != 0);
  if (!Ready(state, s)) return;
  HDVehicle& car = GetHDVehicle();
  Settle(car);
  const Vec3d start = car.GetReferencePosition();
  // The circle's centre 100 m to the car's left (+x).
  const Vec3d centre = start + Vec3d{100.0, 0.0, 0.0};
  car.StartEngine(true);
  HDVehicle::DriverInputs in;
  in.gear = 3;
  car.ClearStepCounts();
  TickTimes times;
  long ticks = 0;
  for (auto _ : state) {
    if (ticks % 6400 == 0) {
      state.PauseTiming();
      car.StopMotion();
      car.Teleport(start, Mat3d::Identity());
      RollForward(car, 30.0);
      car.SetEngineSpeed(30.0 / car.GetWheel(2).radius * car.GetGearRatio(3));
      state.ResumeTiming();
    }
    const Vec3d p = car.GetReferencePosition(), v = car.GetChassis()->velocity;
    const double dx = p.x - centre.x, dz = p.z - centre.z;
    const double radius = std::sqrt(dx * dx + dz * dz), speed = std::sqrt(v.x * v.x + v.z * v.z);
    in.steering = std::clamp(0.2 + 0.05 * (radius - 100.0), -1.0, 1.0);
    in.throttle = std::clamp(0.3 + 0.2 * (30.0 - speed), 0.0, 1.0);
    car.SetDriverInputs(in);
    times.Step(car);
    ++ticks;
  }
  Report(state, car, ticks, times);
}
BENCHMARK(BM_FullCarStepSkidpad)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A hash of the car's whole state (every body's pose and motion, the wheels' spins, the
// engine's speed): a change meant only to make the step cheaper leaves it as it was.
uint64_t StateHash(HDVehicle& car) {
  uint64_t hash = 14695981039346656037ull;
  auto mix = [&hash](const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  };
  MultiBody& m = car.GetModel();
  for (int i = 0; i < m.GetBodyCount(); ++i) {
    const PhysicsBody& b = *m.GetBody(i);
    mix(&b.position, sizeof b.position);
    mix(&b.orientation, sizeof b.orientation);
    mix(&b.velocity, sizeof b.velocity);
    mix(&b.angularMomentum, sizeof b.angularMomentum);
  }
  for (int c = 0; c < HDVehicle::kWheels; ++c) mix(&car.GetWheel(c).spin, sizeof(double));
  const double engine = car.GetEngineSpeed();
  mix(&engine, sizeof engine);
  return hash;
}

// Laps of the demo oval's own ground (its height tree as the game builds it) under the
// scripted oval driver, automatic shifting; the real-time factor is the simulated time over
// the time the ticks took.
void BM_FullCarStepOvalLap(benchmark::State& state) {
  Scenario s(state.range(0) != 0);
  if (!Ready(state, s)) return;
  std::vector<HatInputTriangle> triangles;
  TerrainMaterialTable oval;
  if (!track::ReadDemoHatGround(VORTREK_DEMO_DIR, &triangles, &oval)) {
    state.SkipWithError("the demo oval's ground was not read");
    return;
  }
  GetHatTree().BuildFromList(2, triangles, oval);
  HDVehicle& car = GetHDVehicle();
  car.SetAid(HDVehicle::kShiftMode, 3);
  car.SetAid(HDVehicle::kAutoClutch, 1);
  const track::TrackDescription track;
  const harness::OvalSpeedPlan plan(track, 8.0, 0.95);
  harness::OvalDriver driver(track, plan);
  auto place = [&] {
    Mat3d o;
    o.SetColumn(0, track.BankedLeft(1.0));
    o.SetColumn(1, track.SurfaceNormal(1.0));
    o.SetColumn(2, track.Heading(1.0) * -1.0);
    car.StopMotion();
    car.Teleport(track.SurfacePoint(1.0, 0.0) + track.SurfaceNormal(1.0) * (car.GetCentreOfGravity().y + 0.01), o);
    car.SetVelocity(track.Heading(1.0) * 45.0);
  };
  place();
  car.StartEngine(true);
  car.ClearStepCounts();
  TickTimes times;
  long ticks = 0;
  double wall = 0.0;
  for (auto _ : state) {
    // A fresh start every 60 s, before any drift could take the car off.
    if (ticks % (320 * 60) == 0 && ticks > 0) {
      state.PauseTiming();
      place();
      state.ResumeTiming();
    }
    const auto t0 = std::chrono::steady_clock::now();
    driver.Drive(car, kTick);
    times.Step(car);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++ticks;
    // With VORTREK_BENCH_SECTIONS set: the state after the first 60 s, to the error stream.
    if (ticks == 320 * 60 && std::getenv("VORTREK_BENCH_SECTIONS") != nullptr) {
      std::fprintf(stderr, "  state hash after 60 s (aids %d): %016llx\n", static_cast<int>(state.range(0)),
                   static_cast<unsigned long long>(StateHash(car)));
    }
  }
  Report(state, car, ticks, times);
  if (wall > 0.0) state.counters["realtime_factor"] = ticks * kTick / wall;
}
BENCHMARK(BM_FullCarStepOvalLap)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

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

// The simplified car model of the computer cars, on the demo stock car's files: one pass on
// the demo oval's ground tree (four ground queries; target at most 3 us), the set-up of a car
// from parsed files with its unsprung-mass model and planning tables (at most 5 ms), and ten
// cars with the draft field for 60 simulated seconds at one whole-field tick per 1/40 s (at
// most 0.15 s of wall time); and the level of detail: one light-car whole-field tick (its
// passes over 1/40 s) against one full-model tick (1/320 s) of the same demo car on the same
// oval, at most a quarter of it, so a simulated second of the light car costs at most 1/32.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/bench_engine.h"
#include "dynamics/hat_tree.h"
#include "dynamics/hdvehicle.h"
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
  // The ground tree keeps pointers to its materials, so the table lives as long as the world.
  TerrainMaterialTable table;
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
    table = TerrainMaterialTable();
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
    table = TerrainMaterialTable();
    TerrainMaterial road;
    road.prefixes = "ROAD";
    table.Add(road);
    GetHatTree().BuildFromList(0, triangles, table);
  }
};

// A car on the oval's front straight, 3 m left of the centre line, heading along it at 40 m/s.
struct StraightStart {
  Vec3f position, velocity;
  Mat3f orientation;
  StraightStart() {
    const track::TrackDescription track;
    const Vec3d p = track.SurfacePoint(0.0, 3.0) + track.SurfaceNormal(0.0) * 0.45;
    const Vec3d h = track.Heading(0.0);
    orientation.SetColumn(2, Vec3f(float(-h.x), float(-h.y), float(-h.z)));
    orientation.SetColumn(1, Vec3f(0, 1, 0));
    orientation.SetColumn(0, Cross(orientation.Column(1), orientation.Column(2)));
    position = Vec3f(float(p.x), float(p.y), float(p.z));
    velocity = Vec3f(float(h.x), 0, float(h.z)) * 40.0f;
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
  const StraightStart start;
  const auto place = [&] { car.SetMotion(start.position, start.orientation, start.velocity); };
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

// The medians of both ticks and their ratio, measured in one run: each iteration times a
// block of light-car ticks and a block of full-model ticks, both on the oval's straight.
void BM_LevelOfDetailLightAgainstFullTick(benchmark::State& state) {
  LightCarWorld& w = benchengine::Use<LightCarWorld>();
  if (!w.ok || !w.Oval()) {
    state.SkipWithError("demo files");
    return;
  }
  const std::string folder = std::string(VORTREK_DEMO_DIR) + "/" + demo_car_physics::kFolder;
  const std::string hdv = folder + demo_car_physics::kHdvFile;
  const std::string svm = folder + "Oval.race.svm";
  Vehicle light;
  light.SetControlMode(kModeSimplified, 0);
  light.SetupFrom(w.description, w.setup);
  Vehicle owner;
  if (!GetHDVehicle().Build(owner, hdv.c_str(), svm.c_str())) {
    state.SkipWithError("the full model was not built");
    return;
  }
  const StraightStart start;
  const auto place = [&] {
    light.SetMotion(start.position, start.orientation, start.velocity);
    light.SetEngineSpeed(light.GetIdleSpeed());
    light.SetControls(0.5f, 0.0f, 0.0f);
    Mat3d rd;
    for (int i = 0; i < 9; ++i) rd[i] = start.orientation[i];
    const Vec3f& q = start.position;
    GetHDVehicle().Teleport(Vec3d(q.x, q.y, q.z), rd);
  };
  place();
  constexpr int kBlock = 40;  // one simulated second of light ticks, and as many full ticks
  std::vector<double> lightTimes, fullTimes;
  double tLight = 0.0, tFull = 0.0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const Clock::time_point a = Clock::now();
    for (int i = 0; i < kBlock; ++i) light.Step(tLight += 1.0 / 40.0);
    const Clock::time_point b = Clock::now();
    for (int i = 0; i < kBlock; ++i) GetHDVehicle().Step(tFull += 1.0 / 320.0);
    const Clock::time_point c = Clock::now();
    lightTimes.push_back(std::chrono::duration<double, std::micro>(b - a).count() / kBlock);
    fullTimes.push_back(std::chrono::duration<double, std::micro>(c - b).count() / kBlock);
    state.PauseTiming();
    place();
    state.ResumeTiming();
  }
  const auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double lightMedian = median(lightTimes), fullMedian = median(fullTimes);
  state.counters["light_tick_us"] = lightMedian;
  state.counters["full_tick_us"] = fullMedian;
  state.counters["light_over_full"] = fullMedian > 0.0 ? lightMedian / fullMedian : 0.0;
  GetHDVehicle().Reset();
}
BENCHMARK(BM_LevelOfDetailLightAgainstFullTick)->Unit(benchmark::kMicrosecond);

}  // namespace

// The AI step of the whole field: 11 track-position refreshes, the running order's sort, the
// proximity marking and 11 driver steps, on the demo oval's waypoints and on a synthetic loop
// of 3,000 waypoints (mean per step, and the 99th percentile as a counter); and one car's
// track position along the oval without a search (target: at most 1 us); the oval's field
// step under a caution, every car in a line-up mode following by the caution follow speed
// (target: within the racing step's 40 us mean).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ai/ai_db.h"
#include "ai/running_order.h"
#include "ai/track_info.h"
#include "bench/bench_engine.h"
#include "dynamics/tire_manager.h"
#include "race/caution_lineup.h"
#include "race/steward.h"
#include "tools/lib/demo_car_physics.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle_slot.h"

namespace {

constexpr int kCars = 10;
constexpr float kCruise = 30.0f;
constexpr float kStep = 1.0f / 40.0f;

// The demo car's files and a field of ten cars and the pace car in DynMan's slots.
struct AIFieldWorld : benchengine::Setup {
  VehicleDescription description;
  VehicleSetup setup;
  bool ok = false;

  AIFieldWorld() {
    GetTireManager().LoadFrom(std::string(VORTREK_DEMO_DIR) + "/Season04/Vehicles/");
    const std::string hdv = std::string(VORTREK_DEMO_DIR) + "/" + demo_car_physics::kFolder + demo_car_physics::kHdvFile;
    ok = description.Load(hdv.c_str(), setup, VehicleDescription::kVehicleFile) == 0;
    if (!ok) return;
    DynMan& dyn = GetDynMan();
    dyn.ResetSlots();
    for (int i = 0; i <= kCars; ++i) dyn.GetSlotById(i)->GetVehicle().SetControlMode(kModeSimplified, 0);
    dyn.SetVehicleCount(dyn.BuildVehicleList());
    for (int i = 0; i <= kCars; ++i) dyn.GetSlotById(i)->GetVehicle().SetupFrom(description, setup);
    dyn.GetSlotById(kCars)->SetPaceCarFlag(1);
  }
  ~AIFieldWorld() override {
    GetDynMan().GetSlotById(kCars)->SetPaceCarFlag(0);
    GetDynMan().ResetSlots();
    GetDynMan().SetVehicleCount(0);
    GetAIDatabase().SetDefaults();
    GetTireManager().FreeAll();
  }

  // The main-path waypoints in path order.
  static std::vector<const Waypoint*> Loop() {
    std::vector<const Waypoint*> loop;
    AIDatabase& db = GetAIDatabase();
    const Waypoint* start = nullptr;
    for (int i = 0; i < db.GetWaypointCount() && start == nullptr; ++i)
      if (db.GetWaypoint(i)->branchId == 0) start = db.GetWaypoint(i);
    for (const Waypoint* w = start; w != nullptr && (loop.empty() || w != start) && loop.size() < 100000; w = w->next)
      loop.push_back(w);
    return loop;
  }

  // Every car on the racing line, spread round the lap, racing at the cruise speed.
  void Spread() {
    const std::vector<const Waypoint*> loop = Loop();
    DynMan& dyn = GetDynMan();
    for (int i = 0; i <= kCars; ++i) {
      VehicleSlot& s = *dyn.GetSlotById(i);
      const Waypoint& w = *loop[static_cast<size_t>(i) * loop.size() / (kCars + 1)];
      Mat3f o;
      const Vec3f d = Length(w.direction) > 0.0f ? Normalized(w.direction) : Vec3f(1, 0, 0);
      o.SetColumn(1, Vec3f(0, 1, 0));
      o.SetColumn(2, -d);
      o.SetColumn(0, Cross(Vec3f(0, 1, 0), -d));
      s.GetVehicle().SetMotion(w.racingPoint, o, d * kCruise);
      s.Driver::Restart(0);
      s.SetAIMode(Driver::kModeRacing);
      s.plan.cruiseSpeed = kCruise;
      s.track.forceRefresh = true;
      s.UpdateTrackPosition();
    }
    GetRunningOrder().Reset();
  }

  // Every car moves one AI step along its heading (untimed).
  static void Advance() {
    DynMan& dyn = GetDynMan();
    for (int i = 0; i <= kCars; ++i) {
      Vehicle& car = dyn.GetSlotById(i)->GetVehicle();
      car.SetMotion(car.GetPosition() + car.GetVelocity() * kStep, car.GetOrientation(), car.GetVelocity());
    }
  }
};

// A circle of n waypoints 5 m apart, written as a waypoint file and read.
bool ReadLoop(int n) {
  const float r = 5.0f * static_cast<float>(n) / (2.0f * 3.14159265f);
  std::string text = "number_waypoints=" + std::to_string(n) + "\n";
  for (int i = 0; i < n; ++i) {
    const float a = 2.0f * 3.14159265f * static_cast<float>(i) / static_cast<float>(n);
    const Vec3f p(r * std::cos(a), 0.0f, r * std::sin(a));
    const Vec3f d(-std::sin(a), 0.0f, std::cos(a));
    const Vec3f perp = Cross(Vec3f(0, 1, 0), d);
    char line[512];
    std::snprintf(line, sizeof line,
                  "wp_pos=(%.4f,0,%.4f) wp_perp=(%.6f,0,%.6f) wp_normal=(0,1,0) wp_width=(9,9,9,9) "
                  "wp_dwidth=(10,10,0,0) wp_score=(0,%.3f) wp_branchID=0\nwp_ptrs=(%d,%d,-1)\n",
                  p.x, p.z, perp.x, perp.z, 5.0 * i, (i + n - 1) % n, (i + 1) % n);
    text += line;
  }
  const std::string path = "/tmp/vortrek_bench_loop_" + std::to_string(n) + ".AIW";
  std::ofstream(path, std::ios::binary) << text;
  AIDatabase& db = GetAIDatabase();
  db.SetDefaults();
  const bool read = db.ReadWaypointFile(path.c_str());
  std::remove(path.c_str());
  if (read) db.RestartWith(1.0f, TrackInfo::kSpeedway);
  return read && db.GetWaypointCount() == n;
}

bool ReadOval() {
  AIDatabase& db = GetAIDatabase();
  db.SetDefaults();
  if (!db.ReadWaypointFile(VORTREK_DEMO_PATH("/Tracks/Oval/Oval.AIW"))) return false;
  db.RestartWith(1.0f, TrackInfo::kSpeedway);
  return true;
}

void FieldStep() {
  DynMan& dyn = GetDynMan();
  for (int i = 0; i <= kCars; ++i) dyn.GetSlotById(i)->UpdateTrackPosition();
  GetRunningOrder().Sort();
  NearbyCarRecord* records = GetNearbyCarRecords();
  for (int i = 0; i < NearbyCarRecord::kRecords; ++i) records[i].SetNeedsUpdate();
  for (int i = 0; i <= kCars; ++i) dyn.GetSlotById(i)->Update();
}

// Every car but the pace car in race control's line-up in path order from the leader, in
// mode 18 in the outside line and 19 in the inside one; pits open to all (no car is released).
void StartCaution() {
  CautionLineup& lineup = GetCautionLineup();
  lineup.Clear();
  for (int i = kCars - 1; i >= 0; --i) lineup.AddCar(i, 0.0f);
  GetSteward().SetCautionPhase(Steward::kCautionPitsAll, 0);
  for (int i = 0; i < kCars; ++i) {
    VehicleSlot& s = *GetDynMan().GetSlotById(i);
    s.SetAIMode(lineup.IsInOutsideLine(i) ? Driver::kModeCautionOutside : Driver::kModeCautionInside);
  }
}

void EndCaution() {
  GetSteward().SetCautionPhase(Steward::kCautionGreen, 0);
  GetCautionLineup().Clear();
}

void RunFieldStep(benchmark::State& state, bool oval, bool caution = false) {
  AIFieldWorld& w = benchengine::Use<AIFieldWorld>();
  if (!w.ok || !(oval ? ReadOval() : ReadLoop(3000))) {
    state.SkipWithError("demo files");
    return;
  }
  w.Spread();
  if (caution) StartCaution();
  std::vector<double> times;
  for (auto _ : state) {
    state.PauseTiming();
    AIFieldWorld::Advance();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    FieldStep();
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  if (!times.empty()) {
    std::sort(times.begin(), times.end());
    state.counters["p99_us"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
  }
  if (caution) {
    int lined = 0;
    for (int i = 0; i < kCars; ++i) {
      const int mode = GetDynMan().GetSlotById(i)->GetAIMode();
      lined += mode == Driver::kModeCautionOutside || mode == Driver::kModeCautionInside ? 1 : 0;
    }
    state.counters["cars_in_lineup_modes"] = lined;
    EndCaution();
  }
  GetAIDatabase().SetDefaults();
}

void BM_AIFieldStepDemoOval(benchmark::State& state) { RunFieldStep(state, true); }
BENCHMARK(BM_AIFieldStepDemoOval)->Unit(benchmark::kMicrosecond);

void BM_AIFieldStepLoop3000(benchmark::State& state) { RunFieldStep(state, false); }
BENCHMARK(BM_AIFieldStepLoop3000)->Unit(benchmark::kMicrosecond);

void BM_AIFieldStepCaution(benchmark::State& state) { RunFieldStep(state, true, true); }
BENCHMARK(BM_AIFieldStepCaution)->Unit(benchmark::kMicrosecond);

// One car driving along the oval's racing line at 30 m/s, refreshed every AI step: mostly
// no change, a chain refresh every few steps, never a search.
void BM_UpdateTrackPositionOneCar(benchmark::State& state) {
  AIFieldWorld& w = benchengine::Use<AIFieldWorld>();
  if (!w.ok || !ReadOval()) {
    state.SkipWithError("demo files");
    return;
  }
  w.Spread();
  VehicleSlot& slot = *GetDynMan().GetSlotById(0);
  Vehicle& car = slot.GetVehicle();
  std::vector<Vec3f> path;
  const std::vector<const Waypoint*> loop = AIFieldWorld::Loop();
  for (size_t i = 0; i < loop.size(); ++i) {
    const Vec3f a = loop[i]->racingPoint, b = loop[(i + 1) % loop.size()]->racingPoint;
    const int steps = std::max(1, static_cast<int>(Length(b - a) / (kCruise * kStep)));
    for (int k = 0; k < steps; ++k) path.push_back(a + (b - a) * (static_cast<float>(k) / static_cast<float>(steps)));
  }
  size_t i = 0;
  for (auto _ : state) {
    car.SetMotion(path[i], car.GetOrientation(), car.GetVelocity());
    i = (i + 1) % path.size();
    benchmark::DoNotOptimize(slot.UpdateTrackPosition());
  }
  GetAIDatabase().SetDefaults();
}
BENCHMARK(BM_UpdateTrackPositionOneCar)->Unit(benchmark::kNanosecond);

// Speed planning of one car round the oval's racing line at racing speed (50 m/s): the walk
// to the brake point from every point of the lap; the track position is refreshed untimed.
void BM_PlanSpeedOneCar(benchmark::State& state) {
  constexpr float kRacing = 50.0f;
  AIFieldWorld& w = benchengine::Use<AIFieldWorld>();
  if (!w.ok || !ReadOval()) {
    state.SkipWithError("demo files");
    return;
  }
  w.Spread();
  VehicleSlot& slot = *GetDynMan().GetSlotById(0);
  Vehicle& car = slot.GetVehicle();
  const std::vector<const Waypoint*> loop = AIFieldWorld::Loop();
  size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const Waypoint& at = *loop[i];
    i = (i + 1) % loop.size();
    car.SetMotion(at.racingPoint, car.GetOrientation(), at.direction * kRacing);
    slot.UpdateTrackPosition();
    state.ResumeTiming();
    slot.PlanSpeed();
    benchmark::DoNotOptimize(slot.control.brake);
  }
  GetAIDatabase().SetDefaults();
}
BENCHMARK(BM_PlanSpeedOneCar)->Unit(benchmark::kNanosecond);

}  // namespace

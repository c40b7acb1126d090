// The AI waypoint database on a synthetic 3,000-waypoint loop (an oval of straights and
// half circles, 1 m apart): the nearest-waypoint search without a hint and with the previous
// answer as hint, and Restart's derivations.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "ai/ai_db.h"
#include "ai/track_info.h"

namespace {

constexpr int kCount = 3000;

// A loop of kCount waypoints 1 m apart: straights of 1000 m and turns of radius 500/pi.
Vec3f LoopPoint(double s) {
  const double straight = 1000.0, turn = 500.0, r = turn / kPiD;
  s = std::fmod(s, 3000.0);
  if (s < straight) return Vec3f(static_cast<float>(s), 0.0f, static_cast<float>(-r));
  if (s < straight + turn) {
    const double a = (s - straight) / r;
    return Vec3f(static_cast<float>(straight + r * std::sin(a)), 0.0f, static_cast<float>(-r * std::cos(a)));
  }
  if (s < 2 * straight + turn) return Vec3f(static_cast<float>(straight - (s - straight - turn)), 0.0f, static_cast<float>(r));
  const double a = (s - 2 * straight - turn) / r;
  return Vec3f(static_cast<float>(-r * std::sin(a)), 0.0f, static_cast<float>(r * std::cos(a)));
}

void LoadLoop() {
  static const std::string path = [] {
    const std::string p = "/tmp/vortrek_bench_waypoints.AIW";
    std::ofstream out(p);
    out << "lap_length=3000\nnumber_waypoints=" << kCount << "\n";
    char line[384];
    for (int i = 0; i < kCount; ++i) {
      const Vec3f a = LoopPoint(i), b = LoopPoint(i + 1);
      const float dx = b.x - a.x, dz = b.z - a.z, l = std::hypot(dx, dz);
      std::snprintf(line, sizeof line,
                    "wp_pos=(%.4f,0,%.4f) wp_perp=(%.6f,0,%.6f) wp_width=(9,9,9,9) wp_dwidth=(12,12,0,0) "
                    "wp_path=(1.0,2.0) wp_score=(0,%d) wp_branchID=0\nwp_ptrs=(%d,%d,-1)\n",
                    a.x, a.z, dz / l, -dx / l, i, (i + kCount - 1) % kCount, (i + 1) % kCount);
      out << line;
    }
    return p;
  }();
  AIDatabase& db = GetAIDatabase();
  db.SetDefaults();
  db.ReadWaypointFile(path.c_str());
  db.RestartWith(1.0f, TrackInfo::kSpeedway);
}

void BM_FindNearestWaypointNoHint(benchmark::State& state) {
  LoadLoop();
  AIDatabase& db = GetAIDatabase();
  double s = 0.0;
  for (auto _ : state) {
    s += 7.3;
    const Vec3f p = LoopPoint(s) + Vec3f(0.0f, 0.0f, 2.0f);
    benchmark::DoNotOptimize(db.FindNearestWaypoint(p));
  }
}
BENCHMARK(BM_FindNearestWaypointNoHint);

// A car at 90 m/s seen every 1/60 s with the previous answer as hint.
void BM_FindNearestWaypointHint(benchmark::State& state) {
  LoadLoop();
  AIDatabase& db = GetAIDatabase();
  double s = 0.0;
  const Waypoint* hint = db.GetWaypoint(0);
  for (auto _ : state) {
    s += 1.5;
    const Vec3f p = LoopPoint(s) + Vec3f(0.0f, 0.0f, 2.0f);
    hint = db.FindNearestWaypoint(p, hint);
    benchmark::DoNotOptimize(hint);
  }
}
BENCHMARK(BM_FindNearestWaypointHint);

void BM_WaypointRestart(benchmark::State& state) {
  LoadLoop();
  AIDatabase& db = GetAIDatabase();
  for (auto _ : state) db.RestartWith(1.0f, TrackInfo::kSpeedway);
  state.SetLabel("3000 waypoints");
}
BENCHMARK(BM_WaypointRestart)->Unit(benchmark::kMillisecond);

}  // namespace

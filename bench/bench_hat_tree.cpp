// The height-above-track tree on the demo oval: FindPoly for random points of the racing
// surface on a freshly built and on a cache-loaded tree (target: at most 150 ns a query),
// along a car's path 1 cm a step where the cached polygon answers (at most 40 ns), and the
// cold build, the cache load and the cache's size.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_engine.h"
#include "dynamics/hat_tree.h"
#include "platform/os/os_path.h"
#include "tools/lib/demo_hat_ground.h"
#include "tools/lib/track_description.h"

namespace {

// The oval's ground, a fresh tree, its cache file and the tree loaded from it. Reading the
// meshes brings the engine up and down, so this is a set-up of its own.
struct HatGround : benchengine::Setup {
  std::vector<HatInputTriangle> triangles;
  TerrainMaterialTable table;
  HatTree fresh, loaded;
  std::string cachePath;
  std::vector<Vec3d> randomPoints, pathPoints;
  bool ok = false;

  HatGround() {
    if (!track::ReadDemoHatGround(VORTREK_DEMO_DIR, &triangles, &table)) return;
    const char* tmp = std::getenv("TMPDIR");
    cachePath = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/vortrek_bench_oval_" +
                std::to_string(::getpid()) + ".hat";
    fresh.BuildFromList(2, triangles, table, cachePath.c_str(), kScene);
    ok = fresh.WasCacheWritten() && loaded.LoadCache(cachePath.c_str(), kScene, table) == 0;
    const track::TrackDescription d;
    std::mt19937 random(1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 16384; ++i) {
      const double s = d.Length() * unit(random);
      const double hw = d.HalfWidth(s) - 0.2;
      randomPoints.push_back(d.SurfacePoint(s, -hw + 2 * hw * unit(random)));
    }
    for (double s = 0.0; s < 200.0; s += 0.01) pathPoints.push_back(d.SurfacePoint(s, 3.0));
  }
  ~HatGround() override {
    if (!cachePath.empty()) os::RemoveFile(cachePath.c_str());
  }
  static constexpr char kScene[] = "Tracks\\Oval\\Oval.scn";
};

HatQuery At(const Vec3d& p) {
  HatQuery q;
  q.x = p.x;
  q.y = p.y + 0.15;
  q.z = p.z;
  q.limit = 0.35;
  q.bestDistance = 1e37;
  return q;
}

void RandomQueries(benchmark::State& state, bool useLoaded) {
  HatGround& g = benchengine::Use<HatGround>();
  if (!g.ok) {
    state.SkipWithError("no demo oval");
    return;
  }
  const HatTree& tree = useLoaded ? g.loaded : g.fresh;
  size_t i = 0;
  for (auto _ : state) {
    HatQuery q = At(g.randomPoints[i++ & 16383]);
    benchmark::DoNotOptimize(tree.FindPoly(q));
  }
}

void BM_HatFindPolyRandomFresh(benchmark::State& state) { RandomQueries(state, false); }
void BM_HatFindPolyRandomLoaded(benchmark::State& state) { RandomQueries(state, true); }

void BM_HatFindPolyAlongPath(benchmark::State& state) {
  HatGround& g = benchengine::Use<HatGround>();
  if (!g.ok) {
    state.SkipWithError("no demo oval");
    return;
  }
  size_t i = 0;
  const HatPoly* cached = nullptr;
  for (auto _ : state) {
    HatQuery q = At(g.pathPoints[i]);
    if (++i == g.pathPoints.size()) i = 0;
    q.polygon = cached;
    cached = g.fresh.FindPoly(q);
    benchmark::DoNotOptimize(cached);
  }
}

void BM_HatBuildCold(benchmark::State& state) {
  HatGround& g = benchengine::Use<HatGround>();
  if (!g.ok) {
    state.SkipWithError("no demo oval");
    return;
  }
  HatTree tree;
  for (auto _ : state) tree.BuildFromList(2, g.triangles, g.table);
  state.counters["polygons"] = tree.GetPolyCount();
}

void BM_HatLoadCache(benchmark::State& state) {
  HatGround& g = benchengine::Use<HatGround>();
  if (!g.ok) {
    state.SkipWithError("no demo oval");
    return;
  }
  HatTree tree;
  for (auto _ : state) benchmark::DoNotOptimize(tree.LoadCache(g.cachePath.c_str(), HatGround::kScene, g.table));
  os::FileInfo info;
  if (os::GetFileInfo(g.cachePath.c_str(), &info)) state.counters["cache_bytes"] = static_cast<double>(info.size);
}

BENCHMARK(BM_HatFindPolyRandomFresh);
BENCHMARK(BM_HatFindPolyRandomLoaded);
BENCHMARK(BM_HatFindPolyAlongPath);
BENCHMARK(BM_HatBuildCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HatLoadCache)->Unit(benchmark::kMillisecond);

}  // namespace

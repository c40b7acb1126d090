// Slip-curve evaluation at random slips on the demo lateral curve (target: at most 10 ns
// median per call), and loading and fitting the demo tyre brand (reported).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dynamics/tire_manager.h"
#include "tools/lib/demo_tyres.h"

namespace {

std::string DemoBrandPath() { return std::string(VORTREK_DEMO_DIR) + "/" + demo_tyres::kFolder + demo_tyres::kFile; }

void BM_SlipCurveEvaluate(benchmark::State& state) {
  TireBrand brand;
  brand.Load(DemoBrandPath().c_str());
  const SlipCurve* curve = brand.FindCurve(demo_tyres::kLateralCurve);
  if (curve == nullptr) {
    state.SkipWithError("no demo lateral curve");
    return;
  }
  // Slips spread from 0 to four times the peak slip, drawn from a fixed linear congruence.
  std::vector<double> slips(4096);
  uint32_t seed = 12345;
  for (double& s : slips) {
    seed = seed * 1664525u + 1013904223u;
    s = 0.4 * (seed >> 8) / 16777216.0;
  }
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(curve->Evaluate(0.1, slips[i]));
    i = (i + 1) & (slips.size() - 1);
  }
}
BENCHMARK(BM_SlipCurveEvaluate)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_TireBrandLoadDemo(benchmark::State& state) {
  const std::string path = DemoBrandPath();
  for (auto _ : state) {
    TireBrand brand;
    brand.Load(path.c_str());
    benchmark::DoNotOptimize(brand.GetCurveCount());
  }
}
BENCHMARK(BM_TireBrandLoadDemo)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

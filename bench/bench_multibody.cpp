// The demo car's constraint system: MultiBody::Solve (world data, assembly, sparse factor
// and solve, 34 rows) beside the same assembly followed by a dense LDL^T of the matrix.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "dynamics/multi_body.h"
#include "tools/lib/demo_car_model.h"

namespace {

// The demo car loaded once, with the car's gains and gravity on every body.
MultiBody& DemoCar() {
  static MultiBody model;
  static const bool loaded = [] {
    GetMultiBodyGains() = {65536.0, 512.0};
    const std::string path = std::string(VORTREK_DEMO_DIR) + "/" + demo_car::kModelFile;
    if (model.Load(path.c_str()) != 0) return false;
    for (int i = 0; i < model.GetBodyCount(); ++i) {
      PhysicsBody& b = *model.GetBody(i);
      b.AddForceAtArm({}, {0.0, -9.81 * b.mass, 0.0});
    }
    return true;
  }();
  (void)loaded;
  return model;
}

void BM_MultiBodySolveDemoCar(benchmark::State& state) {
  MultiBody& model = DemoCar();
  if (model.GetSize() == 0) {
    state.SkipWithError("demo car model not loaded");
    return;
  }
  for (auto _ : state) {
    model.Solve();
    benchmark::DoNotOptimize(model.GetVector()[0]);
  }
  state.counters["rows"] = model.GetSize();
}
BENCHMARK(BM_MultiBodySolveDemoCar);

// The same assembly, then LDL^T over the whole dense lower triangle.
void BM_MultiBodyDenseLdlDemoCar(benchmark::State& state) {
  MultiBody& model = DemoCar();
  const int n = model.GetSize();
  if (n == 0) {
    state.SkipWithError("demo car model not loaded");
    return;
  }
  double** a = model.GetRows();
  double* b = model.GetVector();
  for (auto _ : state) {
    model.Assemble();
    for (int j = 0; j < n; ++j) {
      double d = a[j][j];
      for (int k = 0; k < j; ++k) d -= a[j][k] * a[k][j];
      a[j][j] = d;
      for (int i = j + 1; i < n; ++i) {
        double v = a[i][j];
        for (int k = 0; k < j; ++k) v -= a[k][j] * a[i][k];
        a[i][j] = v;
        a[j][i] = v / d;
      }
      double x = b[j];
      for (int k = 0; k < j; ++k) x -= a[j][k] * b[k];
      b[j] = x / d;
    }
    for (int i = n - 2; i >= 0; --i) {
      double x = b[i];
      for (int k = i + 1; k < n; ++k) x -= a[i][k] * b[k];
      b[i] = x;
    }
    benchmark::DoNotOptimize(b[0]);
  }
}
BENCHMARK(BM_MultiBodyDenseLdlDemoCar);

}  // namespace

// The benchmarks' entry: runs the selected benchmarks, then releases the engine set-up still
// live (scene, device, engine) before returning, so that the process ends with nothing of
// the engine left to static destruction.
#include <benchmark/benchmark.h>

#include "bench/bench_engine.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  benchengine::Release();
  return 0;
}

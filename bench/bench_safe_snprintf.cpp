// Bounded print: the cost of the formatted write most code paths use.
#include <benchmark/benchmark.h>

#include "engine/util/safe_snprintf.h"

static void BM_SafeSnprintf(benchmark::State& state) {
  char buf[64];
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SafeSnprintf(buf, sizeof(buf) - 1, "Entered %s::%s() %d", "DynMan", "Enter", i++));
  }
}
BENCHMARK(BM_SafeSnprintf);

// The shared telemetry page: one Fill of the page from a car in the player's slot (target: at
// most 10 us median: the page is written through its descriptor, three system calls, so that
// no change to the object from outside can stop the game; once a frame that is well under a
// thousandth of the frame) and one outside reader's copy of a whole frame from its mapping by
// the sequence counter (at most 1 us median).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/os/os_shared_memory.h"
#include "replay/shared_telemetry.h"
#include "replay/telemetry_page.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"

namespace {

// A page of the benchmark's own, removed with it.
struct BenchPage {
  BenchPage() {
    const std::string name = "/vortrek-bench-" + std::to_string(::getpid());
    ::setenv(telemetry_page::kNameVariable, name.c_str(), 1);
    page.Create();
  }
  ~BenchPage() {
    page.Destroy();
    ::unsetenv(telemetry_page::kNameVariable);
  }
  SharedTelemetry page;
};

void BM_TelemetryPageFill(benchmark::State& state) {
  DynMan& dyn = GetDynMan();
  dyn.ResetSlots();
  dyn.GetSlotById(0)->GetVehicle().SetControlMode(kModeSimplified, 0);
  dyn.SetVehicleCount(dyn.BuildVehicleList());
  BenchPage bench;
  if (!bench.page.HasPage()) {
    state.SkipWithError("no page");
    return;
  }
  for (auto _ : state) bench.page.Fill();
  dyn.ResetSlots();
  dyn.SetVehicleCount(0);
}
BENCHMARK(BM_TelemetryPageFill);

void BM_TelemetryPageReadCopy(benchmark::State& state) {
  BenchPage bench;
  // An outside reader's mapping of the page.
  os::SharedMemory reader;
  const void* view =
      reader.OpenReadOnly(bench.page.GetObjectName().c_str()) ? reader.MapReadOnly(telemetry_page::kPageSize) : nullptr;
  if (view == nullptr) {
    state.SkipWithError("no page");
    return;
  }
  bench.page.Reset();
  telemetry_page::Frame frame;
  for (auto _ : state) {
    benchmark::DoNotOptimize(telemetry_page::ReadFrame(view, &frame, 1.0));
    benchmark::DoNotOptimize(frame.words[1]);
  }
}
BENCHMARK(BM_TelemetryPageReadCopy);

}  // namespace

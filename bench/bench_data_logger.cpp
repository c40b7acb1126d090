// The data logger: one sample record (57 values and the checksum over its 229 bytes) written
// to a log on /tmp (target: at most 2 us median).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "player/plrfile.h"
#include "replay/data_logger.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"

namespace {

// Makes slot 0 the player's full-model car, points the profile's telemetry settings at a file
// named after the process id, then times WriteSampleValues alone, with opening and closing outside
// the loop. Slots and profile settings are shared with the program's other benchmarks, so they are
// reset on the failure path too.
void BM_DataLoggerSampleRecord(benchmark::State& state) {
  DynMan& dyn = GetDynMan();
  dyn.ResetSlots();
  dyn.GetSlotById(0)->GetVehicle().SetControlMode(kModeFullModel, 0);
  dyn.SetVehicleCount(dyn.BuildVehicleList());
  dyn.SetPlayerVehicleBySlot(0);
  PlayerFile& profile = GetPlayerFile();
  const std::string path = "/tmp/vortrek_bench_log_" + std::to_string(::getpid()) + ".spt";
  profile.drivingAids.telemetryFile.Set(path.c_str());
  profile.drivingAids.telemetryRate.Set(40);
  DataLogger logger;
  logger.Open();
  if (!logger.IsOpen()) {
    state.SkipWithError("the log could not be opened");
  } else {
    float values[telemetry_log::kChannelCount];
    for (int i = 0; i < telemetry_log::kChannelCount; ++i) values[i] = 0.25f * i;
    for (auto _ : state) {
      // The step matches the rate of 40 set above (1 / 40 = 0.025), and it makes successive
      // records differ.
      values[0] += 0.025f;
      logger.WriteSampleValues(values);
    }
    logger.Close();
  }
  std::filesystem::remove(path);
  profile.drivingAids.telemetryFile.Reset();
  profile.drivingAids.telemetryRate.Reset();
  dyn.ResetSlots();
  dyn.SetVehicleCount(0);
}
BENCHMARK(BM_DataLoggerSampleRecord);

}  // namespace

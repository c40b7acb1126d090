// Loading the vehicle list over 500 definitions in 50 team folders, each definition with a
// paint scheme in a folder named like it (so every definition scans its team's ten schemes).
// Files stay in the disk cache between iterations. The target: at most 150 ms per load.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/os/os_path.h"
#include "vehicles/vehicle_list.h"

namespace {

struct Tree {
  std::string dir;
  Tree() {
    char tmpl[] = "/tmp/vortrek_bench_vehicles_XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) return;
    dir = tmpl;
    for (int team = 0; team < 50; ++team) {
      const std::string teamDir = dir + "/Team" + std::to_string(team);
      for (int car = 0; car < 10; ++car) {
        const std::string name = "Car" + std::to_string(team * 10 + car);
        os::MakeDirectories((teamDir + "/" + name).c_str());
        std::ofstream(teamDir + "/" + name + ".veh")
            << "Number=\"" << team * 10 + car << "\"\nDriver=\"First, Last\"\nTeam=\"Team\"\n"
            << "Classes=\"BENCH\"\nColor=(10, 20, 30)\nEyepoint=(0.37, 1.1, 0.25)\n";
        std::ofstream(teamDir + "/" + name + "/" + name + ".dds") << "DDS ";
        std::ofstream(teamDir + "/" + name + "/" + name + ".txt") << "description=\"" << name << "\"\n";
      }
    }
  }
  ~Tree() {
    if (dir.empty()) return;
    const std::string cmd = "rm -rf '" + dir + "'";
    (void)!std::system(cmd.c_str());
    os::FlushPathCache();
  }
};

void BM_VehicleListLoadAll(benchmark::State& state) {
  static Tree tree;
  VehicleList list;
  for (auto _ : state) {
    const int count = list.LoadFrom(tree.dir.c_str());
    if (count != 500) state.SkipWithError("not every definition was read");
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_VehicleListLoadAll)->Unit(benchmark::kMillisecond);

}  // namespace

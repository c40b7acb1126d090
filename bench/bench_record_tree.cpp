// Reading a 1 MB game database of 10,000 records (target: at most 20 ms).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/util/record_tree.h"

static std::string MakeDatabase() {
  std::string text;
  for (int i = 0; i < 10000; ++i) {
    text += "Driver Number " + std::to_string(i) + "\n{\n";
    // Speeds run from 50 to 99 and teams from 0 to 39, so record 73 gets speed 73 and Team 33. The
    // text is the same on every run.
    text += "  Speed=" + std::to_string(50 + i % 50) + "\n  Aggression=55\n  Concentration=80\n";
    text += "  Fitness=85 // fit\n  Team=Team " + std::to_string(i % 40) + "\n}\n";
  }
  return text;
}

static void BM_RecordTreeLoad(benchmark::State& state) {
  // The process id keeps two runs at the same time from sharing a file.
  const std::string path = "/tmp/vortrek_bench_gdb_" + std::to_string(getpid()) + ".gdb";
  const std::string text = MakeDatabase();
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  for (auto _ : state) {
    // A new tree for each pass, so no load meets earlier records; building and destroying it are
    // timed too.
    RecordTree tree;
    benchmark::DoNotOptimize(tree.Load(path.c_str()));
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  std::remove(path.c_str());
}
BENCHMARK(BM_RecordTreeLoad)->Unit(benchmark::kMillisecond);

// The profile file: Load of a saved profile in file order (plain; target at most 20 ms
// median), Load of the same lines shuffled in a gzip file (every key found by a rescan, each
// backward seek re-inflating from the start; target at most 1 s median), and Save into a
// folder on tmpfs (target at most 20 ms median). Files stay in the disk cache.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "player/plrfile.h"
#include "shell/game.h"

namespace {

// A folder on tmpfs (/dev/shm) when there is one, else below /tmp, with a saved profile
// ("Ordered.PLR": a profile with several keys changed) and its shuffled gzip copy.
struct Profiles {
  std::string dir;
  bool ok = false;

  Profiles() {
    GetGame().SetPhase(kPhaseEnter);
    for (const char* base : {"/dev/shm", "/tmp"}) {
      std::string pattern = std::string(base) + "/vortrek_bench_profile_XXXXXX";
      if (::mkdtemp(pattern.data()) != nullptr) {
        dir = pattern;
        break;
      }
    }
    if (dir.empty()) return;
    auto profile = std::make_unique<PlayerFile>();
    profile->ResetToDefaults();
    profile->game.speedUnits.Set(1);
    profile->graphics.glanceRate.Set(3.25f);
    profile->chat.quickChat[0].Set("Pass \"left\" please");
    profile->controls.bindings[3].Set(2, 77);
    profile->SetPath(Ordered().c_str());
    if (profile->Save() != 0) return;

    std::ifstream in(Ordered(), std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::mt19937 order(20260101u);
    std::shuffle(lines.begin(), lines.end(), order);
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    gzFile gz = gzopen(Shuffled().c_str(), "wb6");
    if (gz == nullptr) return;
    const bool written = gzwrite(gz, text.data(), static_cast<unsigned>(text.size())) == static_cast<int>(text.size());
    ok = gzclose(gz) == Z_OK && written;
  }
  ~Profiles() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  std::string Ordered() const { return dir + "/Ordered.PLR"; }
  std::string Shuffled() const { return dir + "/Shuffled.PLR"; }
  std::string Saved() const { return dir + "/Saved.PLR"; }
};

Profiles& Files() {
  static Profiles files;
  return files;
}

void LoadEach(benchmark::State& state, const std::string& path) {
  if (!Files().ok) {
    state.SkipWithError("the profiles could not be written");
    return;
  }
  auto profile = std::make_unique<PlayerFile>();
  profile->SetPath(path.c_str());
  for (auto _ : state) {
    if (profile->Load() != 0) {
      state.SkipWithError("the profile did not load");
      break;
    }
  }
}

void BM_ProfileLoadInFileOrder(benchmark::State& state) { LoadEach(state, Files().Ordered()); }
BENCHMARK(BM_ProfileLoadInFileOrder)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ProfileLoadShuffledGzip(benchmark::State& state) { LoadEach(state, Files().Shuffled()); }
BENCHMARK(BM_ProfileLoadShuffledGzip)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ProfileSave(benchmark::State& state) {
  if (!Files().ok) {
    state.SkipWithError("the profiles could not be written");
    return;
  }
  auto profile = std::make_unique<PlayerFile>();
  profile->ResetToDefaults();
  profile->SetPath(Files().Saved().c_str());
  for (auto _ : state) {
    if (profile->Save() != 0) {
      state.SkipWithError("the profile was not saved");
      break;
    }
  }
}
BENCHMARK(BM_ProfileSave)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

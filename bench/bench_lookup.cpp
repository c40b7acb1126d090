// Resource lookup with a full engine: 32 search paths and 8 archives of 2,000 entries each.
// The two figures to watch: a name found only in the 8th archive (every folder and the
// first seven archives miss first) and a name found on disk as written.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_engine.h"
#include "engine/archive/mas_archive.h"
#include "engine/core/engine_core.h"
#include "engine/util/safe_snprintf.h"
#include "platform/os/os_path.h"
#include "tools/lib/mas_writer.h"

namespace {

constexpr int kPaths = 32;
constexpr int kArchives = 8;
constexpr int kEntriesPerArchive = 2000;
constexpr int kFilesPerPath = 40;

std::string Numbered(const char* format, int a, int b) {
  char buf[64];
  SafeSnprintf(buf, sizeof(buf) - 1, format, a, b);
  return buf;
}

// Builds the folders and archives once, inside a scratch folder that becomes the current
// folder (so that names "as written" are relative, as the game's are).
class LookupWorld : public benchengine::Setup {
 public:
  static LookupWorld& Get() { return benchengine::Use<LookupWorld>(); }
  ~LookupWorld() override {
    EngineCore::Shutdown();
    if (::chdir(oldCwd_.c_str()) != 0) std::perror("chdir");
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  LookupWorld() {
    oldCwd_ = std::filesystem::current_path().string();
    std::string pattern = (std::filesystem::temp_directory_path() / "vortrek_bench_lookup_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) std::abort();
    root_ = pattern;
    EngineCore::Init(nullptr, 0, 0, EngineCore::kInitNoGraphics);
    Touch("OnDisk.tga");
    for (int p = 0; p < kPaths; ++p) {
      const std::string folder = root_ + Numbered("/path%d", p, 0);
      os::MakeDirectory(folder.c_str());
      for (int f = 0; f < kFilesPerPath; ++f) Touch(folder + Numbered("/P%d_%d.TGA", p, f));
      EngineCore::AddSearchPath(folder.c_str());
    }
    for (int a = 0; a < kArchives; ++a) {
      MasWriter w;
      for (int e = 0; e < kEntriesPerArchive; ++e) w.AddPlain(Numbered("A%d_%d.TGA", a, e), "x");
      const std::string file = root_ + Numbered("/archive%d.mas", a, 0);
      if (!w.WriteFile(file)) std::abort();
      MasArchive* archive = nullptr;
      if (EngineCore::OpenMasFile(&archive, file.c_str()) != 0) std::abort();
    }
  }

 private:
  static void Touch(const std::string& path) {
    FILE* f = os::OpenFile(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    std::fclose(f);
  }

  std::string oldCwd_;
  std::string root_;
};

void BM_LookupFoundInEighthArchive(benchmark::State& state) {
  LookupWorld::Get();
  for (auto _ : state) {
    if (EngineCore::LocateFile("A7_1999.TGA") != 0) state.SkipWithError("not found");
  }
}
BENCHMARK(BM_LookupFoundInEighthArchive)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_LookupFoundInEighthArchiveWithFolder(benchmark::State& state) {
  LookupWorld::Get();
  for (auto _ : state) {
    if (EngineCore::LocateFile("TRACKS\\OVAL\\A7_1999.TGA") != 0) state.SkipWithError("not found");
  }
}
BENCHMARK(BM_LookupFoundInEighthArchiveWithFolder)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_LookupFoundOnDisk(benchmark::State& state) {
  LookupWorld::Get();
  for (auto _ : state) {
    if (EngineCore::LocateFile("ONDISK.TGA") != 0) state.SkipWithError("not found");
  }
}
BENCHMARK(BM_LookupFoundOnDisk)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

// Text data reading: line cleaning and classification, line reads from plain and gzip
// files, and path lookups answered from the path layer's cache.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/util/data_file.h"
#include "engine/util/line_parser.h"
#include "platform/os/os_path.h"

namespace {

const char* const kTypicalLines[] = {
    "  Instance=Oval_Wall01 // outer wall\r\n",
    "  {\r\n",
    "    MeshFile=OvalWall01.mts CollTarget=True HATTarget=False\r\n",
    "    Pos=(12.5, -3.25, 1045.0) Ori=(0.0, 1.5708, 0.0)\r\n",
    "    Name=\"Pit Wall\" Color=(255, 128, 64)\r\n",
    "  }\r\n",
    "// ----------------------------------------------------------\r\n",
    "\r\n",
};
constexpr int kLineCount = sizeof(kTypicalLines) / sizeof(kTypicalLines[0]);

// Cleans and classifies typical scene-file lines; items per second are lines per second.
void BM_LineParserPrepare(benchmark::State& state) {
  LineParser p;
  size_t lengths[kLineCount];
  for (int i = 0; i < kLineCount; ++i) lengths[i] = std::strlen(kTypicalLines[i]) + 1;
  int i = 0;
  for (auto _ : state) {
    std::memcpy(p.RawLine(), kTypicalLines[i], lengths[i]);  // as a line read fills it
    benchmark::DoNotOptimize(p.Prepare());
    if (++i == kLineCount) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LineParserPrepare);

// A private folder for the benchmark's files, removed at exit.
struct BenchFolder {
  std::string path = std::filesystem::temp_directory_path().string() + "/vortrek-bench-" + std::to_string(::getpid());
  ~BenchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// A file of 20,000 typical lines, written once per kind.
std::string DataFilePath(int kind) {
  static const BenchFolder bench;
  const std::string& folder = bench.path;
  const std::string path = folder + "/lines" + std::to_string(kind) + ".txt";
  if (!os::FileExists(path.c_str())) {
    os::MakeDirectories(folder.c_str());
    DataFile f;
    f.OpenWrite(path.c_str(), kind, true, false);
    for (int n = 0; n < 20000; ++n) f.WriteString(kTypicalLines[n % kLineCount]);
  }
  return path;
}

// Reads every line of the file; items per second are lines per second. The plain and gzip
// figures compare line-read costs (both go through zlib for reading).
void BM_ReadLine(benchmark::State& state) {
  const std::string path = DataFilePath(static_cast<int>(state.range(0)));
  char line[LineParser::kLineSize];
  int64_t lines = 0;
  for (auto _ : state) {
    DataFile f;
    f.OpenRead(path.c_str(), true);
    while (f.ReadLine(line, sizeof(line)) != nullptr) ++lines;
  }
  state.SetItemsProcessed(lines);
}
BENCHMARK(BM_ReadLine)->Arg(DataFile::kPlain)->ArgName("plain");
BENCHMARK(BM_ReadLine)->Arg(DataFile::kGzipBest)->ArgName("gzip9");

// A lookup whose every component is cached; folder_reads stays 0 when no folder was read.
void BM_ResolveCachedPath(benchmark::State& state) {
  const std::string path = DataFilePath(DataFile::kPlain);
  std::string upper = path;  // written the Windows way, with the file name upper-cased
  for (char& c : upper) {
    if (c == '/') c = '\\';
  }
  const std::string name = "LINES0.TXT";
  upper.replace(upper.size() - name.size(), name.size(), name);
  benchmark::DoNotOptimize(os::ResolvePath(upper.c_str()));
  const uint64_t before = os::PathCacheFolderReads();
  for (auto _ : state) benchmark::DoNotOptimize(os::ResolvePath(upper.c_str()));
  state.counters["folder_reads"] = static_cast<double>(os::PathCacheFolderReads() - before);
}
BENCHMARK(BM_ResolveCachedPath);

}  // namespace

// The replay tape: reading the header and indexing the frames of a 10-minute replay of eleven
// cars at fidelity 4 (target: at most 150 ms from a plain file; the gzip figure beside it),
// and the frame search for a window 10 minutes from the cursor (target: at most 2 ms) and
// next to it (target: at most 1 us median).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "replay/replay_tape.h"

namespace {

constexpr float kLength = 600.0f;
constexpr float kSampleInterval = 1.0f / 24.0f;

// Eleven cars sampled every 1/24 s, one frame per sampling instant.
std::vector<uint8_t> LongReplay() {
  vcr::Header header;
  header.trackName = "Oval.scn";
  header.aiDatabaseName = "Oval.AIW";
  header.sessionKind = 7;
  for (int slot = 0; slot < vcr::kSlotCount; ++slot) {
    vcr::VehicleEntry e;
    e.slot = slot;
    e.driverName = "Driver " + std::to_string(slot);
    e.vehiclePrefix = "Car.veh";
    e.graphicsEntry = "STOCKCAR.GEN";
    header.entries.push_back(e);
  }
  const int frames = static_cast<int>(kLength / kSampleInterval) + 1;
  header.frameCount = static_cast<uint32_t>(frames);
  header.recordCount = static_cast<uint32_t>(frames * vcr::kSlotCount);
  header.duration = (frames - 1) * kSampleInterval;
  ByteWriter out;
  vcr::EncodeHeader(out, header);
  EventRecord r;
  for (int f = 0; f < frames; ++f) {
    const float time = f * kSampleInterval;
    vcr::EncodeFrameHeader(out, {time, static_cast<uint16_t>(vcr::kSlotCount)});
    for (int slot = 0; slot < vcr::kSlotCount; ++slot) {
      r.SetHeaderBits(EventRecord::ComposeHeader(1, 0, 52, slot, 7, 0));
      r.SetArgumentFloat(time);
      for (int i = 0; i < 52; i += 4) r.SetU32(i, static_cast<uint32_t>(f * 2654435761u + slot * 40503u + i));
      vcr::EncodeRecord(out, r, time);
    }
  }
  return out.Bytes();
}

// The replay written once per process, plain and at gzip level 9; removed at exit.
struct ReplayFiles {
  std::string paths[2];
  ~ReplayFiles() {
    for (const std::string& p : paths) {
      if (!p.empty()) std::remove(p.c_str());
    }
  }
};

const std::string& ReplayFile(int kind) {
  static const std::vector<uint8_t> bytes = LongReplay();
  static ReplayFiles files;
  std::string& path = files.paths[kind == DataFile::kPlain ? 0 : 1];
  if (path.empty()) {
    path = "/tmp/vortrek_bench_replay_" + std::to_string(::getpid()) + (kind == DataFile::kPlain ? "_plain" : "_gzip") + ".Vcr";
    DataFile f;
    f.OpenWrite(path.c_str(), kind, false, true);
    f.Write(bytes.data(), bytes.size());
    f.Close();
  }
  return path;
}

void ReadHeader(benchmark::State& state, int kind) {
  const std::string& path = ReplayFile(kind);
  for (auto _ : state) {
    ReplayTape tape;
    DataFile file;
    file.OpenRead(path.c_str(), false);
    benchmark::DoNotOptimize(tape.ReadHeader(file));
  }
}

}  // namespace

static void BM_ReplayReadHeaderPlain(benchmark::State& state) { ReadHeader(state, DataFile::kPlain); }
BENCHMARK(BM_ReplayReadHeaderPlain)->Unit(benchmark::kMillisecond);

static void BM_ReplayReadHeaderGzip(benchmark::State& state) { ReadHeader(state, DataFile::kGzipBest); }
BENCHMARK(BM_ReplayReadHeaderGzip)->Unit(benchmark::kMillisecond);

// Each search starts with the cursor at the recording's start and looks 10 minutes ahead.
static void BM_ReplayFindFrameFar(benchmark::State& state) {
  ReplayTape tape;
  DataFile file;
  file.OpenRead(ReplayFile(DataFile::kPlain).c_str(), false);
  tape.ReadHeader(file);
  for (auto _ : state) {
    tape.FindFrame(0.0f);
    benchmark::DoNotOptimize(tape.FindFrame(kLength - 0.01f));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReplayFindFrameFar)->Unit(benchmark::kMicrosecond);

// Playback's search: the window moves on by one frame at a time.
static void BM_ReplayFindFrameNear(benchmark::State& state) {
  ReplayTape tape;
  DataFile file;
  file.OpenRead(ReplayFile(DataFile::kPlain).c_str(), false);
  tape.ReadHeader(file);
  float t = 0.0f;
  for (auto _ : state) {
    t = t >= kLength ? 0.0f : t + 1.0f / 60.0f;
    benchmark::DoNotOptimize(tape.FindFrame(t));
  }
}
BENCHMARK(BM_ReplayFindFrameNear)->Unit(benchmark::kNanosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The installer's extraction of an archive of many small entries (64-byte files in one
// folder, the worst case for a folder's listing), against the time to write the same files
// with plain stdio. Linear means the same time per entry at a tenth and at the full count:
// compare `us_per_entry` of the two sizes, and of the install with its reference. Both run
// in a forked child, single-threaded as the installer program is (in this process, whose
// other threads each heap trim must reach, freeing memory costs far more).
//
// The sizes are a tenth of VORTREK_BENCH_INSTALL_ENTRIES and the full count: 1,000 and
// 10,000 by default (cheap enough for the smoke run); docs/setup-tools.md gives the figures
// of 10,000 and 100,000.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_child.h"
#include "platform/os/os_path.h"
#include "setup_tools/installer/installer.h"
#include "tools/lib/archive_writer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kEntryBytes = 64;

long LargestCount() {
  const char* value = std::getenv("VORTREK_BENCH_INSTALL_ENTRIES");
  const long n = value != nullptr ? std::atol(value) : 0;
  return n >= 10 ? n : 10000;
}

std::string EntryName(long i) {
  char name[32];
  std::snprintf(name, sizeof name, "Data/e%07ld.txt", i);
  return name;
}

// A scratch folder with one medium per size, made once and removed at exit.
class InstallScratch {
 public:
  static InstallScratch& Get() {
    static InstallScratch scratch;
    return scratch;
  }
  ~InstallScratch() {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

  const std::string& Root() const { return root_; }

  // The medium holding one archive of `n` entries; empty when it cannot be written.
  std::string Medium(long n) {
    auto found = media_.find(n);
    if (found != media_.end()) return found->second;
    const std::string medium = root_ + "/medium" + std::to_string(n) + "/";
    // Written in a child, with the heap never given back: the compressor takes and frees
    // its memory at every entry, and each time the heap shrinks costs a forked process (or
    // this one, with its other threads) far more than the entry itself.
    const bool written = !root_.empty() && benchchild::InChild<bool>([&]() {
      mallopt(M_TRIM_THRESHOLD, 256 << 20);
      mallopt(M_MMAP_THRESHOLD, 64 << 20);
      std::vector<ArchiveItem> items;
      items.reserve(static_cast<size_t>(n) + 1);
      items.push_back({"Data", ArchiveItem::kFolder, "", ""});
      for (long i = 0; i < n; ++i) items.push_back({EntryName(i), ArchiveItem::kFile, std::string(kEntryBytes, 'e'), ""});
      return WriteArchive(medium + "Big.dmp", items, ArchiveFormat::kZip);
    });
    return media_[n] = written ? medium : std::string();
  }

  // A new, empty target folder (with a trailing "/").
  std::string FreshTarget() {
    const std::string target = root_ + "/target/";
    std::error_code ignored;
    fs::remove_all(target, ignored);
    fs::create_directories(target, ignored);
    os::FlushPathCache();
    return target;
  }

 private:
  InstallScratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/vortrek_bench_install_XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) root_ = pattern;
  }

  std::string root_;
  std::map<long, std::string> media_;
};

struct Timing {
  double seconds = 0.0;
  bool ok = false;
};

void Report(benchmark::State& state, const Timing& t, long n, const char* failure) {
  if (!t.ok) {
    state.SkipWithError(failure);
    return;
  }
  const double seconds = t.seconds;
  state.SetIterationTime(seconds);
  state.counters["entries"] = static_cast<double>(n);
  state.counters["us_per_entry"] = seconds * 1e6 / static_cast<double>(n);
}

void BM_InstallSmallEntries(benchmark::State& state) {
  const long n = state.range(0);
  InstallScratch& scratch = InstallScratch::Get();
  const std::string medium = scratch.Medium(n);
  if (medium.empty()) {
    state.SkipWithError("cannot write the medium");
    return;
  }
  for (auto _ : state) {
    const std::string target = scratch.FreshTarget();
    const Timing t = benchchild::InChild<Timing>([&]() {
      setenv("TZ", ":/etc/localtime", 0);  // as vortrek_inst runs
      setup::Installer installer;
      const auto start = Clock::now();
      installer.ExtractArchives(medium.c_str(), target.c_str(), "*.dmp");
      Timing timing;
      timing.seconds = std::chrono::duration<double>(Clock::now() - start).count();
      timing.ok = !installer.Incomplete() && fs::exists(target + EntryName(n - 1));
      return timing;
    });
    Report(state, t, n, "the archive was not installed whole");
  }
}

// The reference: the same files written one after the other with stdio, nothing else.
void BM_WriteSmallFilesReference(benchmark::State& state) {
  const long n = state.range(0);
  InstallScratch& scratch = InstallScratch::Get();
  const std::string data(kEntryBytes, 'e');
  for (auto _ : state) {
    const std::string target = scratch.FreshTarget();
    const Timing t = benchchild::InChild<Timing>([&]() {
      Timing timing;
      const auto start = Clock::now();
      fs::create_directory(target + "Data");
      for (long i = 0; i < n; ++i) {
        FILE* f = std::fopen((target + EntryName(i)).c_str(), "wb");
        if (f == nullptr) return timing;
        const bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
        if (std::fclose(f) != 0 || !written) return timing;
      }
      timing.seconds = std::chrono::duration<double>(Clock::now() - start).count();
      timing.ok = true;
      return timing;
    });
    Report(state, t, n, "cannot write the files");
  }
}

void Sizes(benchmark::internal::Benchmark* b) {
  const long largest = LargestCount();
  b->Arg(largest / 10)->Arg(largest);
}

BENCHMARK(BM_InstallSmallEntries)->Apply(Sizes)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSmallFilesReference)->Apply(Sizes)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

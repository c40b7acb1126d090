// Reads what the game publishes for outside programs:
//   vortrek_telemetry page [NAME] [--interval S] [--count N | --time S] [--bound S] [--summary] [--raw]
//   vortrek_telemetry pages [NAME]
//   vortrek_telemetry log FILE
// copies the shared telemetry page (by default the first game's, or the one
// VORTREK_TELEMETRY_PAGE names) by the page's reading rule, every S seconds, N times or for S
// seconds, and prints each copy on one line (the fields, or with --raw the 45 words in
// hexadecimal) or, with --summary, only how many copies it took and how many had to be read
// again. Exit status: 0 done, 1 the page does not exist, 2 the page stayed in a write longer
// than the bound (default 1 s), 3 no game holds the page any more (its writer is gone), 4 the
// object is not a page (too short, or not readable), 5 the counter did not move over the
// copies (a game in its menus, or stalled), 64 a bad command line. The copy is read through
// the object's descriptor, so an object shrunk meanwhile is reported, never a crash.
// The pages mode lists the pages of the running games: each name of the naming rule that
// exists, its owner, size and whether a game holds it.
// The log mode reads a data logger's file whole and prints its header, how many records of each
// kind it holds, each channel's range and the checksum's verdict. Exit status: 0 a valid log,
// 1 the file cannot be read, 2 a damaged log (its checksum disagrees, or it cannot be read to
// its end), 3 a log never closed (its checksum word still 0: a game that was killed).
#include <errno.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "platform/os/os_shared_memory.h"
#include "replay/shared_telemetry.h"
#include "replay/telemetry_log.h"
#include "replay/telemetry_page.h"

namespace {

namespace tp = telemetry_page;

constexpr int kExitMissing = 1;
constexpr int kExitBusy = 2;
constexpr int kExitWriterGone = 3;
constexpr int kExitNotAPage = 4;
constexpr int kExitStill = 5;
constexpr int kExitUsage = 64;

// The page gives the engine's speeds in rad/s; the reader prints revolutions per minute.
constexpr double kRpmPerRadPerSecond = 60.0 / (2.0 * 3.14159265358979323846);

constexpr int kExitDamaged = 2;
constexpr int kExitNeverClosed = 3;

int Usage() {
  std::fprintf(stderr,
               "usage: vortrek_telemetry page [NAME] [--interval S] [--count N | --time S] [--bound S] [--summary] "
               "[--raw]\n"
               "       vortrek_telemetry pages [NAME]\n"
               "       vortrek_telemetry log FILE\n");
  return kExitUsage;
}

bool ParseDouble(const char* text, double* out) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(v >= 0.0) || v > 1e6) return false;
  *out = v;
  return true;
}

// An engine speed of the page (rad/s) in revolutions per minute; the unset -1 stays -1.
double Rpm(float radPerSecond) {
  return radPerSecond == -1.0f ? -1.0 : static_cast<double>(radPerSecond) * kRpmPerRadPerSecond;
}

void PrintFields(const tp::Frame& f) {
  std::printf("seq=%" PRIu32 " rpm=%.1f maxrpm=%.1f fuelp=%.3f fuel=%.3f tank=%.3f water=%.3f oil=%.3f oilp=%.3f speed=%.3f",
              f.GetSequence(), Rpm(f.GetFloat(tp::kEngineSpeed)), Rpm(f.GetFloat(tp::kMaxEngineSpeed)),
              f.GetFloat(tp::kFuelPressure), f.GetFloat(tp::kFuel), f.GetFloat(tp::kTankCapacity),
              f.GetFloat(tp::kWaterTemperature), f.GetFloat(tp::kOilTemperature), f.GetFloat(tp::kOilPressure),
              f.GetFloat(tp::kSpeed));
  std::printf(" sessionlaps=%d laps=%d best=%.3f last=%.3f current=%.3f place=%d cars=%d gear=%.0f",
              f.GetInt(tp::kSessionLaps), f.GetInt(tp::kLapsCompleted), f.GetFloat(tp::kBestLap),
              f.GetFloat(tp::kLastLap), f.GetFloat(tp::kCurrentLap), f.GetInt(tp::kPlace), f.GetInt(tp::kCarCount),
              f.GetBits(tp::kGear) == tp::kGearUnsetBits ? -2.0 : static_cast<double>(f.GetFloat(tp::kGear)));
  std::printf(" tyres=");
  for (int i = 0; i < 12; ++i) std::printf("%s%.1f", i > 0 ? "," : "", f.GetFloat(tp::kTyreTemperatures + 4 * i));
  std::printf(" status=%d pos=%.3f,%.3f,%.3f pos2=%.3f,%.3f,%.3f vel=%.3f,%.3f,%.3f\n", f.GetInt(tp::kStatus),
              f.GetFloat(tp::kPosition), f.GetFloat(tp::kPosition + 4), f.GetFloat(tp::kPosition + 8),
              f.GetFloat(tp::kPositionAgain), f.GetFloat(tp::kPositionAgain + 4), f.GetFloat(tp::kPositionAgain + 8),
              f.GetFloat(tp::kVelocity), f.GetFloat(tp::kVelocity + 4), f.GetFloat(tp::kVelocity + 8));
}

void PrintRaw(const tp::Frame& f) {
  for (int i = 0; i < tp::kWords; ++i) std::printf("%s%08" PRIx32, i > 0 ? " " : "", f.words[i]);
  std::printf("\n");
}

int PageMode(int argc, char** argv) {
  std::string name = SharedTelemetry::PageName();
  double interval = 0.05, time = -1.0, bound = 1.0;
  long count = -1;
  bool summary = false, raw = false;
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(a, "--interval") == 0 && hasValue) {
      if (!ParseDouble(argv[++i], &interval)) return Usage();
    } else if (std::strcmp(a, "--time") == 0 && hasValue) {
      if (!ParseDouble(argv[++i], &time)) return Usage();
    } else if (std::strcmp(a, "--bound") == 0 && hasValue) {
      if (!ParseDouble(argv[++i], &bound)) return Usage();
    } else if (std::strcmp(a, "--count") == 0 && hasValue) {
      char* end = nullptr;
      count = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || count < 1) return Usage();
    } else if (std::strcmp(a, "--summary") == 0) {
      summary = true;
    } else if (std::strcmp(a, "--raw") == 0) {
      raw = true;
    } else if (a[0] != '-') {
      name = os::SharedMemoryObjectName(a);
    } else {
      return Usage();
    }
  }
  if (count < 0 && time < 0.0) count = 1;

  os::SharedMemory page;
  if (!page.OpenReadOnly(name.c_str())) {
    if (page.GetError() == ENOENT) {
      std::fprintf(stderr, "telemetry page %s does not exist\n", name.c_str());
      return kExitMissing;
    }
    std::fprintf(stderr, "telemetry page %s cannot be read: %s\n", name.c_str(), std::strerror(page.GetError()));
    return kExitNotAPage;
  }
  const auto tooShort = [&] {
    std::fflush(stdout);
    std::fprintf(stderr, "telemetry page %s is %lld bytes long; a page has %zu: not a telemetry page\n", name.c_str(),
                 page.GetObjectSize(), tp::kPageSize);
    return kExitNotAPage;
  };
  if (page.GetObjectSize() < static_cast<long long>(tp::kPageSize)) return tooShort();
  // Words through the descriptor, little-endian.
  const auto load = [&page](int first, int count, uint32_t* words) {
    uint8_t bytes[tp::kPageSize];
    if (!page.Read(static_cast<size_t>(first) * 4, bytes, static_cast<size_t>(count) * 4)) return false;
    for (int i = 0; i < count; ++i) {
      words[i] = static_cast<uint32_t>(bytes[4 * i]) | static_cast<uint32_t>(bytes[4 * i + 1]) << 8 |
                 static_cast<uint32_t>(bytes[4 * i + 2]) << 16 | static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
    }
    return true;
  };
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  uint64_t copies = 0, again = 0;
  uint32_t firstSequence = 0, lastSequence = 0;
  for (;;) {
    tp::Frame frame;
    const tp::ReadResult read = tp::ReadFrameWith(load, &frame, bound, &again);
    if (read == tp::ReadResult::kShort) return tooShort();
    if (read != tp::ReadResult::kWhole) {
      std::fflush(stdout);
      std::fprintf(stderr, "telemetry page %s stayed in a write for %.3f s\n", name.c_str(), bound);
      return kExitBusy;
    }
    if (copies == 0) firstSequence = frame.GetSequence();
    lastSequence = frame.GetSequence();
    ++copies;
    if (!summary) {
      if (raw) {
        PrintRaw(frame);
      } else {
        PrintFields(frame);
      }
    }
    if (count > 0 && static_cast<long>(copies) >= count) break;
    if (time >= 0.0 && std::chrono::duration<double>(Clock::now() - start).count() >= time) break;
    std::this_thread::sleep_for(std::chrono::duration<double>(interval));
  }
  std::printf("copies %" PRIu64 " read again %" PRIu64 "\n", copies, again);
  std::fflush(stdout);
  // A page no game holds is the last frame of a game that ended without removing it.
  if (!page.IsHeld()) {
    std::fprintf(stderr, "telemetry page %s: no game holds it; its writer is gone and the copies are its last frame\n",
                 name.c_str());
    return kExitWriterGone;
  }
  if (copies >= 2 && firstSequence == lastSequence) {
    std::fprintf(stderr,
                 "telemetry page %s: the counter stayed at %" PRIu32 " over %" PRIu64
                 " copies; the game is not driving (menus, loading) or is stalled\n",
                 name.c_str(), lastSequence, copies);
    return kExitStill;
  }
  return 0;
}

// Every name of the naming rule that exists: its owner, mode, size and whether a game holds it.
int PagesMode(int argc, char** argv) {
  if (argc > 1 || (argc == 1 && argv[0][0] == '-')) return Usage();
  const std::string base = argc == 1 ? os::SharedMemoryObjectName(argv[0]) : SharedTelemetry::PageName();
  int found = 0;
  for (int n = 1; n <= tp::kMaxPages; ++n) {
    const std::string name = tp::NthPageName(base, n);
    os::SharedMemory page;
    if (!page.OpenReadOnly(name.c_str())) {
      if (page.GetError() != ENOENT) std::printf("%s cannot be read: %s\n", name.c_str(), std::strerror(page.GetError()));
      continue;
    }
    ++found;
    std::printf("%s owner=%u mode=%04o size=%lld %s\n", name.c_str(), page.GetOwner(), page.GetMode(),
                page.GetObjectSize(), page.IsHeld() ? "held" : "not held (its game is gone)");
  }
  if (found == 0) {
    std::fprintf(stderr, "no telemetry page of the name %s\n", base.c_str());
    return kExitMissing;
  }
  return 0;
}

int LogMode(int argc, char** argv) {
  namespace tl = telemetry_log;
  if (argc != 1) return Usage();
  std::FILE* probe = std::fopen(argv[0], "rb");
  if (probe == nullptr) {
    std::fprintf(stderr, "%s cannot be read\n", argv[0]);
    return kExitMissing;
  }
  std::fclose(probe);
  tl::Log log;
  std::string error;
  const bool whole = tl::ReadLogFile(argv[0], &log, &error);
  std::printf("log %s\n", argv[0]);
  std::printf("seed %02x%02x%02x%02x\n", log.seed[0], log.seed[1], log.seed[2], log.seed[3]);
  std::printf("sample period %.6g s\n", static_cast<double>(log.samplePeriod));
  std::printf("driver \"%s\"\ncar \"%s\"\nvehicle file \"%s\"\nsession file \"%s\"\n", log.driverName.c_str(),
              log.carName.c_str(), log.vehicleFile.c_str(), log.sessionFile.c_str());
  for (const auto& [key, value] : log.session) std::printf("session %s = %s\n", key.c_str(), value.c_str());
  std::map<int, size_t> lines;
  for (const tl::TimingLine& t : log.timingLines) ++lines[t.tag];
  std::printf("records %zu: samples %zu, settings %zu, lap lines %zu, first splits %zu, second splits %zu, other lines %zu\n",
              log.records.size(), log.samples.size(), log.settings.size(), lines[tl::kTagLapLine],
              lines[tl::kTagFirstSplit], lines[tl::kTagSecondSplit], lines[tl::kTagOtherLine]);
  std::printf("channels %zu\n", log.channels.size());
  for (size_t c = 0; c < log.channels.size(); ++c) {
    if (log.samples.empty()) {
      std::printf("  %-30s no samples\n", log.channels[c].c_str());
      continue;
    }
    float lo = log.samples[0][c], hi = lo;
    for (const std::vector<float>& sample : log.samples) {
      if (sample[c] < lo) lo = sample[c];
      if (sample[c] > hi) hi = sample[c];
    }
    std::printf("  %-30s %.6g .. %.6g\n", log.channels[c].c_str(), static_cast<double>(lo), static_cast<double>(hi));
  }
  if (!whole) {
    std::printf("damaged: %s\n", error.c_str());
    return kExitDamaged;
  }
  std::printf("checksum %s (stored %08x, computed %08x)\n", tl::VerdictName(log.verdict), log.storedChecksum,
              log.computedChecksum);
  switch (log.verdict) {
    case tl::Verdict::kValid:
      return 0;
    case tl::Verdict::kNeverClosed:
      return kExitNeverClosed;
    case tl::Verdict::kMismatch:
      break;
  }
  return kExitDamaged;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "page") == 0) return PageMode(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "pages") == 0) return PagesMode(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "log") == 0) return LogMode(argc - 2, argv + 2);
  return Usage();
}

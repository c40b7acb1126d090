// Processor identification and clock measurement.
#include "engine/timer/processor.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/timer/engine_timer.h"
#include "platform/os/os_clock.h"

namespace {

// Identifies the processor by combining the identification data from the os layer with a measured
// clock. IdentifyProcessor drives the work: it reads signature and vendor, takes the cached or
// newly measured clock, rounds it, and picks a model name. The name tables are consulted only when
// the processor reports no name itself. The cached clock is the one piece of changing state here,
// and g_clockMutex guards it.
constexpr uint32_t kFeatureTimeStamp = 1u << 4;
constexpr int kPentiumClassType = 586;
constexpr double kMeasureSeconds = 0.25;
constexpr double kMaxClockMhz = 1000000.0;

std::mutex g_clockMutex;
double g_clockMhz = 0.0;  // 0 = not measured yet

// Divides time-stamp ticks by the seconds they took: 750,000,000 ticks in 0.25 s give 3000 MHz.
double MeasureClockMhz() {
  EngineTimer timer;
  timer.Init(0);
  const uint64_t t0 = os::ReadTimeStampCounter();
  // Sleeping does not disturb the count: the time-stamp counter of every processor this
  // runs on ticks at a constant rate. The process priority is left alone.
  double elapsed;
  while ((elapsed = timer.Elapsed()) < kMeasureSeconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const uint64_t t1 = os::ReadTimeStampCounter();
  // Sleeping in 10 ms steps can overshoot the target, and t1 is read after the loop's last check,
  // so the time is read again to match the span the ticks cover.
  elapsed = timer.Elapsed();
  return static_cast<double>(t1 - t0) / elapsed / 1e6;
}

struct NameEntry {
  int family;
  int model;  // -1 matches any model of the family
  const char* name;
};

// Models of the processors the names stand for, from the vendors' published
// identification tables.
constexpr NameEntry kIntelNames[] = {
    {5, 1, "Intel Pentium"},     {5, 2, "Intel Pentium"},     {5, 3, "Intel Pentium"},
    {5, 7, "Intel Pentium"},     {5, 4, "Intel Pentium MMX"}, {5, 8, "Intel Pentium MMX"},
    {6, 1, "Intel Pentium Pro"}, {6, 3, "Intel Pentium II"},  {6, 5, "Intel Pentium II"},
    {6, 6, "Intel Celeron"},     {6, 7, "Intel Pentium III"}, {6, 8, "Intel Pentium III"},
    {6, 10, "Intel Pentium III"}, {6, 11, "Intel Pentium III"}, {15, -1, "Intel Pentium 4"},
};
constexpr NameEntry kAmdNames[] = {
    {5, 0, "AMD K5"},        {5, 1, "AMD K5"},         {5, 2, "AMD K5"},
    {5, 3, "AMD K5"},        {5, 6, "AMD K6 MMX"},     {5, 7, "AMD K6 MMX"},
    {5, 8, "AMD K6-2 MMX"},  {5, 9, "AMD K6-III MMX"}, {5, 13, "AMD K6-III MMX"},
    {6, 1, "AMD Athlon"},    {6, 2, "AMD Athlon"},     {6, 4, "AMD Athlon"},
    {6, 3, "AMD Duron"},     {6, 7, "AMD Duron"},      {6, 6, "AMD Athlon 4"},
    {6, 8, "AMD Athlon"},    {6, 10, "AMD Athlon"},    {15, -1, "AMD Opteron"},
};
constexpr NameEntry kCyrixNames[] = {
    {4, 4, "Cyrix MediaGX"},
    {5, 2, "Cyrix 6x86"},
    {5, 4, "Cyrix MediaGX MMX"},
    {6, -1, "Cyrix 6x86MX"},
};

// The first match in table order wins, so an entry with model -1 must come after any specific
// models of the same family.
template <size_t N>
const char* FindName(const NameEntry (&table)[N], int family, int model) {
  for (const NameEntry& e : table) {
    if (e.family == family && (e.model < 0 || e.model == model)) return e.name;
  }
  return "Class 2 CPU";
}

}  // namespace

// Without an identification instruction all outputs stay as they were; without a time-stamp
// counter only high and low do. Joining the halves before subtracting carries the borrow: a
// counter of 0x100000005 minus (0, 0xFFFFFFFF) leaves high 0 and low 6.
uint32_t ReadCpuId(uint32_t& high, uint32_t& low, char* vendor) {
  const os::CpuIdentity id = os::QueryCpuIdentity();
  if (!id.available) return 0;
  if (id.features & kFeatureTimeStamp) {
    const uint64_t before = (static_cast<uint64_t>(high) << 32) | low;
    const uint64_t d = os::ReadTimeStampCounter() - before;
    high = static_cast<uint32_t>(d >> 32);
    low = static_cast<uint32_t>(d);
  }
  if (vendor) std::memcpy(vendor, id.vendor, sizeof id.vendor);
  return id.signature;
}

void ReadTimeStampCounter(uint32_t& high, uint32_t& low) {
  const uint64_t t = os::ReadTimeStampCounter();
  high = static_cast<uint32_t>(t >> 32);
  low = static_cast<uint32_t>(t);
}

bool HasFpu() { return true; }

double ProcessorClockMhz() {
  // The lock is held through the measurement, so a second caller arriving during the first one
  // waits for its result instead of measuring again.
  std::lock_guard<std::mutex> lock(g_clockMutex);
  if (g_clockMhz <= 0.0) g_clockMhz = MeasureClockMhz();
  return g_clockMhz;
}

void SetProcessorClockMhz(double mhz) {
  std::lock_guard<std::mutex> lock(g_clockMutex);
  g_clockMhz = mhz;
}

// Each grid is rounded in scaled integers and divided back last, which keeps the fractions of
// 200/3 and 12.5 until the end. For 733 the candidates are 2200 / 3 = 733 and 2950 / 4 = 737, so
// 733 wins; for 1012 they are 1000 and 1012, so 1012 wins.
int RoundProcessorClock(int mhz) {
  const int thirds = ((mhz * 3 + 100) / 200) * 200 / 3;
  const int eighths = ((mhz * 4 + 25) / 50) * 50 / 4;
  const int dThirds = thirds > mhz ? thirds - mhz : mhz - thirds;
  const int dEighths = eighths > mhz ? eighths - mhz : mhz - eighths;
  return dEighths < dThirds ? eighths : thirds;
}

// Signature 0x673 splits into type 0, family 6 and model 7, which for GenuineIntel gives "Intel
// Pentium III"; 0x2673 has type 2 and gets "Dual " in front. An unknown vendor returns before the
// type is looked at.
std::string ProcessorNameFromSignature(const char* vendor, uint32_t signature) {
  const int type = static_cast<int>((signature >> 12) & 0x3);
  const int family = static_cast<int>((signature >> 8) & 0xF);
  const int model = static_cast<int>((signature >> 4) & 0xF);
  const char* name;
  if (std::strcmp(vendor, "GenuineIntel") == 0) {
    name = FindName(kIntelNames, family, model);
  } else if (std::strcmp(vendor, "AuthenticAMD") == 0) {
    name = FindName(kAmdNames, family, model);
  } else if (std::strcmp(vendor, "CyrixInstead") == 0) {
    name = FindName(kCyrixNames, family, model);
  } else {
    return "Non-compatible CPU";
  }
  return type == 2 ? std::string("Dual ") + name : std::string(name);
}

void IdentifyProcessor(ProcessorInfo& info) {
  // Clearing first means the early return below leaves the defaults, not values from an earlier
  // call.
  info = ProcessorInfo();
  if (!os::IsX86Processor()) return;
  info.type = kPentiumClassType;
  // Zeros make the subtraction in ReadCpuId harmless; the counter value it hands back is not used
  // here.
  uint32_t high = 0, low = 0;
  info.signature = ReadCpuId(high, low, info.vendor);
  // Bounded so that a wild reading cannot overflow the grid arithmetic.
  const double mhz = std::clamp(ProcessorClockMhz(), 0.0, kMaxClockMhz);
  info.clockMhz = RoundProcessorClock(static_cast<int>(mhz));
  const os::CpuIdentity id = os::QueryCpuIdentity();
  // If ReadCpuId found no identification, vendor is still the empty text set above, and a missing
  // reported name then ends as "Non-compatible CPU".
  info.modelName = !id.modelName.empty() ? id.modelName
                                         : ProcessorNameFromSignature(info.vendor, info.signature);
}

// Monotonic clock, time-stamp counter and processor identification on Linux.
#include "platform/os/os_clock.h"

#include <time.h>

#include <cstdio>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
// Set only where the compiler targets x86, so the choice between the instructions and their
// fallbacks below is made at build time.
#define VORTREK_X86 1
#endif

namespace os {

namespace {

std::string Trimmed(const char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  std::string r(s);
  while (!r.empty() && (r.back() == ' ' || r.back() == '\n' || r.back() == '\t' || r.back() == '\0'))
    r.pop_back();
  return r;
}

// The "model name" line of /proc/cpuinfo, or "".
std::string ModelNameFromProcCpuinfo() {
  FILE* f = std::fopen("/proc/cpuinfo", "r");
  if (!f) return {};
  char line[512];
  std::string name;
  while (std::fgets(line, sizeof line, f)) {
    // Stops at the first match, so on a machine with several processors the first one listed gives
    // the name.
    if (std::strncmp(line, "model name", 10) == 0) {
      const char* colon = std::strchr(line, ':');
      if (colon) name = Trimmed(colon + 1);
      break;
    }
  }
  std::fclose(f);
  return name;
}

}  // namespace

// Seconds are scaled to nanoseconds before the rest is added: 2 s and 5 ns give 2000000006.
uint64_t MonotonicTicks() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // +1 keeps the reading off 0 even on a clock that starts there.
  return static_cast<uint64_t>(ts.tv_sec) * kMonotonicFrequency + static_cast<uint64_t>(ts.tv_nsec) + 1;
}

// On x86 these ticks run at the processor's own rate, so kMonotonicFrequency converts them only in
// the fallback.
uint64_t ReadTimeStampCounter() {
#ifdef VORTREK_X86
  return __rdtsc();
#else
  return MonotonicTicks();
#endif
}

bool IsX86Processor() {
#ifdef VORTREK_X86
  return true;
#else
  return false;
#endif
}

CpuIdentity QueryCpuIdentity() {
  CpuIdentity id;
#ifdef VORTREK_X86
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(0, &a, &b, &c, &d)) return id;
  id.available = true;
  std::memcpy(id.vendor, &b, 4);
  std::memcpy(id.vendor + 4, &d, 4);
  std::memcpy(id.vendor + 8, &c, 4);
  id.vendor[12] = '\0';
  // Kept aside because the leaf 1 query overwrites a.
  const unsigned maxLeaf = a;
  if (maxLeaf >= 1 && __get_cpuid(1, &a, &b, &c, &d)) {
    id.signature = a;
    id.features = d;
  }
  // The brand string: leaves 0x80000002 to 0x80000004, 16 characters each.
  if (__get_cpuid(0x80000000, &a, &b, &c, &d) && a >= 0x80000004) {
    // Three leaves of 16 bytes fill 0 to 47; the 49th byte ends the string.
    char brand[49] = {};
    for (unsigned leaf = 0; leaf < 3; ++leaf) {
      unsigned r[4] = {};
      __get_cpuid(0x80000002 + leaf, &r[0], &r[1], &r[2], &r[3]);
      std::memcpy(brand + leaf * 16, r, 16);
    }
    brand[48] = '\0';
    // A brand of blanks alone trims to empty and so reaches the fallback below.
    id.modelName = Trimmed(brand);
  }
#endif
  // Without x86 this is the only step, so modelName can be set while available stays false.
  if (id.modelName.empty()) id.modelName = ModelNameFromProcCpuinfo();
  return id;
}

}  // namespace os

// What the benchmark's process itself uses: its processor time and its resident memory.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace benchproc {

// Processor time of the whole process (every thread: the game's, the rasteriser's), in ms:
// on a shared machine it varies less than the wall clock.
inline double ProcessCpuMillis() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-3;
}

// The process's resident memory in megabytes (the kernel's count of its pages in memory).
inline double ResidentMegabytes() {
  long pages = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0.0;
  const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  return read == 2 ? double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0.0;
}

}  // namespace benchproc

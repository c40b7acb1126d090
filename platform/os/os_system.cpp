// Disk and memory status over statvfs, /proc/meminfo and sysinfo.
#include "platform/os/os_system.h"

#include <sys/random.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>

#include <cstdio>
#include <cstring>

namespace os {

bool GetFreeDiskBytes(const char* folder, uint64_t* bytes) {
  struct statvfs st;
  // On a false return `*bytes` keeps its old value, so callers must check the result before using
  // it.
  if (folder == nullptr || bytes == nullptr || ::statvfs(folder, &st) != 0) return false;
  *bytes = static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
  return true;
}

namespace {

// Values of /proc/meminfo are in kB.
bool ReadMemInfo(MemoryStatus* status) {
  FILE* f = std::fopen("/proc/meminfo", "r");
  if (f == nullptr) return false;
  bool haveTotal = false, haveAvailable = false, haveFree = false;
  uint64_t memFree = 0, buffers = 0, cached = 0;
  char line[256];
  while (std::fgets(line, sizeof(line), f) != nullptr) {
    char key[64];
    unsigned long long kb = 0;
    // The key is everything up to the colon, cut at 63 characters to leave room for the
    // terminator; a line without a number after it is skipped. "MemTotal: 16384 kB" gives the key
    // "MemTotal" and 16384, stored as 16777216 bytes.
    if (std::sscanf(line, "%63[^:]: %llu", key, &kb) != 2) continue;
    const uint64_t value = static_cast<uint64_t>(kb) * 1024u;
    if (std::strcmp(key, "MemTotal") == 0) {
      status->totalPhysical = value;
      haveTotal = true;
    } else if (std::strcmp(key, "MemAvailable") == 0) {
      status->availablePhysical = value;
      haveAvailable = true;
    } else if (std::strcmp(key, "MemFree") == 0) {
      memFree = value;
      haveFree = true;
    } else if (std::strcmp(key, "Buffers") == 0) {
      buffers = value;
    } else if (std::strcmp(key, "Cached") == 0) {
      cached = value;
    } else if (std::strcmp(key, "SwapTotal") == 0) {
      status->totalSwap = value;
    } else if (std::strcmp(key, "SwapFree") == 0) {
      status->freeSwap = value;
    }
  }
  std::fclose(f);
  // Kernels before 3.14 have no MemAvailable: free plus the caches is the estimate.
  if (!haveAvailable && haveFree) status->availablePhysical = memFree + buffers + cached;
  // Swap figures are not required: when their lines are absent, the zeros set by GetMemoryStatus
  // stand.
  return haveTotal && (haveAvailable || haveFree);
}

}  // namespace

bool GetMemoryStatus(MemoryStatus* status) {
  if (status == nullptr) return false;
  *status = MemoryStatus();
  // A failed read may have filled some fields already; the sysinfo path below overwrites all four,
  // so the two sources never mix in a true result.
  if (ReadMemInfo(status)) return true;
  struct sysinfo info;
  if (::sysinfo(&info) != 0) return false;
  // sysinfo counts in units of `mem_unit` bytes: 1000 units of 4096 make 4096000 bytes. A zero
  // unit is taken as 1, so the counts are not wiped out.
  const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
  status->totalPhysical = static_cast<uint64_t>(info.totalram) * unit;
  status->availablePhysical = static_cast<uint64_t>(info.freeram + info.bufferram) * unit;
  status->totalSwap = static_cast<uint64_t>(info.totalswap) * unit;
  status->freeSwap = static_cast<uint64_t>(info.freeswap) * unit;
  return true;
}

bool GetRandomBytes(void* out, size_t n) {
  uint8_t* p = static_cast<uint8_t*>(out);
  size_t done = 0;
  // getrandom may return fewer bytes than asked or fail when a signal interrupts it, so each call
  // continues at `done`. Failed calls count towards the 16 too, which keeps a lasting error from
  // looping forever. With `n` of 0 no call is made and the result is true.
  for (int tries = 0; done < n && tries < 16; ++tries) {
    const ssize_t got = ::getrandom(p + done, n - done, 0);
    if (got > 0) done += static_cast<size_t>(got);
  }
  return done == n;
}

}  // namespace os

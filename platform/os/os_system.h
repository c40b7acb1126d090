// System status: free disk space and memory; the system's random source.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os {

// Bytes an unprivileged user may still write on the file system holding `folder` (a disk
// path): available blocks times the fragment size. False when the folder cannot be
// examined.
bool GetFreeDiskBytes(const char* folder, uint64_t* bytes);

struct MemoryStatus {
  uint64_t totalPhysical = 0;
  uint64_t availablePhysical = 0;  // what new allocations can get without swapping
  uint64_t totalSwap = 0;
  uint64_t freeSwap = 0;
  // Memory that can still be committed: available memory plus free swap.
  uint64_t AvailableCommit() const { return availablePhysical + freeSwap; }
};

// Reads /proc/meminfo (falling back on sysinfo). False when neither answers.
bool GetMemoryStatus(MemoryStatus* status);

// Fills `out` with `n` bytes of the system's random source (getrandom); false when it gives
// fewer.
bool GetRandomBytes(void* out, size_t n);

}  // namespace os

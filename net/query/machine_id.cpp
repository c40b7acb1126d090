// The per-machine identifier.
#include "net/query/machine_id.h"

#include <cstring>
#include <ctime>

#include "net/query/query_random.h"
#include "platform/os/os_clock.h"
#include "platform/os/os_registry.h"
#include "platform/os/os_registry_write.h"

namespace query {
namespace {

// Reads the stored identifier from the registry and, when the read fails or the length is wrong,
// makes a random one and writes it back. Both paths leave the dashed text in the same local
// buffer. The dashes are then dropped into a static buffer, which each call fills again.
constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kStoredLength = 19;  // four groups of four with three dashes
constexpr int kReadLimit = 260;

bool IsDash(int i) { return i == 4 || i == 9 || i == 14; }

void MakeIdentifier(char* out) {
  const uint64_t ticks = os::MonotonicTicks();
  const uint64_t counter = os::ReadTimeStampCounter();
  const uint32_t seed = static_cast<uint32_t>(std::time(nullptr)) ^ static_cast<uint32_t>(std::clock()) ^
                        static_cast<uint32_t>(ticks / 1000000) ^ static_cast<uint32_t>(counter) ^
                        static_cast<uint32_t>(counter >> 32);
  Random::Seed(seed);
  for (int i = 0; i < kStoredLength; ++i) {
    // The upper bound of Range is exclusive, so the index runs from 0 to 61 and never reaches the
    // alphabet's terminating 0.
    out[i] = IsDash(i) ? '-' : kAlphabet[Random::Range(0, 62)];
  }
  out[kStoredLength] = '\0';
}

}  // namespace

const char* GetMachineId() {
  static char id[17];
  char stored[kReadLimit] = {};
  const os::RegistryResult read =
      os::ReadRegistryString(os::RegistryHive::kCurrentUser, kMachineIdKey, kMachineIdValue, stored, sizeof stored);
  if (read != os::RegistryResult::kOk || std::strlen(stored) != kStoredLength) {
    MakeIdentifier(stored);
    os::CreateRegistryKey(os::RegistryHive::kCurrentUser, kMachineIdKey);
    os::WriteRegistryString(os::RegistryHive::kCurrentUser, kMachineIdKey, kMachineIdValue, stored);
  }
  int n = 0;
  for (int i = 0; i < kStoredLength; ++i) {
    // Skipping 3 dashes out of 19 characters leaves 16, which with the closing 0 fill the 17 bytes
    // exactly.
    if (!IsDash(i)) id[n++] = stored[i];
  }
  id[n] = '\0';
  return id;
}

}  // namespace query

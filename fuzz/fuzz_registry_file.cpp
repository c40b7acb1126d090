// Fuzzes the registry file's reader: any text, looked up for a few keys and values; a value
// found always fits its buffer, and a failed lookup leaves an empty text.
#include <cstdint>
#include <cstring>

#include "platform/os/os_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const char* keys[] = {"Software\\VM ZEVAZI\\Korvan Vortrek TM 2004 Demo", "a", ""};
  const char* names[] = {"Install Dir", "Language", "x", ""};
  for (const char* key : keys) {
    for (const char* name : names) {
      for (os::RegistryHive hive : {os::RegistryHive::kLocalMachine, os::RegistryHive::kCurrentUser}) {
        char out[128];
        std::memset(out, 'z', sizeof out);
        const os::RegistryResult r = os::ReadRegistryStringFromText(text, size, hive, key, name, out, sizeof out);
        if (std::memchr(out, '\0', sizeof out) == nullptr) __builtin_trap();
        if (r != os::RegistryResult::kOk && out[0] != '\0') __builtin_trap();
      }
    }
  }
  return 0;
}

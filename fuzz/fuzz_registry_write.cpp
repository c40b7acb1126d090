// The registry file's writer over arbitrary text: a value written into it reads back, and
// every other value of the text reads the same as before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os/os_registry.h"
#include "platform/os/os_registry_write.h"

namespace {

std::string ReadValue(const std::string& text, const char* key, const char* name, os::RegistryResult* result) {
  char out[256] = {};
  *result = os::ReadRegistryStringFromText(text.data(), text.size(), os::RegistryHive::kCurrentUser, key, name, out,
                                           sizeof out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* key = "Software\\Vortrek\\QueryClient";
  const char* others[] = {"A", "B", "Install Dir", "Crypt2"};
  std::string edited = text;
  if (os::CreateRegistryKeyInText(&edited, os::RegistryHive::kCurrentUser, key) != os::RegistryWriteResult::kOk) {
    std::abort();
  }
  // Creating a key changes no value that could be read before.
  for (const char* name : others) {
    os::RegistryResult before, after;
    const std::string a = ReadValue(text, key, name, &before);
    const std::string b = ReadValue(edited, key, name, &after);
    if (before == os::RegistryResult::kOk && (after != before || a != b)) std::abort();
  }
  const std::string beforeWrite = edited;
  if (os::WriteRegistryStringInText(&edited, os::RegistryHive::kCurrentUser, key, "Crypt", "ab12-cd34-ef56-gh78") !=
      os::RegistryWriteResult::kOk) {
    std::abort();
  }
  os::RegistryResult result;
  if (ReadValue(edited, key, "Crypt", &result) != "ab12-cd34-ef56-gh78" || result != os::RegistryResult::kOk) {
    std::abort();
  }
  for (const char* name : others) {
    os::RegistryResult before, after;
    const std::string a = ReadValue(beforeWrite, key, name, &before);
    const std::string b = ReadValue(edited, key, name, &after);
    if (before != after || a != b) std::abort();
  }
  return 0;
}

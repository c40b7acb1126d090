// The registry: string values under a key path of a hive, kept in one key=value text file.
// Each section names a hive and a key path, and each line below it a value:
//
//   [HKEY_LOCAL_MACHINE\Software\Publisher\Title]
//   Install Dir="/home/me/Games/Title/"
//
// The file is $VORTREK_REGISTRY_FILE when that is set, else "registry.ini" in the per-user
// config folder. Key paths and value names match without regard to ASCII case, as the
// registry's do. A value is the text between the first and the last double quote of its
// line, taken as it stands (no escapes, so "\" needs no doubling); a line whose value is
// not quoted holds no string. Lines starting with ";" or "#" are comments.
#pragma once

#include <cstddef>
#include <string>

namespace os {

enum class RegistryHive { kLocalMachine, kCurrentUser };

enum class RegistryResult {
  kOk,
  kNoFile,      // the registry file is missing or cannot be read
  kNoKey,       // no section for the hive and key path
  kNoValue,     // the key holds no value of that name
  kNotString,   // the value is not a quoted string
  kTooLong,     // the string and its terminator do not fit the caller's buffer
};

// The registry file's path.
std::string RegistryFilePath();

// The registry file's largest accepted size; a larger file is not read.
inline constexpr size_t kMaxRegistryFileBytes = size_t{1} << 20;

// Reads a string value into `out` (`size` bytes with its terminator). On anything but kOk,
// `out` holds an empty string (when size > 0).
RegistryResult ReadRegistryString(RegistryHive hive, const char* keyPath, const char* name, char* out,
                                  size_t size);

// The same lookup over the registry file's text held in memory.
RegistryResult ReadRegistryStringFromText(const char* text, size_t length, RegistryHive hive,
                                          const char* keyPath, const char* name, char* out, size_t size);

}  // namespace os

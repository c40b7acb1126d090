// Writing to the registry file (see os_registry.h): creating a key and setting a string
// value. The whole file is written to "<file>.TMP" and renamed over the old one, so a
// reader sees either the old file or the new one; every other section, line and comment is
// kept as it stands.
#pragma once

#include <string>

#include "platform/os/os_registry.h"

namespace os {

enum class RegistryWriteResult {
  kOk,
  kNoKey,    // the key does not exist (CreateRegistryKey makes it)
  kBadText,  // a key path, value name or value that one line of the file cannot hold
  kIoError,  // the file could not be read, or the new one could not be written
};

// Adds the key's section when it is missing (creating the file and its folder when needed).
RegistryWriteResult CreateRegistryKey(RegistryHive hive, const char* keyPath);

// Sets a string value of an existing key: the value's line is replaced where the key
// already holds the name (in any case), else a line is added at the end of the key's
// section.
RegistryWriteResult WriteRegistryString(RegistryHive hive, const char* keyPath, const char* name,
                                        const char* value);

// The same edits on the file's text held in memory; `text` is changed only on kOk.
RegistryWriteResult CreateRegistryKeyInText(std::string* text, RegistryHive hive, const char* keyPath);
RegistryWriteResult WriteRegistryStringInText(std::string* text, RegistryHive hive, const char* keyPath,
                                              const char* name, const char* value);

}  // namespace os

// The installation values that the outer setup registers and both setup programs read:
// string values under HKEY_LOCAL_MACHINE, key "Software\<publisher>\<title>".
#pragma once

#include <cstddef>
#include <string>

namespace setup {

inline constexpr const char* kPublisherKey = "VM ZEVAZI";
inline constexpr const char* kTitle = "Korvan Vortrek TM 2004 Demo";
// A value is read into a buffer of this size: at most 127 characters.
inline constexpr size_t kValueSize = 128;

// "Software\VM ZEVAZI\Korvan Vortrek TM 2004 Demo".
std::string InstallKeyPath();

// Reads one string value; false (and an empty text) when it cannot be read.
bool ReadInstallValue(const char* name, std::string* value);

// A folder value with a trailing separator: a missing "\" is added to a non-empty value
// (a value ending in "/" already has one).
std::string WithTrailingSeparator(const std::string& folder);

struct InstallLocations {
  std::string installDir;     // "Install Dir", with its trailing separator
  std::string installedFrom;  // "Installed From", with its trailing separator
  std::string folder;         // "Folder": the menu folder of the entries
};

// Reads "Install Dir", "Installed From" and "Folder"; a value that cannot be read is empty.
InstallLocations ReadInstallLocations();

}  // namespace setup

// Reading the installation values through the registry layer.
#include "setup_tools/install_values.h"

#include "platform/os/os_registry.h"

namespace setup {

std::string InstallKeyPath() { return std::string("Software\\") + kPublisherKey + "\\" + kTitle; }

bool ReadInstallValue(const char* name, std::string* value) {
  char buffer[kValueSize];
  const os::RegistryResult r = os::ReadRegistryString(os::RegistryHive::kLocalMachine, InstallKeyPath().c_str(),
                                                      name, buffer, sizeof buffer);
  if (r != os::RegistryResult::kOk) {
    // ReadInstallLocations ignores the result and goes by this empty text alone.
    value->clear();
    return false;
  }
  *value = buffer;
  return true;
}

std::string WithTrailingSeparator(const std::string& folder) {
  // An empty folder stays empty: a lone "\" would name a root folder instead of a missing value.
  if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder;
  return folder + "\\";
}

InstallLocations ReadInstallLocations() {
  InstallLocations l;
  ReadInstallValue("Install Dir", &l.installDir);
  ReadInstallValue("Installed From", &l.installedFrom);
  ReadInstallValue("Folder", &l.folder);
  // Added after reading, so an unreadable value is still empty and Installer::Run can stop on it.
  // `folder` keeps its registered form.
  l.installDir = WithTrailingSeparator(l.installDir);
  l.installedFrom = WithTrailingSeparator(l.installedFrom);
  return l;
}

}  // namespace setup

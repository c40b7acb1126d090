// Path confinement over lstat and realpath, component by component.
#include "platform/os/os_confine.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/os/os_path.h"

namespace os {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string DiskRealPath(const std::string& diskPath) {
  char buffer[PATH_MAX];
  if (::realpath(diskPath.c_str(), buffer) == nullptr) return std::string();
  return buffer;
}

bool Inside(const std::string& path, const std::string& base) {
  if (base == "/") return true;
  return path == base ||
         (path.size() > base.size() && path.compare(0, base.size(), base) == 0 && path[base.size()] == '/');
}

}  // namespace

std::string RealPath(const char* gamePath) {
  if (gamePath == nullptr || gamePath[0] == '\0') return std::string();
  return DiskRealPath(ResolvePath(gamePath));
}

bool PathStaysInside(const char* folder, const char* relative, bool finalMayBeLink) {
  if (folder == nullptr || relative == nullptr) return false;
  // The folder's real path is asked for only when a link is met: most paths hold none, and
  // resolving it costs a look at every component of the folder.
  std::string base;
  std::vector<std::string> parts;
  std::string component;
  for (const char* p = relative;; ++p) {
    if (*p == '\0' || IsSeparator(*p)) {
      if (!component.empty()) parts.push_back(component);
      component.clear();
      if (*p == '\0') break;
    } else {
      component.push_back(*p);
    }
  }
  std::string path = folder;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!path.empty() && !IsSeparator(path.back())) path.push_back('\\');
    path += parts[i];
    const std::string disk = ResolvePath(path.c_str());
    struct stat st;
    if (::lstat(disk.c_str(), &st) != 0) return true;  // the rest is still to be made
    if (!S_ISLNK(st.st_mode)) continue;
    if (i + 1 == parts.size()) return finalMayBeLink;
    if (base.empty()) base = RealPath(folder);
    if (base.empty()) return false;  // a link below a folder that cannot be resolved
    const std::string real = DiskRealPath(disk);
    if (real.empty() || !Inside(real, base)) return false;
  }
  return true;
}

}  // namespace os

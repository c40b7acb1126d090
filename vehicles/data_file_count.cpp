// Recursive count of data files through the path layer.
#include "vehicles/data_file_count.h"

#include <cstring>
#include <vector>

#include "platform/os/os_path.h"

namespace {

unsigned char AsciiLower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

bool EndsWithNoCase(const std::string& name, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (name.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (AsciiLower(static_cast<unsigned char>(name[name.size() - n + i])) !=
        AsciiLower(static_cast<unsigned char>(suffix[i]))) {
      return false;
    }
  }
  return true;
}

// Installations are a few levels deep; the cap only guards against a pathological tree.
constexpr int kMaxDepth = 16;

int CountBelow(const std::string& folder, const char* extension, int depth) {
  std::vector<os::FileInfo> entries;
  if (!os::ListDirectory(folder.c_str(), &entries)) return 0;
  int count = 0;
  for (const os::FileInfo& entry : entries) {
    if (entry.isDirectory) {
      if (depth < kMaxDepth) count += CountBelow(folder + entry.name + "\\", extension, depth + 1);
    } else if (EndsWithNoCase(entry.name, extension)) {
      ++count;
    }
  }
  return count;
}

}  // namespace

int CountDataFiles(const std::string& folder, const char* extension) {
  // An empty folder value means the current folder.
  std::string base = folder.empty() ? std::string(".\\") : folder;
  if (base.back() != '\\' && base.back() != '/') base += '\\';
  return CountBelow(base, extension, 0);
}

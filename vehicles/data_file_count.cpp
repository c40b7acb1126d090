// Recursive count of data files through the path layer.
#include "vehicles/data_file_count.h"

#include <cstring>
#include <vector>

#include "platform/os/os_path.h"
#include "shell/trace_log.h"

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

// Installations are a few levels deep; the walk caps only guard against a pathological
// tree, a folder value of "/" or a link loop (linked folders are never entered).
int CountBelow(const std::string& folder, const char* extension, int depth, int* foldersLeft) {
  if (depth > os::kMaxWalkDepth || *foldersLeft <= 0 || os::StopRequested()) return 0;
  --*foldersLeft;
  std::vector<os::FileInfo> entries;
  if (!os::ListDirectory(folder.c_str(), &entries)) return 0;
  int count = 0;
  for (const os::FileInfo& entry : entries) {
    if (entry.isDirectory) {
      if (!entry.isSymlink) count += CountBelow(folder + entry.name + "\\", extension, depth + 1, foldersLeft);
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
  int foldersLeft = os::kMaxWalkFolders;
  const int count = CountBelow(base, extension, 0, &foldersLeft);
  if (foldersLeft <= 0) {
    TRACE(1, "%s holds more than %d folders: only the first were searched for %s files", base.c_str(),
          os::kMaxWalkFolders, extension);
  }
  return count;
}

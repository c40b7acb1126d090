// DeleteFolderTree over the path layer.
#include "frontend/toolkit/delete_folder_tree.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/os/os_path.h"

namespace {
// Deletes a folder tree from the bottom up: each folder's entries go first, subfolders by
// recursion, then the emptied folder. The first failure ends the walk at every level, and what was
// already removed stays removed.
constexpr size_t kMaxPath = 1024;

bool DeleteTree(const std::string& folder, int depth) {
  // Tested at each level, because every name added makes the path longer.
  if (folder.size() >= kMaxPath || depth > os::kMaxWalkDepth) return false;
  std::string prefix = folder;
  if (prefix.empty() || (prefix.back() != '\\' && prefix.back() != '/')) prefix += '\\';
  std::vector<os::FileInfo> entries;
  if (!os::ListDirectory(prefix.c_str(), &entries, true)) return false;
  for (const os::FileInfo& entry : entries) {
    const std::string path = prefix + entry.name;
    bool removed;
    // Comes before the directory test, so a link to a folder is not walked into.
    if (entry.isSymlink) {
      removed = os::RemoveLink(path.c_str());
    } else if (entry.isDirectory) {
      removed = DeleteTree(path, depth + 1);
    } else {
      removed = (!entry.readOnly || os::MakeWritable(path.c_str())) && os::RemoveFile(path.c_str());
    }
    if (!removed) return false;
  }
  return os::RemoveDirectory(folder.c_str());
}
}  // namespace

bool DeleteFolderTree(const char* path) {
  if (path == nullptr || path[0] == '\0' || std::strlen(path) >= kMaxPath) return false;
  return DeleteTree(path, 0);
}

/*
 * Turns names written in vehicle files into paths that exist, and folders into lists of matching
 * files. The single lookup tries its folders in turn and stops at the first hit. The listing
 * compares absolute paths, then rebuilds each result on the caller's own spelling of the folder.
 */
#include "vehicles/companion_file.h"

#include <cstring>

#include "engine/util/dir_list.h"
#include "platform/os/os_path.h"
#include "shell/config.h"
#include "shell/trace_log.h"

namespace {

// The folder part of a path with its last separator, or "" for a bare name.
std::string FolderOf(const char* path) {
  const char* last = nullptr;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') last = p;
  }
  return last == nullptr ? std::string() : std::string(path, static_cast<size_t>(last - path + 1));
}

}  // namespace

bool FindCompanionFile(const char* ownFile, const char* name, const char* extension, std::string* out,
                       CompanionTrace trace) {
  // Cleared before `name` is read, so `name` must not point into `*out`.
  out->clear();
  // A missing or empty name fails without a trace.
  if (name == nullptr || name[0] == '\0') return false;
  std::string file = name;
  // The dot may be anywhere in the name, folders included: "..\engine" gets no extension.
  if (std::strchr(name, '.') == nullptr && extension != nullptr) file += extension;

  const std::string candidates[] = {
      FolderOf(ownFile != nullptr ? ownFile : "") + file,
      std::string(GetConfig().GetVehiclesDir()) + file,
      std::string("common\\") + file,
  };
  for (const std::string& candidate : candidates) {
    if (os::FileExists(candidate.c_str())) {
      *out = candidate;
      return true;
    }
  }
  if (trace != nullptr) {
    trace("Could not find %s", file.c_str());
  } else {
    TRACE(1, "Could not find %s", file.c_str());
  }
  return false;
}

std::vector<std::string> ListFilesBelow(const std::string& folder, const char* pattern, bool sortByName) {
  std::string base = folder;
  while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  // The folder listed: the current one for an empty value, the root for "/".
  const bool current = folder.empty();
  // `base` is empty here only when the folder was nothing but separators, hence the root.
  const std::string listed = current ? std::string(1, '.') : (base.empty() ? std::string(1, '/') : base);
  DirList list;
  list.Scan(pattern, true, listed.c_str(), false);
  if (sortByName) list.Sort(DirList::kNameAscending);
  // The listed paths are the disk's (absolute); the part below the folder is found there.
  std::string baseOnDisk = os::ResolvePath(listed.c_str());
  if (baseOnDisk.empty() || baseOnDisk[0] != '/') baseOnDisk = os::CurrentDirectory() + "/" + baseOnDisk;
  // The closing slash keeps a sibling out: "/cars/a/" is no prefix of "/cars/ab/x.veh".
  if (baseOnDisk.back() != '/') baseOnDisk += '/';
  const std::string prefix = current ? std::string() : (base.empty() ? std::string(1, '/') : base + "\\");
  std::vector<std::string> paths;
  for (bool more = list.First(); more; more = list.Next()) {
    const char* full = list.GetFullPath();
    if (full == nullptr) continue;
    std::string onDisk = os::ResolvePath(full);
    if (onDisk.empty() || onDisk[0] != '/') onDisk = os::CurrentDirectory() + "/" + onDisk;
    // Both sides are resolved and absolute by now; a path that still doesn't start with the folder
    // is dropped.
    if (onDisk.compare(0, baseOnDisk.size(), baseOnDisk) != 0) continue;
    std::string relative = onDisk.substr(baseOnDisk.size());
    for (char& c : relative) {
      if (c == '/') c = '\\';
    }
    // For "cars/", "/game/cars/a/b.veh" becomes "cars\a\b.veh".
    paths.push_back(prefix + relative);
  }
  return paths;
}

// Folder listings read through the path layer, upper-cased once for the lookups.
#include "engine/core/folder_listing_cache.h"

#include <vector>

#include "engine/core/engine_names.h"
#include "platform/os/os_path.h"

// Serves a folder's listing from the map, reading the disk only on the first request for that
// spelling. Failed listings are kept too, so repeated misses cost nothing.
const FolderListing* FolderListingCache::Get(const std::string& folder) {
  auto it = listings_.find(folder);
  if (it != listings_.end()) return it->second.get();
  auto listing = std::make_unique<FolderListing>();
  std::vector<os::FileInfo> infos;
  if (os::ListDirectory(folder.c_str(), &infos)) {
    listing->exists = true;
    listing->files.reserve(infos.size());
    for (const os::FileInfo& info : infos) {
      if (!info.isDirectory) listing->files.insert(EngineUpper(info.name.c_str()));
    }
  }
  // Taken before the move empties listing; the object stays at this address when the map grows.
  const FolderListing* result = listing.get();
  listings_.emplace(folder, std::move(listing));
  return result;
}

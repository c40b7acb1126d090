// Cached folder listings for the engine's resource lookup: a lookup tries the name as
// written and under up to 32 search paths before the archives, so the misses must not cost
// a trip to the disk each. A listing is read once through the path layer and kept until
// the cache is flushed.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

struct FolderListing {
  bool exists = false;
  std::unordered_set<std::string> files;  // upper-cased names of everything but folders
  bool HasFile(const std::string& upperName) const { return files.count(upperName) != 0; }
};

class FolderListingCache {
 public:
  // The listing of a folder given as a game path ("." for the current folder). Never null;
  // a folder that cannot be listed gives an empty listing. Valid until Flush.
  const FolderListing* Get(const std::string& folder);
  void Flush() { listings_.clear(); }

 private:
  std::unordered_map<std::string, std::unique_ptr<FolderListing>> listings_;
};

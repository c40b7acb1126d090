// DirList: the files of a folder that match a wildcard pattern, optionally through every
// subfolder, with their find data, sorted in one of four orders and handed out through a
// cursor as full paths or as paths relative to the scanned folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FindData {
  std::string fileName;
  uint64_t size = 0;
  int64_t lastWriteTime = 0;  // seconds since the epoch
  bool isDirectory = false;
  bool readOnly = false;
};

class DirList {
 public:
  enum SortMode { kNameAscending = 0, kNameDescending = 1, kNewestFirst = 2, kOldestFirst = 3 };
  static constexpr size_t kPathSize = 512;

  // Lists the files of `directory` (null: ".") matching `pattern` (wildcards "*" and "?",
  // ASCII case folded; "*.*" matches every name). With `recurse`, the files of each
  // subfolder come first, subfolder by subfolder in name order. With `strip`, paths are
  // handed out relative to `directory`. Linked folders are never entered, and the walk
  // keeps to the path layer's walk caps (see WasCut). Replaces the previous listing.
  void Scan(const char* pattern, bool recurse, const char* directory, bool strip);
  void Sort(int mode);
  // True when the last Scan stopped early: a folder deeper than the walk's depth cap, more
  // folders than its folder cap, or a stop request. What was found until then is listed.
  bool WasCut() const { return cut_; }

  bool First();
  bool Next();
  int Count() const { return static_cast<int>(entries_.size()); }
  const FindData* GetFindData() const;
  // The current entry's path (full, or relative to the base folder), or null.
  const char* GetFullPath();
  // The part of that path after its last separator.
  const char* GetFileName();
  void Clear();

 private:
  struct Entry {
    FindData data;
    std::string directory;  // ends in a separator
  };
  // `here` is the folder being listed on disk; `remembered` the folder it was entered from.
  void ScanFolder(const char* pattern, bool recurse, const std::string& directory, bool absolute,
                  const std::string& remembered, int depth);
  void MergeSort(size_t begin, size_t count, std::vector<Entry>& scratch);
  bool TakesFirst(const Entry& a, const Entry& b) const;

  std::vector<Entry> entries_;
  size_t cursor_ = 0;
  bool cursorSet_ = false;
  char path_[kPathSize] = {};
  std::string baseDirectory_;
  bool strip_ = false;
  int sortMode_ = 0;
  int foldersListed_ = 0;
  bool cut_ = false;
};

// Case-insensitive substring search: the first match in `text`, or null (also for a null or
// empty text or pattern).
const char* FindNoCase(const char* text, const char* pattern);

// Wildcard match of a file name, "*" and "?" with ASCII case folded; "*.*" matches all.
bool WildcardMatch(const char* pattern, const char* name);

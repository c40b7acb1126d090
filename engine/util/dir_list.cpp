// Directory listing over the path layer: no change of working folder, a listing order that
// is the same on every machine (names sorted case-folded before the chosen sort), and no
// descent through symbolic links (a loop would recurse without end).
#include "engine/util/dir_list.h"

#include <algorithm>
#include <cstring>

#include "engine/util/ascii.h"
#include "engine/util/safe_snprintf.h"
#include "platform/os/os_path.h"

namespace {

bool IsAbsoluteDirectory(const char* d) {
  return d[0] == '/' || (d[0] == '\\' && d[1] == '\\') || std::strchr(d, ':') != nullptr;
}

bool EndsInSeparator(const std::string& s) { return !s.empty() && (s.back() == '\\' || s.back() == '/'); }

bool FoldedLess(const os::FileInfo& a, const os::FileInfo& b) {
  const int c = AsciiCompareNoCase(a.name.c_str(), b.name.c_str());
  if (c != 0) return c < 0;
  return a.name < b.name;
}

}  // namespace

bool WildcardMatch(const char* pattern, const char* name) {
  if (pattern == nullptr || name == nullptr) return false;
  if (std::strcmp(pattern, "*.*") == 0 || std::strcmp(pattern, "*") == 0) return true;
  const char* p = pattern;
  const char* n = name;
  const char* starP = nullptr;
  const char* starN = nullptr;
  while (*n != '\0') {
    if (*p == '*') {
      starP = ++p;
      starN = n;
    } else if (*p != '\0' && (*p == '?' || AsciiUpper(static_cast<unsigned char>(*p)) ==
                                               AsciiUpper(static_cast<unsigned char>(*n)))) {
      ++p;
      ++n;
    } else if (starP != nullptr) {
      p = starP;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  // "name." style patterns: a trailing ".*" also matches a name without a dot.
  if (p[0] == '.' && p[1] == '*' && p[2] == '\0') return true;
  return *p == '\0';
}

const char* FindNoCase(const char* text, const char* pattern) {
  if (text == nullptr || pattern == nullptr || text[0] == '\0' || pattern[0] == '\0') return nullptr;
  for (const char* start = text; *start != '\0'; ++start) {
    const char* t = start;
    const char* p = pattern;
    while (*t != '\0' && *p != '\0' &&
           AsciiUpper(static_cast<unsigned char>(*t)) == AsciiUpper(static_cast<unsigned char>(*p))) {
      ++t;
      ++p;
    }
    if (*p == '\0') return start;
  }
  return nullptr;
}

void DirList::Clear() {
  entries_.clear();
  cursor_ = 0;
  cursorSet_ = false;
}

void DirList::Scan(const char* pattern, bool recurse, const char* directory, bool strip) {
  Clear();
  strip_ = strip;
  baseDirectory_.clear();
  const char* dir = directory != nullptr ? directory : ".";
  if (strip && directory != nullptr) {
    baseDirectory_ = directory;
    for (char& c : baseDirectory_) c = AsciiUpper(c);
  }
  if (pattern == nullptr) return;
  const std::string cwd = os::CurrentDirectory();
  if (cwd.empty()) return;
  foldersListed_ = 0;
  cut_ = false;
  ScanFolder(pattern, recurse, dir, IsAbsoluteDirectory(dir), cwd, 0);
  cursor_ = 0;
  cursorSet_ = !entries_.empty();
}

void DirList::ScanFolder(const char* pattern, bool recurse, const std::string& directory, bool absolute,
                         const std::string& remembered, int depth) {
  // A walk ends in bounded time: at the depth and folder caps, and at a stop request.
  if (depth > os::kMaxWalkDepth || foldersListed_ >= os::kMaxWalkFolders || os::StopRequested()) {
    cut_ = true;
    return;
  }
  ++foldersListed_;
  // The folder on disk that is listed ("entering" it, without changing the process's folder).
  std::string here;
  if (absolute) {
    here = directory;
  } else if (directory == ".") {
    here = remembered;
  } else {
    here = remembered + "/" + directory;
  }
  std::vector<os::FileInfo> listing;
  if (!os::ListDirectory(here.c_str(), &listing)) return;
  std::sort(listing.begin(), listing.end(), FoldedLess);
  const std::string hereOnDisk = os::ResolvePath(here.c_str());

  if (recurse) {
    for (const os::FileInfo& info : listing) {
      if (!info.isDirectory || info.isSymlink) continue;  // linked folders are not followed
      ScanFolder(pattern, true, info.name, false, hereOnDisk, depth + 1);
    }
  }

  // The directory text of this folder's entries, ending in a separator.
  std::string text;
  if (absolute) {
    text = directory;
  } else if (directory == ".") {
    text = remembered;
  } else {
    text = remembered + "\\" + directory;
  }
  if (!EndsInSeparator(text)) text += "\\";

  for (const os::FileInfo& info : listing) {
    if (info.isDirectory) continue;
    if (!WildcardMatch(pattern, info.name.c_str())) continue;
    // Links are listed with what they point at (the path layer reports the target).
    Entry e;
    e.data.fileName = info.name;
    e.data.size = info.size;
    e.data.lastWriteTime = info.lastWriteTime;
    e.data.readOnly = info.readOnly;
    e.directory = text;
    entries_.push_back(std::move(e));
  }
}

bool DirList::TakesFirst(const Entry& a, const Entry& b) const {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a.data.fileName.c_str());
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b.data.fileName.c_str());
  switch (sortMode_) {
    case kNameDescending:
      return std::strcmp(reinterpret_cast<const char*>(x), reinterpret_cast<const char*>(y)) > 0;
    case kNewestFirst:
      return a.data.lastWriteTime > b.data.lastWriteTime;
    case kOldestFirst:
      return a.data.lastWriteTime < b.data.lastWriteTime;
    default:
      return std::strcmp(reinterpret_cast<const char*>(x), reinterpret_cast<const char*>(y)) < 0;
  }
}

// Top-down merge sort splitting after the first count/2 entries; the first half's entry is
// taken only when the comparison holds, so equal keys come second half first.
void DirList::MergeSort(size_t begin, size_t count, std::vector<Entry>& scratch) {
  if (count < 2) return;
  const size_t half = count / 2;
  MergeSort(begin, half, scratch);
  MergeSort(begin + half, count - half, scratch);
  size_t i = begin, j = begin + half;
  const size_t iEnd = begin + half, jEnd = begin + count;
  scratch.clear();
  while (i < iEnd && j < jEnd) {
    if (TakesFirst(entries_[i], entries_[j])) {
      scratch.push_back(std::move(entries_[i++]));
    } else {
      scratch.push_back(std::move(entries_[j++]));
    }
  }
  while (i < iEnd) scratch.push_back(std::move(entries_[i++]));
  while (j < jEnd) scratch.push_back(std::move(entries_[j++]));
  for (size_t k = 0; k < count; ++k) entries_[begin + k] = std::move(scratch[k]);
}

void DirList::Sort(int mode) {
  sortMode_ = mode;
  std::vector<Entry> scratch;
  scratch.reserve(entries_.size());
  MergeSort(0, entries_.size(), scratch);
  cursor_ = 0;
  cursorSet_ = !entries_.empty();
}

bool DirList::First() {
  cursor_ = 0;
  cursorSet_ = !entries_.empty();
  return cursorSet_;
}

bool DirList::Next() {
  if (!cursorSet_) return false;
  ++cursor_;
  if (cursor_ >= entries_.size()) {
    cursorSet_ = false;
    return false;
  }
  return true;
}

const FindData* DirList::GetFindData() const {
  return cursorSet_ && cursor_ < entries_.size() ? &entries_[cursor_].data : nullptr;
}

const char* DirList::GetFullPath() {
  if (!cursorSet_ || cursor_ >= entries_.size()) return nullptr;
  const Entry& e = entries_[cursor_];
  if (SafeSnprintf(path_, kPathSize - 1, "%s%s", e.directory.c_str(), e.data.fileName.c_str()) < 0) {
    return nullptr;  // a path that does not fit is not handed out cut
  }
  if (!strip_) return path_;
  const char* at = FindNoCase(path_, baseDirectory_.c_str());
  if (at == nullptr) return nullptr;
  at += baseDirectory_.size();
  if (*at == '\\' || *at == '/') ++at;
  return at;
}

const char* DirList::GetFileName() {
  const char* path = GetFullPath();
  if (path == nullptr) return nullptr;
  const char* name = path;
  for (const char* p = path + 1; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') name = p + 1;
  }
  return name;
}

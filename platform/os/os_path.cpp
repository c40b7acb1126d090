// Path resolution over POSIX with a cache of folder listings: "\" and "/" separate,
// components fold ASCII case.
#include "platform/os/os_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

namespace os {
namespace {

// What the last component of a path must be.
enum class Want { kAny, kFile, kDirectory };

unsigned char FoldUpper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

std::string Folded(const std::string& name) {
  std::string out(name);
  for (char& c : out) c = static_cast<char>(FoldUpper(static_cast<unsigned char>(c)));
  return out;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Splits a game path into components, taking "." and ".." lexically as Windows does.
std::vector<std::string> Components(const char* path) {
  std::vector<std::string> parts;
  const bool absolute = IsSeparator(path[0]);
  std::string cur;
  auto flush = [&]() {
    if (cur.empty() || cur == ".") {
      // nothing
    } else if (cur == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
    } else if (cur == ".." && absolute) {
      // "/.." is "/"
    } else {
      parts.push_back(cur);
    }
    cur.clear();
  };
  for (const char* p = path; *p; ++p) {
    if (IsSeparator(*p)) {
      flush();
    } else {
      cur.push_back(*p);
    }
  }
  flush();
  return parts;
}

// Folder keys: "" is the current folder, "/" the root.
std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir == "/") return "/" + name;
  return dir + "/" + name;
}

std::string DiskFolder(const std::string& key) { return key.empty() ? "." : key; }

void SplitParent(const std::string& path, std::string* parent, std::string* name) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    parent->clear();
    *name = path;
  } else if (slash == 0) {
    parent->assign(1, '/');
    *name = path.substr(1);
  } else {
    *parent = path.substr(0, slash);
    *name = path.substr(slash + 1);
  }
}

struct Entry {
  std::string folded;
  std::string name;
  mutable bool isDirectory;  // not part of the order
};

// Entries by folded name, then byte order among names that differ only by case; a folded
// name alone finds the first of its case variants.
struct EntryOrder {
  using is_transparent = void;
  bool operator()(const Entry& a, const Entry& b) const {
    if (a.folded != b.folded) return a.folded < b.folded;
    return a.name < b.name;
  }
  bool operator()(const Entry& a, const std::string& folded) const { return a.folded < folded; }
  bool operator()(const std::string& folded, const Entry& b) const { return folded < b.folded; }
};

// A folder's listing. Ordered in a tree, so that noting one created or removed name costs
// the logarithm of the folder's size: a folder of n files made one by one costs n log n, not
// the n squared of a sorted array moved at every insert.
struct Folder {
  std::set<Entry, EntryOrder> entries;
};

enum class Lookup { kFound, kNotFound, kUnlistable, kVanished };

std::atomic<uint64_t> g_folderReads{0};

// Reads a folder from the disk. kVanished when the folder itself is gone (a stale parent).
void ReportUnreadable(const std::string& diskPath, int error);

Lookup ReadFolder(const std::string& key, Folder* out) {
  ++g_folderReads;
  const std::string disk = DiskFolder(key);
  DIR* d = ::opendir(disk.c_str());
  if (d == nullptr) {
    if (errno == ENOENT || errno == ENOTDIR) return Lookup::kVanished;
    ReportUnreadable(disk, errno);
    return Lookup::kUnlistable;
  }
  out->entries.clear();
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    bool isDirectory = e->d_type == DT_DIR;
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat st;
      const std::string full = Join(key.empty() ? std::string() : key, e->d_name);
      isDirectory = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    out->entries.insert(Entry{Folded(e->d_name), e->d_name, isDirectory});
  }
  ::closedir(d);
  return Lookup::kFound;
}

bool Accepts(const Entry& e, Want want) {
  switch (want) {
    case Want::kFile: return !e.isDirectory;
    case Want::kDirectory: return e.isDirectory;
    default: return true;
  }
}

const Entry* Match(const Folder& folder, const std::string& name, const std::string& folded, Want want) {
  auto it = folder.entries.lower_bound(folded);
  const Entry* first = nullptr;
  for (; it != folder.entries.end() && it->folded == folded; ++it) {
    if (!Accepts(*it, want)) continue;
    if (it->name == name) return &*it;
    if (first == nullptr) first = &*it;
  }
  return first;
}

struct Resolved {
  std::string path;
  bool allFound = true;      // every component exists on disk as asked
  bool parentsFound = true;  // every component but the last exists
};

class PathCache {
 public:
  Resolved Resolve(const char* gamePath, Want want, bool fresh) {
    std::lock_guard<std::mutex> lock(mutex_);
    Resolved r = ResolveLocked(gamePath, want, fresh);
    return r;
  }

  void NoteCreated(const std::string& path, bool isDirectory) {
    std::string parent, name;
    SplitParent(path, &parent, &name);
    if (name.empty() || name == "." || name == "..") return;
    std::lock_guard<std::mutex> lock(mutex_);
    auto f = folders_.find(parent);
    if (f == folders_.end()) return;
    const auto inserted = f->second.entries.insert(Entry{Folded(name), name, isDirectory});
    if (!inserted.second) inserted.first->isDirectory = isDirectory;
  }

  void NoteRemoved(const std::string& path) {
    std::string parent, name;
    SplitParent(path, &parent, &name);
    std::lock_guard<std::mutex> lock(mutex_);
    auto f = folders_.find(parent);
    if (f != folders_.end()) f->second.entries.erase(Entry{Folded(name), name, false});
    // A removed or renamed folder takes its cached listings with it: its own key and the
    // keys below it, which sort together between path + "/" and path + "0" ("/" + 1).
    folders_.erase(path);
    folders_.erase(folders_.lower_bound(path + "/"), folders_.lower_bound(path + "0"));
  }

  void StoreListing(const std::string& key, Folder folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    folders_[key] = std::move(folder);
  }

  void Flush() {
    std::lock_guard<std::mutex> lock(mutex_);
    folders_.clear();
  }

  void AddExclusiveRoot(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    exclusiveRoots_.push_back(key);
    // Listings kept from before may miss what others made meanwhile: the tree's are read
    // afresh, then kept up to date.
    for (auto it = folders_.begin(); it != folders_.end();) {
      it = IsBelow(it->first, key) ? folders_.erase(it) : std::next(it);
    }
  }

  void RemoveExclusiveRoot(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find(exclusiveRoots_.begin(), exclusiveRoots_.end(), key);
    if (it != exclusiveRoots_.end()) exclusiveRoots_.erase(it);
  }

 private:
  // Finds `name` in folder `key`: from the cache, and read again from the disk on a miss.
  Lookup Find(const std::string& key, const std::string& name, Want want, bool fresh, std::string* found) {
    const std::string folded = Folded(name);
    auto f = folders_.find(key);
    if (f != folders_.end() && !fresh) {
      if (const Entry* e = Match(f->second, name, folded, want)) {
        *found = e->name;
        return Lookup::kFound;
      }
      // In a tree this process writes alone, the listing it kept up to date is complete.
      if (InExclusiveTree(key)) return Lookup::kNotFound;
    }
    Folder folder;
    const Lookup read = ReadFolder(key, &folder);
    if (read != Lookup::kFound) {
      if (f != folders_.end()) folders_.erase(f);
      return read;
    }
    Folder& stored = folders_[key];
    stored = std::move(folder);
    if (const Entry* e = Match(stored, name, folded, want)) {
      *found = e->name;
      return Lookup::kFound;
    }
    return Lookup::kNotFound;
  }

  Resolved ResolveLocked(const char* gamePath, Want want, bool fresh) {
    Resolved r;
    const bool absolute = IsSeparator(gamePath[0]);
    const std::vector<std::string> parts = Components(gamePath);
    std::string dir = absolute ? "/" : "";
    bool onDisk = true;
    for (size_t i = 0; i < parts.size(); ++i) {
      std::string comp = parts[i];
      const bool last = i + 1 == parts.size();
      if (comp == "..") {
        // Only leading ".." of a relative path remain; they are taken as written.
      } else if (onDisk) {
        std::string found;
        switch (Find(dir, comp, last ? want : Want::kDirectory, fresh, &found)) {
          case Lookup::kFound:
            comp = found;
            break;
          case Lookup::kUnlistable:
            // A folder we may pass through but not list: the name is taken as written.
            break;
          case Lookup::kVanished:
            // A cached parent that is gone or changed: look again from the disk.
            if (!fresh) return ResolveLocked(gamePath, want, true);
            onDisk = false;
            break;
          case Lookup::kNotFound:
            onDisk = false;
            break;
        }
      }
      if (!onDisk) {
        r.allFound = false;
        if (!last) r.parentsFound = false;
      }
      dir = Join(dir, comp);
    }
    r.path = dir.empty() ? "." : dir;
    return r;
  }

  // The folder key `key` is `root` or below it.
  static bool IsBelow(const std::string& key, const std::string& root) {
    if (key == root) return true;
    if (root.empty()) return key.empty() || key[0] != '/';  // the current folder: every relative key
    if (root == "/") return !key.empty() && key[0] == '/';
    return key.size() > root.size() && key.compare(0, root.size(), root) == 0 && key[root.size()] == '/';
  }

  bool InExclusiveTree(const std::string& key) const {
    for (const std::string& root : exclusiveRoots_) {
      if (IsBelow(key, root)) return true;
    }
    return false;
  }

  std::mutex mutex_;
  std::map<std::string, Folder> folders_;  // ordered: the listings below a folder sort together
  std::vector<std::string> exclusiveRoots_;  // folder keys of the ExclusiveTree scopes alive
};

PathCache& Cache() {
  static PathCache* cache = new PathCache();  // never destroyed: used until the very end
  return *cache;
}

// Runs `op` on the resolved path. When it fails with "no such file" although the cache said
// the path was there (something else changed the disk), the path is resolved afresh from
// the disk and `op` runs once more on the new spelling.
template <typename Op>
bool Attempt(const char* gamePath, Want want, bool creates, Op op) {
  if (gamePath == nullptr) {
    errno = EINVAL;
    return false;
  }
  const Resolved r = Cache().Resolve(gamePath, want, false);
  errno = 0;
  if (op(r.path)) return true;
  const int error = errno;
  if ((error == ENOENT || error == ENOTDIR) && (creates ? r.parentsFound : r.allFound)) {
    const Resolved again = Cache().Resolve(gamePath, want, true);
    if (again.path != r.path) {
      errno = 0;
      if (op(again.path)) return true;
      return false;
    }
  }
  errno = error;
  return false;
}

int OpenFlags(const char* mode) {
  const bool plus = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'r': return plus ? O_RDWR : O_RDONLY;
    case 'w': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return -1;
  }
}

void FillInfo(const std::string& name, const struct stat& st, bool isSymlink, FileInfo* out) {
  out->name = name;
  out->isDirectory = S_ISDIR(st.st_mode);
  out->isSymlink = isSymlink;
  out->readOnly = (st.st_mode & S_IWUSR) == 0;
  out->size = static_cast<uint64_t>(st.st_size);
  out->lastWriteTime = static_cast<int64_t>(st.st_mtime);
  out->lastWriteNanoseconds = static_cast<int32_t>(st.st_mtim.tv_nsec);
}

}  // namespace

std::string ResolvePath(const char* gamePath) {
  if (gamePath == nullptr) return std::string();
  return Cache().Resolve(gamePath, Want::kAny, false).path;
}

namespace {

std::atomic<NotAFileReporter> g_notAFileReporter{nullptr};
std::atomic<StopCheck> g_stopCheck{nullptr};

}  // namespace

void SetNotAFileReporter(NotAFileReporter reporter) { g_notAFileReporter.store(reporter); }

namespace {

std::atomic<UnreadableReporter> g_unreadableReporter{nullptr};

// Each path once: the resolver may try a folder again and again.
void ReportUnreadable(const std::string& diskPath, int error) {
  const UnreadableReporter report = g_unreadableReporter.load();
  if (report == nullptr) return;
  static std::mutex mutex;
  static std::vector<std::string>* told = new std::vector<std::string>;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (std::find(told->begin(), told->end(), diskPath) != told->end()) return;
    told->push_back(diskPath);
  }
  report(diskPath.c_str(), std::strerror(error));
  errno = error;
}

}  // namespace

void SetUnreadableReporter(UnreadableReporter reporter) { g_unreadableReporter.store(reporter); }
void SetStopCheck(StopCheck check) { g_stopCheck.store(check); }

bool StopRequested() {
  const StopCheck check = g_stopCheck.load();
  return check != nullptr && check();
}

namespace {

struct AbruptEndFiles {
  std::mutex mutex;
  std::vector<std::string> paths;  // disk paths
};
AbruptEndFiles& AbruptEnd() {
  static AbruptEndFiles* files = new AbruptEndFiles;  // never destroyed: read at any end
  return *files;
}

}  // namespace

void RemoveAtAbruptEnd(const char* diskPath) {
  AbruptEndFiles& files = AbruptEnd();
  std::lock_guard<std::mutex> lock(files.mutex);
  if (std::find(files.paths.begin(), files.paths.end(), diskPath) == files.paths.end()) {
    files.paths.emplace_back(diskPath);
  }
}

void KeepAtAbruptEnd(const char* diskPath) {
  AbruptEndFiles& files = AbruptEnd();
  std::lock_guard<std::mutex> lock(files.mutex);
  files.paths.erase(std::remove(files.paths.begin(), files.paths.end(), diskPath), files.paths.end());
}

void RemoveFilesAtAbruptEnd() {
  AbruptEndFiles& files = AbruptEnd();
  std::lock_guard<std::mutex> lock(files.mutex);
  for (const std::string& path : files.paths) ::unlink(path.c_str());
  files.paths.clear();
}

int OpenDescriptor(const char* gamePath, const char* mode) {
  if (gamePath == nullptr || mode == nullptr) {
    errno = EINVAL;
    return -1;
  }
  const int flags = OpenFlags(mode);
  if (flags < 0) {
    errno = EINVAL;
    return -1;
  }
  int fd = -1;
  std::string opened;
  std::string notAFile;
  Attempt(gamePath, Want::kFile, (flags & O_CREAT) != 0, [&](const std::string& path) {
    // Non-blocking, so that a FIFO without a writer or a device cannot hold the open.
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) {
      if (errno == ENXIO) notAFile = path;  // a FIFO without a reader, opened for writing
      if (errno == EACCES || errno == EPERM || errno == EIO) ReportUnreadable(path, errno);
      return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      // Linux opens folders for reading; a folder is never the file asked for, and neither
      // is a FIFO, a device node or a socket.
      const bool folder = S_ISDIR(st.st_mode);
      ::close(fd);
      fd = -1;
      if (!folder) notAFile = path;
      errno = folder ? EISDIR : EINVAL;
      return false;
    }
    // Reads and writes of a regular file block as usual.
    const int status = ::fcntl(fd, F_GETFL);
    if (status != -1) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    opened = path;
    return true;
  });
  if (fd < 0 && !notAFile.empty()) {
    const int error = errno;
    if (const NotAFileReporter report = g_notAFileReporter.load()) report(notAFile.c_str());
    errno = error == ENXIO ? EINVAL : error;
  }
  if (fd >= 0 && (flags & O_CREAT) != 0) Cache().NoteCreated(opened, false);
  return fd;
}

FILE* OpenFile(const char* gamePath, const char* mode) {
  const int fd = OpenDescriptor(gamePath, mode);
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, mode);
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

bool MakeDirectory(const char* gamePath) {
  std::string made;
  const bool ok = Attempt(gamePath, Want::kDirectory, true, [&](const std::string& path) {
    struct stat st;
    if (::mkdir(path.c_str(), 0777) == 0) {
      made = path;
      return true;
    }
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  });
  if (!made.empty()) Cache().NoteCreated(made, true);
  return ok;
}

bool MakeDirectories(const char* gamePath) {
  if (gamePath == nullptr) return false;
  // Writers make a file's folder before each file: an existing folder costs one look.
  if (DirectoryExists(gamePath)) return true;
  std::string sofar = IsSeparator(gamePath[0]) ? "/" : "";
  for (const std::string& comp : Components(gamePath)) {
    sofar = Join(sofar, comp);
    if (comp == "..") continue;
    if (!MakeDirectory(sofar.c_str())) return false;
  }
  return true;
}

bool RenameFile(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) return false;
  std::string source;
  bool sourceIsDirectory = false;
  const bool found = Attempt(from, Want::kAny, false, [&](const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;
    source = path;
    sourceIsDirectory = S_ISDIR(st.st_mode);
    return true;
  });
  if (!found) return false;
  // The target is matched as what is being moved: a file never lands on a folder of a
  // case-variant name.
  std::string target;
  const Want targetWant = sourceIsDirectory ? Want::kDirectory : Want::kFile;
  const bool ok = Attempt(to, targetWant, true, [&](const std::string& path) {
    if (::rename(source.c_str(), path.c_str()) != 0) return false;
    target = path;
    return true;
  });
  if (!ok) return false;
  Cache().NoteRemoved(source);
  Cache().NoteRemoved(target);  // a replaced folder's listings are stale
  Cache().NoteCreated(target, sourceIsDirectory);
  return true;
}

bool RemoveFile(const char* gamePath) {
  std::string removed;
  const bool ok = Attempt(gamePath, Want::kFile, false, [&](const std::string& path) {
    if (::unlink(path.c_str()) != 0) return false;
    removed = path;
    return true;
  });
  if (ok) Cache().NoteRemoved(removed);
  return ok;
}

bool RemoveDirectory(const char* gamePath) {
  std::string removed;
  const bool ok = Attempt(gamePath, Want::kDirectory, false, [&](const std::string& path) {
    if (::rmdir(path.c_str()) != 0) return false;
    removed = path;
    return true;
  });
  if (ok) Cache().NoteRemoved(removed);
  return ok;
}

bool RemoveLink(const char* gamePath) {
  std::string removed;
  const bool ok = Attempt(gamePath, Want::kAny, false, [&](const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || ::unlink(path.c_str()) != 0) return false;
    removed = path;
    return true;
  });
  if (ok) Cache().NoteRemoved(removed);
  return ok;
}

std::string WriteTargetPath(const char* gamePath) {
  if (gamePath == nullptr) return std::string();
  const std::string path = ResolvePath(gamePath);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char target[PATH_MAX + 1];
  if (::realpath(path.c_str(), target) == nullptr) return std::string();
  return target;
}

bool PathExists(const char* gamePath) {
  return Attempt(gamePath, Want::kAny, false, [](const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
  });
}

bool FileExists(const char* gamePath) {
  return Attempt(gamePath, Want::kFile, false, [](const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  });
}

bool DirectoryExists(const char* gamePath) {
  return Attempt(gamePath, Want::kDirectory, false, [](const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  });
}

bool GetFileInfo(const char* gamePath, FileInfo* out) {
  if (out == nullptr) return false;
  return Attempt(gamePath, Want::kAny, false, [&](const std::string& path) {
    struct stat st, lst;
    if (::stat(path.c_str(), &st) != 0) return false;
    const bool link = ::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
    std::string parent, name;
    SplitParent(path, &parent, &name);
    FillInfo(name, st, link, out);
    return true;
  });
}

bool ListDirectory(const char* gamePath, std::vector<FileInfo>* out, bool brokenLinks) {
  if (out == nullptr) return false;
  std::string key;
  Folder folder;
  const bool ok = Attempt(gamePath, Want::kDirectory, false, [&](const std::string& path) {
    key = path == "." ? std::string() : path;
    return ReadFolder(key, &folder) == Lookup::kFound;
  });
  if (!ok) return false;
  out->clear();
  for (const Entry& e : folder.entries) {
    const std::string full = Join(key, e.name);
    struct stat st, lst;
    if (::lstat(full.c_str(), &lst) != 0) continue;
    const bool link = S_ISLNK(lst.st_mode);
    const bool broken = link && ::stat(full.c_str(), &st) != 0;
    if (broken && !brokenLinks) continue;  // a link to nothing
    FileInfo info;
    FillInfo(e.name, link && !broken ? st : lst, link, &info);
    out->push_back(std::move(info));
  }
  Cache().StoreListing(key, std::move(folder));
  return true;
}

bool MakeWritable(const char* gamePath) {
  return Attempt(gamePath, Want::kAny, false, [](const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    return ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
  });
}

bool SyncFile(const char* gamePath) {
  return Attempt(gamePath, Want::kAny, false, [](const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int rc;
    do {
      rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    ::close(fd);
    return rc == 0;
  });
}

bool IsReadWritable(const char* gamePath) {
  return Attempt(gamePath, Want::kAny, false, [](const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    if ((st.st_mode & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR)) return false;
    return ::access(path.c_str(), R_OK | W_OK) == 0;
  });
}

std::string CurrentDirectory() {
  char buf[PATH_MAX + 1];
  if (::getcwd(buf, sizeof(buf)) == nullptr) return std::string();
  return buf;
}

bool ChangeDirectory(const char* path) {
  if (path == nullptr) return false;
  const std::string resolved = ResolvePath(path);
  const bool ok = ::chdir(resolved.c_str()) == 0;
  Cache().Flush();
  return ok;
}

namespace {

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[4096];
  if (::getpwuid_r(::getuid(), &pw, buf, sizeof(buf), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return ".";
}

std::string XdgFolder(const char* var, const char* fallback) {
  const char* v = std::getenv(var);
  std::string base;
  if (v != nullptr && v[0] == '/') {
    base = v;
  } else {
    base = HomeFolder() + fallback;
  }
  if (base.empty() || base.back() != '/') base += '/';
  return base + "vortrek/";
}

}  // namespace

std::string ConfigHome() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }
std::string DataHome() { return XdgFolder("XDG_DATA_HOME", "/.local/share"); }

std::string ExecutablePath() {
  char buf[PATH_MAX + 1];
  const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return std::string();
  buf[n] = '\0';
  return buf;
}

void FlushPathCache() { Cache().Flush(); }

namespace {

// A folder's cache key: its resolved path, "" for the current folder.
std::string FolderKey(const char* gamePath) {
  const std::string path = ResolvePath(gamePath);
  return path == "." ? std::string() : path;
}

}  // namespace

ExclusiveTree::ExclusiveTree(const char* gamePath) : key_(FolderKey(gamePath)) { Cache().AddExclusiveRoot(key_); }

ExclusiveTree::~ExclusiveTree() { Cache().RemoveExclusiveRoot(key_); }

uint64_t PathCacheFolderReads() { return g_folderReads.load(); }

}  // namespace os

// Path resolution over POSIX: "\" and "/" separate, components fold ASCII case.
#include "platform/os/os_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace os {
namespace {

unsigned char AsciiUpper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

bool EqualNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (AsciiUpper(static_cast<unsigned char>(a[i])) != AsciiUpper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::vector<std::string> SplitComponents(const char* path) {
  std::vector<std::string> parts;
  std::string cur;
  for (const char* p = path; *p; ++p) {
    if (*p == '\\' || *p == '/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(*p);
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// Finds `name` in folder `dir`: an exact match wins, otherwise the first case-folded match
// in byte order.
bool FindInFolder(const std::string& dir, const std::string& name, std::string* found) {
  struct stat st;
  std::string direct = dir.empty() ? name : dir + "/" + name;
  if (::lstat(direct.c_str(), &st) == 0) {
    *found = name;
    return true;
  }
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  bool any = false;
  std::string best;
  while (dirent* e = ::readdir(d)) {
    if (EqualNoCase(name, e->d_name)) {
      if (!any || std::strcmp(e->d_name, best.c_str()) < 0) best = e->d_name;
      any = true;
    }
  }
  ::closedir(d);
  if (any) *found = best;
  return any;
}

}  // namespace

std::string ResolvePath(const char* gamePath) {
  if (gamePath == nullptr) return std::string();
  const bool absolute = gamePath[0] == '/';
  std::vector<std::string> parts = SplitComponents(gamePath);
  std::string out = absolute ? "" : "";
  std::string dir = absolute ? "/" : "";
  bool onDisk = true;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string comp = parts[i];
    if (comp == ".") continue;
    if (onDisk && comp != "..") {
      std::string found;
      if (FindInFolder(dir == "/" ? "/" : dir, comp, &found)) {
        comp = found;
      } else {
        onDisk = false;
      }
    }
    if (dir.empty()) {
      dir = comp;
    } else if (dir == "/") {
      dir = "/" + comp;
    } else {
      dir += "/" + comp;
    }
  }
  if (dir.empty()) dir = absolute ? "/" : ".";
  return dir;
}

FILE* OpenFile(const char* gamePath, const char* mode) {
  if (gamePath == nullptr || mode == nullptr) return nullptr;
  std::string path = ResolvePath(gamePath);
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return nullptr;
  return std::fopen(path.c_str(), mode);
}

int OpenDescriptor(const char* gamePath, const char* mode) {
  if (gamePath == nullptr || mode == nullptr) return -1;
  int flags = 0;
  const bool plus = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return -1;
  }
  std::string path = ResolvePath(gamePath);
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

bool MakeDirectory(const char* gamePath) {
  std::string path = ResolvePath(gamePath);
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirectories(const char* gamePath) {
  if (gamePath == nullptr) return false;
  std::string sofar = gamePath[0] == '/' ? "/" : "";
  for (const std::string& comp : SplitComponents(gamePath)) {
    sofar += comp;
    if (!MakeDirectory(sofar.c_str())) return false;
    sofar += "/";
  }
  return true;
}

bool RenameFile(const char* from, const char* to) {
  std::string a = ResolvePath(from), b = ResolvePath(to);
  return ::rename(a.c_str(), b.c_str()) == 0;
}

bool RemoveFile(const char* gamePath) { return ::unlink(ResolvePath(gamePath).c_str()) == 0; }

bool RemoveDirectory(const char* gamePath) { return ::rmdir(ResolvePath(gamePath).c_str()) == 0; }

bool FileExists(const char* gamePath) {
  struct stat st;
  return ::stat(ResolvePath(gamePath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const char* gamePath) {
  struct stat st;
  return ::stat(ResolvePath(gamePath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

static void FillInfo(const std::string& name, const struct stat& st, FileInfo* out) {
  out->name = name;
  out->isDirectory = S_ISDIR(st.st_mode);
  out->readOnly = (st.st_mode & S_IWUSR) == 0;
  out->size = static_cast<uint64_t>(st.st_size);
  out->lastWriteTime = static_cast<int64_t>(st.st_mtime);
}

bool GetFileInfo(const char* gamePath, FileInfo* out) {
  std::string path = ResolvePath(gamePath);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  size_t slash = path.find_last_of('/');
  FillInfo(slash == std::string::npos ? path : path.substr(slash + 1), st, out);
  return true;
}

bool ListDirectory(const char* gamePath, std::vector<FileInfo>* out) {
  std::string path = ResolvePath(gamePath);
  DIR* d = ::opendir(path.c_str());
  if (d == nullptr) return false;
  out->clear();
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st;
    std::string full = path + "/" + e->d_name;
    if (::lstat(full.c_str(), &st) != 0) continue;
    FileInfo info;
    FillInfo(e->d_name, st, &info);
    out->push_back(info);
  }
  ::closedir(d);
  return true;
}

bool MakeWritable(const char* gamePath) {
  std::string path = ResolvePath(gamePath);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  return ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

bool IsReadWritable(const char* gamePath) {
  std::string path = ResolvePath(gamePath);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  if ((st.st_mode & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR)) return false;
  return ::access(path.c_str(), R_OK | W_OK) == 0;
}

std::string CurrentDirectory() {
  char buf[PATH_MAX + 1];
  if (::getcwd(buf, sizeof(buf)) == nullptr) return std::string();
  return buf;
}

static std::string XdgFolder(const char* var, const char* fallback) {
  const char* v = std::getenv(var);
  std::string base;
  if (v != nullptr && v[0] == '/') {
    base = v;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : ".") + fallback;
  }
  if (base.empty() || base.back() != '/') base += '/';
  return base + "vortrek/";
}

std::string ConfigHome() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }
std::string DataHome() { return XdgFolder("XDG_DATA_HOME", "/.local/share"); }

std::string ExecutablePath() {
  char buf[PATH_MAX + 1];
  ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return std::string();
  buf[n] = '\0';
  return buf;
}

void FlushPathCache() {}

}  // namespace os

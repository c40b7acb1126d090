// Lasting files: temporary file, sync, then one rename over the target.
#include "engine/util/lasting_file.h"

#include <atomic>
#include <cstring>

#include "engine/util/data_file.h"
#include "engine/util/file_names.h"
#include "platform/os/os_path.h"

namespace {
std::atomic<LastingFileFault>& Fault() {
  static std::atomic<LastingFileFault> fault{LastingFileFault::kNone};
  return fault;
}
bool Injected(LastingFileFault step) { return Fault().load() == step; }
}  // namespace

void SetLastingFileFault(LastingFileFault fault) { Fault().store(fault); }

std::string LastingTemporaryName(const char* path) {
  std::string tmp = path != nullptr ? path : "";
  const size_t slash = tmp.find_last_of("/\\");
  const size_t dot = tmp.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) tmp.resize(dot);
  tmp += ".TMP";
  return tmp;
}

bool WriteLastingFile(const char* path, const std::function<bool(DataFile&)>& write) {
  return WriteLastingFile(path, DataFile::kPlain, true, write);
}

bool WriteLastingFile(const char* path, int kind, bool text, const std::function<bool(DataFile&)>& write) {
  if (path == nullptr || path[0] == '\0') return false;
  // The names as the data-file layer puts them on the disk.
  char target[DataFile::kNameSize];
  if (!SanitizePath(path, target, sizeof target)) return false;
  const std::string tmp = LastingTemporaryName(target);
  // Made writable first, so a read-only profile is saved and stays savable.
  if (os::FileExists(target)) os::MakeWritable(target);
  DataFile out;
  if (!out.OpenWrite(tmp.c_str(), kind, text, true)) return false;
  bool ok = write(out) && !Injected(LastingFileFault::kWrite);
  ok = out.Flush() && !Injected(LastingFileFault::kFlush) && ok;
  ok = out.Close() && ok;
  ok = ok && os::SyncFile(tmp.c_str()) && !Injected(LastingFileFault::kSync);
  ok = ok && !Injected(LastingFileFault::kRename) && os::RenameFile(tmp.c_str(), target);
  if (!ok) {
    os::RemoveFile(tmp.c_str());
    return false;
  }
  // The rename reaches the disk with the folder's entry.
  const std::string name = target;
  const size_t slash = name.find_last_of("/\\");
  os::SyncFile(slash == std::string::npos ? "." : name.substr(0, slash + 1).c_str());
  return true;
}

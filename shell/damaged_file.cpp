// The ".bad" copy of a damaged settings file.
#include "shell/damaged_file.h"

#include "engine/util/data_file.h"
#include "platform/os/os_path.h"
#include "shell/trace_log.h"

// Copies the damaged file beside the original, which it leaves in place, and traces the outcome. A
// null or empty path returns an empty string without a trace; a failed copy returns one after
// tracing.
std::string KeepDamagedFile(const char* path, const char* what, const char* why) {
  if (path == nullptr || path[0] == '\0') return std::string();
  const std::string copy = std::string(path) + ".bad";
  if (!CopyFileData(path, copy.c_str(), os::kMaxCopyBytes)) {
    TRACE(1, "The %s %s is damaged (%s) and no copy of it could be kept; the defaults are used", what, path, why);
    return std::string();
  }
  TRACE(1, "The %s %s is damaged (%s): kept as %s; the defaults are used", what, path, why, copy.c_str());
  return copy;
}

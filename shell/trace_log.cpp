// Trace log: level 1 carries errors, level 2 also the lifecycle trace.
#include "shell/trace_log.h"

#include <cstdarg>
#include <climits>
#include <cstring>
#include <string>

#include "platform/os/os_path.h"
#include "shell/command_switch.h"
#include "shell/config.h"

TraceLog& GetTraceLog() {
  static TraceLog log;
  return log;
}

TraceLog::~TraceLog() { Close(); }

void TraceLog::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  level_ = 0;
}

void TraceLog::ParseCommandLine(const char* commandLine) {
  std::string value;
  if (!FindSwitch(commandLine, "trace=", &value)) return;
  int level = 0;
  if (!ParseSwitchInt(value, INT_MIN, INT_MAX, &level)) {
    std::fprintf(errorStream_ != nullptr ? errorStream_ : stderr,
                 "trace=%s is not a trace level: tracing stays off\n", value.c_str());
    return;
  }
  level_ = level;
  Open();
}

void TraceLog::Open() {
  if (level_ <= 0) {
    level_ = 0;
    return;
  }
  if (level_ > 2) level_ = 2;
  if (file_ == nullptr) {
    // The log folder comes from Config; an unset folder means the current folder.
    const std::string folder = GetConfig().GetLogDir();
    if (!folder.empty()) os::MakeDirectory(folder.c_str());
    const std::string path = folder + "trace.txt";
    file_ = os::OpenFile(path.c_str(), "w");
    if (file_ == nullptr) {
      level_ = 0;
      return;
    }
  }
  std::fprintf(file_, "\nTRACE LEVEL = %d", level_);
  std::fflush(file_);
}

const char* TraceBaseName(const char* sourcePath) {
  if (sourcePath == nullptr) return "";
  const char* base = sourcePath;
  for (const char* p = sourcePath; *p; ++p) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  return base;
}

bool TraceLog::Check(int level, const char* sourcePath, int line, bool shownElsewhere, bool note) {
  // Errors are never silent: level 1 also goes to stderr, with or without a trace file.
  // Notes go only to a stream set in place of stderr.
  toErrorStream_ = level <= 1 && !shownElsewhere && (!note || errorStream_ != nullptr);
  toFile_ = level <= level_ && file_ != nullptr;
  if (toFile_) std::fprintf(file_, "\n%-12.12s%5d: ", TraceBaseName(sourcePath), line);
  return toFile_ || toErrorStream_;
}

void TraceLog::Printf(const char* format, ...) {
  va_list args;
  if (toFile_ && file_ != nullptr) {
    va_start(args, format);
    std::vfprintf(file_, format, args);
    va_end(args);
    std::fflush(file_);
  }
  if (toErrorStream_) {
    FILE* err = errorStream_ != nullptr ? errorStream_ : stderr;
    std::fputs("vortrek: ", err);
    va_start(args, format);
    std::vfprintf(err, format, args);
    va_end(args);
    std::fputc('\n', err);
    std::fflush(err);
  }
  toFile_ = false;
  toErrorStream_ = false;
}

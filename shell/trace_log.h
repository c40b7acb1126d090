// The one global diagnostic log, "trace.txt" in the log folder.
#pragma once

#include <cstdio>

class TraceLog {
 public:
  TraceLog() = default;
  ~TraceLog();
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;

  // Finds "trace=%d" anywhere in the command line; a number opens the log.
  void ParseCommandLine(const char* commandLine);
  // Clamps the level to 2 and opens "<LOGDIR>trace.txt" with its header; a file that
  // cannot be created turns tracing off, silently.
  void Open();
  // False when `level` is above the trace level; otherwise writes the entry prefix
  // (source base name and line) and returns true.
  bool Check(int level, const char* sourcePath, int line);
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  int GetLevel() const { return level_; }
  void SetLevel(int level) { level_ = level; }
  // Closes the file and sets the level to 0 (tests run several logs in one process).
  void Close();

 private:
  int level_ = 0;
  FILE* file_ = nullptr;
};

TraceLog& GetTraceLog();

// The source base name: the part after the last "/" or "\" of a source path.
const char* TraceBaseName(const char* sourcePath);

// A level test first: a disabled trace costs one comparison and formats nothing.
#define TRACE(level, ...)                                          \
  do {                                                             \
    if (GetTraceLog().Check((level), __FILE__, __LINE__)) {        \
      GetTraceLog().Printf(__VA_ARGS__);                           \
    }                                                              \
  } while (0)

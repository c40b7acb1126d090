// The one global diagnostic log, "trace.txt" in the log folder.
#pragma once

#include <cstdio>

class TraceLog {
 public:
  TraceLog() = default;
  ~TraceLog();
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;

  // Finds the switch "trace=N" (a whole word); a number opens the log. A value that is not
  // a whole number in the range of int is refused with a line on stderr.
  void ParseCommandLine(const char* commandLine);
  // Clamps the level to 2 and opens "<LOGDIR>trace.txt" with its header; a file that
  // cannot be created turns tracing off, silently.
  void Open();
  // Decides where the next Printf goes: the file when `level` is within the trace level
  // (the entry prefix, source base name and line, is written at once), and stderr for
  // level 1 (errors) whatever the trace level. False when it goes nowhere.
  // `shownElsewhere`: the player sees the message another way (a message box, or its line
  // on stderr), so it goes to the file only.
  // `note`: an ordinary progress line of level 1 (the network's "Sending Join Request ..."):
  // the file, and a stream a test set, but never the player's stderr, which is kept for what
  // the player must act on.
  bool Check(int level, const char* sourcePath, int line, bool shownElsewhere = false, bool note = false);
  // Writes the entry Check announced.
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Where level-1 entries go besides the file (null: stderr); tests capture them.
  void SetErrorStream(FILE* stream) { errorStream_ = stream; }

  int GetLevel() const { return level_; }
  void SetLevel(int level) { level_ = level; }
  // Closes the file and sets the level to 0 (tests run several logs in one process).
  void Close();

 private:
  int level_ = 0;
  FILE* file_ = nullptr;
  FILE* errorStream_ = nullptr;
  bool toFile_ = false;
  bool toErrorStream_ = false;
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

// An ordinary progress line (see Check's `note`): the trace file, never stderr.
#define TRACE_NOTE(level, ...)                                          \
  do {                                                                  \
    if (GetTraceLog().Check((level), __FILE__, __LINE__, false, true)) { \
      GetTraceLog().Printf(__VA_ARGS__);                                \
    }                                                                   \
  } while (0)

// For a message the player is shown another way (a message box, which unattended writes
// it to stderr itself): the trace file only, never a second stderr line.
#define TRACE_SHOWN(level, ...)                                      \
  do {                                                               \
    if (GetTraceLog().Check((level), __FILE__, __LINE__, true)) {    \
      GetTraceLog().Printf(__VA_ARGS__);                             \
    }                                                                \
  } while (0)

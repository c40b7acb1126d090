// Level-1 trace lines (what the player would see on stderr) captured while the object lives.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>

#include "shell/trace_log.h"

class ErrorCapture {
 public:
  ErrorCapture() : file_(std::tmpfile()) { GetTraceLog().SetErrorStream(file_); }
  ~ErrorCapture() {
    GetTraceLog().SetErrorStream(nullptr);
    std::fclose(file_);
  }
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;

  // Everything captured so far.
  std::string Text() const {
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), file_) != nullptr) text += buffer;
    return text;
  }
  int Lines() const {
    const std::string t = Text();
    return static_cast<int>(std::count(t.begin(), t.end(), '\n'));
  }

 private:
  FILE* file_;
};

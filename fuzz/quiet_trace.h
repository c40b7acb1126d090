// The trace's error lines (level 1) go to /dev/null while a fuzz target runs: hostile inputs
// are meant to be refused with such lines, and printing millions of them would drown the
// fuzzer's own output and slow every run.
#pragma once

#include <cstdio>

#include "shell/trace_log.h"

inline void QuietTraceErrors() {
  static FILE* quiet = [] {
    FILE* f = std::fopen("/dev/null", "w");
    GetTraceLog().SetErrorStream(f);
    return f;
  }();
  (void)quiet;
}

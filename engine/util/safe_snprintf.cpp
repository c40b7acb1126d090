// Bounded formatted print: glibc reports the would-be length of a cut text; we report a
// negative result instead, as callers test for "< 0" to detect truncation.
#include "engine/util/safe_snprintf.h"

#include <cstdio>

int SafeVsnprintf(char* buffer, size_t count, const char* format, va_list args) {
  if (buffer == nullptr) return -1;
  const int n = std::vsnprintf(buffer, count + 1, format, args);
  buffer[count] = '\0';
  if (n < 0) {
    buffer[0] = '\0';
    return -1;
  }
  if (static_cast<size_t>(n) > count) return -1;
  return n;
}

int SafeSnprintf(char* buffer, size_t count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = SafeVsnprintf(buffer, count, format, args);
  va_end(args);
  return n;
}

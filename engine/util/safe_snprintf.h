// Bounded formatted print used throughout the program.
#pragma once

#include <cstdarg>
#include <cstddef>

// Writes at most `count` characters into `buffer`, which holds count + 1 bytes, and always
// stores a terminating zero (at position `count` when the text fills it). Returns the
// number of characters written, or a negative value when the text was cut.
int SafeSnprintf(char* buffer, size_t count, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int SafeVsnprintf(char* buffer, size_t count, const char* format, va_list args);

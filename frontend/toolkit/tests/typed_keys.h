// Typing in tests: a fixed US-like keyboard layout for the scan codes the tests type, and the
// key codes (with Shift where a character needs it) of a text under that layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/input_devices.h"

namespace typed_keys {

inline int Layout(int code) {
  static const char* const rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  if (code >= 2 && code <= 13) return rows[0][code - 2];
  if (code >= 16 && code <= 27) return rows[1][code - 16];
  if (code >= 30 && code <= 41) return rows[2][code - 30];
  if (code >= 43 && code <= 53) return rows[3][code - 43];
  if (code == 57) return ' ';
  if (code == 1) return 27;
  if (code == 14) return 8;
  if (code == 28) return 13;
  return 0;
}

inline std::vector<uint16_t> Codes(const std::string& text) {
  std::vector<uint16_t> codes;
  for (char c : text) {
    if (c == ':') { codes.push_back(kKeyModShift | 39); continue; }
    if (c == '|') { codes.push_back(kKeyModShift | 43); continue; }
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (int code = 2; code <= 57; ++code) {
      if (Layout(code) == c) {
        codes.push_back(static_cast<uint16_t>(code));
        break;
      }
    }
  }
  return codes;
}

}  // namespace typed_keys

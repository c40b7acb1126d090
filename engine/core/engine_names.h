// Name handling shared by the engine's lookups: engine names (search paths, archive
// entries, resources) are compared after ASCII upper-casing, never the locale's, since the
// C locale may change while the game runs.
#pragma once

#include <string>

#include "engine/util/ascii.h"

inline std::string EngineUpper(const char* text) {
  std::string out(text != nullptr ? text : "");
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

// The part of a game path after its last "\" or "/" (the whole text when it has neither).
inline const char* EngineLeafName(const char* path) {
  const char* leaf = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') leaf = p + 1;
  }
  return leaf;
}

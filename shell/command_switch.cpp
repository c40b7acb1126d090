/*
 * Finds flags and switch values in a raw command line and turns a value's text into a
 * range-checked int. HasFlag and FindSwitch both get their word starts from FindWord, which
 * matches case exactly. HasFlag then checks what follows the name, while FindSwitch takes the text
 * right after the first match as the value.
 */
#include "shell/command_switch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/util/ascii.h"

namespace {

// The first place at or after `from` where `name` starts a word of the command line (at
// its start, after a blank, or just inside an argument's opening quote); null when none.
// `quoted` tells whether the word starts a quoted argument.
const char* FindWord(const char* commandLine, const char* from, const char* name, bool* quoted) {
  for (const char* at = std::strstr(from, name); at != nullptr; at = std::strstr(at + 1, name)) {
    *quoted = false;
    if (at == commandLine) return at;
    const char before = at[-1];
    // The first test keeps at[-2] from reading before the start of the command line.
    if (before == '"' && (at - 1 == commandLine || IsAsciiSpace(static_cast<unsigned char>(at[-2])))) {
      *quoted = true;
      return at;
    }
    if (IsAsciiSpace(static_cast<unsigned char>(before))) return at;
  }
  return nullptr;
}

}  // namespace

bool HasFlag(const char* commandLine, const char* name) {
  if (commandLine == nullptr || name == nullptr || name[0] == '\0') return false;
  const size_t nameLength = std::strlen(name);
  bool quoted = false;
  for (const char* at = FindWord(commandLine, commandLine, name, &quoted); at != nullptr;
       at = FindWord(commandLine, at + 1, name, &quoted)) {
    // A longer word is no match: "-log" in "-logfile" stops at 'f', and the search goes on.
    const char after = at[nameLength];
    if (after == '\0' || after == '"' || after == '=' || IsAsciiSpace(static_cast<unsigned char>(after))) return true;
  }
  return false;
}

bool FindSwitch(const char* commandLine, const char* name, std::string* value) {
  if (commandLine == nullptr || name == nullptr || name[0] == '\0') return false;
  bool quotedArgument = false;
  const char* at = FindWord(commandLine, commandLine, name, &quotedArgument);
  if (at == nullptr) return false;
  const char* p = at + std::strlen(name);
  // With the name "-dir=", the argument "-dir=My Files" in quotes gives My Files, and -dir="My
  // Files" gives the same.
  char end = quotedArgument ? '"' : ' ';
  if (!quotedArgument && *p == '"') {
    end = '"';
    ++p;
  }
  const char* stop = p;
  if (end == '"') {
    while (*stop != '\0' && *stop != '"') ++stop;
  } else {
    while (*stop != '\0' && !IsAsciiSpace(static_cast<unsigned char>(*stop))) ++stop;
  }
  if (value != nullptr) value->assign(p, static_cast<size_t>(stop - p));
  return true;
}

bool ParseSwitchInt(const std::string& value, long min, long max, int* out) {
  if (value.empty() || out == nullptr) return false;
  errno = 0;
  char* end = nullptr;
  const long n = std::strtol(value.c_str(), &end, 10);
  // Rejects "12x" through *end, and checks the range before the cast narrows the long; on failure
  // *out keeps its value.
  if (errno == ERANGE || end == value.c_str() || *end != '\0' || n < min || n > max) return false;
  *out = static_cast<int>(n);
  return true;
}

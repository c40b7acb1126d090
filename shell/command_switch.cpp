#include "shell/command_switch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/util/ascii.h"

bool FindSwitch(const char* commandLine, const char* name, std::string* value) {
  if (commandLine == nullptr || name == nullptr || name[0] == '\0') return false;
  const size_t nameLength = std::strlen(name);
  for (const char* at = std::strstr(commandLine, name); at != nullptr; at = std::strstr(at + 1, name)) {
    bool quotedArgument = false;
    if (at != commandLine) {
      const char before = at[-1];
      if (before == '"' && (at - 1 == commandLine || IsAsciiSpace(static_cast<unsigned char>(at[-2])))) {
        quotedArgument = true;
      } else if (!IsAsciiSpace(static_cast<unsigned char>(before))) {
        continue;  // part of a longer word
      }
    }
    const char* p = at + nameLength;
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
  return false;
}

bool ParseSwitchInt(const std::string& value, long min, long max, int* out) {
  if (value.empty() || out == nullptr) return false;
  errno = 0;
  char* end = nullptr;
  const long n = std::strtol(value.c_str(), &end, 10);
  if (errno == ERANGE || end == value.c_str() || *end != '\0' || n < min || n > max) return false;
  *out = static_cast<int>(n);
  return true;
}

// File-name escaping, unescaping, flattening, forced deletion and the file checksum.
#include "engine/util/file_names.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/util/ascii.h"
#include "platform/os/os_path.h"

namespace {

const char* const kDeviceNames[] = {
    "CON",  "PRN",  "AUX",  "CLOCK$", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8",
    "COM9", "LPT1", "LPT2", "LPT3",   "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9", "NUL"};
constexpr size_t kLongestDeviceName = 6;  // "CLOCK$"

constexpr char kHexDigits[] = "0123456789abcdef";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Appends `piece` (n bytes) when it fits with the terminator; returns whether it did.
bool AppendPiece(char* target, size_t size, size_t* length, const char* piece, size_t n) {
  if (*length + n >= size) return false;
  std::memcpy(target + *length, piece, n);
  *length += n;
  target[*length] = '\0';
  return true;
}

// Length of the root prefix of `path` that is kept as written, when it starts with `root`
// (a folder name, with or without its trailing "/") at a component boundary; else 0.
size_t RootPrefix(const char* path, const std::string& root) {
  std::string r = root;
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  if (r.empty() || std::strncmp(path, r.c_str(), r.size()) != 0) return 0;
  const char next = path[r.size()];
  if (next == '\0') return r.size();
  if (IsSeparator(next)) return r.size() + 1;
  if (r == "/") return 1;
  return 0;
}

}  // namespace

bool IsEscapeAt(const char* text) {
  if (text == nullptr) return false;
  // Each test stops at a terminator, so fewer than four characters never match.
  return text[0] == '+' && text[1] == '~' && IsAsciiXDigit(text[2]) && IsAsciiXDigit(text[3]);
}

bool IsFileNameChar(unsigned char c) {
  if (IsAsciiAlnum(c)) return true;
  switch (c) {
    case ' ': case '!': case '#': case '$': case '%': case '&': case '\'': case '(': case ')':
    case ',': case '-': case '.': case '/': case ':': case ';': case '=': case '@': case '[':
    case '\\': case ']': case '^': case '_': case '`': case '{': case '}': case '~':
      return true;
    default:
      return false;
  }
}

bool IsReservedDeviceName(const char* text) {
  if (text == nullptr) return false;
  size_t n = 0;
  while (text[n] != '\0' && text[n] != '.' && text[n] != ':' && !IsSeparator(text[n])) {
    if (++n > kLongestDeviceName) return false;
  }
  if (n == 0) return false;
  for (const char* name : kDeviceNames) {
    if (std::strlen(name) == n && AsciiCompareNoCaseN(text, name, n) == 0) return true;
  }
  return false;
}

bool SanitizeFileName(const char* source, char* target, size_t size) {
  if (source == nullptr || target == nullptr || size == 0) return false;
  target[0] = '\0';
  size_t length = 0;
  for (size_t i = 0; source[i] != '\0'; ++i) {
    const unsigned char c = static_cast<unsigned char>(source[i]);
    const bool componentStart = i == 0 || IsSeparator(source[i - 1]);
    if (componentStart && IsReservedDeviceName(source + i)) {
      const char escape[4] = {'+', '~', kHexDigits[c >> 4], kHexDigits[c & 15]};
      AppendPiece(target, size, &length, escape, 4);
    } else if (IsFileNameChar(c)) {
      AppendPiece(target, size, &length, source + i, 1);
    } else if (IsEscapeAt(source + i)) {
      AppendPiece(target, size, &length, source + i, 4);
      i += 3;
    } else if (c == '+') {
      AppendPiece(target, size, &length, source + i, 1);
    } else {
      const char escape[4] = {'+', '~', kHexDigits[c >> 4], kHexDigits[c & 15]};
      AppendPiece(target, size, &length, escape, 4);
    }
  }
  return true;
}

bool SanitizePath(const char* source, char* target, size_t size) {
  if (source == nullptr || target == nullptr || size == 0) return false;
  size_t prefix = 0;
  if (IsSeparator(source[0])) {
    // The longest known root wins; an absolute path below none of them is left alone.
    prefix = std::strlen(source);
    size_t best = 0;
    for (const std::string& root : {os::DataHome(), os::ConfigHome(), os::CurrentDirectory()}) {
      const size_t n = RootPrefix(source, root);
      if (n > best) best = n;
    }
    if (best > 0) prefix = best;
  }
  if (prefix >= size) {
    target[0] = '\0';
    return false;
  }
  std::memcpy(target, source, prefix);
  target[prefix] = '\0';
  if (source[prefix] == '\0') return true;
  return SanitizeFileName(source + prefix, target + prefix, size - prefix);
}

bool UnescapeFileName(const char* source, char* target, size_t size) {
  if (source == nullptr || target == nullptr || size == 0) return false;
  target[0] = '\0';
  size_t length = 0;
  for (size_t i = 0; source[i] != '\0'; ++i) {
    char byte = source[i];
    if (IsEscapeAt(source + i)) {
      byte = static_cast<char>(AsciiHexValue(source[i + 2]) * 16 + AsciiHexValue(source[i + 3]));
      i += 3;
      if (byte == '\0') continue;
    }
    if (!AppendPiece(target, size, &length, &byte, 1)) return false;
  }
  return true;
}

void MakeSafeName(char* text) {
  if (text == nullptr) return;
  for (char* p = text; *p; ++p) {
    if (*p == '.' || *p == '/' || *p == '\\') *p = '_';
  }
  for (char* p = text; *p; ++p) {
    if (IsEscapeAt(p)) *p = '-';
  }
}

bool DeleteFileForced(const char* name) {
  if (name == nullptr) return false;
  os::MakeWritable(name);
  return os::RemoveFile(name);
}

bool FileChecksum(const char* name, uint8_t modulus, uint8_t startWeight, uint32_t* sum) {
  if (sum != nullptr) *sum = 0;
  if (name == nullptr || sum == nullptr) return false;
  FILE* file = os::OpenFile(name, "rb");
  if (file == nullptr) return false;
  const unsigned m = modulus == 0 ? 1u : modulus;
  unsigned weight = startWeight;
  uint32_t total = 0;
  unsigned char block[8192];
  size_t n;
  // The weight steps by one and wraps at the modulus; the division runs only at a wrap (or
  // once for a start weight at or above the modulus), as the game sums its own executable
  // of tens of megabytes at every start.
  while ((n = std::fread(block, 1, sizeof(block), file)) > 0) {
    for (size_t i = 0; i < n; ++i) {
      total += static_cast<uint32_t>(block[i]) * weight;
      if (++weight >= m) weight %= m;
    }
  }
  std::fclose(file);
  *sum = total;
  return true;
}

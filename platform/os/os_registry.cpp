// The registry file's reader: one pass over the text, line by line, for one value.
#include "platform/os/os_registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/os/os_path.h"

namespace os {
namespace {

// Finds one quoted string value in a text of bracketed sections and name=value lines, and copies
// it into the caller's buffer. The file lookup loads the whole file into memory, within a size
// limit, and hands the text to the in-memory lookup, which does the parsing. That scan runs from
// top to bottom and stops at the first line that carries the wanted name in a matching section.
// Nothing is kept between calls, so each file lookup reads the file again.
const char* HiveName(RegistryHive hive) {
  return hive == RegistryHive::kCurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

// Folds ASCII letters only and ignores the locale, so the bytes of non-ASCII UTF-8 characters must
// match exactly.
char FoldUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldUpper(a[i]) != FoldUpper(b[i])) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A key path without separators at its ends, "/" taken as "\".
std::string NormalisedKey(std::string_view key) {
  std::string out(key);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  while (!out.empty() && out.front() == '\\') out.erase(0, 1);
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

void ClearOut(char* out, size_t size) {
  if (out != nullptr && size > 0) out[0] = '\0';
}

}  // namespace

std::string RegistryFilePath() {
  const char* file = std::getenv("VORTREK_REGISTRY_FILE");
  if (file != nullptr && file[0] != '\0') return file;
  return ConfigHome() + "registry.ini";
}

RegistryResult ReadRegistryStringFromText(const char* text, size_t length, RegistryHive hive,
                                          const char* keyPath, const char* name, char* out, size_t size) {
  // Cleared ahead of every return, so a caller that ignores the result still finds an empty
  // string.
  ClearOut(out, size);
  if (text == nullptr || keyPath == nullptr || name == nullptr) return RegistryResult::kNoKey;
  // Section headers go through the same normalising, so "/Software/Title/" under kCurrentUser
  // finds "[HKEY_CURRENT_USER\Software\Title]".
  const std::string wanted = std::string(HiveName(hive)) + "\\" + NormalisedKey(keyPath);
  const std::string_view wantedName = Trim(name);
  bool keyFound = false;
  bool inKey = false;
  size_t pos = 0;
  while (pos < length) {
    const void* nl = std::memchr(text + pos, '\n', length - pos);
    const size_t end = nl != nullptr ? static_cast<size_t>(static_cast<const char*>(nl) - text) : length;
    const std::string_view line = Trim(std::string_view(text + pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      // A malformed header still ends the section above it, so the lines below are not taken for
      // that key's. A lone "[" stops here too, which keeps size() - 2 below from wrapping around.
      if (line.back() != ']') {
        inKey = false;
        continue;
      }
      inKey = EqualNoCase(NormalisedKey(line.substr(1, line.size() - 2)), wanted);
      // Stays set once the section ends: a key may have several sections, and the final result
      // must tell a missing value from a missing key.
      keyFound = keyFound || inKey;
      continue;
    }
    if (!inKey) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view valueName = Trim(line.substr(0, eq));
    if (valueName.size() >= 2 && valueName.front() == '"' && valueName.back() == '"') {
      valueName = valueName.substr(1, valueName.size() - 2);
    }
    if (!EqualNoCase(valueName, wantedName)) continue;
    const std::string_view value = Trim(line.substr(eq + 1));
    // The size check keeps a single quote from serving as both ends. The first line with the name
    // decides, even when a later one is quoted.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return RegistryResult::kNotString;
    const std::string_view inner = value.substr(1, value.size() - 2);
    // The terminator needs its own byte: "abc" fits a size of 4 but not of 3. A string is never
    // cut short.
    if (out == nullptr || inner.size() + 1 > size) return RegistryResult::kTooLong;
    std::memcpy(out, inner.data(), inner.size());
    out[inner.size()] = '\0';
    return RegistryResult::kOk;
  }
  return keyFound ? RegistryResult::kNoValue : RegistryResult::kNoKey;
}

RegistryResult ReadRegistryString(RegistryHive hive, const char* keyPath, const char* name, char* out,
                                  size_t size) {
  ClearOut(out, size);
  const std::string path = RegistryFilePath();
  FILE* f = OpenFile(path.c_str(), "rb");
  if (f == nullptr) return RegistryResult::kNoFile;
  std::string text;
  char buffer[4096];
  bool tooBig = false;
  for (;;) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, f);
    if (n == 0) break;
    if (text.size() + n > kMaxRegistryFileBytes) {
      tooBig = true;
      break;
    }
    text.append(buffer, n);
  }
  // fread returns 0 at the end of the file and on an error alike, so the stream is asked before it
  // is closed.
  const bool readError = std::ferror(f) != 0;
  std::fclose(f);
  if (tooBig || readError) return RegistryResult::kNoFile;
  return ReadRegistryStringFromText(text.data(), text.size(), hive, keyPath, name, out, size);
}

}  // namespace os

// The registry file's writer: the same line rules as the reader, applied to the whole text,
// which then replaces the file.
#include "platform/os/os_registry_write.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/os/os_path.h"

namespace os {
namespace {

// Adds sections and string values to the registry text in memory, then saves the text by renaming
// a finished temporary file over the old one. The file entry points each pass an edit function to
// one shared routine, which reads the file, runs the edit and writes only when something changed
// or the file is new. Both edits rely on one scan that reports where the key's first section ends
// and where the value's line stands. A value goes only into an existing section, so the key must
// be created before its first value is written.
const char* HiveLabel(RegistryHive hive) {
  return hive == RegistryHive::kCurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A key path as sections are compared: "/" taken as "\", no separators at the ends.
std::string Normalised(std::string_view keyPath) {
  std::string key(keyPath);
  for (char& c : key) {
    if (c == '/') c = '\\';
  }
  while (!key.empty() && key.front() == '\\') key.erase(0, 1);
  while (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

std::string SectionName(RegistryHive hive, std::string_view keyPath) {
  return std::string(HiveLabel(hive)) + "\\" + Normalised(keyPath);
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Refuses what could not stand inside a one-line "[...]" header. The last check wants at least one
// character besides separators and blanks, so "\\/" is refused rather than naming the bare hive.
bool KeyPathFits(const char* keyPath) {
  if (keyPath == nullptr) return false;
  const std::string_view key(keyPath);
  if (HasLineBreak(key) || key.find_first_of("[]") != std::string_view::npos) return false;
  return key.find_first_not_of("\\/ \t") != std::string_view::npos;
}

// Names are written without quotes, so a name must survive the reader's parsing: blanks at its
// ends would be trimmed, a leading ";", "#" or "[" would turn the line into a comment or a header,
// and "=" would end the name early.
bool NameFits(const char* name) {
  if (name == nullptr) return false;
  const std::string_view n(name);
  if (n.empty() || TrimBlanks(n).size() != n.size()) return false;
  if (n.front() == ';' || n.front() == '#' || n.front() == '[') return false;
  return n.find_first_of("\r\n=\"") == std::string_view::npos;
}

struct Line {
  size_t start;  // first byte
  size_t end;    // the byte after the line's text (its '\n' or the end of the text)
};

// What the text holds of one key: where its first section starts and ends (after its last
// non-blank line), and the first line of the value name within one of its sections.
struct KeyPlace {
  bool found = false;
  size_t insertAt = 0;  // after the last non-blank line of the first section
  bool haveValue = false;
  // Meaningful only when haveValue is set. The range includes the "\r" of a "\r\n" line but not
  // the "\n".
  Line value{0, 0};
};

// Scans the whole text once. An empty name looks for the section alone. The value may be found in
// a later section of the same key, while insertAt stays with the first one.
KeyPlace FindKey(const std::string& text, const std::string& section, std::string_view name) {
  KeyPlace place;
  bool inKey = false;
  bool inFirst = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const Line line{pos, end};
    const std::string_view body = TrimBlanks(std::string_view(text).substr(pos, end - pos));
    pos = end + 1;
    // Blank and comment lines leave before insertAt can move, so a new value lands above any that
    // trail the section.
    if (body.empty() || body.front() == ';' || body.front() == '#') continue;
    if (body.front() == '[') {
      // The test for "]" comes first because a lone "[" would make size() - 2 wrap around.
      inKey = body.back() == ']' && SameNoCase(Normalised(body.substr(1, body.size() - 2)), section);
      if (inFirst) inFirst = false;
      if (inKey && !place.found) {
        place.found = true;
        inFirst = true;
        place.insertAt = line.end;
      }
      continue;
    }
    if (inFirst) place.insertAt = line.end;
    // Only the first match is kept, since that is the line the reader would return.
    if (!inKey || place.haveValue || name.empty()) continue;
    const size_t eq = body.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view valueName = TrimBlanks(body.substr(0, eq));
    if (valueName.size() >= 2 && valueName.front() == '"' && valueName.back() == '"') {
      valueName = valueName.substr(1, valueName.size() - 2);
    }
    if (SameNoCase(valueName, name)) {
      place.haveValue = true;
      place.value = line;
    }
  }
  return place;
}

// An absent file counts as success with empty text and `missing` set. A file that exists but
// cannot be opened fails, so the caller does not mistake it for an empty one and replace its
// contents.
bool ReadWhole(const std::string& path, std::string* text, bool* missing) {
  *missing = false;
  FILE* f = OpenFile(path.c_str(), "rb");
  if (f == nullptr) {
    *missing = !PathExists(path.c_str());
    return *missing;
  }
  char buffer[4096];
  bool ok = true;
  for (;;) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, f);
    if (n == 0) break;
    // Fails instead of keeping the part read so far, because an edit of partial text would drop
    // the rest of the file when saved.
    if (text->size() + n > kMaxRegistryFileBytes) {
      ok = false;
      break;
    }
    text->append(buffer, n);
  }
  if (std::ferror(f) != 0) ok = false;
  std::fclose(f);
  return ok;
}

bool WriteWhole(const std::string& path, const std::string& text) {
  const size_t slash = path.find_last_of('/');
  // The result is not checked here: if the folder is still absent, opening the temporary file
  // fails.
  if (slash != std::string::npos && slash > 0) MakeDirectories(path.substr(0, slash).c_str());
  const std::string temp = path + ".TMP";
  FILE* f = OpenFile(temp.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fflush(f) == 0 && ok;
  // The call stands left of "&& ok" so that the stream is closed even after a failed write.
  // Buffered data may fail only at the flush or the close, so both count before the rename.
  ok = std::fclose(f) == 0 && ok;
  if (!ok || !RenameFile(temp.c_str(), path.c_str())) {
    RemoveFile(temp.c_str());
    return false;
  }
  return true;
}

using TextEdit = RegistryWriteResult (*)(std::string*, RegistryHive, const char*, const char*, const char*);

// Runs one edit between a read and a write of the file. An edit that returns anything but kOk
// leaves the disk untouched.
RegistryWriteResult EditFile(bool createWhenMissing, TextEdit edit, RegistryHive hive, const char* keyPath,
                             const char* name, const char* value) {
  const std::string path = RegistryFilePath();
  std::string text;
  bool missing = false;
  if (!ReadWhole(path, &text, &missing)) return RegistryWriteResult::kIoError;
  if (missing && !createWhenMissing) return RegistryWriteResult::kNoKey;
  const std::string before = text;
  const RegistryWriteResult result = edit(&text, hive, keyPath, name, value);
  if (result != RegistryWriteResult::kOk) return result;
  // Setting a value to what it already holds, or creating a key that exists, costs no write.
  if (!missing && text == before) return RegistryWriteResult::kOk;
  return WriteWhole(path, text) ? RegistryWriteResult::kOk : RegistryWriteResult::kIoError;
}

// The unnamed parameters are there to match TextEdit.
RegistryWriteResult CreateEdit(std::string* text, RegistryHive hive, const char* keyPath, const char*,
                               const char*) {
  return CreateRegistryKeyInText(text, hive, keyPath);
}

RegistryWriteResult WriteEdit(std::string* text, RegistryHive hive, const char* keyPath, const char* name,
                              const char* value) {
  return WriteRegistryStringInText(text, hive, keyPath, name, value);
}

}  // namespace

RegistryWriteResult CreateRegistryKeyInText(std::string* text, RegistryHive hive, const char* keyPath) {
  if (text == nullptr || !KeyPathFits(keyPath)) return RegistryWriteResult::kBadText;
  const std::string section = SectionName(hive, keyPath);
  if (FindKey(*text, section, {}).found) return RegistryWriteResult::kOk;
  // First completes an unfinished last line, then adds a blank line as separator: text ending in
  // A="1" continues with two line breaks before the new header. Empty text gets the header alone.
  if (!text->empty() && text->back() != '\n') text->push_back('\n');
  if (!text->empty()) text->push_back('\n');
  *text += "[" + section + "]\n";
  return RegistryWriteResult::kOk;
}

// The value may contain double quotes, because the reader takes everything between the first and
// the last one: a"b is stored as "a"b" and comes back unchanged. Only line breaks are refused in
// it.
RegistryWriteResult WriteRegistryStringInText(std::string* text, RegistryHive hive, const char* keyPath,
                                              const char* name, const char* value) {
  if (text == nullptr || !KeyPathFits(keyPath) || !NameFits(name) || value == nullptr ||
      HasLineBreak(value)) {
    return RegistryWriteResult::kBadText;
  }
  const KeyPlace place = FindKey(*text, SectionName(hive, keyPath), name);
  if (!place.found) return RegistryWriteResult::kNoKey;
  std::string line = std::string(name) + "=\"" + value + "\"";
  if (place.haveValue) {
    // A line that ended in "\r\n" keeps its "\r".
    const bool crlf = place.value.end > place.value.start && (*text)[place.value.end - 1] == '\r';
    if (crlf) line.push_back('\r');
    // The whole line is replaced, so the name takes the caller's spelling and an unquoted value
    // becomes a quoted one.
    text->replace(place.value.start, place.value.end - place.value.start, line);
    return RegistryWriteResult::kOk;
  }
  if (place.insertAt >= text->size()) {
    // The section runs to the end of the text, which may lack its last line break.
    if (!text->empty() && text->back() != '\n') text->push_back('\n');
    *text += line + "\n";
  } else {
    // insertAt is the offset of a "\n" here. If the section's last value line ends at 9, the new
    // line goes in at 10, ahead of the blank line before the next section.
    text->insert(place.insertAt + 1, line + "\n");
  }
  return RegistryWriteResult::kOk;
}

RegistryWriteResult CreateRegistryKey(RegistryHive hive, const char* keyPath) {
  // Checked before EditFile, so a bad key path is reported without reading the file.
  if (!KeyPathFits(keyPath)) return RegistryWriteResult::kBadText;
  return EditFile(true, CreateEdit, hive, keyPath, nullptr, nullptr);
}

// The arguments are checked only inside the edit, after the read, so an absent file gives kNoKey
// even for a bad name.
RegistryWriteResult WriteRegistryString(RegistryHive hive, const char* keyPath, const char* name,
                                        const char* value) {
  return EditFile(false, WriteEdit, hive, keyPath, name, value);
}

}  // namespace os

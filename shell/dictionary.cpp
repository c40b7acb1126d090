// Dictionary: GAME.DIC reading, the sorted entry array and the byte-order lookup.
#include "shell/dictionary.h"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <string>

#include "engine/util/data_file.h"
#include "shell/trace_log.h"

namespace {

constexpr const char* kDefaultFileName = "GAME.DIC";

// Copies `text` into `out` (size bytes), cut and terminated.
void CopyCut(const char* text, char* out, size_t size) {
  if (size == 0) return;
  const size_t length = std::min(std::strlen(text), size - 1);
  std::memcpy(out, text, length);
  out[length] = '\0';
}

// The text between the first pair of double quotes in [begin, end), or false.
bool QuotedText(const char* begin, const char* end, std::string* text) {
  const char* open = std::find(begin, end, '"');
  if (open == end) return false;
  const char* close = std::find(open + 1, end, '"');
  if (close == end) return false;
  text->assign(open + 1, close);
  return true;
}

// Splits a GAME.DIC line ("key"="translation", after its comment and line end are cut) into
// its two texts. False for a line without an equals sign or without both quoted texts.
bool ParseLine(char* line, std::string* key, std::string* translation) {
  if (char* comment = std::strstr(line, "//")) *comment = '\0';
  line[std::strcspn(line, "\r\n")] = '\0';
  if (line[0] == '\0') return false;
  const char* equals = std::strchr(line, '=');
  if (equals == nullptr) return false;
  const char* end = line + std::strlen(line);
  return QuotedText(line, equals, key) && QuotedText(equals + 1, end, translation);
}

bool KeyLess(const char* a, const char* b) {
  // strcmp orders by unsigned bytes, so keys with bytes of 128 and above sort and search
  // the same way.
  return std::strcmp(a, b) < 0;
}

}  // namespace

Dictionary& GetDictionary() {
  static Dictionary dictionary;
  return dictionary;
}

int Dictionary::Load(const char* folder, const char* name) {
  std::string path = folder != nullptr ? folder : "";
  path += name != nullptr ? name : kDefaultFileName;

  DataFile file;
  if (!file.OpenRead(path.c_str(), true)) {
    TRACE(1, "Could not open dictionary %s", path.c_str());
    return 0;
  }
  int added = 0;
  char line[kLineSize];
  std::string key;
  std::string translation;
  while (file.ReadLine(line, sizeof line) != nullptr) {
    if (ParseLine(line, &key, &translation) && Add(key.c_str(), translation.c_str()) == 0) ++added;
  }
  file.Close();
  Sort();

  if (const Entry* locale = Find(kLocaleKey); locale != nullptr && !locale->translation.Empty()) {
    // The language's character classes; the game's own text handling is ASCII-only and
    // does not depend on it.
    if (std::setlocale(LC_CTYPE, locale->translation.CStr()) != nullptr) {
      locale_.Assign(locale->translation.CStr());
    } else {
      TRACE(1, "Locale %s is not available", locale->translation.CStr());
    }
  }
  TRACE(2, "Dictionary %s: %d entries", path.c_str(), added);
  return added;
}

int Dictionary::Add(const char* key, const char* translation) {
  if (key == nullptr || translation == nullptr || key[0] == '\0' || translation[0] == '\0') return -1;
  if (std::strcmp(key, translation) == 0) return -1;
  Entry entry;
  if (entry.key.Assign(key) != 0 || entry.translation.Assign(translation) != 0) return -1;
  entries_.push_back(std::move(entry));
  sorted_ = false;
  return 0;
}

void Dictionary::Sort() {
  std::sort(entries_.begin(), entries_.end(),
            [](const Entry& a, const Entry& b) { return KeyLess(a.key.CStr(), b.key.CStr()); });
  sorted_ = true;
}

void Dictionary::SortIfNeeded() {
  if (!sorted_) Sort();
}

const Dictionary::Entry* Dictionary::Find(const char* key) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                   [](const Entry& e, const char* k) { return KeyLess(e.key.CStr(), k); });
  if (it == entries_.end() || std::strcmp(it->key.CStr(), key) != 0) return nullptr;
  return &*it;
}

int Dictionary::Translate(const char* key, char* out, size_t size) {
  if (out == nullptr) {
    out = shared_;
    size = sizeof shared_;
  }
  if (key == nullptr) {
    CopyCut("", out, size);
    return -1;
  }
  SortIfNeeded();
  const Entry* entry = Find(key);
  CopyCut(entry != nullptr ? entry->translation.CStr() : key, out, size);
  return entry != nullptr ? 0 : -1;
}

void Dictionary::Clear() {
  entries_.clear();
  sorted_ = true;
  locale_.Clear();
}

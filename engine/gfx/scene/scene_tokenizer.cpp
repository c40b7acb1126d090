// Scene-file lines: preparation and key lookup.
#include "engine/gfx/scene/scene_tokenizer.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cstring>

#include "engine/util/ascii.h"

namespace {

bool IsLineBlank(char c) { return c == ' ' || c == '\t'; }

// Compares a key of the line (not terminated, `length` bytes) with `key` without regard
// to case.
bool KeyMatches(const char* text, size_t length, const char* key) {
  return std::strlen(key) == length && AsciiCompareNoCaseN(text, key, length) == 0;
}

// Reads a base-10 integer at p (optional sign, digits), saturating at the int range.
// Advances p past it; a missing number reads as 0 and leaves p where it was.
int ReadInt(const char*& p) {
  const char* q = p;
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  if (!IsAsciiDigit(*q)) return 0;
  long long value = 0;
  while (IsAsciiDigit(*q)) {
    if (value < INT_MAX + 1LL) value = value * 10 + (*q - '0');
    ++q;
  }
  p = q;
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Reads a decimal floating-point number at p (optional sign, digits with an optional
// point, optional exponent). Advances p past it; a missing number reads as 0. Values
// beyond the float range become the largest float of their sign, never infinity.
float ReadFloat(const char*& p) {
  const char* q = p;
  const bool negative = *q == '-';
  if (*q == '+' || *q == '-') ++q;
  const char* start = q;
  const char* integerEnd = q;
  while (IsAsciiDigit(*integerEnd)) ++integerEnd;
  bool digits = integerEnd > q;
  q = integerEnd;
  if (*q == '.') {
    const char* fractionEnd = ++q;
    while (IsAsciiDigit(*fractionEnd)) ++fractionEnd;
    digits = digits || fractionEnd > q;
    q = fractionEnd;
  }
  if (!digits) return 0.0f;
  if (*q == 'e' || *q == 'E') {
    const char* e = q + 1;
    if (*e == '+' || *e == '-') ++e;
    if (IsAsciiDigit(*e)) {
      while (IsAsciiDigit(*e)) ++e;
      q = e;
    }
  }
  double value = 0.0;
  const std::from_chars_result r = std::from_chars(start, q, value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Too small rounds to 0; too large saturates.
    const char* exponent = start;
    while (exponent < q && *exponent != 'e' && *exponent != 'E') ++exponent;
    value = (exponent < q && exponent[1] == '-') ? 0.0 : DBL_MAX;
  } else if (r.ec != std::errc()) {
    return 0.0f;
  }
  p = q;
  if (value > FLT_MAX) value = FLT_MAX;
  const float f = static_cast<float>(value);
  return negative ? -f : f;
}

void UpperCase(std::string* s) {
  if (s == nullptr) return;
  for (char& c : *s) c = AsciiUpper(c);
}

}  // namespace

SceneTokenizer::SceneTokenizer(const uint8_t* data, size_t size)
    : buffer_(data), length_(data != nullptr ? size : 0) {}

int SceneTokenizer::NextLine() {
  value_ = nullptr;
  // Copy up to and including the next line feed; a longer line keeps its first
  // kLineSize - 1 bytes and the rest is dropped.
  size_t n = 0;
  bool complete = false;
  while (position_ < length_) {
    const char c = static_cast<char>(buffer_[position_++]);
    if (c == '\n') {
      complete = true;
      break;
    }
    if (n + 1 < kLineSize) line_[n++] = c;
  }
  line_[n] = '\0';
  if (!complete) {
    line_[0] = '\0';
    return state_ = kEnd;
  }
  // A zero byte ends the line's text as it would in any C string.
  n = std::strlen(line_);
  if (n > 0 && line_[n - 1] == '\r') line_[--n] = '\0';

  size_t start = 0;
  while (start < n && IsLineBlank(line_[start])) ++start;
  if (start > 0) {
    std::memmove(line_, line_ + start, n - start + 1);
    n -= start;
  }
  // Trailing tabs count as blanks here too, so "}" followed by a tab still ends a block.
  while (n > 0 && IsLineBlank(line_[n - 1])) line_[--n] = '\0';
  if (n == 0 || (line_[0] == '/' && line_[1] == '/')) return state_ = kBlank;
  // The closing brace is seen before comments are cut, and the rest of such a line is not
  // read.
  if (line_[n - 1] == '}') return state_ = kBlockEnd;

  if (char* comment = std::strstr(line_, "//")) {
    *comment = '\0';
    n = static_cast<size_t>(comment - line_);
    // Blanks before the comment would otherwise end up in a single value.
    while (n > 0 && IsLineBlank(line_[n - 1])) line_[--n] = '\0';
  }

  // Upper-case keys; a value keeps its case: a quoted part up to the next quote (or the
  // line's end), then everything up to the next blank.
  bool inValue = false;
  bool inQuote = false;
  for (size_t i = 0; i < n; ++i) {
    char& c = line_[i];
    if (!inValue) {
      c = AsciiUpper(c);
      if (c == '=') inValue = true;
    } else if (c == '"') {
      inQuote = !inQuote;
    } else if (c == ' ' && !inQuote) {
      inValue = false;
    }
  }

  // Blanks after a comma go, so "(1, 2, 3)" reads as one value.
  size_t out = 0;
  for (size_t i = 0; i < n; ++i) {
    if (line_[i] == ' ' && out > 0 && line_[out - 1] == ',') continue;
    line_[out++] = line_[i];
  }
  line_[out] = '\0';
  return state_ = kKeyLine;
}

bool SceneTokenizer::FindPair(const char* key) {
  value_ = nullptr;
  if (state_ != kKeyLine || key == nullptr) return false;
  const char* p = line_;
  while (*p != '\0') {
    while (*p == ' ') ++p;
    const char* tokenEnd = p;
    while (*tokenEnd != '\0' && *tokenEnd != ' ') ++tokenEnd;
    const char* equals = static_cast<const char*>(std::memchr(p, '=', static_cast<size_t>(tokenEnd - p)));
    if (equals != nullptr && KeyMatches(p, static_cast<size_t>(equals - p), key)) {
      const size_t length = static_cast<size_t>(tokenEnd - equals - 1);
      std::memcpy(work_, equals + 1, length);
      work_[length] = '\0';
      value_ = work_;
      return true;
    }
    p = tokenEnd;
  }
  return false;
}

bool SceneTokenizer::FindWhole(const char* key) {
  value_ = nullptr;
  if (state_ != kKeyLine || key == nullptr) return false;
  const char* equals = std::strchr(line_, '=');
  if (equals == nullptr) return false;
  if (std::strchr(equals + 1, '=') != nullptr) return FindPair(key);
  if (!KeyMatches(line_, static_cast<size_t>(equals - line_), key)) return false;
  std::strcpy(work_, equals + 1);
  value_ = work_;
  return true;
}

int SceneTokenizer::GetString(const char* key, std::string* first, std::string* second) {
  if (!FindWhole(key)) return 0;
  const char* comma = std::strchr(value_, ',');
  if (first != nullptr) {
    first->assign(value_, comma != nullptr ? static_cast<size_t>(comma - value_) : std::strlen(value_));
    UpperCase(first);
  }
  if (second != nullptr) {
    second->assign(comma != nullptr ? comma + 1 : "");
    UpperCase(second);
  }
  return 1;
}

int SceneTokenizer::GetInts(const char* key, int* a, int* b, int* c, int* d) {
  if (!FindPair(key)) return 0;
  int* outputs[4] = {a, b, c, d};
  // The first character is the opening parenthesis; numbers are separated by one
  // character each.
  const char* p = *value_ != '\0' ? value_ + 1 : value_;
  for (int* out : outputs) {
    if (out == nullptr) break;
    *out = ReadInt(p);
    if (*p != '\0') ++p;
  }
  return 1;
}

int SceneTokenizer::GetFloats(const char* key, float* a, float* b, float* c, float* d) {
  if (!FindPair(key)) return 0;
  float* outputs[4] = {a, b, c, d};
  const char* p = *value_ != '\0' ? value_ + 1 : value_;
  for (float* out : outputs) {
    if (out == nullptr) break;
    *out = ReadFloat(p);
    if (*p != '\0') ++p;
  }
  return 1;
}

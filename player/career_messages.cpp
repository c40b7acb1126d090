// Message templates' word replacement, the money format and the ordinals.
#include "player/career_messages.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
// Edits and fills text buffers owned by the caller: words are swapped in place, while amounts,
// ordinals and plain copies are written out, cut short or refused when the size is too small.
constexpr size_t kMaxTemplateText = 511;  // characters of a text that ReplaceWord takes
}  // namespace

void ReplaceWord(const char* token, const char* replacement, char* text, size_t size) {
  if (text == nullptr || size == 0) return;
  // Works from a copy because the result overwrites text; characters beyond the limit are lost.
  const std::string source(text, strnlen(text, kMaxTemplateText));
  std::string result;
  size_t i = 0;
  while (i < source.size()) {
    while (i < source.size() && source[i] == ' ') ++i;
    if (i >= source.size()) break;
    const size_t end = source.find(' ', i);
    const std::string word = source.substr(i, end == std::string::npos ? std::string::npos : end - i);
    i = end == std::string::npos ? source.size() : end;
    // Only a whole word between spaces matches, so "NAME," is not "NAME". Runs of spaces shrink to
    // one and each word gets a space after it: "Hi  NAME" with "Bob" becomes "Hi Bob ".
    const bool replace = token != nullptr && word == token;
    result += replace ? (replacement != nullptr ? replacement : "") : word;
    result += ' ';
  }
  const size_t n = result.size() < size - 1 ? result.size() : size - 1;
  std::memcpy(text, result.data(), n);
  text[n] = '\0';
}

bool FormatMoney(int32_t amount, char* buffer, size_t size) {
  if (amount < 0 || buffer == nullptr || size < 2) return false;
  const std::string digits = std::to_string(amount);
  std::string out = "$";
  // The first group takes the odd digits: 1234567 has 7 digits, 7 % 3 = 1, giving "$1,234,567".
  size_t first = digits.size() % 3;
  if (first == 0) first = 3;
  out += digits.substr(0, first);
  for (size_t i = first; i < digits.size(); i += 3) {
    out += ',';
    out += digits.substr(i, 3);
  }
  // On failure the buffer stays untouched.
  if (out.size() + 1 > size) return false;
  std::memcpy(buffer, out.c_str(), out.size() + 1);
  return true;
}

void FormatOrdinal(int number, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  // Widened first, as negating the smallest int would overflow.
  const long long magnitude = number < 0 ? -static_cast<long long>(number) : number;
  const int lastTwo = static_cast<int>(magnitude % 100);
  const int last = lastTwo % 10;
  const char* suffix = "th";
  // 11 to 13 keep "th": 112 gives "112th", 22 gives "22nd".
  if (lastTwo < 11 || lastTwo > 13) {
    if (last == 1) suffix = "st";
    if (last == 2) suffix = "nd";
    if (last == 3) suffix = "rd";
  }
  std::snprintf(buffer, size, "%d%s", number, suffix);
}

void CopyCareerText(char* out, size_t size, const char* text) {
  if (out == nullptr || size == 0) return;
  const size_t n = text != nullptr ? strnlen(text, size - 1) : 0;
  // memmove allows text to overlap out.
  if (n > 0) std::memmove(out, text, n);
  out[n] = '\0';
}

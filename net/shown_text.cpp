// Network text made safe to show: control characters replaced.
#include "net/shown_text.h"

namespace {

constexpr char kReplacement = '?';

// The length of the well-formed UTF-8 character at `at` (2..4), or 0 when none starts there.
size_t Utf8Length(std::string_view text, size_t at) {
  const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string ShownText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      shown += kReplacement;
      ++i;
      continue;
    }
    if (c < 0x80) {
      shown += text[i++];
      continue;
    }
    if (const size_t n = Utf8Length(text, i); n > 0) {
      // U+0080..U+009F are the C1 controls.
      const bool c1 = n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
      if (c1) {
        shown += kReplacement;
      } else {
        shown.append(text.substr(i, n));
      }
      i += n;
      continue;
    }
    shown += c <= 0x9F ? kReplacement : text[i];
    ++i;
  }
  return shown;
}

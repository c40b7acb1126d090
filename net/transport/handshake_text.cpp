// Formatting and strictly parsing the handshake datagrams.
#include "net/transport/handshake_text.h"

#include <cstring>
#include <string_view>

namespace {

// None of the three words begins another, so the order in which Parse tests them does not matter.
constexpr std::string_view kRequestWord = "TCPReq";
constexpr std::string_view kDenyWord = "TCPDeny";
constexpr std::string_view kInfoWord = "TCPInfo";

// A 40-character name keeps its first 31; shorter and empty names pass unchanged.
std::string CutName(std::string_view name) {
  return std::string(name.substr(0, HandshakeText::kMaxApplicationName));
}

// Reads the text a "%d" writes: an optional minus and decimal digits, the value inside
// [low, high]. Advances `text` past it.
bool TakeInt(std::string_view& text, int64_t low, int64_t high, int64_t* out) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) {
    // Refuses the minus itself where negatives are out of range, so an octet written "-0" fails as
    // well.
    if (low >= 0) return false;
    ++i;
  }
  const size_t firstDigit = i;
  int64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i] - '0');
    // Tested after each digit, so the 64-bit value cannot overflow however long the text.
    // 2147483648 must pass here because "-2147483648" is INT32_MIN; without the minus, the range
    // test below refuses it.
    if (value > 2147483648LL) return false;
    ++i;
  }
  if (i == firstDigit) return false;
  if (negative) value = -value;
  if (value < low || value > high) return false;
  // Reached only on success: a failed call leaves both `text` and `*out` as they were.
  text.remove_prefix(i);
  *out = value;
  return true;
}

bool TakeChar(std::string_view& text, char c) {
  if (text.empty() || text[0] != c) return false;
  text.remove_prefix(1);
  return true;
}

// A name runs to the end of its datagram and holds no zero.
bool NameIsClean(std::string_view name) { return name.find('\0') == std::string_view::npos; }

}  // namespace

std::string HandshakeText::FormatRequest(const std::string& applicationName) {
  return std::string(kTag) + std::string(kRequestWord) + CutName(applicationName);
}

std::string HandshakeText::FormatDeny(int32_t code, const std::string& hostApplicationName) {
  std::string text = std::string(kTag) + std::string(kDenyWord) + std::to_string(code);
  // Code 2 for a host named Demo gives "TCPDeny2 (Demo)" after the tag; other codes end at the
  // number.
  if (code == kDenyWrongApplication) text += " (" + CutName(hostApplicationName) + ")";
  return text;
}

std::string HandshakeText::FormatInfo(int32_t number, uint32_t address, uint16_t port) {
  std::string text = std::string(kTag) + std::string(kInfoWord) + " " + std::to_string(number) + " ";
  for (int i = 0; i < 4; ++i) {
    text += std::to_string((address >> (24 - 8 * i)) & 0xFF);
    text += i < 3 ? "." : ":";
  }
  return text + std::to_string(port);
}

bool HandshakeText::HasTag(std::span<const uint8_t> datagram) {
  const size_t n = std::strlen(kTag);
  // The size test comes first so that memcmp stays inside a short datagram.
  return datagram.size() >= n && std::memcmp(datagram.data(), kTag, n) == 0;
}

std::optional<HandshakeText> HandshakeText::Parse(std::span<const uint8_t> datagram) {
  if (!HasTag(datagram)) return std::nullopt;
  // A view into the datagram, which has no terminating zero; the names kept in the result are
  // copied out by CutName.
  std::string_view text(reinterpret_cast<const char*>(datagram.data()), datagram.size());
  text.remove_prefix(std::strlen(kTag));
  HandshakeText h;
  if (text.starts_with(kRequestWord)) {
    text.remove_prefix(kRequestWord.size());
    if (!NameIsClean(text)) return std::nullopt;
    h.kind = Kind::kRequest;
    h.applicationName = CutName(text);
    return h;
  }
  if (text.starts_with(kDenyWord)) {
    text.remove_prefix(kDenyWord.size());
    int64_t code = 0;
    if (!TakeInt(text, INT32_MIN, INT32_MAX, &code)) return std::nullopt;
    h.kind = Kind::kDeny;
    h.denyCode = static_cast<int32_t>(code);
    if (code != kDenyWrongApplication) {
      if (!text.empty()) return std::nullopt;
      return h;
    }
    if (!text.starts_with(" (") || !text.ends_with(")")) return std::nullopt;
    // Drops the leading " (" and the final ")": " (Demo)" has 7 characters, so 4 are taken from
    // position 2. The checks above guarantee at least 3 characters, so the length cannot wrap.
    const std::string_view name = text.substr(2, text.size() - 3);
    if (!NameIsClean(name)) return std::nullopt;
    h.applicationName = CutName(name);
    return h;
  }
  if (text.starts_with(kInfoWord)) {
    text.remove_prefix(kInfoWord.size());
    int64_t number = 0;
    if (!TakeChar(text, ' ') || !TakeInt(text, INT32_MIN, INT32_MAX, &number) || !TakeChar(text, ' ')) {
      return std::nullopt;
    }
    uint32_t address = 0;
    for (int i = 0; i < 4; ++i) {
      int64_t octet = 0;
      if (!TakeInt(text, 0, 255, &octet) || !TakeChar(text, i < 3 ? '.' : ':')) return std::nullopt;
      // Mirrors FormatInfo: each octet pushes the earlier ones up by 8 bits, so 192 then 168 gives
      // 0xC0A8.
      address = (address << 8) | static_cast<uint32_t>(octet);
    }
    int64_t port = 0;
    // Port 0 is refused, and so is anything after the port's digits.
    if (!TakeInt(text, 1, 65535, &port) || !text.empty()) return std::nullopt;
    h.kind = Kind::kInfo;
    h.number = static_cast<int32_t>(number);
    h.address = address;
    h.port = static_cast<uint16_t>(port);
    return h;
  }
  return std::nullopt;
}

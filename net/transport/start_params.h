// The twelve 32-bit start words the owner hands the transport: kind, owner context, the
// session port with a second u16, the module word and the 32-byte application name.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

struct StartParams {
  static constexpr size_t kWordCount = 12;
  static constexpr size_t kNameSize = 32;
  static constexpr uint16_t kDefaultPort = 3397;
  static constexpr uint16_t kDefaultSecond = 472;

  uint32_t kind = 1;
  uint32_t ownerContext = 0;
  uint16_t port = kDefaultPort;
  // The bundle size the transport starts with.
  uint16_t second = kDefaultSecond;
  uint32_t moduleWord = 0;
  char applicationName[kNameSize] = {};

  void SetApplicationName(const char* text) {
    std::memset(applicationName, 0, sizeof applicationName);
    if (text != nullptr) std::strncpy(applicationName, text, kNameSize - 1);
  }
  std::string GetApplicationName() const {
    return std::string(applicationName, strnlen(applicationName, kNameSize - 1));
  }
  // The twelve words, the name's bytes little-endian four to a word.
  std::array<uint32_t, kWordCount> ToWords() const {
    std::array<uint32_t, kWordCount> words{};
    words[0] = kind;
    words[1] = ownerContext;
    words[2] = static_cast<uint32_t>(port) | (static_cast<uint32_t>(second) << 16);
    words[3] = moduleWord;
    for (size_t i = 0; i < kNameSize; ++i) {
      words[4 + i / 4] |= static_cast<uint32_t>(static_cast<uint8_t>(applicationName[i])) << (8 * (i % 4));
    }
    return words;
  }
};

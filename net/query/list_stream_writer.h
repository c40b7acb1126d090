// The stream a list server sends, written: its plain header, then the enciphered prelude,
// key list, popular values, server records, end marker and messages. The project's own
// list-server stand-in and the benchmarks write their lists with it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "net/query/stream_cipher.h"

namespace query {

// One server as a list server lists it. `values` holds one raw field per key of the key list
// (a popular index, 255 and a text, a byte, two bytes); flag 0x40 sends them, 0x80 the rules.
struct ListedServer {
  uint8_t flags = 0;
  uint32_t address = 0;  // host order
  uint16_t port = 0;
  uint32_t privateAddress = 0;
  uint16_t privatePort = 0;
  uint32_t third = 0;
  std::vector<std::vector<uint8_t>> values;
  std::vector<std::pair<std::string, std::string>> rules;
};

// The bytes of a list server's stream, built in order and enciphered as they are taken.
class ListStreamWriter {
 public:
  // The plain header carrying `serverChallenge`; the cipher is keyed from the client's
  // challenge and the secret key the way a list server does it.
  std::vector<uint8_t> Header(const uint8_t clientChallenge[8], const std::string& secretKey,
                              const std::string& serverChallenge);
  // Enciphers the plain bytes (not when `plain`, the game's plain-stream switch for tests).
  std::vector<uint8_t> Seal(std::vector<uint8_t> bytes);
  bool plain = false;

  static std::vector<uint8_t> Prelude(uint32_t publicAddress, uint16_t defaultPort);
  static std::vector<uint8_t> KeyList(const std::vector<std::pair<uint8_t, std::string>>& keys);
  static std::vector<uint8_t> PopularValues(const std::vector<std::string>& values);
  static std::vector<uint8_t> Record(const ListedServer& server);
  static std::vector<uint8_t> EndMarker(uint8_t flags = 0);
  // A message after the list: the length (counting the 3-byte header), the type, the body.
  static std::vector<uint8_t> Message(uint8_t type, const std::vector<uint8_t>& body);
  // A text field of a pushed record or an inline popular value: the text and its 0.
  static std::vector<uint8_t> Text(const std::string& text);

 private:
  StreamCipherState cipher_ = {};
};

}  // namespace query

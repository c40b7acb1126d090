// The list server's stream, written.
#include "net/query/list_stream_writer.h"

#include <cstring>

#include "net/query/wire_bytes.h"

namespace query {

using wire::Append;
using wire::PutBe16;
using wire::PutBe32;

// Call this before Seal, since it keys the cipher. The returned header itself stays plain.
std::vector<uint8_t> ListStreamWriter::Header(const uint8_t clientChallenge[8], const std::string& secretKey,
                                              const std::string& serverChallenge) {
  // Three bytes before the challenge: n = (0xED ^ 0xEC) + 2 = 3; the last gives its length.
  std::vector<uint8_t> out;
  out.reserve(3 + serverChallenge.size());
  out.push_back(0xED);
  out.push_back(0x5A);
  // The length is masked with 0xEA, so 16 characters give 0x10 ^ 0xEA = 0xFA. It has a single
  // byte, which limits the challenge to 255 characters.
  out.push_back(static_cast<uint8_t>(serverChallenge.size() ^ 0xEA));
  for (const char c : serverChallenge) out.push_back(static_cast<uint8_t>(c));
  uint8_t key[8];
  std::memcpy(key, clientChallenge, sizeof key);
  for (size_t i = 0; i < serverChallenge.size(); ++i) {
    // The signed cast gives the same key whether or not the platform's char is signed.
    const int s = secretKey.empty() ? 0 : static_cast<signed char>(secretKey[i % secretKey.size()]);
    const int product = s * static_cast<int>(i);
    // The product can be negative: -3 has remainder -3, and adding 8 gives index 5.
    const size_t k = static_cast<size_t>(((product % 8) + 8) % 8);
    // key[i % 8] may already have been changed by an earlier round, so the rounds must run in this
    // order.
    key[k] ^= static_cast<uint8_t>(key[i % 8] ^ static_cast<uint8_t>(serverChallenge[i]));
  }
  StreamCipher::Init(&cipher_, key, 8);
  return out;
}

std::vector<uint8_t> ListStreamWriter::Seal(std::vector<uint8_t> bytes) {
  // The cipher's state carries over between calls, so pieces must be sealed in the order they are
  // sent.
  if (!plain && !bytes.empty()) StreamCipher::Encrypt(&cipher_, bytes.data(), bytes.size());
  return bytes;
}

std::vector<uint8_t> ListStreamWriter::Prelude(uint32_t publicAddress, uint16_t defaultPort) {
  std::vector<uint8_t> out;
  PutBe32(&out, publicAddress);
  PutBe16(&out, defaultPort);
  return out;
}

std::vector<uint8_t> ListStreamWriter::KeyList(const std::vector<std::pair<uint8_t, std::string>>& keys) {
  // The count is one byte, so at most 255 keys can be announced.
  std::vector<uint8_t> out = {static_cast<uint8_t>(keys.size())};
  for (const auto& [type, name] : keys) {
    out.push_back(type);
    Append(&out, Text(name));
  }
  return out;
}

std::vector<uint8_t> ListStreamWriter::PopularValues(const std::vector<std::string>& values) {
  std::vector<uint8_t> out = {static_cast<uint8_t>(values.size())};
  for (const std::string& v : values) Append(&out, Text(v));
  return out;
}

std::vector<uint8_t> ListStreamWriter::Record(const ListedServer& s) {
  // The flags tell the reader which fields follow, in this fixed order. Flags 0x12 give 1 + 4 + 2
  // + 4 = 11 bytes: flags, address, port and private address.
  std::vector<uint8_t> out = {s.flags};
  PutBe32(&out, s.address);
  if ((s.flags & 0x10) != 0) PutBe16(&out, s.port);
  if ((s.flags & 0x02) != 0) PutBe32(&out, s.privateAddress);
  if ((s.flags & 0x20) != 0) PutBe16(&out, s.privatePort);
  if ((s.flags & 0x08) != 0) PutBe32(&out, s.third);
  if ((s.flags & 0x40) != 0) {
    // No count or separator is written, so the values must match the key list in number and order.
    for (const auto& v : s.values) Append(&out, v);
  }
  if ((s.flags & 0x80) != 0) {
    for (const auto& [key, value] : s.rules) {
      Append(&out, Text(key));
      Append(&out, Text(value));
    }
    // A lone 0 stands where the next key would start and ends the rules, so a rule with an empty
    // key would end them early.
    out.push_back(0);
  }
  return out;
}

// It is laid out like the start of a record, with an address of all ones marking the end.
std::vector<uint8_t> ListStreamWriter::EndMarker(uint8_t flags) { return {flags, 0xFF, 0xFF, 0xFF, 0xFF}; }

std::vector<uint8_t> ListStreamWriter::Message(uint8_t type, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out;
  // The length counts itself and the type: a body of 5 bytes gives 8.
  PutBe16(&out, static_cast<uint32_t>(body.size() + 3));
  out.push_back(type);
  Append(&out, body);
  return out;
}

std::vector<uint8_t> ListStreamWriter::Text(const std::string& text) {
  std::vector<uint8_t> out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

}  // namespace query

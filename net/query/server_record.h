// One game server as the browser knows it: where it is, how its last query went and the keys
// it reported. Records are made by the server list and freed only through its dead chain,
// so a removed record stays valid until the list's next step.
#pragma once

#include <cstdint>

#include "platform/net/net_layer.h"

namespace query {

class HashTable;

// State bits.
enum ServerState : uint8_t {
  kServerBasicKeys = 0x01,     // a basic reply arrived
  kServerFullKeys = 0x02,      // a full reply arrived
  kServerBasicPending = 0x04,  // a basic query is queued or out
  kServerFullPending = 0x08,   // a full query is queued or out
  kServerFailed = 0x10,        // the last query timed out
};
inline constexpr uint8_t kServerHasKeys = kServerBasicKeys | kServerFullKeys;
inline constexpr uint8_t kServerPending = kServerBasicPending | kServerFullPending;

// Flag bits as the list server sends them; only "private address known" is acted upon.
enum ServerFlags : uint8_t {
  kServerFlagUnsolicited = 0x01,
  kServerFlagPrivateAddress = 0x02,
  kServerFlagPublicPort = 0x10,
};
// Servers found on the local network.
inline constexpr uint8_t kServerFlagsLan = 0x11;

struct ServerRecord {
  // Addresses and ports in host order, as net::Endpoint holds them.
  uint32_t publicAddress = 0;
  uint16_t publicPort = 0;
  uint32_t privateAddress = 0;
  uint16_t privatePort = 0;
  uint32_t thirdAddress = 0;  // sent by the list server, kept unread
  uint8_t state = 0;
  uint8_t flags = 0;
  HashTable* keys = nullptr;  // {key, value} pairs of pooled texts
  // While a query is out (and after it timed out) the 32-bit millisecond time it was sent;
  // once a reply came, the round trip in milliseconds; 0 before any query.
  uint32_t time = 0;
  ServerRecord* next = nullptr;  // in-flight queue, waiting queue or dead chain

  // A record with an empty key table; null when memory is short.
  static ServerRecord* New(uint32_t address, uint16_t port, uint8_t flags);
  // Releases the keys and frees the record. Null is accepted.
  static void Free(ServerRecord* server);

  net::Endpoint Public() const { return {publicAddress, publicPort}; }
  net::Endpoint Private() const { return {privateAddress, privatePort}; }

  // The value stored under `key` (letter case ignored), or `fallback`.
  const char* GetStringValue(const char* key, const char* fallback) const;
  // The time word for the key "ping" exactly; else the value as a decimal number (clamped to
  // the int range, trailing text ignored), or `fallback` when the key is missing.
  int GetIntValue(const char* key, int fallback) const;
  // The value as a real number, or `fallback` when the key is missing.
  double GetFloatValue(const char* key, double fallback) const;
  // The public address as dotted text, in a per-thread buffer valid until the next call.
  const char* GetAddress() const;
  // Pools both texts and stores the pair, replacing a pair of the same key. False when
  // memory is short (nothing is then changed).
  bool AddKeyValue(const char* key, const char* value);
  bool AddIntKeyValue(const char* key, int value);
  int KeyCount() const;
};

}  // namespace query

// The description of a hosted session as the transport keeps and sends it: session number,
// name, three owner bytes and the node limit, the owner's user data, and the host's UDP port
// and IPv4 address. On the wire: u32 number, 32-byte name, four bytes, u8 length n, n data
// bytes, u16 port and u32 address (both in network byte order): 47 + n bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "net/transport/wire_status.h"

class ByteWriter;

struct SessionDesc {
  static constexpr size_t kNameSize = 32;
  static constexpr size_t kMaxUserData = 255;
  // The wire form without its user data.
  static constexpr size_t kWireFixedSize = 47;

  uint32_t sessionNumber = 0;
  // Always zero-terminated: at most kNameSize - 1 characters.
  char name[kNameSize] = {};
  // Carried untouched for the owner.
  uint8_t ownerBytes[3] = {};
  // The most nodes the session takes; the transport's node limit.
  uint8_t maxNodes = 0;
  uint8_t userDataLength = 0;
  uint8_t userData[kMaxUserData] = {};
  // The host's UDP port, host order here, network order on the wire.
  uint16_t udpPort = 0;
  // The host's IPv4 address, host order here (0x7F000001 is 127.0.0.1), network order on the
  // wire; the receiver of a session answer sets it from the answer's sender.
  uint32_t address = 0;

  void Clear() { *this = SessionDesc(); }
  // Cut at kNameSize - 1 characters.
  void SetName(const char* text);
  // Copies at most kMaxUserData bytes in; the length is what was kept.
  void SetUserData(const void* bytes, size_t length);
  // Copies the user data out when `*length` (in: the buffer's size) holds it and sets
  // `*length`; false, nothing copied, otherwise.
  bool GetUserData(void* buffer, size_t* length) const;

  size_t WireSize() const { return kWireFixedSize + userDataLength; }
  void Encode(ByteWriter& out) const;
  // Exactly one description over the whole span: at least 47 bytes and 47 + n equal to its
  // size (kBadSize, kBadLength when n runs past it or leaves bytes over).
  static WireStatus Decode(std::span<const uint8_t> bytes, SessionDesc* out);

  bool operator==(const SessionDesc& other) const = default;
};

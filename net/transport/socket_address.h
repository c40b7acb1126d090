// The 16-byte IPv4 socket address record the transport stores and sends: u16 family 2
// (little-endian), u16 port and u32 address in network byte order, then 8 zero bytes.
#pragma once

#include <cstddef>
#include <cstdint>

class ByteReader;
class ByteWriter;

struct SocketAddress {
  static constexpr size_t kSize = 16;
  static constexpr uint16_t kFamilyIpv4 = 2;

  uint8_t bytes[kSize] = {};

  // `address` in host order (0x7F000001 is 127.0.0.1), `port` in host order.
  static SocketAddress Ipv4(uint32_t address, uint16_t port);

  uint16_t GetFamily() const { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }
  uint16_t GetPort() const { return static_cast<uint16_t>((bytes[2] << 8) | bytes[3]); }
  uint32_t GetAddress() const {
    return (static_cast<uint32_t>(bytes[4]) << 24) | (static_cast<uint32_t>(bytes[5]) << 16) |
           (static_cast<uint32_t>(bytes[6]) << 8) | bytes[7];
  }

  void Write(ByteWriter& out) const;
  // Takes the 16 bytes of one record; false when fewer remain.
  static bool Read(ByteReader& in, SocketAddress* out);

  bool operator==(const SocketAddress& other) const = default;
};

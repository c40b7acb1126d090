// The IPv4 socket address record.
#include "net/transport/socket_address.h"

#include "engine/util/byte_io.h"

SocketAddress SocketAddress::Ipv4(uint32_t address, uint16_t port) {
  SocketAddress a;
  a.bytes[0] = static_cast<uint8_t>(kFamilyIpv4);
  a.bytes[1] = static_cast<uint8_t>(kFamilyIpv4 >> 8);
  a.bytes[2] = static_cast<uint8_t>(port >> 8);
  a.bytes[3] = static_cast<uint8_t>(port);
  // Highest byte first: 0x7F000001 is shifted by 24, 16, 8 and 0 and stored as 127, 0, 0, 1.
  for (int i = 0; i < 4; ++i) a.bytes[4 + i] = static_cast<uint8_t>(address >> (24 - 8 * i));
  return a;
}

// The bytes are already in wire order, so they go out as stored.
void SocketAddress::Write(ByteWriter& out) const { out.Raw(bytes, kSize); }

bool SocketAddress::Read(ByteReader& in, SocketAddress* out) {
  return in.Bytes(out->bytes, kSize);
}

// The session description and its wire form.
#include "net/transport/session_desc.h"

#include <cstring>

#include "engine/util/byte_io.h"

void SessionDesc::SetName(const char* text) {
  // The whole field is zeroed first, since Encode sends all 32 bytes and operator== compares them:
  // leftovers of a longer name would count.
  std::memset(name, 0, sizeof name);
  if (text == nullptr) return;
  const size_t n = strnlen(text, kNameSize - 1);
  std::memcpy(name, text, n);
}

void SessionDesc::SetUserData(const void* bytes, size_t length) {
  // A null pointer stores empty user data whatever length came with it.
  if (bytes == nullptr) length = 0;
  if (length > kMaxUserData) length = kMaxUserData;
  std::memset(userData, 0, sizeof userData);
  if (length != 0) std::memcpy(userData, bytes, length);
  userDataLength = static_cast<uint8_t>(length);
}

bool SessionDesc::GetUserData(void* buffer, size_t* length) const {
  // A null buffer is accepted only when there is nothing to copy.
  if (length == nullptr || *length < userDataLength || (buffer == nullptr && userDataLength != 0)) return false;
  if (userDataLength != 0) std::memcpy(buffer, userData, userDataLength);
  *length = userDataLength;
  return true;
}

void SessionDesc::Encode(ByteWriter& out) const {
  out.U32(sessionNumber);
  out.Raw(name, kNameSize);
  out.Raw(ownerBytes, sizeof ownerBytes);
  out.U8(maxNodes);
  out.U8(userDataLength);
  out.Raw(userData, userDataLength);
  // High byte first: port 0x1F90 goes out as 1F 90.
  out.U8(static_cast<uint8_t>(udpPort >> 8));
  out.U8(static_cast<uint8_t>(udpPort));
  for (int i = 0; i < 4; ++i) out.U8(static_cast<uint8_t>(address >> (24 - 8 * i)));
}

WireStatus SessionDesc::Decode(std::span<const uint8_t> bytes, SessionDesc* out) {
  if (bytes.size() < kWireFixedSize) return WireStatus::kBadSize;
  ByteReader in(bytes.data(), bytes.size());
  // Decoding fills a local description, so `*out` is unchanged on every refusal.
  SessionDesc d;
  d.sessionNumber = in.U32();
  in.Bytes(d.name, kNameSize);
  // A name without its zero keeps its first kNameSize - 1 characters.
  d.name[kNameSize - 1] = 0;
  const size_t nameLength = strnlen(d.name, kNameSize);
  // Bytes behind the terminator are cleared, so equal names also compare equal as descriptions.
  std::memset(d.name + nameLength, 0, kNameSize - nameLength);
  in.Bytes(d.ownerBytes, sizeof d.ownerBytes);
  d.maxNodes = in.U8();
  d.userDataLength = in.U8();
  // With n = 5 the span must hold exactly 52 bytes; this is checked before the user data is read.
  if (kWireFixedSize + d.userDataLength != bytes.size()) return WireStatus::kBadLength;
  in.Bytes(d.userData, d.userDataLength);
  const uint8_t portHigh = in.U8();
  const uint8_t portLow = in.U8();
  d.udpPort = static_cast<uint16_t>((portHigh << 8) | portLow);
  uint32_t a = 0;
  for (int i = 0; i < 4; ++i) a = (a << 8) | in.U8();
  d.address = a;
  if (!in.Ok()) return WireStatus::kTruncated;
  *out = d;
  return WireStatus::kOk;
}

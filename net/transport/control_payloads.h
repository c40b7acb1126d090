// The transport's control packets (application flag 0): the kinds, the header each is sent
// with, and an encoder and a checked decoder for each kind's payload. Integers and floats are
// little-endian unless a field says network order. A decoder refuses the whole payload when
// a length is wrong and says why; it never reads past the span.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net/transport/session_desc.h"
#include "net/transport/socket_address.h"
#include "net/transport/wire_status.h"

class ByteWriter;
class Packet;

enum ControlKind : uint32_t {
  kControlSessionQuery = 1,    // a node looking for sessions
  kControlSessionAnswer = 2,   // a host's answer to it
  kControlPassword = 3,        // a joining node's password
  kControlNodeId = 4,          // the identifier the host gives a new node
  kControlRefusal = 5,         // the host's refusal code
  kControlAddress = 6,         // the sender's socket address, on a new connection
  kControlLeave = 7,           // the sender leaves, or removes the receiver
  kControlMember = 8,          // one session member's record
  kControlRemoveNode = 9,      // the host drops a node
  kControlSessionDesc = 10,    // the host's new session description
  kControlPingRequest = 11,
  kControlPingReply = 12,
  kControlBundle = 13,         // several small packets in one datagram
  kControlTimeRequest = 14,
  kControlTimeReply = 15,
};
constexpr uint32_t kFirstControlKind = kControlSessionQuery;
constexpr uint32_t kLastControlKind = kControlTimeReply;

inline bool IsControlKind(uint32_t kind) { return kind >= kFirstControlKind && kind <= kLastControlKind; }

// The header a control kind is sent with (application flag 0).
struct ControlHeader {
  uint32_t reliableFlag = 0;
  uint32_t channel = 0;
  uint32_t value = 0xFFFF;
};
// False for a kind outside 1..15.
bool GetControlHeader(uint32_t kind, ControlHeader* out);
// Writes {0, kind, the table's reliable flag and channel, value} into the packet's header;
// `value` replaces the table's only for a bundle, which carries its first packet's value.
bool SetControlHeader(Packet* packet, uint32_t kind, uint32_t bundleValue = 0xFFFF);

// Kind 1: the asker's 48-byte start record (its first 16 bytes identify the application) and
// its clock.
struct SessionQuery {
  static constexpr size_t kStartRecordSize = 48;
  static constexpr size_t kApplicationIdSize = 16;
  static constexpr size_t kWireSize = kStartRecordSize + 4;
  uint8_t startRecord[kStartRecordSize] = {};
  float time = 0.0f;
  bool operator==(const SessionQuery& other) const = default;
};
void EncodeSessionQuery(const SessionQuery& query, ByteWriter& out);
WireStatus DecodeSessionQuery(std::span<const uint8_t> payload, SessionQuery* out);

// Kind 2: the host's session description and the asker's time echoed.
struct SessionAnswer {
  SessionDesc desc;
  float requestTime = 0.0f;
  bool operator==(const SessionAnswer& other) const = default;
};
void EncodeSessionAnswer(const SessionAnswer& answer, ByteWriter& out);
WireStatus DecodeSessionAnswer(std::span<const uint8_t> payload, SessionAnswer* out);

// Kind 3: the password text and its zero; at most 16 characters.
constexpr size_t kMaxPasswordLength = 16;
void EncodePassword(const std::string& password, ByteWriter& out);
// kNoTerminator when the payload has no zero, kTooLong when the text before it passes 16.
WireStatus DecodePassword(std::span<const uint8_t> payload, std::string* out);

// Kinds 4 and 5: a u16 (the node identifier given, the refusal code).
void EncodeNodeId(uint16_t nodeId, ByteWriter& out);
WireStatus DecodeNodeId(std::span<const uint8_t> payload, uint16_t* out);
void EncodeRefusal(uint16_t code, ByteWriter& out);
WireStatus DecodeRefusal(std::span<const uint8_t> payload, uint16_t* out);

// Kind 6: the 16-byte socket address record; a payload of another length is ignored.
void EncodeAddress(const SocketAddress& address, ByteWriter& out);
WireStatus DecodeAddress(std::span<const uint8_t> payload, SocketAddress* out);

// Kind 8: one member record: u16 length L of the whole record, L - 11 data bytes, u32 status,
// u32 node identifier, u8 flag. The receiver reads it into a 768-byte buffer.
struct MemberRecord {
  static constexpr size_t kFixedSize = 11;
  static constexpr size_t kMaxPayload = 768;
  static constexpr size_t kMaxData = kMaxPayload - kFixedSize;
  std::vector<uint8_t> data;
  uint32_t status = 0;
  uint32_t nodeId = 0;
  uint8_t flag = 0;
  bool operator==(const MemberRecord& other) const = default;
};
// False, nothing written, when the data pass kMaxData bytes.
bool EncodeMemberRecord(const MemberRecord& record, ByteWriter& out);
// kTooLong above 768 bytes; kBadLength unless 11 <= L <= the payload's size (bytes after the
// record are not read).
WireStatus DecodeMemberRecord(std::span<const uint8_t> payload, MemberRecord* out);

// Kind 9: the u32 identifier of the node dropped.
void EncodeRemoveNode(uint32_t nodeId, ByteWriter& out);
WireStatus DecodeRemoveNode(std::span<const uint8_t> payload, uint32_t* out);

// Kind 10: the session description alone.
void EncodeSessionDescPayload(const SessionDesc& desc, ByteWriter& out);
WireStatus DecodeSessionDescPayload(std::span<const uint8_t> payload, SessionDesc* out);

// Kinds 11 and 12: the sender's clock, and the same value echoed.
void EncodePingTime(float time, ByteWriter& out);
WireStatus DecodePingTime(std::span<const uint8_t> payload, float* out);

// Kind 14: the request number.
void EncodeTimeRequest(uint32_t requestNumber, ByteWriter& out);
WireStatus DecodeTimeRequest(std::span<const uint8_t> payload, uint32_t* out);

// Kind 15: the request number, the host's clock and up to 254 bytes of the host's own data.
struct TimeReply {
  static constexpr size_t kFixedSize = 12;
  static constexpr size_t kMaxExtra = 254;
  uint32_t requestNumber = 0;
  double hostTime = 0.0;
  std::vector<uint8_t> extra;
  bool operator==(const TimeReply& other) const = default;
};
// False, nothing written, when the extra data pass kMaxExtra bytes.
bool EncodeTimeReply(const TimeReply& reply, ByteWriter& out);
WireStatus DecodeTimeReply(std::span<const uint8_t> payload, TimeReply* out);

// Runs the decoder of `kind` over the payload (a bundle: every entry's lengths) and gives
// its verdict; kUnknownKind outside 1..15. Kind 7 carries nothing and takes any payload.
WireStatus CheckControlPayload(uint32_t kind, std::span<const uint8_t> payload);

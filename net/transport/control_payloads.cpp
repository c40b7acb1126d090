// Control packets: the header table and each kind's payload encoder and checked decoder.
#include "net/transport/control_payloads.h"

#include <cstring>

#include "engine/util/byte_io.h"
#include "net/transport/bundle_reader.h"
#include "net/transport/packet.h"

namespace {

// The time request's header value: a fixed mark rather than "none".
constexpr uint32_t kTimeRequestValue = 500;

// One row of the header table. A row is found by its position and its kind is not read in the
// lookup, so the rows have to stay in kind order.
struct HeaderRow {
  uint32_t kind;
  uint32_t reliableFlag;
  uint32_t channel;
};

// Kinds 1..15 in order. A session description (10) goes reliably like the join answers and
// on their channel.
constexpr HeaderRow kHeaderTable[] = {
    {kControlSessionQuery, 0, 2}, {kControlSessionAnswer, 0, 1}, {kControlPassword, 1, 2},
    {kControlNodeId, 1, 1},       {kControlRefusal, 1, 1},       {kControlAddress, 1, 2},
    {kControlLeave, 1, 2},        {kControlMember, 1, 2},        {kControlRemoveNode, 1, 2},
    {kControlSessionDesc, 1, 1},  {kControlPingRequest, 0, 2},   {kControlPingReply, 0, 2},
    {kControlBundle, 0, 1},       {kControlTimeRequest, 0, 3},   {kControlTimeReply, 0, 3},
};
// Stops the build when a kind is added without a row; it compares the count only, not the order.
static_assert(sizeof kHeaderTable / sizeof kHeaderTable[0] == kLastControlKind);

// Demanding the exact size up front means the read cannot run short, and a refused payload leaves
// the output as it was.
WireStatus DecodeU16(std::span<const uint8_t> payload, uint16_t* out) {
  if (payload.size() != 2) return WireStatus::kBadSize;
  ByteReader in(payload.data(), payload.size());
  *out = in.U16();
  return WireStatus::kOk;
}

WireStatus DecodeU32(std::span<const uint8_t> payload, uint32_t* out) {
  if (payload.size() != 4) return WireStatus::kBadSize;
  ByteReader in(payload.data(), payload.size());
  *out = in.U32();
  return WireStatus::kOk;
}

}  // namespace

// The range check comes before the table is indexed. Kind 14 reads row 13, giving reliable flag 0
// and channel 3.
bool GetControlHeader(uint32_t kind, ControlHeader* out) {
  if (!IsControlKind(kind)) return false;
  const HeaderRow& row = kHeaderTable[kind - kFirstControlKind];
  out->reliableFlag = row.reliableFlag;
  out->channel = row.channel;
  // A bundle gets the "none" value here too; SetControlHeader puts its first packet's value in
  // afterwards.
  out->value = kind == kControlTimeRequest ? kTimeRequestValue : Packet::kNoValue;
  return true;
}

// An unknown kind returns before the packet is touched, so its earlier header stays.
bool SetControlHeader(Packet* packet, uint32_t kind, uint32_t bundleValue) {
  ControlHeader h;
  if (!GetControlHeader(kind, &h)) return false;
  if (kind == kControlBundle) h.value = bundleValue;
  packet->SetHeader(0, kind, h.reliableFlag, h.channel, h.value);
  return true;
}

void EncodeSessionQuery(const SessionQuery& query, ByteWriter& out) {
  out.Raw(query.startRecord, SessionQuery::kStartRecordSize);
  out.F32(query.time);
}

WireStatus DecodeSessionQuery(std::span<const uint8_t> payload, SessionQuery* out) {
  // 48 record bytes and a 4-byte float: only a payload of exactly 52 bytes passes.
  if (payload.size() != SessionQuery::kWireSize) return WireStatus::kBadSize;
  ByteReader in(payload.data(), payload.size());
  in.Bytes(out->startRecord, SessionQuery::kStartRecordSize);
  out->time = in.F32();
  return WireStatus::kOk;
}

void EncodeSessionAnswer(const SessionAnswer& answer, ByteWriter& out) {
  answer.desc.Encode(out);
  out.F32(answer.requestTime);
}

// The description varies in length and the time comes last, so the time is split off from the end:
// in a payload of n bytes the description gets the first n - 4. Decoding goes into a local, so the
// output changes only when the whole payload is good.
WireStatus DecodeSessionAnswer(std::span<const uint8_t> payload, SessionAnswer* out) {
  // This minimum also keeps the size - 4 below from wrapping round.
  if (payload.size() < SessionDesc::kWireFixedSize + 4) return WireStatus::kBadSize;
  SessionAnswer a;
  const WireStatus s = SessionDesc::Decode(payload.first(payload.size() - 4), &a.desc);
  if (s != WireStatus::kOk) return s;
  ByteReader in(payload.data() + payload.size() - 4, 4);
  a.requestTime = in.F32();
  *out = a;
  return WireStatus::kOk;
}

void EncodePassword(const std::string& password, ByteWriter& out) {
  // A longer password is cut, not refused: 20 characters go out as the first 16 and the zero,
  // which the decoder accepts.
  const size_t n = password.size() < kMaxPasswordLength ? password.size() : kMaxPasswordLength;
  out.Raw(password.data(), n);
  out.U8(0);
}

WireStatus DecodePassword(std::span<const uint8_t> payload, std::string* out) {
  // An empty payload skips the search, as its data pointer may be null, and is reported as having
  // no terminator.
  const void* zero = payload.empty() ? nullptr : std::memchr(payload.data(), 0, payload.size());
  if (zero == nullptr) return WireStatus::kNoTerminator;
  const size_t n = static_cast<size_t>(static_cast<const uint8_t*>(zero) - payload.data());
  // The limit applies to the text before the first zero, so 16 characters and their zero, 17
  // bytes, pass. Bytes after that zero are ignored.
  if (n > kMaxPasswordLength) return WireStatus::kTooLong;
  out->assign(reinterpret_cast<const char*>(payload.data()), n);
  return WireStatus::kOk;
}

void EncodeNodeId(uint16_t nodeId, ByteWriter& out) { out.U16(nodeId); }
WireStatus DecodeNodeId(std::span<const uint8_t> payload, uint16_t* out) { return DecodeU16(payload, out); }
void EncodeRefusal(uint16_t code, ByteWriter& out) { out.U16(code); }
WireStatus DecodeRefusal(std::span<const uint8_t> payload, uint16_t* out) { return DecodeU16(payload, out); }

void EncodeAddress(const SocketAddress& address, ByteWriter& out) { address.Write(out); }

WireStatus DecodeAddress(std::span<const uint8_t> payload, SocketAddress* out) {
  if (payload.size() != SocketAddress::kSize) return WireStatus::kBadSize;
  ByteReader in(payload.data(), payload.size());
  SocketAddress::Read(in, out);
  return WireStatus::kOk;
}

// The size test comes before the first write, so a refusal leaves the writer untouched. It also
// keeps the length within 768, well inside a u16.
bool EncodeMemberRecord(const MemberRecord& record, ByteWriter& out) {
  if (record.data.size() > MemberRecord::kMaxData) return false;
  // The length counts its own two bytes along with status, identifier and flag: 5 data bytes give
  // 16.
  out.U16(static_cast<uint16_t>(record.data.size() + MemberRecord::kFixedSize));
  if (!record.data.empty()) out.Raw(record.data.data(), record.data.size());
  out.U32(record.status);
  out.U32(record.nodeId);
  out.U8(record.flag);
  return true;
}

// The length is checked from both sides before the output is written, so a refusal at those checks
// leaves the record unchanged.
WireStatus DecodeMemberRecord(std::span<const uint8_t> payload, MemberRecord* out) {
  if (payload.size() > MemberRecord::kMaxPayload) return WireStatus::kTooLong;
  ByteReader in(payload.data(), payload.size());
  const uint16_t length = in.U16();
  if (!in.Ok()) return WireStatus::kTruncated;
  // The length counts the whole record: below its fixed part there is no record (0 marks
  // none), above the payload it would read past it.
  if (length < MemberRecord::kFixedSize || length > payload.size()) return WireStatus::kBadLength;
  // Cannot wrap, because the length is at least 11 here. A length of 16 leaves 5 data bytes, and
  // the 9 bytes of fixed fields after them still lie inside the payload.
  const size_t dataLength = length - MemberRecord::kFixedSize;
  const uint8_t* data = in.Take(dataLength);
  out->data.assign(data, data + dataLength);
  out->status = in.U32();
  out->nodeId = in.U32();
  out->flag = in.U8();
  return in.Ok() ? WireStatus::kOk : WireStatus::kTruncated;
}

void EncodeRemoveNode(uint32_t nodeId, ByteWriter& out) { out.U32(nodeId); }
WireStatus DecodeRemoveNode(std::span<const uint8_t> payload, uint32_t* out) { return DecodeU32(payload, out); }

void EncodeSessionDescPayload(const SessionDesc& desc, ByteWriter& out) { desc.Encode(out); }
WireStatus DecodeSessionDescPayload(std::span<const uint8_t> payload, SessionDesc* out) {
  return SessionDesc::Decode(payload, out);
}

void EncodePingTime(float time, ByteWriter& out) { out.F32(time); }

WireStatus DecodePingTime(std::span<const uint8_t> payload, float* out) {
  // The payload is exactly one 4-byte float, so the read below cannot run short.
  if (payload.size() != 4) return WireStatus::kBadSize;
  ByteReader in(payload.data(), payload.size());
  *out = in.F32();
  return WireStatus::kOk;
}

void EncodeTimeRequest(uint32_t requestNumber, ByteWriter& out) { out.U32(requestNumber); }
WireStatus DecodeTimeRequest(std::span<const uint8_t> payload, uint32_t* out) { return DecodeU32(payload, out); }

bool EncodeTimeReply(const TimeReply& reply, ByteWriter& out) {
  // Checked before anything is written, so the caller never has half a reply in the writer.
  if (reply.extra.size() > TimeReply::kMaxExtra) return false;
  out.U32(reply.requestNumber);
  out.F64(reply.hostTime);
  if (!reply.extra.empty()) out.Raw(reply.extra.data(), reply.extra.size());
  return true;
}

WireStatus DecodeTimeReply(std::span<const uint8_t> payload, TimeReply* out) {
  if (payload.size() < TimeReply::kFixedSize) return WireStatus::kBadSize;
  // The subtraction is sound only after the minimum size test above. A 20-byte payload has 8 extra
  // bytes; 266 bytes is the largest accepted.
  if (payload.size() - TimeReply::kFixedSize > TimeReply::kMaxExtra) return WireStatus::kTooLong;
  ByteReader in(payload.data(), payload.size());
  out->requestNumber = in.U32();
  out->hostTime = in.F64();
  // Everything past the 12 fixed bytes is extra data; its length is not sent but follows from the
  // payload's size. With exactly 12 bytes the vector ends up empty.
  out->extra.assign(payload.begin() + TimeReply::kFixedSize, payload.end());
  return WireStatus::kOk;
}

// Decodes into locals that are thrown away, so the verdict comes from the same checks a real
// decode makes. A new kind needs its own case here, or it falls to the default and is reported as
// unknown.
WireStatus CheckControlPayload(uint32_t kind, std::span<const uint8_t> payload) {
  switch (kind) {
    case kControlSessionQuery: {
      SessionQuery q;
      return DecodeSessionQuery(payload, &q);
    }
    case kControlSessionAnswer: {
      SessionAnswer a;
      return DecodeSessionAnswer(payload, &a);
    }
    case kControlPassword: {
      std::string text;
      return DecodePassword(payload, &text);
    }
    case kControlNodeId:
    case kControlRefusal: {
      uint16_t v;
      return DecodeU16(payload, &v);
    }
    case kControlAddress: {
      SocketAddress a;
      return DecodeAddress(payload, &a);
    }
    case kControlLeave:
      return WireStatus::kOk;
    case kControlMember: {
      MemberRecord r;
      return DecodeMemberRecord(payload, &r);
    }
    case kControlRemoveNode:
    case kControlTimeRequest: {
      uint32_t v;
      return DecodeU32(payload, &v);
    }
    case kControlSessionDesc: {
      SessionDesc d;
      return DecodeSessionDescPayload(payload, &d);
    }
    case kControlPingRequest:
    case kControlPingReply: {
      float t;
      return DecodePingTime(payload, &t);
    }
    case kControlBundle: {
      // The sender does not affect the length checks, so an empty address will do.
      BundleReader reader(payload, SocketAddress());
      Packet entry;
      // The loop runs only to move the reader's status along; the one packet is reused for each
      // entry. Entry contents are not decoded, just their lengths, and an empty payload ends at
      // once with kOk.
      while (reader.Next(&entry)) {
      }
      return reader.GetStatus();
    }
    case kControlTimeReply: {
      TimeReply r;
      return DecodeTimeReply(payload, &r);
    }
    default:
      return WireStatus::kUnknownKind;
  }
}

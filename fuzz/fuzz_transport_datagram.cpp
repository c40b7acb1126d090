// Fuzzes one datagram as the transport's receiver meets it: a handshake text goes through the
// strict parser, anything else through the record framing; a control packet's payload goes
// through the decoder of the kind it names, a bundle through the bundle reader and each
// rebuilt entry through its own decoder. Whatever is accepted must write the same bytes after
// it is read back.
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "engine/util/byte_io.h"
#include "net/transport/bundle_reader.h"
#include "net/transport/control_payloads.h"
#include "net/transport/handshake_text.h"
#include "net/transport/packet.h"
#include "net/transport/record_framing.h"

namespace {

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

std::span<const uint8_t> PayloadOf(const Packet& p) { return {p.GetPayloadData(), p.GetPayloadSize()}; }

// Decodes, encodes, decodes that and encodes again: both writes must be the same bytes
// (compared as bytes, so that a NaN time still counts as the same).
template <typename T, typename Decode, typename Encode>
void RoundTrip(std::span<const uint8_t> payload, Decode decode, Encode encode) {
  T first{};
  if (decode(payload, &first) != WireStatus::kOk) return;
  ByteWriter once;
  encode(first, once);
  T second{};
  Require(decode(std::span<const uint8_t>(once.Bytes()), &second) == WireStatus::kOk);
  ByteWriter twice;
  encode(second, twice);
  Require(once.Bytes() == twice.Bytes());
}

void CheckPayload(uint32_t kind, std::span<const uint8_t> payload) {
  const WireStatus status = CheckControlPayload(kind, payload);
  Require(WireStatusName(status) != nullptr);
  switch (kind) {
    case kControlSessionQuery:
      RoundTrip<SessionQuery>(payload, DecodeSessionQuery, EncodeSessionQuery);
      break;
    case kControlSessionAnswer:
      RoundTrip<SessionAnswer>(payload, DecodeSessionAnswer, EncodeSessionAnswer);
      break;
    case kControlPassword:
      RoundTrip<std::string>(payload, DecodePassword, EncodePassword);
      break;
    case kControlNodeId:
      RoundTrip<uint16_t>(payload, DecodeNodeId, EncodeNodeId);
      break;
    case kControlAddress:
      RoundTrip<SocketAddress>(payload, DecodeAddress, EncodeAddress);
      break;
    case kControlMember:
      RoundTrip<MemberRecord>(payload, DecodeMemberRecord,
                              [](const MemberRecord& r, ByteWriter& w) { Require(EncodeMemberRecord(r, w)); });
      break;
    case kControlRemoveNode:
      RoundTrip<uint32_t>(payload, DecodeRemoveNode, EncodeRemoveNode);
      break;
    case kControlSessionDesc:
      RoundTrip<SessionDesc>(payload, DecodeSessionDescPayload, EncodeSessionDescPayload);
      break;
    case kControlTimeReply:
      RoundTrip<TimeReply>(payload, DecodeTimeReply,
                           [](const TimeReply& r, ByteWriter& w) { Require(EncodeTimeReply(r, w)); });
      break;
    default:
      break;
  }
}

void CheckPacket(const Packet& p, int depth) {
  Require(p.GetHeaderSize() == Packet::kHeaderSize);
  if (p.GetApplicationFlag() != 0) return;
  const uint32_t kind = p.GetKind();
  CheckPayload(kind, PayloadOf(p));
  // A bundle inside a bundle is rebuilt the same way; each level is shorter than the last.
  if (kind == kControlBundle && depth < 4) {
    BundleReader reader(PayloadOf(p), p.GetSender());
    Packet entry;
    size_t total = 0;
    while (reader.Next(&entry)) {
      Require(entry.GetSender() == p.GetSender());
      total += 2 + entry.GetPayloadSize();
      Require(total <= p.GetPayloadSize());
      CheckPacket(entry, depth + 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> datagram(data, size);
  if (HandshakeText::HasTag(datagram)) {
    const std::optional<HandshakeText> h = HandshakeText::Parse(datagram);
    if (!h) return 0;
    Require(h->applicationName.size() <= HandshakeText::kMaxApplicationName);
    std::string again;
    switch (h->kind) {
      case HandshakeText::Kind::kRequest: again = HandshakeText::FormatRequest(h->applicationName); break;
      case HandshakeText::Kind::kDeny: again = HandshakeText::FormatDeny(h->denyCode, h->applicationName); break;
      case HandshakeText::Kind::kInfo: again = HandshakeText::FormatInfo(h->number, h->address, h->port); break;
    }
    const std::optional<HandshakeText> back =
        HandshakeText::Parse(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(again.data()), again.size()));
    Require(back.has_value() && back->kind == h->kind && back->applicationName == h->applicationName &&
            back->denyCode == h->denyCode && back->number == h->number && back->address == h->address &&
            back->port == h->port);
    return 0;
  }
  Packet packet;
  const WireStatus status = ReadDatagram(datagram, &packet);
  if (status != WireStatus::kOk) {
    Require(packet.GetPayloadSize() == 0);
    return 0;
  }
  packet.SetSender(SocketAddress::Ipv4(0x7F000001, 3397));
  CheckPacket(packet, 0);
  // Written again, the record has the datagram's payload and, with a 4-byte header, its bytes.
  ByteWriter w;
  WriteRecord(packet, w);
  Require(w.Size() == 4 + Packet::kHeaderSize + packet.GetPayloadSize());
  Require(std::memcmp(w.Bytes().data() + 8, data + size - packet.GetPayloadSize(), packet.GetPayloadSize()) == 0);
  return 0;
}

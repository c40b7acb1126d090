// Writing and reading the transport's records.
#include "net/transport/record_framing.h"

#include "engine/util/byte_io.h"
#include "net/transport/packet.h"

// A packet with a 4-byte header and 10 payload bytes makes 4 + 4 + 10 = 18 bytes. The casts lose
// nothing, as AppendPayload keeps the payload within a u16.
void WriteRecord(const Packet& packet, ByteWriter& out) {
  const uint32_t h = packet.GetHeaderSize();
  out.U16(static_cast<uint16_t>(h));
  out.U16(static_cast<uint16_t>(packet.GetPayloadSize()));
  out.Raw(packet.GetHeaderBytes(), h);
  if (packet.GetPayloadSize() != 0) out.Raw(packet.GetPayloadData(), packet.GetPayloadSize());
}

WireStatus ReadRecord(ByteReader& in, Packet* packet) {
  packet->ResetForRead();
  const uint16_t h = in.U16();
  const uint16_t m = in.U16();
  if (!in.Ok()) return WireStatus::kTruncated;
  if (h > kMaxRecordHeaderSize) return WireStatus::kHeaderTooLong;
  // Both lengths are checked together, added in 64 bits, before anything is taken.
  if (!in.CanTake(static_cast<uint64_t>(h) + m, 1)) {
    in.Fail();
    return WireStatus::kTruncated;
  }
  const uint8_t* header = in.Take(h);
  // The result is ignored on purpose: with another header length the reset header stays and the
  // payload is still read.
  packet->SetHeaderBytes(header, h);
  if (!packet->AppendPayload(in.Take(m), m)) {
    packet->ResetForRead();
    return WireStatus::kTruncated;
  }
  return WireStatus::kOk;
}

WireStatus ReadDatagram(std::span<const uint8_t> datagram, Packet* packet) {
  packet->ResetForRead();
  ByteReader peek(datagram.data(), datagram.size());
  const uint16_t h = peek.U16();
  const uint16_t m = peek.U16();
  if (!peek.Ok()) return WireStatus::kTruncated;
  if (h > kMaxRecordHeaderSize) return WireStatus::kHeaderTooLong;
  if (static_cast<uint64_t>(kRecordPrefixSize) + h + m != datagram.size()) return WireStatus::kLengthMismatch;
  // A second reader starts again at byte 0, because `peek` has used up the two length words.
  ByteReader in(datagram.data(), datagram.size());
  return ReadRecord(in, packet);
}

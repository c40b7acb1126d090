// The packet: its header on the wire, payload copy-out and record framing.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/util/byte_io.h"
#include "net/transport/address_list.h"
#include "net/transport/packet.h"
#include "net/transport/record_framing.h"

namespace {

// The header bytes the layout rule gives: fields at bits 0 (1), 1 (8), 9 (1), 10 (2) and
// 12 (16), each most significant bit first; buffer bit b in byte b / 8 under 1 << (b % 8).
std::array<uint8_t, 4> HeaderByRule(uint32_t app, uint32_t kind, uint32_t reliable, uint32_t channel,
                                    uint32_t value) {
  // One header field: its first bit, its width and the value to place there. This table repeats
  // the layout independently of Packet, so a change to the wire layout must be made here and in
  // the golden bytes too.
  struct F {
    uint32_t first, bits, value;
  };
  const F fields[] = {{0, 1, app}, {1, 8, kind}, {9, 1, reliable}, {10, 2, channel}, {12, 16, value}};
  std::array<uint8_t, 4> out{};
  for (const F& f : fields) {
    // Only the low f.bits bits of a value are read, so a value too wide for its field is cut here
    // as well.
    for (uint32_t i = 0; i < f.bits; ++i) {
      if ((f.value >> i) & 1) {
        // Value bit i lands at the mirrored place in its field. Kind 14 has bits 1, 2 and 3 set,
        // which go to buffer bits 7, 6 and 5, so byte 0 becomes 0xE0.
        const uint32_t b = f.first + f.bits - 1 - i;
        out[b / 8] |= static_cast<uint8_t>(1u << (b % 8));
      }
    }
  }
  return out;
}

std::array<uint8_t, 4> HeaderOf(const Packet& p) {
  std::array<uint8_t, 4> out{};
  // ASSERT macros need a function returning void, so a wrong size is reported here and the four
  // bytes are read all the same.
  EXPECT_EQ(p.GetHeaderSize(), 4u);
  for (int i = 0; i < 4; ++i) out[i] = p.GetHeaderBytes()[i];
  return out;
}

TEST(PacketHeader, GoldenBytesMatchTheBitRuleAndReadBack) {
  struct Case {
    const char* what;
    uint32_t app, kind, reliable, channel, value;
    std::array<uint8_t, 4> golden;
  };
  // The fields fill 28 bits, so the top four bits of the last byte stay zero even with every field
  // full: 0x0F, not 0xFF.
  const Case cases[] = {
      {"reset", 1, 0, 0, 0, 0, {0x01, 0x00, 0x00, 0x00}},
      {"time request", 0, 14, 0, 3, 500, {0xE0, 0x0C, 0xF8, 0x02}},
      {"application message", 1, 0, 1, 1, 0xFFFF, {0x01, 0xFA, 0xFF, 0x0F}},
      {"every field full", 1, 255, 1, 3, 0xFFFF, {0xFF, 0xFF, 0xFF, 0x0F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Checks the helper against the written-out bytes first; the later tests then use it alone for
    // their expected headers.
    EXPECT_EQ(HeaderByRule(c.app, c.kind, c.reliable, c.channel, c.value), c.golden);
    Packet p;
    p.SetHeader(c.app, c.kind, c.reliable, c.channel, c.value);
    EXPECT_EQ(HeaderOf(p), c.golden);
    EXPECT_EQ(p.GetApplicationFlag(), c.app);
    EXPECT_EQ(p.GetKind(), c.kind);
    EXPECT_EQ(p.GetReliableFlag(), c.reliable);
    EXPECT_EQ(p.GetChannel(), c.channel);
    EXPECT_EQ(p.GetValue(), c.value);
  }
  Packet fresh;
  EXPECT_EQ(HeaderOf(fresh), HeaderByRule(1, 0, 0, 0, 0));
  // A value keeps its field's low bits.
  Packet p;
  // Each value but the first is one bit or more too wide: 0x1FF for 8 bits, 3 for one, 7 for two
  // and 0x1FFFF for 16.
  p.SetHeader(0, 0x1FF, 3, 7, 0x1FFFF);
  EXPECT_EQ(p.GetValue(), 0xFFFFu);
  EXPECT_EQ(p.GetKind(), 0xFFu);
  EXPECT_EQ(p.GetReliableFlag(), 1u);
  EXPECT_EQ(p.GetChannel(), 3u);
  // Comparing the whole header shows that the cut bits did not spill into a neighbouring field,
  // such as the application flag left at 0.
  EXPECT_EQ(HeaderOf(p), HeaderByRule(0, 0xFF, 1, 3, 0xFFFF));
}

TEST(PacketHeader, ResetClearsEverythingBesideTheHeader) {
  AddressList destinations;
  Packet p;
  // Every field differs from its reset value, so one that Reset skipped would show up.
  p.SetHeader(0, 9, 1, 2, 77);
  const uint8_t bytes[] = {1, 2, 3};
  ASSERT_TRUE(p.AppendPayload(bytes, sizeof bytes));
  p.SetDestinations(&destinations);
  p.SetSender(SocketAddress::Ipv4(0x7F000001, 3397));
  p.SetSendAttempts(4);
  p.Reset();
  EXPECT_EQ(HeaderOf(p), HeaderByRule(1, 0, 0, 0, 0));
  EXPECT_EQ(p.GetPayloadSize(), 0u);
  EXPECT_EQ(p.GetDestinations(), nullptr);
  EXPECT_EQ(p.GetSender(), SocketAddress());
  EXPECT_EQ(p.GetSendAttempts(), 0);
}

TEST(PacketPayload, CopyOutNeedsRoomForTheWholePayload) {
  Packet p;
  std::vector<uint8_t> payload(48);
  // The 48 values are all different, so a second append put at the wrong offset would be noticed.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7 + 1);
  ASSERT_TRUE(p.AppendPayload(payload.data(), 20));
  ASSERT_TRUE(p.AppendPayload(payload.data() + 20, 28));
  ASSERT_EQ(p.GetPayloadSize(), 48u);

  std::vector<uint8_t> shortBuffer(47, 0xCD);
  size_t length = shortBuffer.size();
  // The length goes in as the buffer's capacity, here one byte short. The 0xCD filler proves that
  // no partial copy was made.
  EXPECT_EQ(p.CopyPayload(shortBuffer.data(), &length), Packet::kCopyBufferTooSmall);
  EXPECT_EQ(shortBuffer, std::vector<uint8_t>(47, 0xCD));

  std::vector<uint8_t> exact(48);
  length = exact.size();
  EXPECT_EQ(p.CopyPayload(exact.data(), &length), Packet::kCopyOk);
  EXPECT_EQ(length, 48u);
  EXPECT_EQ(exact, payload);
  // The length still holds 48, enough room, so it is the null buffer that makes this call fail.
  EXPECT_EQ(p.CopyPayload(nullptr, &length), Packet::kCopyFailed);
  EXPECT_EQ(p.CopyPayload(exact.data(), nullptr), Packet::kCopyFailed);

  // A record's payload length is a u16: nothing beyond it is taken.
  std::vector<uint8_t> big(Packet::kMaxPayloadSize - 48);
  // This fills the payload exactly to the limit; the single byte after it is refused and leaves
  // the size unchanged.
  EXPECT_TRUE(p.AppendPayload(big.data(), big.size()));
  EXPECT_FALSE(p.AppendPayload(big.data(), 1));
  EXPECT_EQ(p.GetPayloadSize(), Packet::kMaxPayloadSize);
}

TEST(RecordFraming, ARecordRoundTripsAndMalformedDatagramsAreDroppedWhole) {
  Packet out;
  out.SetHeader(1, 0, 1, 1, 0xFFFF);
  const uint8_t payload[] = {10, 20, 30, 40, 50};
  out.AppendPayload(payload, sizeof payload);
  ByteWriter w;
  WriteRecord(out, w);
  // Two u16 lengths, low byte first (header 4, payload 5), then the header bytes and the payload:
  // 4 + 4 + 5 = 13 bytes.
  const std::vector<uint8_t> golden = {4, 0, 5, 0, 0x01, 0xFA, 0xFF, 0x0F, 10, 20, 30, 40, 50};
  ASSERT_EQ(w.Bytes(), golden);

  Packet in;
  ASSERT_EQ(ReadDatagram(golden, &in), WireStatus::kOk);
  EXPECT_EQ(HeaderOf(in), HeaderOf(out));
  ASSERT_EQ(in.GetPayloadSize(), sizeof payload);
  EXPECT_EQ(std::vector<uint8_t>(in.GetPayloadData(), in.GetPayloadData() + 5),
            std::vector<uint8_t>(payload, payload + 5));

  // A header of another size keeps a fresh header; the payload is still taken.
  const std::vector<uint8_t> threeByteHeader = {3, 0, 2, 0, 0xFF, 0xFF, 0xFF, 7, 8};
  // The declared length of 3 still decides where the payload begins, so 7 and 8 are taken. They
  // replace the five bytes left in the packet by the previous read.
  ASSERT_EQ(ReadDatagram(threeByteHeader, &in), WireStatus::kOk);
  EXPECT_EQ(HeaderOf(in), HeaderByRule(1, 0, 0, 0, 0));
  EXPECT_EQ(in.GetPayloadSize(), 2u);
  // The four unused top bits of a received header are cleared.
  const std::vector<uint8_t> topBits = {4, 0, 0, 0, 0x01, 0xFA, 0xFF, 0xFF};
  // The payload length is 0 here, and a record without payload still reads as kOk.
  ASSERT_EQ(ReadDatagram(topBits, &in), WireStatus::kOk);
  EXPECT_EQ(HeaderOf(in), HeaderByRule(1, 0, 1, 1, 0xFFFF));

  struct Bad {
    const char* what;
    std::vector<uint8_t> bytes;
    WireStatus status;
  };
  std::vector<uint8_t> longer = golden;
  longer.push_back(0);
  std::vector<uint8_t> shorter(golden.begin(), golden.end() - 1);
  std::vector<uint8_t> hugeHeader = {17, 0, 0, 0};
  // All 21 bytes are present and agree with the lengths, so only the limit of 16 can reject this
  // one.
  hugeHeader.resize(4 + 17);
  // The header limit comes before the length comparison: the row with both lengths at 0xFFFF
  // breaks both rules and must report kHeaderTooLong.
  const Bad bad[] = {
      {"empty", {}, WireStatus::kTruncated},
      {"three bytes", {4, 0, 5}, WireStatus::kTruncated},
      {"one byte over", longer, WireStatus::kLengthMismatch},
      {"one byte short", shorter, WireStatus::kLengthMismatch},
      {"header above 16", hugeHeader, WireStatus::kHeaderTooLong},
      {"lengths at their largest", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2}, WireStatus::kHeaderTooLong},
      {"payload far past the end", {4, 0, 0xFF, 0xFF, 1, 0, 0, 0}, WireStatus::kLengthMismatch},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    // Puts a non-default header in place, so the check below proves that a failed read resets the
    // packet.
    in.SetHeader(0, 3, 1, 2, 9);
    EXPECT_EQ(ReadDatagram(b.bytes, &in), b.status);
    EXPECT_EQ(in.GetPayloadSize(), 0u);
    EXPECT_EQ(HeaderOf(in), HeaderByRule(1, 0, 0, 0, 0));
  }

  // Records back to back in a stream; the reader stops failed at a cut one.
  ByteWriter stream;
  WriteRecord(out, stream);
  WriteRecord(out, stream);
  // Leaves 25 of 26 bytes: the first record is whole and the second lacks its last payload byte.
  stream.Bytes().pop_back();
  ByteReader reader(stream.Bytes().data(), stream.Bytes().size());
  EXPECT_EQ(ReadRecord(reader, &in), WireStatus::kOk);
  // The same cut in a single datagram gives kLengthMismatch, because there the lengths must match
  // the datagram's size exactly; a stream may carry more after a record.
  EXPECT_EQ(ReadRecord(reader, &in), WireStatus::kTruncated);
  EXPECT_FALSE(reader.Ok());
}

}  // namespace

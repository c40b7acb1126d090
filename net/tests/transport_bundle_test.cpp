// Bundles: what fits, when to flush, and rebuilding the packets from a bundle's bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/util/byte_io.h"
#include "net/transport/bundle_reader.h"
#include "net/transport/bundle_writer.h"
#include "net/transport/control_payloads.h"
#include "net/transport/packet.h"
#include "net/transport/record_framing.h"

namespace {

using Bytes = std::vector<uint8_t>;

Packet Message(size_t payloadSize, uint32_t value, uint8_t fill) {
  Packet p;
  p.SetHeader(1, 0, 0, 1, value);
  Bytes payload(payloadSize, fill);
  p.AppendPayload(payload.data(), payload.size());
  return p;
}

TEST(BundleWriter, TakesPayloadsUpTo255BytesBelowTheBundleSize) {
  struct Case {
    const char* what;
    size_t used;  // payload bytes of a packet already bundled (0: empty bundle)
    size_t payload;
    size_t bundleSize;
    BundleWriter::Fit fit;
  };
  // An entry of payload m takes 2 + 4 + m bytes; the rule is used + m + 4 < bundle size.
  const Case cases[] = {
      {"255-byte payload", 0, 255, 1024, BundleWriter::Fit::kFits},
      {"256-byte payload", 0, 256, 1024, BundleWriter::Fit::kSendAlone},
      {"one below the size", 0, 100, 105, BundleWriter::Fit::kFits},
      {"reaches the size when empty", 0, 101, 105, BundleWriter::Fit::kSendAlone},
      // 261 used; 261 + 200 + 4 = 465 reaches 465.
      {"reaches the size", 255, 200, 465, BundleWriter::Fit::kFlushFirst},
      {"just below it", 255, 199, 465, BundleWriter::Fit::kFits},
      {"size above the buffer counts as the buffer", 0, 10, 5000, BundleWriter::Fit::kFits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BundleWriter w;
    if (c.used != 0) {
      ASSERT_TRUE(w.Append(Message(c.used, 1, 0), 1024));
    }
    const Packet p = Message(c.payload, 2, 0);
    EXPECT_EQ(w.CheckFit(p, c.bundleSize), c.fit);
    const size_t usedBefore = w.GetUsed();
    EXPECT_EQ(w.Append(p, c.bundleSize), c.fit == BundleWriter::Fit::kFits);
    if (c.fit != BundleWriter::Fit::kFits) {
      EXPECT_EQ(w.GetUsed(), usedBefore);
    }
  }

  // The buffer is never passed: with the size at the buffer's, full entries stop short of it.
  BundleWriter w;
  const Packet p = Message(255, 1, 0);
  while (w.CheckFit(p, 1024) == BundleWriter::Fit::kFits) ASSERT_TRUE(w.Append(p, 1024));
  EXPECT_EQ(w.CheckFit(p, 1024), BundleWriter::Fit::kFlushFirst);
  EXPECT_LE(w.GetUsed(), BundleWriter::kCapacity);
  const Packet small = Message(250, 1, 0);
  EXPECT_EQ(w.GetUsed(), 3 * 261u);
  // 783 + 250 + 4 = 1037 reaches 1024 on its own; the entry would need 1039.
  EXPECT_EQ(w.CheckFit(small, 1024), BundleWriter::Fit::kFlushFirst);
  // An entry that meets the size rule exactly but would take two bytes more than the buffer.
  BundleWriter edge;
  ASSERT_TRUE(edge.Append(Message(255, 1, 0), 1024));
  ASSERT_TRUE(edge.Append(Message(255, 1, 0), 1024));
  ASSERT_TRUE(edge.Append(Message(255, 1, 0), 1024));
  ASSERT_TRUE(edge.Append(Message(230, 1, 0), 1024));  // 783 + 236 = 1019 used
  EXPECT_EQ(edge.CheckFit(Message(0, 1, 0), 1024), BundleWriter::Fit::kFlushFirst);  // 1019 + 4 < 1024, entry 1025
}

TEST(BundleWriter, KeepsTheCountAndTheFirstValueAndBecomesAKind13Packet) {
  BundleWriter w;
  EXPECT_EQ(w.GetFirstValue(), BundleWriter::kEmptyValue);
  Packet none;
  EXPECT_FALSE(w.MakePacket(&none));
  ASSERT_TRUE(w.Append(Message(3, 0x1234, 0xAA), 1024));
  ASSERT_TRUE(w.Append(Message(0, 0x5678, 0), 1024));
  EXPECT_EQ(w.GetCount(), 2u);
  EXPECT_EQ(w.GetFirstValue(), 0x1234u);
  Packet bundle;
  ASSERT_TRUE(w.MakePacket(&bundle));
  EXPECT_EQ(bundle.GetApplicationFlag(), 0u);
  EXPECT_EQ(bundle.GetKind(), static_cast<uint32_t>(kControlBundle));
  EXPECT_EQ(bundle.GetReliableFlag(), 0u);
  EXPECT_EQ(bundle.GetChannel(), 1u);
  EXPECT_EQ(bundle.GetValue(), 0x1234u);
  // Header bytes as the bit rule lays out {1, 0, 0, 1, value}.
  Packet first = Message(0, 0x1234, 0), second = Message(0, 0x5678, 0);
  Bytes golden = {4};
  golden.insert(golden.end(), first.GetHeaderBytes(), first.GetHeaderBytes() + 4);
  golden.insert(golden.end(), {3, 0xAA, 0xAA, 0xAA, 4});
  golden.insert(golden.end(), second.GetHeaderBytes(), second.GetHeaderBytes() + 4);
  golden.push_back(0);
  EXPECT_EQ(Bytes(bundle.GetPayloadData(), bundle.GetPayloadData() + bundle.GetPayloadSize()), golden);
  w.Clear();
  EXPECT_EQ(w.GetCount(), 0u);
  EXPECT_EQ(w.GetUsed(), 0u);
  EXPECT_EQ(w.GetFirstValue(), BundleWriter::kEmptyValue);
}

TEST(BundleReader, RebuildsEveryEntryFromTheBundlesSenderAndStopsAtACutOne) {
  const SocketAddress sender = SocketAddress::Ipv4(0xC0A80105, 3397);
  BundleWriter w;
  ASSERT_TRUE(w.Append(Message(5, 11, 0x11), 1024));
  Packet control;
  SetControlHeader(&control, kControlPingRequest);
  const uint8_t time[4] = {0, 0, 0x80, 0x3F};
  control.AppendPayload(time, 4);
  ASSERT_TRUE(w.Append(control, 1024));
  Bytes bytes(w.Data(), w.Data() + w.GetUsed());
  // An entry with a 3-byte header keeps a fresh one; then an entry whose m runs past the end.
  bytes.insert(bytes.end(), {3, 0xFF, 0xFF, 0xFF, 2, 0x21, 0x22});
  bytes.insert(bytes.end(), {4, 0x01, 0, 0, 0, 9, 1, 2});

  BundleReader reader(bytes, sender);
  std::vector<Packet> got;
  Packet p;
  while (reader.Next(&p)) got.push_back(p);
  EXPECT_EQ(reader.GetStatus(), WireStatus::kTruncated);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(reader.GetCount(), 3u);
  for (const Packet& g : got) EXPECT_EQ(g.GetSender(), sender);
  EXPECT_EQ(got[0].GetValue(), 11u);
  EXPECT_EQ(got[0].GetChannel(), 1u);
  EXPECT_EQ(Bytes(got[0].GetPayloadData(), got[0].GetPayloadData() + 5), Bytes(5, 0x11));
  EXPECT_EQ(got[1].GetApplicationFlag(), 0u);
  EXPECT_EQ(got[1].GetKind(), static_cast<uint32_t>(kControlPingRequest));
  EXPECT_EQ(got[1].GetPayloadSize(), 4u);
  EXPECT_EQ(got[2].GetApplicationFlag(), 1u);
  EXPECT_EQ(got[2].GetKind(), 0u);
  EXPECT_EQ(got[2].GetValue(), 0u);
  EXPECT_EQ(Bytes(got[2].GetPayloadData(), got[2].GetPayloadData() + 2), (Bytes{0x21, 0x22}));

  // Entries cut in their header or before their payload length stop the walk too.
  for (const Bytes& cut : {Bytes{4, 1, 2}, Bytes{4, 1, 2, 3, 4}, Bytes{0}}) {
    BundleReader r(cut, sender);
    EXPECT_FALSE(r.Next(&p));
    EXPECT_EQ(r.GetStatus(), WireStatus::kTruncated);
  }
  BundleReader empty(Bytes{}, sender);
  EXPECT_FALSE(empty.Next(&p));
  EXPECT_EQ(empty.GetStatus(), WireStatus::kOk);
}

TEST(BundleReader, ABundleTravelsInOneDatagram) {
  // Twenty entries of 48 bytes (42 of payload) fill 960 of the 1024 bytes.
  BundleWriter w;
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(w.Append(Message(42, 100 + i, static_cast<uint8_t>(i)), 1024));
  Packet bundle;
  ASSERT_TRUE(w.MakePacket(&bundle));
  ByteWriter datagram;
  WriteRecord(bundle, datagram);
  Packet received;
  ASSERT_EQ(ReadDatagram(datagram.Bytes(), &received), WireStatus::kOk);
  ASSERT_EQ(received.GetKind(), static_cast<uint32_t>(kControlBundle));
  EXPECT_EQ(received.GetValue(), 100u);
  BundleReader reader(std::span<const uint8_t>(received.GetPayloadData(), received.GetPayloadSize()),
                      SocketAddress::Ipv4(1, 1));
  Packet p;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(reader.Next(&p));
    EXPECT_EQ(p.GetValue(), static_cast<uint32_t>(100 + i));
    ASSERT_EQ(p.GetPayloadSize(), 42u);
    EXPECT_EQ(p.GetPayloadData()[41], static_cast<uint8_t>(i));
  }
  EXPECT_FALSE(reader.Next(&p));
  EXPECT_EQ(reader.GetStatus(), WireStatus::kOk);
}

}  // namespace

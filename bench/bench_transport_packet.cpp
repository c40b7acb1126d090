// The transport's wire layer: a packet header written and read back, and a frame's worth of
// small application messages bundled and rebuilt on the receiving side.
#include <benchmark/benchmark.h>

#include <vector>

#include "net/transport/bundle_reader.h"
#include "net/transport/bundle_writer.h"
#include "net/transport/packet.h"

static void BM_TransportHeaderSetAndRead(benchmark::State& state) {
  Packet p;
  uint32_t value = 0;
  for (auto _ : state) {
    p.SetHeader(1, 0, 1, 1, value++);
    uint32_t sum = p.GetApplicationFlag() + p.GetKind() + p.GetReliableFlag() + p.GetChannel() + p.GetValue();
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_TransportHeaderSetAndRead);

// Twenty 48-byte application messages packed as a connection does (a bundle is sent when the
// next message would reach the bundle size, so they fill two) and every message rebuilt from
// the bundles' bytes.
static void BM_TransportBundleTwentyMessages(benchmark::State& state) {
  std::vector<Packet> messages(20);
  for (size_t i = 0; i < messages.size(); ++i) {
    messages[i].SetHeader(1, 0, 0, 1, static_cast<uint32_t>(i));
    uint8_t payload[48];
    for (size_t j = 0; j < sizeof payload; ++j) payload[j] = static_cast<uint8_t>(i + j);
    messages[i].AppendPayload(payload, sizeof payload);
  }
  const SocketAddress sender = SocketAddress::Ipv4(0x7F000001, 3397);
  BundleWriter writer;
  Packet bundles[4];
  Packet rebuilt;
  for (auto _ : state) {
    int sent = 0;
    writer.Clear();
    for (const Packet& m : messages) {
      if (writer.CheckFit(m, BundleWriter::kCapacity) == BundleWriter::Fit::kFlushFirst) {
        writer.MakePacket(&bundles[sent++]);
        writer.Clear();
      }
      writer.Append(m, BundleWriter::kCapacity);
    }
    writer.MakePacket(&bundles[sent++]);
    uint32_t count = 0;
    for (int b = 0; b < sent; ++b) {
      BundleReader reader(std::span<const uint8_t>(bundles[b].GetPayloadData(), bundles[b].GetPayloadSize()), sender);
      while (reader.Next(&rebuilt)) count += rebuilt.GetValue();
    }
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_TransportBundleTwentyMessages);

// Fuzzes the socket transport's receive path: a host or a joined node over the in-memory
// sockets is fed datagrams from a stranger and from its connected peer and stream chunks from
// that peer, each followed by a pass of the network loop (receive, handlers, service, and the
// maintenance when the input moves the clock).
//
// Input: byte 0 picks the role (even: host, odd: joiner); then operations of one byte
// (0 stranger datagram (session queries and answers among them), 1 peer datagram, 2 peer stream chunk, 3 clock step) and a u16 length
// with that many bytes (a clock step takes the length as tenths of a second).
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "engine/timer/tick_clock.h"
#include "engine/util/byte_io.h"
#include "net/transport/control_payloads.h"
#include "net/transport/handshake_text.h"
#include "net/transport/record_framing.h"
#include "net/transport/socket_transport.h"
#include "net/transport/transport_event_sink.h"
#include "platform/net/net_layer.h"

namespace {

class FuzzClock final : public TickClock {
 public:
  uint64_t Frequency() const override { return 1000000; }
  uint64_t ReadCounter() const override { return now; }
  uint64_t ReadTimeStamp() const override { return now; }
  uint64_t now = 1000;
};

std::vector<uint8_t> Record(uint32_t kind, const ByteWriter& payload) {
  Packet p;
  SetControlHeader(&p, kind);
  p.AppendPayload(payload.Bytes().data(), payload.Size());
  ByteWriter w;
  WriteRecord(p, w);
  return w.Bytes();
}

// Answers every time request with a few bytes, so that the reply path runs too.
struct FuzzSink : TransportEventSink {
  bool OnTimeRequest(TimeReply& reply) override {
    reply.extra = {1, 2, 3};
    return true;
  }
};

void Drain(SocketTransport& t) {
  while (Packet* p = t.TakeIncoming()) t.FreePacket(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  net::SetTestMode(true);
  net::MemorySockets sockets;
  FuzzClock clock;
  StartParams params;
  params.SetApplicationName("Fuzz 1.000");
  params.port = 3397;
  FuzzSink sink;
  SocketTransport t(params, &sink, TransportEnvironment{&sockets, &clock, false});
  const net::Endpoint peerUdp{net::kLoopbackAddress, 50001};
  const net::Endpoint hostUdp{net::kLoopbackAddress, 3397};
  net::Endpoint peer = peerUdp;
  net::SocketHandle stream = net::kNoSocket;

  if ((data[0] & 1) == 0) {
    if (t.Start() != 0 || t.CreateSession("Fuzz", 8) != 0) return 0;
    t.SetSessionFlag(1);
    sockets.PutIncoming(t.GetListenSocket(), net::Endpoint{net::kLoopbackAddress, 50000});
    t.Step();
    stream = t.GetConnectionSocket(0);
    ByteWriter address;
    EncodeAddress(SocketAddress::Ipv4(peerUdp.address, peerUdp.port), address);
    const std::vector<uint8_t> kind6 = Record(kControlAddress, address);
    sockets.PutStream(stream, kind6);
    t.Step();
  } else {
    if (t.ConnectTo("127.0.0.1:3397", "") != 0) return 0;
    const std::string info = HandshakeText::FormatInfo(1, net::kLoopbackAddress, 3397);
    sockets.PutDatagram(t.GetUdpSocket(), hostUdp,
                        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(info.data()), info.size()));
    t.Step();
    t.Step();
    stream = t.GetConnectionSocket(0);
    ByteWriter id;
    EncodeNodeId(1, id);
    sockets.PutStream(stream, Record(kControlNodeId, id));
    t.Step();
    peer = hostUdp;
    // Answers to a search of ours are taken from strangers too.
    t.SetBroadcastAddress(net::kLoopbackAddress);
    t.SearchSessions();
    t.RequestTimeSync();
  }

  size_t pos = 1;
  while (pos + 3 <= size) {
    const uint8_t op = data[pos] & 3;
    const size_t length = data[pos + 1] | (data[pos + 2] << 8);
    pos += 3;
    if (op == 3) {
      clock.now += static_cast<uint64_t>(length) * 100000;
    } else {
      const size_t n = std::min(length, size - pos);
      const std::span<const uint8_t> bytes(data + pos, n);
      pos += n;
      if (op == 0) sockets.PutDatagram(t.GetUdpSocket(), net::Endpoint{net::kLoopbackAddress, 40404}, bytes);
      if (op == 1) sockets.PutDatagram(t.GetUdpSocket(), peer, bytes);
      if (op == 2 && stream != net::kNoSocket) sockets.PutStream(stream, bytes);
    }
    t.Step();
    Drain(t);
  }
  t.TakeLogLines();
  t.Stop();
  return 0;
}

// The project's master-server stand-in for tests: a UDP endpoint on loopback that a test
// starts itself, points the host's master-server setting at and stops at its end. It
// records heartbeats and keep-alives, sends challenges and checks the responses, sends
// add-errors and client messages, and queries a host as a game browser does. Every wait is
// bounded in time and count.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/net_layer.h"

namespace query_test {

struct Heartbeat {
  uint64_t atMs = 0;  // the test's clock when it was taken in
  uint8_t instanceKey[4] = {};
  // The (name, value) pairs up to the empty name: the heartbeat's own keys, then the
  // server section.
  std::vector<std::pair<std::string, std::string>> pairs;
  bool exiting = false;  // a single 0 byte followed "gamename"
  std::string Value(const std::string& name) const {
    for (const auto& [n, v] : pairs) {
      if (n == name) return v;
    }
    return "<none>";
  }
  bool Has(const std::string& name) const { return Value(name) != "<none>"; }
};

class MasterStandIn {
 public:
  explicit MasterStandIn(net::Sockets& sockets) : sockets_(sockets) {}
  ~MasterStandIn() { Stop(); }

  // Binds 127.0.0.1 at `port` (0: a free one). False when it cannot.
  bool Start(uint16_t port = 0);
  void Stop();
  net::Endpoint Address() const { return {net::kLoopbackAddress, port_}; }
  // "127.0.0.1:<port>", the master-server setting that points at this stand-in.
  std::string Setting() const;

  // Takes in what waits (within `waitMs` for the first datagram, at most 256 datagrams),
  // recording heartbeats and keep-alives and keeping every other datagram as a reply.
  void Pump(int waitMs, uint64_t nowMs = 0);

  // Packets the stand-in sends to a host.
  void SendChallenge(net::Endpoint host, const std::string& text);
  void SendAddError(net::Endpoint host, const uint8_t key[4], int8_t code, const std::string& text);
  void SendClientMessage(net::Endpoint host, const uint8_t key[4], const uint8_t messageKey[4],
                         const std::vector<uint8_t>& message);
  void SendRaw(net::Endpoint host, const std::vector<uint8_t>& bytes);
  // A browser's binary query (three key requests) and the backslash form.
  void QueryBinary(net::Endpoint host, const std::vector<uint8_t>& requests);
  void QueryBackslash(net::Endpoint host);

  // The next reply from `host` (waiting at most `waitMs`), or empty.
  std::vector<uint8_t> TakeReply(net::Endpoint host, int waitMs);

  const std::vector<Heartbeat>& Heartbeats() const { return heartbeats_; }
  const std::vector<uint64_t>& KeepAlives() const { return keepAlives_; }

  static Heartbeat ParseHeartbeat(const std::vector<uint8_t>& datagram);

 private:
  net::Sockets& sockets_;
  net::SocketHandle socket_ = net::kNoSocket;
  uint16_t port_ = 0;
  std::vector<Heartbeat> heartbeats_;
  std::vector<uint64_t> keepAlives_;
  std::vector<std::pair<net::Endpoint, std::vector<uint8_t>>> replies_;
};

}  // namespace query_test

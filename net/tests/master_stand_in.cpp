// The master-server stand-in of the query tests.
#include "net/tests/master_stand_in.h"

#include <chrono>

namespace query_test {

// Plays the master server on one UDP socket. Pump drains the socket and sorts the datagrams into
// heartbeats_, keepAlives_ and replies_, and TakeReply looks through replies_ for one host,
// pumping until an answer turns up or time runs out. The sending methods build a packet and pass
// it to SendRaw, so Start has to succeed first. Start reads the port back because port 0 lets the
// system choose, and Setting and Address need the real one.
bool MasterStandIn::Start(uint16_t port) {
  if (sockets_.OpenUdp(&socket_) != net::SocketError::Ok) return false;
  net::Endpoint local;
  if (sockets_.Bind(socket_, {net::kLoopbackAddress, port}) != net::SocketError::Ok ||
      sockets_.LocalAddress(socket_, &local) != net::SocketError::Ok) {
    Stop();
    return false;
  }
  port_ = local.port;
  return true;
}

void MasterStandIn::Stop() {
  if (socket_ != net::kNoSocket) sockets_.Close(socket_);
  socket_ = net::kNoSocket;
}

std::string MasterStandIn::Setting() const { return "127.0.0.1:" + std::to_string(port_); }

// Byte 0 is the type and bytes 1 to 4 the instance key, so the pairs start at 5; a shorter
// datagram gives an empty Heartbeat.
Heartbeat MasterStandIn::ParseHeartbeat(const std::vector<uint8_t>& d) {
  Heartbeat h;
  if (d.size() < 5) return h;
  for (int i = 0; i < 4; ++i) h.instanceKey[i] = d[1 + static_cast<size_t>(i)];
  size_t pos = 5;
  auto text = [&]() {
    std::string s;
    while (pos < d.size() && d[pos] != 0) s.push_back(static_cast<char>(d[pos++]));
    // Runs even when the data ended without a 0, which leaves pos one past the size.
    ++pos;  // its 0
    return s;
  };
  while (pos < d.size()) {
    std::string name = text();
    if (name.empty()) break;
    std::string value = text();
    h.pairs.emplace_back(name, value);
  }
  // Data after the empty name, or a last text without its 0, makes pos differ from the size, and
  // the heartbeat is then not an exiting one.
  h.exiting = h.pairs.size() > 0 && h.pairs.back().first == "gamename" && pos == d.size();
  return h;
}

void MasterStandIn::Pump(int waitMs, uint64_t nowMs) {
  net::PollEntry entry;
  entry.socket = socket_;
  // The wait covers the first datagram; the loop then takes what is already queued and ends at the
  // first receive that fails.
  sockets_.Poll({&entry, 1}, nullptr, waitMs);
  for (int n = 0; n < 256; ++n) {
    uint8_t buffer[4096];
    size_t received = 0;
    net::Endpoint from;
    if (sockets_.RecvFrom(socket_, buffer, &received, &from) != net::SocketError::Ok) break;
    std::vector<uint8_t> d(buffer, buffer + received);
    if (!d.empty() && d[0] == 3) {
      heartbeats_.push_back(ParseHeartbeat(d));
      heartbeats_.back().atMs = nowMs;
    } else if (d.size() == 5 && d[0] == 8) {
      // The length must match too: type 8 with any other size is kept as a reply.
      keepAlives_.push_back(nowMs);
    } else {
      replies_.emplace_back(from, std::move(d));
    }
  }
}

void MasterStandIn::SendRaw(net::Endpoint host, const std::vector<uint8_t>& bytes) {
  sockets_.SendTo(socket_, bytes, host);
}

namespace {
// A null key becomes four zero bytes, so a challenge starts FE FD 01 00 00 00 00.
std::vector<uint8_t> Binary(uint8_t type, const uint8_t key[4]) {
  std::vector<uint8_t> p = {0xFE, 0xFD, type};
  for (int i = 0; i < 4; ++i) p.push_back(key != nullptr ? key[i] : 0);
  return p;
}
}  // namespace

void MasterStandIn::SendChallenge(net::Endpoint host, const std::string& text) {
  std::vector<uint8_t> p = Binary(1, nullptr);
  p.insert(p.end(), text.begin(), text.end());
  p.push_back(0);
  SendRaw(host, p);
}

void MasterStandIn::SendAddError(net::Endpoint host, const uint8_t key[4], int8_t code, const std::string& text) {
  std::vector<uint8_t> p = Binary(4, key);
  // Travels as its two's complement byte, so -1 is sent as FF.
  p.push_back(static_cast<uint8_t>(code));
  p.insert(p.end(), text.begin(), text.end());
  p.push_back(0);
  SendRaw(host, p);
}

void MasterStandIn::SendClientMessage(net::Endpoint host, const uint8_t key[4], const uint8_t messageKey[4],
                                      const std::vector<uint8_t>& message) {
  std::vector<uint8_t> p = Binary(6, key);
  p.insert(p.end(), messageKey, messageKey + 4);
  p.insert(p.end(), message.begin(), message.end());
  SendRaw(host, p);
}

void MasterStandIn::QueryBinary(net::Endpoint host, const std::vector<uint8_t>& requests) {
  std::vector<uint8_t> p = Binary(0, nullptr);
  p.insert(p.end(), requests.begin(), requests.end());
  SendRaw(host, p);
}

void MasterStandIn::QueryBackslash(net::Endpoint host) {
  const std::string q = "\\status\\";
  // Eight characters, sent without a closing 0.
  SendRaw(host, std::vector<uint8_t>(q.begin(), q.end()));
}

std::vector<uint8_t> MasterStandIn::TakeReply(net::Endpoint host, int waitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (int round = 0; round < 100; ++round) {
    // Searched before pumping, so a reply already held is returned even with a wait of 0. The
    // oldest match goes first, and other hosts' replies stay for their own calls.
    for (size_t i = 0; i < replies_.size(); ++i) {
      if (replies_[i].first == host) {
        std::vector<uint8_t> d = std::move(replies_[i].second);
        replies_.erase(replies_.begin() + static_cast<long>(i));
        return d;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // No clock is passed, so heartbeats and keep-alives taken in here are recorded at time 0.
    Pump(static_cast<int>(left.count()));
  }
  return {};
}

}  // namespace query_test

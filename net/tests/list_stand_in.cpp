// The list-server stand-in: the stream it sends and its TCP endpoint.
#include "net/tests/list_stand_in.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "net/query/host_report.h"
#include "net/query/wire_bytes.h"

namespace query_test {
namespace {

using query::wire::Append;

using Clock = std::chrono::steady_clock;

// Plays the list server for a test over TCP. AwaitRequest accepts the game's connection and parses
// its request into request_, ServeList or ServeError answers that request, and SendMessage adds
// messages afterwards. These all seal their data through stream_, which Begin starts anew for each
// answer, so an answer has to come before a message. Received bytes that nobody has asked for yet
// wait in pending_. A wait keeps one deadline, and LeftMs gives the milliseconds remaining, 0 once
// it has passed.
int LeftMs(Clock::time_point end) {
  return static_cast<int>(std::max<long long>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count()));
}

}  // namespace

// A packet that is too short or lacks a closing 0 returns early with valid false, keeping the
// fields read so far.
ListRequest ListRequest::Parse(const std::vector<uint8_t>& p) {
  ListRequest r;
  r.bytes = p;
  // Two bytes of length, three of head and four of creation word come before the first text.
  if (p.size() < 9) return r;
  r.length = static_cast<uint16_t>((p[0] << 8) | p[1]);
  std::memcpy(r.head, p.data() + 2, 3);
  // Little-endian, unlike the length and the options: bytes 01 02 03 04 give 0x04030201.
  r.creationWord = p[5] | (p[6] << 8) | (p[7] << 16) | (static_cast<uint32_t>(p[8]) << 24);
  size_t pos = 9;
  const auto text = [&](std::string* out) {
    // The search is bounded by the bytes left, so a text without its 0 fails instead of running
    // past the packet.
    const auto* end = pos < p.size() ? static_cast<const uint8_t*>(std::memchr(p.data() + pos, 0, p.size() - pos)) : nullptr;
    if (end == nullptr) return false;
    out->assign(reinterpret_cast<const char*>(p.data() + pos), static_cast<size_t>(end - (p.data() + pos)));
    pos += out->size() + 1;
    return true;
  };
  // A successful text leaves pos just past a 0 it found, at most p.size(), so the unsigned
  // subtraction cannot wrap.
  if (!text(&r.queryFor) || !text(&r.queryFrom) || p.size() - pos < 8) return r;
  std::memcpy(r.challenge, p.data() + pos, 8);
  pos += 8;
  if (!text(&r.filter) || !text(&r.fields) || p.size() - pos < 4) return r;
  r.options = (static_cast<uint32_t>(p[pos]) << 24) | (p[pos + 1] << 16) | (p[pos + 2] << 8) | p[pos + 3];
  r.valid = true;
  return r;
}

ListStandIn::ListStandIn(net::Sockets& sockets) : secretKey(query::HostReport::SecretKey()), sockets_(sockets) {}

bool ListStandIn::Start(uint16_t port) {
  if (sockets_.OpenTcp(&listen_) != net::SocketError::Ok) return false;
  if (sockets_.Bind(listen_, {net::kLoopbackAddress, port}) != net::SocketError::Ok ||
      sockets_.Listen(listen_, 4) != net::SocketError::Ok) {
    Stop();
    return false;
  }
  net::Endpoint local;
  // With port 0 the system picks the port, so it is read back here for Setting to report.
  sockets_.LocalAddress(listen_, &local);
  port_ = local.port;
  return true;
}

void ListStandIn::Stop() {
  Drop();
  if (listen_ != net::kNoSocket) sockets_.Close(listen_);
  // Clearing the handle lets Stop run again, as it does when the destructor follows an explicit
  // call.
  listen_ = net::kNoSocket;
}

void ListStandIn::Drop() {
  if (client_ != net::kNoSocket) sockets_.Close(client_);
  client_ = net::kNoSocket;
  // Leftover bytes of this connection would otherwise be read as the start of the next request.
  pending_.clear();
}

std::string ListStandIn::Setting() const { return "127.0.0.1:" + std::to_string(port_); }

// Returns fewer bytes than asked when time runs out or the connection fails; anything beyond count
// stays in pending_ for the next call.
std::vector<uint8_t> ListStandIn::Read(size_t count, int waitMs, const std::function<void()>& pump) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(waitMs);
  for (int round = 0; round < 10000 && pending_.size() < count && client_ != net::kNoSocket; ++round) {
    net::PollEntry entry;
    entry.socket = client_;
    // Waits at most 20 ms at a time, so pump keeps running while the game shares this thread.
    sockets_.Poll({&entry, 1}, nullptr, std::min(LeftMs(end), 20));
    uint8_t chunk[4096];
    size_t got = 0;
    const net::SocketError e = sockets_.Recv(client_, chunk, &got);
    if (e == net::SocketError::Ok && got > 0) pending_.insert(pending_.end(), chunk, chunk + got);
    if (e != net::SocketError::Ok && e != net::SocketError::WouldBlock) break;
    if (pump) pump();
    // Tested after the receive, so even a wait of 0 makes one attempt.
    if (LeftMs(end) == 0) break;
  }
  const size_t n = std::min(count, pending_.size());
  std::vector<uint8_t> out(pending_.begin(), pending_.begin() + static_cast<long>(n));
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(n));
  return out;
}

bool ListStandIn::AwaitRequest(int waitMs, ListRequest* request, const std::function<void()>& pump) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(waitMs);
  // One client at a time: the previous connection is closed before the next is accepted.
  Drop();
  for (int round = 0; round < 10000 && client_ == net::kNoSocket; ++round) {
    net::PollEntry entry;
    entry.socket = listen_;
    sockets_.Poll({&entry, 1}, nullptr, std::min(LeftMs(end), 20));
    net::Endpoint peer;
    if (sockets_.Accept(listen_, &client_, &peer) != net::SocketError::Ok) client_ = net::kNoSocket;
    if (pump) pump();
    if (client_ == net::kNoSocket && LeftMs(end) == 0) return false;
  }
  const std::vector<uint8_t> head = Read(2, LeftMs(end), pump);
  if (head.size() < 2) return false;
  const size_t length = static_cast<size_t>((head[0] << 8) | head[1]);
  std::vector<uint8_t> packet = head;
  // The length includes its own two bytes, so 40 means 38 more. Lengths 0 and 1 ask for nothing,
  // since the subtraction would wrap to a huge count.
  const std::vector<uint8_t> rest = Read(length > 2 ? length - 2 : 0, LeftMs(end), pump);
  packet.insert(packet.end(), rest.begin(), rest.end());
  request_ = ListRequest::Parse(packet);
  *request = request_;
  // A malformed request also gives false, but *request still holds what was parsed.
  return request_.valid;
}

std::vector<uint8_t> ListStandIn::Begin(const ListRequest& request) {
  stream_ = ListStream();
  return stream_.Header(request.challenge, secretKey, "stand-in challenge");
}

void ListStandIn::SendBytes(const std::vector<uint8_t>& bytes, size_t chunk) {
  if (client_ == net::kNoSocket) return;
  // Ten bytes with a chunk of 4 go out as 4, 4 and 2.
  const size_t step = chunk == 0 ? bytes.size() : chunk;
  for (size_t at = 0; at < bytes.size(); at += step) {
    const size_t n = std::min(step, bytes.size() - at);
    size_t sent = 0;
    for (int round = 0; round < 100 && sent < n; ++round) {
      size_t moved = 0;
      // A send may take just part of the piece, so the next round goes on from the bytes already
      // sent.
      const net::SocketError e = sockets_.Send(client_, {bytes.data() + at + sent, n - sent}, &moved);
      if (e != net::SocketError::Ok && e != net::SocketError::WouldBlock) return;
      sent += moved;
    }
  }
}

void ListStandIn::ServeList(uint32_t publicAddress, uint16_t defaultPort,
                            const std::vector<std::pair<uint8_t, std::string>>& keys,
                            const std::vector<std::string>& popular, const std::vector<ListedServer>& servers,
                            size_t chunk) {
  std::vector<uint8_t> out = Begin(request_);
  std::vector<uint8_t> body = ListStream::Prelude(publicAddress, defaultPort);
  // With option bit 0x02 set the answer ends after the prelude, without even the end marker.
  if ((request_.options & 0x02) == 0) {
    Append(&body, ListStream::KeyList(keys));
    Append(&body, ListStream::PopularValues(popular));
    for (const ListedServer& s : servers) Append(&body, ListStream::Record(s));
    Append(&body, ListStream::EndMarker());
  }
  Append(&out, stream_.Seal(body));
  SendBytes(out, chunk);
}

void ListStandIn::ServeError(const std::string& text) {
  std::vector<uint8_t> out = Begin(request_);
  std::vector<uint8_t> body = ListStream::Prelude(0x7F000001, 0xFFFF);
  // The text directly follows the prelude, where a list would have its keys.
  Append(&body, ListStream::Text(text));
  Append(&out, stream_.Seal(body));
  SendBytes(out, 0);
}

void ListStandIn::SendMessage(uint8_t type, const std::vector<uint8_t>& body) {
  SendBytes(stream_.Seal(ListStream::Message(type, body)), 0);
}

bool ListStandIn::AnswerServerInfo(const std::vector<std::pair<std::string, std::string>>& keys, int waitMs,
                                   const std::function<void()>& pump) {
  const std::vector<uint8_t> m = Read(9, waitMs, pump);
  // A request is exactly nine bytes: the big-endian length 00 09, type 1, a four-byte address and
  // a two-byte port. Bytes that do not match have already been taken from the connection and are
  // not put back.
  if (m.size() != 9 || m[0] != 0 || m[1] != 9 || m[2] != 1) return false;
  lastInfo_ = {query::wire::Be32(m.data() + 3), query::wire::Be16(m.data() + 7)};
  ListedServer server;
  server.flags = 0x90;  // its port, and its keys as rules
  server.address = lastInfo_.address;
  server.port = lastInfo_.port;
  server.rules = keys;
  // The record has the same form as in the list, wrapped as a message of type 2.
  SendMessage(2, ListStream::Record(server));
  return true;
}

}  // namespace query_test

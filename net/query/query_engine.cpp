// The browser's query engine.
#include "net/query/query_engine.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/util/byte_io.h"
#include "net/query/query_report.h"
#include "net/query/query_sockets.h"
#include "net/query/server_record.h"
#include "shell/trace_log.h"

namespace query {
namespace {

// Sends key queries to game servers and turns the replies into key and value pairs on their
// records. Queue either sends at once or parks the server in the waiting queue; Think then reads
// replies, fails overdue servers from the front of the in-flight queue and refills it from the
// waiting one. The pending bits in a server's state tell which kind of query is out, and so how
// its reply is read. Results reach the owner through the callback.
constexpr uint8_t kQueryMagic[2] = {0xFE, 0xFD};
constexpr int kReplyHeader = 5;       // type byte (0 for a query reply) and instance key
constexpr size_t kMaxMemberKeyName = 100;  // a player or team key name with its 0

void QueueAppend(ServerQueue* q, ServerRecord* s) {
  s->next = nullptr;
  if (q->last != nullptr) {
    q->last->next = s;
  } else {
    q->first = s;
  }
  q->last = s;
  ++q->count;
}

void QueuePushFront(ServerQueue* q, ServerRecord* s) {
  s->next = q->first;
  q->first = s;
  // Into an empty queue the new entry is also the last one; otherwise the tail stays as it was.
  if (q->last == nullptr) q->last = s;
  ++q->count;
}

ServerRecord* QueuePopFront(ServerQueue* q) {
  ServerRecord* s = q->first;
  if (s == nullptr) return nullptr;
  q->first = s->next;
  if (q->first == nullptr) q->last = nullptr;
  s->next = nullptr;
  --q->count;
  return s;
}

// Walks the list from the front because the links run one way. A false result means that the
// server is not in this queue, which lets Remove go on to the other one.
bool QueueUnlink(ServerQueue* q, ServerRecord* s) {
  ServerRecord* previous = nullptr;
  for (ServerRecord* at = q->first; at != nullptr; previous = at, at = at->next) {
    if (at != s) continue;
    if (previous != nullptr) {
      previous->next = s->next;
    } else {
      q->first = s->next;
    }
    if (q->last == s) q->last = previous;
    s->next = nullptr;
    --q->count;
    return true;
  }
  return false;
}

}  // namespace

QueryEngine::QueryEngine(net::Sockets& sockets, std::function<uint64_t()> clockMs, int queryVersion, int limit,
                         QueryEngineCallback callback, void* user)
    : sockets_(sockets),
      clock_(std::move(clockMs)),
      version_(queryVersion),
      limit_(limit < 1 ? 1 : limit),
      callback_(callback),
      user_(user) {
  SocketStartup();
  const net::SocketError error = sockets_.OpenUdp(&socket_);
  if (error != net::SocketError::Ok) {
    TRACE(1, "server queries: no UDP socket (%s)", net::SocketErrorName(error));
    socket_ = net::kNoSocket;
  }
}

QueryEngine::~QueryEngine() {
  Halt();
  if (socket_ != net::kNoSocket) sockets_.Close(socket_);
  SocketCleanup();
}

// The clock is cut to 32 bits to match the send times, which double as request ids on the wire.
uint32_t QueryEngine::Now() const { return static_cast<uint32_t>(clock_ ? clock_() : MonotonicMilliseconds()); }

void QueryEngine::Raise(int event, ServerRecord* server) {
  if (callback_ != nullptr) callback_(this, event, server, user_);
}

void QueryEngine::AddBasicKey(uint8_t keyId) {
  if (basicKeyCount_ < kMaxBasicKeys) basicKeys_[basicKeyCount_++] = keyId;
}

bool QueryEngine::BehindSameAddress(const ServerRecord* server) const {
  // An equal public address means that the server sits behind the same router as this machine, so
  // it is asked at its private address. While our own address is unknown (0) nothing matches.
  return publicAddress != 0 && server->publicAddress == publicAddress &&
         (server->flags & kServerFlagPrivateAddress) != 0;
}

net::Endpoint QueryEngine::Destination(const ServerRecord* server) const {
  return BehindSameAddress(server) ? server->Private() : server->Public();
}

// A server is in a queue exactly while one of its pending bits is set, so that the queues
// are walked only for servers that can be in them.
void QueryEngine::Remove(ServerRecord* server) {
  if ((server->state & kServerPending) == 0) return;
  if (!QueueUnlink(&inFlight_, server)) QueueUnlink(&waiting_, server);
  server->state = static_cast<uint8_t>(server->state & ~kServerPending);
}

void QueryEngine::Halt() {
  for (ServerQueue* q : {&inFlight_, &waiting_}) {
    while (ServerRecord* server = QueuePopFront(q)) server->state = static_cast<uint8_t>(server->state & ~kServerPending);
  }
}

void QueryEngine::Queue(ServerRecord* server, bool full, bool front) {
  if (server == nullptr) return;
  // Its next link can serve only one queue.
  Remove(server);
  server->state = static_cast<uint8_t>((server->state & ~(kServerPending | kServerFailed)) |
                                       (full ? kServerFullPending : kServerBasicPending));
  // A free slot is used at once, even for a server that did not ask for the front; `front` matters
  // only when the limit is reached.
  if (inFlight_.count < limit_) {
    Send(server);
  } else if (front) {
    QueuePushFront(&waiting_, server);
  } else {
    QueueAppend(&waiting_, server);
  }
}

void QueryEngine::Send(ServerRecord* server) {
  // The server joins the in-flight queue before anything is sent, so that a query that cannot go
  // out still ends through the time-out in Think. Appending in send order keeps the oldest query
  // first.
  QueueAppend(&inFlight_, server);
  server->time = Now();
  const bool basic = (server->state & kServerBasicPending) != 0;
  // The longest binary query takes 7 header bytes, a count, 20 key ids and 2 empty counts, 30
  // bytes in all; the text forms are shorter.
  uint8_t packet[16 + kMaxBasicKeys];
  int length = 0;
  if (version_ == kQueryVersionBinary) {
    packet[length++] = kQueryMagic[0];
    packet[length++] = kQueryMagic[1];
    packet[length++] = 0;
    // The send time is the request id, low byte first.
    for (int i = 0; i < 4; ++i) packet[length++] = static_cast<uint8_t>(server->time >> (8 * i));
    if (basic) {
      packet[length++] = static_cast<uint8_t>(basicKeyCount_);
      std::memcpy(packet + length, basicKeys_, static_cast<size_t>(basicKeyCount_));
      length += basicKeyCount_;
      packet[length++] = 0;  // no player keys
      packet[length++] = 0;  // no team keys
    } else {
      // A count of 255 asks for a whole section with its key names: server, players and teams in
      // turn. HandleQuery in query_report.cpp reads it that way.
      packet[length++] = 0xFF;
      packet[length++] = 0xFF;
      packet[length++] = 0xFF;
    }
  } else {
    const char* text = basic ? "\\basic\\\\info\\" : "\\status\\";
    length = static_cast<int>(std::strlen(text));
    std::memcpy(packet, text, static_cast<size_t>(length));
  }
  if (socket_ == net::kNoSocket) return;  // the query times out
  sockets_.SendTo(socket_, {packet, static_cast<size_t>(length)}, Destination(server));
}

void QueryEngine::Complete(ServerRecord* server) {
  server->state = static_cast<uint8_t>(server->state & ~kServerPending);
  // The field changes meaning here, from the send time to the round trip in milliseconds. Bits and
  // queue are settled before the event, so the callback may queue the same server again.
  server->time = Now() - server->time;
  QueueUnlink(&inFlight_, server);
  Raise(kEngineSucceeded, server);
}

void QueryEngine::ParseBinary(ServerRecord* server, const uint8_t* data, int length) {
  // Texts end with a 0 and counts are big-endian; the reader never reads past the reply.
  ByteReader r(data, static_cast<size_t>(length));
  const char* text = nullptr;
  size_t size = 0;
  // A basic reply holds bare values in the order of the requested ids, so the names come from
  // basicKeys_. The list must therefore stay unchanged while a basic query is out.
  if ((server->state & kServerBasicPending) != 0) {
    server->state |= kServerBasicKeys;
    for (int i = 0; i < basicKeyCount_; ++i) {
      if ((text = r.Text(&size)) == nullptr) return;
      const char* name = QueryReport::KeyName(basicKeys_[i]);
      // A value whose id has no name is dropped, but it had to be read to reach the next one.
      if (*name != 0) server->AddKeyValue(name, text);
    }
    return;
  }
  server->state |= kServerHasKeys;
  // Server keys: name and value pairs up to an empty name.
  for (;;) {
    const char* key = r.Text(&size);
    if (key == nullptr) return;
    if (size == 0) break;
    if ((text = r.Text(&size)) == nullptr) return;
    server->AddKeyValue(key, text);
  }
  // Players, then teams: a count, key names up to an empty one, then each member's values.
  std::vector<const char*> names;
  for (int section = 0; section < 2 && r.Remaining() >= 2; ++section) {
    const int members = r.U16Be();
    names.clear();
    for (;;) {
      const char* name = r.Text(&size);
      // A name of up to 99 characters, an index of up to 5 digits and the 0 need 105 bytes, which
      // fit the key buffer below.
      if (name == nullptr || size + 1 > kMaxMemberKeyName) return;
      if (size == 0) break;
      names.push_back(name);
    }
    for (int m = 0; m < members; ++m) {
      for (const char* name : names) {
        if ((text = r.Text(&size)) == nullptr) return;
        char key[kMaxMemberKeyName + 16];
        // The member's index is appended to the key name: "score_" for the third member becomes
        // "score_2".
        std::snprintf(key, sizeof key, "%s%d", name, m);
        server->AddKeyValue(key, text);
      }
    }
  }
}

bool QueryEngine::ParseText(ServerRecord* server, const char* data, int length) {
  const std::string_view reply(data, static_cast<size_t>(length));
  // The leading backslash is dropped so that the text starts with a key. After it,
  // "hostname\A\final\\queryid\1.1" gives hostname = A, then final with an empty value, then
  // queryid = 1.1; the last two frame the reply and are not stored.
  std::string_view rest = reply.substr(reply.empty() ? 0 : 1);
  for (;;) {
    const size_t keyEnd = rest.find('\\');
    if (keyEnd == std::string_view::npos || keyEnd == 0) break;
    const std::string key(rest.substr(0, keyEnd));
    rest.remove_prefix(keyEnd + 1);
    const size_t valueEnd = rest.find('\\');
    const std::string value(rest.substr(0, valueEnd));
    if (key != "queryid" && key != "final") server->AddKeyValue(key.c_str(), value.c_str());
    if (valueEnd == std::string_view::npos) break;
    rest.remove_prefix(valueEnd + 1);
  }
  return reply.find("\\final\\") != std::string_view::npos;
}

void QueryEngine::HandleReply(uint8_t* data, int length, net::Endpoint from) {
  ServerRecord* server = inFlight_.first;
  for (; server != nullptr; server = server->next) {
    if (server->Public() == from || (BehindSameAddress(server) && server->Private() == from)) break;
  }
  if (server == nullptr) return;  // nobody we asked
  if (version_ == kQueryVersionBinary) {
    if (length < kReplyHeader || data[0] != 0) return;
    ParseBinary(server, data + kReplyHeader, length - kReplyHeader);
    Complete(server);
    return;
  }
  // A text reply may come in several packets: until one holds the final mark the server stays in
  // flight and gathers keys.
  if (!ParseText(server, reinterpret_cast<const char*>(data), length)) return;
  // The pending bit tells which set of keys arrived, so it is read before Complete clears it.
  server->state |= (server->state & kServerBasicPending) != 0 ? kServerBasicKeys : kServerFullKeys;
  Complete(server);
}

void QueryEngine::Think() {
  // Leaving here when nothing is out keeps the idle event from being raised again in each frame.
  if (inFlight_.count == 0) return;
  for (int n = 0; n < kMaxRepliesPerStep && SocketReadable(sockets_, socket_); ++n) {
    size_t received = 0;
    net::Endpoint from;
    const net::SocketError error =
        sockets_.RecvFrom(socket_, {receive_, static_cast<size_t>(kQueryReceiveSize - 1)}, &received, &from);
    if (error == net::SocketError::MessageTooBig) continue;  // longer than any reply
    if (error != net::SocketError::Ok) break;
    receive_[received] = 0;
    HandleReply(receive_, static_cast<int>(received), from);
  }
  const uint32_t now = Now();
  // A query sent at 1000 is still waited for at 3500 and fails at 3501. The front is the oldest,
  // so the loop can stop at the first one that is still in time.
  while (inFlight_.first != nullptr && now - inFlight_.first->time > kQueryTimeoutMs) {
    ServerRecord* server = QueuePopFront(&inFlight_);
    server->state = static_cast<uint8_t>((server->state & ~kServerPending) | kServerFailed);
    Raise(kEngineFailed, server);
  }
  while (inFlight_.count < limit_ && waiting_.first != nullptr) Send(QueuePopFront(&waiting_));
  if (inFlight_.count == 0) Raise(kEngineIdle, nullptr);
}

}  // namespace query

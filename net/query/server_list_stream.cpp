// The list server's exchange: the connection, the list request with its client challenge,
// the enciphered list stream (header, prelude, key list, popular values, server records, end
// marker), the messages that follow the list, and the request for one server's keys.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "net/query/query_random.h"
#include "net/query/query_sockets.h"
#include "net/query/server_list.h"
#include "net/query/server_record.h"
#include "net/query/string_pool.h"
#include "net/query/wire_bytes.h"
#include "shell/trace_log.h"

namespace query {
namespace {

// Opens a TCP connection to a list server, sends one length-prefixed request and parses the answer
// from a 4096-byte buffer as it arrives. Request leaves the state at kListReceiving; StreamStep or
// Feed then appends bytes and calls Received, which deciphers the new ones and runs ParseList,
// then HandleMessages once the list is complete. A step that lacks bytes returns kBrowserOk and
// leaves the untaken rest, which Compact keeps for the next read. Records pass through ReadRecord
// and Store into the server array. Callbacks may disconnect, which frees buffer_, so the loops
// test buffer_ and the state again on each turn.
constexpr uint32_t kEndMarkerAddress = 0xFFFFFFFF;
constexpr int kRecordFixedSize = 5;
constexpr int kMessageHeaderSize = 3;
constexpr int kServerInfoRequestSize = 9;
// With the 78 ms poll of SendAll (5000 / 64), a blocked send gives up after about five seconds.
constexpr int kSendRounds = 64;

enum RecordFlag : uint8_t {
  kRecordPrivateAddress = 0x02,
  kRecordThirdWord = 0x08,
  kRecordPublicPort = 0x10,
  kRecordPrivatePort = 0x20,
  kRecordKeyValues = 0x40,
  kRecordRules = 0x80,
};

using wire::Be16;
using wire::Be32;
using wire::PutBe16;
using wire::PutBe32;

void PutText(std::vector<uint8_t>* out, const char* text) {
  out->insert(out->end(), text, text + std::strlen(text));
  out->push_back(0);
}

// Reads a 0-terminated text at *pos within `size`: false when its 0 is not there yet.
bool ReadText(const uint8_t* data, size_t size, size_t* pos, std::string* out) {
  // The test against size also covers a position at the very end, where nothing is left to search.
  // *pos moves on success alone, so a caller can retry from the same place with more bytes.
  const void* end = *pos < size ? std::memchr(data + *pos, 0, size - *pos) : nullptr;
  if (end == nullptr) return false;
  const size_t length = static_cast<const uint8_t*>(end) - (data + *pos);
  out->assign(reinterpret_cast<const char*>(data + *pos), length);
  *pos += length + 1;
  return true;
}

// One server record as read, before it is stored.
struct RecordFields {
  uint8_t flags = 0;
  uint32_t address = 0;
  uint16_t port = 0;
  uint32_t privateAddress = 0;
  uint16_t privatePort = 0;
  uint32_t third = 0;
  bool hasValues = false;
  bool hasRules = false;
  std::vector<std::pair<std::string, std::string>> keys;
};

// The results of reading a record: bytes taken, or none yet, or malformed.
constexpr int kRecordIncomplete = 0;
// Negative, so that a test for <= 0 catches this and the incomplete case; a record read whole
// takes at least 5 bytes.
constexpr int kRecordMalformed = -1;

// Reads one record at the start of `data`. In the list a text value is a popular-value index
// (255: the text follows); in a pushed record the text itself.
int ReadRecord(const uint8_t* data, size_t size, bool inList, uint16_t defaultPort,
               const std::vector<ServerList::ListKey>& keyList, const char* const* popular, int popularCount,
               RecordFields* out) {
  size_t pos = kRecordFixedSize;
  if (size < pos) return kRecordIncomplete;
  RecordFields& r = *out;
  r.flags = data[0];
  r.address = Be32(data + 1);
  // pos cannot pass size, because each advance follows this check or a ReadText that ended within
  // size; the unsigned difference therefore does not wrap.
  const auto need = [&](size_t n) { return size - pos >= n; };
  // The optional address fields, each present by its flag: false while its bytes are missing.
  const auto take16 = [&](uint8_t flag, uint16_t* into) {
    if ((r.flags & flag) == 0) return true;
    if (!need(2)) return false;
    *into = Be16(data + pos);
    pos += 2;
    return true;
  };
  const auto take32 = [&](uint8_t flag, uint32_t* into) {
    if ((r.flags & flag) == 0) return true;
    if (!need(4)) return false;
    *into = Be32(data + pos);
    pos += 4;
    return true;
  };
  r.port = defaultPort;
  r.privatePort = defaultPort;
  // The order of these calls is the order on the wire. Flags 0x12 mean a public port and a private
  // address, so 5 + 2 + 4 = 11 bytes come before the keys.
  if (!take16(kRecordPublicPort, &r.port) || !take32(kRecordPrivateAddress, &r.privateAddress) ||
      !take16(kRecordPrivatePort, &r.privatePort) || !take32(kRecordThirdWord, &r.third)) {
    return kRecordIncomplete;
  }
  if ((r.flags & kRecordKeyValues) != 0) {
    r.hasValues = true;
    // No key names travel with the values: the n-th value belongs to the n-th key, so a key list
    // out of step with the sender's would shift what follows.
    for (const ServerList::ListKey& key : keyList) {
      std::string value;
      if (key.type == kKeyTypeByte) {
        if (!need(1)) return kRecordIncomplete;
        value = std::to_string(data[pos]);
        pos += 1;
      } else if (key.type == kKeyTypeShort) {
        if (!need(2)) return kRecordIncomplete;
        value = std::to_string(Be16(data + pos));
        pos += 2;
      } else if (inList) {
        if (!need(1)) return kRecordIncomplete;
        const uint8_t index = data[pos++];
        // 255 cannot be an index: at most 255 popular values are kept, numbered 0 to 254.
        if (index == 0xFF) {
          if (!ReadText(data, size, &pos, &value)) return kRecordIncomplete;
        } else if (index < popularCount) {
          value = popular[index];
        } else {
          return kRecordMalformed;  // beyond the popular values received
        }
      } else if (!ReadText(data, size, &pos, &value)) {
        return kRecordIncomplete;
      }
      r.keys.emplace_back(key.name, std::move(value));
    }
  }
  if ((r.flags & kRecordRules) != 0) {
    r.hasRules = true;
    for (;;) {
      std::string key;
      if (!ReadText(data, size, &pos, &key)) return kRecordIncomplete;
      if (key.empty()) break;
      std::string value;
      if (!ReadText(data, size, &pos, &value)) return kRecordIncomplete;
      r.keys.emplace_back(std::move(key), std::move(value));
    }
  }
  return static_cast<int>(pos);
}

// Stores what a record carried in a server. False when memory is short.
bool Store(const RecordFields& r, ServerRecord* server) {
  // The flags are replaced, while an address that the record leaves out keeps its earlier value.
  // The private port is written each time, with the default when it was absent.
  server->flags = r.flags;
  if ((r.flags & kRecordPrivateAddress) != 0) server->privateAddress = r.privateAddress;
  server->privatePort = r.privatePort;
  if ((r.flags & kRecordThirdWord) != 0) server->thirdAddress = r.third;
  for (const auto& [key, value] : r.keys) {
    if (!server->AddKeyValue(key.c_str(), value.c_str())) return false;
  }
  // Added to the bits already set, so a record with rules alone does not take back
  // kServerBasicKeys. When AddKeyValue fails, this record sets neither bit.
  if (r.hasValues) server->state |= kServerBasicKeys;
  if (r.hasRules) server->state |= kServerFullKeys;
  return true;
}

// A new server made of a record and appended to the list (its added event raised); null
// when memory is short.
ServerRecord* AddServer(ServerList* list, const RecordFields& fields) {
  // Filled before Add, so the callback of the added event already sees the keys.
  ServerRecord* server = ServerRecord::New(fields.address, fields.port, fields.flags);
  if (server == nullptr || !Store(fields, server) || list->Add(server) != kBrowserOk) {
    ServerRecord::Free(server);
    return nullptr;
  }
  return server;
}

// A key list: the count byte, then a type byte and a 0-terminated name per key. Types other
// than text, byte and 16-bit number are malformed: no record could be read with them.
int ReadKey(const uint8_t* data, size_t size, size_t* pos, ServerList::ListKey* out, bool* complete) {
  *complete = false;
  // kBrowserOk with *complete false means that bytes are missing; *pos then still stands at the
  // type byte.
  if (*pos >= size) return kBrowserOk;
  const uint8_t type = data[*pos];
  if (type > kKeyTypeShort) return kBrowserMalformed;
  size_t at = *pos + 1;
  std::string name;
  if (!ReadText(data, size, &at, &name)) return kBrowserOk;
  out->name = StringPool::Add(name.c_str());
  if (out->name == nullptr) return kBrowserMemory;
  out->type = type;
  *pos = at;
  *complete = true;
  return kBrowserOk;
}

// Without a colon *port is left alone, so the caller's default stays. "lists:29000" gives the host
// "lists" and port 29000.
bool ParseHostAndPort(const std::string& text, std::string* host, uint16_t* port) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    *host = text;
    return !host->empty();
  }
  *host = text.substr(0, colon);
  const std::string number = text.substr(colon + 1);
  // Five digits at most keep std::stoi in range, so it cannot throw; "70000" passes here and fails
  // the range test.
  if (host->empty() || number.empty() || number.size() > 5 ||
      number.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const int value = std::stoi(number);
  if (value < 1 || value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

int ServerList::ListServerAddress(net::Endpoint* out) {
  std::string host;
  uint16_t port = kListServerPort;
  if (!listServer_.listServer.empty()) {
    if (!ParseHostAndPort(listServer_.listServer, &host, &port)) {
      TRACE(1, "List server: \"%s\" is no host name", listServer_.listServer.c_str());
      return kBrowserResolve;
    }
  } else if (!listServer_.serviceDomain.empty()) {
    // Room enough: 31 characters of name, ".ms", two digits for a bucket below 20, a dot and the 0
    // make 38 of 48 bytes.
    char name[kGameNameSize + 16];
    std::snprintf(name, sizeof name, "%s.ms%d.", queryForGame, KeyHash(queryForGame, kListServerBuckets));
    host = std::string(name) + listServer_.serviceDomain;
  } else {
    TRACE(1, "List server: none is configured");
    return kBrowserResolve;
  }
  uint32_t address = 0;
  if (!net::ParseAddress(host, &address)) {
    const bool ok = listServer_.resolve ? listServer_.resolve(host.c_str(), &address)
                                        : net::ResolveName(host.c_str(), &address);
    if (!ok) {
      TRACE(1, "List server: \"%s\" does not resolve", host.c_str());
      return kBrowserResolve;
    }
  }
  *out = {address, port};
  return kBrowserOk;
}

// Can block the caller, for up to kConnectWaitMs while the connection is in progress. When the
// connection fails the socket is closed and cleared, so the next try opens a new one.
int ServerList::Connect() {
  net::Endpoint where;
  const int error = ListServerAddress(&where);
  if (error != kBrowserOk) return error;
  if (socket == net::kNoSocket && sockets_.OpenTcp(&socket) != net::SocketError::Ok) {
    socket = net::kNoSocket;
    return kBrowserSocket;
  }
  net::SocketError result = sockets_.Connect(socket, where);
  if (result == net::SocketError::InProgress) {
    // The stream is needed at once: wait (bounded) until the connection stands or fails.
    net::PollEntry entry;
    entry.socket = socket;
    entry.wantRead = false;
    entry.wantWrite = true;
    sockets_.Poll({&entry, 1}, nullptr, kConnectWaitMs);
    result = sockets_.ConnectResult(socket);
  }
  if (result != net::SocketError::Ok) {
    TRACE(1, "List server: no connection to %s (%s)", net::FormatEndpoint(where).c_str(),
          net::SocketErrorName(result));
    sockets_.Close(socket);
    socket = net::kNoSocket;
    return kBrowserConnection;
  }
  return kBrowserOk;
}

// A round is spent by each partial send and by each wait, so the loop ends even if the peer stops
// reading. False can mean that a part of the data has gone out.
bool ServerList::SendAll(const uint8_t* data, size_t length) {
  size_t done = 0;
  for (int round = 0; round < kSendRounds && done < length; ++round) {
    size_t sent = 0;
    const net::SocketError error = sockets_.Send(socket, {data + done, length - done}, &sent);
    if (error == net::SocketError::WouldBlock) {
      net::PollEntry entry;
      entry.socket = socket;
      entry.wantRead = false;
      entry.wantWrite = true;
      sockets_.Poll({&entry, 1}, nullptr, kConnectWaitMs / kSendRounds);
      continue;
    }
    if (error != net::SocketError::Ok || sent == 0) return false;
    done += sent;
  }
  return done == length;
}

int ServerList::Request(const char* filter, const char* fields, uint32_t requestOptions, uint32_t resultLimit) {
  filter = filter != nullptr ? filter : "";
  fields = fields != nullptr ? fields : "";
  // Tested before anything is closed, so a refused request leaves the running connection as it
  // was. Exactly 256 characters still pass.
  if (std::strlen(filter) > kMaxRequestText || std::strlen(fields) > kMaxRequestText) return kBrowserTooLong;
  // A request starts a connection of its own (the servers listed so far stay).
  if (state != kListDisconnected) Disconnect();
  const int error = Connect();
  if (error != kBrowserOk) return error;
  options = requestOptions;
  errorText_.clear();

  // The client challenge: eight characters in '!'..'~' whose parities follow the rule the
  // list server checks.
  const auto draw = [] { return static_cast<uint8_t>(Random::Next() % 93 + 33); };
  challenge_[0] = draw();
  const uint8_t c0 = challenge_[0];
  int parity = 0;
  for (int i = 1; i < kChallengeSize; ++i) {
    const uint8_t prev = challenge_[i - 1];
    // Trace with c0 = 65 at i = 1: prev is c0 itself, so the first and third terms are 0, i & 1 is
    // 1 and c0 < 79 gives 1; t is 0 and parity stays 0. A draw of 71 is odd and becomes 72.
    const int t = ((prev ^ c0) & 1) ^ (i & 1) ^ (static_cast<int8_t>(prev) < static_cast<int8_t>(c0) ? 1 : 0) ^
                  (c0 < 79 ? 1 : 0);
    parity ^= t;
    uint8_t c = draw();
    // draw ends at 125, so the step up reaches 126 ('~') at most.
    if ((c & 1) != parity) ++c;
    challenge_[i] = c;
  }

  std::vector<uint8_t> packet = {0, 0, 0, 1, 3};
  // Low byte first, unlike the options below: 0x01020304 goes out as 04 03 02 01.
  for (int shift = 0; shift < 32; shift += 8) packet.push_back(static_cast<uint8_t>(creationWord >> shift));
  PutText(&packet, queryForGame);
  PutText(&packet, queryFromGame);
  packet.insert(packet.end(), challenge_, challenge_ + kChallengeSize);
  PutText(&packet, filter);
  PutText(&packet, fields);
  PutBe32(&packet, options);
  if ((options & kRequestSecondAddress) != 0) PutBe32(&packet, secondAddress);
  if ((options & kRequestResultLimit) != 0) PutBe32(&packet, resultLimit);
  // High byte first, and counting the two length bytes themselves. The longest packet is 607 bytes
  // (0x025F), so 16 bits are enough.
  packet[0] = static_cast<uint8_t>(packet.size() >> 8);
  packet[1] = static_cast<uint8_t>(packet.size());
  if (!SendAll(packet.data(), packet.size())) {
    Disconnect();
    return kBrowserConnection;
  }
  state = kListReceiving;
  parseState = kParseHeader;
  expected = -1;
  if (!buffer_) {
    buffer_.reset(new (std::nothrow) uint8_t[kListBufferSize]);
    fill_ = 0;
    if (!buffer_) {
      Disconnect();
      return kBrowserMemory;
    }
  }
  return kBrowserOk;
}

// Opens a connection without a server list when none stands. If the first send fails, it connects
// anew and tries once more; the disconnected event is raised when that second connection fails.
int ServerList::RequestServerInfo(uint32_t address, uint16_t port) {
  const auto connect = [this] {
    const int error = Request("", "", kRequestNoServerList, 0);
    if (error != kBrowserOk) return error;
    return state == kListDisconnected ? static_cast<int>(kBrowserConnection) : static_cast<int>(kBrowserOk);
  };
  if (state != kListConnected && state != kListReceiving) {
    const int error = connect();
    if (error != kBrowserOk) return error;
  }
  // Length (9, itself included), type 1, then address and port with the high byte first: port 6500
  // goes out as 0x19 0x64.
  const uint8_t message[kServerInfoRequestSize] = {0,
                                                   kServerInfoRequestSize,
                                                   1,
                                                   static_cast<uint8_t>(address >> 24),
                                                   static_cast<uint8_t>(address >> 16),
                                                   static_cast<uint8_t>(address >> 8),
                                                   static_cast<uint8_t>(address),
                                                   static_cast<uint8_t>(port >> 8),
                                                   static_cast<uint8_t>(port)};
  if (SendAll(message, sizeof message)) return kBrowserOk;
  Disconnect();
  const int error = connect();
  if (error != kBrowserOk) {
    Raise(kListDisconnectedEvent, nullptr);
    Disconnect();
    return error;
  }
  return SendAll(message, sizeof message) ? kBrowserOk : kBrowserConnection;
}

// Releases each pooled text once and empties both tables, so a second call does nothing. The old
// pointers stay in popular, but popularCount bars them from use.
void ServerList::ReleaseKeys() {
  for (const ListKey& key : keyList) StringPool::Release(key.name);
  keyList.clear();
  for (int i = 0; i < popularCount; ++i) StringPool::Release(popular[i]);
  popularCount = 0;
}

// Moves the unread rest to the front: with fill_ 100 and pos 60, 40 bytes move and fill_ becomes
// 40. What has been deciphered stays so and is not put through the cipher again. The buffer may be
// gone if an event disconnected.
void ServerList::Compact(size_t pos) {
  if (!buffer_ || pos == 0) return;
  pos = std::min(pos, fill_);
  std::memmove(buffer_.get(), buffer_.get() + pos, fill_ - pos);
  fill_ -= pos;
}

// The event goes first, while the socket, the buffer and the key list still exist.
int ServerList::EndConnection(int error) {
  Raise(kListDisconnectedEvent, nullptr);
  Disconnect();
  return error;
}

int ServerList::StreamStep() {
  if (!buffer_ || !SocketReadable(sockets_, socket)) return kBrowserOk;
  // A record or message bigger than the whole buffer could never be taken.
  if (fill_ >= static_cast<size_t>(kListBufferSize)) return EndConnection(kBrowserMalformed);
  size_t received = 0;
  const net::SocketError error =
      sockets_.Recv(socket, {buffer_.get() + fill_, kListBufferSize - fill_}, &received);
  if (error == net::SocketError::WouldBlock) return kBrowserOk;
  if (error != net::SocketError::Ok || received == 0) return EndConnection(kBrowserConnection);
  const size_t from = fill_;
  fill_ += received;
  return Received(from);
}

int ServerList::Feed(const uint8_t* data, size_t length) {
  while (length > 0) {
    // An event or the parser may have ended the connection in the previous turn; the rest of the
    // data is then dropped without an error.
    if (state != kListConnected && state != kListReceiving) return kBrowserOk;
    if (!buffer_) {
      buffer_.reset(new (std::nothrow) uint8_t[kListBufferSize]);
      fill_ = 0;
      if (!buffer_) return kBrowserMemory;
    }
    if (fill_ >= static_cast<size_t>(kListBufferSize)) return EndConnection(kBrowserMalformed);
    const size_t take = std::min(length, kListBufferSize - fill_);
    std::memcpy(buffer_.get() + fill_, data, take);
    const size_t from = fill_;
    fill_ += take;
    data += take;
    length -= take;
    const int error = Received(from);
    if (error != kBrowserOk) return error;
  }
  return kBrowserOk;
}

int ServerList::Received(size_t from) {
  // The header arrives plain; it deciphers what follows it in its own step.
  if (!plainStreamForTest && (state == kListConnected || parseState > kParseHeader)) {
    // The cipher state carries on from read to read, so each byte must pass through it once and in
    // order; those before `from` already have.
    StreamCipher::Decrypt(&cipher_, buffer_.get() + from, fill_ - from);
  }
  if (state == kListReceiving) {
    const int error = ParseList();
    if (error != kBrowserOk) return error;
  }
  // Tested anew, not as an else: ParseList may have completed the list in this read, with messages
  // right behind it.
  if (state == kListConnected && buffer_) return HandleMessages();
  return kBrowserOk;
}

// Runs parse steps until one stops, fails or makes no progress. The steps return kBrowserOk when
// bytes are missing, so a stall is recognised by an unchanged position and parse state.
int ServerList::ParseList() {
  size_t pos = 0;
  int error = kBrowserOk;
  bool stop = false;
  while (!stop && buffer_ && state == kListReceiving) {
    const size_t before = pos;
    const int step = parseState;
    switch (parseState) {
      case kParseHeader:
        error = ParseHeader(&pos);
        break;
      case kParsePrelude:
        error = ParsePrelude(&pos, &stop);
        break;
      case kParseKeyList: {
        const uint8_t* data = buffer_.get();
        error = ParseKeyList(data, fill_, &pos, false);
        break;
      }
      case kParsePopularValues:
        error = ParsePopular(&pos);
        break;
      case kParseServers:
        error = ParseServers(&pos, &stop);
        break;
      default:
        stop = true;
        break;
    }
    if (error != kBrowserOk) return EndConnection(error);
    if (pos == before && parseState == step) break;  // the step waits for more bytes
  }
  Compact(pos);
  return kBrowserOk;
}

int ServerList::ParseHeader(size_t* pos) {
  const uint8_t* b = buffer_.get() + *pos;
  const size_t available = fill_ - *pos;
  if (available < 1) return kBrowserOk;
  // The first byte tells how many bytes to skip before the length byte of the server's challenge.
  // With 0xE6, 0xE6 ^ 0xEC is 10 and n is 12; a length byte of 0xF3 gives 0xF3 ^ 0xEA = 25, so the
  // header takes 37 bytes.
  const size_t n = static_cast<size_t>(b[0] ^ 0xEC) + 2;
  if (available < n) return kBrowserOk;
  const size_t length = b[n - 1] ^ 0xEA;
  if (available < n + length) return kBrowserOk;
  // The stream's key: the client challenge stirred by the server's challenge and the secret
  // key, which itself never travels.
  uint8_t key[kChallengeSize];
  std::memcpy(key, challenge_, sizeof key);
  const size_t secretLength = std::strlen(secretKey);
  for (size_t i = 0; i < length; ++i) {
    const int secret = secretLength > 0 ? static_cast<int8_t>(secretKey[i % secretLength]) : 0;
    // Taken modulo 8 as a non-negative index: a character above 127 must not index before
    // the key.
    const size_t k = static_cast<size_t>(secret * static_cast<int>(i)) & 7u;
    // Changes the key in place, so later turns read bytes already stirred. A secret character of
    // 98 at i = 3 gives 294, and 294 & 7 is 6: key[6] takes in key[3] and the challenge's byte 3.
    key[k] = static_cast<uint8_t>(key[k] ^ key[i % kChallengeSize] ^ b[n + i]);
  }
  StreamCipher::Init(&cipher_, key, kChallengeSize);
  *pos += n + length;
  // Received passed over what came in the same read as the header, so it is deciphered here; from
  // the next read on Received does it.
  if (!plainStreamForTest) StreamCipher::Decrypt(&cipher_, buffer_.get() + *pos, fill_ - *pos);
  parseState = kParsePrelude;
  return kBrowserOk;
}

// Six bytes: the public address, then the default port, whose value 0xFFFF announces an error text
// instead of a list.
int ServerList::ParsePrelude(size_t* pos, bool* stop) {
  constexpr size_t kPrelude = 6;
  const uint8_t* b = buffer_.get() + *pos;
  const size_t available = fill_ - *pos;
  if (available < kPrelude) return kBrowserOk;
  const uint16_t port = Be16(b + 4);
  size_t textLength = 0;
  if (port == kErrorTextPort) {
    // The error text is taken whole: wait for its 0 unless the buffer can hold no more.
    const void* end = std::memchr(b + kPrelude, 0, available - kPrelude);
    if (end == nullptr && fill_ < static_cast<size_t>(kListBufferSize)) return kBrowserOk;
    textLength = end != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(end) - (b + kPrelude))
                                : available - kPrelude;
  }
  publicAddress = Be32(b);
  defaultPort = port;
  // The error text is copied out: the buffer it lies in changes with the next read.
  if (port == kErrorTextPort) {
    errorText_.assign(reinterpret_cast<const char*>(b + kPrelude), std::min<size_t>(textLength, kMaxErrorText));
  }
  *pos += kPrelude;
  Raise(kListPublicAddress, nullptr);
  if (!buffer_) {
    *stop = true;
    return kBrowserOk;
  }
  if (port == kErrorTextPort) {
    TRACE(1, "List server: %s", errorText_.c_str());
    Raise(kListErrorText, nullptr);
    if (!buffer_ || state == kListDisconnected) {
      *stop = true;
      return kBrowserOk;
    }
  }
  // A request without a server list ends here: the state becomes connected with no kListComplete,
  // and messages are taken from then on.
  if ((options & kRequestNoServerList) != 0 || port == kErrorTextPort) {
    parseState = kParseDone;
    state = kListConnected;
    *stop = true;
    return kBrowserOk;
  }
  parseState = kParseKeyList;
  return kBrowserOk;
}

// Two ways of reading: a message must hold the whole list, while the stream may break off at any
// byte and go on with the next read.
int ServerList::ParseKeyList(const uint8_t* data, size_t size, size_t* pos, bool whole) {
  if (whole) {
    // A message: the whole list is there, or the message is malformed.
    if (*pos >= size) return kBrowserMalformed;
    int count = data[(*pos)++];
    std::vector<ListKey> keys;
    int error = kBrowserOk;
    for (; count > 0 && error == kBrowserOk; --count) {
      ListKey key{};
      bool complete = false;
      error = ReadKey(data, size, pos, &key, &complete);
      if (error == kBrowserOk && !complete) error = kBrowserMalformed;
      if (error == kBrowserOk) keys.push_back(key);
    }
    if (error != kBrowserOk) {
      for (const ListKey& key : keys) StringPool::Release(key.name);
      return error;
    }
    for (const ListKey& key : keyList) StringPool::Release(key.name);
    keyList = std::move(keys);
    return kBrowserOk;
  }
  // expected remembers between reads how many keys are still to come: with a count of 5 and three
  // keys here, it is 2 and the next read goes on with the fourth.
  if (expected < 0) {
    if (*pos >= size) return kBrowserOk;
    expected = data[(*pos)++];
    for (const ListKey& key : keyList) StringPool::Release(key.name);
    keyList.clear();
  }
  while (expected > 0) {
    ListKey key{};
    bool complete = false;
    const int error = ReadKey(data, size, pos, &key, &complete);
    if (error != kBrowserOk) return error;
    if (!complete) return kBrowserOk;
    keyList.push_back(key);
    --expected;
  }
  expected = -1;
  parseState = kParsePopularValues;
  return kBrowserOk;
}

int ServerList::ParsePopular(size_t* pos) {
  const uint8_t* data = buffer_.get();
  if (expected < 0) {
    if (*pos >= fill_) return kBrowserOk;
    // One byte counts up to 255, which is the size of popular, so the array cannot overflow.
    expected = data[(*pos)++];
    for (int i = 0; i < popularCount; ++i) StringPool::Release(popular[i]);
    popularCount = 0;
  }
  while (expected > 0) {
    std::string text;
    if (!ReadText(data, fill_, pos, &text)) return kBrowserOk;
    const char* pooled = StringPool::Add(text.c_str());
    if (pooled == nullptr) return kBrowserMemory;
    popular[popularCount++] = pooled;
    --expected;
  }
  expected = -1;
  parseState = kParseServers;
  return kBrowserOk;
}

int ServerList::ParseServers(size_t* pos, bool* stop) {
  while (buffer_ && state == kListReceiving) {
    const uint8_t* b = buffer_.get() + *pos;
    const size_t available = fill_ - *pos;
    if (available < static_cast<size_t>(kRecordFixedSize)) return kBrowserOk;
    if (Be32(b + 1) == kEndMarkerAddress) {
      // The end marker: five bytes whatever its flags say.
      *pos += kRecordFixedSize;
      parseState = kParseDone;
      state = kListConnected;
      *stop = true;
      Raise(kListComplete, nullptr);
      return kBrowserOk;
    }
    RecordFields fields;
    const int taken = ReadRecord(b, available, true, defaultPort, keyList, popular, popularCount, &fields);
    if (taken == kRecordMalformed) return kBrowserMalformed;
    // *pos still marks the record's start; it is read again from there once more bytes are in.
    if (taken == kRecordIncomplete) return kBrowserOk;
    *pos += static_cast<size_t>(taken);
    // *pos has already moved on. The added event may disconnect, and the loop condition then ends
    // the parsing.
    if (AddServer(this, fields) == nullptr) return kBrowserMemory;
  }
  *stop = true;
  return kBrowserOk;
}

// Takes the messages that lie whole in the buffer. The length counts the 3 header bytes, so 9
// means 6 bytes of content.
int ServerList::HandleMessages() {
  size_t pos = 0;
  while (buffer_ && state == kListConnected && fill_ - pos >= static_cast<size_t>(kMessageHeaderSize)) {
    const uint8_t* b = buffer_.get() + pos;
    const size_t length = Be16(b);
    // Shorter than its own header it could never be taken; longer than the buffer never held.
    if (length < static_cast<size_t>(kMessageHeaderSize) || length > static_cast<size_t>(kListBufferSize)) {
      return EndConnection(kBrowserMalformed);
    }
    if (fill_ - pos < length) break;
    if (b[2] == kMessageKeepAlive) {
      if (!SendAll(b, length)) {
        // Answered again after the next read.
        Compact(pos);
        return kBrowserConnection;
      }
    } else {
      const int error = HandleMessage(b, length);
      if (error != kBrowserOk) return EndConnection(error);
    }
    // After a disconnect in HandleMessage the loop ends on the missing buffer and Compact does
    // nothing.
    pos += length;
  }
  Compact(pos);
  return kBrowserOk;
}

int ServerList::HandleMessage(const uint8_t* message, size_t length) {
  // The message is copied out: an event may end the connection, which frees the buffer.
  const std::vector<uint8_t> copy(message, message + length);
  const uint8_t* body = copy.data() + kMessageHeaderSize;
  const size_t size = length - kMessageHeaderSize;
  switch (copy[2]) {
    case kMessageKeyList: {
      size_t pos = 0;
      return ParseKeyList(body, size, &pos, true);
    }
    case kMessagePushedRecord: {
      if (size < static_cast<size_t>(kRecordFixedSize)) return kBrowserMalformed;
      RecordFields fields;
      const int taken = ReadRecord(body, size, false, defaultPort, keyList, popular, popularCount, &fields);
      if (taken <= 0) return kBrowserMalformed;  // the record runs past its message
      ServerRecord* server = Find(fields.address, fields.port);
      if (server == nullptr) {
        server = AddServer(this, fields);
        if (server == nullptr) return kBrowserMemory;
      } else if (!Store(fields, server)) {
        return kBrowserMemory;
      }
      // A server new to the list thus raises two events, added and then updated.
      Raise(kListUpdated, server);
      return kBrowserOk;
    }
    case kMessageDelete: {
      if (size < 6) return kBrowserMalformed;
      if (ServerRecord* server = Find(Be32(body), Be16(body + 4))) Delete(server);
      return kBrowserOk;
    }
    default:
      // An unknown type is not an error: the caller skips it by its length.
      return kBrowserOk;
  }
}

}  // namespace query

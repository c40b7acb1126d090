// The query and reporting engine.
#include "net/query/query_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "net/query/query_random.h"
#include "net/query/query_sockets.h"
#include "platform/os/os_clock.h"

namespace query {
namespace {

// Answers queries about a running game server and reports that server to a master server. Init
// opens a socket and SetUp fills the state and resolves the master; after that Think, called
// regularly, sends heartbeats and keep-alives and passes each received datagram to HandlePacket,
// which picks a handler by its first bytes. The handlers build their answers in a ReplyBuffer from
// the owner's callbacks and send them through Reply, which holds each source address to a rate.
// Shutdown sends a last heartbeat and releases the state. A null state stands for one shared
// default state in most public calls.
constexpr uint8_t kMagic0 = 0xFE;
constexpr uint8_t kMagic1 = 0xFD;
constexpr int kBinaryHeader = 7;  // magic, type, instance key

enum PacketType : uint8_t {
  kQuery = 0,
  kChallenge = 1,
  kEcho = 2,
  kHeartbeat = 3,
  kAddError = 4,
  kEchoReply = 5,
  kClientMessage = 6,
  kClientMessageAck = 7,
  kKeepAlive = 8,
};

constexpr int kMaxChallengeBytes = 65;  // the text and its terminating 0
constexpr int kMaxEchoBytes = 32;
constexpr uint64_t kChallengeResendMs = 10000;
constexpr uint64_t kHeartbeatMs = 60000;
constexpr uint64_t kKeepAliveMs = 20000;
constexpr uint64_t kStateChangedMinMs = 10000;
constexpr int kMaxChallengeResends = 4;
constexpr uint8_t kNatMagic[6] = {0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2};
// Six magic bytes and a four-byte cookie.
constexpr int kNatMessageBytes = 10;
constexpr uint16_t kPortRange = 100;

// The position in this table is the key id used on the wire: 1 is "hostname" and 21 is "player_".
// The query engine names its basic values from the same table, so an entry inserted in the middle
// would shift the meaning of those after it.
constexpr const char* kStandardNames[] = {
    "",          "hostname",   "gamename",      "gamever",     "hostport",  "mapname",
    "gametype",  "gamevariant", "numplayers",   "numteams",    "maxplayers", "gamemode",
    "teamplay",  "fraglimit",  "teamfraglimit", "timeelapsed", "timelimit", "roundtime",
    "roundelapsed", "password", "groupid",      "player_",     "score_",    "skill_",
    "ping_",     "team_",      "deaths_",       "pid_",        "team_t",    "score_t",
};
constexpr int kStandardNameCount = static_cast<int>(sizeof kStandardNames / sizeof kStandardNames[0]);

QueryReportState g_defaultState;

// Dividing the frequency first gives the ticks in a millisecond, and avoids multiplying a large
// tick count by 1000.
uint64_t MonotonicMs() { return os::MonotonicTicks() / (os::kMonotonicFrequency / 1000); }

uint64_t Now(const QueryReportState* s) { return s->clockMs ? s->clockMs() : MonotonicMs(); }

// This machine's interface addresses, taken once: IPv4 and up, loopback only when there is
// nothing else.
const std::vector<uint32_t>& MachineAddresses() {
  static const std::vector<uint32_t> addresses = [] {
    std::vector<uint32_t> all = net::InterfaceAddresses();
    std::vector<uint32_t> outside;
    for (uint32_t a : all) {
      if (!net::IsLoopback(a)) outside.push_back(a);
    }
    std::vector<uint32_t> chosen = outside.empty() ? all : outside;
    if (chosen.size() > static_cast<size_t>(kMaxLocalAddresses)) chosen.resize(kMaxLocalAddresses);
    return chosen;
  }();
  return addresses;
}

void CopyText(char* out, size_t size, const char* text) {
  std::snprintf(out, size, "%s", text != nullptr ? text : "");
}

// Raw bytes into a reply: all of them or none.
bool AddBytes(ReplyBuffer* b, const void* bytes, int n) {
  // Raw bytes stop one short of the end because the last byte is kept as a terminating 0. Refusing
  // a partial copy keeps a two-byte count or a four-byte key from being split.
  if (n < 0 || b->length + n > kReplyBufferSize - 1) return false;
  if (n == 0) return true;
  std::memcpy(b->data + b->length, bytes, static_cast<size_t>(n));
  b->length += n;
  b->data[kReplyBufferSize - 1] = 0;
  return true;
}

// Outgoing packets carry no magic: one type byte and four key bytes, the 5 bytes that the query
// engine skips as its reply header.
void AddHeader(ReplyBuffer* b, uint8_t type, const QueryReportState* s) {
  AddBytes(b, &type, 1);
  AddBytes(b, s->instanceKey, 4);
}

// A value written by a callback; an empty text where the callback wrote nothing.
template <class Call>
void AddValue(ReplyBuffer* b, Call&& call) {
  // Values are found by their position, so a callback that writes nothing must still leave an
  // empty text; without it the later values would move up to the wrong keys. The unchanged length
  // shows that nothing was written.
  const int before = b->length;
  call(b);
  if (b->length == before) QueryReport::BufferAdd(b, "");
}

// The value a callback writes, as text (for the backslash form).
template <class Call>
std::string_view ValueText(ReplyBuffer* scratch, Call&& call) {
  // The scratch buffer is reset for each value. The returned view points into it, so it has to be
  // copied before the next call.
  scratch->length = 0;
  scratch->data[0] = 0;
  call(scratch);
  if (scratch->length == 0) return {};
  return std::string_view(scratch->data, strnlen(scratch->data, static_cast<size_t>(scratch->length)));
}

void ServerValue(const QueryReportState* s, int key, ReplyBuffer* b) {
  // Ids outside the name table (254) reach no callback: their value is empty.
  if (s->serverKey != nullptr && key >= 0 && key < kKeyNameCount) s->serverKey(key, b, s->userData);
}

void MemberValue(const QueryReportState* s, int section, int key, int index, ReplyBuffer* b) {
  if (key < 0 || key >= kKeyNameCount) return;
  if (section == kSectionPlayers && s->playerKey != nullptr) s->playerKey(key, index, b, s->userData);
  if (section == kSectionTeams && s->teamKey != nullptr) s->teamKey(key, index, b, s->userData);
}

int MemberCount(const QueryReportState* s, int section) {
  if (s->count == nullptr) return 0;
  const int n = s->count(section, s->userData);
  // The count goes out in two bytes, so it is held to 0 .. 65535; a negative answer counts as
  // none.
  return std::clamp(n, 0, 0xFFFF);
}

void SectionKeys(const QueryReportState* s, int section, KeyBuffer* keys) {
  keys->count = 0;
  if (s->keyList != nullptr) s->keyList(section, keys, s->userData);
  // The callback gets the whole struct and may set the count itself, so the count is brought back
  // into the array's range.
  keys->count = std::clamp(keys->count, 0, kMaxRequestKeys);
}

// One section of a binary reply or heartbeat. `keys` null asks for every key of the section.
void AddSection(const QueryReportState* s, ReplyBuffer* b, int section, const uint8_t* keys, int keyCount) {
  KeyBuffer all;
  // There are two layouts. With a key list from the packet the section holds bare values, since
  // the asker knows what it asked for; with `keys` null the names are included, and the list comes
  // from the owner's callback.
  const bool every = keys == nullptr;
  if (every) {
    SectionKeys(s, section, &all);
    keys = all.keys;
    keyCount = all.count;
  }
  if (section == kSectionServer) {
    for (int i = 0; i < keyCount; ++i) {
      if (every) QueryReport::BufferAdd(b, QueryReport::KeyName(keys[i]));
      AddValue(b, [&](ReplyBuffer* out) { ServerValue(s, keys[i], out); });
    }
    // The empty name ends the server's pairs; ParseBinary in the query engine stops at it.
    if (every) AddBytes(b, "", 1);
    return;
  }
  const int members = MemberCount(s, section);
  // The high byte goes first: 300 members are sent as 1 and 44.
  const uint8_t count[2] = {static_cast<uint8_t>(members >> 8), static_cast<uint8_t>(members)};
  if (!AddBytes(b, count, 2)) return;
  if (every) {
    for (int i = 0; i < keyCount; ++i) QueryReport::BufferAdd(b, QueryReport::KeyName(keys[i]));
    AddBytes(b, "", 1);
  }
  // Once the buffer is full the remaining members are skipped, which also spares their callbacks.
  // The count already written is not corrected, so a reader must expect fewer values than it
  // promises.
  for (int m = 0; m < members && b->length < kReplyBufferSize - 1; ++m) {
    for (int i = 0; i < keyCount; ++i) {
      AddValue(b, [&](ReplyBuffer* out) { MemberValue(s, section, keys[i], m, out); });
    }
  }
}

void SendTo(QueryReportState* s, const ReplyBuffer& b, net::Endpoint to) {
  if (s->socket == net::kNoSocket || s->sockets == nullptr) return;
  s->sockets->SendTo(s->socket, {reinterpret_cast<const uint8_t*>(b.data), static_cast<size_t>(b.length)}, to);
}

// A reply to whoever sent a packet, within that source's share.
void Reply(QueryReportState* s, const ReplyBuffer& b, net::Endpoint to) {
  // The share is counted by address without the port, so several sockets on one machine draw on
  // the same one. A refused reply is dropped and counted, not kept for later.
  if (!s->limiter.Allow(to.address, Now(s))) {
    ++s->repliesLimited;
    return;
  }
  ++s->repliesSent;
  SendTo(s, b, to);
}

// The stateChange values come from the callers: 0 for the regular report, 1 from StateChanged, 2
// from Shutdown and 3 while the master's challenge is awaited. Anything but 0 is also written into
// the packet.
void SendHeartbeat(QueryReportState* s, int stateChange) {
  if (!s->haveMaster || s->socket == net::kNoSocket) return;
  ReplyBuffer b;
  AddHeader(&b, kHeartbeat, s);
  char text[32];
  for (size_t i = 0; i < s->localAddresses.size(); ++i) {
    std::snprintf(text, sizeof text, "localip%d", static_cast<int>(i));
    QueryReport::BufferAdd(&b, text);
    QueryReport::BufferAdd(&b, net::FormatAddress(s->localAddresses[i]).c_str());
  }
  QueryReport::BufferAdd(&b, "localport");
  QueryReport::BufferAddInt(&b, s->queryPort);
  QueryReport::BufferAdd(&b, "natneg");
  QueryReport::BufferAdd(&b, s->natNegotiate ? "1" : "0");
  if (stateChange != 0) {
    QueryReport::BufferAdd(&b, "statechanged");
    QueryReport::BufferAddInt(&b, stateChange);
  }
  QueryReport::BufferAdd(&b, "gamename");
  QueryReport::BufferAdd(&b, s->gameName);
  // A last heartbeat carries no game data, so the pairs are closed here with an empty name.
  // Otherwise the server section carries on the same list of pairs and closes it itself.
  if (stateChange == 2) {
    AddBytes(&b, "", 1);
  } else {
    for (int section = kSectionServer; section <= kSectionTeams; ++section) AddSection(s, &b, section, nullptr, 0);
  }
  SendTo(s, b, s->master);
  ++s->heartbeatsSent;
  s->lastHeartbeatMs = Now(s);
  // A heartbeat also restarts the keep-alive interval.
  s->lastKeepAliveMs = s->lastHeartbeatMs;
  s->heartbeatSent = true;
}

void SendKeepAlive(QueryReportState* s) {
  if (!s->haveMaster) return;
  ReplyBuffer b;
  AddHeader(&b, kKeepAlive, s);
  SendTo(s, b, s->master);
  s->lastKeepAliveMs = Now(s);
}

void HandleQuery(QueryReportState* s, const uint8_t* data, int length, net::Endpoint from) {
  ReplyBuffer b;
  AddHeader(&b, kQuery, s);
  int pos = 0;
  for (int section = kSectionServer; section <= kSectionTeams && pos < length; ++section) {
    // Each section starts with a count: 0 skips it without a trace in the reply, 255 asks for all
    // of it, and anything else is followed by that many ids. The bytes 2, 1, 3, 0, 0 ask for the
    // values of hostname and gamever and nothing about players or teams.
    const int count = data[pos++];
    if (count == 0) continue;
    if (count == 255) {
      AddSection(s, &b, section, nullptr, 0);
      continue;
    }
    // A list that runs past the end of the packet is taken as far as it goes, and ends the
    // request.
    const int available = std::min(count, length - pos);
    AddSection(s, &b, section, data + pos, available);
    pos += available;
    if (available < count) break;
  }
  Reply(s, b, from);
}

void HandleChallenge(QueryReportState* s, const uint8_t* data, int length, net::Endpoint from) {
  // The challenge must arrive with its terminating 0, which is checked and then left out of the
  // answer.
  if (length < 1 || length > kMaxChallengeBytes || data[length - 1] != 0) return;
  const std::string response = QueryReport::ChallengeResponse(data, length - 1, s->secretKey);
  ReplyBuffer b;
  AddHeader(&b, kChallenge, s);
  QueryReport::BufferAdd(&b, response.c_str());
  Reply(s, b, from);
}

// The key sits behind two magic bytes and the type. HandleBinary has checked the header's length
// before this is called.
bool OwnKey(const QueryReportState* s, const uint8_t* packet) { return std::memcmp(packet + 3, s->instanceKey, 4) == 0; }

void HandleClientMessage(QueryReportState* s, const uint8_t* data, int length, net::Endpoint from) {
  ReplyBuffer b;
  AddHeader(&b, kClientMessageAck, s);
  AddBytes(&b, data, 4);
  // The acknowledgement goes out before the check for repeats. A sender whose acknowledgement was
  // lost sends the message again and must be answered again, though the message is delivered once.
  Reply(s, b, from);
  for (const auto& key : s->clientKeys) {
    if (std::memcmp(key, data, 4) == 0) return;  // delivered before
  }
  // The ring remembers the latest keys and overwrites the oldest, so a repeat is recognised only
  // while its key is still in it.
  s->clientKeyIndex = (s->clientKeyIndex + 1) % kClientMessageRing;
  std::memcpy(s->clientKeys[s->clientKeyIndex], data, 4);
  const uint8_t* message = data + 4;
  const int messageLength = length - 4;
  if (messageLength >= kNatMessageBytes && std::memcmp(message, kNatMagic, sizeof kNatMagic) == 0) {
    // The cookie is big-endian: the bytes 0, 0, 1, 2 make 258.
    const uint32_t cookie = (uint32_t{message[6]} << 24) | (uint32_t{message[7]} << 16) |
                            (uint32_t{message[8]} << 8) | uint32_t{message[9]};
    if (s->publicAddress != nullptr) s->publicAddress(cookie, s->userData);
    return;
  }
  if (s->clientMessage != nullptr) s->clientMessage(message, messageLength, s->userData);
}

void HandleBinary(QueryReportState* s, const uint8_t* packet, int length, net::Endpoint from) {
  if (length < kBinaryHeader) return;
  if (s->challengeState > 0) s->challengeState = 0;
  const uint8_t* data = packet + kBinaryHeader;
  const int dataLength = length - kBinaryHeader;
  switch (packet[2]) {
    case kQuery:
      HandleQuery(s, data, dataLength, from);
      break;
    case kChallenge:
      HandleChallenge(s, data, dataLength, from);
      break;
    case kEcho: {
      ReplyBuffer b;
      AddHeader(&b, kEchoReply, s);
      // At most 32 bytes are echoed; the rest of a longer packet is ignored.
      AddBytes(&b, data, std::min(dataLength, kMaxEchoBytes));
      Reply(s, b, from);
      break;
    }
    case kAddError:
      if (OwnKey(s, packet) && dataLength >= 2) {
        // A negative value fails the "greater than 0" tests, so the challenge resends stop, while
        // the regular heartbeats in Think go on.
        s->challengeState = -1;
        // The text after the code ends at its 0 or at the end of the packet, whose receive
        // buffer always has a 0 after the data.
        std::string text(reinterpret_cast<const char*>(data + 1),
                         strnlen(reinterpret_cast<const char*>(data + 1), static_cast<size_t>(dataLength - 1)));
        if (s->addError != nullptr) s->addError(static_cast<int8_t>(data[0]), text.c_str(), s->userData);
      }
      break;
    case kClientMessage:
      if (OwnKey(s, packet) && dataLength >= 4) HandleClientMessage(s, data, dataLength, from);
      break;
    default:
      break;
  }
}

void AddText(ReplyBuffer* b, std::string_view text) {
  // Text without a terminator, for the backslash form; cut at the room left.
  const int room = kReplyBufferSize - 1 - b->length;
  const int n = std::min(static_cast<int>(text.size()), std::max(room, 0));
  if (n <= 0) return;  // an empty text may have no storage at all
  std::memcpy(b->data + b->length, text.data(), static_cast<size_t>(n));
  b->length += n;
}

std::string_view BackslashName(int key) {
  const char* name = QueryReport::KeyName(key);
  // An empty name would look like the end of the list to a reader such as ParseText, so a key
  // without a name is sent as "unknown".
  return name[0] != 0 ? std::string_view(name) : std::string_view("unknown");
}

void BuildBackslash(const QueryReportState* s, ReplyBuffer* b) {
  ReplyBuffer scratch;
  // One backslash opens the reply and each name and value is followed by another, so the closing
  // "final" can be added directly.
  AddText(b, "\\");
  KeyBuffer keys;
  SectionKeys(s, kSectionServer, &keys);
  for (int i = 0; i < keys.count; ++i) {
    AddText(b, BackslashName(keys.keys[i]));
    AddText(b, "\\");
    AddText(b, ValueText(&scratch, [&](ReplyBuffer* out) { ServerValue(s, keys.keys[i], out); }));
    AddText(b, "\\");
  }
  for (int section = kSectionPlayers; section <= kSectionTeams; ++section) {
    SectionKeys(s, section, &keys);
    const int members = MemberCount(s, section);
    for (int m = 0; m < members && b->length < kReplyBufferSize - 1; ++m) {
      for (int i = 0; i < keys.count; ++i) {
        char name[64];
        const std::string_view base = BackslashName(keys.keys[i]);
        // Member keys carry their index, as in "player_0", because this form has no counts or
        // sections.
        std::snprintf(name, sizeof name, "%.*s%d", static_cast<int>(base.size()), base.data(), m);
        AddText(b, name);
        AddText(b, "\\");
        AddText(b, ValueText(&scratch, [&](ReplyBuffer* out) { MemberValue(s, section, keys.keys[i], m, out); }));
        AddText(b, "\\");
      }
    }
  }
  AddText(b, "final\\\\queryid\\1.1");
}

bool ParseMasterText(const std::string& text, std::string* host, uint16_t* port) {
  *port = kMasterPort;
  *host = text;
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return !host->empty();
  *host = text.substr(0, colon);
  const std::string digits = text.substr(colon + 1);
  // Digits alone are accepted, which rules out signs and spaces, and five of them cannot overflow
  // a long. A port such as 70000 passes here and is refused by the range check below.
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  const long value = std::strtol(digits.c_str(), nullptr, 10);
  if (value < 1 || value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return !host->empty();
}

int SetUp(QueryReportState** stateOut, net::SocketHandle socket, uint16_t port, bool owned, const char* gameName,
          const char* secretKey, bool isPublic, bool natNegotiate, ServerKeyCallback serverKey,
          PlayerKeyCallback playerKey, TeamKeyCallback teamKey, KeyListCallback keyList, CountCallback count,
          AddErrorCallback addError, void* userData, const QueryEnvironment& env, net::Sockets& sockets) {
  QueryReportState* s = nullptr;
  // Without a place to return a state the shared default one is reset and used. Otherwise the
  // caller gets a new heap state, which stays valid until it is passed to Shutdown.
  if (stateOut == nullptr) {
    s = &g_defaultState;
    *s = QueryReportState();
  } else {
    s = new QueryReportState();
    s->onHeap = true;
  }
  s->sockets = &sockets;
  s->clockMs = env.clockMs;
  s->socket = socket;
  s->queryPort = port;
  s->socketOwned = owned;
  CopyText(s->gameName, sizeof s->gameName, gameName);
  CopyText(s->secretKey, sizeof s->secretKey, secretKey);
  Random::Seed(static_cast<uint32_t>(Now(s)));
  // The remainder lies in 0 .. 254, so no byte of the instance key is ever 255.
  for (uint8_t& b : s->instanceKey) b = static_cast<uint8_t>(Random::Next() % 255);
  s->serverKey = serverKey;
  s->playerKey = playerKey;
  s->teamKey = teamKey;
  s->keyList = keyList;
  s->count = count;
  s->addError = addError;
  s->userData = userData;
  // The value 1 means that the master's challenge is awaited; Think counts it up with each resend.
  s->challengeState = 1;
  s->isPublic = isPublic;
  s->natNegotiate = natNegotiate;
  std::memset(s->clientKeys, 0xFF, sizeof s->clientKeys);
  s->clientKeyIndex = 0;
  s->localAddresses = env.localAddresses.empty() ? MachineAddresses() : env.localAddresses;
  if (s->localAddresses.size() > static_cast<size_t>(kMaxLocalAddresses)) s->localAddresses.resize(kMaxLocalAddresses);
  if (stateOut != nullptr) *stateOut = s;
  if (isPublic) {
    int error = 0;
    // A false result with no error means that no master is configured. The start then succeeds,
    // and queries are answered without any reports being sent.
    s->haveMaster = QueryReport::ResolveMaster(env, s->gameName, &s->master, &error, &s->namesResolved);
    if (error != 0) {
      // A failed start leaves nothing behind: the socket closed (when owned) and the state
      // released, as if Init had not been called.
      s->isPublic = false;
      // Shutdown deletes a heap state, so the caller's pointer is cleared first and cannot be left
      // dangling.
      if (stateOut != nullptr) *stateOut = nullptr;
      QueryReport::Shutdown(s);
      return error;
    }
  }
  return kErrorNone;
}

}  // namespace

// Each source address has its own bucket of tokens and a reply costs one. One pass looks for the
// address and, in case it is missing, for the slot to take over: an unused one if there is any,
// else the one used longest ago.
bool ReplyLimiter::Allow(uint32_t address, uint64_t nowMs) {
  Source* found = nullptr;
  Source* oldest = &sources[0];
  for (Source& src : sources) {
    if (src.used && src.address == address) {
      found = &src;
      break;
    }
    if (!src.used) {
      if (oldest->used) oldest = &src;
    } else if (oldest->used && src.lastUse < oldest->lastUse) {
      oldest = &src;
    }
  }
  if (found == nullptr) {
    found = oldest;
    *found = Source();
    found->used = true;
    found->address = address;
    found->tokens = kBurst;
    found->lastMs = nowMs;
  }
  // A running number orders the slots, so that several uses within the same millisecond can still
  // be told apart.
  found->lastUse = ++uses;
  // Refilling only when time has moved forward keeps the unsigned difference from wrapping. Half a
  // second adds half of kRate, up to kBurst, and fractions are kept so that short intervals add
  // up.
  if (nowMs > found->lastMs) {
    found->tokens = std::min(kBurst, found->tokens + static_cast<double>(nowMs - found->lastMs) * kRate / 1000.0);
    found->lastMs = nowMs;
  }
  if (found->tokens < 1.0) return false;
  found->tokens -= 1.0;
  return true;
}

const char* QueryReport::KeyName(int keyId) {
  // An unknown id gives an empty text, not null, so callers can test the first character directly.
  if (keyId < 0 || keyId >= kStandardNameCount) return "";
  return kStandardNames[keyId];
}

QueryReportState* QueryReport::DefaultState() { return &g_defaultState; }

void QueryReport::BufferAdd(ReplyBuffer* buffer, const char* text) {
  if (text == nullptr) text = "";
  // Unlike AddBytes this cuts a text that does not fit. The copy includes the terminating 0, so
  // "abc" takes 4 bytes, and a text cut at the end of the buffer gets its 0 from the last line.
  const int room = kReplyBufferSize - buffer->length;
  if (room <= 0) return;
  const int n = std::min(static_cast<int>(std::strlen(text)) + 1, room);
  std::memcpy(buffer->data + buffer->length, text, static_cast<size_t>(n));
  buffer->length += n;
  buffer->data[kReplyBufferSize - 1] = 0;
}

void QueryReport::BufferAddInt(ReplyBuffer* buffer, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  BufferAdd(buffer, text);
}

void QueryReport::KeyBufferAdd(KeyBuffer* list, int keyId) {
  // Ids outside 1 .. 254 and ids beyond the list's room are dropped without notice.
  if (keyId < 1 || keyId > 254 || list->count < 0 || list->count >= kMaxRequestKeys) return;
  list->keys[list->count++] = static_cast<uint8_t>(keyId);
}

int QueryReport::InitSocket(net::Sockets& sockets, const char* address, uint16_t* port, net::SocketHandle* out) {
  *out = net::kNoSocket;
  net::SocketHandle socket = net::kNoSocket;
  if (sockets.OpenUdp(&socket) != net::SocketError::Ok) return kErrorSocket;
  uint32_t bindAddress = net::kAnyAddress;
  if (address != nullptr && address[0] != 0 && !net::ParseAddress(address, &bindAddress)) {
    sockets.Close(socket);
    return kErrorBind;
  }
  // A socket bound to the loopback address would not hear other machines, so it is bound to all
  // interfaces instead.
  if (bindAddress == net::kLoopbackAddress) bindAddress = net::kAnyAddress;
  // With port 0 the system chooses a free port, which is read back because the heartbeat has to
  // report it.
  if (*port == 0) {
    net::Endpoint local;
    if (sockets.Bind(socket, {bindAddress, 0}) != net::SocketError::Ok ||
        sockets.LocalAddress(socket, &local) != net::SocketError::Ok) {
      sockets.Close(socket);
      return kErrorBind;
    }
    *port = local.port;
    *out = socket;
    return kErrorNone;
  }
  // From a base port of 5000 the ports 5000 to 5099 are tried and the first free one is returned
  // through `port`. The 32-bit counter can pass 65535 without wrapping to 0, so a base of 65500
  // ends after 36 tries.
  for (uint32_t p = *port; p < uint32_t{*port} + kPortRange && p <= 0xFFFF; ++p) {
    if (sockets.Bind(socket, {bindAddress, static_cast<uint16_t>(p)}) == net::SocketError::Ok) {
      *port = static_cast<uint16_t>(p);
      *out = socket;
      return kErrorNone;
    }
  }
  sockets.Close(socket);
  return kErrorBind;
}

bool QueryReport::ResolveMaster(const QueryEnvironment& env, const char* gameName, net::Endpoint* master, int* error,
                                uint64_t* resolutions) {
  *error = kErrorNone;
  std::string host;
  uint16_t port = kMasterPort;
  // An explicitly set master comes first. Without one the host name is built from the game name
  // and the service domain, so each game can have its own master host.
  if (!env.masterServer.empty()) {
    if (!ParseMasterText(env.masterServer, &host, &port)) {
      *error = kErrorMasterName;
      return false;
    }
  } else if (!env.serviceDomain.empty()) {
    host = std::string(gameName != nullptr ? gameName : "") + ".master." + env.serviceDomain;
  } else {
    return false;  // no master configured: report to nobody
  }
  uint32_t address = 0;
  if (host == "255.255.255.255") {
    address = net::kBroadcastAddress;
  } else if (!net::ParseAddress(host, &address)) {
    // Literal addresses skip the lookup, so this counts only names that really had to be resolved.
    if (resolutions != nullptr) ++*resolutions;
    const bool ok = env.resolve ? env.resolve(host.c_str(), &address) : net::ResolveName(host.c_str(), &address);
    if (!ok) {
      *error = kErrorMasterName;
      return false;
    }
  }
  *master = {address, port};
  return true;
}

// Encrypts the challenge with a stream cipher in the manner of RC4, keyed by the secret, and
// returns the result as base64 text. The sender can compute the same text if it holds the same
// secret.
std::string QueryReport::ChallengeResponse(const uint8_t* challenge, int length, const char* secretKey) {
  uint8_t text[kMaxChallengeBytes];
  length = std::clamp(length, 0, kMaxChallengeBytes);
  std::memcpy(text, challenge, static_cast<size_t>(length));
  const size_t keyLength = secretKey != nullptr ? std::strlen(secretKey) : 0;
  uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
  // Without a key the table keeps its starting order; the test also keeps the remainder below from
  // dividing by 0.
  if (keyLength > 0) {
    uint8_t j = 0;
    size_t k = 0;
    for (int i = 0; i < 256; ++i) {
      j = static_cast<uint8_t>(j + s[i] + static_cast<uint8_t>(secretKey[k]));
      k = (k + 1) % keyLength;
      std::swap(s[i], s[j]);
    }
  }
  uint8_t i = 0;
  uint8_t j = 0;
  for (int n = 0; n < length; ++n) {
    // The plain byte drives the index.
    i = static_cast<uint8_t>(text[n] + i + 1);
    // The index above was advanced by the plain byte, which plain RC4 does not do, so it must be
    // read before the XOR overwrites it. The additions wrap at 256 by design, since they index a
    // table of 256 entries.
    j = static_cast<uint8_t>(j + s[i]);
    std::swap(s[i], s[j]);
    text[n] = static_cast<uint8_t>(text[n] ^ s[static_cast<uint8_t>(s[i] + s[j])]);
  }
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (int n = 0; n < length; n += 3) {
    const uint32_t a = text[n];
    // Missing bytes of the last group count as 0 and no "=" signs are written: the single byte 1
    // becomes "AQAA", and 4 bytes give 8 characters.
    const uint32_t b = n + 1 < length ? text[n + 1] : 0;
    const uint32_t c = n + 2 < length ? text[n + 2] : 0;
    const uint32_t group = (a << 16) | (b << 8) | c;
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += kAlphabet[(group >> 6) & 63];
    out += kAlphabet[group & 63];
  }
  return out;
}

int QueryReport::Init(QueryReportState** stateOut, const char* address, uint16_t basePort, const char* gameName,
                      const char* secretKey, bool isPublic, bool natNegotiate, ServerKeyCallback serverKey,
                      PlayerKeyCallback playerKey, TeamKeyCallback teamKey, KeyListCallback keyList,
                      CountCallback count, AddErrorCallback addError, void* userData,
                      const QueryEnvironment& environment) {
  net::Sockets& sockets = environment.sockets != nullptr ? *environment.sockets : net::SystemSocketLayer();
  SocketStartup();
  uint16_t port = basePort;
  net::SocketHandle socket = net::kNoSocket;
  const int error = InitSocket(sockets, address, &port, &socket);
  if (error != kErrorNone) return error;
  // The port passed on is the one really bound, which may differ from basePort. The socket is
  // marked as owned, so Shutdown closes it.
  return SetUp(stateOut, socket, port, true, gameName, secretKey, isPublic, natNegotiate, serverKey, playerKey, teamKey,
               keyList, count, addError, userData, environment, sockets);
}

int QueryReport::InitWithSocket(QueryReportState** stateOut, net::SocketHandle socket, uint16_t port,
                                const char* gameName, const char* secretKey, bool isPublic, bool natNegotiate,
                                ServerKeyCallback serverKey, PlayerKeyCallback playerKey, TeamKeyCallback teamKey,
                                KeyListCallback keyList, CountCallback count, AddErrorCallback addError,
                                void* userData, const QueryEnvironment& environment) {
  net::Sockets& sockets = environment.sockets != nullptr ? *environment.sockets : net::SystemSocketLayer();
  // The caller's socket is not owned: Shutdown sends the last heartbeat through it but leaves it
  // open.
  return SetUp(stateOut, socket, port, false, gameName, secretKey, isPublic, natNegotiate, serverKey, playerKey,
               teamKey, keyList, count, addError, userData, environment, sockets);
}

void QueryReport::SetPublicAddressCallback(QueryReportState* state, PublicAddressCallback callback) {
  (state != nullptr ? state : &g_defaultState)->publicAddress = callback;
}

void QueryReport::SetClientMessageCallback(QueryReportState* state, ClientMessageCallback callback) {
  (state != nullptr ? state : &g_defaultState)->clientMessage = callback;
}

void QueryReport::SetNatPacketHandler(QueryReportState* state, NatPacketHandler handler) {
  (state != nullptr ? state : &g_defaultState)->natHandler = handler;
}

void QueryReport::HandlePacket(QueryReportState* s, const uint8_t* data, int length, net::Endpoint from) {
  if (length <= 0) return;
  // The first byte decides: a semicolon goes whole to the NAT handler, a backslash asks for the
  // text form and the two magic bytes start a binary packet. Anything else is dropped without an
  // answer.
  if (data[0] == ';') {
    if (s->natHandler != nullptr) s->natHandler(data, length, from, s->userData);
    return;
  }
  if (data[0] == '\\') {
    ReplyBuffer b;
    BuildBackslash(s, &b);
    Reply(s, b, from);
    return;
  }
  if (length >= 2 && data[0] == kMagic0 && data[1] == kMagic1) HandleBinary(s, data, length, from);
}

void QueryReport::Think(QueryReportState* s) {
  if (s == nullptr) s = &g_defaultState;
  if (s->socket == net::kNoSocket) return;
  if (s->isPublic && s->haveMaster) {
    const uint64_t now = Now(s);
    if (s->challengeState > 0 && (!s->heartbeatSent || now - s->lastHeartbeatMs > kChallengeResendMs)) {
      // The state starts at 1, so heartbeats go out at 1, 2 and 3, a little over 10 seconds apart.
      // The next time the wait is given up with an error; setting 0 lets the regular heartbeats
      // take over.
      if (s->challengeState < kMaxChallengeResends) {
        SendHeartbeat(s, 3);
        ++s->challengeState;
      } else {
        s->challengeState = 0;
        if (s->addError != nullptr) {
          s->addError(kErrorNoChallenge, "No challenge value was received from the master server.", s->userData);
        }
      }
    } else if (!s->heartbeatSent || now - s->lastHeartbeatMs > kHeartbeatMs) {
      SendHeartbeat(s, 0);
    }
    if (now - s->lastKeepAliveMs > kKeepAliveMs) SendKeepAlive(s);
  }
  // The cap on datagrams keeps a steady stream of packets from holding the caller; what is left
  // waits for the next call.
  for (int n = 0; n < kMaxDatagramsPerThink && SocketReadable(*s->sockets, s->socket); ++n) {
    size_t received = 0;
    net::Endpoint from;
    const net::SocketError error = s->sockets->RecvFrom(
        s->socket, {s->receive, static_cast<size_t>(kReceiveBufferSize - 1)}, &received, &from);
    if (error == net::SocketError::MessageTooBig) continue;  // longer than any query: dropped
    if (error != net::SocketError::Ok) break;
    s->receive[received] = 0;
    HandlePacket(s, s->receive, static_cast<int>(received), from);
  }
}

void QueryReport::StateChanged(QueryReportState* s) {
  if (s == nullptr) s = &g_defaultState;
  if (!s->isPublic || !s->haveMaster) return;
  // A change within 10 seconds of the last heartbeat sends nothing and is not remembered. The next
  // regular heartbeat carries the current values anyway.
  if (s->heartbeatSent && Now(s) - s->lastHeartbeatMs < kStateChangedMinMs) return;
  SendHeartbeat(s, 1);
}

void QueryReport::Shutdown(QueryReportState* s) {
  if (s == nullptr) s = &g_defaultState;
  // The last heartbeat needs the socket, so it goes out before the socket is closed.
  if (s->isPublic) SendHeartbeat(s, 2);
  if (s->socketOwned && s->socket != net::kNoSocket && s->sockets != nullptr) {
    s->sockets->Close(s->socket);
    SocketCleanup();
  }
  s->socket = net::kNoSocket;
  // A heap state is gone after this call, so its pointer must not be used again; the default state
  // is reset and can be set up anew.
  if (s->onHeap) {
    delete s;
  } else {
    *s = QueryReportState();
  }
}

int QueryReport::BuildBackslashReply(QueryReportState* s, uint8_t* out, int size) {
  ReplyBuffer b;
  BuildBackslash(s, &b);
  // The reply is cut to the caller's size and the number of bytes is returned. Nothing is sent and
  // the rate limiter is not asked.
  const int n = std::min(b.length, size);
  std::memcpy(out, b.data, static_cast<size_t>(std::max(n, 0)));
  return n;
}

int QueryReport::BuildStatusReply(QueryReportState* s, uint8_t* out, int size) {
  ReplyBuffer b;
  AddHeader(&b, kQuery, s);
  // This is the answer that a query with 255 for all three sections would get, header included.
  for (int section = kSectionServer; section <= kSectionTeams; ++section) AddSection(s, &b, section, nullptr, 0);
  const int n = std::min(b.length, size);
  std::memcpy(out, b.data, static_cast<size_t>(std::max(n, 0)));
  return n;
}

}  // namespace query

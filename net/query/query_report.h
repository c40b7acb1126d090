// Query and reporting: a hosting game announces itself to a master server with heartbeats
// and answers queries for its keys (server, players, teams) from the master and from game
// browsers, all over one UDP socket. The values come from callbacks the game registers; this
// code owns only the wire forms: the binary one (packets starting 0xFE 0xFD) and the older
// backslash one. The master server is configuration: without one nothing is sent anywhere
// except replies to the queries that reach the socket.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/net/net_layer.h"

namespace query {

inline constexpr int kReplyBufferSize = 2048;
inline constexpr int kMaxRequestKeys = 254;
inline constexpr int kKeyNameCount = 254;  // key ids 0..253 have a name slot
inline constexpr uint16_t kMasterPort = 27900;
inline constexpr int kMaxLocalAddresses = 5;
inline constexpr int kClientMessageRing = 10;
inline constexpr int kReceiveBufferSize = 256;  // 255 bytes and a 0 after them
inline constexpr int kMaxDatagramsPerThink = 64;

// Standard key ids.
enum KeyId : int {
  kKeyHostName = 1,
  kKeyGameName = 2,
  kKeyGameVersion = 3,
  kKeyHostPort = 4,
  kKeyMapName = 5,
  kKeyNumPlayers = 8,
  kKeyMaxPlayers = 10,
  kKeyGameMode = 11,
  kKeyPassword = 19,
  kKeyPlayerName = 21,
};

// The sections of a query, a reply and a heartbeat.
enum KeySection : int { kSectionServer = 0, kSectionPlayers = 1, kSectionTeams = 2 };

// Error numbers, returned by Init or given to the add-error callback.
enum QueryError : int {
  kErrorNone = 0,
  kErrorSocket = 1,
  kErrorBind = 2,
  kErrorMasterName = 3,
  kErrorNoChallenge = 5,
};

// Values a callback writes: texts with their terminating 0, at most the room left; the last
// byte always stays 0. `length` counts every byte written, terminators included.
struct ReplyBuffer {
  char data[kReplyBufferSize];
  int length = 0;
};

struct KeyBuffer {
  int count = 0;
  uint8_t keys[kMaxRequestKeys];
};

using ServerKeyCallback = void (*)(int keyId, ReplyBuffer* out, void* user);
using PlayerKeyCallback = void (*)(int keyId, int index, ReplyBuffer* out, void* user);
using TeamKeyCallback = void (*)(int keyId, int index, ReplyBuffer* out, void* user);
using KeyListCallback = void (*)(int section, KeyBuffer* out, void* user);
using CountCallback = int (*)(int section, void* user);
using AddErrorCallback = void (*)(int error, const char* message, void* user);
// A NAT-negotiation request with its cookie.
using PublicAddressCallback = void (*)(uint32_t cookie, void* user);
using ClientMessageCallback = void (*)(const uint8_t* data, int length, void* user);
// A packet starting with ';', whole.
using NatPacketHandler = void (*)(const uint8_t* data, int length, net::Endpoint from, void* user);

// What the engine runs on: the socket layer, the clock, name resolution and the master
// server's configuration. Defaults: the system's sockets and monotonic clock, no master.
struct QueryEnvironment {
  net::Sockets* sockets = nullptr;              // null: the system's
  std::function<uint64_t()> clockMs;            // empty: the monotonic clock in ms
  std::function<bool(const char*, uint32_t*)> resolve;  // empty: the socket layer's
  // "MASTERSERVER": an address or name, optionally ":port" (27900 by default).
  std::string masterServer;
  // "SERVICEDOMAIN": with no master server, the master is "<game>.master.<domain>".
  std::string serviceDomain;
  // This machine's addresses for the heartbeat; empty: the interfaces', taken once.
  std::vector<uint32_t> localAddresses;
};

// Token bucket per source address: replies at most kRate a second after a burst of kBurst.
struct ReplyLimiter {
  static constexpr int kSources = 64;
  static constexpr double kRate = 10.0;
  static constexpr double kBurst = 20.0;
  struct Source {
    uint32_t address = 0;
    double tokens = 0.0;
    uint64_t lastMs = 0;
    uint64_t lastUse = 0;  // order of use, to forget the oldest
    bool used = false;
  };
  Source sources[kSources];
  uint64_t uses = 0;
  // True when a reply to `address` may go out now (and takes its token).
  bool Allow(uint32_t address, uint64_t nowMs);
};

struct QueryReportState {
  net::SocketHandle socket = net::kNoSocket;
  char gameName[64] = {};
  char secretKey[64] = {};
  uint8_t instanceKey[4] = {};
  ServerKeyCallback serverKey = nullptr;
  PlayerKeyCallback playerKey = nullptr;
  TeamKeyCallback teamKey = nullptr;
  KeyListCallback keyList = nullptr;
  CountCallback count = nullptr;
  AddErrorCallback addError = nullptr;
  PublicAddressCallback publicAddress = nullptr;
  ClientMessageCallback clientMessage = nullptr;
  void* userData = nullptr;
  uint64_t lastHeartbeatMs = 0;
  uint64_t lastKeepAliveMs = 0;
  bool heartbeatSent = false;  // times of 0 are valid readings of an injected clock
  int challengeState = 0;      // 1.. waiting (counting resends), 0 answered, -1 refused
  bool isPublic = false;
  uint16_t queryPort = 0;
  bool socketOwned = false;
  bool natNegotiate = false;
  bool haveMaster = false;
  net::Endpoint master;
  NatPacketHandler natHandler = nullptr;
  uint8_t clientKeys[kClientMessageRing][4];
  int clientKeyIndex = 0;
  bool onHeap = false;

  // Per state, so that two states never share their received bytes.
  uint8_t receive[kReceiveBufferSize] = {};
  net::Sockets* sockets = nullptr;
  std::function<uint64_t()> clockMs;
  std::vector<uint32_t> localAddresses;
  ReplyLimiter limiter;
  // Counts for tests and traces.
  uint64_t heartbeatsSent = 0;
  uint64_t repliesSent = 0;
  uint64_t repliesLimited = 0;
  uint64_t namesResolved = 0;
};

class QueryReport {
 public:
  // A UDP socket bound to the first free port of port .. port + 99 on `address` (null,
  // empty or 127.0.0.1: every interface), or where the system chooses when *port is 0.
  // 0, or kErrorSocket / kErrorBind. *port gets the bound port.
  static int InitSocket(net::Sockets& sockets, const char* address, uint16_t* port, net::SocketHandle* out);

  // Opens the socket and fills a state: the static default one when `stateOut` is null,
  // else a new one on the heap whose address goes to *stateOut (freed by Shutdown). A public
  // state reports to the configured master; without one configured it reports nowhere.
  // 0, or kErrorSocket, kErrorBind, kErrorMasterName.
  static int Init(QueryReportState** stateOut, const char* address, uint16_t basePort, const char* gameName,
                  const char* secretKey, bool isPublic, bool natNegotiate, ServerKeyCallback serverKey,
                  PlayerKeyCallback playerKey, TeamKeyCallback teamKey, KeyListCallback keyList,
                  CountCallback count, AddErrorCallback addError, void* userData,
                  const QueryEnvironment& environment = {});
  // The same on a socket the caller owns (and closes).
  static int InitWithSocket(QueryReportState** stateOut, net::SocketHandle socket, uint16_t port,
                            const char* gameName, const char* secretKey, bool isPublic, bool natNegotiate,
                            ServerKeyCallback serverKey, PlayerKeyCallback playerKey, TeamKeyCallback teamKey,
                            KeyListCallback keyList, CountCallback count, AddErrorCallback addError,
                            void* userData, const QueryEnvironment& environment = {});

  // Once a frame: heartbeats and keep-alives when due, then the datagrams waiting (at most
  // kMaxDatagramsPerThink).
  static void Think(QueryReportState* state);
  // The session changed: a heartbeat when public and 10 s or more since the last one.
  static void StateChanged(QueryReportState* state);
  // A last heartbeat when public; closes an owned socket; frees a heap state.
  static void Shutdown(QueryReportState* state);

  static void SetPublicAddressCallback(QueryReportState* state, PublicAddressCallback callback);
  static void SetClientMessageCallback(QueryReportState* state, ClientMessageCallback callback);
  static void SetNatPacketHandler(QueryReportState* state, NatPacketHandler handler);

  static void BufferAdd(ReplyBuffer* buffer, const char* text);
  static void BufferAddInt(ReplyBuffer* buffer, int value);
  // Ids 1..254, at most kMaxRequestKeys of them.
  static void KeyBufferAdd(KeyBuffer* list, int keyId);

  // A key's name: "" for ids without one (and outside 0..253).
  static const char* KeyName(int keyId);
  // The state Init uses when given none.
  static QueryReportState* DefaultState();

  // The master server from its configuration: false with neither value set (no master);
  // else *error is 0 with the endpoint filled, or kErrorMasterName.
  static bool ResolveMaster(const QueryEnvironment& environment, const char* gameName, net::Endpoint* master,
                            int* error, uint64_t* resolutions);

  // The challenge response: the text encrypted with the key by the keyed byte stream, in
  // the standard Base64 alphabet without padding.
  static std::string ChallengeResponse(const uint8_t* challenge, int length, const char* secretKey);

  // One datagram as Think hands it over (exposed for the fuzz target).
  static void HandlePacket(QueryReportState* state, const uint8_t* data, int length, net::Endpoint from);
  // Builds the backslash reply or the heartbeat into `out` (exposed for tests and benchmarks).
  static int BuildBackslashReply(QueryReportState* state, uint8_t* out, int size);
  static int BuildStatusReply(QueryReportState* state, uint8_t* out, int size);
};

}  // namespace query

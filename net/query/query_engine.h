// The browser's query engine: asks listed servers for their keys over one UDP socket, at
// most a set number at a time, measures each round trip and gives up on a server after
// 2.5 s. Queued servers are chained through their own next links, in flight or waiting.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/net/net_layer.h"

namespace query {

struct ServerRecord;
class QueryEngine;

inline constexpr int kQueryVersionBinary = 1;
inline constexpr int kMaxBasicKeys = 20;
inline constexpr uint32_t kQueryTimeoutMs = 2500;
inline constexpr int kQueryReceiveSize = 2100;  // 2099 bytes and a 0 after them
// Datagrams read in one step, so that a flood cannot hold a frame.
inline constexpr int kMaxRepliesPerStep = 256;

enum QueryEngineEvent : int { kEngineSucceeded = 0, kEngineFailed = 1, kEngineIdle = 2 };

using QueryEngineCallback = void (*)(QueryEngine* engine, int event, ServerRecord* server, void* user);

struct ServerQueue {
  ServerRecord* first = nullptr;
  ServerRecord* last = nullptr;
  int count = 0;
};

class QueryEngine {
 public:
  // The socket layer and the clock (milliseconds; empty: the monotonic clock).
  QueryEngine(net::Sockets& sockets, std::function<uint64_t()> clockMs, int queryVersion, int limit,
              QueryEngineCallback callback, void* user);
  ~QueryEngine();
  QueryEngine(const QueryEngine&) = delete;
  QueryEngine& operator=(const QueryEngine&) = delete;

  // Asks `server` for its keys (basic or full): sent at once while fewer than the limit are
  // out, else queued, first when `front`. A server already queued is taken out first.
  void Queue(ServerRecord* server, bool full, bool front);
  // Once a frame while queries are out: replies, time-outs, waiting servers, idle event.
  void Think();
  // Takes the server out of whichever queue holds it.
  void Remove(ServerRecord* server);
  // Empties both queues (the servers keep their keys; their pending bits are cleared).
  void Halt();

  void ClearBasicKeys() { basicKeyCount_ = 0; }
  // Ids past the 20th are ignored.
  void AddBasicKey(uint8_t keyId);
  int BasicKeyCount() const { return basicKeyCount_; }

  // The reply of the in-flight server that `from` answers for (exposed for the fuzz target).
  void HandleReply(uint8_t* data, int length, net::Endpoint from);
  // The destination of a query to `server`.
  net::Endpoint Destination(const ServerRecord* server) const;

  int InFlight() const { return inFlight_.count; }
  int Waiting() const { return waiting_.count; }
  int Limit() const { return limit_; }
  int Version() const { return version_; }
  net::SocketHandle Socket() const { return socket_; }
  // This machine's public address as the list server sees it (host order; 0 unknown).
  uint32_t publicAddress = 0;

 private:
  uint32_t Now() const;
  void Send(ServerRecord* server);
  void Complete(ServerRecord* server);
  void ParseBinary(ServerRecord* server, const uint8_t* data, int length);
  bool ParseText(ServerRecord* server, const char* data, int length);
  bool BehindSameAddress(const ServerRecord* server) const;
  void Raise(int event, ServerRecord* server);

  net::Sockets& sockets_;
  std::function<uint64_t()> clock_;
  int version_;
  int limit_;
  ServerQueue inFlight_;
  ServerQueue waiting_;
  net::SocketHandle socket_ = net::kNoSocket;
  uint8_t basicKeys_[kMaxBasicKeys] = {};
  int basicKeyCount_ = 0;
  QueryEngineCallback callback_;
  void* user_;
  uint8_t receive_[kQueryReceiveSize] = {};
};

}  // namespace query

// The project's list-server stand-in for tests: the stream a list server sends (its plain
// header, then the enciphered prelude, key list, popular values, server records, end marker
// and messages), and a TCP endpoint on 127.0.0.1 that a test starts itself, points the
// game's list-server setting at and stops at its end. Every wait is bounded in time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "net/query/list_stream_writer.h"
#include "platform/net/net_layer.h"

namespace query_test {

using ListedServer = query::ListedServer;
using ListStream = query::ListStreamWriter;

// What the stand-in read of a list request.
struct ListRequest {
  std::vector<uint8_t> bytes;  // the whole packet
  uint16_t length = 0;
  uint8_t head[3] = {};  // bytes 2-4
  uint32_t creationWord = 0;
  std::string queryFor, queryFrom;
  uint8_t challenge[8] = {};
  std::string filter, fields;
  uint32_t options = 0;
  bool valid = false;
  static ListRequest Parse(const std::vector<uint8_t>& packet);
};

class ListStandIn {
 public:
  explicit ListStandIn(net::Sockets& sockets);
  ~ListStandIn() { Stop(); }
  ListStandIn(const ListStandIn&) = delete;
  ListStandIn& operator=(const ListStandIn&) = delete;

  // Listens on 127.0.0.1 at `port` (0: a free one). False when it cannot.
  bool Start(uint16_t port = 0);
  void Stop();
  // "127.0.0.1:<port>", the list-server setting that points at this stand-in.
  std::string Setting() const;

  // Takes the next connection and its request (waiting at most `waitMs`); false when none
  // came. `pump` runs between waits (the game's step, when it shares the thread).
  bool AwaitRequest(int waitMs, ListRequest* request, const std::function<void()>& pump = {});
  // The whole list: header, prelude, key list, popular values, the servers, end marker;
  // sent in pieces of `chunk` bytes (0: at once).
  void ServeList(uint32_t publicAddress, uint16_t defaultPort, const std::vector<std::pair<uint8_t, std::string>>& keys,
                 const std::vector<std::string>& popular, const std::vector<ListedServer>& servers, size_t chunk = 0);
  // The header and a prelude announcing an error text.
  void ServeError(const std::string& text);
  // A message after the list (enciphered).
  void SendMessage(uint8_t type, const std::vector<uint8_t>& body);
  // Reads a server-information request (waiting at most `waitMs`) and answers it with a
  // pushed record of that server carrying `keys` as its rules. False when no request came.
  bool AnswerServerInfo(const std::vector<std::pair<std::string, std::string>>& keys, int waitMs,
                        const std::function<void()>& pump = {});
  // The server the last information request asked for.
  net::Endpoint LastInfoRequest() const { return lastInfo_; }
  // The next `count` bytes the game sent on the connection (waiting at most `waitMs`).
  std::vector<uint8_t> Read(size_t count, int waitMs, const std::function<void()>& pump = {});
  // Closes the game's connection.
  void Drop();
  // The secret key the stream's cipher is keyed with (the game's own unless a test changes it).
  std::string secretKey;
  // The stream of the current connection, for messages a test builds itself.
  ListStream& Stream() { return stream_; }

 private:
  void SendBytes(const std::vector<uint8_t>& bytes, size_t chunk);
  std::vector<uint8_t> Begin(const ListRequest& request);

  net::Sockets& sockets_;
  net::SocketHandle listen_ = net::kNoSocket;
  net::SocketHandle client_ = net::kNoSocket;
  uint16_t port_ = 0;
  ListStream stream_;
  ListRequest request_;
  std::vector<uint8_t> pending_;
  net::Endpoint lastInfo_;
};

}  // namespace query_test

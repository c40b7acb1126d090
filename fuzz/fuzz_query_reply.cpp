// Arbitrary datagrams as a queried server's reply (binary basic and full, text basic and
// full) and as an answer to the LAN probe: no read past the datagram, every record and
// pooled text freed afterwards.
#include <cstdint>
#include <cstring>
#include <vector>

#include "net/query/server_browser.h"
#include "net/query/string_pool.h"

namespace {

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

void Check(query::ServerBrowser*, int event, query::ServerRecord* server, void*) {
  Require(event >= 0 && event <= 5);
  if (server == nullptr) return;
  // Reading every key the engine can store touches the stored texts.
  volatile size_t total = std::strlen(server->GetStringValue("hostname", "")) +
                          std::strlen(server->GetStringValue("player_0", "")) + std::strlen(server->GetAddress());
  (void)total;
  Require(server->GetIntValue("numplayers", 0) >= -2147483647 - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static net::MemorySockets sockets;
  if (size < 1 || size > 2100) return 0;
  const int mode = data[0] % 5;
  const std::vector<uint8_t> datagram(data + 1, data + size);
  uint64_t now = 10000;
  query::BrowserEnvironment env;
  env.sockets = &sockets;
  env.clockMs = [&now] { return now; };
  env.broadcastAddress = "127.0.0.1";
  const int version = mode < 2 ? 1 : 0;
  query::ServerBrowser* browser =
      query::ServerBrowser::New("game", "game", "key", 0, 10, version, Check, nullptr, env);
  if (browser == nullptr) return 0;
  for (uint8_t id : {1, 4, 5, 8, 10, 11, 19, 0, 200, 253}) browser->Engine().AddBasicKey(id);
  const net::Endpoint server{0x7F000002, 30028};
  if (mode < 4) {
    Require(browser->AuxUpdate("127.0.0.2", server.port, false, true, mode % 2 == 1) == 0);
    sockets.TakeSent(browser->Engine().Socket());
    // Twice: a text reply may come in parts.
    for (int i = 0; i < 2; ++i) {
      sockets.PutDatagram(browser->Engine().Socket(), server, datagram);
      now += 5;
      browser->Think();
    }
  } else if (datagram.size() < 500) {
    Require(browser->LanUpdate(true, 30028, 30030) == 0);
    sockets.PutDatagram(browser->List().socket, server, datagram);
    Require(browser->Think() == 0);
    Require(browser->Count() <= 1);
  }
  for (int i = 0; i < browser->Count(); ++i) {
    const query::ServerRecord* s = browser->GetServer(i);
    Require((s->state & query::kServerPending) == 0 || browser->Engine().InFlight() > 0);
  }
  sockets.TakeSent(browser->Engine().Socket());
  query::ServerBrowser::Free(browser);
  Require(query::StringPool::Count() == 0);
  return 0;
}

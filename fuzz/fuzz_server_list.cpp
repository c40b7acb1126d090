// Arbitrary bytes as a list server's stream, in pieces: while the list arrives and after it
// (the messages), deciphered or taken plain (so that every parse state is reached). No read
// past the buffer, every record and pooled text freed afterwards.
#include <cstdint>
#include <cstring>
#include <vector>

#include "net/query/server_browser.h"
#include "net/query/string_pool.h"

namespace {

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

void Check(query::ServerBrowser* browser, int event, query::ServerRecord* server, void*) {
  Require(event >= 0 && event <= 5);
  Require(std::strlen(browser->ListError()) <= 255);
  if (server == nullptr) return;
  volatile size_t total = std::strlen(server->GetStringValue("hostname", "")) + std::strlen(server->GetAddress());
  (void)total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static net::MemorySockets sockets;
  if (size < 2 || size > 20000) return 0;
  const uint8_t mode = data[0];
  const size_t piece = 1 + data[1] % 64 * (mode & 0x04 ? 64 : 1);
  const bool plain = (mode & 0x01) != 0;
  const bool messages = (mode & 0x02) != 0;
  const bool disconnectOnComplete = (mode & 0x08) != 0;
  data += 2;
  size -= 2;
  uint64_t now = 10000;
  query::BrowserEnvironment env;
  env.sockets = &sockets;
  env.clockMs = [&now] { return now; };
  env.listServer = "127.0.0.1:28910";
  query::ServerBrowser* browser = query::ServerBrowser::New("game", "game", "key", 0, 10, 1, Check, nullptr, env);
  if (browser == nullptr) return 0;
  static const uint8_t kKeys[] = {1, 4, 5, 8, 10, 11, 19};
  Require(browser->Update(true, disconnectOnComplete, kKeys, 7, "", messages ? static_cast<uint32_t>(query::kRequestNoServerList) : 0u) == 0);
  query::ServerList& list = browser->List();
  sockets.TakeSent(list.socket);
  if (messages) {
    // A plain header without a challenge and a prelude: the list is connected, messages
    // follow.
    list.plainStreamForTest = true;
    const uint8_t opening[] = {0xED, 0x00, 0xEA, 0x7F, 0x00, 0x00, 0x01, 0x75, 0x4D};
    Require(list.Feed(opening, sizeof opening) == 0);
    Require(list.state == query::kListConnected);
  }
  list.plainStreamForTest = plain;
  for (size_t at = 0; at < size && list.socket != net::kNoSocket; at += piece) {
    const size_t n = size - at < piece ? size - at : piece;
    list.Feed(data + at, n);
    now += 5;
    browser->Think();
  }
  if (list.socket != net::kNoSocket) sockets.TakeSent(list.socket);
  sockets.TakeSent(browser->Engine().Socket());
  query::ServerBrowser::Free(browser);
  Require(query::StringPool::Count() == 0);
  return 0;
}

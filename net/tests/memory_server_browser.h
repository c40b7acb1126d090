// NetComm's server browser on in-memory sockets for tests of what the front end shows of it:
// entries go into the browser's list as a list server or a query answer leaves them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "net/netcomm.h"
#include "net/netcomm_memory_link.h"
#include "net/query/server_browser.h"
#include "net/query/server_record.h"
#include "platform/net/net_layer.h"

struct MemoryServerBrowser {
  net::MemorySockets sockets;
  query::BrowserEnvironment environment;
  MemoryNetwork network;
  uint64_t now = 50000;

  // NetComm entered with its browser on these sockets and clock; false without a browser.
  bool Start() {
    environment.sockets = &sockets;
    environment.clockMs = [this] { return now; };
    environment.resolve = [](const char*, uint32_t*) { return false; };
    environment.broadcastAddress = "127.0.0.1";
    NetComm& net = GetNetComm();
    net.SetBrowserEnvironmentForTest(&environment);
    net.UseLink(network.MakeLink());
    net.Enter();
    return net.GetServerBrowser() != nullptr;
  }
  // A server at that address with its keys, answered after `ping` ms; false when the list
  // did not take it.
  static bool Add(uint32_t address, const std::vector<std::pair<std::string, std::string>>& keys, uint32_t ping) {
    query::ServerRecord* r = query::ServerRecord::New(address, 30028, 0x11);
    for (const auto& [k, v] : keys) r->AddKeyValue(k.c_str(), v.c_str());
    r->state = query::kServerFullKeys;
    r->time = ping;
    return GetNetComm().GetServerBrowser()->List().Add(r) == 0;
  }
};

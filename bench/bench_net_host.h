// A host NetComm with clients on in-memory links, for the network benchmarks: the host on
// node 0 (player 0), each client a bare link on nodes 1..n bound, ready and driving a
// networked car in its slot.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "net/netcomm.h"
#include "net/netcomm_link.h"
#include "net/netcomm_memory_link.h"
#include "net/transport/start_params.h"
#include "race/event_record.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

struct BenchNetHost {
  explicit BenchNetHost(int clientCount) {
    host.UseLink(network.MakeLink());
    host.Enter();
    network.SetConnectionState(0, NetLink::kStateHosting);
    host.SetSessionMode(NetComm::kModeHost);
    host.SetPlayerForTest(0, 0, 0, NetComm::kPlayerReady, "host");
    for (int i = 1; i <= clientCount; ++i) {
      clients.push_back(network.MakeLink());
      clients.back()->Start(StartParams(), nullptr);
      host.SetPlayerForTest(i, i, i, NetComm::kPlayerBound | NetComm::kPlayerReady, "client");
      GetDynMan().GetSlotById(i)->GetVehicle().SetControlMode(kModeNetworked, 0);
    }
  }

  // Client i (1..n) sends a record to the host.
  void SendFromClient(int i, const EventRecord& r) {
    clients[static_cast<size_t>(i - 1)]->SendMessage(r.Bytes(), static_cast<size_t>(r.WireLength()), 0, false);
  }

  // The clients' inboxes are drained so they do not grow.
  void DrainClients() {
    uint8_t buffer[256];
    for (auto& c : clients) {
      size_t length = sizeof buffer;
      uint32_t from = 0;
      while (c->ReceiveMessage(buffer, &length, &from) == 0) length = sizeof buffer;
    }
  }

  MemoryNetwork network;
  NetComm host;
  std::vector<std::unique_ptr<NetLink>> clients;
};

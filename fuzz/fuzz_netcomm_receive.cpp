// Fuzzes NetComm's receive step: arbitrary messages, as the library delivers them, reach a host
// and a client over in-memory links and go through the gate, the session clock, the
// dispatcher and the host's relay; the first race event queue is then processed by the race
// event dispatcher. The joining messages (server OK request and verify, boot, database step,
// vehicle claims and their answers) and the session flow's (next session, next track, the
// file check and its reports) take their handlers here too; a client that a boot sent out of
// the session is put back in, so later messages still reach it. Nothing may read past a
// message or crash.
//
// A third peer hosts as a dedicated server: its chat lines go through the server's vote
// commands (DedicatedServerWindow::HandleChatCommand) before the dispatcher shows them.
//
// Input: a sequence of chunks [route byte][length byte][length bytes]. Route bit 0 picks the
// client (else the host); bit 3 the dedicated server instead of either; bit 1 hands the
// message to the client as from the host's node; bit 2 ends the frame after this message.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "net/dedicated/dedicated_server_window.h"
#include "net/dedicated/game_server_world.h"
#include "net/netcomm.h"
#include "net/netcomm_link.h"
#include "net/netcomm_memory_link.h"
#include "net/transport/start_params.h"
#include "race/event_queue.h"
#include "race/event_record.h"

namespace {

struct Session {
  MemoryNetwork network;
  NetComm host;
  NetComm client;
  std::unique_ptr<NetLink> stranger;
  NetComm dedicated;
  GameServerWorld world;
  DedicatedServerWindow window;

  Session() {
    host.UseLink(network.MakeLink());    // node 0
    client.UseLink(network.MakeLink());  // node 1
    stranger = network.MakeLink();       // node 2
    dedicated.UseLink(network.MakeLink());  // node 3
    host.Enter();
    dedicated.Enter();
    client.Enter();
    stranger->Start(StartParams(), nullptr);
    network.SetConnectionState(0, NetLink::kStateHosting);
    network.SetConnectionState(1, NetLink::kStateConnected);
    network.SetConnectionState(2, NetLink::kStateConnected);
    network.SetConnectionState(3, NetLink::kStateHosting);
    dedicated.SetSessionMode(NetComm::kModeDedicatedHost);
    window.UseWorld(&world);
    window.ResetServer();
    window.SetServerState(DedicatedServerWindow::kStateRunning);
    dedicated.SetChatCommandHandler(
        [this](const char* text, int32_t node) { return window.HandleChatCommand(text, node); });
    host.SetSessionMode(NetComm::kModeHost);
    client.SetSessionMode(NetComm::kModeClient);
    const uint32_t ready = NetComm::kPlayerBound | NetComm::kPlayerReady;
    for (NetComm* p : {&host, &client, &dedicated}) {
      p->SetPlayerForTest(0, 0, 0, NetComm::kPlayerReady, "host");
      p->SetPlayerForTest(1, 1, 1, ready, "client");
      p->SetPlayerForTest(2, 2, 2, ready, "stranger");
    }
    host.SetNoticeWait([](int) {});
    dedicated.SetNoticeWait([](int) {});
    client.SetNoticeWait([](int) {});
  }

  void Frame() {
    host.ReceiveMessages();
    GetFirstRaceEventQueue().ProcessAll();
    client.ReceiveMessages();
    GetFirstRaceEventQueue().ProcessAll();
    dedicated.ReceiveMessages();
    GetFirstRaceEventQueue().ProcessAll();
    // No operator's view: the chat list's updates are dropped.
    window.ApplyUpdates();
    network.ClearSent();
    if (client.GetMode() == NetComm::kModeNone) {
      network.SetConnectionState(1, NetLink::kStateConnected);
      client.SetSessionMode(NetComm::kModeClient);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Session* session = new Session();
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t route = data[at];
    const size_t length = data[at + 1];
    at += 2;
    const size_t n = length <= size - at ? length : size - at;
    const uint8_t* bytes = data + at;
    at += n;
    if ((route & 2) != 0) {
      EventRecord r;
      std::memcpy(r.Bytes(), bytes, n < static_cast<size_t>(EventRecord::kLinkOffset) ? n : EventRecord::kLinkOffset);
      session->client.HandReceivedRecords({r});
    } else {
      const uint32_t to = (route & 8) != 0 ? 3u : (route & 1) != 0 ? 1u : 0u;
      session->stranger->SendMessage(bytes, n, to, false);
    }
    if ((route & 4) != 0) session->Frame();
  }
  session->Frame();
  return 0;
}

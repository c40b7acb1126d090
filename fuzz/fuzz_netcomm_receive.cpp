// Fuzzes NetComm's receive step: arbitrary messages, as the library delivers them, reach a host
// and a client over in-memory links and go through the gate, the session clock, the
// dispatcher and the host's relay; the first race event queue is then processed by the race
// event dispatcher. The joining messages (server OK request and verify, boot, database step,
// vehicle claims and their answers) and the session flow's (next session, next track, the
// file check and its reports) take their handlers here too; a client that a boot sent out of
// the session is put back in, so later messages still reach it. Nothing may read past a
// message or crash.
//
// Input: a sequence of chunks [route byte][length byte][length bytes]. Route bit 0 picks the
// client (else the host); bit 1 hands the message to the client as from the host's node;
// bit 2 ends the frame after this message.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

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

  Session() {
    host.UseLink(network.MakeLink());    // node 0
    client.UseLink(network.MakeLink());  // node 1
    stranger = network.MakeLink();       // node 2
    host.Enter();
    client.Enter();
    stranger->Start(StartParams(), nullptr);
    network.SetConnectionState(0, NetLink::kStateHosting);
    network.SetConnectionState(1, NetLink::kStateConnected);
    network.SetConnectionState(2, NetLink::kStateConnected);
    host.SetSessionMode(NetComm::kModeHost);
    client.SetSessionMode(NetComm::kModeClient);
    const uint32_t ready = NetComm::kPlayerBound | NetComm::kPlayerReady;
    for (NetComm* p : {&host, &client}) {
      p->SetPlayerForTest(0, 0, 0, NetComm::kPlayerReady, "host");
      p->SetPlayerForTest(1, 1, 1, ready, "client");
      p->SetPlayerForTest(2, 2, 2, ready, "stranger");
    }
    host.SetNoticeWait([](int) {});
    client.SetNoticeWait([](int) {});
  }

  void Frame() {
    host.ReceiveMessages();
    GetFirstRaceEventQueue().ProcessAll();
    client.ReceiveMessages();
    GetFirstRaceEventQueue().ProcessAll();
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
      session->stranger->SendMessage(bytes, n, (route & 1) != 0 ? 1u : 0u, false);
    }
    if ((route & 4) != 0) session->Frame();
  }
  session->Frame();
  return 0;
}

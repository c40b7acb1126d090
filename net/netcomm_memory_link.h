// MemoryNetwork: joins several NetComm objects in one process through in-memory links.
// Messages arrive in order after an optional delay on the network's own clock, some may be
// lost, and the sink's network-thread calls are made from a second thread as the real
// library makes them. Nothing here touches a socket.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "net/netcomm_link.h"
#include "net/transport/control_payloads.h"

// A link alone, for tests and fuzzers: it starts, sends nothing anywhere, receives nothing,
// and answers the join result, the connection state and the session description from its
// public values.
class FixedNetLink final : public NetLink {
 public:
  int joinResult = 0;
  int state = kStateNone;
  uint32_t nodeId = 1;
  bool hasDesc = false;
  SessionDesc desc;

  bool Start(const StartParams&, TransportEventSink*) override { return true; }
  void Stop() override {}
  int GetConnectionState() override { return state; }
  uint32_t GetLocalNodeId() override { return nodeId; }
  void SetSessionFlag(uint8_t) override {}
  uint8_t GetSessionFlag() override { return 1; }
  int SetBundleSize(size_t) override { return 1024; }
  int LeaveSession() override { return 1; }
  bool RemoveNode(uint32_t) override { return true; }
  uint32_t GetNodePing(uint32_t) override { return 0; }
  int SendMessage(const void*, size_t, uint32_t, bool) override { return 0; }
  int ReceiveMessage(void*, size_t*, uint32_t*) override { return 11; }
  int GetJoinResult() override { return joinResult; }
  bool GetSessionDesc(SessionDesc* out) override {
    if (!hasDesc || out == nullptr) return false;
    *out = desc;
    return true;
  }
};

class MemoryNetwork {
 public:
  MemoryNetwork();
  ~MemoryNetwork();
  MemoryNetwork(const MemoryNetwork&) = delete;
  MemoryNetwork& operator=(const MemoryNetwork&) = delete;

  // A link for one NetComm; the links take node ids 0, 1, 2... in the order they are made.
  std::unique_ptr<NetLink> MakeLink();

  // Seconds between a send and the message's arrival.
  void SetDelay(double seconds);
  // Every nth message is lost (0: none).
  void SetLossEvery(int n);
  // The next Start of any link fails.
  void SetStartFails(bool fails);
  // The network's clock (seconds), which the delay is counted on.
  void SetTime(double seconds);
  // The connection state a node's library reports (0 none after Start).
  void SetConnectionState(uint32_t node, int state);
  // Every started node loses its connection (state 0).
  void Cut();
  void SetPing(uint32_t node, uint32_t ms);
  uint8_t GetSessionFlag(uint32_t node) const;
  size_t GetBundleSize(uint32_t node) const;
  // The nodes removed through RemoveNode, in order.
  std::vector<uint32_t> GetRemovedNodes() const;
  bool IsStarted(uint32_t node) const;

  // Asks the node's sink `count` times for a time reply (slot 2), from the network's own
  // thread; FinishTimeRequests waits for it and gives the replies it got.
  void StartTimeRequests(uint32_t node, int count);
  std::vector<TimeReply> FinishTimeRequests();

  // ===== What the links sent, flushed and asked =====
  struct SentMessage {
    uint32_t from = 0;
    uint32_t to = 0;  // NetLink::kAllNodes for every node
    int channel = 0;
    bool reliable = false;
    uint32_t value = 0;
    std::vector<uint8_t> bytes;
  };
  // Every message a link accepted since the last ClearSent, in order.
  std::vector<SentMessage> GetSent() const;
  void ClearSent();
  int GetFlushCount(uint32_t node) const;
  int GetTimeSyncRequestCount(uint32_t node) const;
  // ===== End of what the links did =====

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::thread requests_;
  std::vector<TimeReply> replies_;
};

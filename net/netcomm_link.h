// NetLink: the one way NetComm reaches the network library. The real link forwards to the
// transport library's API; MemoryNetwork (net/netcomm_memory_link.h) joins several NetComm
// objects inside one process for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "net/transport/start_params.h"

class TransportEventSink;

class NetLink {
 public:
  // SendMessage's address for every other node of the session.
  static constexpr uint32_t kAllNodes = 0xFFFFFFFFu;
  // The library's connection states NetComm reads.
  static constexpr int kStateNone = 0;
  static constexpr int kStateConnected = 3;
  static constexpr int kStateHosting = 4;

  virtual ~NetLink() = default;

  // Starts the library with the owner's sink (called back: slot 0 here, slot 1 in Stop, the
  // others on the network thread). False when it did not start.
  virtual bool Start(const StartParams& params, TransportEventSink* sink) = 0;
  // Harmless when the link never started.
  virtual void Stop() = 0;
  virtual int GetConnectionState() = 0;
  virtual uint32_t GetLocalNodeId() = 0;
  // 1: new nodes may join; 0: joins are closed.
  virtual void SetSessionFlag(uint8_t flag) = 0;
  virtual uint8_t GetSessionFlag() = 0;
  virtual int SetBundleSize(size_t size) = 0;
  virtual int LeaveSession() = 0;
  virtual bool RemoveNode(uint32_t nodeId) = 0;
  // The round-trip time to a node in milliseconds; 0 when unknown.
  virtual uint32_t GetNodePing(uint32_t nodeId) = 0;
  // 0 when sent (the library's result codes otherwise).
  virtual int SendMessage(const void* bytes, size_t length, uint32_t toNode, bool reliable) = 0;
  // 0 and a message; 11 nothing waiting; 4 the buffer too small (the message gone).
  virtual int ReceiveMessage(void* buffer, size_t* length, uint32_t* senderNodeId) = 0;
};

// The link over the transport library (net/transport/driftwire_api.h).
std::unique_ptr<NetLink> MakeTransportLink();

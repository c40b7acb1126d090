// NetLink: the one way NetComm reaches the network library. The real link forwards to the
// transport library's API; MemoryNetwork (net/netcomm_memory_link.h) joins several NetComm
// objects inside one process for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "net/transport/session_desc.h"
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
  // Whether a node is a member of the session now: a node's message may still be waiting to
  // be read after the library dropped the node. A link that keeps no member list says yes.
  virtual bool IsMember(uint32_t /*nodeId*/) { return true; }
  // 0 when sent (the library's result codes otherwise).
  virtual int SendMessage(const void* bytes, size_t length, uint32_t toNode, bool reliable) = 0;
  // 0 and a message; 11 nothing waiting; 4 the buffer too small (the message gone).
  virtual int ReceiveMessage(void* buffer, size_t* length, uint32_t* senderNodeId) = 0;

  // ===== Message delivery and time synchronisation =====
  // The host's node id in every session.
  static constexpr uint32_t kHostNode = 0;
  // The packet's value field when a message has no time-to-live.
  static constexpr uint32_t kNoValue = 0xFFFF;
  // A message with the library's delivery channel (0-3), the guarantee flag and the packet's
  // value field; queued into the bundles until the next flush. 0 when sent. By default the
  // plain send (channel and value not carried).
  virtual int SendOnChannel(const void* bytes, size_t length, uint32_t toNode, int channel, bool reliable,
                            uint32_t value) {
    (void)channel;
    (void)value;
    return SendMessage(bytes, length, toNode, reliable);
  }
  // Sends the bundles holding at least `minBytes` (0: all). 0 when done.
  virtual int FlushBundles(int /*minBytes*/) { return 0; }
  // Asks the host for its clock; 0 when the request left.
  virtual int RequestTimeSync() { return 1; }
  // The host's clock as estimated from the last reply (false when none is pending).
  virtual bool TakeTimeSync(float* /*time*/) { return false; }
  // How long a silent node stays a member before the library drops it (ms).
  virtual void SetConnectionTimeoutMs(uint64_t /*milliseconds*/) {}
  // The address a node is reached at ("a.b.c.d:port"), "" when not known.
  virtual std::string GetNodeAddress(uint32_t /*nodeId*/) { return ""; }
  // ===== End of message delivery =====

  // ===== Hosting and joining =====
  // The library's result of the last join ("host:port" and password): 0 while none failed;
  // 2 another program or version, 3 the session full, 4 joins closed, 5 a wrong password.
  static constexpr int kJoinWrongApplication = 2;
  static constexpr int kJoinFull = 3;
  static constexpr int kJoinClosed = 4;
  static constexpr int kJoinBadPassword = 5;
  // 0 when the request left.
  virtual int ConnectTo(const char* /*address*/, const char* /*password*/) { return 1; }
  // The UDP port the session or the join took; 0 when unknown.
  virtual uint16_t GetLocalPort() { return 0; }
  // The last join's result, kept until the next ConnectTo.
  virtual int GetJoinResult() { return 0; }
  // 0 when the session is hosted with the description's name, node limit and user data.
  virtual int HostSession(const StartParams& /*params*/, const SessionDesc& /*desc*/, const char* /*password*/) {
    return 1;
  }
  // The session's description (false when there is none).
  virtual bool GetSessionDesc(SessionDesc* /*desc*/) { return false; }
  // Published to every member while a session runs; 0 when taken.
  virtual int SetSessionDesc(const SessionDesc& /*desc*/) { return 1; }
  // This node's player data, handed to every member's sink (slot 13); 0 when taken.
  virtual int PutSessionRecord(const void* /*data*/, size_t /*length*/) { return 1; }
  // The library's network thread runs again (autohost resumes it before hosting).
  virtual void ResumeNetworkThread() {}
  // ===== End of hosting and joining =====
};

// The link over the transport library (net/transport/driftwire_api.h).
std::unique_ptr<NetLink> MakeTransportLink();

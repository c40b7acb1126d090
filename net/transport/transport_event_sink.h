// The owner's event sink: the operations the transport calls to tell its owner what
// happened, in their slot order. Slots 0 and 1 are called on the owner's thread by the
// library's start and stop; every other slot is called on the network thread, so the owner
// locks whatever it shares with its own thread. Every operation does nothing by default.
#pragma once

#include <cstddef>
#include <cstdint>

struct SessionDesc;
struct TimeReply;

class TransportEventSink {
 public:
  virtual ~TransportEventSink() = default;
  // 0: the transport started.
  virtual void OnStarted() {}
  // 1: the transport is about to stop.
  virtual void OnStopping() {}
  // 2: a time request arrived; fill the reply's extra data and give true to answer it.
  virtual bool OnTimeRequest(TimeReply& /*reply*/) { return false; }
  // 3: a session answered a search: its description, ping (ms) and address text.
  virtual void OnSessionFound(const SessionDesc& /*desc*/, uint32_t /*pingMs*/, const char* /*address*/) {}
  // 4: a join step, with its text ("Added Node" when the host accepted this node).
  virtual void OnJoinStep(const char* /*text*/) {}
  virtual void OnSlot5() {}
  // 6: a ping request arrived ("Ping Request from a.b.c.d").
  virtual void OnPingRequest(const char* /*text*/) {}
  // 7: a session query was answered, with the asker's address text.
  virtual void OnSessionQueryAnswered(const char* /*address*/) {}
  virtual void OnSlot8() {}
  virtual void OnSlot9() {}
  // 10: the host removed a node.
  virtual void OnNodeRemoved(uint32_t /*nodeId*/) {}
  virtual void OnSlot11() {}
  virtual void OnSlot12() {}
  // 13: a member's player data (length 0 for a member removed).
  virtual void OnMemberData(uint32_t /*index*/, uint32_t /*nodeId*/, const uint8_t* /*data*/, size_t /*length*/) {}
  virtual void OnSlot14() {}
};

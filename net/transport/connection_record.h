// The records the transport keeps per peer: a connection (pooled; the connection list only
// points at it) and a session member (owned by the member list) with its link to the
// connection it came over.
#pragma once

#include <cstdint>
#include <vector>

#include "net/transport/control_payloads.h"
#include "net/transport/socket_address.h"

struct Bundle;

struct ConnectionRecord {
  static constexpr int kNoSocket = -1;

  // The peer's address and port, and the second address it is also known by.
  SocketAddress nodeAddress;
  SocketAddress alternativeAddress;
  int tcpSocket = kNoSocket;
  // Network-clock seconds.
  float lastActivity = 0.0f;
  float lastPing = 0.0f;
  uint8_t dropFlag = 0;
  // The bundle collecting this peer's small packets, from the bundles in use; null for none.
  Bundle* bundle = nullptr;
  // Stream bytes received but not yet a whole record, and bytes written but not yet taken by
  // the socket (a non-blocking send may take part of a record).
  std::vector<uint8_t> streamIn;
  std::vector<uint8_t> streamOut;
  // The peer's UDP address is known (its kind 6 arrived, or it is the host we asked).
  bool udpKnown = false;
  // A joiner's connect still under way.
  bool connecting = false;

  // Addresses zero, no socket, times and flag 0, no bundle: the state it goes back to its
  // pool in.
  void Reset() { *this = ConnectionRecord(); }
};

struct SessionMember {
  MemberRecord record;
  // The connection the member is reached over, or null; cleared under the member list's lock
  // before the connection is reset.
  ConnectionRecord* connection = nullptr;
  // Raised by each update of the record, lowered by each send step: while above 0 the
  // record is sent to the other nodes.
  uint32_t changeCount = 0;
};

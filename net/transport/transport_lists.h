// The lists the transport keeps between its game-thread API and its network thread. Packets,
// connection records, descriptions and bundles in them belong to their pools
// (TransportPools); only the session members and the ping entries are owned here.
#pragma once

#include <cstdint>

#include "net/transport/bundles_in_use.h"
#include "net/transport/connection_record.h"
#include "net/transport/delayed_packets.h"
#include "net/transport/locked_list.h"
#include "net/transport/ping_table.h"
#include "net/transport/session_desc.h"

class TransportPools;

struct TransportLists {
  PacketQueue outgoing;
  PacketQueue incoming;
  DelayedPacketList delayedOutgoing;
  DelayedPacketList delayedIncoming;
  // Appended not owned.
  LockedList<ConnectionRecord> connections;
  // Appended owned.
  LockedList<SessionMember> members;
  // Appended not owned; FreeFoundSessions gives them back.
  LockedList<SessionDesc> foundSessions;
  PingTable pings;
  BundlesInUse bundles;

  // The timer step: the delayed incoming packets, then the delayed outgoing ones.
  void ReleaseDelayed(double dt) { ReleaseDelayedPackets(dt, delayedIncoming, incoming, delayedOutgoing, outgoing); }
  // Gives every packet of the outgoing, incoming and both delayed lists back to the packet
  // pool, one list lock at a time. Gives how many went back.
  uint32_t FreeAllPackets(TransportPools& pools);
};

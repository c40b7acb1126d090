// NodeManager: the transport's abstract interface, the operations the library's API calls
// and the network thread runs. SocketTransport implements it over platform/net's sockets.
#pragma once

#include <cstdint>
#include <string>

#include "net/transport/connection_record.h"
#include "net/transport/socket_address.h"

class AddressList;
class Packet;

class NodeManager {
 public:
  virtual ~NodeManager() = default;

  // Sends the packet as one datagram to a node's UDP address; false when the send failed.
  virtual bool SendToNode(const Packet& packet, const SocketAddress& to) = 0;
  // "a.b.c.d" of the address.
  virtual std::string NodeAddressText(const SocketAddress& address) const = 0;
  // The connection whose node address or second address is `address`; null for none.
  virtual ConnectionRecord* FindConnection(const SocketAddress& address) = 0;
  // Runs every 0.333 s on the network thread with the time gathered.
  virtual void PeriodicUpdate(double dt) = 0;
  // The round-trip time (ms) kept for an IPv4 address, and a new sample of it.
  virtual uint32_t GetPingValue(uint32_t address) = 0;
  virtual bool SetPingValue(uint32_t address, uint32_t pingMs) = 0;
  // The ping of session member n (0 when it has none).
  virtual uint32_t GetMemberPing(uint32_t n) = 0;
  // A member record attached to a connection (null for none), and its removal by identifier.
  virtual SessionMember* CreateMember(const MemberRecord& record, ConnectionRecord* connection) = 0;
  virtual bool DeleteMember(uint32_t nodeId) = 0;
  virtual int ReservedQuery() { return 0; }
  virtual void ReservedHook() {}
  // A control packet that came over `connection` (null from a stranger).
  virtual void HandleControlPacket(Packet& packet, ConnectionRecord* connection) = 0;
  // The notification pumps and the connected notification have nothing to do here: the
  // sockets are non-blocking by themselves.
  virtual void PumpMessages() {}
  virtual void PumpPendingMessages() {}
  virtual void OnConnected() {}

  // 0 on success.
  virtual int Start() = 0;
  virtual void Stop() = 0;
  // One pass over the outgoing queue / the sockets; true when more work may wait.
  virtual bool ServiceStep() = 0;
  virtual bool ReceiveStep() = 0;
  virtual Packet* AllocPacket() = 0;
  virtual bool FreePacket(Packet* packet) = 0;
  virtual AddressList* AllocAddressList() = 0;
  virtual bool FreeAddressList(AddressList* list) = 0;
  // 0 on success.
  virtual int CreateSession(const char* name, uint32_t nodeLimit) = 0;
  // "a.b.c.d:port"; 0 when the request went out, 1 otherwise.
  virtual int ConnectTo(const char* address, const char* password) = 0;
  virtual int LeaveSession() = 0;
  // Kind 7 to the node, kind 9 to the others (on a host), and the member record removed.
  virtual bool RemoveNode(uint32_t nodeId) = 0;
  virtual void NodeAdded(const SessionMember& member) = 0;
  // The transport's own lock: held by the network thread while it works on the sockets.
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};

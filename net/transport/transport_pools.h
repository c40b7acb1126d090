// The transport's five object pools and the one ordered pair of locks among them: a packet is
// taken with its destination list (the packet pool's lock, released, then the address-list
// pool's) and given back in the reverse order. No pool operation holds two locks at once.
#pragma once

#include <cstdint>

#include "net/transport/address_list.h"
#include "net/transport/bundles_in_use.h"
#include "net/transport/connection_record.h"
#include "net/transport/locked_list.h"
#include "net/transport/object_pool.h"
#include "net/transport/packet.h"
#include "net/transport/session_desc.h"

class TransportPools {
 public:
  // Objects in the first block and in each further one.
  static constexpr uint32_t kPacketFirstBlock = 16;
  static constexpr uint32_t kPacketNextBlock = 4;
  static constexpr uint32_t kAddressListFirstBlock = 16;
  static constexpr uint32_t kAddressListNextBlock = 4;
  static constexpr uint32_t kSessionDescFirstBlock = 2;
  static constexpr uint32_t kSessionDescNextBlock = 2;
  static constexpr uint32_t kConnectionFirstBlock = 2;
  static constexpr uint32_t kConnectionNextBlock = 2;
  // Made at the first take.
  static constexpr uint32_t kBundleFirstBlock = 2;
  static constexpr uint32_t kBundleNextBlock = 2;

  TransportPools();
  TransportPools(const TransportPools&) = delete;
  TransportPools& operator=(const TransportPools&) = delete;

  // A fresh packet with an empty destination list attached. Null, nothing taken, when either
  // cannot be had.
  Packet* AllocPacket();
  // Gives back the packet's destination list (cleared), then the packet (reset). False when
  // the packet is null or either could not be given back.
  bool FreePacket(Packet* packet);

  // Destination lists alone, cleared when given back.
  AddressList* AllocAddressList() { return addressLists_.Take(); }
  bool FreeAddressList(AddressList* list) { return addressLists_.GiveBack(list); }

  SessionDesc* AllocSessionDesc() { return sessionDescs_.Take(); }
  bool FreeSessionDesc(SessionDesc* desc) { return sessionDescs_.GiveBack(desc); }
  // Gives every found session back to the description pool, leaving the list empty. Gives
  // how many went back.
  uint32_t FreeFoundSessions(LockedList<SessionDesc>& found);

  ConnectionRecord* AllocConnection() { return connections_.Take(); }
  bool FreeConnection(ConnectionRecord* record) { return connections_.GiveBack(record); }

  Bundle* AllocBundle() { return bundles_.Take(); }
  bool FreeBundle(Bundle* bundle) { return bundles_.GiveBack(bundle); }

  ObjectPool<Packet>& Packets() { return packets_; }
  ObjectPool<AddressList>& AddressLists() { return addressLists_; }
  ObjectPool<SessionDesc>& SessionDescs() { return sessionDescs_; }
  ObjectPool<ConnectionRecord>& Connections() { return connections_; }
  ObjectPool<Bundle>& Bundles() { return bundles_; }

 private:
  ObjectPool<Packet> packets_;
  ObjectPool<AddressList> addressLists_;
  ObjectPool<SessionDesc> sessionDescs_;
  ObjectPool<ConnectionRecord> connections_;
  ObjectPool<Bundle> bundles_;
};

// The destinations of one packet: every node, or listed socket addresses and node
// identifiers. Pooled by the transport and attached to a packet while it is in use.
#pragma once

#include <cstdint>
#include <vector>

#include "net/transport/socket_address.h"

class AddressList {
 public:
  // What `GetNodeId` gives outside 0..count-1 (-1 as a 32-bit identifier).
  static constexpr uint32_t kNoNodeId = 0xFFFFFFFFu;

  AddressList() = default;
  AddressList(const AddressList&) = delete;
  AddressList& operator=(const AddressList&) = delete;

  virtual ~AddressList();
  // The flag cleared and both lists emptied.
  virtual void Clear();
  virtual void RemoveNodeId(uint32_t nodeId);
  // 1 when the identifier was already listed (nothing added), 0 when it was added.
  virtual int AddNodeId(uint32_t nodeId);
  // True at once while the all-nodes flag is set.
  virtual bool ContainsNodeId(uint32_t nodeId) const;
  virtual uint32_t GetNodeIdCount() const;
  // Identifier n, or kNoNodeId outside 0..count-1.
  virtual uint32_t GetNodeId(uint32_t n) const;
  virtual uint32_t GetAddressCount() const;
  // The other list's flag, then its addresses and identifiers in order, replacing these.
  virtual void CopyFrom(const AddressList& other);

  // Appends an owned copy of the record.
  void AddAddress(const SocketAddress& address);
  // Removes the first address equal to the record; false when none is.
  bool RemoveAddress(const SocketAddress& address);
  // Address n, or null outside 0..count-1.
  const SocketAddress* GetAddress(uint32_t n) const;

  bool IsAllNodes() const { return allNodes_ != 0; }
  void SetAllNodes(bool allNodes) { allNodes_ = allNodes ? 1 : 0; }

 private:
  uint8_t allNodes_ = 0;
  std::vector<SocketAddress> addresses_;
  std::vector<uint32_t> nodeIds_;
};

// The destination list of a packet.
#include "net/transport/address_list.h"

#include <algorithm>

// Keeps destinations as an all-nodes flag beside two independent lists, one of socket addresses
// and one of node identifiers. Setting the flag leaves the lists alone: membership tests then
// succeed for any identifier, while counts and indexed reads still report only what is listed.
// Identifiers are kept unique on adding; addresses are not.
AddressList::~AddressList() = default;

void AddressList::Clear() {
  allNodes_ = 0;
  addresses_.clear();
  nodeIds_.clear();
}

void AddressList::RemoveNodeId(uint32_t nodeId) {
  nodeIds_.erase(std::remove(nodeIds_.begin(), nodeIds_.end(), nodeId), nodeIds_.end());
}

int AddressList::AddNodeId(uint32_t nodeId) {
  if (std::find(nodeIds_.begin(), nodeIds_.end(), nodeId) != nodeIds_.end()) return 1;
  nodeIds_.push_back(nodeId);
  return 0;
}

bool AddressList::ContainsNodeId(uint32_t nodeId) const {
  if (allNodes_ != 0) return true;
  return std::find(nodeIds_.begin(), nodeIds_.end(), nodeId) != nodeIds_.end();
}

uint32_t AddressList::GetNodeIdCount() const { return static_cast<uint32_t>(nodeIds_.size()); }

uint32_t AddressList::GetNodeId(uint32_t n) const { return n < nodeIds_.size() ? nodeIds_[n] : kNoNodeId; }

uint32_t AddressList::GetAddressCount() const { return static_cast<uint32_t>(addresses_.size()); }

void AddressList::CopyFrom(const AddressList& other) {
  if (&other == this) return;
  allNodes_ = other.allNodes_;
  addresses_ = other.addresses_;
  nodeIds_ = other.nodeIds_;
}

void AddressList::AddAddress(const SocketAddress& address) { addresses_.push_back(address); }

// An address added twice is still listed once after one call.
bool AddressList::RemoveAddress(const SocketAddress& address) {
  auto it = std::find(addresses_.begin(), addresses_.end(), address);
  if (it == addresses_.end()) return false;
  addresses_.erase(it);
  return true;
}

// The pointer goes into the vector's own storage, so changing the address list can leave it
// dangling.
const SocketAddress* AddressList::GetAddress(uint32_t n) const {
  return n < addresses_.size() ? &addresses_[n] : nullptr;
}

// The destination list: identifiers, addresses, the all-nodes flag and copies.
#include <gtest/gtest.h>

#include <cstdint>

#include "net/transport/address_list.h"

namespace {

// AddNodeId gives 0 when it stores an identifier and 1 when the list already holds it, so the four
// calls leave three entries in order of first insertion: 3, 1, 8.
TEST(AddressList, IdentifiersAreKeptOnceAndTheAllNodesFlagContainsEveryone) {
  AddressList list;
  EXPECT_EQ(list.AddNodeId(3), 0);
  EXPECT_EQ(list.AddNodeId(1), 0);
  EXPECT_EQ(list.AddNodeId(3), 1);
  EXPECT_EQ(list.AddNodeId(8), 0);
  ASSERT_EQ(list.GetNodeIdCount(), 3u);
  EXPECT_EQ(list.GetNodeId(0), 3u);
  EXPECT_EQ(list.GetNodeId(1), 1u);
  EXPECT_EQ(list.GetNodeId(2), 8u);
  // Past the end GetNodeId gives kNoNodeId, which reads as -1 when signed. Index 3 is the first
  // one past the three entries, index 5 lies further out.
  EXPECT_EQ(static_cast<int32_t>(list.GetNodeId(5)), -1);
  EXPECT_EQ(list.GetNodeId(3), AddressList::kNoNodeId);
  EXPECT_TRUE(list.ContainsNodeId(1));
  EXPECT_FALSE(list.ContainsNodeId(2));
  list.RemoveNodeId(1);
  EXPECT_FALSE(list.ContainsNodeId(1));
  EXPECT_EQ(list.GetNodeIdCount(), 2u);
  list.SetAllNodes(true);
  // With the flag set, the stored entries no longer decide: identifiers that were never added
  // count as contained, even 0xFFFFFFFF.
  for (uint32_t id : {0u, 2u, 12345u, 0xFFFFFFFFu}) EXPECT_TRUE(list.ContainsNodeId(id));
  list.Clear();
  EXPECT_FALSE(list.IsAllNodes());
  EXPECT_EQ(list.GetNodeIdCount(), 0u);
  EXPECT_FALSE(list.ContainsNodeId(3));
}

TEST(AddressList, AddressesAreOwnedCopiesAndACopyKeepsFlagAndOrder) {
  const SocketAddress a = SocketAddress::Ipv4(0x0A000001, 3397);
  const SocketAddress b = SocketAddress::Ipv4(0x0A000002, 3397);
  const SocketAddress c = SocketAddress::Ipv4(0x0A000001, 3398);
  AddressList list;
  {
    SocketAddress temporary = b;
    list.AddAddress(a);
    list.AddAddress(temporary);
    temporary = c;  // the list kept its own copy
    list.AddAddress(c);
  }
  ASSERT_EQ(list.GetAddressCount(), 3u);
  EXPECT_EQ(*list.GetAddress(1), b);
  EXPECT_EQ(list.GetAddress(3), nullptr);
  EXPECT_EQ(list.GetAddress(5), nullptr);
  list.AddNodeId(9);
  list.AddNodeId(4);
  list.SetAllNodes(true);

  AddressList copy;
  // The copy starts with entries of its own to show that CopyFrom replaces and does not append:
  // three addresses rather than four, two identifiers rather than three, and 77 is gone.
  copy.AddNodeId(77);
  copy.AddAddress(b);
  copy.CopyFrom(list);
  EXPECT_TRUE(copy.IsAllNodes());
  ASSERT_EQ(copy.GetAddressCount(), 3u);
  EXPECT_EQ(*copy.GetAddress(0), a);
  EXPECT_EQ(*copy.GetAddress(1), b);
  EXPECT_EQ(*copy.GetAddress(2), c);
  ASSERT_EQ(copy.GetNodeIdCount(), 2u);
  EXPECT_EQ(copy.GetNodeId(0), 9u);
  EXPECT_EQ(copy.GetNodeId(1), 4u);

  // Removal goes by the whole record: same address, other port, is another record.
  EXPECT_TRUE(list.RemoveAddress(a));
  EXPECT_FALSE(list.RemoveAddress(a));
  ASSERT_EQ(list.GetAddressCount(), 2u);
  EXPECT_EQ(*list.GetAddress(0), b);
  EXPECT_EQ(*list.GetAddress(1), c);
  // The copy has its own storage, so removing from the source leaves it at three.
  EXPECT_EQ(copy.GetAddressCount(), 3u);
}

}  // namespace

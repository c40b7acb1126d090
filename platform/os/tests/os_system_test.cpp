// Disk and memory status read from the running system.
#include "platform/os/os_system.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

namespace {

TEST(SystemStatusTest, FreeDiskIsAvailableBlocksTimesFragmentSize) {
  uint64_t bytes = 0;
  ASSERT_TRUE(os::GetFreeDiskBytes(".", &bytes));
  struct statvfs st;
  ASSERT_EQ(::statvfs(".", &st), 0);
  // Other processes write meanwhile; the figure is the same formula, within a margin.
  const uint64_t expected = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
  const uint64_t margin = 64ull << 20;
  EXPECT_LE(bytes, expected + margin);
  EXPECT_GE(bytes + margin, expected);
  EXPECT_FALSE(os::GetFreeDiskBytes("/no/such/folder/anywhere", &bytes));
}

TEST(SystemStatusTest, MemoryStatusIsConsistent) {
  os::MemoryStatus m;
  ASSERT_TRUE(os::GetMemoryStatus(&m));
  EXPECT_GT(m.totalPhysical, 0u);
  EXPECT_LE(m.availablePhysical, m.totalPhysical);
  EXPECT_LE(m.freeSwap, m.totalSwap);
  EXPECT_EQ(m.AvailableCommit(), m.availablePhysical + m.freeSwap);
}

}  // namespace

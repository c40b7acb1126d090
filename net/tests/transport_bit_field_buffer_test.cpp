// The bit-field buffer: field layout, growth by steps, the growth limit and copies.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "net/transport/bit_field_buffer.h"

namespace {

// The buffer bit b as the layout rule places it: byte b / 8, mask 1 << (b % 8).
bool BitAt(const BitFieldBuffer& buffer, uint32_t b) { return (buffer.Data()[b / 8] >> (b % 8)) & 1; }

TEST(BitFieldBuffer, FieldsOfEveryWidthRoundTripMostSignificantBitFirstAndLeaveNeighboursAlone) {
  for (uint32_t width = 1; width <= 32; ++width) {
    for (uint32_t offset : {1u, 3u, 7u, 13u}) {
      SCOPED_TRACE(testing::Message() << "width " << width << " at bit " << offset);
      BitFieldBuffer buffer(1, 1, 1, 1);
      uint32_t before = 0, field = 0, after = 0;
      ASSERT_TRUE(buffer.AddField(offset, &before));
      ASSERT_TRUE(buffer.AddField(width, &field));
      ASSERT_TRUE(buffer.AddField(5, &after));
      EXPECT_EQ(field, 1u);
      // Neighbours all ones, the field zero: no bit may leak across.
      buffer.SetField(before, 0xFFFFFFFFu);
      buffer.SetField(after, 0xFFFFFFFFu);
      const uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
      const uint32_t value = 0xA5C3E1F7u & mask;
      ASSERT_TRUE(buffer.SetField(field, value));
      EXPECT_EQ(buffer.GetField(field), value);
      for (uint32_t i = 0; i < width; ++i) {
        EXPECT_EQ(BitAt(buffer, offset + width - 1 - i), ((value >> i) & 1) != 0) << "value bit " << i;
      }
      EXPECT_EQ(buffer.GetField(before), (offset == 32 ? 0xFFFFFFFFu : (1u << offset) - 1));
      EXPECT_EQ(buffer.GetField(after), 31u);
      // And the field written all ones leaves zero neighbours zero.
      buffer.SetField(before, 0);
      buffer.SetField(after, 0);
      buffer.SetField(field, 0xFFFFFFFFu);
      EXPECT_EQ(buffer.GetField(field), mask);
      EXPECT_EQ(buffer.GetField(before), 0u);
      EXPECT_EQ(buffer.GetField(after), 0u);
    }
  }
}

TEST(BitFieldBuffer, GrowsByStepsAndStopsAtTheLimitKeepingItsContents) {
  // A step of 0 is taken as 1.
  BitFieldBuffer buffer(1, 0, 1, 0);
  EXPECT_EQ(buffer.GetByteStep(), 1u);
  EXPECT_EQ(buffer.GetFieldStep(), 1u);
  uint32_t a = 0, b = 0, c = 0;
  ASSERT_TRUE(buffer.AddField(6, &a));
  ASSERT_TRUE(buffer.AddField(6, &b));  // one byte more
  EXPECT_EQ(buffer.GetByteCapacity(), 2u);
  EXPECT_EQ(buffer.GetFieldCapacity(), 2u);
  ASSERT_TRUE(buffer.AddField(20, &c));  // 32 bits: four bytes, grown by whole steps
  EXPECT_EQ(buffer.GetByteCapacity(), 4u);
  EXPECT_EQ(buffer.GetFieldCapacity(), 3u);
  buffer.SetField(a, 0x2A);
  buffer.SetField(b, 0x15);
  buffer.SetField(c, 0xBEEF1);

  // Everything up to the limit is granted; a bit beyond it is refused, nothing changed.
  const uint64_t free = BitFieldBuffer::kMaxGrowthBytes * 8ull - buffer.GetBitsUsed();
  ASSERT_TRUE(buffer.EnsureBits(free));
  EXPECT_EQ(buffer.GetByteCapacity(), BitFieldBuffer::kMaxGrowthBytes);
  EXPECT_FALSE(buffer.EnsureBits(free + 1));
  EXPECT_EQ(buffer.GetByteCapacity(), BitFieldBuffer::kMaxGrowthBytes);
  EXPECT_EQ(buffer.GetField(a), 0x2Au);
  EXPECT_EQ(buffer.GetField(b), 0x15u);
  EXPECT_EQ(buffer.GetField(c), 0xBEEF1u);

  // A large step may pass the limit once, then growth stops.
  BitFieldBuffer coarse(127500, 1000, 1, 1);
  ASSERT_TRUE(coarse.EnsureBits(127600 * 8));
  EXPECT_EQ(coarse.GetByteCapacity(), 128500u);
  EXPECT_FALSE(coarse.EnsureBits(128500 * 8 + 1));
}

TEST(BitFieldBuffer, RefusesFieldsItCannotRecordAndIndexesOutsideTheTable) {
  BitFieldBuffer buffer(4, 1, 2, 1);
  uint32_t wide = 0, index = 7;
  ASSERT_TRUE(buffer.AddField(40, &wide));
  // Wider than 32 bits: neither written nor read.
  EXPECT_FALSE(buffer.SetField(wide, 0xFFFFFFFFu));
  EXPECT_EQ(buffer.GetField(wide), 0u);
  for (uint32_t b = 0; b < 40; ++b) EXPECT_FALSE(BitAt(buffer, b));
  EXPECT_FALSE(buffer.SetField(1, 5));
  EXPECT_EQ(buffer.GetField(99), 0u);
  // A field whose first bit an entry cannot hold is refused, nothing added.
  ASSERT_TRUE(buffer.AddField(0xFFFF, &index));
  const uint32_t count = buffer.GetFieldCount();
  const uint32_t bits = buffer.GetBitsUsed();
  EXPECT_FALSE(buffer.AddField(1, &index));
  EXPECT_EQ(buffer.GetFieldCount(), count);
  EXPECT_EQ(buffer.GetBitsUsed(), bits);
}

TEST(BitFieldBuffer, CopyIntoASmallerBufferGrowsItAndYieldsEqualFields) {
  BitFieldBuffer big(16, 4, 8, 4);
  std::vector<uint32_t> ids(9);
  for (uint32_t i = 0; i < ids.size(); ++i) {
    ASSERT_TRUE(big.AddField(3 + 3 * i, &ids[i]));
    big.SetField(ids[i], 0x9E3779B9u * (i + 1));
  }
  BitFieldBuffer small(1, 1, 1, 1);
  uint32_t stale = 0;
  small.AddField(8, &stale);
  small.SetField(stale, 0xFF);
  small = big;
  EXPECT_GE(small.GetByteCapacity(), big.GetByteCapacity());
  EXPECT_GE(small.GetFieldCapacity(), big.GetFieldCapacity());
  ASSERT_EQ(small.GetFieldCount(), big.GetFieldCount());
  EXPECT_EQ(small.GetBitsUsed(), big.GetBitsUsed());
  for (uint32_t id : ids) EXPECT_EQ(small.GetField(id), big.GetField(id));
  // The copy is its own: writing it leaves the original alone.
  small.SetField(ids[0], 0);
  EXPECT_NE(big.GetField(ids[0]), 0u);
  const BitFieldBuffer constructed(big);
  for (uint32_t id : ids) EXPECT_EQ(constructed.GetField(id), big.GetField(id));
}

}  // namespace

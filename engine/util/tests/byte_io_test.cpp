/*
 * Runs the byte writer and reader against each other and against byte arrays laid out by hand. The
 * round trip reads fields in the order they were written; the other tests give the reader too few
 * bytes, oversized counts or a text with no end. A read that cannot be met yields zero or null and
 * turns Ok() false.
 */
#include "engine/util/byte_io.h"

#include <gtest/gtest.h>

TEST(ByteIo, RoundTripOfEveryFieldKind) {
  ByteWriter w;
  w.U8(0xAB);
  w.U16(0x1234);
  w.U32(0xDEADBEEF);
  w.I32(-7);
  w.F32(1.5f);
  w.F64(-2.25);
  w.FixedString("CAR.MTS", 12);
  w.FixedString("ABCDEFGHIJKLMNOP", 4);
  ByteReader r(w.Bytes().data(), w.Size());
  EXPECT_EQ(r.U8(), 0xAB);
  EXPECT_EQ(r.U16(), 0x1234);
  EXPECT_EQ(r.U32(), 0xDEADBEEFu);
  EXPECT_EQ(r.I32(), -7);
  EXPECT_EQ(r.F32(), 1.5f);
  EXPECT_EQ(r.F64(), -2.25);
  EXPECT_EQ(r.FixedString(12), "CAR.MTS");
  EXPECT_EQ(r.FixedString(4), "ABCD");
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.Remaining(), 0u);
}

TEST(ByteIo, ShortBufferFailsAndStaysFailed) {
  const uint8_t bytes[3] = {1, 2, 3};
  ByteReader r(bytes, sizeof(bytes));
  // The low byte comes first, so 1 and 2 read as 0x0201. One byte is left, too few for the U32.
  EXPECT_EQ(r.U16(), 0x0201);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.U8(), 0);  // the last byte is not handed out after a failure
  EXPECT_FALSE(r.CanTake(1, 1));
}

TEST(ByteIo, CountChecksCannotOverflow) {
  const uint8_t bytes[16] = {};
  ByteReader r(bytes, sizeof(bytes));
  EXPECT_TRUE(r.CanTake(4, 4));
  EXPECT_FALSE(r.CanTake(5, 4));
  EXPECT_FALSE(r.CanTake(0xFFFFFFFFFFFFFFFFull, 256));
  EXPECT_FALSE(r.Seek(17));
}

TEST(ByteIo, BigEndianFieldsAndZeroEndedTextsStopAtTheEnd) {
  const uint8_t bytes[] = {0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF, 'k', 'e', 'y', 0, 0, 'n', 'o', 'e', 'n', 'd'};
  ByteReader r(bytes, sizeof(bytes));
  EXPECT_EQ(r.U16Be(), 0x1234);
  EXPECT_EQ(r.U32Be(), 0xDEADBEEFu);
  size_t length = 99;
  const char* key = r.Text(&length);
  ASSERT_NE(key, nullptr);
  EXPECT_STREQ(key, "key");
  EXPECT_EQ(length, 3u);
  // The zero right after the key's terminator is an empty text: a non-null pointer with length 0,
  // where a failure gives null.
  const char* empty = r.Text(&length);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_TRUE(r.Ok());
  // The last text has no zero before the buffer ends: nothing is handed out, and the reader fails.
  EXPECT_EQ(r.Text(&length), nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_FALSE(r.Ok());
  ByteReader none(nullptr, 0);
  EXPECT_EQ(none.Text(&length), nullptr);
  EXPECT_EQ(none.U16Be(), 0);
}

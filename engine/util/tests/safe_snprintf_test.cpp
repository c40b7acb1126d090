/*
 * Checks that SafeSnprintf takes count as the characters to keep, without the terminator, so its
 * buffer needs count + 1 bytes, and that a cut gives a negative result.
 */
#include "engine/util/safe_snprintf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

TEST(SafeSnprintf, ResultAndTerminationByLength) {
  struct Case {
    const char* text;
    int result;  // negative means "cut"
    const char* kept;
  } cases[] = {
      {"", 0, ""},
      {"abcd", 4, "abcd"},
      {"abcde", 5, "abcde"},
      {"abcdef", -1, "abcde"},
      {"abcdefghijklmnop", -1, "abcde"},
  };
  for (const Case& c : cases) {
    // A heap buffer of exactly count + 1 bytes, so ASan sees any write past it.
    const size_t count = 5;
    std::unique_ptr<char[]> buf(new char[count + 1]);
    // With the buffer full of 'x', a zero at buf[count] must come from the call, even when the
    // text ends earlier.
    std::memset(buf.get(), 'x', count + 1);
    const int n = SafeSnprintf(buf.get(), count, "%s", c.text);
    if (c.result < 0) {
      EXPECT_LT(n, 0) << c.text;
    } else {
      EXPECT_EQ(n, c.result) << c.text;
    }
    EXPECT_STREQ(buf.get(), c.kept) << c.text;
    EXPECT_EQ(buf[count], '\0') << c.text;
  }
}

TEST(SafeSnprintf, ZeroCountLeavesEmptyString) {
  char buf[1] = {'x'};
  // "42" does not fit in zero characters, yet the terminator is written.
  EXPECT_LT(SafeSnprintf(buf, 0, "%d", 42), 0);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(SafeSnprintf(buf, 0, "%s", ""), 0);
}

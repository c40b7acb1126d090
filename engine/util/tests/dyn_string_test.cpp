#include "engine/util/dyn_string.h"

#include <gtest/gtest.h>

#include <utility>

TEST(DynString, GrowsExactlyAndNeverShrinks) {
  DynString s;
  EXPECT_EQ(s.Text(), nullptr);
  EXPECT_EQ(s.Capacity(), -1);
  EXPECT_STREQ(s.CStr(), "");

  struct Step {
    bool assign;  // else append
    const char* text;
    const char* expected;
    int capacity;
  } steps[] = {
      {false, "ab", "ab", 2},        // append to a fresh string assigns
      {false, "c", "abc", 3},        // every growing append reallocates to the exact size
      {false, "", "abc", 3},
      {true, "0123456789", "0123456789", 10},
      {true, "abc", "abc", 10},      // assignment keeps a large enough buffer
      {false, "defghij", "abcdefghij", 10},  // fits: no reallocation
      {false, "k", "abcdefghijk", 11},
      {true, "", "", 11},
  };
  for (const Step& st : steps) {
    if (st.assign) {
      EXPECT_EQ(s.Assign(st.text), 0);
    } else {
      s.Append(st.text);
    }
    EXPECT_STREQ(s.CStr(), st.expected) << st.text;
    EXPECT_EQ(s.Capacity(), st.capacity) << st.text;
  }
}

TEST(DynString, NullSourcesChangeNothing) {
  DynString s;
  EXPECT_EQ(s.Assign(nullptr), -1);
  EXPECT_EQ(s.Text(), nullptr);
  s.Append(nullptr);
  EXPECT_EQ(s.Text(), nullptr);
  ASSERT_EQ(s.Assign("keep"), 0);
  EXPECT_EQ(s.Assign(nullptr), -1);
  s.Append(nullptr);
  EXPECT_STREQ(s.CStr(), "keep");
}

// Sources inside the string's own buffer, as callers do when trimming or doubling a text.
TEST(DynString, SourceInsideOwnBuffer) {
  DynString s("abcdef");
  s.Append(s.CStr());
  EXPECT_STREQ(s.CStr(), "abcdefabcdef");
  s.Assign(s.CStr() + 3);
  EXPECT_STREQ(s.CStr(), "defabcdef");
  s.Assign("xy");  // capacity 12 now holds "xy": appending its own text fits in place
  s.Append(s.CStr());
  EXPECT_STREQ(s.CStr(), "xyxy");
}

TEST(DynString, CopiesOwnTheirBuffer) {
  DynString a("left");
  DynString b(a);
  b.Append("over");
  EXPECT_STREQ(a.CStr(), "left");
  EXPECT_STREQ(b.CStr(), "leftover");
  DynString c(std::move(b));
  EXPECT_EQ(b.Text(), nullptr);
  EXPECT_STREQ(c.CStr(), "leftover");
  a = DynString();
  EXPECT_EQ(a.Text(), nullptr);
  EXPECT_EQ(a.Capacity(), -1);
}

#include "engine/util/ascii.h"

#include <gtest/gtest.h>

#include <cctype>

// Every byte value agrees with the C library's "C" locale classification, and bytes of 128
// and above are never letters, digits or blanks and keep their value when case-folded.
TEST(Ascii, ClassesMatchTheCLocaleForEveryByte) {
  for (int i = 0; i < 256; ++i) {
    const unsigned char c = static_cast<unsigned char>(i);
    EXPECT_EQ(IsAsciiSpace(c), std::isspace(i) != 0) << i;
    EXPECT_EQ(IsAsciiDigit(c), std::isdigit(i) != 0) << i;
    EXPECT_EQ(IsAsciiAlpha(c), std::isalpha(i) != 0) << i;
    EXPECT_EQ(IsAsciiAlnum(c), std::isalnum(i) != 0) << i;
    EXPECT_EQ(IsAsciiXDigit(c), std::isxdigit(i) != 0) << i;
    EXPECT_EQ(AsciiUpper(c), std::toupper(i)) << i;
    EXPECT_EQ(AsciiLower(c), std::tolower(i)) << i;
    // The plain-char forms take negative chars without harm.
    const char s = static_cast<char>(c);
    EXPECT_EQ(static_cast<unsigned char>(AsciiUpper(s)), AsciiUpper(c)) << i;
    EXPECT_EQ(IsAsciiSpace(s), IsAsciiSpace(c)) << i;
  }
}

TEST(Ascii, CaseInsensitiveCompare) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"oval.scn", "OVAL.SCN", 0},
      {"", "", 0},
      {"a", "", 1},
      {"ABC", "abd", -1},
      {"_", "a", 1},  // folded upper: '_' (95) sorts after 'A' (65)
      {"\xc3\xb6", "\xc3\x96", 1},  // bytes of 128 and above are not folded
  };
  for (const Case& c : cases) {
    const int r = AsciiCompareNoCase(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
  }
  EXPECT_EQ(AsciiCompareNoCaseN("TRACKS\\X", "tracks\\y", 7), 0);
  EXPECT_NE(AsciiCompareNoCaseN("TRACKS\\X", "tracks\\y", 8), 0);
  char text[] = "Pit Wall \xe4";
  EXPECT_STREQ(AsciiUpperInPlace(text), "PIT WALL \xe4");
}

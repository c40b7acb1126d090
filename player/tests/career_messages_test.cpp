// The message texts and the year statistics.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "player/career_messages.h"
#include "player/career_stats.h"

namespace {

// The text is split at spaces and written back with one space after each word, so a run of spaces
// shrinks to one, a non-empty result ends in a space and blank text becomes empty. The token must
// equal a whole word, case included: "$RACE_INCOME." with its full stop stays as it is.
TEST(CareerMessages, ReplaceWordRebuildsTheTextWordByWord) {
  const struct {
    const char* text;
    const char* token;
    const char* replacement;
    const char* expected;
  } cases[] = {
      {"You earned $RACE_INCOME today", "$RACE_INCOME", "$52,000", "You earned $52,000 today "},
      {"Team  earned   money", "X", "Y", "Team earned money "},
      {"Won $RACE_INCOME.", "$RACE_INCOME", "$1", "Won $RACE_INCOME. "},
      {"   ", "X", "Y", ""},
      {"", "X", "Y", ""},
      {"car CAR Car", "CAR", "Blue", "car Blue Car "},
  };
  for (const auto& c : cases) {
    char text[128];
    std::strcpy(text, c.text);
    ReplaceWord(c.token, c.replacement, text, sizeof text);
    EXPECT_STREQ(text, c.expected) << c.text;
  }
  // A text longer than 511 characters is taken in part, and the result cut to the buffer.
  std::string longText;
  while (longText.size() < 600) longText += "word ";
  char big[700];
  std::strcpy(big, longText.c_str());
  // The first 511 characters are 102 times "word " and a lone "w". The space written after that
  // last word makes 512, which is the bound checked below.
  ReplaceWord("x", "y", big, sizeof big);
  EXPECT_LE(std::strlen(big), 512u);
  char small[32];
  std::strcpy(small, "one two three");
  // The size passed is 8 although the array holds 32. The full result "one 2 three " is cut to 7
  // characters and the terminator.
  ReplaceWord("two", "2", small, 8);
  EXPECT_STREQ(small, "one 2 t");
}

TEST(CareerMessages, MoneyIsGroupedInThrees) {
  const struct {
    int32_t amount;
    const char* expected;
  } cases[] = {{1234567, "$1,234,567"}, {999, "$999"}, {0, "$0"}, {1000, "$1,000"}, {100000, "$100,000"},
               {2147483647, "$2,147,483,647"}};
  for (const auto& c : cases) {
    char text[32];
    ASSERT_TRUE(FormatMoney(c.amount, text, sizeof text));
    EXPECT_STREQ(text, c.expected);
  }
  // The old content shows that a refused call leaves the buffer alone. Negative amounts, a null
  // buffer and a size with no room for the whole text are all refused rather than cut.
  char text[8] = "keep";
  EXPECT_FALSE(FormatMoney(-5, text, sizeof text));
  EXPECT_STREQ(text, "keep");
  EXPECT_FALSE(FormatMoney(5, text, 1));
  EXPECT_FALSE(FormatMoney(5, nullptr, 8));
  EXPECT_FALSE(FormatMoney(1234567, text, sizeof text));  // "$1,234,567" does not fit
  EXPECT_STREQ(text, "keep");
}

// The last digit picks the suffix except for endings 11 to 13, which take "th": 21 gives "21st"
// but 111 gives "111th".
TEST(CareerMessages, OrdinalsTakeTheirSuffix) {
  const struct {
    int n;
    const char* expected;
  } cases[] = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},    {4, "4th"},    {11, "11th"},
               {12, "12th"}, {13, "13th"}, {21, "21st"},  {111, "111th"}, {112, "112th"},
               {22, "22nd"}, {43, "43rd"}, {100, "100th"}};
  for (const auto& c : cases) {
    char text[16];
    FormatOrdinal(c.n, text, sizeof text);
    EXPECT_STREQ(text, c.expected);
  }
}

// A year of no races is refused before any field is written, so the default year 1900 stays. In a
// valid year, -1 in both lists marks a race not run.
TEST(CareerYearStats, InitMakesEmptyPositions) {
  CareerYearStats year;
  EXPECT_EQ(year.Year, 1900);
  EXPECT_EQ(year.Standing, 1);
  EXPECT_FALSE(year.Init(2005, 0));
  EXPECT_EQ(year.Year, 1900);
  year.Points = 12;
  ASSERT_TRUE(year.Init(2005, 3));
  EXPECT_EQ(year.Year, 2005);
  EXPECT_EQ(year.NumRaces, 3);
  EXPECT_EQ(year.qualifying, std::vector<int8_t>(3, -1));
  EXPECT_EQ(year.finishing, std::vector<int8_t>(3, -1));
  EXPECT_EQ(year.Points, 12);  // totals are kept
}

TEST(CareerYearStats, CountersAndAveragesOverTheRacesRun) {
  CareerYearStats year;
  ASSERT_TRUE(year.Init(2004, 10));
  // Race: qualifying, finish.
  const int races[][2] = {{1, 1}, {3, 3}, {12, 8}, {1, 5}, {20, 14}};
  // Laps led are 0 + 1 + 2 + 3 + 4 = 10. Only five of the ten races are filled, so the averages
  // must divide by 5, not by the length of the year.
  for (int r = 0; r < 5; ++r) year.AddRaceAt(r, races[r][0], races[r][1], 10, 1000, r);
  EXPECT_EQ(year.CountStarts(), 5);
  EXPECT_EQ(year.CountPoles(), 2);
  EXPECT_EQ(year.CountWins(), 1);
  EXPECT_EQ(year.CountTop5(), 3);
  EXPECT_EQ(year.CountTop10(), 4);
  EXPECT_DOUBLE_EQ(year.AverageStart(), 37.0 / 5);
  EXPECT_DOUBLE_EQ(year.AverageFinish(), 31.0 / 5);
  EXPECT_EQ(year.Points, 50);
  EXPECT_EQ(year.Earnings, 5000);
  EXPECT_EQ(year.LapsLed, 10);

  // Finishes 1 and 3 with one race not run between them average 2.0.
  CareerYearStats three;
  three.Init(2004, 3);
  three.AddRaceAt(0, 2, 1, 0, 0, 0);
  three.AddRaceAt(2, 2, 3, 0, 0, 0);
  EXPECT_DOUBLE_EQ(three.AverageFinish(), 2.0);
  EXPECT_EQ(three.CountStarts(), 2);
  CareerYearStats none;
  EXPECT_DOUBLE_EQ(none.AverageFinish(), 0.0);
  EXPECT_DOUBLE_EQ(none.AverageStart(), 0.0);
}

// With ten races the valid indexes are 0 to 9. An index outside them must leave the totals alone
// as well as the lists, or the sums would no longer match the races.
TEST(CareerYearStats, RaceBeyondTheYearChangesNothing) {
  CareerYearStats year;
  year.Init(2004, 10);
  year.AddRaceAt(10, 1, 1, 100, 100, 100);
  year.AddRaceAt(-1, 1, 1, 100, 100, 100);
  EXPECT_EQ(year.finishing, std::vector<int8_t>(10, -1));
  EXPECT_EQ(year.Points, 0);
  EXPECT_EQ(year.Earnings, 0);
  EXPECT_EQ(year.LapsLed, 0);
  // Earnings stop at the 32-bit limit.
  year.Earnings = 2147483000;
  year.AddRaceAt(0, 1, 1, 0, 1000000, 0);
  EXPECT_EQ(year.Earnings, 2147483647);
}

}  // namespace

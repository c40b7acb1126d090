/*
 * Feeds single lines to LineParser and checks how they are normalised, classified and read. The
 * order of calls matters: SetLine or a write into RawLine brings in the text, Prepare rewrites it
 * in place, and the Find and Get calls then search the prepared line. They return 1 or 0, and the
 * searches leave the line intact, so several can follow one Prepare. Further tests cover lines
 * longer than the buffer and a locale with a decimal comma.
 */
#include "engine/util/line_parser.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

TEST(LineParser, PrepareNormalisesAndClassifies) {
  struct Case {
    const char* raw;
    int lineClass;
    const char* normalised;
  } cases[] = {
      {"  Pos = (1, 2, 3) // where", LineParser::kData, "POS = (1,2,3)"},
      {"pos=(1, 2, 3)\r\n", LineParser::kData, "POS=(1,2,3)"},
      {"size=( 640 ,\t480 )", LineParser::kData, "SIZE=(640,480)"},
      {"Name=\"Pit Wall\"\r\n", LineParser::kData, "NAME=\"Pit Wall\""},
      {"url=\"a//b\" x=1", LineParser::kData, "URL=\"a//b\" X=1"},  // no comment inside quotes
      {"a/b", LineParser::kData, "A/B"},
      {"key   ", LineParser::kData, "KEY"},
      {"tab\there", LineParser::kData, "TAB\tHERE"},  // tabs outside tuples stay
      {"n=\xe4x", LineParser::kData, "N=\xe4X"},     // bytes of 128 and above untouched
      {"// only a comment", LineParser::kCommentOnly, ""},
      {"   //", LineParser::kCommentOnly, ""},
      {"}", LineParser::kCloseBrace, "}"},
      {"  }\r\n", LineParser::kCloseBrace, "}"},
      {"} // end of record", LineParser::kData, "}"},  // a comment line is never classified further
      {"    ", LineParser::kEmpty, ""},
      {"", LineParser::kEmpty, ""},
      {"\r\n", LineParser::kEmpty, ""},
  };
  // One parser serves all cases, so nothing of an earlier, longer line may show through in a later
  // one.
  LineParser p;
  for (const Case& c : cases) {
    p.SetLine(c.raw);
    EXPECT_EQ(p.Prepare(), c.lineClass) << c.raw;
    // RawLine now shows the normalised text, because Prepare works in the same buffer. A caller
    // that needs the original spelling has to copy it first.
    EXPECT_STREQ(p.RawLine(), c.normalised) << c.raw;
  }
}

TEST(LineParser, FindKeyTakesPairsLikeStrtok) {
  struct Case {
    const char* raw;
    const char* key;
    int found;
    const char* value;
  } cases[] = {
      {"A=1 B=2", "b", 1, "2"},
      {"A=1  B=2", "A", 1, "1"},
      {"A=1  B=2", "B", 0, nullptr},  // after two blanks the key is " B"
      {"Pos = (1, 2, 3)", "POS", 0, nullptr},  // the key token is "POS "
      {"A=1 B=(2, 3) C=4", "C", 1, "4"},
      {"A=1 B=(2, 3) C=4", "B", 1, "(2,3)"},
      {"NAME=\"Pit Wall\"", "NAME", 1, "\"Pit"},  // values end at a blank
      {"A=", "A", 0, nullptr},
      {"ABC", "ABC", 0, nullptr},  // no "=": the whole line is one key with no value
      {"", "A", 0, nullptr},
  };
  LineParser p;
  for (const Case& c : cases) {
    p.SetLine(c.raw);
    // Prepare is what makes the lookups work: it turns keys to upper case and takes the blanks out
    // of tuples. Without that, "(2, 3)" would end at its blank and the next key would start at
    // "3)".
    p.Prepare();
    EXPECT_EQ(p.FindKey(c.key), c.found) << c.raw << " / " << c.key;
    // The second search finds the same pair, so the first one did not use up the line as a bare
    // strtok would.
    EXPECT_EQ(p.FindKeyAlias(c.key), c.found) << c.raw << " / " << c.key;
    if (c.value != nullptr) {
      // Token holds the value of the latest search and becomes null when that search fails, so it
      // must be read before the next lookup.
      ASSERT_NE(p.Token(), nullptr);
      EXPECT_STREQ(p.Token(), c.value) << c.raw;
    } else {
      EXPECT_EQ(p.Token(), nullptr) << c.raw;
    }
  }
}

TEST(LineParser, TupleReaders) {
  LineParser p;
  auto prepare = [&p](const char* line) {
    p.SetLine(line);
    p.Prepare();
  };
  // -1 occurs in none of the int tuples, so an output that was never written can be told apart.
  int i[4] = {-1, -1, -1, -1};

  prepare("pos=(1, 2, 3)");
  EXPECT_EQ(p.GetInts("pos", &i[0], &i[1], &i[2]), 1);
  // Packs three checks into one: 1x100 + 2x10 + 3 = 123 holds the values and their order.
  EXPECT_EQ(i[0] * 100 + i[1] * 10 + i[2], 123);
  EXPECT_EQ(p.GetInts("pos", &i[0], &i[1], &i[2], &i[3]), 0);  // four asked, three there
  EXPECT_EQ(p.GetInts("pos", &i[0], &i[1]), 1);                // fewer asked: the rest is ignored
  i[0] = i[2] = -1;
  // The null skips the 2, but the tuple must still reach as far as the third output.
  EXPECT_EQ(p.GetInts("POS", &i[0], nullptr, &i[2]), 1);  // the last non-null output counts
  EXPECT_EQ(i[0], 1);
  EXPECT_EQ(i[2], 3);
  EXPECT_EQ(p.GetInts("POS", nullptr, nullptr), 0);  // nothing asked for
  EXPECT_EQ(p.GetInts("MISSING", &i[0]), 0);

  prepare("A=1 B=(2,3) C=4");
  EXPECT_EQ(p.GetInts("C", &i[0]), 1);
  EXPECT_EQ(i[0], 4);
  EXPECT_EQ(p.GetInts("B", &i[0], &i[1]), 1);
  EXPECT_EQ(i[0], 2);
  EXPECT_EQ(i[1], 3);

  prepare("X=(7,q)");
  i[0] = i[1] = -1;
  EXPECT_EQ(p.GetInts("X", &i[0], &i[1]), 0);
  // A result of 0 does not mean that the outputs are untouched. Callers that keep defaults in them
  // have to check the result or read into copies.
  EXPECT_EQ(i[0], 7);  // scanned before the mismatch
  EXPECT_EQ(i[1], -1);

  bool flags[4] = {false, true, false, false};
  prepare("FLAGS=(1,0,7)");
  // Any number other than 0 counts as true, so the 7 sets its flag.
  EXPECT_EQ(p.GetBools("FLAGS", &flags[0], &flags[1], &flags[2]), 1);
  EXPECT_TRUE(flags[0]);
  EXPECT_FALSE(flags[1]);
  EXPECT_TRUE(flags[2]);
  prepare("ON=1");
  EXPECT_EQ(p.GetBools("ON", &flags[3]), 1);
  EXPECT_TRUE(flags[3]);

  float f[8] = {};
  prepare("SPEED=12.5");
  EXPECT_EQ(p.GetFloats("speed", &f[0]), 1);  // one value without parentheses
  EXPECT_FLOAT_EQ(f[0], 12.5f);
  prepare("M=(1, 2, 3, 4, 5, 6, 7, -8.25e1)");
  // Eight values with all eight outputs in use; -8.25e1 shows that exponents are read, giving
  // -82.5.
  EXPECT_EQ(p.GetFloats("M", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7]), 1);
  EXPECT_FLOAT_EQ(f[6], 7.0f);
  EXPECT_FLOAT_EQ(f[7], -82.5f);

  double d[4] = {};
  prepare("D=(0.1,0.2,0.3,0.4)");
  EXPECT_EQ(p.GetDoubles("D", &d[0], &d[1], &d[2], &d[3]), 1);
  EXPECT_DOUBLE_EQ(d[0], 0.1);
  EXPECT_DOUBLE_EQ(d[3], 0.4);
  prepare("G=9.81");
  EXPECT_EQ(p.GetDoubles("G", &d[0]), 1);
  EXPECT_DOUBLE_EQ(d[0], 9.81);
}

TEST(LineParser, QuotedValuesAndStringPairs) {
  LineParser p;
  char out[64];
  char small[4];
  struct Case {
    const char* raw;
    const char* key;
    int found;
    const char* text;
  } quoted[] = {
      {"NAME=\"Pit Wall\"", "name", 1, "Pit Wall"},      // case and blank kept
      {"name=plain", "NAME", 1, "PLAIN"},                // unquoted: as normalised
      {"A=1 NAME=\"x\"", "NAME", 0, nullptr},            // only the first pair counts
      {"NAME=\"\"", "NAME", 0, nullptr},
      {"OTHER=\"x\"", "NAME", 0, nullptr},
  };
  for (const Case& c : quoted) {
    p.SetLine(c.raw);
    p.Prepare();
    // The marker text shows that a failed lookup leaves the caller's buffer alone, so a default
    // placed there survives.
    std::strcpy(out, "unchanged");
    EXPECT_EQ(p.GetQuoted(c.key, out, sizeof(out)), c.found) << c.raw;
    EXPECT_STREQ(out, c.text != nullptr ? c.text : "unchanged") << c.raw;
  }
  p.SetLine("NAME=\"Pit Wall\"");
  p.Prepare();
  // Four bytes hold three characters and the terminator, and the cut still counts as found.
  EXPECT_EQ(p.GetQuoted("NAME", small, sizeof(small)), 1);
  EXPECT_STREQ(small, "Pit");  // cut to the buffer

  char first[16], second[16];
  p.SetLine("CAR=ford,\"Taurus\" X=1");
  p.Prepare();
  // Unlike GetQuoted, this reads the normalised text: the letters are upper case and the quote
  // marks stay part of the value. The second value ends at the blank before X.
  EXPECT_EQ(p.GetStringPair("car", first, sizeof(first), second, sizeof(second)), 1);
  EXPECT_STREQ(first, "FORD");
  EXPECT_STREQ(second, "\"TAURUS\"");
  p.SetLine("CAR=ford");
  p.Prepare();
  std::strcpy(second, "kept");
  // A missing second value is no error: the call still returns 1 and leaves the second buffer as
  // it was, so callers should preset it.
  EXPECT_EQ(p.GetStringPair("CAR", first, sizeof(first), second, sizeof(second)), 1);
  EXPECT_STREQ(second, "kept");
  p.SetLine("CAR=abcdef,ghijkl");
  p.Prepare();
  EXPECT_EQ(p.GetStringPair("CAR", nullptr, 0, second, sizeof(second)), 1);
  EXPECT_STREQ(second, "kept");  // a null first buffer ends the read
  // Both outputs share one buffer, so "ABC" is written first and then replaced by "GHI".
  EXPECT_EQ(p.GetStringPair("CAR", small, sizeof(small), small, sizeof(small)), 1);
  EXPECT_STREQ(small, "GHI");
  EXPECT_EQ(p.GetStringPair("NONE", first, sizeof(first), second, sizeof(second)), 0);
}

// Lines longer than the buffer are cut and never written past it (ASan watches).
TEST(LineParser, OverlongLinesStayInTheBuffer) {
  LineParser p;
  // The line is 5 + 480 + 8 + 20 + 1 = 514 bytes long, and the cut falls inside the run of digits,
  // well before NAME.
  std::string line = "KEY=(" + std::string(480, '1') + ") NAME=\"" + std::string(20, 'x') + "\"";
  ASSERT_GT(line.size(), 500u);
  p.SetLine(line.c_str());
  EXPECT_EQ(std::strlen(p.RawLine()), static_cast<size_t>(LineParser::kLineSize - 1));
  EXPECT_EQ(p.Prepare(), LineParser::kData);
  EXPECT_EQ(p.FindKey("NAME"), 0);  // the pair behind the cut is gone

  // A caller that fills the whole raw buffer without a terminator.
  std::memset(p.RawLine(), 'a', LineParser::kLineSize);
  // Prepare has to end the text itself by giving up the last byte; otherwise the length check
  // below would run past the buffer.
  EXPECT_EQ(p.Prepare(), LineParser::kData);
  EXPECT_EQ(std::strlen(p.RawLine()), static_cast<size_t>(LineParser::kLineSize - 1));
  // With no "=" the whole line is one long key without a value, so even a key of the same letter
  // is not found.
  EXPECT_EQ(p.FindKey("A"), 0);
}

// Numbers read the same whatever locale the process has set.
TEST(LineParser, NumbersIgnoreTheProcessLocale) {
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"};
  // Copied into a string because a later setlocale call may overwrite the text behind the returned
  // pointer.
  std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  bool set = false;
  for (const char* name : names) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      set = true;
      break;
    }
  }
  if (!set) GTEST_SKIP() << "no locale with a decimal comma is installed";
  LineParser p;
  p.SetLine("V=(1.5,2.25)");
  p.Prepare();
  float a = 0, b = 0;
  // Under a decimal comma, strtod or sscanf would stop at the point and read 1.5 as 1.
  const int result = p.GetFloats("V", &a, &b);
  // The old locale is restored before the checks, so that it is back whatever they find.
  std::setlocale(LC_NUMERIC, previous.c_str());
  EXPECT_EQ(result, 1);
  EXPECT_FLOAT_EQ(a, 1.5f);
  EXPECT_FLOAT_EQ(b, 2.25f);
}

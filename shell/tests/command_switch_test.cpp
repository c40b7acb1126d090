/*
 * Checks the command-line readers: FindSwitch for switches with a value, HasFlag for bare flags,
 * ParseSwitchInt for numbers, and UnknownArguments for whatever is left over. Each test walks a
 * table of inputs and puts the failing input into the message, so a new case is one more row. The
 * tests share no variables and can run in any order.
 */
#include "shell/command_switch.h"
#include "shell/program_start.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Switches are whole words of the joined command line; a quoted argument keeps its blanks.
TEST(CommandSwitch, WholeWordsAndWholeArguments) {
  // "mytrace=2 trace=1" must give "1": a match inside a longer word is passed over and the search
  // goes on behind it.
  struct Case {
    const char* line;
    const char* name;
    bool found;
    const char* value;
  } cases[] = {
      {"trace=2", "trace=", true, "2"},
      {"skipoptions trace=1", "trace=", true, "1"},
      {"mytrace=2", "trace=", false, ""},
      {"mytrace=2 trace=1", "trace=", true, "1"},
      {"\"config=/a b/c.ini\" trace=2", "config=", true, "/a b/c.ini"},
      {"x \"config=/a b/c.ini\"", "config=", true, "/a b/c.ini"},
      {"config=\"/a b/c.ini\" x", "config=", true, "/a b/c.ini"},
      {"x\"config=/a\"", "config=", false, ""},
      {"config=", "config=", true, ""},
  };
  for (const Case& c : cases) {
    std::string value;
    EXPECT_EQ(FindSwitch(c.line, c.name, &value), c.found) << c.line;
    // After a miss the value is not compared, so the empty strings in those rows promise nothing
    // about what FindSwitch stores.
    if (c.found) {
      EXPECT_EQ(value, c.value) << c.line;
    }
  }
  EXPECT_FALSE(FindSwitch(nullptr, "trace=", nullptr));
}

TEST(CommandSwitch, FlagsAreWholeWords) {
  struct Case {
    const char* line;
    bool found;
  } cases[] = {
      {"skipoptions", true},
      {"trace=2 skipoptions", true},
      {"\"skipoptions\"", true},
      {"noskipoptions", false},
      {"skipoptionsx", false},
      {"config=/x/skipoptions.ini", false},
      {"\"config=/my dir/skipoptions\"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HasFlag(c.line, "skipoptions"), c.found) << c.line;
}

TEST(CommandSwitch, NumbersAreWholeAndInRange) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"2", true, 2},           {"-4", true, -4},        {"", false, 0},
      {"2x", false, 0},         {"x", false, 0},         {"99999999999", false, 0},
      {"2147483647", true, INT_MAX},
  };
  // The bounds are inclusive: 2147483647 equals INT_MAX and passes, while 99999999999 does not fit
  // an int and is refused, not cut.
  for (const Case& c : cases) {
    int value = 0;
    EXPECT_EQ(ParseSwitchInt(c.text, INT_MIN, INT_MAX, &value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  int value = 0;
  EXPECT_FALSE(ParseSwitchInt("3", 0, 2, &value));
}

// Every argument no part of the game reads is named, in order; the known switches, flags
// and the values after the switches that take one are not.
TEST(CommandSwitch, UnknownArgumentsAreNamed) {
  // "trace 2" yields two unknown arguments because the switch is "trace=" with its value attached;
  // a detached value belongs to nothing.
  struct Case {
    const char* line;
    std::vector<std::string> unknown;
  } cases[] = {
      {"trace=2 skipoptions", {}},
      {"\"config=/my dir/c.ini\" sound=off msgfont=Arial +gentelem playerno", {}},
      {"+dedicated +gamename \"Friday night\" +password x +maxplayers 4 +name Al +connect 1.2.3.4:5 +host", {}},
      {"--fullscreen trace=2", {"--fullscreen"}},
      {"skipoption trace=2 -w", {"skipoption", "-w"}},
      {"trace 2", {"trace", "2"}},
      {"+gamename +dedicated", {}},  // "+dedicated" is the game's name here
      {"skipoptions +maxplayers", {"+maxplayers (no value after it)"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(UnknownArguments(c.line), c.unknown) << c.line;
}

}  // namespace

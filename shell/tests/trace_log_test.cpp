/*
 * Drives a TraceLog from its command line and checks the level it settles on, the exact text in
 * trace.txt and what reaches an error stream. The fixture points the shared config's log folder
 * into a fresh temporary directory, so a test finds only its own trace file. An entry takes two
 * calls: Check tests the level and takes the source place, and Printf adds the message only if
 * Check returned true. Where output is read back, the log object has been destroyed first.
 */
#include "shell/trace_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "shell/config.h"
#include "tests/unit_support/test_files.h"

namespace {

class TraceLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so this must be a writable array, not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vortrek_trace_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The config outlives the test, so TearDown must put this folder back or later tests would
    // inherit a deleted one.
    savedLogDir_ = GetConfig().GetLogDir();
    GetConfig().SetLogDir((dir_ + "/Log/").c_str());
  }
  void TearDown() override {
    GetConfig().SetLogDir(savedLogDir_.c_str());
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)!std::system(cmd.c_str());
  }
  std::string TracePath() const { return dir_ + "/Log/trace.txt"; }
  bool TraceExists() const { return ::access(TracePath().c_str(), F_OK) == 0; }
  std::string ReadTrace() const {
    return test_files::ReadText(TracePath());
  }

  std::string dir_;
  std::string savedLogDir_;
};

TEST_F(TraceLogTest, NoFileWithoutAPositiveLevel) {
  for (const char* cmd : {"", "trace=0", "trace=-4", "trace=x", "skipoptions"}) {
    TraceLog log;
    log.ParseCommandLine(cmd);
    EXPECT_EQ(log.GetLevel(), 0) << cmd;
    EXPECT_FALSE(TraceExists()) << cmd;
  }
}

TEST_F(TraceLogTest, LevelAboveTwoCountsAsTwoAndEntriesAreExact) {
  {
    TraceLog log;
    log.ParseCommandLine("trace=5");
    EXPECT_EQ(log.GetLevel(), 2);
    if (log.Check(2, "C:\\src\\shell\\game.cpp", 42)) log.Printf("Entered %s()", "Game::Enter");
    if (log.Check(1, "engine/util/a_twenty_char_name.cpp", 7)) log.Printf("x=%d", 3);
    EXPECT_FALSE(log.Check(3, "never.cpp", 1));
  }
  // The file name fills 12 columns, padded or cut, and the line number is right-aligned in 5:
  // "game.cpp" gets 4 spaces and 42 gets 3 more, while "a_twenty_char_name.cpp" is cut to
  // "a_twenty_cha". The newline leads each entry, so the text does not end with one.
  EXPECT_EQ(ReadTrace(),
            "\nTRACE LEVEL = 2"
            "\ngame.cpp       42: Entered Game::Enter()"
            "\na_twenty_cha    7: x=3");
}

TEST_F(TraceLogTest, SwitchNeedNotBeFirstAndLevelOneSkipsLevelTwo) {
  {
    TraceLog log;
    log.ParseCommandLine("skipoptions trace=1");
    EXPECT_EQ(log.GetLevel(), 1);
    EXPECT_FALSE(log.Check(2, "a.cpp", 1));
    if (log.Check(1, "a.cpp", 1)) log.Printf("error");
  }
  EXPECT_EQ(ReadTrace(), "\nTRACE LEVEL = 1\na.cpp           1: error");
}

TEST_F(TraceLogTest, UncreatableFolderLeavesTracingOff) {
  // /proc refuses new directories even to root, so the failure does not depend on who runs the
  // test.
  GetConfig().SetLogDir("/proc/vortrek_no_such/Log/");
  TraceLog log;
  log.ParseCommandLine("trace=2");
  EXPECT_EQ(log.GetLevel(), 0);
  EXPECT_FALSE(log.Check(2, "a.cpp", 1));
}

std::string ReadStream(FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string out;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
  return out;
}

// Errors reach stderr whatever the trace level; the lifecycle trace never does.
TEST_F(TraceLogTest, LevelOneEntriesAlsoGoToTheErrorStream) {
  for (const char* cmd : {"", "trace=1", "trace=2"}) {
    SCOPED_TRACE(cmd);
    FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    {
      TraceLog log;
      log.SetErrorStream(err);
      log.ParseCommandLine(cmd);
      // With an empty command line the level is 0, yet Check must still return true for level 1,
      // or the error would never reach Printf and the stream.
      if (log.Check(1, "a.cpp", 1)) log.Printf("No scene files found");
      if (log.Check(2, "a.cpp", 2)) log.Printf("Entered Game::Enter()");
    }
    EXPECT_EQ(ReadStream(err), "vortrek: No scene files found\n");
    std::fclose(err);
    ::unlink(TracePath().c_str());
  }
}

// The switch is a whole word and a whole number that fits: anything else leaves tracing
// off, and a number that does not fit says so.
TEST_F(TraceLogTest, SwitchIsAWholeWordAndAnInRangeNumber) {
  struct Case {
    const char* line;
    int level;
    // Whether the error stream must say "not a trace level". A switch inside another word, as in
    // "mytrace=2", is ignored silently; "trace=2x" is the switch with a bad number and is
    // reported.
    bool complaint;
  } cases[] = {
      {"mytrace=2", 0, false},          {"x-trace=2", 0, false},
      {"trace=99999999999", 0, true},   {"trace=2x", 0, true},
      {"trace=-99999999999", 0, true},  {"skip \"trace=2\"", 2, false},
      {"a trace=1 b", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    {
      TraceLog log;
      log.SetErrorStream(err);
      log.ParseCommandLine(c.line);
      EXPECT_EQ(log.GetLevel(), c.level);
    }
    EXPECT_EQ(ReadStream(err).find("not a trace level") != std::string::npos, c.complaint);
    std::fclose(err);
    ::unlink(TracePath().c_str());
  }
}

TEST(TraceBaseName, CutsAtEitherSeparator) {
  EXPECT_STREQ(TraceBaseName("plain.cpp"), "plain.cpp");
  EXPECT_STREQ(TraceBaseName("a/b/c.cpp"), "c.cpp");
  EXPECT_STREQ(TraceBaseName("C:\\x\\y.cpp"), "y.cpp");
}

}  // namespace

/*
 * Exercises the message log without drawing: which lines it accepts, how long they live, which one
 * gives way when it is full, and how long text is split. Time passes only through Update, so the
 * tests choose the age of each line by the seconds they hand over. The player's detail setting and
 * the command-line configuration lie outside the log, and tests that change them have to put them
 * back. A lower level number means a more important message.
 */
#include "shell/message_log.h"

#include <gtest/gtest.h>

#include <string>

#include "player/plrfile.h"
#include "shell/config.h"

namespace {

class MessageLogTest : public ::testing::Test {
 protected:
  // The setting belongs to the global player file, so it is saved here and restored in TearDown
  // for the tests that follow. At 3, messages of levels 1 to 3 are all accepted.
  void SetUp() override {
    savedLevel_ = GetPlayerFile().game.messageCenterDetail.Get();
    GetPlayerFile().game.messageCenterDetail.Set(3);
  }
  void TearDown() override { GetPlayerFile().game.messageCenterDetail.Set(savedLevel_); }

  MessageLog log_;
  int savedLevel_ = 3;
};

TEST_F(MessageLogTest, LevelAboveThePlayersSettingIsIgnored) {
  struct Case {
    int setting;
    int level;
    bool shown;
  };
  const Case cases[] = {
      {3, 1, true}, {3, 2, true}, {3, 3, true}, {3, 4, false},
      {1, 1, true}, {1, 2, false}, {0, 1, false},
  };
  for (const Case& c : cases) {
    GetPlayerFile().game.messageCenterDetail.Set(c.setting);
    // A line accepted in an earlier case would still be live and make a refused one look shown.
    log_.Clear();
    log_.AddMessage("line", c.level);
    EXPECT_EQ(log_.FindLine("line") != nullptr, c.shown) << "setting " << c.setting << " level " << c.level;
  }
}

TEST_F(MessageLogTest, LevelColourUnlessAColourIsGiven) {
  log_.AddMessage("red", 1);
  log_.AddMessage("yellow", 2, MessageLog::kLevelColour);
  log_.AddMessage("white", 3);
  // A given colour replaces only the colour; the line keeps level 1, which still decides its
  // importance.
  log_.AddMessage("blue", 1, 0xFF0000FFu);
  EXPECT_EQ(log_.FindLine("red")->colour, MessageLog::kRed);
  EXPECT_EQ(log_.FindLine("yellow")->colour, MessageLog::kYellow);
  EXPECT_EQ(log_.FindLine("white")->colour, MessageLog::kWhite);
  EXPECT_EQ(log_.FindLine("blue")->colour, 0xFF0000FFu);
  EXPECT_EQ(log_.FindLine("blue")->level, 1);
}

TEST_F(MessageLogTest, LinesExpireAfterFiveSecondsAndAnEqualLineRenews) {
  log_.AddMessage("Screen Saved", 3);
  log_.Update(4.9f);
  EXPECT_NE(log_.FindLine("Screen Saved"), nullptr);
  // 4.9 and 0.2 make 5.1 seconds, just past the lifetime.
  log_.Update(0.2f);
  EXPECT_EQ(log_.FindLine("Screen Saved"), nullptr);
  EXPECT_EQ(log_.CountLive(), 0);

  // Added every frame, the same text keeps one line alive.
  for (int frame = 0; frame < 600; ++frame) {
    log_.AddMessage("PAUSED", 3);
    log_.Update(1.0f / 60.0f);
  }
  EXPECT_EQ(log_.CountLive(), 1);
  log_.Update(4.0f);
  EXPECT_NE(log_.FindLine("PAUSED"), nullptr);
  // Since the last repeat 1/60, 4.0 and 1.1 seconds have passed, about 5.12.
  log_.Update(1.1f);
  EXPECT_EQ(log_.FindLine("PAUSED"), nullptr);
}

TEST_F(MessageLogTest, NinthLineReplacesALiveLineOnlyWhenNotLessImportant) {
  // Eight live lines at level 2, ageing one after another.
  for (int i = 0; i < MessageLog::kSlots; ++i) {
    log_.AddMessage(("line " + std::to_string(i)).c_str(), 2);
    log_.Update(0.1f);
  }
  ASSERT_EQ(log_.CountLive(), MessageLog::kSlots);

  log_.AddMessage("less important", 3);
  EXPECT_EQ(log_.FindLine("less important"), nullptr);
  EXPECT_EQ(log_.CountLive(), MessageLog::kSlots);

  // Equal level: the line closest to expiry (the oldest) gives way.
  log_.AddMessage("same level", 2);
  EXPECT_NE(log_.FindLine("same level"), nullptr);
  EXPECT_EQ(log_.FindLine("line 0"), nullptr);

  log_.AddMessage("more important", 1);
  EXPECT_NE(log_.FindLine("more important"), nullptr);
  EXPECT_EQ(log_.FindLine("line 1"), nullptr);
  EXPECT_EQ(log_.CountLive(), MessageLog::kSlots);
}

TEST_F(MessageLogTest, LeastImportantLiveLineGivesWayFirst) {
  // The chat line and seven flags fill all eight slots. The second chat may displace the first,
  // being of equal level, but none of the flags.
  log_.AddMessage("chat", 3);
  for (int i = 0; i < MessageLog::kSlots - 1; ++i) log_.AddMessage(("flag " + std::to_string(i)).c_str(), 1);
  log_.AddMessage("another chat", 3);
  EXPECT_NE(log_.FindLine("another chat"), nullptr);
  EXPECT_EQ(log_.FindLine("chat"), nullptr);
  for (int i = 0; i < MessageLog::kSlots - 1; ++i) {
    EXPECT_NE(log_.FindLine(("flag " + std::to_string(i)).c_str()), nullptr);
  }
  // Drawn oldest first: the replacement is the newest line.
  const auto lines = log_.LiveLinesOldestFirst();
  ASSERT_EQ(lines.size(), static_cast<size_t>(MessageLog::kSlots));
  EXPECT_STREQ(lines.back()->text, "another chat");
  EXPECT_STREQ(lines.front()->text, "flag 0");
}

TEST_F(MessageLogTest, WrapsToTheScreenWidth) {
  struct Case {
    int width;
    size_t longest;
  };
  // The limits fit one character per 13 pixels, less one, held between 1 and 127: 800 / 13 gives
  // 61, so 60; 2560 / 13 gives 196, cut to 127; widths 0 and 13 are raised to 1.
  const Case cases[] = {{800, 60}, {1024, 77}, {1664, 127}, {2560, 127}, {0, 1}, {13, 1}};
  const std::string words =
      "Lap times are shown as minutes and seconds with three decimals, and every car keeps "
      "its own best lap, which the race status display shows next to its name on the board";
  const std::string solid(300, 'x');
  for (const Case& c : cases) {
    for (const std::string& text : {words, solid}) {
      const auto pieces = MessageLog::WrapText(text.c_str(), c.width);
      std::string joined;
      for (const std::string& piece : pieces) {
        EXPECT_LE(piece.size(), c.longest) << c.width;
        joined += piece;
      }
      // Joining the pieces restores the text, so the blank at a break stays at the end of its
      // piece.
      EXPECT_EQ(joined, text) << c.width;
    }
  }
  // Breaks after a blank in the second half of the piece, else cuts hard.
  EXPECT_EQ(MessageLog::WrapText("aaaaaaaaaa bbbbbbbbbb", 13 * 16),
            (std::vector<std::string>{"aaaaaaaaaa ", "bbbbbbbbbb"}));
  // The limit is 16 - 1 = 15. The blank after "aaa" lies in the first half, so the piece is cut at
  // 15 characters; in the case above the blank is the 11th character and serves as the break.
  EXPECT_EQ(MessageLog::WrapText("aaa bbbbbbbbbbbbbbbbbb", 13 * 16),
            (std::vector<std::string>{"aaa bbbbbbbbbbb", "bbbbbbb"}));
  EXPECT_EQ(MessageLog::WrapText("short", 800), (std::vector<std::string>{"short"}));

  log_.SetScreenSize(800, 600);
  log_.AddMessage(words.c_str(), 3);
  // The 167 characters break after "three " and "the ", giving pieces of 54, 58 and 55.
  EXPECT_EQ(log_.CountLive(), 3);
  for (const MessageLine* line : log_.LiveLinesOldestFirst()) EXPECT_LE(std::string(line->text).size(), 60u);
}

TEST_F(MessageLogTest, RemovingLines) {
  log_.AddMessage("PAUSED", 3);
  log_.AddMessage("Yellow flag", 2);
  log_.AddMessage("Yellow flag lap 3", 2);
  // With the last argument true, the call takes the equal line away instead of adding one.
  log_.AddMessage("PAUSED", 3, MessageLog::kLevelColour, true);
  EXPECT_EQ(log_.FindLine("PAUSED"), nullptr);
  // Without the second argument the text must equal the whole line, so nothing goes; with it,
  // "Yellow" matches both flag lines.
  log_.RemoveMessage("Yellow");
  EXPECT_EQ(log_.CountLive(), 2);
  log_.RemoveMessage("Yellow", true);
  EXPECT_EQ(log_.CountLive(), 0);
}

TEST_F(MessageLogTest, FontFromSetFontElseTheCommandLineElseArial) {
  EXPECT_STREQ(log_.GetFontName(), "ARIAL.TTF");
  GetConfig().ParseCommandLine("msgfont=\"COUR.TTF\"");
  EXPECT_STREQ(log_.GetFontName(), "COUR.TTF");
  log_.SetFont("VERDANA.TTF");
  EXPECT_STREQ(log_.GetFontName(), "VERDANA.TTF");
  GetConfig().ParseCommandLine("msgfont=");
  // Emptying the option also clears it for later tests. A new log is needed here because log_
  // still holds the name from SetFont, which goes before the command line.
  EXPECT_STREQ(MessageLog().GetFontName(), "ARIAL.TTF");
}

TEST(MessageLogChat, FormatChatLine) {
  struct Case {
    const char* sender;
    const char* text;
    size_t size;
    bool result;
    const char* line;
  };
  // A size of 10 leaves room for nine characters and the terminator: "Kim: a lo". Without text the
  // result is false, yet the buffer must still become an empty string.
  const Case cases[] = {
      {"Kim", "go go go", 64, true, "Kim: go go go"},
      {"Kim", "a long message", 10, true, "Kim: a lo"},
      {"Kim", "", 64, false, ""},
      {"Kim", nullptr, 64, false, ""},
      {nullptr, "hi", 64, true, ": hi"},
  };
  for (const Case& c : cases) {
    char out[64];
    // The filler shows up in the comparison if the terminator, or the empty string of a refused
    // line, is not written.
    std::fill(std::begin(out), std::end(out), '#');
    EXPECT_EQ(MessageLog::FormatChatLine(c.sender, c.text, out, c.size), c.result);
    EXPECT_STREQ(out, c.line);
  }
  EXPECT_FALSE(MessageLog::FormatChatLine("Kim", "hi", nullptr, 10));
}

}  // namespace

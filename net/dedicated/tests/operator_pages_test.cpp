// The operator's pages driven through the line mode: the buttons that post commands, chat,
// booting, the events lists, connection and players, the options, closing, and refused lines.
#include <gtest/gtest.h>

#include "net/dedicated/line_mode_view.h"
#include "net/dedicated/tests/operator_test_support.h"
#include "vehicles/scene_list.h"

namespace {

using operator_test::Commands;
using operator_test::Items;

// Drives the operator's window as a person at the line mode would: a text line goes through the
// view to the window, and the answer is "ok" or "?". The fixture builds the four pages, attaches
// the view, hands over settings and events, fills the pages and shows the events page. Results are
// read from the view's controls, from the window's settings, and from the shared handshake word,
// command queue and pending chat line. Those shared values outlive a window, so they are reset
// around each test. Button and bar lines act on the page that is shown, so the page order within a
// test matters.
class OperatorPagesTest : public ::testing::Test {
 protected:
  // The order counts: the pages exist before the view is attached, and settings and events are in
  // place before FillPages turns them into control contents.
  void SetUp() override {
    operator_test::ResetShared();
    for (int page : {kPageStatus, kPageEvents, kPageOptions, kPageClosing}) view.CreatePage(page);
    window.AttachView(&view);
    window.SetSettings(settings);
    window.SetEvents(operator_test::Events());
    window.FillPages(operator_test::Scenes());
    window.ShowPage(kPageEvents);
  }
  void TearDown() override { operator_test::ResetShared(); }

  std::string Do(const std::string& line) { return view.HandleLine(window, line); }
  // Starts the window again from the fixture's settings, dropping what the operator changed in
  // them, and shows them in the controls. The events given in SetUp are not set again.
  void Refill() {
    window.SetSettings(settings);
    window.FillPages(operator_test::Scenes());
  }

  DedicatedSettings settings;
  // The two arguments are the input and output descriptors. There are none here, as the lines are
  // handed straight to HandleLine.
  LineModeView view{-1, -1};
  DedicatedServerWindow window;
};

// The event list is BRAVO, ALPHA, MISSING. The selected list keeps that order and drops the name
// without a scene; the scenes left over, Charlie and Delta, become the available ones.
TEST_F(OperatorPagesTest, FillShowsTheSettingsAndTheEventLists) {
  EXPECT_EQ(view.ShownPage(), kPageEvents);
  EXPECT_EQ(Items(view, kPageEvents, 1000), "Charlie 300|Delta 200");
  EXPECT_EQ(Items(view, kPageEvents, 1003), "Bravo 400|Alpha 500");  // the missing event skipped
  EXPECT_EQ(window.GetSelectedEventFiles(), (std::vector<std::string>{"BRAVO", "ALPHA"}));
  EXPECT_EQ(view.GetText(kPageStatus, 1047), "");
  EXPECT_EQ(view.GetText(kPageStatus, 1195), "");
  EXPECT_EQ(view.ComboIndex(kPageEvents, 1042), 0);
  // The upload bar is usable only with the custom connection, and the first combo entry is chosen
  // here.
  EXPECT_FALSE(view.IsEnabled(kPageEvents, 1200));
  EXPECT_EQ(view.GetText(kPageEvents, 1043), "22 kbits/s");
  EXPECT_EQ(view.Limit(kPageOptions, 1024), 23);
  EXPECT_EQ(view.Limit(kPageOptions, 1025), 15);
  EXPECT_EQ(view.Limit(kPageStatus, 1024), 80);
  EXPECT_TRUE(view.IsChecked(kPageOptions, 1006));
  EXPECT_FALSE(view.IsChecked(kPageOptions, 1011));
  EXPECT_EQ(view.ComboIndex(kPageOptions, 1029), 1);
  EXPECT_EQ(view.TrackPos(kPageOptions, 1198), 10);
  EXPECT_EQ(view.GetText(kPageOptions, 1037), "10%");
  EXPECT_EQ(view.GetText(kPageOptions, 1038), "100%");

  // The race length is stored as a fraction and shown as a percentage, so 0.25 reads "25%".
  settings.raceLength = 0.25f;
  Refill();
  EXPECT_EQ(view.GetText(kPageOptions, 1037), "25%");
}

// "finish" also switches to the status page, which the button numbered 1185 needs to be reachable.
// That button and "next event" are the same control, so the second try is refused. The queue ends
// with 3, 1, 2 in the order pressed, with -1 where a boot would carry a node, and the refused
// lines add nothing.
TEST_F(OperatorPagesTest, CommandButtonsPostAndDisableThemselves) {
  EXPECT_EQ(Do("finish"), "ok");
  EXPECT_EQ(view.ShownPage(), kPageStatus);
  EXPECT_FALSE(view.IsEnabled(kPageOptions, 1034));
  EXPECT_EQ(Do("finish"), "?");  // disabled now
  EXPECT_EQ(Do("next session"), "ok");
  EXPECT_FALSE(view.IsEnabled(kPageStatus, 1005));
  EXPECT_EQ(Do("press 1185"), "ok");
  EXPECT_FALSE(view.IsEnabled(kPageStatus, 1185));
  EXPECT_EQ(Do("next event"), "?");
  EXPECT_EQ(Commands(), (std::vector<OperatorCommand>{{3, -1}, {1, -1}, {2, -1}}));
}

TEST_F(OperatorPagesTest, ChatSendsAtMost127CharactersAndKeeps128Lines) {
  ASSERT_EQ(Do("page 3"), "ok");
  EXPECT_FALSE(view.IsEnabled(kPageStatus, 1007));
  EXPECT_EQ(Do("text 1024 hello"), "ok");
  EXPECT_TRUE(view.IsEnabled(kPageStatus, 1007));
  // A text line with nothing after the number empties the entry, which disables the send button
  // again.
  EXPECT_EQ(Do("text 1024 "), "ok");
  EXPECT_FALSE(view.IsEnabled(kPageStatus, 1007));
  EXPECT_EQ(Do("press 1007"), "?");

  // The answer is still "ok": the text is cut to 80 characters, not refused.
  EXPECT_EQ(Do("text 1024 " + std::string(100, 't')), "ok");
  EXPECT_EQ(view.GetText(kPageStatus, 1024).size(), 80u);  // typing stops at the limit

  // "say" is not held to the entry's 80 characters but to 127. The cut comes before the "> " is
  // put in front, so the line in the chat list is 129 characters long.
  const std::string longLine(200, 'x');
  EXPECT_EQ(Do("say " + longLine), "ok");
  EXPECT_EQ(PendingChatLine().Get(), longLine.substr(0, 127));
  EXPECT_EQ(view.GetText(kPageStatus, 1024), "");
  EXPECT_FALSE(view.IsEnabled(kPageStatus, 1007));
  ASSERT_EQ(view.ListCount(kPageStatus, 1034), 1);
  EXPECT_EQ(view.ListText(kPageStatus, 1034, 0), "> " + longLine.substr(0, 127));

  for (int i = 0; i < 140; ++i) window.AddChatLine("line " + std::to_string(i));
  EXPECT_EQ(view.ListCount(kPageStatus, 1034), 128);
  EXPECT_EQ(view.ListText(kPageStatus, 1034, 127), "line 139");
  EXPECT_EQ(view.ListText(kPageStatus, 1034, 0), "line 12");
  // Kept scrolled to the bottom while it was there...
  EXPECT_EQ(view.ListTop(kPageStatus, 1034), 128 - view.ListRows(kPageStatus, 1034));
  // ...and left where the operator scrolled it otherwise.
  view.ListSetTop(kPageStatus, 1034, 10);
  window.AddChatLine("one more");
  EXPECT_EQ(view.ListTop(kPageStatus, 1034), 9);  // the oldest line dropped moves it up one
}

// The number after "boot" is the client's node, stored with its list item, not its position in the
// list: 7 finds Bob in the second row. The boot button is disabled afterwards although Ann is
// still listed.
TEST_F(OperatorPagesTest, BootRemovesTheClientAndPostsItsNode) {
  window.ShowPage(kPageStatus);
  view.ListAdd(kPageStatus, 1033, "Ann (id: 3)", 3);
  view.ListAdd(kPageStatus, 1033, "Bob (id: 7)", 7);
  view.Enable(kPageStatus, 1006, true);
  EXPECT_EQ(Do("boot 99"), "?");
  EXPECT_EQ(Do("boot 7"), "ok");
  EXPECT_EQ(Items(view, kPageStatus, 1033), "Ann (id: 3)");
  EXPECT_FALSE(view.IsEnabled(kPageStatus, 1006));
  EXPECT_EQ(Commands(), (std::vector<OperatorCommand>{{kCommandBoot, 7}}));
}

TEST_F(OperatorPagesTest, EventListsAddRemoveAndReorder) {
  struct Step {
    std::vector<std::string> lines;
    const char* available;
    const char* selected;
  };
  // Each row starts from the lists the previous row left, so rows can't be reordered or removed
  // alone. Available events stay sorted by name, while added ones go to the end of the selected
  // list. 1001 adds, 1002 removes, 1004 moves up and 1005 moves down; "enter" on an item moves it
  // to the other list. The second press of 1004 finds Delta already at the top and changes
  // nothing. In the last row the bottom item is among those selected, so the order stays.
  const Step steps[] = {
      {{"select 1000 Delta 200", "press 1001"}, "Charlie 300", "Bravo 400|Alpha 500|Delta 200"},
      {{"select 1003 Bravo 400", "select 1003 +Alpha 500", "press 1002"}, "Alpha 500|Bravo 400|Charlie 300", "Delta 200"},
      {{"enter 1000 Charlie 300"}, "Alpha 500|Bravo 400", "Delta 200|Charlie 300"},
      {{"enter 1003 Delta 200"}, "Alpha 500|Bravo 400|Delta 200", "Charlie 300"},
      {{"select 1000 Alpha 500", "select 1000 +Delta 200", "press 1001"}, "Bravo 400", "Charlie 300|Alpha 500|Delta 200"},
      {{"select 1003 Delta 200", "press 1004"}, "Bravo 400", "Charlie 300|*Delta 200|Alpha 500"},
      {{"press 1004", "press 1004"}, "Bravo 400", "*Delta 200|Charlie 300|Alpha 500"},
      {{"press 1005"}, "Bravo 400", "Charlie 300|*Delta 200|Alpha 500"},
      {{"select 1003 +Alpha 500", "press 1005"}, "Bravo 400", "Charlie 300|*Delta 200|*Alpha 500"},
  };
  for (const Step& step : steps) {
    for (const std::string& line : step.lines) ASSERT_EQ(Do(line), "ok") << line;
    EXPECT_EQ(Items(view, kPageEvents, 1000), step.available) << step.lines.back();
    EXPECT_EQ(Items(view, kPageEvents, 1003), step.selected) << step.lines.back();
  }
  // The files follow the order shown in the selected list, so moving an event up or down changes
  // the order the server gets.
  EXPECT_EQ(window.GetSelectedEventFiles(), (std::vector<std::string>{"CHARLIE", "DELTA", "ALPHA"}));
}

// Each list has its own pair of read-outs: 1040 and 1045 for the available events, 1041 and 1046
// for the selected ones. The second of each pair joins track type and length with a comma.
TEST_F(OperatorPagesTest, ASingleSelectionShowsLocationAndTrackType) {
  EXPECT_EQ(Do("select 1000 Charlie 300"), "ok");
  EXPECT_EQ(view.GetText(kPageEvents, 1040), "Charlie Mile");
  EXPECT_EQ(view.GetText(kPageEvents, 1045), "Oval, 1.0 mile");
  EXPECT_EQ(Do("select 1003 Alpha 500"), "ok");
  EXPECT_EQ(view.GetText(kPageEvents, 1041), "Alpha Speedway");
  EXPECT_EQ(view.GetText(kPageEvents, 1046), "Speedway, 1.5 miles");
  // Two selected: the read-outs stay as they were.
  EXPECT_EQ(Do("select 1003 +Bravo 400"), "ok");
  EXPECT_EQ(view.GetText(kPageEvents, 1041), "Alpha Speedway");
}

TEST_F(OperatorPagesTest, ConnectionAndPlayers) {
  struct Case {
    int dsfm;
    std::vector<std::string> lines;
    int upload;
    int top;       // the players bar's range is 2..top
    int position;
    const char* name;
  };
  // Custom (entry 5) starts at 102 kbits/s and then follows the upload bar, which holds a position
  // of 1 at 22. The name comes from the speed alone, so custom at 10000 reads "LAN". A `dsfm` of 1
  // lowers the top from 10 to 9 but leaves the modem's 3. With 9597 the range reaches 9 even for a
  // modem, whose bar still stands at 3 while the stored maximum is 9.
  const Case cases[] = {
      {0, {"combo 1042 0"}, 22, 3, 3, "Modem"},
      {0, {"combo 1042 1"}, 51, 5, 5, "ISDN"},
      {0, {"combo 1042 2"}, 102, 7, 7, "Broadband"},
      {0, {"combo 1042 3"}, 205, 10, 10, "Broadband"},
      {0, {"combo 1042 4"}, 10000, 10, 10, "LAN"},
      {0, {"combo 1042 5"}, 102, 7, 7, "Broadband"},
      {0, {"combo 1042 5", "track 1200 10000"}, 10000, 10, 10, "LAN"},
      {0, {"combo 1042 5", "track 1200 1"}, 22, 3, 3, "Modem"},
      {1, {"combo 1042 0"}, 22, 3, 3, "Modem"},
      {1, {"combo 1042 3"}, 205, 9, 9, "Broadband"},
      {1, {"combo 1042 4"}, 10000, 9, 9, "LAN"},
      {9597, {"combo 1042 0"}, 22, 9, 3, "Modem"},
      {9597, {"combo 1042 4"}, 10000, 9, 9, "LAN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.back() + " DSFM " + std::to_string(c.dsfm));
    // The refill puts the starting connection back, so a case doesn't inherit the speed or bar
    // position of the one before.
    settings.dsfm = c.dsfm;
    Refill();
    for (const std::string& line : c.lines) ASSERT_EQ(Do(line), "ok") << line;
    const DedicatedSettings s = window.GetSettings();
    EXPECT_EQ(s.uploadSpeed, c.upload);
    EXPECT_EQ(s.maxPlayers, c.top);
    int low = 0, high = 0;
    view.TrackRange(kPageEvents, 1201, &low, &high);
    EXPECT_EQ(low, 2);
    EXPECT_EQ(high, c.top);
    EXPECT_EQ(view.TrackPos(kPageEvents, 1201), c.position);
    EXPECT_EQ(view.GetText(kPageEvents, 1036), std::to_string(c.position));
    EXPECT_EQ(view.GetText(kPageEvents, 1043), std::to_string(c.upload) + " kbits/s");
    EXPECT_EQ(view.IsEnabled(kPageEvents, 1200), s.connectionType == kConnectionCustom);
    EXPECT_EQ(ConnectionName(s.uploadSpeed), c.name);
  }
  // Moving the players bar stores its position, kept inside the range.
  ASSERT_EQ(Do("track 1201 6"), "ok");
  // The last case left the range at 2..9, so 6 is taken as it is and 50 is held at 9.
  EXPECT_EQ(window.GetSettings().maxPlayers, 6);
  ASSERT_EQ(Do("track 1201 50"), "ok");
  EXPECT_EQ(window.GetSettings().maxPlayers, 9);
  EXPECT_EQ(view.GetText(kPageEvents, 1036), "9");
}

TEST_F(OperatorPagesTest, OptionsStoreTheirValues) {
  ASSERT_EQ(Do("page 5"), "ok");
  // The race name is 40 digits long and is cut to the entry's 23; the password ends at the
  // carriage return, leaving "first".
  for (const char* line : {"check 1011 1", "check 1006 0", "combo 1029 7", "combo 1032 2", "track 1198 25",
                           "track 1199 40", "text 1024 0123456789012345678901234567890123456789",
                           "text 1025 first\rsecond"}) {
    ASSERT_EQ(Do(line), "ok") << line;
  }
  const DedicatedSettings s = window.GetSettings();
  EXPECT_EQ(s.allow[kAllowInvulnerable], 1);
  EXPECT_EQ(s.allow[kAllowSteerHelp], 0);
  EXPECT_EQ(s.fuelUsage, 7);
  EXPECT_EQ(s.weather, 2);
  EXPECT_FLOAT_EQ(s.raceLength, 0.25f);
  EXPECT_EQ(view.GetText(kPageOptions, 1037), "25%");
  EXPECT_EQ(s.damageMultiplier, 40);
  EXPECT_EQ(view.GetText(kPageOptions, 1038), "40%");
  EXPECT_EQ(s.raceName, "01234567890123456789012");
  EXPECT_EQ(s.password, "first");
  EXPECT_EQ(Do("track 1198 1"), "ok");  // held at 3%
  EXPECT_FLOAT_EQ(window.GetSettings().raceLength, 0.03f);
  EXPECT_EQ(Do("press 1035"), "ok");
  EXPECT_EQ(view.ShownPage(), kPageEvents);
}

// "exit" and "close" differ by page. On the status page both set the closing handshake and show
// the closing notice. On the events page "exit" does the same with server state 0, but with state
// 4 it only returns to the status page. "close" on the events, options or closing page asks the
// loop to quit and leaves the handshake word and the shown page as they were.
TEST_F(OperatorPagesTest, ClosingFromEachPage) {
  struct Case {
    int page;
    int serverState;
    const char* line;
    int handshake;
    int shown;
    bool quit;
  };
  const Case cases[] = {
      {kPageStatus, 0, "exit", kHandshakeClosing, kPageClosing, false},
      {kPageStatus, 4, "close", kHandshakeClosing, kPageClosing, false},
      {kPageEvents, 0, "exit", kHandshakeClosing, kPageClosing, false},
      {kPageEvents, 4, "exit", kHandshakeStarting, kPageStatus, false},
      {kPageEvents, 0, "close", kHandshakeStarting, kPageEvents, true},
      {kPageOptions, 0, "close", kHandshakeStarting, kPageOptions, true},
      {kPageClosing, 0, "close", kHandshakeStarting, kPageClosing, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + " " + c.line);
    operator_test::ResetShared();
    // A new window per case keeps a quit request from carrying over. The view and its pages are
    // reused, so the page is set again each time.
    DedicatedServerWindow fresh;
    fresh.AttachView(&view);
    fresh.SetServerState(c.serverState);
    view.ShowPage(c.page);
    EXPECT_EQ(view.HandleLine(fresh, c.line), "ok");
    EXPECT_EQ(HandshakeWord().Get(), c.handshake);
    EXPECT_EQ(view.ShownPage(), c.shown);
    EXPECT_EQ(fresh.QuitRequested(), c.quit);
  }
}

TEST_F(OperatorPagesTest, RefusedLinesAnswerAQuestionMarkAndChangeNothing) {
  // The snapshot covers the controls, several settings, the number of queued commands and the
  // pending chat line, so a line that is refused but still has an effect is caught.
  const std::string before = operator_test::Snapshot(view, window);
  // Among the reasons for refusal: words left over after a complete line, numbers with trailing
  // letters, a combo index past the last entry (5), a control of the wrong kind or on another
  // page, a disabled bar (1200 without the custom connection), a client that isn't listed, and
  // capitals in the command word.
  for (const char* line : {"", "bogus", "press", "press x", "press 9999", "press 1001 now", "press 1032", "page 9",
                           "page 1", "page x", "select 1000 Nope", "enter 1003", "text 1042 hi", "combo 1042 6",
                           "combo 1042 -1", "combo 1042 1x", "track 1200 500", "check 1006 1", "boot x", "boot 3",
                           "say", "finish now", "show me", "select 1040 x", "track 1201", "PRESS 1001"}) {
    EXPECT_EQ(Do(line), "?") << line;
  }
  ASSERT_EQ(Do("page 5"), "ok");
  for (const char* line : {"check 1006 2", "check 1018 1", "combo 1028 3", "press 2"}) EXPECT_EQ(Do(line), "?") << line;
  // The shown page is part of the snapshot, so the events page has to be back before comparing.
  ASSERT_EQ(Do("page 4"), "ok");
  EXPECT_EQ(operator_test::Snapshot(view, window), before);
}

// The shared operator script in the line mode, with what each line leaves behind.
TEST_F(OperatorPagesTest, TheOperatorScript) {
  operator_test::AddClients(view);
  std::vector<std::string> answers;
  for (const std::string& line : operator_test::Script()) answers.push_back(Do(line));
  // Three lines are refused: "bogus"; "track 1200 300", because choosing connection 3 just before
  // disabled the upload bar again; and the later "press 1005", which by then means the status
  // page's session button, already disabled by "next session".
  const std::vector<std::string> expected = {
      "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "?", "?",
      "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "?", "ok", "ok",
  };
  EXPECT_EQ(answers, expected);
  EXPECT_EQ(Items(view, kPageEvents, 1000), "*Alpha 500|Bravo 400");
  EXPECT_EQ(Items(view, kPageEvents, 1003), "Delta 200|*Charlie 300");
  EXPECT_EQ(view.GetText(kPageEvents, 1040), "Alpha Speedway");
  const DedicatedSettings s = window.GetSettings();
  EXPECT_EQ(s.connectionType, 3);
  EXPECT_EQ(s.uploadSpeed, 205);
  // The script set the players bar to 4, but choosing connection 3 afterwards put the maximum back
  // to the top of its range.
  EXPECT_EQ(s.maxPlayers, 10);
  EXPECT_EQ(s.allow[kAllowInvulnerable], 1);
  EXPECT_EQ(s.fuelUsage, 3);
  EXPECT_FLOAT_EQ(s.raceLength, 0.25f);
  EXPECT_EQ(s.raceName, "Friday Night");
  EXPECT_EQ(s.password, "secret");
  EXPECT_EQ(Commands(), (std::vector<OperatorCommand>{{3, -1}, {kCommandBoot, 7}, {1, -1}, {2, -1}}));
  // The pending line holds just the latest text, so the long one has replaced "hello"; the chat
  // list keeps both.
  EXPECT_EQ(PendingChatLine().Get(), std::string(127, 'x'));
  EXPECT_EQ(Items(view, kPageStatus, 1034), "> hello|> " + std::string(127, 'x'));
  EXPECT_EQ(Items(view, kPageStatus, 1033), "Ann (id: 3)");
  EXPECT_EQ(view.ShownPage(), kPageClosing);
  EXPECT_EQ(HandshakeWord().Get(), kHandshakeClosing);
}

// Uses the process-wide scene list rather than the fixture's fixed scenes, so it checks how loaded
// scene data becomes the texts of the events page.
TEST(OperatorScenes, TheDemoSceneListGivesTheEventsPageItsTexts) {
  ASSERT_EQ(GetSceneList().LoadFrom(VORTREK_DEMO_PATH("/Tracks/")), 1);
  const std::vector<OperatorScene> scenes = DedicatedServerWindow::ScenesFromSceneList();
  // The shared list is loaded from a missing directory before the checks, so a failing one can't
  // leave the demo tracks behind. The checks read only the scenes already taken.
  GetSceneList().LoadFrom("/nonexistent/");
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_EQ(scenes[0].fileName, "Oval");
  EXPECT_EQ(scenes[0].eventName, "Vortrek Demo 200");
  EXPECT_EQ(scenes[0].trackName, "Demo Oval");
  EXPECT_EQ(scenes[0].trackType, "Speedway");
  EXPECT_EQ(scenes[0].length, "1.5 km");
}

}  // namespace

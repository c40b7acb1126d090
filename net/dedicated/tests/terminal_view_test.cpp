// The terminal operator view: its keys as one table, the operator's script through its
// command line giving what the line mode gives, the pages as drawn, and the operator's thread
// on a pseudo-terminal that is given back as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "engine/util/tests/temp_folder.h"
#include "net/dedicated/line_mode_view.h"
#include "net/dedicated/terminal_view.h"
#include "net/dedicated/tests/operator_test_support.h"
#include "tests/unit_support/test_files.h"

namespace {

using operator_test::Commands;
using operator_test::Items;

// Keys reach the view as plain ints. Enter is the carriage return, the same byte the
// pseudo-terminal test sends at the end of each script line, not a newline.
constexpr int kTab = '\t';
constexpr int kEnter = '\r';
constexpr int kEscape = 27;

// Drives the view without a terminal: its descriptors are -1 and no operator thread runs. Keys,
// clicks and error lines are handed to it directly, and the result is read from its controls or
// from the cells that Screen() returns.
class TerminalViewTest : public ::testing::Test {
 protected:
  // The handshake word and the command queue are reached through free functions rather than
  // through the window, so they outlive a test and are reset on both sides of it. The pages are
  // created first because filling and showing them needs their controls.
  void SetUp() override {
    operator_test::ResetShared();
    for (int page : {kPageStatus, kPageEvents, kPageOptions, kPageClosing}) view.CreatePage(page);
    window.AttachView(&view);
    window.SetEvents(operator_test::Events());
    window.FillPages(operator_test::Scenes());
    window.ShowPage(kPageEvents);
  }
  void TearDown() override { operator_test::ResetShared(); }

  void Keys(const std::vector<int>& keys) {
    for (int k : keys) view.HandleKey(window, k);
  }
  void Type(const std::string& text) {
    // The cast matters where char is signed: a byte above 127 would otherwise arrive as a negative
    // key code.
    for (char c : text) view.HandleKey(window, static_cast<unsigned char>(c));
  }
  // One line of the operator's script through the command line; its answer.
  std::string Command(const std::string& line) {
    view.HandleKey(window, kKeyCommandLine);
    Type(line);
    view.HandleKey(window, kEnter);
    const std::string shown = view.Screen().text.back();
    // rfind with position 0 is a prefix test. The view shows its answer on the bottom row with a
    // four-character prefix, and this cuts it down to the bare "ok" or "?" that can be compared
    // with what LineModeView::HandleLine returns.
    return shown.rfind("ok  ", 0) == 0 ? "ok" : shown.rfind("?   ", 0) == 0 ? "?" : "no answer";
  }
  std::string Row(int row) const { return view.Screen().text[row]; }
  std::string ScreenText() const {
    std::string all;
    for (const std::string& row : view.Screen().text) all += row + "\n";
    return all;
  }

  TerminalView view{-1, -1};
  DedicatedServerWindow window;
};

TEST_F(TerminalViewTest, KeysMoveActAndSkipDisabledControls) {
  struct Case {
    const char* name;
    int page;
    int focus;
    std::vector<int> keys;
    // Control that has the focus after the keys; 0 leaves it uncompared.
    int focusAfter;
    // Takes the view and the window as arguments because each case builds its own pair; the
    // fixture's members are not the ones under test. Null when the focus alone is the result.
    std::function<void(TerminalView&, DedicatedServerWindow&)> check;
  };
  // Some expected values follow from the starting state. The combo starts on item 0, so two steps
  // down and three up go 1, 2, 1, 0, 0: it stops at the first item and does not wrap. Right,
  // right, left on the track bar is one net step and reads 11%, so the bar starts at 10; PageDown
  // then lands on 29, which is 19 further. Twenty characters typed into the password edit leave
  // 15.
  const std::vector<Case> cases = {
      {"tab to the next control", kPageEvents, 1000, {kTab}, 1001, nullptr},
      {"shift-tab back", kPageEvents, 1001, {TerminalKeys::BackTab()}, 1000, nullptr},
      {"tab passes statics and the disabled upload bar", kPageEvents, 1042, {kTab}, 1201, nullptr},
      {"tab passes the disabled Config button and wraps", kPageEvents, 1201, {kTab, kTab}, 1000, nullptr},
      {"arrows move between buttons", kPageEvents, 1001, {TerminalKeys::Down(), TerminalKeys::Right()}, 1003, nullptr},
      {"left and right leave a list", kPageEvents, 1003, {TerminalKeys::Left()}, 1002, nullptr},
      {"up and down move inside a list", kPageEvents, 1000, {TerminalKeys::Down()}, 1000,
       [](TerminalView& v, DedicatedServerWindow&) { EXPECT_EQ(v.Find(kPageEvents, 1000)->caret, 1); }},
      {"space selects in a multiple-selection list", kPageEvents, 1000, {' ', TerminalKeys::Down(), ' '}, 1000,
       [](TerminalView& v, DedicatedServerWindow&) { EXPECT_EQ(Items(v, kPageEvents, 1000), "*Charlie 300|*Delta 200"); }},
      {"enter on an item is a double click", kPageEvents, 1000, {kEnter}, 1000,
       [](TerminalView& v, DedicatedServerWindow&) { EXPECT_EQ(Items(v, kPageEvents, 1003), "Bravo 400|Alpha 500|Charlie 300"); }},
      {"a combo steps through its items", kPageEvents, 1042,
       {TerminalKeys::Down(), TerminalKeys::Down(), TerminalKeys::Up(), TerminalKeys::Up(), TerminalKeys::Up()}, 1042,
       [](TerminalView& v, DedicatedServerWindow&) { EXPECT_EQ(v.ComboIndex(kPageEvents, 1042), 0); }},
      {"a combo step reaches the page procedure", kPageEvents, 1042, {TerminalKeys::Down()}, 1042,
       [](TerminalView& v, DedicatedServerWindow&) { EXPECT_EQ(v.GetText(kPageEvents, 1043), "51 kbits/s"); }},
      {"a track bar moves by one", kPageOptions, 1198, {TerminalKeys::Right(), TerminalKeys::Right(), TerminalKeys::Left()}, 1198,
       [](TerminalView& v, DedicatedServerWindow&) { EXPECT_EQ(v.GetText(kPageOptions, 1037), "11%"); }},
      {"and by a fifth of its range", kPageOptions, 1198, {TerminalKeys::PageDown()}, 1198,
       [](TerminalView& v, DedicatedServerWindow&) { EXPECT_EQ(v.TrackPos(kPageOptions, 1198), 29); }},
      {"home and end", kPageOptions, 1198, {TerminalKeys::End()}, 1198,
       [](TerminalView& v, DedicatedServerWindow&) { EXPECT_EQ(v.TrackPos(kPageOptions, 1198), 100); }},
      {"up and down leave a track bar", kPageOptions, 1198, {TerminalKeys::Down()}, 1199, nullptr},
      {"a check box toggles", kPageOptions, 1011, {kEnter}, 1011,
       [](TerminalView& v, DedicatedServerWindow&) { EXPECT_TRUE(v.IsChecked(kPageOptions, 1011)); }},
      {"and toggles back", kPageOptions, 1011, {' ', ' '}, 1011,
       [](TerminalView& v, DedicatedServerWindow&) { EXPECT_FALSE(v.IsChecked(kPageOptions, 1011)); }},
      {"an edit stops at its limit", kPageOptions, 1025, std::vector<int>(20, 'p'), 1025,
       [](TerminalView& v, DedicatedServerWindow&) { EXPECT_EQ(v.GetText(kPageOptions, 1025), std::string(15, 'p')); }},
      {"backspace", kPageOptions, 1025, {'a', 'b', TerminalKeys::Backspace()}, 1025,
       [](TerminalView& v, DedicatedServerWindow&) { EXPECT_EQ(v.GetText(kPageOptions, 1025), "a"); }},
      {"leaving an edit stores its text", kPageOptions, 1024, {'G', 'o', kTab}, 1025,
       [](TerminalView&, DedicatedServerWindow& w) { EXPECT_EQ(w.GetSettings().raceName, "Go"); }},
      {"enter presses a button", kPageOptions, 1034, {kEnter}, 1033,
       [](TerminalView& v, DedicatedServerWindow&) {
         // Finish leads to the status page and disables itself. The focus expected by this case,
         // 1033, is therefore a control of the new page, its client list.
         EXPECT_EQ(v.ShownPage(), kPageStatus);
         EXPECT_FALSE(v.IsEnabled(kPageOptions, 1034));
       }},
      {"the chat edit's enter sends", kPageStatus, 1024, {'h', 'i', kEnter}, 1024,
       [](TerminalView& v, DedicatedServerWindow&) { EXPECT_EQ(Items(v, kPageStatus, 1034), "> hi"); }},
      {"tab passes the disabled Boot and Send buttons", kPageStatus, 1033, {kTab, kTab, kTab}, 1005, nullptr},
      {"escape is the status page's Exit", kPageStatus, 1033, {kEscape}, 0,
       [](TerminalView& v, DedicatedServerWindow&) {
         // Leaving from the status page has two effects that must come together: the operator sees
         // the closing page, and the handshake word tells the server's thread to shut down.
         EXPECT_EQ(v.ShownPage(), kPageClosing);
         EXPECT_EQ(HandshakeWord().Get(), kHandshakeClosing);
       }},
      {"escape does nothing on the events page", kPageEvents, 1000, {kEscape}, 1000, nullptr},
      {"a colon outside an edit opens the command line", kPageEvents, 1000, {':', 'p', 'a', 'g', 'e', ' ', '5', kEnter}, 1024,
       [](TerminalView& v, DedicatedServerWindow&) { EXPECT_EQ(v.ShownPage(), kPageOptions); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier cases leave traces in the shared state: Finish queues a command and Escape sets the
    // word to closing. Without the reset a later case would start from them.
    TearDown();
    DedicatedServerWindow fresh;
    TerminalView v(-1, -1);
    for (int page : {kPageStatus, kPageEvents, kPageOptions, kPageClosing}) v.CreatePage(page);
    fresh.AttachView(&v);
    fresh.SetEvents(operator_test::Events());
    fresh.FillPages(operator_test::Scenes());
    fresh.ShowPage(c.page);
    v.FocusControl(fresh, c.focus);
    // A case whose starting control cannot take the focus would send its keys to some other
    // control. The assertion ends the whole test there, so the remaining cases are not run.
    ASSERT_EQ(v.FocusId(), c.focus);
    for (int k : c.keys) v.HandleKey(fresh, k);
    if (c.focusAfter != 0) {
      EXPECT_EQ(v.FocusId(), c.focusAfter);
    }
    if (c.check) c.check(v, fresh);
  }
}

TEST_F(TerminalViewTest, MouseClicksFocusAndAct) {
  // "   Add >>" sits on row 5 (page row 4), from column 34; the list's items from row 4.
  view.HandleClick(window, 4, 5, false);  // "Charlie 300"
  // The arguments of HandleClick are row, column and whether it is a double click. Row 4 holds the
  // first item of both lists, so one click gives the list the focus and also selects "Charlie
  // 300".
  EXPECT_EQ(view.FocusId(), 1000);
  EXPECT_EQ(Items(view, kPageEvents, 1000), "*Charlie 300|Delta 200");
  // Column 36 lies inside the Add button, which starts at 34. The click acts on the selection made
  // before it, and the event is appended after the two already chosen.
  view.HandleClick(window, 5, 36, false);
  EXPECT_EQ(Items(view, kPageEvents, 1003), "Bravo 400|Alpha 500|Charlie 300");
  // The double click takes the event back without the Remove button. It returns ahead of "Delta
  // 200", not at the end of the list.
  view.HandleClick(window, 4, 50, true);  // double click on "Bravo 400"
  EXPECT_EQ(Items(view, kPageEvents, 1000), "Bravo 400|Delta 200");
  // Row 21 is also where the page-drawing test finds this button dimmed. A click on a disabled
  // control must change nothing, so the events page stays.
  view.HandleClick(window, 21, 49, false);  // the disabled "Config >>"
  EXPECT_EQ(view.ShownPage(), kPageEvents);
}

// The script of the line-mode test, typed into the command line, leaves after every line what
// the line mode leaves.
TEST_F(TerminalViewTest, TheOperatorScriptGivesTheLineModesResults) {
  // The line mode is the reference: its answer and a snapshot are kept for each script line, so
  // the script can change without any expected values being edited here.
  std::vector<std::string> lineAnswers, lineStates;
  {
    operator_test::ResetShared();
    LineModeView lines(-1, -1);
    DedicatedServerWindow w;
    for (int page : {kPageStatus, kPageEvents, kPageOptions, kPageClosing}) lines.CreatePage(page);
    w.AttachView(&lines);
    w.SetEvents(operator_test::Events());
    w.FillPages(operator_test::Scenes());
    w.ShowPage(kPageEvents);
    // The clients are added before the first line in both runs. If the two runs differed in this,
    // the snapshots would differ for a reason that has nothing to do with the views.
    operator_test::AddClients(lines);
    for (const std::string& line : operator_test::Script()) {
      lineAnswers.push_back(lines.HandleLine(w, line));
      // A snapshot after each line, not just one at the end, makes a difference show up under the
      // script line that caused it.
      lineStates.push_back(operator_test::Snapshot(lines, w));
    }
  }
  // The first run leaves the handshake word at closing and its commands in the queue, and the
  // second run uses the same ones, so they have to be cleared in between.
  operator_test::ResetShared();
  operator_test::AddClients(view);
  const std::vector<std::string> script = operator_test::Script();
  for (size_t i = 0; i < script.size(); ++i) {
    SCOPED_TRACE(script[i]);
    EXPECT_EQ(Command(script[i]), lineAnswers[i]);
    EXPECT_EQ(operator_test::Snapshot(view, window), lineStates[i]);
  }
  EXPECT_EQ(HandshakeWord().Get(), kHandshakeClosing);
}

TEST_F(TerminalViewTest, PagesShowTheirCaptionsLabelsAndInitialTexts) {
  // No window is attached and no page is filled, so the pages show the texts they were created
  // with. That is why a read-out can repeat its label, as in "Game Name: Game Name".
  TerminalView fresh(-1, -1);
  for (int page : {kPageStatus, kPageEvents, kPageOptions, kPageClosing}) fresh.CreatePage(page);
  // The texts are given as drawn: a button's caption stands between "< " and " >", so "Next
  // Session >>" becomes "< Next Session >> >", and the spaces inside "   Add >>" are kept. Check
  // boxes start with "[ ]" and group headings with "-- ".
  const std::vector<std::pair<int, std::vector<std::string>>> pages = {
      {kPageStatus, {"Korvan Vortrek TM 2004 Dedicated Server", "-- Game Information:", "Game Name: Game Name",
                     "Game Version: Game Version", "Connection: LAN", "Frame Rate:", "Clients: Clients", "Track:",
                     "Event:", "Session Info:", "Vote Status: No vote in progress", "Uptime:", "-- Clients:",
                     "< Boot Client >", "Chat:", "< Send Chat >", "< Next Session >> >", "< Next Event >> >",
                     "< Config >> >", "< Exit >"}},
      {kPageEvents, {"Korvan Vortrek TM 2004 Dedicated Server", "Available Events:", "Selected Events:", "<    Add >> >",
                     "< << Remove  >", "Available Event Location", "Available Event Track Type", "Selected Event Location",
                     "Selected Event Track Type", "< + >", "< - >", "Connection Type:", "Upload Speed:", "Players:",
                     "< Config >> >", "< Exit >"}},
      {kPageOptions, {"Korvan Vortrek TM 2004 Dedicated Server", "-- Event Options", "Race Name:", "Password:",
                      "Flag Rules:", "Fuel Usage:", "Tire Usage:", "Mech Failures:", "Weather:", "[ ] Steering Help",
                      "[ ] Braking Help", "[ ] Anti-Lock Braking", "[ ] Traction Control", "[ ] Stability Control",
                      "[ ] Invulnerability", "[ ] Spin Recovery", "[ ] Auto Shifting", "[ ] Auto Clutch",
                      "[ ] Auto Pace Lap", "[ ] Auto Pit Stop", "[ ] Duplicate Vehicles", "Race Length:",
                      "Damage Mult:", "< << Back >", "< Finish >"}},
      {kPageClosing, {"Closing Korvan Vortrek TM 2004 Dedicated Server..."}},
  };
  for (const auto& [page, texts] : pages) {
    fresh.ShowPage(page);
    std::string all;
    // The newline keeps a text from matching across the end of one row and the start of the next.
    for (const std::string& row : fresh.Screen().text) all += row + "\n";
    for (const std::string& text : texts) EXPECT_NE(all.find(text), std::string::npos) << page << ": " << text << "\n" << all;
    EXPECT_EQ(all.find("Spare"), std::string::npos);
  }
  // Every page takes the same area.
  for (const auto& [page, texts] : pages) {
    fresh.ShowPage(page);
    const ScreenCells cells = fresh.Screen();
    EXPECT_EQ(cells.text.size(), static_cast<size_t>(ScreenCells::kRows));
    // size() counts bytes, so this holds only if each row is padded to the full width with one
    // byte to a column. The looks are indexed by the same row and column below, which relies on
    // that.
    for (const std::string& row : cells.text) EXPECT_EQ(row.size(), static_cast<size_t>(ScreenCells::kColumns));
  }
  // Disabled controls are drawn dim.
  fresh.ShowPage(kPageEvents);
  const ScreenCells cells = fresh.Screen();
  const size_t column = cells.text[21].find("< Config >> >");
  // Has to stop the test: npos used as an index into the looks would read far outside the row.
  ASSERT_NE(column, std::string::npos);
  EXPECT_EQ(cells.looks[21][column], CellLook::kDisabled);
}

// A pseudo-terminal pair made by the test, closed with it.
struct PseudoTerminal {
  // -1 marks an end that is not open. If Open fails half-way, the destructor still closes just the
  // end it got, and so does an assertion that returns early from a test.
  int master = -1;
  int slave = -1;
  bool Open() {
    // O_NOCTTY keeps the pair from becoming the test process's controlling terminal, and O_CLOEXEC
    // keeps it out of programs the test starts. The slave can be opened only after grantpt and
    // unlockpt have succeeded on the master.
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    return slave >= 0;
  }
  ~PseudoTerminal() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
};

// The operator's thread on a pseudo-terminal: the script typed as keys, the handshake, and
// the terminal's modes as they were once the thread has ended.
// A line of the standard error goes onto the chat list and the bottom row, its control
// characters replaced; a command being typed keeps the row. With the row free and an edit
// focused, the row names the edit that has the keys (where ":" is text).
TEST_F(TerminalViewTest, ErrorLinesAndTheFocusedEditShowOnTheBottomRow) {
  view.ShowPage(kPageOptions);
  view.FocusControl(window, 1024);
  // The row is padded to the full width, so only the first 44 characters, the length of the hint,
  // are compared.
  EXPECT_EQ(view.Screen().text.back().substr(0, 44), "Typing into Race Name - Ctrl-K for a command");
  // Had the colon opened the command line here, "finish" would have been run as a command and the
  // edit left empty.
  Type(":finish");
  EXPECT_EQ(view.GetText(kPageOptions, 1024), ":finish");
  view.FocusControl(window, 1034);  // a button: no hint
  EXPECT_EQ(view.Screen().text.back().find_first_not_of(' '), std::string::npos);

  // Drawn as it is, this escape sequence would clear the operator's screen. The escape byte
  // becomes "?" and the rest stays as harmless text, while the carriage return at the end leaves
  // nothing behind.
  view.ShowErrorLine(window, "vortrek: lost \x1b[2J\r");
  EXPECT_EQ(Items(view, kPageStatus, 1034), "* vortrek: lost ?[2J");
  EXPECT_EQ(view.Screen().text.back().substr(0, 20), "* vortrek: lost ?[2J");
  view.HandleKey(window, kKeyCommandLine);
  Type("page 3");
  // The line is not lost while the command holds the row: it still goes onto the chat list, as the
  // next checks show.
  view.ShowErrorLine(window, "second");
  EXPECT_EQ(view.Screen().text.back().substr(0, 7), ":page 3");
  EXPECT_EQ(Items(view, kPageStatus, 1034), "* vortrek: lost ?[2J|* second");
  // Ctrl-L only redraws: it types nothing into the command.
  view.HandleKey(window, kKeyRedraw);
  EXPECT_EQ(view.Screen().text.back().substr(0, 7), ":page 3");
  // ":page 3" takes cells 0 to 6, so anything the redraw key had typed would stand in cell 7.
  EXPECT_EQ(view.Screen().text.back()[7], ' ');
}

TEST(TerminalViewThread, RunsOnAPseudoTerminalAndGivesItBack) {
  operator_test::ResetShared();
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Open());
  const int master = pty.master;
  const int slave = pty.slave;
  // The modes before the view touches the terminal, compared with those read after its thread has
  // ended.
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);

  // The screen output is read all the time, so that the terminal never blocks the view.
  std::atomic<bool> reading{true};
  // Written by the reader thread alone and looked at here only after the join, so it needs no
  // lock.
  std::string screen;
  std::thread reader([&] {
    while (reading) {
      pollfd p{master, POLLIN, 0};
      // The 20 ms limit lets the loop look at the flag again when there is no output; a blocking
      // read could leave the join waiting for ever.
      if (poll(&p, 1, 20) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      // Past about 4 MB the output is still read, so the view never blocks, but it is no longer
      // kept.
      if (screen.size() < (1u << 22)) screen.append(buffer, static_cast<size_t>(n));
    }
  });

  {
    // ncurses chooses its terminal description by TERM, so it is set before the operator's thread
    // starts.
    ScopedEnv term("TERM", "xterm");
    DedicatedServerWindow window;
    window.SetEvents(operator_test::Events());
    ASSERT_TRUE(window.StartOperatorThread(std::make_unique<TerminalView>(slave, slave)));
    // Each step gets a minute: the loop ends as soon as the word is there, and a machine
    // loaded far beyond its cores (the sanitizer shards side by side) can take seconds.
    auto waitFor = [&](int value) {
      // Waits for one exact value, not for that value or a later one, so it suits only states that
      // last until the test takes its next step.
      const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (HandshakeWord().Get() != value && std::chrono::steady_clock::now() < patience) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return HandshakeWord().Get() == value;
    };
    ASSERT_TRUE(waitFor(kHandshakePagesMade));
    termios during{};
    tcgetattr(slave, &during);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);  // ncurses has the terminal
    // The view now belongs to the operator's thread, so changes are queued for that thread instead
    // of being made from here. They wait for the pages to be made because they fill controls on
    // them.
    window.QueuePageFill(operator_test::Scenes());
    window.QueueUpdate([](OperatorView& v) { operator_test::AddClients(v); });
    ASSERT_TRUE(waitFor(kHandshakePagesFilled));
    std::string keys;
    // Byte 0x0b is Ctrl-K, which opens the command line whatever has the focus; a colon would be
    // taken as text in an edit. The carriage return runs the line.
    for (const std::string& line : operator_test::Script()) keys += "\x0b" + line + "\r";
    // A short write would cut off the end of the script, and with it the exit that the next wait
    // depends on.
    ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    EXPECT_TRUE(waitFor(kHandshakeClosing));
    // The order counts: the close lets the operator's loop finish and the join waits for it. Only
    // then is the word at its last value, and the commands and settings can be read without racing
    // the thread.
    window.CloseOperatorView();
    window.JoinOperatorThread();
    EXPECT_EQ(HandshakeWord().Get(), kHandshakeLoopEnded);
    // Each pair is a command code and a client's node. Only the boot names a client, 7; the others
    // carry -1.
    EXPECT_EQ(Commands(), (std::vector<OperatorCommand>{{3, -1}, {kCommandBoot, 7}, {1, -1}, {2, -1}}));
    EXPECT_EQ(window.GetSettings().raceName, "Friday Night");
  }
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  // Cleared before the join, since this flag is what ends the reader's loop.
  reading = false;
  reader.join();
  EXPECT_NE(screen.find("Dedicated Server"), std::string::npos);
  operator_test::ResetShared();
}

// A program stopped by a signal while the view has the terminal leaves the terminal as it
// found it. The view runs in a child process, which the signal ends.
TEST(TerminalViewThread, AStopSignalGivesTheTerminalBack) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Open());
  const int master = pty.master;
  const int slave = pty.slave;
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  // Through this pipe the child reports that the view has the terminal. A signal sent earlier
  // could end it before there was anything to give back.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child inherits signal settings over fork. The default action is put back so that SIGTERM
    // really ends the process, which the parent checks below.
    signal(SIGTERM, SIG_DFL);
    setenv("TERM", "xterm", 1);
    TerminalView view(slave, slave);
    view.Begin();
    const char byte = view.Started() ? 1 : 0;
    // _exit leaves without running the exit handlers and buffered output copied from the test
    // program. The codes 2 and 3 tell a failed report from a signal that never came.
    if (write(ready[1], &byte, 1) != 1) _exit(2);
    // At most 1000 waits of 10 ms, about ten seconds, so the child cannot linger if the parent
    // stops early.
    for (int i = 0; i < 1000; ++i) usleep(10000);  // the signal ends it long before
    _exit(3);
  }
  // With the parent's copy closed, a child that dies before reporting gives end of file at once
  // instead of leaving the parent to wait.
  close(ready[1]);
  pollfd p{ready[0], POLLIN, 0};
  char started = 0;
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  ASSERT_EQ(read(ready[0], &started, 1), 1);
  EXPECT_EQ(started, 1);
  termios during{};
  tcgetattr(slave, &during);
  // Shows that the modes really were changed; without it the comparison after the signal would
  // also pass for a view that never took the terminal.
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The child must die of the signal itself. Restoring the terminal and then exiting normally
  // would fail here, because whoever started the program could not see that it was stopped.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  // The screen was left: the last thing written leaves the full-screen mode.
  std::string output;
  char buffer[4096];
  // Reads until the master has been silent for 50 ms. The count bounds the loop, as this process
  // still holds the slave open and no end of file would come.
  for (int i = 0; i < 100; ++i) {
    pollfd m{master, POLLIN, 0};
    if (poll(&m, 1, 50) <= 0) break;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    output.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_NE(output.find("\033[?1049l"), std::string::npos);
  close(ready[0]);
}

}  // namespace

namespace {

// The operator's side of the tmux test: a server's operator view on the pane's terminal,
// until the operator closes it. Skipped unless the tmux test started it.
TEST(TerminalViewTmuxChild, ServesTheOperatorInThePane) {
  // The variable is both the switch and the place for the result: without it an ordinary run of
  // the tests skips this one, which would otherwise wait for an operator.
  const char* folder = std::getenv("VORTREK_OPERATOR_TMUX_DIR");
  if (folder == nullptr) GTEST_SKIP() << "run by TerminalViewTmux only";
  operator_test::ResetShared();
  DedicatedServerWindow window;
  window.SetEvents(operator_test::Events());
  std::unique_ptr<OperatorConsole> console = MakeOperatorConsole();
  // Asked before the console is moved into the window, since the pointer is empty afterwards.
  const bool terminal = dynamic_cast<TerminalView*>(console.get()) != nullptr;
  ASSERT_TRUE(window.StartOperatorThread(std::move(console)));
  // One deadline covers both waits. When it passes, the test still closes the view and writes the
  // result, so the parent sees how far things got.
  const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (HandshakeWord().Get() != kHandshakePagesMade && std::chrono::steady_clock::now() < patience) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  window.QueuePageFill(operator_test::Scenes());
  window.QueueUpdate([](OperatorView& v) { operator_test::AddClients(v); });
  while (HandshakeWord().Get() != kHandshakeClosing && std::chrono::steady_clock::now() < patience) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  window.CloseOperatorView();
  window.JoinOperatorThread();
  FILE* out = std::fopen((std::string(folder) + "/result.txt").c_str(), "w");
  ASSERT_NE(out, nullptr);
  std::fprintf(out, "terminal %d handshake %d commands", terminal ? 1 : 0, HandshakeWord().Get());
  for (const OperatorCommand& c : Commands()) std::fprintf(out, " %d:%d", c.code, c.node);
  std::fprintf(out, " race %s\n", window.GetSettings().raceName.c_str());
  std::fclose(out);
  operator_test::ResetShared();
}

// Returns what the command wrote to its standard output. A command that cannot be started gives an
// empty string, and its exit status is not looked at.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// The script typed into a real terminal under tmux: the pages read back with capture-pane,
// the results, and the terminal's modes after the server has gone.
TEST(TerminalViewTmux, TheScriptInATmuxPane) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  TempFolder dir;
  // readlink adds no terminating zero; the zeroed buffer and the one byte held back supply it.
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  // A socket named after the process gives the test a tmux server of its own, so kill-server at
  // the end cannot touch the user's sessions. The empty configuration keeps personal key bindings
  // out.
  const std::string socket = "vortrek-operator-" + std::to_string(getpid());
  const std::string tmux = "tmux -L " + socket + " -f /dev/null ";
  // The shard variables are removed because an inherited shard could leave out the single test
  // asked for. stty runs in the same pane once the program has ended and so records the modes it
  // left; the sleep keeps the pane alive meanwhile.
  const std::string child = std::string("env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX TERM=screen VORTREK_OPERATOR_TMUX_DIR=") +
                            dir.Path() + " " + self + " --gtest_filter=TerminalViewTmuxChild.*; stty -a > " +
                            dir.Path() + "/stty.txt; sleep 30";
  ASSERT_EQ(std::system((tmux + "new-session -d -x 80 -y 24 \"" + child + "\"").c_str()), 0);
  auto capture = [&] { return RunCommand(tmux + "capture-pane -p -t 0"); };
  // The view draws a page in several writes: the capture is read again until every text
  // asked for is on it (or the wait ends, and the checks below name what is missing).
  auto waitForAll = [&](const std::vector<const char*>& texts) {
    std::string screen;
    for (int i = 0; i < 300; ++i) {
      screen = capture();
      if (std::all_of(texts.begin(), texts.end(),
                      [&](const char* text) { return screen.find(text) != std::string::npos; })) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return screen;
  };
  const std::vector<const char*> eventsPage = {"Korvan Vortrek TM 2004 Dedicated Server", "Available Events:",
                                               "Charlie 300", "Bravo 400", "<    Add >> >", "Connection Type:",
                                               "56K Modem", "Upload Speed:", "22 kbits/s", "Players:", "< Exit >"};
  const std::string events = waitForAll(eventsPage);
  for (const char* text : eventsPage) {
    EXPECT_NE(events.find(text), std::string::npos) << text << "\n" << events;
  }
  for (const std::string& line : operator_test::Script()) {
    // The options page has to be read before this line is sent, because finishing replaces it with
    // the status page.
    if (line == "finish") {
      // The options page as the operator sees it before starting.
      const std::vector<const char*> optionsPage = {"-- Event Options", "Race Name: [Friday Night",
                                                    "[x] Invulnerability", "< Finish >"};
      const std::string options = waitForAll(optionsPage);
      for (const char* text : optionsPage) {
        EXPECT_NE(options.find(text), std::string::npos) << text << "\n" << options;
      }
    }
    std::system((tmux + "send-keys -t 0 C-k").c_str());
    // -l sends the text literally, so a word that is also the name of a key is still typed out.
    // The single quotes mean that a script line must not contain one itself.
    std::system((tmux + "send-keys -t 0 -l '" + line + "'").c_str());
    std::system((tmux + "send-keys -t 0 Enter").c_str());
    if (line == "finish") {
      const std::string status = waitForAll({"Vote Status:", "< Next Session >> >"});
      EXPECT_NE(status.find("< Next Session >> >"), std::string::npos) << status;
    }
  }
  std::string stty;
  // stty.txt gets its contents only after the child test has ended, and the child writes
  // result.txt before that. Waiting here, for some 15 seconds at most, therefore makes both files
  // ready.
  for (int i = 0; i < 300 && stty.empty(); ++i) {
    stty = test_files::ReadText(dir / "stty.txt");
    if (stty.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::system((tmux + "kill-server").c_str());
  // The 1 says that the console chosen in the pane was a TerminalView. The commands, as code:node,
  // are the four that the pseudo-terminal test expects from the same script, the boot of client 7
  // being 4:7.
  EXPECT_EQ(test_files::ReadText(dir / "result.txt"), "terminal 1 handshake 4 commands 3:-1 4:7 1:-1 2:-1 race Friday Night\n");
  // The shell's terminal is usable again: line editing and echo are back.
  EXPECT_NE(stty.find(" icanon"), std::string::npos) << stty;
  // stty marks a mode that is off with a leading minus. The check above needs a space before the
  // word, so "-icanon" cannot satisfy it, and an empty reading fails there too.
  EXPECT_EQ(stty.find("-icanon"), std::string::npos) << stty;
  // The space at the end keeps other modes such as "-echonl" and "-echoprt", which are normally
  // off, from matching.
  EXPECT_EQ(stty.find("-echo "), std::string::npos) << stty;
}

}  // namespace

// The dedicated server's main thread with a recording world: the server states and the game
// calls of each, the event list's cursor, votes, auto-advance, the status read-outs, the
// settings handed to the session and the button rules.
#include <gtest/gtest.h>

#include <filesystem>

#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "engine/util/tests/temp_folder.h"
#include "net/dedicated/line_mode_view.h"
#include "net/dedicated/server_texts.h"
#include "net/dedicated/tests/fake_server_world.h"
#include "net/dedicated/tests/operator_test_support.h"

namespace {

using W = DedicatedServerWindow;

class ServerLoopTest : public ::testing::Test {
 public:
  void SetUp() override {
    operator_test::ResetShared();
    for (int page : {kPageStatus, kPageEvents, kPageOptions, kPageClosing}) view.CreatePage(page);
    window.AttachView(&view);
    window.UseWorld(&world);
    window.ResetServer();
    window.SetIniPath(dir / "DedicatedServer.ini");
    window.SetEvents({"ALPHA", "BRAVO"});
    std::vector<OperatorScene> scenes;
    world.ListScenes(&scenes);
    window.FillPages(scenes);
    window.ShowPage(kPageEvents);
    HandshakeWord().Set(kHandshakePagesFilled);
  }
  void TearDown() override { operator_test::ResetShared(); }

  void Post(int code, int node = -1) {
    CommandQueue().With([&](std::deque<OperatorCommand>& q) { q.push_back(OperatorCommand{code, node}); });
  }
  // One tick of `dt` seconds as the loop runs it; the view's queued changes applied after.
  bool Frame(double dt = 1.0 / 60.0) {
    window.DrainCommands();
    const bool on = window.UpdateFrame(dt);
    world.now += dt;
    window.ApplyUpdates();
    return on;
  }
  void Frames(double seconds, double dt) {
    for (double t = 0.0; t < seconds - 1e-9; t += dt) Frame(dt);
  }
  // Finish pressed and the first event loaded.
  void StartRunning() {
    Post(kCommandFinish);
    Frame();
    Frame();
    ASSERT_EQ(window.GetServerState(), W::kStateRunning);
    world.TakeLog();
    world.TakeSent();
  }
  bool Say(int32_t node, const std::string& text) { return window.HandleChatCommand(text.c_str(), node); }

  TempFolder dir;
  FakeServerWorld world;
  LineModeView view{-1, -1};
  W window;
};

// The server's states as the operator's commands, hosting and loading move them, with the
// game calls each step makes, in order.
TEST_F(ServerLoopTest, StatesMoveByCommandsHostingAndLoading) {
  struct Step {
    const char* what;
    std::function<void(ServerLoopTest&)> act;
    int state;
    const char* calls;
  };
  const std::vector<Step> steps = {
      {"waiting for the operator", [](ServerLoopTest&) {}, W::kStateConfiguring, ""},
      {"next session before the start is ignored", [](ServerLoopTest& t) { t.Post(kCommandNextSession); },
       W::kStateConfiguring, ""},
      {"Finish hosts", [](ServerLoopTest& t) { t.Post(kCommandFinish); }, W::kStateLoadEvent, "Host, Hosting My Server"},
      {"the first event loads", [](ServerLoopTest&) {}, W::kStateRunning,
       "Select ALPHA, ChangeTrack ALPHA, Slots, Setup, Init, Restart"},
      {"running", [](ServerLoopTest&) {}, W::kStateRunning, "Update"},
      {"Next Session", [](ServerLoopTest& t) { t.Post(kCommandNextSession); }, W::kStateRunning,
       "AdvanceSession, Restart"},
      {"Next Event", [](ServerLoopTest& t) { t.Post(kCommandNextEvent); }, W::kStateRunning,
       "Select BRAVO, ChangeTrack BRAVO, Post, Setup, Init, Restart"},
      {"Finish while running applies and loads the next event, wrapping", [](ServerLoopTest& t) { t.Post(kCommandFinish); },
       W::kStateRunning, "Hosting My Server, Select ALPHA, ChangeTrack ALPHA, Post, Setup, Init, Restart"},
      {"the operator's Exit", [](ServerLoopTest&) { HandshakeWord().Set(kHandshakeClosing); }, W::kStateShuttingDown,
       "Post"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act(*this);
    const bool on = Frame();
    EXPECT_EQ(window.GetServerState(), s.state);
    EXPECT_EQ(world.TakeLog(), s.calls);
    EXPECT_EQ(on, s.state != W::kStateShuttingDown);
  }
  EXPECT_EQ(view.GetText(kPageEvents, 1034), "<< Back");
  // The settings were written when they were applied.
  std::ifstream ini(dir / "DedicatedServer.ini");
  std::stringstream text;
  text << ini.rdbuf();
  EXPECT_NE(text.str().find("[TRACKS]\nALPHA\nBRAVO\n"), std::string::npos) << text.str();
}

TEST_F(ServerLoopTest, FailuresAndExitBeforeTheStartShutDown) {
  struct Case {
    const char* what;
    std::function<void(ServerLoopTest&)> act;
    const char* calls;
  };
  const std::vector<Case> cases = {
      {"the host fails", [](ServerLoopTest& t) { t.world.hostOk = false; t.Post(kCommandFinish); }, "Host"},
      {"no event at all",
       [](ServerLoopTest& t) {
         t.window.SetEvents({});
         t.window.FillPages({});
         t.Post(kCommandFinish);
       },
       "Host, Hosting My Server"},
      {"Exit while configuring", [](ServerLoopTest&) { HandshakeWord().Set(kHandshakeLoopEnded); }, ""},
      {"a quit request while starting", [](ServerLoopTest& t) { t.world.quit = true; t.Post(kCommandFinish); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    world = FakeServerWorld();
    c.act(*this);
    int frames = 0;
    while (Frame() && ++frames < 5) {
    }
    EXPECT_LT(frames, 5);
    EXPECT_EQ(window.GetServerState(), W::kStateShuttingDown);
    // Nothing was loaded, so no Post either.
    EXPECT_EQ(world.TakeLog(), c.calls);
  }
}

TEST_F(ServerLoopTest, BootCommandBootsAKnownClientOnly) {
  StartRunning();
  world.players.push_back({"Ann", 3});
  Post(kCommandBoot, 3);
  Post(kCommandBoot, 12);
  window.DrainCommands();
  EXPECT_EQ(world.TakeLog(), "Boot 3");
  PendingChatLine().Set("hello all");
  window.DrainCommands();
  EXPECT_EQ(world.TakeSent(), "-1: hello all");
  EXPECT_EQ(PendingChatLine().Get(), "");
}

TEST(ServerTexts, VotesNeededAndConnectionClasses) {
  for (auto [voters, needed] : std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {10, 6}}) {
    EXPECT_EQ(VotesNeeded(voters), needed) << voters;
  }
  struct Conn {
    int type, upload, cls;
  };
  for (const Conn& c : std::vector<Conn>{{0, 22, 1}, {1, 51, 2}, {2, 102, 2}, {3, 205, 3}, {4, 10000, 4},
                                          {5, 22, 1}, {5, 50, 1}, {5, 51, 2}, {5, 100, 2}, {5, 153, 3},
                                          {5, 200, 3}, {5, 9999, 3}, {5, 10000, 4}}) {
    EXPECT_EQ(ConnectionClassFor(c.type, c.upload), c.cls) << c.type << " " << c.upload;
  }
  EXPECT_STREQ(ConnectionWord(10000), "LAN");
}

TEST(ServerTexts, SessionUptimeAndVoteReadouts) {
  struct Case {
    int session, phase;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{{1, 0, "Practice"},
                                         {4, 5, "Practice"},
                                         {5, 0, "Qualifying"},
                                         {6, 0, "Happy Hour"},
                                         {7, 0, "Race - Before"},
                                         {7, 1, "Race - Reconnaissance"},
                                         {7, 2, "Race - Walkthrough"},
                                         {7, 3, "Race - Formation"},
                                         {7, 4, "Race - Countdown"},
                                         {7, 5, "Race - Green"},
                                         {7, 6, "Race - Yellow"},
                                         {7, 7, "Race - Red"},
                                         {7, 8, "Race - Checkered"},
                                         {7, 9, "Race - Before"},
                                         {0, 0, "Testing"},
                                         {8, 0, "Testing"}}) {
    EXPECT_EQ(SessionInfoText(c.session, c.phase), c.text) << c.session << " " << c.phase;
  }
  EXPECT_EQ(UptimeText(0.0), "0:00:00");
  EXPECT_EQ(UptimeText(3723.9), "1:02:03");
  EXPECT_EQ(UptimeText(36.0 * 3600 + 59), "36:00:59");
  EXPECT_EQ(VoteReadout(44.0, 2, 1, 0, 2), "Next Event - 1/0 (2)");
  EXPECT_EQ(VoteReadout(3.0, 1, 2, 1, 3), "Next Session - 2/1 (3)");
  EXPECT_EQ(VoteReadout(0.0, 1, 2, 1, 3), "No vote in progress");
  EXPECT_EQ(VoteReadout(-14.0, 0, 0, 0, 0), "No vote in progress");
}

TEST_F(ServerLoopTest, StatusPageShowsTheSessionPlayersAndVote) {
  // While starting and loading only the first read-out speaks.
  world.now += 3723.0;
  Post(kCommandFinish);
  Frame();
  EXPECT_EQ(view.GetText(kPageStatus, 1047), "Starting server...");
  Frame();
  EXPECT_EQ(view.GetText(kPageStatus, 1047), "Loading...");
  EXPECT_EQ(view.GetText(kPageStatus, 1067), "");
  EXPECT_FALSE(view.IsEnabled(kPageStatus, 1033));
  world.players = {{"[Server]", 1}, {"Ann", 3}, {"Bob", 7}};
  world.vehicles = 2;
  world.session = 7;
  world.racePhase = 5;
  Frames(1.25, 0.125);  // refreshed once 0.9 s have passed: nine frames in 1.02 s
  EXPECT_EQ(view.GetText(kPageStatus, 1047), "My Server");
  EXPECT_EQ(view.GetText(kPageStatus, 1046), "1.006");
  EXPECT_EQ(view.GetText(kPageStatus, 1044), "Modem (22 kbps)");
  EXPECT_EQ(view.GetText(kPageStatus, 1048), "8 fps");
  EXPECT_EQ(view.GetText(kPageStatus, 1067), "2 / 7");
  EXPECT_EQ(view.GetText(kPageStatus, 1186), "ALPHA Track");
  EXPECT_EQ(view.GetText(kPageStatus, 1187), "ALPHA 500");
  EXPECT_EQ(view.GetText(kPageStatus, 1193), "Race - Green");
  EXPECT_EQ(view.GetText(kPageStatus, 1195), "No vote in progress");
  EXPECT_EQ(view.GetText(kPageStatus, 1194).substr(0, 5), "1:02:");
  EXPECT_EQ(operator_test::Items(view, kPageStatus, 1033), "Ann (id: 3)|Bob (id: 7)");

  // The selection follows its client's node when the list changes.
  view.ListSelect(kPageStatus, 1033, 1, true);
  world.players = {{"[Server]", 1}, {"Bob", 7}, {"Cy", 9}};
  world.vehicles = 0;
  world.session = 1;
  Frames(1.25, 0.125);
  EXPECT_EQ(operator_test::Items(view, kPageStatus, 1033), "*Bob (id: 7)|Cy (id: 9)");
  EXPECT_EQ(view.GetText(kPageStatus, 1048), "N/A");
}

TEST_F(ServerLoopTest, VotesCallCastPassAndFail) {
  StartRunning();
  world.players = {{"[Server]", 1}, {"Ann", 3}, {"Bob", 7}, {"Cy", 9}};
  world.vehicles = 3;  // needs 2
  struct Line {
    int32_t node;
    const char* text;
    bool command;
    const char* sent;
  };
  const std::vector<Line> lines = {
      {3, "/vote yes", true, "3: Vote ignored: There is no vote in progress."},
      {3, "/callvote nextevent", true, "-1: \"advance to next event\" proposed by Ann. Vote needs 1 to pass."},
      {3, "/vote yes", true, "3: Vote ignored: You can only vote once per issue."},
      {7, "/callvote nextsession", true, "7: Cannot call vote: There is a vote in progress."},
      {9, "hello", false, ""},
      {7, "/vote yes please", true, "-1: Bob voted YES to advance to next event. Vote passed."},
  };
  for (const Line& l : lines) {
    SCOPED_TRACE(l.text);
    EXPECT_EQ(Say(l.node, l.text), l.command);
    EXPECT_EQ(world.TakeSent(), l.sent);
  }
  window.ApplyUpdates();
  EXPECT_EQ(view.ListText(kPageStatus, 1034, 4), "Cy: hello");
  EXPECT_EQ(view.ListCount(kPageStatus, 1034), 6);

  // The pass is carried out at the next vote update: the next event loads.
  Frames(0.75, 0.125);
  EXPECT_NE(world.TakeLog().find("Select BRAVO"), std::string::npos);
  EXPECT_EQ(window.GetServerState(), W::kStateRunning);
  EXPECT_EQ(window.Vote().issue, W::kIssueNone);
  // About a second's pause after a passed vote.
  EXPECT_GT(window.Vote().time, -15.0);
  EXPECT_LE(window.Vote().time, -14.0);
  EXPECT_TRUE(Say(9, "/callvote nextevent"));
  EXPECT_EQ(world.TakeSent(), "9: Cannot call vote: Vote just ended.  Wait " +
                                  std::to_string(static_cast<int>(16.0 + window.Vote().time)) + " seconds.");
  Frames(1.25, 0.125);
  EXPECT_TRUE(Say(9, "/callvote nextsession"));
  EXPECT_EQ(world.TakeSent(), "-1: \"advance to next session\" proposed by Cy. Vote needs 1 to pass.");
  EXPECT_EQ(window.Vote().called, 2);

  // Two no votes among three voters sink it; then fifteen seconds' pause.
  EXPECT_TRUE(Say(3, "/vote no"));
  EXPECT_EQ(world.TakeSent(), "-1: Ann voted NO to advance to next session. Issue needs 1 vote to pass.");
  EXPECT_TRUE(Say(7, "/vote no"));
  world.TakeSent();
  Frames(0.5, 0.125);
  EXPECT_EQ(window.Vote().issue, W::kIssueNone);
  EXPECT_EQ(window.GetServerState(), W::kStateRunning);
  EXPECT_GT(window.Vote().time, -0.5);
  EXPECT_LE(window.Vote().time, 0.0);
  EXPECT_TRUE(Say(3, "/callvote nextevent"));
  EXPECT_EQ(world.TakeSent(), "3: Cannot call vote: Vote just ended.  Wait " +
                                  std::to_string(static_cast<int>(16.0 + window.Vote().time)) + " seconds.");
  Frames(16.0, 0.5);

  // A vote nobody answers runs out after 45 s.
  world.vehicles = 4;  // needs 3
  EXPECT_TRUE(Say(1, "/callvote nextevent"));
  EXPECT_EQ(world.TakeSent(), "-1: \"advance to next event\" proposed by SERVER. Vote needs 2 to pass.");
  EXPECT_TRUE(Say(3, "/vote yes"));
  EXPECT_EQ(world.TakeSent(), "-1: Ann voted YES to advance to next event. Issue needs 1 vote to pass.");
  Frames(44.0, 0.5);
  EXPECT_EQ(window.Vote().issue, W::kIssueNextEvent);
  Frames(1.5, 0.5);
  EXPECT_EQ(window.Vote().issue, W::kIssueNone);
  EXPECT_EQ(window.GetServerState(), W::kStateRunning);
  EXPECT_EQ(world.TakeLog().find("Select"), std::string::npos);

  // No next session from the race.
  Frames(16.0, 0.5);
  world.session = 7;
  EXPECT_TRUE(Say(3, "/callvote nextsession"));
  EXPECT_EQ(world.TakeSent(), "3: Cannot call vote: Cannot advance session past race.");
  EXPECT_EQ(window.Vote().issue, W::kIssueNone);
}

TEST_F(ServerLoopTest, OneVoterPassesAlone) {
  StartRunning();
  world.players = {{"[Server]", 1}, {"Ann", 3}};
  world.vehicles = 1;
  EXPECT_TRUE(Say(3, "/callvote nextsession"));
  EXPECT_EQ(window.Vote().needed, 1);
  Frames(0.75, 0.125);
  EXPECT_NE(world.TakeLog().find("AdvanceSession, Restart"), std::string::npos);
  EXPECT_EQ(window.Vote().issue, W::kIssueNone);
}

// Auto-advance: when the server moves on by itself, and the pause while nobody drives.
TEST_F(ServerLoopTest, AutoAdvanceMovesOnAfterASessionOrWhenTheLastClientLeaves) {
  struct Case {
    const char* what;
    int session;
    int vehicles;        // while the session runs
    int vehiclesAfter;   // from the moment the session is over
    bool over;           // session clock past its end / every car finished
    double seconds;      // how long it runs after that
    const char* moved;   // the call that shows the move ("" none)
  };
  const std::vector<Case> cases = {
      {"the last client leaves", 2, 2, 0, false, 1.0, "Select BRAVO"},
      {"practice over, 59 s", 1, 2, 2, true, 59.0, ""},
      {"practice over, 61 s", 1, 2, 2, true, 61.0, "AdvanceSession"},
      {"happy hour over, 61 s", 6, 1, 1, true, 61.0, "AdvanceSession"},
      {"race over, 119 s", 7, 2, 2, true, 119.0, ""},
      {"race over, 121 s", 7, 2, 2, true, 121.0, "Select BRAVO"},
      {"testing never moves on", 8, 2, 2, true, 200.0, ""},
      {"an empty server stays", 1, 0, 0, true, 200.0, ""},
      {"clients still joining", 1, 0, 0, false, 200.0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    world = FakeServerWorld();
    StartRunning();
    world.session = c.session;
    world.vehicles = c.vehicles;
    world.joining = c.vehicles == 0 && !c.over ? 1 : 0;
    Frames(2.0, 0.5);
    EXPECT_EQ(world.paused, c.vehicles == 0);
    world.vehicles = c.vehiclesAfter;
    if (c.over) {
      world.sessionTime = world.sessionEnd + 1.0;
      world.allFinished = true;
    }
    world.TakeLog();
    Frames(c.seconds, 0.5);
    const std::string log = world.TakeLog();
    if (*c.moved == '\0') {
      EXPECT_EQ(log.find("Select"), std::string::npos) << log;
      EXPECT_EQ(log.find("AdvanceSession"), std::string::npos) << log;
    } else {
      EXPECT_NE(log.find(c.moved), std::string::npos) << log;
    }
    EXPECT_EQ(world.paused, c.vehiclesAfter == 0);
  }
}

TEST_F(ServerLoopTest, SettingsGoToTheSessionWithItsName) {
  struct Case {
    const char* raceName;
    const char* current;
    int type, upload;
    const char* name;
    int cls;
    // The operator's password field, the session's password before (the command line's),
    // and the session's after.
    const char* password;
    const char* currentPassword;
    const char* passwordAfter;
  };
  for (const Case& c : std::vector<Case>{{"", "", 0, 22, "My Server", 1, "", "", ""},
                                         {"", "Old Name", 4, 10000, "Old Name", 4, "", "pw", "pw"},
                                         {"Friday Night", "Old Name", 5, 200, "Friday Night", 3, "new", "pw", "new"}}) {
    SCOPED_TRACE(c.name);
    DedicatedSettings s;
    s.raceName = c.raceName;
    s.password = c.password;
    s.connectionType = c.type;
    s.uploadSpeed = c.upload;
    window.SetSettings(s);
    world.sessionName = c.current;
    world.sessionPassword = c.currentPassword;
    window.SetServerState(W::kStateRunning);
    window.ApplySettings();
    EXPECT_EQ(world.hosted.sessionName, c.name);
    EXPECT_EQ(world.hosted.password, c.passwordAfter);
    EXPECT_EQ(world.hosted.connectionClass, c.cls);
    EXPECT_EQ(world.hosted.uploadSpeed, c.upload);
    EXPECT_EQ(window.GetServerState(), W::kStateLoadEvent);
  }
}

// Which of the status page's command buttons the operator may press, by state and page.
TEST_F(ServerLoopTest, ButtonRulesByStateAndPage) {
  struct Case {
    int state, page, vehicles, session;
    bool nextSession, nextEvent, config, finish;
  };
  const std::vector<Case> cases = {
      {W::kStateRunning, kPageStatus, 2, 1, true, true, true, true},
      {W::kStateRunning, kPageStatus, 0, 1, false, true, true, true},
      {W::kStateRunning, kPageStatus, 2, 7, false, true, true, true},
      {W::kStateLoadEvent, kPageStatus, 2, 1, false, false, false, false},
      {W::kStateStartRequested, kPageOptions, 2, 1, false, false, false, false},
      {W::kStateShuttingDown, kPageStatus, 2, 1, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + " on page " + std::to_string(c.page));
    for (int id : {1005, 1185, 1035}) view.Enable(kPageStatus, id, !c.nextSession);
    view.Enable(kPageOptions, 1034, !c.finish);
    view.ShowPage(c.page);
    world.vehicles = c.vehicles;
    world.session = c.session;
    window.SetServerState(c.state);
    Post(kCommandBoot, 99);  // any command refreshes the buttons at once
    window.DrainCommands();
    window.ApplyUpdates();
    EXPECT_EQ(view.IsEnabled(kPageStatus, 1005), c.nextSession);
    EXPECT_EQ(view.IsEnabled(kPageStatus, 1185), c.nextEvent);
    EXPECT_EQ(view.IsEnabled(kPageStatus, 1035), c.config);
    EXPECT_EQ(view.IsEnabled(kPageOptions, 1034), c.finish);
  }
  // The events page's buttons follow its selected list; the status page's Boot its client list.
  view.ShowPage(kPageEvents);
  window.SetServerState(W::kStateConfiguring);
  view.ListSelect(kPageEvents, 1003, 0, true);
  Post(kCommandBoot, 99);
  window.DrainCommands();
  window.ApplyUpdates();
  EXPECT_TRUE(view.IsEnabled(kPageEvents, 1004));
  EXPECT_TRUE(view.IsEnabled(kPageEvents, 1032));
  view.ListSelect(kPageEvents, 1003, 1, true);
  Post(kCommandBoot, 99);
  window.DrainCommands();
  window.ApplyUpdates();
  EXPECT_FALSE(view.IsEnabled(kPageEvents, 1005));
}

// Runs `window` on `world` with a line-mode operator view whose input has ended (so it
// presses Finish itself), its output read and dropped.
void RunWithoutOperator(W& window, FakeServerWorld& world, const std::filesystem::path& ini) {
  int in[2];
  int out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  close(in[1]);  // no operator
  std::thread reader([fd = out[0]] {
    char buffer[4096];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
  });
  window.SetIniPath(ini);
  EXPECT_TRUE(window.Run(world, std::make_unique<LineModeView>(in[0], out[1])));
  close(out[1]);
  reader.join();
  close(in[0]);
  close(out[0]);
}

// The whole life through Run: the operator's thread on a line-mode view whose input has ended
// (so it presses Finish itself), the first event loaded, the operator's close taken as Exit,
// Post run and the settings written.
TEST(ServerRun, RunsFromItsSettingsToTheWrittenFile) {
  operator_test::ResetShared();
  TempFolder dir;
  {
    std::ofstream ini(dir / "DedicatedServer.ini");
    ini << "[SETTINGS]\nRaceName=\"Demo\"\n[TRACKS]\nBRAVO\n";
  }
  struct World : FakeServerWorld {
    int updates = 0;
    void SleepSeconds(double seconds) override {
      FakeServerWorld::SleepSeconds(seconds);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    void GameUpdate() override {
      FakeServerWorld::GameUpdate();
      if (++updates == 5) HandshakeWord().Set(kHandshakeClosing);
    }
  } world;
  W window;
  RunWithoutOperator(window, world, dir / "DedicatedServer.ini");
  const std::string log = world.TakeLog();
  EXPECT_EQ(log.substr(0, log.find(", Update")),
            "Host, Hosting Demo, Select BRAVO, ChangeTrack BRAVO, Slots, Setup, Init, Restart");
  EXPECT_EQ(log.substr(log.size() - 12), "Update, Post") << log;
  EXPECT_EQ(HandshakeWord().Get(), kHandshakeLoopEnded);
  std::ifstream ini(dir / "DedicatedServer.ini");
  std::stringstream text;
  text << ini.rdbuf();
  EXPECT_NE(text.str().find("RaceName=\"Demo\"\n"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("[TRACKS]\nBRAVO\n"), std::string::npos) << text.str();
  operator_test::ResetShared();
}

// Idle frames pause 5 ms each. That pause is not lateness: once a client's car is in use
// the frames keep to the frame rate instead of catching up on the idle time.
// Between frames without a client's car in use the loop pauses: long on a server nobody is
// on or joining, short while a client is there or joining (its join is answered in frames).
TEST(ServerRun, TheIdlePauseIsLongOnlyOnAnEmptyServer) {
  struct Case {
    const char* what;
    int joining;
    bool client;
    double pause;
  } cases[] = {
      {"empty", 0, false, 0.05},
      {"a client joining", 1, false, 0.005},
      {"a client on it, on foot", 0, true, 0.005},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    operator_test::ResetShared();
    TempFolder dir;
    struct World : FakeServerWorld {
      int updates = 0;
      double longest = 0.0;
      void SleepSeconds(double seconds) override {
        FakeServerWorld::SleepSeconds(seconds);
        if (updates > 0) longest = std::max(longest, seconds);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      void GameUpdate() override {
        FakeServerWorld::GameUpdate();
        if (++updates == 20) HandshakeWord().Set(kHandshakeClosing);
      }
    } world;
    world.rate = 512;  // a frame period shorter than either pause
    world.joining = c.joining;
    if (c.client) world.players.push_back({"ann", 2});
    W window;
    RunWithoutOperator(window, world, dir / "DedicatedServer.ini");
    EXPECT_DOUBLE_EQ(world.longest, c.pause);
  }
  operator_test::ResetShared();
}

TEST(ServerRun, FramesAfterAnIdleStretchKeepToTheRate) {
  operator_test::ResetShared();
  TempFolder dir;
  struct World : FakeServerWorld {
    int updates = 0;
    double drivenFrom = -1.0;  // the clock when the first client's car came into use
    int drivenUpdates = 0;
    void SleepSeconds(double seconds) override {
      FakeServerWorld::SleepSeconds(seconds);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    void GameUpdate() override {
      FakeServerWorld::GameUpdate();
      ++updates;
      if (updates == 200) {
        vehicles = 1;
        drivenFrom = now;
      }
      if (drivenFrom >= 0.0) ++drivenUpdates;
      // A quarter second of driving, however many frames it took.
      if (drivenFrom >= 0.0 && (now - drivenFrom >= 0.25 || drivenUpdates > 2000)) HandshakeWord().Set(kHandshakeClosing);
    }
  } world;
  world.rate = 512;  // the default: a frame period shorter than the idle pause
  W window;
  RunWithoutOperator(window, world, dir / "DedicatedServer.ini");
  // 0.25 s at 512 frames a second: 128 frames, and a frame or two for the first one's step.
  EXPECT_GE(world.drivenUpdates, 128);
  EXPECT_LE(world.drivenUpdates, 131);
  operator_test::ResetShared();
}

}  // namespace

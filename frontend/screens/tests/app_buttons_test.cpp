// The application buttons on the headless front end: each member's click and what it leaves
// behind (exit code, page, profile), the next-session walk over "Run Sessions", and the
// update states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "frontend/screens/app_buttons.h"
#include "frontend/screens/tests/screens_test_support.h"
#include "frontend/toolkit/options.h"
#include "frontend/toolkit/tests/fake_options_world.h"
#include "frontend/toolkit/tests/widget_fixture.h"
#include "net/netcomm_messages.h"
#include "net/tests/netcomm_test_support.h"
#include "player/career_history.h"
#include "player/season.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle_setup.h"

namespace {

using screens_test::FrontEndPasses;

// None of the exit codes the tests expect from a click (-1, 1, 2, 3, 4) equals it, so a click that
// sets a code can be told from one that leaves it alone.
constexpr int kUnchanged = 5;  // the exit code a click found and did not change

// The tests compare these names as exact strings with the manager's current page, so a name
// changed here must change in the expectations too.
const char* const kPages[] = {"START",
                              "TOREALTIMESETUPCONFIRM",
                              "BACKTOMAINSETUPCONFIRM",
                              "MPRULESSETTINGS",
                              "SELECTCIRCUITPAGE",
                              "TEAMDRIVERPAGE",
                              "MAIN MENU",
                              "MONITORPAGE",
                              "CHAMPIONSHIP MAIN",
                              "CHAMPIONSHIP START NEW SEASON WANING",
                              "2003_MULTI_CLIENT_MONITOR"};

// Each string serves both as the gizmo's name and as its type name, which lets Button() find a
// button by its type. The next-session button is not among them; its tests build it directly.
const char* const kButtonNames[] = {"APP_Button_ExitGame",
                                    "APP_Button_BackToMain",
                                    "APP_Button_BackToMainCheckSetup",
                                    "APP_Button_ToRealtime",
                                    "APP_Button_ToRealtimeCheckSetup",
                                    "APP_Button_CircuitSelect",
                                    "APP_Button_GameModeSelect_GrandPrix",
                                    "APP_Button_GameModeSelect_Replay",
                                    "APP_Button_Quickrace",
                                    "APP_Button_MainPageNavigation",
                                    "APP_Button_TeamDriver",
                                    "APP_Button_BackToMonitor",
                                    "APP_Button_CH_NewSeason",
                                    "APP_Button_CH_DeleteAccept",
                                    "APP_Button_CH_GameMode",
                                    "APP_Button_FinishSession",
                                    "APP_Button_PostRaceNavigation"};

// One layer of plain pages; the buttons lie on "START", each gizmo named as its type.
osc::Description ButtonsDescription() {
  // The buttons are 10 high and placed 12 apart, so none overlaps another: the first lies at y 0,
  // the seventeenth at 192.
  osc::Layer layer;
  layer.name = "SCREENS";
  for (const char* name : kPages) {
    osc::Page page;
    page.name = name;
    if (std::string(name) == "START") {
      int y = 0;
      for (const char* button : kButtonNames) {
        page.gizmos.push_back(demo_front_end::PlacedGizmo(button, button, 0, y, 100, 10));
        y += 12;
      }
    }
    layer.pages.push_back(page);
  }
  osc::Description d;
  d.layers = {layer};
  // The front end opens on the page with the buttons.
  d.doPage = "START";
  return d;
}

// Clicks tests against a front end built from ButtonsDescription. The session and the setup's
// modified flag belong to objects shared by the whole program, so each test saves them before and
// puts them back after.
class AppButtonsTest : public FrontEndPasses {
 protected:
  void SetUp() override {
    FrontEndPasses::SetUp();
    savedSession_ = GetGame().GetSession();
    savedModified_ = GetVehicleSetup().modified;
    // The description has to be in place before the pass, because the screen manager asserted
    // below and each lookup in Button() depend on the pages it describes.
    PutDescription(ButtonsDescription());
    Pass(0);
    ASSERT_NE(GetScreenManager(), nullptr);
  }
  void TearDown() override {
    // The shared values are restored before the base class takes its own front end down.
    GetGame().SetSession(savedSession_);
    GetVehicleSetup().modified = savedModified_;
    FrontEndPasses::TearDown();
  }
  // A missing name or a gizmo of another class records a failure and returns null, but the test
  // runs on; the click table therefore asserts the pointer again before using it.
  AppButton* Button(const char* name) {
    auto* b = dynamic_cast<AppButton*>(GetScreenManager()->FindGizmo(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
  }
  // Null becomes an empty string, so having no current page shows up as a failed comparison and
  // not as a string built from null.
  std::string Page() {
    const char* page = GetScreenManager()->GetCurrentPageName();
    return page != nullptr ? page : "";
  }

  int savedSession_ = 0;
  bool savedModified_ = false;
};

// The first four fields set the scene, the last four are what the click must leave. A result of 0
// lets the gizmo's RELEASE actions run, -1 holds them back. gameModeAfter differs from gameMode
// only for buttons that choose a mode.
struct ClickCase {
  const char* button;
  int gameMode;
  int session;
  bool setupModified;
  int result;
  int exitCode;
  const char* page;
  int gameModeAfter;
};

TEST_F(AppButtonsTest, EachMembersClickLeavesItsExitCodePageAndMode) {
  // Neighbouring rows differ in one condition to show what decides. With a modified setup,
  // "APP_Button_ToRealtimeCheckSetup" in session 7 asks on the confirm page and leaves exit code
  // 5, while in session 1 it skips the question and sets 2, staying on "START".
  const ClickCase cases[] = {
      {"APP_Button_ExitGame", 2, 0, false, 0, -1, "START", 2},
      {"APP_Button_BackToMainCheckSetup", 2, 0, true, -1, kUnchanged, "BACKTOMAINSETUPCONFIRM", 2},
      // Without the setup's modified flag it is the plain back-to-main button.
      {"APP_Button_BackToMainCheckSetup", 2, 0, false, -1, kUnchanged, "MAIN MENU", 2},
      {"APP_Button_BackToMain", 2, 0, true, -1, kUnchanged, "MAIN MENU", 2},
      {"APP_Button_ToRealtimeCheckSetup", 3, 7, true, -1, kUnchanged, "TOREALTIMESETUPCONFIRM", 3},
      {"APP_Button_ToRealtime", 3, 7, true, -1, 2, "MONITORPAGE", 3},
      {"APP_Button_ToRealtimeCheckSetup", 3, 1, true, -1, 2, "START", 3},
      {"APP_Button_CircuitSelect", 5, 0, false, -1, kUnchanged, "MPRULESSETTINGS", 5},
      {"APP_Button_CircuitSelect", 2, 0, false, -1, 1, "START", 2},
      {"APP_Button_GameModeSelect_GrandPrix", 2, 0, false, 0, kUnchanged, "START", 3},
      {"APP_Button_GameModeSelect_Replay", 2, 0, false, 0, kUnchanged, "START", 7},
      {"APP_Button_Quickrace", 3, 0, false, -1, kUnchanged, "TEAMDRIVERPAGE", 2},
      {"APP_Button_MainPageNavigation", 1, 0, false, -1, kUnchanged, "SELECTCIRCUITPAGE", 1},
      {"APP_Button_MainPageNavigation", 2, 0, false, 0, kUnchanged, "START", 2},
      {"APP_Button_TeamDriver", 3, 0, false, -1, kUnchanged, "SELECTCIRCUITPAGE", 3},
      {"APP_Button_TeamDriver", 7, 0, false, 0, kUnchanged, "START", 7},
      // No session runs: the monitor cannot be gone back to.
      {"APP_Button_BackToMonitor", 3, 7, false, 0, kUnchanged, "START", 3},
      {"APP_Button_PostRaceNavigation", 4, 0, false, -1, kUnchanged, "CHAMPIONSHIP MAIN", 4},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " mode " + std::to_string(c.gameMode) + " session " +
                 std::to_string(c.session) + (c.setupModified ? " modified" : ""));
    // All inputs are set anew for each row, since the click before may have changed them: the
    // grand prix button, for one, leaves game mode 3 behind.
    GetScreenManager()->GoToPage("START", false);
    GetPlayerFile().game.settingsType.Set(c.gameMode);
    GetGame().SetSession(c.session);
    GetVehicleSetup().modified = c.setupModified;
    // This must directly precede the click, or a code left by the row before could pass for this
    // one's.
    SetFrontEndExitCode(kUnchanged);
    AppButton* b = Button(c.button);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Click(), c.result);
    EXPECT_EQ(GetFrontEndExitCode(), c.exitCode);
    EXPECT_EQ(Page(), c.page);
    EXPECT_EQ(GetPlayerFile().game.settingsType.Get(), c.gameModeAfter);
  }
}

TEST_F(AppButtonsTest, AGameModeOutsideTheKeysBoundsStoresTheNearestBound) {
  // The limits are kept so that the last line can put them back; the key belongs to the shared
  // player file.
  KeyValueInt& key = GetPlayerFile().game.settingsType;
  const int min = key.GetMin(), max = key.GetMax(), def = key.GetDefault();
  // The replay button asks for mode 7, as the click table shows. With the range narrowed to 2 to
  // 4, the value stored must be 4.
  key.Init("Settings Type", def, 2, 4);
  Button("APP_Button_GameModeSelect_Replay")->Click();
  EXPECT_EQ(key.Get(), 4);
  // Later tests need the full range again, for modes such as 5 and 7.
  key.Init("Settings Type", def, min, max);
}

TEST_F(AppButtonsTest, ChampionshipNewSeasonWarnsOverARunningSeasonAndDeleteDropsIt) {
  CareerHistory& history = GetPlayerFile().GetCareerHistory();
  GetPlayerFile().game.settingsType.Set(4);
  // The season must be marked running for the warning to be due, and the count is taken after it
  // was added, so the checks below measure the clicks alone.
  history.StartNewSeason();
  history.GetCurrentSeason()->SetStatus(Season::kStatusRunning);
  const int seasons = history.GetSeasonCount();

  // The click only asks: the warning page comes up and the season count stays as it was.
  EXPECT_EQ(Button("APP_Button_CH_NewSeason")->Click(), -1);
  EXPECT_EQ(Page(), "CHAMPIONSHIP START NEW SEASON WANING");
  EXPECT_EQ(history.GetSeasonCount(), seasons);

  // Accepting removes exactly one season and answers 0, leaving any page change to the gizmo's own
  // actions.
  EXPECT_EQ(Button("APP_Button_CH_DeleteAccept")->Click(), 0);
  EXPECT_EQ(history.GetSeasonCount(), seasons - 1);
  // Nothing to delete is no failure and changes nothing.
  while (history.DeleteCurrentSeason()) {
  }
  EXPECT_EQ(Button("APP_Button_CH_DeleteAccept")->Click(), 0);
  EXPECT_EQ(history.GetSeasonCount(), 0);
}

TEST_F(AppButtonsTest, TheChampionshipModeButtonIsShownOnlyInTheChampionship) {
  AppButton* b = Button("APP_Button_CH_GameMode");
  for (int mode : {2, 4, 5}) {
    GetPlayerFile().game.settingsType.Set(mode);
    // No frame runs inside this loop, so the state is brought up to date by hand after each change
    // of mode.
    b->RefreshState();
    EXPECT_EQ(b->IsVisible(), mode == 4) << mode;
  }
}

TEST_F(AppButtonsTest, FinishSessionIsOfferedOnlyInAGrandPrixOrChampionshipRaceUnderWay) {
  AppButton* b = Button("APP_Button_FinishSession");
  // Session 7 is the race, and modes 3 and 4 would offer the button in one under way. Here no
  // session runs, so it stays hidden and disabled in each mode; app_buttons_race_test.cpp covers
  // the running race.
  GetGame().SetSession(7);
  for (int mode : {2, 3, 4}) {
    GetPlayerFile().game.settingsType.Set(mode);
    b->RefreshState();
    // Outside a running session it is never offered.
    EXPECT_FALSE(b->IsVisible()) << mode;
    EXPECT_TRUE(b->IsDisabled()) << mode;
  }
}

// The next-session button on the bridge over a fake game: the sessions its clicks stop at
// from practice 1 for each "Run Sessions", and the qualifying simulated once when the race
// is reached without one.
TEST(NextSessionButton, RunSessionsChoosesTheSessionsReachedAndASkippedQualifyingIsSimulated) {
  // reached lists the session after each successful click, in order; simulations is how often
  // qualifying must have been simulated by the end of the walk.
  struct Case {
    int runSessions;
    std::vector<int> reached;
    int simulations;
  };
  // Starting from session 1, value 0 stops at 4, 5, 6 and 7, and value 1 at 5 and 7. Value 2 goes
  // straight to the race, 7, passing qualifying, 5, which is why only that case expects a
  // simulation.
  const Case cases[] = {{0, {4, 5, 6, 7}, 0}, {1, {5, 7}, 0}, {2, {7}, 1}};
  KeyValueInt& run = GetPlayerFile().raceConditions.runSessions[0];
  const int savedRun = run.Get();
  const int savedExit = GetFrontEndExitCode();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runSessions);
    // A new world for each case starts the call counts and messages from nothing.
    FakeOptionsWorld world;
    world.gameMode = 3;
    world.session = 1;
    GetOptions().SetWorld(&world);
    run.Set(c.runSessions);
    AppButton button(FindAppType("APP_Button_NextSession"));
    std::vector<int> reached;
    // The longest walk takes four clicks and a fifth that answers 0, so eight is enough. A walk
    // that failed to end would stop here and fail the comparison of reached.
    for (int click = 0; click < 8; ++click) {
      SetFrontEndExitCode(kUnchanged);
      const int result = button.Click();
      // An answer of 0 means there is no further session, and the exit code must then be left
      // alone.
      if (result == 0) {
        EXPECT_EQ(GetFrontEndExitCode(), kUnchanged);
        break;
      }
      EXPECT_EQ(GetFrontEndExitCode(), 4);
      reached.push_back(world.session);
      // Two updates follow each click, as frames would, so a simulation wrongly repeated by an
      // update would show in the count below.
      button.RefreshState();
      button.RefreshState();
    }
    EXPECT_EQ(reached, c.reached);
    EXPECT_EQ(world.Count("SimulateQualifying"), c.simulations);
    if (c.simulations > 0) {
      EXPECT_EQ(world.timedMessage, "Simulating Qualification");
      EXPECT_EQ(world.Count("StopAllSounds"), 1);
      EXPECT_EQ(world.Count("PumpMessages"), 2);
    }
    EXPECT_TRUE(world.Called("Pause"));
    // The options hold a bare pointer to the local world, so it must be taken back before the
    // world goes out of scope.
    GetOptions().SetWorld(nullptr);
  }
  run.Set(savedRun);
  SetFrontEndExitCode(savedExit);
}

// Continue on the post-session monitor of a weekend goes on to the session the weekend holds
// next, names it and shows the session monitor; after the race it leaves for the menus.
TEST(PostRaceContinue, GoesOnToTheWeekendsNextSessionThenToTheMenus) {
  struct Case {
    const char* what;
    int mode, session, runSessions;
    int result, sessionAfter, exitCode;
    const char* page;
    const char* message;
  };
  // The first row runs from qualifying, 5, with "Run Sessions" 1 to the race, 7: exit code 4, the
  // monitor page and the message naming the race. Where nothing follows, the session and exit code
  // stay, yet the answer is still -1 because the button changes the page itself.
  const Case cases[] = {
      {"quick race qualifying, Qualify & Race: the race", 2, 5, 1, -1, 7, 4, "MONITORPAGE", "Next session: Race"},
      {"grand prix practice 4, all sessions: qualifying", 3, 4, 0, -1, 5, 4, "MONITORPAGE", "Next session: Qualifying"},
      {"after the race: the menus", 2, 7, 1, -1, 7, kUnchanged, "MAIN MENU", ""},
      {"the testing day has no next session", 1, 0, 0, -1, 0, kUnchanged, "MAIN MENU", ""},
  };
  KeyValueInt& run = GetPlayerFile().raceConditions.runSessions[0];
  const int savedRun = run.Get();
  const int savedExit = GetFrontEndExitCode();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeOptionsWorld world;
    world.gameMode = c.mode;
    world.session = c.session;
    // The frame phase stands for a session that is under way.
    world.phase = kPhaseFrame;
    GetOptions().SetWorld(&world);
    run.Set(c.runSessions);
    SetFrontEndExitCode(kUnchanged);
    AppButton button(FindAppType("APP_Button_PostRaceNavigation"));
    EXPECT_EQ(button.Click(), c.result);
    EXPECT_EQ(world.session, c.sessionAfter);
    EXPECT_EQ(GetFrontEndExitCode(), c.exitCode);
    // An assertion and not an expectation, since back() on an empty vector is undefined.
    ASSERT_FALSE(world.pages.empty());
    EXPECT_EQ(world.pages.back(), c.page);
    EXPECT_EQ(world.timedMessage, c.message);
    GetOptions().SetWorld(nullptr);
  }
  run.Set(savedRun);
  SetFrontEndExitCode(savedExit);
}

// In a network game the next-session button belongs to the host: it moves every client on
// with one guaranteed "next session" message to all nodes; a client's button does nothing.
TEST(NextSessionButton, InANetworkGameOnlyTheHostMovesTheClientsOn) {
  const int savedExit = GetFrontEndExitCode();
  // The destructor renews the NetComm on every way out of the test, including the early return of
  // a failed assertion in the loop.
  struct NewNetComm {
    ~NewNetComm() { harness::RenewNetComm(); }
  } renew;
  for (const bool host : {true, false}) {
    SCOPED_TRACE(host ? "host" : "client");
    MemoryNetwork network;
    NetComm& net = GetNetComm();
    net.UseLink(network.MakeLink());
    net.Enter();
    // The state is set for the local node's id, so this follows Enter. Link state and session mode
    // are both set to the same role, host or client.
    network.SetConnectionState(net.GetLocalNodeId(), host ? NetLink::kStateHosting : NetLink::kStateConnected);
    net.SetSessionMode(host ? NetComm::kModeHost : NetComm::kModeClient);
    FakeOptionsWorld world;
    world.gameMode = 5;
    world.session = 5;
    world.network = true;
    GetOptions().SetWorld(&world);
    // Messages sent while setting up must not be counted as the click's.
    network.ClearSent();
    AppButton button(FindAppType("APP_Button_NextSession"));
    SetFrontEndExitCode(kUnchanged);
    const int result = button.Click();
    std::vector<std::pair<uint32_t, int>> sent;  // (to, type) of control messages
    for (const MemoryNetwork::SentMessage& m : network.GetSent()) {
      EventRecord r;
      // The copy is capped at the record's size, so a longer message cannot write past it. Only
      // control messages are kept; traffic of other classes does not disturb the count.
      std::memcpy(r.Bytes(), m.bytes.data(), std::min<size_t>(m.bytes.size(), EventRecord::kSize));
      if (r.GetClass() == netmsg::kClassControl) sent.emplace_back(m.to, r.GetType());
    }
    if (host) {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(GetFrontEndExitCode(), 4);
      // The size is asserted before sent[0] is read. One message addressed to all nodes is wanted,
      // not one per client.
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].first, NetLink::kAllNodes);
      EXPECT_EQ(sent[0].second, netmsg::kNextSession);
    } else {
      // The client's click must leave no trace: answer 0, exit code untouched and no control
      // message.
      EXPECT_EQ(result, 0);
      EXPECT_EQ(GetFrontEndExitCode(), kUnchanged);
      EXPECT_TRUE(sent.empty());
    }
    // Neither side pauses the game here, unlike the walk outside a network game, which expects
    // "Pause".
    EXPECT_FALSE(world.Called("Pause"));
    // World and network are locals of this pass, so the options and the NetComm must let go of
    // both before it ends.
    GetOptions().SetWorld(nullptr);
    net.Exit();
    net.UseLink(nullptr);
  }
  SetFrontEndExitCode(savedExit);
}

}  // namespace

namespace {

// The click protocol with scripted mouse input: an application button on a layer whose
// CLICK and RELEASE actions go to the pages "CLICKED" and "RELEASED".
class AppButtonProtocol : public WidgetFixture {
 protected:
  // Unlike AppButtonsTest, this fixture clicks through scripted mouse steps, so press, release and
  // page actions take their real path and the order of the pages can be recorded.
  void SetUp() override {
    MakeManagerWithFonts(1);
    layer_ = AddLayerWithPages(*manager_, "MAIN", {"HOME", "CLICKED", "RELEASED", "BACKTOMAINSETUPCONFIRM"});
    savedModified_ = GetVehicleSetup().modified;
    savedExit_ = GetFrontEndExitCode();
  }
  void TearDown() override {
    GetVehicleSetup().modified = savedModified_;
    SetFrontEndExitCode(savedExit_);
    WidgetFixture::TearDown();
  }
  AppButton* AddButton(const char* typeName) {
    auto* button = new AppButton(FindAppType(typeName));
    button->SetName(typeName);
    // The button reaches from 100 to 227 across and from 100 to 131 down: the pointer at (150,
    // 110) is inside, and x 400 is outside.
    button->SetRect(100, 131, 100, 227);
    button->SetAttributeSet(set_.get());
    manager_->AddLayerGizmo(button, layer_);
    button->FinishLoad();
    // The press leads to "CLICKED" and the release to "RELEASED", which makes each action visible
    // as a recorded page.
    AddPageActions(*button, "CLICKED", "RELEASED");
    return button;
  }

  bool savedModified_ = false;
  int savedExit_ = 0;
};

TEST_F(AppButtonProtocol, TheClicksAnswerDecidesWhetherTheReleaseActionsRun) {
  struct Case {
    const char* button;
    bool setupModified;
    bool disabled;
    int releaseX;  // inside the button at 150
    std::vector<std::string> pages;
    int exitCode;
  };
  const Case cases[] = {
      // Answers 0: the CLICK and RELEASE actions both run.
      {"APP_Button_ExitGame", false, false, 150, {"CLICKED", "RELEASED"}, -1},
      // Released off the button: no click at all.
      {"APP_Button_ExitGame", false, false, 400, {"CLICKED"}, kUnchanged},
      // Disabled: the press is ignored (the exit button's own state enables it every frame,
      // so a button without one shows it).
      {"APP_Button_Garage_LoadDefault", false, true, 150, {}, kUnchanged},
      {"APP_Button_ExitGame", false, true, 150, {"CLICKED", "RELEASED"}, -1},
      // Answers -1 after its own navigation: no RELEASE action.
      {"APP_Button_BackToMainCheckSetup", true, false, 150, {"CLICKED", "BACKTOMAINSETUPCONFIRM"}, kUnchanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + (c.disabled ? " disabled" : "") + " release at " + std::to_string(c.releaseX));
    // Each case adds a new button on the same spot; the one before was hidden and disabled at the
    // end of its case so that it does not take the mouse.
    AppButton* button = AddButton(c.button);
    GetVehicleSetup().modified = c.setupModified;
    manager_->GoToPage("HOME", false);
    fe_.Step();
    // This comes after the step that settles the page, but further steps run before the press, so
    // a button whose own state enables it each frame is enabled again by then.
    button->SetDisabled(c.disabled);
    SetFrontEndExitCode(kUnchanged);
    // This drops the move to "HOME", leaving only pages the mouse causes.
    fe_.ClearRecordedPages();
    // Move, press, move and release each get their own step, so the front end sees them as
    // separate frames. Releasing at 400 leaves only "CLICKED" recorded and the exit code at 5,
    // because the click itself happens on release inside the button.
    fe_.MouseMove(150, 110);
    fe_.Step();
    fe_.MousePress(150, 110);
    fe_.Step();
    fe_.MouseMove(c.releaseX, 110);
    fe_.Step();
    fe_.MouseRelease(c.releaseX, 110);
    fe_.Step();
    EXPECT_EQ(fe_.RecordedPageNames(), c.pages);
    EXPECT_EQ(GetFrontEndExitCode(), c.exitCode);
    button->SetVisible(false);
    button->SetDisabled(true);
  }
}

}  // namespace

namespace {

// Back to Main over a running session (the monitor) ends the event: exit code 3 and
// MAIN MENU.
TEST_F(AppButtonsTest, BackToMainFromTheMonitorEndsTheEvent) {
  GetPlayerFile().game.settingsType.Set(2);
  GetGame().SetSession(7);
  // With the flag clear the button acts as the plain back-to-main one and does not stop at the
  // confirm page.
  GetVehicleSetup().modified = false;
  GetScreenManager()->GoToPage("MONITORPAGE", false);
  // The phase makes the difference from the click table, where the same button leaves the exit
  // code alone. It is set for the click only and put back before the checks, so it does not
  // outlast them.
  GetGame().SetPhase(kPhaseFrame);
  SetFrontEndExitCode(kUnchanged);
  EXPECT_EQ(Button("APP_Button_BackToMainCheckSetup")->Click(), -1);
  GetGame().SetPhase(kPhaseSetup);
  EXPECT_EQ(GetFrontEndExitCode(), 3);
  EXPECT_EQ(Page(), "MAIN MENU");
}

// A client on the team-driver page waits for the host's answer to its car claim: accepted
// starts the session on the client monitor, refused says so and lets the player choose again.
TEST_F(AppButtonsTest, TheTeamDriverButtonFollowsTheHostsAnswerToTheClaim) {
  // Declared before renew and so destroyed after it: the NetComm is renewed while the network
  // behind its link still exists.
  MemoryNetwork network;
  // The game's NetComm is made new at the end, whatever the test found.
  struct NewNetComm {
    ~NewNetComm() { harness::RenewNetComm(); }
  } renew;
  NetComm& client = GetNetComm();
  client.UseLink(network.MakeLink());
  client.Enter();
  network.SetConnectionState(client.GetLocalNodeId(), NetLink::kStateConnected);
  client.SetSessionMode(NetComm::kModeClient);
  ASSERT_TRUE(client.IsConnected());
  GetPlayerFile().game.settingsType.Set(5);
  AppButton* team = Button("APP_Button_TeamDriver");
  // The host's answer is built as a control record and dispatched straight to the client, so no
  // second node is needed.
  auto answer = [&](int type) {
    EventRecord r;
    r.SetHeader(netmsg::kClassControl, type, 0, EventRecord::kNoCar, 0.0f, netmsg::kRouteEveryone);
    client.DispatchMessage(r);
  };

  // The claim must be open before the first update, which then finds it pending and disables the
  // button without leaving the page.
  ASSERT_TRUE(client.SendVehicleClaim("stock_a"));
  SetFrontEndExitCode(kUnchanged);
  GetScreenManager()->GoToPage("TEAMDRIVERPAGE", false);
  team->RefreshState();
  EXPECT_TRUE(team->IsDisabled()) << "pending";
  EXPECT_EQ(Page(), "TEAMDRIVERPAGE");

  // A refusal ends the waiting: the button is enabled again, the message appears, and neither page
  // nor exit code moves.
  answer(netmsg::kClaimRefused);
  team->RefreshState();
  EXPECT_FALSE(team->IsDisabled()) << "refused: another car may be claimed";
  EXPECT_EQ(GetScreenManager()->GetTimedMessage(), "Vehicle in use.");
  EXPECT_EQ(GetFrontEndExitCode(), kUnchanged);
  EXPECT_EQ(Page(), "TEAMDRIVERPAGE");

  answer(netmsg::kClaimAccepted);
  // No click is needed after acceptance; the update alone sets exit code 1 and changes to the
  // client monitor.
  team->RefreshState();
  EXPECT_EQ(GetFrontEndExitCode(), 1);
  EXPECT_EQ(Page(), "2003_MULTI_CLIENT_MONITOR");
}

}  // namespace

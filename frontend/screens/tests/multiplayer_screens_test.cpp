// The multiplayer pages' gizmos: the game list over NetComm's server browser (entries as a
// server list gives them), the rule and status read-outs, the chat lists and the buttons that
// host, join, kick and vote.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontend/screens/app_type_table.h"
#include "frontend/screens/multiplayer_screens.h"
#include "frontend/screens/row_lamps.h"
#include "frontend/screens/text_inputs.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/options.h"
#include "frontend/toolkit/tests/fake_options_world.h"
#include "frontend/toolkit/tests/widget_fixture.h"
#include "net/netcomm.h"
#include "net/netcomm_memory_link.h"
#include "net/netcomm_session_info.h"
#include "net/query/server_browser.h"
#include "net/query/server_record.h"
#include "net/tests/memory_server_browser.h"
#include "platform/net/net_layer.h"
#include "player/plrfile.h"
#include "tests/harness/game_globals.h"

namespace {

// Checks the multiplayer gizmos one at a time: a test puts its inputs into the player file,
// NetComm, the text buffers or the options world, pokes the gizmo with a click, fill or refresh,
// and reads back captions, lamps and return codes. Nearly all of that state is global and outlives
// a test, so the fixtures' TearDown matters as much as their SetUp. In-memory browsers and links
// take the place of sockets.
std::string Text(const Gizmo& g) { return g.GetCaptionText(1); }

// --- The rule read-outs ----------------------------------------------------------------------

// Every profile key a rule read-out reads is put back after the test.
class MPRuleTextTest : public ::testing::Test {
 protected:
  void TearDown() override {
    PlayerFile& p = GetPlayerFile();
    // The array keys hold one value per game mode, and the read-outs use the multiplayer element.
    // A read-out that starts using another key needs a line here, or its value carries over into
    // later tests.
    constexpr int m = MPRuleText::kMultiplayerMode;
    p.game.settingsType.Reset();
    p.game.damageMultiplier.Reset();
    p.raceConditions.flagRules[m].Reset();
    p.game.fuelConsumptionMultiplier[m].Reset();
    p.game.tireWearMultiplier[m].Reset();
    p.mechanicalFailures.failureRate[m].Reset();
    p.multiplayer.netDataRate.Reset();
    p.game.opponents[m].Reset();
    p.raceConditions.weather[m].Reset();
    p.game.raceLength[m].Reset();
    p.multiplayer.multiAllowedAids.Reset();
  }
  static std::string Show(const char* suffix) {
    const std::string name = std::string("APP_TextValue_MPSetting_") + suffix;
    std::unique_ptr<Gizmo> g(CreateMultiplayerGizmo(name.c_str(), FindAppType(name.c_str())));
    auto* text = dynamic_cast<MPRuleText*>(g.get());
    EXPECT_NE(text, nullptr) << name;
    if (text == nullptr) return "<none>";
    text->ComputeText();
    return Text(*text);
  }
};

TEST_F(MPRuleTextTest, EachRuleShowsTheMultiplayerBlocksValue) {
  PlayerFile& p = GetPlayerFile();
  constexpr int m = MPRuleText::kMultiplayerMode;
  p.game.settingsType.Set(5);
  p.game.damageMultiplier.Set(75);
  p.raceConditions.flagRules[m].Set(1);
  p.raceConditions.flagRules[2].Set(0);  // another mode's value is not the server's
  p.game.fuelConsumptionMultiplier[m].Set(3);
  p.game.tireWearMultiplier[m].Set(1);
  p.mechanicalFailures.failureRate[m].Set(2);
  p.multiplayer.netDataRate.Set(20);
  p.game.opponents[m].Set(7);
  p.raceConditions.weather[m].Set(1);
  // Race length is stored as a fraction of the full distance: 0.05 reads "5%".
  p.game.raceLength[m].Set(0.05f);
  // Every aid allowed but the throttle control (bit 0) and the auto pace lap (bit 11).
  p.multiplayer.multiAllowedAids.Set(0x7FE);
  // Multipliers read as a word at the low end and as a number above it: tire wear 1 is "Normal",
  // fuel usage 3 is "3x". The two AI driver read-outs show "---", and no key is set for them here.
  const std::pair<const char*, const char*> cases[] = {
      {"ThrottleAssist", "Disallowed"},  {"AntilockAssist", "Allowed"},   {"PitlaneAssist", "Allowed"},
      {"AutoPaceLap", "Disallowed"},     {"AIDriverStrength", "---"},     {"AIDriverAggression", "---"},
      {"DamageMultiplier", "75%"},       {"FlagRules", "Black Only"},     {"FuelUsage", "3x"},
      {"TireWear", "Normal"},            {"MechanicalFailures", "Time Scaled"}, {"DataRate", "20"},
      {"Num_AI", "7"},                   {"WeatherCondition", "2003 Season"},   {"RaceLength", "5%"},
  };
  for (const auto& [suffix, expected] : cases) EXPECT_EQ(Show(suffix), expected) << suffix;
}

TEST(MPRuleTextWords, ValuesAtAndBeyondTheEdges) {
  struct Case {
    MPRuleText::Kind kind;
    int value;
    double fraction;
    const char* text;
  };
  // Values past the end fall back differently by kind: flag rules 9 reads "On" just as 2 does,
  // weather 7 and -1 read "...", and failure rate 3 gives an empty text. Race length is taken from
  // the fraction, 1.0 giving "100%", so the other kinds pass 0 there.
  const Case cases[] = {
      {MPRuleText::kFlagRules, 0, 0, "Off"},        {MPRuleText::kFlagRules, 2, 0, "On"},
      {MPRuleText::kFlagRules, 9, 0, "On"},         {MPRuleText::kFuelUsage, 0, 0, "Off"},
      {MPRuleText::kTireWear, 7, 0, "7x"},          {MPRuleText::kFailures, 0, 0, "Off"},
      {MPRuleText::kFailures, 3, 0, ""},            {MPRuleText::kWeather, 0, 0, "Changing"},
      {MPRuleText::kWeather, 5, 0, "Monsoon"},      {MPRuleText::kWeather, 7, 0, "..."},
      {MPRuleText::kWeather, -1, 0, "..."},         {MPRuleText::kRaceLength, 0, 1.0, "100%"},
      {MPRuleText::kDamage, 0, 0, "0%"},
  };
  for (const Case& c : cases) EXPECT_EQ(MPRuleText::RuleText(c.kind, c.value, c.fraction), c.text) << c.kind << " " << c.value;
}

// --- The game list -------------------------------------------------------------------------

// The game's NetComm with its browser on in-memory sockets; entries are put into the
// browser's list as a list server or a query answer leaves them.
class NetworkGameListTest : public ::testing::Test {
 protected:
  // The sort order is global and the sort buttons change it, so each test starts from a default
  // one and the earlier order is kept for TearDown.
  void SetUp() override {
    ASSERT_TRUE(browser.Start());
    savedSort = GetGameListSort();
    GetGameListSort() = GameListSort();
  }
  void TearDown() override {
    GetGameListSort() = savedSort;
    GetPlayerFile().multiplayer.multiplayerEnumType.Reset();
    GetPlayerFile().multiplayer.gamelistAutoRefreshLan.Reset();
    harness::RenewNetComm();
  }
  // Each server needs its own address; 0x7F000002 reads as 127.0.0.2. A failed assertion in here
  // leaves only this helper, and the test itself goes on.
  void Add(uint32_t address, std::vector<std::pair<std::string, std::string>> keys, uint32_t ping) {
    ASSERT_TRUE(MemoryServerBrowser::Add(address, keys, ping));
  }
  // A row is one string with tabs between its columns: name, players, ping and track.
  static std::vector<std::string> Rows(const NetworkGameList& list) {
    std::vector<std::string> rows;
    for (int i = 0; i < list.RowCount(); ++i) rows.push_back(list.GetRow(i)->GetCaptionText(1));
    return rows;
  }

  MemoryServerBrowser browser;
  GameListSort savedSort;
};

// The first three servers are listed, each with a different lamp: open, with a password, and
// waiting while full at 2/2. The other five each have one reason to be left out: a ping of 9999, a
// ping of 4000000, an empty name, the staging mode and a foreign game name.
TEST_F(NetworkGameListTest, ListsJoinableServersWithLampsAndSkipsTheRest) {
  Add(0x7F000002, {{"hostname", "Oval\tNight"}, {"numplayers", "3"}, {"maxplayers", "8"}, {"mapname", "Mile"}}, 40);
  Add(0x7F000003, {{"hostname", "Locked"}, {"password", "1"}, {"numplayers", "1"}, {"maxplayers", "4"}, {"mapname", "Road"}}, 60);
  Add(0x7F000004, {{"hostname", "Racing"}, {"gamemode", "openwaiting"}, {"numplayers", "2"}, {"maxplayers", "2"}}, 80);
  Add(0x7F000005, {{"hostname", "Timed out"}, {"numplayers", "0"}, {"maxplayers", "8"}}, 9999);
  Add(0x7F000006, {{"hostname", "Way out"}}, 4000000);
  Add(0x7F000007, {{"hostname", ""}, {"numplayers", "1"}}, 30);
  Add(0x7F000008, {{"hostname", "Staging"}, {"gamemode", "openstaging"}}, 30);
  Add(0x7F000009, {{"hostname", "Other game"}, {"gamename", "someothergame"}}, 30);
  NetworkGameList list(FindAppType("APP_Unique_Selbox_Multiplayer_GameList"));
  list.Fill();
  // The tab inside "Oval\tNight" has become a blank, since it would otherwise start a new column.
  // "Racing" gave no map name, so its row ends in a tab with an empty last column.
  EXPECT_EQ(Rows(list), (std::vector<std::string>{"Oval Night\t3/8\t40\tMile", "Locked\t1/4\t60\tRoad", "Racing\t2/2\t80\t"}));
  EXPECT_EQ(list.LampOf(0), NetworkGameList::kLampBlack);
  EXPECT_EQ(list.LampOf(1), NetworkGameList::kLampRed);
  EXPECT_EQ(list.LampOf(2), NetworkGameList::kLampGrey);
  // Entry and row numbers agree here only because the skipped servers were added after the listed
  // ones.
  EXPECT_EQ(list.GetRow(1)->GetRowData(), "1") << "the row's data is the entry's index";

  // The selection survives a refill while its row is there.
  ASSERT_EQ(list.SelectRow(2, false), 0);
  list.Fill();
  // SelectRow counts from 1, so the 2 above chose the row that GetRow(1) returns.
  EXPECT_STREQ(list.GetSelectedText(), "Locked\t1/4\t60\tRoad");
}

// With no server to show, the list holds a single notice row, which has no lamp. Its wording
// follows the browser's state at the time of Fill, so it changes only with another Fill.
TEST_F(NetworkGameListTest, AnEmptyListSaysWhetherTheBrowserIsStillLooking) {
  NetworkGameList list(FindAppType("APP_Unique_Selbox_Multiplayer_GameList"));
  list.Fill();
  EXPECT_EQ(Rows(list), std::vector<std::string>{"No races available..."});
  EXPECT_EQ(list.LampOf(0), "");
  GetPlayerFile().multiplayer.multiplayerEnumType.Set(0);
  ASSERT_EQ(GetNetComm().StartServerListUpdate(), 0);
  ASSERT_NE(GetNetComm().GetBrowserState(), 0);
  list.Fill();
  EXPECT_EQ(Rows(list), std::vector<std::string>{"Searching..."});
  EXPECT_EQ(list.LampOf(0), "");
  GetNetComm().StopServerListUpdate();
  list.Fill();
  EXPECT_EQ(Rows(list), std::vector<std::string>{"No races available..."});
}

TEST_F(NetworkGameListTest, BindStartsOneLocalUpdateOnlyWhenAutomaticListingIsOn) {
  struct Case {
    int enumType;
    bool autoRefresh;
    bool starts;
  };
  // An update needs both enum type 0 and the automatic refresh: of the three cases only the first
  // has both.
  for (const Case c : {Case{0, true, true}, Case{0, false, false}, Case{1, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.enumType << " " << c.autoRefresh);
    GetPlayerFile().multiplayer.multiplayerEnumType.Set(c.enumType);
    GetPlayerFile().multiplayer.gamelistAutoRefreshLan.Set(c.autoRefresh);
    // NetComm outlives the list of each round, so a search left running by an earlier round would
    // be mistaken for one started by this list.
    GetNetComm().StopServerListUpdate();
    // Set beforehand so that the check after Bind shows Bind clearing it.
    GameChosenForJoin() = true;
    NetworkGameList list(FindAppType("APP_Unique_Selbox_Multiplayer_GameList"));
    list.Bind();
    EXPECT_FALSE(GameChosenForJoin());
    EXPECT_EQ(GetNetComm().GetBrowserState(), 0) << "the search waits for the list to be shown";
    // Bind only prepares the search; the first frame starts it.
    list.OnFrame();
    EXPECT_EQ(list.StartedUpdate(), c.starts);
    EXPECT_EQ(GetNetComm().GetBrowserState() != 0, c.starts);
    if (!c.starts) continue;
    // A second bind of the same gizmo starts none.
    GetNetComm().StopServerListUpdate();
    // The search was stopped just before, so a state other than 0 after the next frame would mean
    // that this bind had started a second one.
    list.Bind();
    list.OnFrame();
    EXPECT_EQ(GetNetComm().GetBrowserState(), 0);
  }
}

TEST_F(NetworkGameListTest, SortingByPingTwiceReversesAndRefillsDoNotFlipTheOrder) {
  Add(0x7F000002, {{"hostname", "B"}}, 70);
  Add(0x7F000003, {{"hostname", "A"}}, 20);
  Add(0x7F000004, {{"hostname", "C"}}, 50);
  NetworkGameList list(FindAppType("APP_Unique_Selbox_Multiplayer_GameList"));
  // The button is given no pointer to the list. Its click reaches the list through the global sort
  // order, which the next Fill applies.
  MultiplayerButton byPing(FindAppType("APP_Button_Multiplayer_Sort_By_Ping"), MultiplayerButton::kSort, 1);
  // Refills the list and joins the first letter of each row; the host names are one letter long,
  // so the result spells the order.
  auto firstColumns = [&] {
    list.Fill();
    std::string s;
    for (int i = 0; i < list.RowCount(); ++i) s += list.GetRow(i)->GetCaptionText(1).substr(0, 1);
    return s;
  };
  EXPECT_EQ(byPing.Click(), 0);
  // Pings 20, 50 and 70 belong to A, C and B, so rising order spells "ACB" and the second click
  // turns it into "BCA".
  EXPECT_EQ(firstColumns(), "ACB");
  EXPECT_EQ(firstColumns(), "ACB") << "a refill keeps the direction";
  byPing.Click();
  EXPECT_EQ(firstColumns(), "BCA");
  // The browser's changed flag settles: no refill on every frame.
  while (GetNetComm().HasServerListChanged()) {
  }
  // A frame with no change pending must not raise the flag itself, or the list would refill on
  // every frame.
  list.OnFrame();
  EXPECT_FALSE(GetNetComm().HasServerListChanged());
}

// A row's lamp stands in the layout's column after the row's text columns; a layout without
// one leaves the lamp at the row's end (-1).
TEST(LampColumnStart, TheColumnAfterTheTextsColumns) {
  // The layout lists where columns start, and a text with n tabs fills n + 1 of them. Three tabs
  // fill four columns, so the lamp takes the fifth start, 354; "No games found" fills one, so it
  // takes the second, 155. A trailing tab still counts as a column. With four starts for four
  // columns, or an empty layout, no start is left and the result is -1.
  struct Case {
    const char* text;
    const char* layout;
    int start;
  } cases[] = {
      {"night race\t3/8\t40\tOval", "0L5 155L5 215L5 255L5 354", 354},
      {"night race\t3/8\t40\t", "0L5 155L5 215L5 255L5 354", 354},
      {"night race\t3/8\t40\tOval", "0L5 155L5 215L5 255", -1},
      {"No games found", "0L5 155L5 215L5 255L5 354", 155},
      {"#5\tAnn\t-:--.---\t--.---", "", -1},
  };
  for (const Case& c : cases) {
    SelectBoxRow row;
    row.SetCaptionText(1, c.text);
    // Caption 1 holds the row's text and caption 2 its column layout.
    row.SetCaptionText(2, c.layout);
    EXPECT_EQ(LampColumnStart(row), c.start) << c.text << " | " << c.layout;
  }
}

TEST(ServerColumnText, ControlCharactersBecomeBlanks) {
  // The literal is split after \x7f because a hex escape takes in every hex digit that follows,
  // and the d would become part of it.
  EXPECT_EQ(ServerColumnText("a\tb\nc\x7f" "d"), "a b c d");
  EXPECT_EQ(ServerColumnText(nullptr), "");
}

// --- The buttons and the status read-outs ----------------------------------------------------

class MultiplayerButtonTest : public ::testing::Test {
 protected:
  // The options object is global and is pointed at this fixture's world, so TearDown has to detach
  // it before the fixture is destroyed.
  void SetUp() override {
    savedExit = GetFrontEndExitCode();
    GetOptions().SetWorld(&world);
    buffers = GetFrontEndTextBuffers();
  }
  void TearDown() override {
    GetOptions().SetWorld(nullptr);
    SetFrontEndExitCode(savedExit);
    GetFrontEndTextBuffers() = buffers;
    // The choice is static, shared by all the buttons; left set, it would make a later test's OK
    // button launch a dedicated server.
    MultiplayerButton::DedicatedChosen() = false;
    harness::RenewNetComm();
  }
  FakeOptionsWorld world;
  int savedExit = 0;
  FrontEndTextBuffers buffers;
};

TEST_F(MultiplayerButtonTest, VoteButtonsShowOnlyOnADedicatedServerAndSendTheirCommand) {
  MemoryNetwork network;
  NetComm& net = GetNetComm();
  net.UseLink(network.MakeLink());
  net.Enter();
  MultiplayerButton yes(FindAppType("APP_Button_Dedicated_Vote_Yes"), MultiplayerButton::kVote, 2);
  SessionInfo info;
  info.SetHostName("Player host");
  net.SetSessionInfo(info);
  // Visibility follows the session only when the state is refreshed, so each change of the session
  // info is followed by a refresh.
  yes.RefreshState();
  EXPECT_FALSE(yes.IsVisible());
  info.flags = SessionInfo::kFlagDedicatedHost;
  net.SetSessionInfo(info);
  yes.RefreshState();
  EXPECT_TRUE(yes.IsVisible());

  // A connected client's click sends the vote as a chat line to the host.
  network.SetConnectionState(net.GetLocalNodeId(), NetLink::kStateConnected);
  net.SetSessionMode(NetComm::kModeClient);
  // Drops whatever was sent so far, so that only the click's messages are searched.
  network.ClearSent();
  EXPECT_EQ(yes.Click(), 0);
  bool sent = false;
  // The command is looked for anywhere in the raw bytes, which keeps the test independent of how a
  // chat message is framed.
  for (const MemoryNetwork::SentMessage& m : network.GetSent()) {
    const std::string bytes(m.bytes.begin(), m.bytes.end());
    if (bytes.find("/vote yes") != std::string::npos) sent = true;
  }
  EXPECT_TRUE(sent);
  // The network is local to this test, so NetComm leaves its mode, exits and lets go of the link
  // before the network is destroyed.
  net.SetSessionMode(0);
  net.Exit();
  net.UseLink(nullptr);
}

TEST_F(MultiplayerButtonTest, TheDedicatedChoiceRequestsTheLaunchWithTheTypedNameAndQuits) {
  world.phase = 2;
  // The quotes and the part that looks like a command-line switch must reach NetComm unchanged.
  CopyToTextBuffer(GetFrontEndTextBuffers().gameName, "My \"game\" -x");
  CopyToTextBuffer(GetFrontEndTextBuffers().gamePassword, "pw");
  MultiplayerButton dedicated(FindAppType("APP_Button_Multiplayer_HostDedicated"), MultiplayerButton::kHost, 1);
  MultiplayerButton ok(FindAppType("APP_Button_Multiplayer_SettingsOKButton"), MultiplayerButton::kSettingsOK, 0);
  // This click only records the choice; the OK button acts on it later.
  EXPECT_EQ(dedicated.Click(), 0);
  EXPECT_TRUE(MultiplayerButton::DedicatedChosen());
  // 5 is neither of the codes the OK button sets in these tests (-1 for a dedicated launch, 1 for
  // a hosted session), so a change always shows.
  SetFrontEndExitCode(5);
  EXPECT_EQ(ok.Click(), -1);
  EXPECT_EQ(GetFrontEndExitCode(), -1);
  EXPECT_TRUE(GetNetComm().IsDedicatedServer());
  EXPECT_STREQ(GetNetComm().GetGameName(), "My \"game\" -x");
  EXPECT_STREQ(GetNetComm().GetGamePassword(), "pw");
  EXPECT_TRUE(world.Called("RefreshScreens"));
}

TEST_F(MultiplayerButtonTest, AFailedHostStartChangesNothingButPostsTheMessage) {
  world.phase = 2;
  // No library started: CreateGame fails.
  MultiplayerButton ok(FindAppType("APP_Button_Multiplayer_SettingsOKButton"), MultiplayerButton::kSettingsOK, 0);
  SetFrontEndExitCode(5);
  // The click returns -1 whether or not hosting succeeds, so the exit code and NetComm's mode have
  // to tell the two apart.
  EXPECT_EQ(ok.Click(), -1);
  EXPECT_EQ(GetFrontEndExitCode(), 5);
  EXPECT_EQ(GetNetComm().GetMode(), 0);
  // The starting notice is posted before the attempt and the failure message after it, so both are
  // there, in that order.
  ASSERT_EQ(world.popups.size(), 2u);
  EXPECT_EQ(world.popups[0], kStartingSessionWord);
  EXPECT_EQ(world.popups[1], kHostFailedWord) << "the player is told";
}

TEST_F(MultiplayerButtonTest, HostStartNamesTheSessionAfterTheProfileAndOpensTheMonitor) {
  world.phase = 2;
  MemoryNetwork network;
  NetComm& net = GetNetComm();
  net.UseLink(network.MakeLink());
  // Entering with a link in place is what lets the session be created here, unlike in the failing
  // case above.
  net.Enter();
  MultiplayerButton ok(FindAppType("APP_Button_Multiplayer_SettingsOKButton"), MultiplayerButton::kSettingsOK, 0);
  SetFrontEndExitCode(5);
  EXPECT_EQ(ok.Click(), -1);
  EXPECT_EQ(GetFrontEndExitCode(), 1);
  EXPECT_TRUE(net.IsHost());
  char profile[64] = {};
  GetPlayerFile().GetProfileName(profile, sizeof profile);
  // The session keeps at most 31 characters of the profile name: a name of 40 would lose its last
  // 9.
  EXPECT_EQ(std::string(net.GetSessionInfo().hostName), std::string(profile).substr(0, 31));
  net.LeaveSession();
  net.Exit();
  net.UseLink(nullptr);
}

TEST_F(MultiplayerButtonTest, StatusReadOutsFollowNetComm) {
  std::unique_ptr<Gizmo> e(CreateMultiplayerGizmo("APP_TextValue_MP_Enum_Status", FindAppType("APP_TextValue_MP_Enum_Status")));
  std::unique_ptr<Gizmo> f(
      CreateMultiplayerGizmo("APP_TextValue_MP_Join_Failure_Message", FindAppType("APP_TextValue_MP_Join_Failure_Message")));
  auto* enumStatus = dynamic_cast<MPStatusText*>(e.get());
  auto* failure = dynamic_cast<MPStatusText*>(f.get());
  ASSERT_NE(enumStatus, nullptr);
  ASSERT_NE(failure, nullptr);
  enumStatus->ComputeText();
  EXPECT_EQ(Text(*enumStatus), "");
  failure->Refresh();
  // Compared with NetComm's own message, whatever it is at the moment, so the test does not fix
  // its wording.
  EXPECT_EQ(Text(*failure), GetNetComm().GetJoinFailureMessage());
}

// --- The chat lists --------------------------------------------------------------------------

class ChatListTest : public WidgetFixture {};

TEST_F(ChatListTest, ALongLineWrapsAndRowsAreNotSelectable) {
  MakeManagerWithFonts(1);
  auto* layer = new Layer(Layer::kNormal);
  layer->SetName("MAIN");
  layer->SetRect(0, 599, 0, 799);
  manager_->AddLayer(layer);
  auto* list = new ChatList(FindAppType("APP_Unique_Selbox_Multiplayer_ChatOutput_Host"));
  // The second pair makes the box narrow, 100 to 220, so the 63 characters of the long line below
  // cannot fit in one row.
  list->SetRect(100, 300, 100, 220);
  list->Positions().Append(200, 20);
  list->Positions().Append(120, 100);
  list->Positions().Append(5, 0);
  list->SetAttributeSet(set_.get());
  manager_->AddLayerGizmo(list, layer);
  // Rows come after this because wrapping depends on the box's size and font, which must be
  // settled by then.
  list->FinishLoad();
  EXPECT_FALSE(list->AreRowsSelectable());
  list->AddRow("hi", nullptr, nullptr, nullptr, false);
  EXPECT_EQ(list->RowCount(), 1);
  const std::string line = "a chat line far too long to fit in one row of a narrow list box";
  list->AddRow(line.c_str(), nullptr, nullptr, nullptr, false);
  // "hi" takes one row, so more than two means the long line was split at least once.
  EXPECT_GT(list->RowCount(), 2);
  std::string joined;
  for (int i = 1; i < list->RowCount(); ++i) joined += list->GetRow(i)->GetCaptionText(1);
  EXPECT_NE(joined.find("narrow"), std::string::npos);
  // Wrapping may keep or drop the blank at a break but must not repeat text. With four rows in the
  // list, the joined pieces must stay below 63 + 4 = 67 characters.
  EXPECT_LT(joined.size(), line.size() + static_cast<size_t>(list->RowCount()));
}

}  // namespace

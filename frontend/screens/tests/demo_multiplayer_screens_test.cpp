// The demo installation's multiplayer pages on the headless front end: MAIN MENU leads to the
// lobby, whose list, read-outs and buttons are the game's multiplayer classes, and every
// multiplayer page of the description opens.
#include <gtest/gtest.h>

#include <string>

#include "frontend/screens/multiplayer_screens.h"
#include "frontend/screens/text_inputs.h"
#include "net/netcomm.h"
#include "net/netcomm_memory_link.h"
#include "net/query/server_browser.h"
#include "net/query/server_record.h"
#include "platform/net/net_layer.h"
#include "tests/harness/game_globals.h"
#include "frontend/screens/tests/screens_test_support.h"
#include "tools/lib/demo_multiplayer_screens.h"

namespace {

namespace dfe = demo_front_end;

// The fixture starts the front end on a copy of the demo installation; the tests then drive the
// pages through the manager and the game's global network object.
class DemoMultiplayerScreens : public screens_test::FrontEndPasses {
 protected:
  DemoMultiplayerScreens() : screens_test::FrontEndPasses(HeadlessFrontEnd::Installation::kDemoCopy) {}
  // A missing gizmo or one of another class is reported here by name, but the test goes on and
  // null is returned. Callers that use the result must assert it first; calls that drop the result
  // are checks in themselves.
  template <class T>
  T* Find(const char* name) {
    auto* g = dynamic_cast<T*>(GetFrontEndManager()->FindGizmo(name));
    EXPECT_NE(g, nullptr) << name;
    return g;
  }
};

TEST_F(DemoMultiplayerScreens, MainMenuLeadsToTheLobbyAndEveryPageOpens) {
  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  ASSERT_NE(GetFrontEndManager(), nullptr);
  ASSERT_EQ(CurrentPage(), "MAIN MENU");
  // The click uses the generator's own coordinates for the button, so the test follows the button
  // if the layout moves it.
  ClickDemoButton(dfe::kMultiplayerButtonX, dfe::kMultiplayerButtonY);
  ASSERT_EQ(CurrentPage(), "MPLOBBY");
  auto* list = Find<NetworkGameList>("GAME LIST");
  ASSERT_NE(list, nullptr);
  // Without a browser the list is not empty: it holds one row with a message, and that row must
  // not be taken for a game.
  ASSERT_EQ(list->RowCount(), 1);
  // No browser runs outside a network session here: the idle text.
  EXPECT_EQ(list->GetRow(0)->GetCaptionText(1), readout::Translate(kNoRacesWord));
  Find<MPStatusText>("ENUM STATUS");
  Find<MultiplayerButton>("JOIN");
  Find<MultiplayerButton>("SORT PING");
  for (const char* page : dfe::kMultiplayerPages) {
    GetFrontEndManager()->GoToPage(page, true);
    // Case is ignored because the current page may be reported in other letters than it was asked
    // for: the page table has "AutoJoin Wait Page", and the join test reads "AUTOJOIN WAIT PAGE".
    EXPECT_TRUE(AsciiEqualNoCase(CurrentPage().c_str(), page)) << page;
  }
  GetFrontEndManager()->GoToPage(dfe::kMultiplayerPasswordPopup, true);
  EXPECT_TRUE(AsciiEqualNoCase(CurrentPage().c_str(), dfe::kMultiplayerPasswordPopup));
}

// Join: a server that asks for a password and none typed opens the password popup; with one
// typed, the join goes ahead with it.
TEST_F(DemoMultiplayerScreens, JoinAsksForAPasswordOnlyWhenTheServerWantsOneAndNoneIsTyped) {
  // The text buffers and the network object are global, so they are put back in a destructor,
  // which also runs when a failed ASSERT returns early.
  struct Restore {
    FrontEndTextBuffers buffers = GetFrontEndTextBuffers();
    ~Restore() {
      GetFrontEndTextBuffers() = buffers;
      harness::RenewNetComm();
    }
  } restore;
  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  ClickDemoButton(dfe::kMultiplayerButtonX, dfe::kMultiplayerButtonY);
  ASSERT_EQ(CurrentPage(), "MPLOBBY");
  net::MemorySockets sockets;
  query::BrowserEnvironment environment;
  // Memory sockets, a clock that stands still at 1000 and a resolver that always fails keep the
  // browser off the real network and make its results repeatable.
  environment.sockets = &sockets;
  environment.clockMs = [] { return uint64_t(1000); };
  environment.resolve = [](const char*, uint32_t*) { return false; };
  environment.broadcastAddress = "127.0.0.1";
  MemoryNetwork network;
  NetComm& net = GetNetComm();
  // The environment and the link are handed over before Enter, so that the session and its browser
  // start on them and not on real sockets.
  net.SetBrowserEnvironmentForTest(&environment);
  net.UseLink(network.MakeLink());
  net.Enter();
  ASSERT_NE(net.GetServerBrowser(), nullptr);
  for (const bool password : {true, false}) {
    // The "Locked" server is added first, and it is the row selected below. The two records differ
    // in address, name and password key and share the rest.
    query::ServerRecord* r = query::ServerRecord::New(password ? 0x7F000002 : 0x7F000003, 30028, 0x11);
    r->AddKeyValue("hostname", password ? "Locked" : "Open");
    r->AddKeyValue("hostport", "34297");
    r->AddKeyValue("password", password ? "1" : "0");
    // No server answers in this test, so the state and the time are filled in by hand.
    r->state = query::kServerFullKeys;
    r->time = 20;
    ASSERT_EQ(net.GetServerBrowser()->List().Add(r), 0);
  }
  auto* list = Find<NetworkGameList>("GAME LIST");
  auto* join = Find<MultiplayerButton>("JOIN");
  ASSERT_NE(list, nullptr);
  ASSERT_NE(join, nullptr);
  // The list is refilled after the records are added; the row count of 2 shows that the message
  // row has gone.
  list->Fill();
  ASSERT_EQ(list->RowCount(), 2);
  // A click that does nothing returns 0, while the clicks below that change the page return -1.
  EXPECT_EQ(join->Click(), 0) << "nothing selected";

  // The password buffer is shared by the whole front end, so it is emptied explicitly to get the
  // "none typed" case.
  GetFrontEndTextBuffers().gamePassword[0] = '\0';
  ASSERT_EQ(list->SelectRow(1, false), 0);
  EXPECT_EQ(join->Click(), -1);
  EXPECT_TRUE(AsciiEqualNoCase(CurrentPage().c_str(), dfe::kMultiplayerPasswordPopup));
  // The popup is dropped so that the second click starts from the lobby again, with the same row
  // still selected. The typed password is then the only difference between the two clicks.
  GetFrontEndManager()->DropPopups();

  CopyToTextBuffer(GetFrontEndTextBuffers().gamePassword, "secret");
  EXPECT_EQ(join->Click(), -1);
  // The join is followed on the wait page.
  EXPECT_EQ(CurrentPage(), "AUTOJOIN WAIT PAGE");
  EXPECT_STREQ(net.GetGamePassword(), "secret");
  EXPECT_TRUE(GameChosenForJoin());
  // The session is left and the link taken away while the memory network, a local of this test,
  // still exists.
  net.Exit();
  net.UseLink(nullptr);
}

// Kick: enabled for a car of another machine in the host's grid, disabled for this machine's
// own player and without a selection.
TEST_F(DemoMultiplayerScreens, KickIsOnlyForAnotherMachinesPlayer) {
  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  GetFrontEndManager()->GoToPage("2003_MULTI_HOST_MONITOR", true);
  auto* grid = dynamic_cast<Generic_SelectBox*>(GetFrontEndManager()->GetUniqueGizmo(7));
  auto* kick = Find<MultiplayerButton>("KICK");
  ASSERT_NE(grid, nullptr);
  ASSERT_NE(kick, nullptr);
  NetComm& net = GetNetComm();
  // Both player slots and the role live in the global network object, so they are cleared on every
  // way out of the test.
  struct Restore {
    NetComm& net;
    ~Restore() {
      net.SetPlayerForTest(1, -1, -1, 0, nullptr);
      net.SetPlayerForTest(2, -1, -1, 0, nullptr);
      net.SetRoleForTest(false, false, false);
    }
  } restore{net};
  net.SetRoleForTest(true, true, false);
  // Adding 101 gives a node number that differs from this machine's, which is what makes "Other" a
  // player on another machine.
  const auto own = static_cast<int32_t>(net.GetLocalNodeId());
  net.SetPlayerForTest(1, own + 101, 1, NetComm::kPlayerReady, "Other");
  net.SetPlayerForTest(2, own, 2, NetComm::kPlayerReady, "Me");
  grid->ClearRows();
  // The fourth text of each row is the player's number, matching the slots set above: "1" for
  // "Other" and "2" for "Me".
  grid->AddRow("Other", nullptr, nullptr, "1", false);
  grid->AddRow("Me", nullptr, nullptr, "2", false);
  // The button's state is worked out again after each change of selection, before it is read.
  kick->RefreshState();
  EXPECT_TRUE(kick->IsDisabled()) << "no selection";
  // SelectRow counts from 1, unlike GetRow, which the lobby test calls with 0: row 1 is "Other"
  // and row 2 is "Me".
  grid->SelectRow(1, false);
  kick->RefreshState();
  EXPECT_FALSE(kick->IsDisabled());
  grid->SelectRow(2, false);
  kick->RefreshState();
  EXPECT_TRUE(kick->IsDisabled());
  // A click on the disabled button must also do nothing, so the check does not rest on its look
  // alone.
  EXPECT_EQ(kick->Click(), 0);
}

}  // namespace

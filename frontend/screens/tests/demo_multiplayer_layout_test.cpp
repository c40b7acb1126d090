// The demo installation's multiplayer pages as the generator wrote them (Options/
// optionsLayout.osc read back as text): every gizmo inside the 800 x 600 page and none over
// another, every input, list and read-out captioned by a dictionary key, every gizmo that
// has an area drawn by an attribute set the description defines, the pages and buttons of
// the network game's flow, and Escape targets that the toolkit resolves to the page's own
// gizmo. On the headless front end, Escape on a monitor asks before leaving.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "frontend/screens/tests/screens_test_support.h"
#include "frontend/screens/tests/written_layout.h"
#include "tests/unit_support/test_paths.h"
#include "tools/lib/demo_multiplayer_screens.h"

namespace {

namespace dfe = demo_front_end;

using written_layout::ReadLayout;
using written_layout::ReadText;
using written_layout::WrittenGizmo;
using written_layout::WrittenLayout;
using written_layout::WrittenPage;

// The description is read once, on the first call, and shared by the tests after that. It is
// const, so the references and gizmo pointers the tests take into it stay valid while they run.
const WrittenLayout& Layout() {
  static const WrittenLayout layout = ReadLayout(VORTREK_DEMO_PATH("/Options/optionsLayout.osc"));
  return layout;
}

// The two popups are constants outside the page array, so they are appended here. A test that
// walked the array alone would pass over them.
std::vector<std::string> MultiplayerPageNames() {
  std::vector<std::string> names(std::begin(dfe::kMultiplayerPages), std::end(dfe::kMultiplayerPages));
  names.push_back(dfe::kMultiplayerPasswordPopup);
  names.push_back(dfe::kMultiplayerLeavePopup);
  return names;
}

// Searching backwards from position 0 can only match at the very start, so this is a prefix test:
// a type that merely contains the words further on does not count.
bool Captioned(const std::string& type) { return type.rfind("Generic_Text_Align_", 0) == 0; }

// Inputs, lists, read-outs and boxes: what a caption must name.
bool WantsCaption(const std::string& type) {
  // The comparison is case-sensitive, so both spellings in use are listed (SpinBox and Spinbox,
  // Selbox and SelBox). "F1_TextInput_" needs its own entry because "TextInput_" is only matched
  // at the start of the type.
  for (const char* prefix : {"APP_TextValue_", "F1_TextInput_", "TextInput_", "APP_SpinBox_", "APP_Spinbox_",
                             "APP_ScrollBox_", "APP_Unique_Selbox_", "APP_Unique_SelBox_"}) {
    if (type.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// The comparisons are strict, so gizmos that only touch do not overlap. A box at x 0 with width
// 100 and one at x 100 share an edge, 100 < 100 is false, and the pair passes.
bool Overlap(const WrittenGizmo& a, const WrittenGizmo& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// A caption ends at most this far left of the gizmo on its row, or above it over its columns.
constexpr int kCaptionReach = 24;
// A label ending at x 180 on the same row as a gizmo starting at x 200 leaves a gap of 20, within
// the reach of 24, so it is that gizmo's caption. Ending at 170 it would leave 30 and not count. A
// label without text never counts, however close it stands.
bool CaptionFor(const WrittenGizmo& label, const WrittenGizmo& g) {
  if (!Captioned(label.type) || label.caption1.empty()) return false;
  // Sharing a row means sharing at least one pixel of height; the tops need not line up. Columns
  // are judged in the same way by width.
  const bool sameRow = label.y < g.y + g.h && g.y < label.y + label.h;
  const bool sameColumns = label.x < g.x + g.w && g.x < label.x + label.w;
  const int gapLeft = g.x - (label.x + label.w), gapAbove = g.y - (label.y + label.h);
  // A negative gap means that the label runs into the gizmo or stands on its far side, so labels
  // to the right or below are refused by the tests for zero.
  return (sameRow && gapLeft >= 0 && gapLeft <= kCaptionReach) || (sameColumns && gapAbove >= 0 && gapAbove <= kCaptionReach);
}

TEST(DemoMultiplayerLayout, EveryPageFitsWithNothingOverAnotherAndEveryFieldCaptioned) {
  const WrittenLayout& layout = Layout();
  ASSERT_GT(layout.pages.size(), 50u) << "the description was not read";
  for (const std::string& name : MultiplayerPageNames()) {
    const WrittenPage* page = layout.Find(name);
    ASSERT_NE(page, nullptr) << name;
    const std::vector<WrittenGizmo>& g = page->gizmos;
    for (size_t i = 0; i < g.size(); ++i) {
      // This is asserted before the coordinates are used, since the bounds and overlap checks
      // below mean nothing for a gizmo without a place. The first one found ends the whole test.
      ASSERT_TRUE(g[i].placed) << name << ": " << g[i].name;
      // The far edges may equal the page size: x 700 with width 100 gives 800 and still fits,
      // while width 101 does not.
      EXPECT_TRUE(g[i].x >= 0 && g[i].y >= 0 && g[i].x + g[i].w <= 800 && g[i].y + g[i].h <= 600)
          << name << ": \"" << g[i].name << "\" leaves the page";
      // Starting at i + 1 visits each pair once and never compares a gizmo with itself. Four
      // gizmos give six comparisons.
      for (size_t j = i + 1; j < g.size(); ++j) {
        EXPECT_FALSE(Overlap(g[i], g[j])) << name << ": \"" << g[i].name << "\" and \"" << g[j].name << "\" overlap";
      }
      // A gizmo of a pixel is a key's target (the monitors' Escape), not drawn.
      if (g[i].w > 1 && g[i].h > 1) {
        EXPECT_EQ(layout.sets.count(g[i].set), 1u)
            << name << ": \"" << g[i].name << "\" is drawn by no attribute set (\"" << g[i].set << "\")";
      }
      if (WantsCaption(g[i].type)) {
        bool captioned = false;
        // The whole page is searched, so the order of labels and fields does not matter, and one
        // label may serve several fields. A field cannot caption itself, because no type that
        // wants a caption begins like a label's.
        for (const WrittenGizmo& label : g) captioned = captioned || CaptionFor(label, g[i]);
        EXPECT_TRUE(captioned) << name << ": \"" << g[i].name << "\" has no caption beside or above it";
      }
    }
  }
}

// A caption written as a key (capitals) is one of the dictionary's: the demo shows the text.
TEST(DemoMultiplayerLayout, CaptionKeysAreInTheDictionary) {
  const std::string dictionary = ReadText(VORTREK_DEMO_PATH("/Options/GAME.DIC"));
  ASSERT_FALSE(dictionary.empty());
  for (const std::string& name : MultiplayerPageNames()) {
    const WrittenPage* page = Layout().Find(name);
    ASSERT_NE(page, nullptr) << name;
    for (const WrittenGizmo& g : page->gizmos) {
      // Headings and questions are left out by name, so a capital text in one of them is not
      // checked here.
      if (!Captioned(g.type) || g.name == "HEADING" || g.name == "QUESTION") continue;
      const std::string& key = g.caption1;
      bool capitals = !key.empty();
      // "Capitals" means no small letter a to z, so spaces, digits and punctuation are allowed. An
      // empty caption starts as false, which also keeps key[0] below from being read on an empty
      // string.
      for (char c : key) capitals = capitals && !(c >= 'a' && c <= 'z');
      if (!capitals || (key[0] >= '0' && key[0] <= '9')) continue;
      // The quotes and the equals sign make the search match a whole key. Looking for "NAME"= does
      // not hit an entry "GAME NAME"=, because there the character before NAME is a space and not
      // a quote.
      EXPECT_NE(dictionary.find("\"" + key + "\"="), std::string::npos) << name << ": \"" << key << "\"";
    }
  }
}

// Rows written with only a name and a type leave release as the empty string, which the loop below
// takes as "do not check the action".
struct Expected {
  const char* name;
  const char* type;
  const char* release = "";  // how the first release action begins, when the flow needs one
};
// Only the gizmos listed are looked for; a page may hold others without failing.
struct ExpectedPage {
  const char* page;
  std::vector<Expected> gizmos;
};

TEST(DemoMultiplayerLayout, ThePagesOfTheNetworkGameHoldTheirButtons) {
  const std::vector<ExpectedPage> flow = {
      {"MAIN MENU", {{"MULTIPLAYER", "APP_Button_GameModeSelect_MultiPlayer", "DO_PAGE=\"MPLOBBY\""}}},
      {"MPLOBBY",
       {{"GAME LIST", "APP_Unique_Selbox_Multiplayer_GameList"},
        {"ENUM STATUS", "APP_TextValue_MP_Enum_Status"},
        {"SORT NAME", "APP_Button_Multiplayer_Sort_By_Name"},
        {"SORT PLAYERS", "APP_Button_Multiplayer_Sort_By_Players"},
        {"SORT PING", "APP_Button_Multiplayer_Sort_By_Ping"},
        {"SORT CIRCUIT", "APP_Button_Multiplayer_Sort_By_Circuit"},
        {"REFRESH", "APP_Button_Multiplayer_RefreshGameList"},
        {"STOP", "APP_Button_Multiplayer_RefreshGameListStop"},
        {"JOIN", "APP_Button_Multiplayer_Join"},
        {"CREATE GAME", "Generic_Button_Normal", "DO_PAGE=\"MULTIPLAYER_CREATEGAME\""},
        {"HOST ADDRESS", "F1_TextInput_Multi_Host_IP_Address"},
        {"ADD SERVER", "APP_Button_Multiplayer_AddServer"},
        {"BACK", "Generic_Button_Normal", "DO_PAGE=\"MAIN MENU\""}}},
      {"MULTIPLAYER_CREATEGAME",
       {{"GAME NAME", "F1_TextInput_MultiGameName"},
        {"GAME PASSWORD", "F1_TextInput_MultiGamePassword"},
        {"MAX PLAYERS", "APP_SpinBox_Multi_Max_Players"},
        {"ANNOUNCE", "APP_SpinBox_Multi_Announce_Game"},
        {"HOST", "APP_Button_Multiplayer_Host", "DO_PAGE=\"VEHICLE SELECT\""},
        {"HOST DEDICATED", "APP_Button_Multiplayer_HostDedicated", "DO_PAGE=\"VEHICLE SELECT\""},
        {"BACK", "Generic_Button_Normal", "DO_PAGE=\"MPLOBBY\""}}},
      {"VEHICLE SELECT",
       {{"APP_SpinBox_DriverSelect", "APP_SpinBox_DriverSelect"},
        {"APP_SpinBox_VehicleSkinSelect", "APP_SpinBox_VehicleSkinSelect"},
        {"CAR LIST", "APP_ScrollBox_DriverSelect"},
        {"CONTINUE", "APP_Button_TeamDriver"},
        {"BACK", "Generic_Button_Normal", "DO_PAGE=\"MULTIPLAYER_CREATEGAME\""}}},
      {"MP HOST TRACK SELECT",
       {{"APP_SpinBox_TrackSelect", "APP_SpinBox_TrackSelect"},
        {"TRACK LIST", "APP_ScrollBox_TrackSelect"},
        {"CONTINUE", "APP_Button_CircuitSelect"},
        {"BACK", "APP_Button_Multiplayer_TrackSelect_Nav"}}},
      {"MPRULESSETTINGS",
       {{"APP_SpinBox_RaceCond_MP_FlagRules", "APP_SpinBox_RaceCond_MP_FlagRules"},
        {"OK", "APP_Button_Multiplayer_SettingsOKButton"},
        {"RULES BACK", "APP_Button_Multiplayer_SettingsBackButton"}}},
      {"CLIENT VEHICLE SELECT",
       {{"APP_SpinBox_DriverSelect", "APP_SpinBox_DriverSelect"},
        {"APP_SpinBox_VehicleSkinSelect", "APP_SpinBox_VehicleSkinSelect"},
        {"CAR LIST", "APP_ScrollBox_DriverSelect"},
        {"JOIN RACE", "APP_Button_TeamDriver"},
        {"LEAVE", "APP_Button_ReturnToMain_PageSelectable", "DO_PAGE=\"MPLOBBY\""}}},
      {"AutoJoin Wait Page",
       {{"JOIN STATUS", "APP_TextValue_MP_Join_Status"},
        {"JOIN FAILURE", "APP_TextValue_MP_Join_Failure_Message"},
        {"CANCEL JOIN", "APP_Button_ReturnToMain_PageSelectable", "DO_PAGE=\"MPLOBBY\""}}},
      {"AutoJoin Failure Page",
       {{"JOIN FAILURE", "APP_TextValue_MP_Join_Failure_Message"},
        {"BACK", "Generic_Button_Normal", "DO_PAGE=\"MPLOBBY\""}}},
      {"MULTI CLIENT PASSWORD ENTRY",
       {{"JOIN PASSWORD", "F1_TextInput_MultiGamePassword"},
        {"YES", "APP_Button_Multiplayer_Join"},
        {"NO", "Generic_Button_Normal", "DROP_POPUPS="}}},
      {"2003_MULTI_HOST_CHANGE_TRACK",
       {{"APP_SpinBox_TrackSelect", "APP_SpinBox_TrackSelect"},
        {"TRACK LIST", "APP_ScrollBox_TrackSelect"},
        {"CHANGE OK", "APP_Button_Multiplayer_SettingsOKButton"},
        {"BACK", "Generic_Button_Normal", "DO_PAGE=\"2003_MULTI_HOST_MONITOR\""}}},
      {"MULTI LEAVE CONFIRM",
       {{"YES", "APP_Button_ReturnToMain_PageSelectable", "DROP_POPUPS="},
        {"NO", "Generic_Button_Normal", "DROP_POPUPS="}}},
  };
  // The monitors are added to a copy because the table itself is const.
  std::vector<ExpectedPage> pages = flow;
  // The two monitors hold the same gizmo names but differ in the types of the grid and the chat
  // output, so one description is built twice with the host flag choosing between them.
  for (const bool host : {true, false}) {
    ExpectedPage monitor{host ? "2003_MULTI_HOST_MONITOR" : "2003_MULTI_CLIENT_MONITOR",
                         {{"GRID", host ? "APP_Unique_SelBox_HostRaceGrid" : "APP_Unique_SelBox_ClientRaceGrid"},
                          {"CHAT", host ? "APP_Unique_Selbox_Multiplayer_ChatOutput_Host"
                                        : "APP_Unique_Selbox_Multiplayer_ChatOutput_Client"},
                          {"CHAT INPUT", "F1_TextInput_Multi_ChatInput"},
                          {"RULE FlagRules", "APP_TextValue_MPSetting_FlagRules"},
                          {"VOTE YES", "APP_Button_Dedicated_Vote_Yes"},
                          {"DRIVE", "APP_Button_ToRealtime"},
                          {"LEAVE", "APP_Button_ReturnToMain_PageSelectable", "DO_PAGE=\"MPLOBBY\""}}};
    // Kicking a player and changing the track are expected on the host's monitor only. The
    // client's page is not checked for their absence.
    if (host) {
      monitor.gizmos.push_back({"KICK", "APP_Button_Multiplayer_Kick"});
      monitor.gizmos.push_back({"CHANGE TRACK", "APP_Button_Multiplayer_Settings_Nav"});
    }
    pages.push_back(monitor);
  }
  for (const ExpectedPage& expected : pages) {
    const WrittenPage* page = Layout().Find(expected.page);
    ASSERT_NE(page, nullptr) << expected.page;
    for (const Expected& e : expected.gizmos) {
      const WrittenGizmo* found = nullptr;
      for (const WrittenGizmo& g : page->gizmos) {
        // The name must match exactly, including case. There is no break, so if a page held two
        // gizmos of one name, the last would be checked.
        if (g.name == e.name) found = &g;
      }
      ASSERT_NE(found, nullptr) << expected.page << " has no \"" << e.name << "\"";
      EXPECT_EQ(found->type, e.type) << expected.page << ": " << e.name;
      // The list of actions is asserted non-empty before front() is called, which is undefined on
      // an empty one.
      if (e.release[0] != '\0') {
        ASSERT_FALSE(found->release.empty()) << expected.page << ": " << e.name;
        // Only the start of the first action is compared, so "DROP_POPUPS=" accepts any value
        // after the equals sign, and later actions are not looked at.
        EXPECT_EQ(found->release.front().rfind(e.release, 0), 0u)
            << expected.page << ": " << e.name << " acts with " << found->release.front();
      }
    }
  }
}

// The toolkit clicks a page's Escape or Enter target by name, taking the first gizmo of that
// name in the whole description: on every multiplayer page that gizmo is the page's own or
// one of the same type and release actions.
TEST(DemoMultiplayerLayout, EscapeAndEnterTargetsActAsThePagesOwnGizmo) {
  const WrittenLayout& layout = Layout();
  // Pages are searched in the order of the description, ignoring case, to find the gizmo that a
  // click by name would reach. It may belong to quite another page.
  const auto first = [&layout](const std::string& name) -> const WrittenGizmo* {
    for (const WrittenPage& p : layout.pages) {
      for (const WrittenGizmo& g : p.gizmos) {
        if (AsciiEqualNoCase(g.name.c_str(), name.c_str())) return &g;
      }
    }
    return nullptr;
  };
  int targets = 0;
  for (const std::string& name : MultiplayerPageNames()) {
    const WrittenPage* page = layout.Find(name);
    ASSERT_NE(page, nullptr) << name;
    for (const std::string& target : {page->enterTarget, page->escTarget}) {
      // An empty target means the page has none for that key. Only real targets are counted.
      if (target.empty()) continue;
      ++targets;
      const WrittenGizmo* own = nullptr;
      for (const WrittenGizmo& g : page->gizmos) {
        // The page's own gizmo is matched with case, which is stricter than the search across the
        // pages.
        if (g.name == target) own = &g;
      }
      ASSERT_NE(own, nullptr) << name << ": no gizmo \"" << target << "\"";
      const WrittenGizmo* clicked = first(target);
      ASSERT_NE(clicked, nullptr);
      EXPECT_EQ(clicked->type, own->type) << name << ": \"" << target << "\"";
      // This is what makes a shared name such as "BACK" risky as a target: on MPLOBBY it leads to
      // MAIN MENU, on MULTIPLAYER_CREATEGAME to MPLOBBY. The first "BACK" of the description
      // cannot match both, so using it as the target on both pages would fail here.
      EXPECT_EQ(clicked->release, own->release) << name << ": \"" << target << "\"";
    }
  }
  // Without this count the test would pass with nothing checked if the targets were missing from
  // the description.
  EXPECT_GE(targets, 4) << "the monitors and the popups have Escape targets";
}

// The tests above only read the written text; this one needs a running front end, hence a fixture
// of its own.
class DemoMultiplayerEscape : public screens_test::FrontEndPasses {
 protected:
  DemoMultiplayerEscape() : screens_test::FrontEndPasses(HeadlessFrontEnd::Installation::kDemoCopy) {}
};

// Escape on a monitor asks first; Escape on the question keeps the session's page. Enter
// in the password popup leaves the game running.
TEST_F(DemoMultiplayerEscape, EscapeOnAMonitorAsksBeforeLeaving) {
  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  for (const char* monitor : {"2003_MULTI_HOST_MONITOR", "2003_MULTI_CLIENT_MONITOR"}) {
    GetFrontEndManager()->GoToPage(monitor, false);
    Pass(1);
    // Escape acts once a press: a pass without it lets the key go.
    ASSERT_TRUE(fe_.PressKey(1));
    Pass(2);
    // No key is pressed for this pass, so Escape counts as released and the next press of it is a
    // new one. Without it the second Escape below might not act.
    Pass(3);
    EXPECT_EQ(CurrentPage(), dfe::kMultiplayerLeavePopup) << monitor;
    ASSERT_TRUE(fe_.PressKey(1));
    Pass(4);
    // The second Escape closes only the question: the monitor is current again, and the session
    // was not left for the lobby.
    EXPECT_EQ(CurrentPage(), monitor);
  }
  GetFrontEndManager()->GoToPage(dfe::kMultiplayerPasswordPopup, false);
  Pass(1);
  ASSERT_TRUE(fe_.PressKey(28));  // Enter
  // Enter must neither end the front end nor close the popup, so the exit code, the manager and
  // the current page are each checked after the pass.
  EXPECT_EQ(Pass(2), kFrontEndExitNothing);
  ASSERT_NE(GetFrontEndManager(), nullptr);
  EXPECT_EQ(CurrentPage(), dfe::kMultiplayerPasswordPopup);
}

}  // namespace

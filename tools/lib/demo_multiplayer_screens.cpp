#include "tools/lib/demo_multiplayer_screens.h"

#include <strings.h>

#include <cstdio>
#include <string>
#include <utility>

#include "tools/lib/demo_front_end.h"
#include "tools/lib/demo_front_end_lists.h"
#include "tools/lib/demo_front_end_race_lists.h"
#include "tools/lib/demo_front_end_select_box.h"
#include "tools/lib/demo_garage_screens.h"
#include "tools/lib/demo_race_weekend_screens.h"

namespace demo_front_end {

namespace {

// A page's heading: the usual place, or the top of the page where the page needs the room.
constexpr int kHeadingY = 120, kHeadingTopY = 10;
// The short list: the list look over one cell of the scroll box's panel, which has the list
// background's bar column and arrow zones.
constexpr const char kShortListSet[] = "LISTBOX SHORT";
constexpr int kShortListHeight = kScrollBoxHeight;
// Captions and read-outs in the small font.
constexpr const char kCaptionSet[] = "OPTION LABEL";
constexpr int kCaptionHeight = 20;

// The lobby: the game list below its column headings, the browser's buttons right of it.
constexpr int kLobbyListX = 20, kLobbyListY = 124;
constexpr int kLobbyColumnX = 460;
constexpr int kLobbyStep = 40;
// The game list's columns: name, players, ping, circuit and the joinable lamp (row offsets;
// the row starts 5 pixels inside the list, and is 370 wide: the 14-pixel lamp ends 2 short of
// it).
constexpr const char kGameListColumns[] = "0L5 155L5 215L5 255L5 354";
constexpr int kGameListColumnStarts[] = {0, 155, 215, 255};

// The monitors: grid, chat list and chat input on the left; the rules table, the votes and
// the host's buttons on the right; Leave and Drive on the bottom row.
constexpr int kMonitorLeftX = 20;
constexpr int kGridTop = 76;
constexpr int kChatTop = kGridTop + kListHeight + 26;
constexpr int kChatInputTop = kChatTop + kShortListHeight + 28;
// Number, driver, best lap, speed or gap, and the ready lamp of a network game.
constexpr const char kGridColumns[] = "0L4 40L4 190L4 270L4 354";
constexpr int kGridColumnStarts[] = {0, 40, 190, 270};
constexpr int kRulesX = 440, kRulesValueX = 600, kRulesTop = 80, kRulesStep = 22;
constexpr int kRulesLabelWidth = kRulesValueX - kRulesX - 8, kRulesValueWidth = 790 - kRulesValueX;
constexpr int kMonitorButtonX[] = {440, 600};
constexpr int kMonitorButtonTop = 292;

// The car and track pages: the choosers below the heading, the list below them.
constexpr int kChooserX = 200, kChooserY = 200, kChooserStep = 40;

// Labels left of an input or box: this wide, ending 10 pixels before it.
constexpr int kFieldLabelX = 80, kFieldX = 300;

const std::vector<DictionaryWord> kWords = {
    {"SORT BY", "Sort by"},
    {"NAME", "Name"},
    {"PLAYERS", "Players"},
    {"PING", "Ping"},
    {"CIRCUIT", "Circuit"},
    {"STATUS", "Status"},
    {"HOST ADDRESS", "Host address (name or number, :port)"},
    {"GAME NAME", "Game name"},
    {"GAME PASSWORD", "Password (may be empty)"},
    {"MAX PLAYERS", "Players at most"},
    {"ANNOUNCE GAME", "Announce the game"},
    {"CARS", "Cars"},
    {"TRACKS", "Tracks"},
    {"PROBLEM", "Problem"},
    {"PASSWORD", "Password"},
    {"CAR NO.", "No."},
    {"DRIVER", "Driver"},
    {"BEST LAP", "Best lap"},
    {"SPEED / GAP", "Speed / gap"},
    {"MESSAGES", "Messages"},
    {"CHAT", "Chat (Enter sends)"},
    {"SERVER RULES", "Server rules"},
    {"RULE DAMAGE", "Damage"},
    {"RULE FLAGS", "Flag rules"},
    {"RULE FUEL", "Fuel usage"},
    {"RULE TIRES", "Tire wear"},
    {"RULE FAILURES", "Failures"},
    {"RULE WEATHER", "Weather"},
    {"RULE LENGTH", "Race length"},
    {"RULE OPPONENTS", "Opponents"},
    {"RULE DATA RATE", "Data rate"},
    {"QUICK CHAT PHRASE", "Phrase"},
};

// The rule read-outs of the monitors' table: the read-out's name after its type prefix and
// its caption key.
const std::pair<const char*, const char*> kRules[] = {
    {"DamageMultiplier", "RULE DAMAGE"}, {"FlagRules", "RULE FLAGS"},
    {"FuelUsage", "RULE FUEL"},          {"TireWear", "RULE TIRES"},
    {"MechanicalFailures", "RULE FAILURES"}, {"WeatherCondition", "RULE WEATHER"},
    {"RaceLength", "RULE LENGTH"},       {"Num_AI", "RULE OPPONENTS"},
    {"DataRate", "RULE DATA RATE"}};

// A caption (a dictionary key) in the small font, left-aligned.
osc::Gizmo Caption(const std::string& name, const char* key, int x, int y, int w, int h = kCaptionHeight) {
  osc::Gizmo g = PlacedGizmo("Generic_Text_Align_Left", name.c_str(), x, y, w, h);
  g.attributeSet = kCaptionSet;
  g.captions[0] = key;
  return g;
}

// A read-out of the game in the small font.
osc::Gizmo ReadOut(const char* type, const char* name, int x, int y, int w, int h) {
  osc::Gizmo g = PlacedGizmo(type, name, x, y, w, h);
  g.attributeSet = kCaptionSet;
  return g;
}

osc::Gizmo Input(const char* type, const char* name, int x, int y) {
  osc::Gizmo input = PlacedGizmo(type, name, x, y, kInputBoxWidth, kInputBoxHeight);
  input.attributeSet = "INPUTBOX";
  input.offsets = {{8, 4}, {kInputBoxWidth - 8, kInputBoxHeight - 4}};
  return input;
}

// A spin box of the option look (the value between its arrows) with its caption on the left.
void LabelledSpinBox(std::vector<osc::Gizmo>& page, const char* type, const char* name, const char* key, int y) {
  page.push_back(Caption(std::string(name) + " LABEL", key, kFieldLabelX, y, kFieldX - kFieldLabelX - 10, kSpinArrowSize));
  osc::Gizmo g = PlacedGizmo(type, name, kFieldX, y, kSpinBoxWidth, kSpinArrowSize);
  g.attributeSet = "OPTION SPINBOX";
  g.offsets = {{kSpinArrowSize, 0}, {kSpinBoxWidth - kSpinArrowSize, kSpinArrowSize}};
  page.push_back(g);
}

// A text input with its caption on the left.
void LabelledInput(std::vector<osc::Gizmo>& page, const char* type, const char* name, const char* key, int x, int y) {
  page.push_back(Caption(std::string(name) + " LABEL", key, kFieldLabelX, y, x - kFieldLabelX - 10, kInputBoxHeight));
  page.push_back(Input(type, name, x, y));
}

// Column headings over a list's columns (the row starts 5 pixels inside the list); each
// heading reaches to the next column's start.
void ColumnHeadings(std::vector<osc::Gizmo>& page, const char* list, int x, int y, const int* starts,
                    const char* const* keys, int count) {
  constexpr int kRowInset = 5, kRowWidth = kListBarLeft - 2 * kRowInset;
  for (int i = 0; i < count; ++i) {
    const int end = i + 1 < count ? starts[i + 1] : kRowWidth;
    page.push_back(Caption(std::string(list) + " COLUMN " + std::to_string(i + 1), keys[i], x + kRowInset + starts[i], y,
                           end - starts[i] - 4));
  }
}

// The page with its heading (added when another part made the page without one) at y.
osc::Page& Page(osc::Description& d, osc::Layer& layer, const char* name, const char* heading, int y = kHeadingY) {
  osc::Page& page = PageOn(d, layer, name, heading);
  osc::Gizmo* title = nullptr;
  for (osc::Gizmo& g : page.gizmos) {
    if (g.name == "HEADING") title = &g;
  }
  if (title == nullptr) {
    page.gizmos.insert(page.gizmos.begin(), Label("Generic_Text_Align_Center", "HEADING", heading, 200, y, 400, 40));
  } else {
    title->y = float(y);
  }
  return page;
}

// The list look over a cell of the scroll box's panel: 120 rows high.
void ShortListSet(osc::Description& d) {
  for (const osc::AttributeSet& set : d.sets) {
    if (set.name != "LISTBOX" || set.frames.size() < 3) continue;
    osc::AttributeSet shortList = set;
    shortList.name = kShortListSet;
    for (int cell = 0; cell < 3; ++cell) {
      osc::Frame& frame = shortList.frames[size_t(cell)];
      frame.surface = kScrollBoxPanel;
      frame.top = float(cell * kScrollBoxHeight);
      frame.bottom = frame.top + float(kScrollBoxHeight);
    }
    d.sets.push_back(shortList);
    return;
  }
}

osc::Gizmo ShortList(const char* type, const char* name, int x, int y, const char* columns) {
  osc::Gizmo g = ListOfRows(type, name, x, y, columns, kShortListHeight);
  g.attributeSet = kShortListSet;
  return g;
}

// The lobby: sort buttons, the game list under its column headings, the status, the
// browser's buttons on the right and the host address with Add Server below the list.
void Lobby(std::vector<osc::Gizmo>& page) {
  const struct {
    const char* type;
    const char* name;
    const char* caption;
  } sorts[] = {{"APP_Button_Multiplayer_Sort_By_Name", "SORT NAME", "Name"},
               {"APP_Button_Multiplayer_Sort_By_Players", "SORT PLAYERS", "Players"},
               {"APP_Button_Multiplayer_Sort_By_Ping", "SORT PING", "Ping"},
               {"APP_Button_Multiplayer_Sort_By_Circuit", "SORT CIRCUIT", "Circuit"}};
  page.push_back(Caption("SORT LABEL", "SORT BY", kLobbyListX, 60, 120, kButtonHeight));
  int x = 150;
  for (const auto& s : sorts) {
    page.push_back(GameButton(s.type, s.name, s.caption, x, 60));
    x += 140;
  }
  static const char* const kColumns[] = {"NAME", "PLAYERS", "PING", "CIRCUIT"};
  ColumnHeadings(page, "GAME LIST", kLobbyListX, kLobbyListY - kCaptionHeight, kGameListColumnStarts, kColumns, 4);
  page.push_back(ListOfRows("APP_Unique_Selbox_Multiplayer_GameList", "GAME LIST", kLobbyListX, kLobbyListY,
                            kGameListColumns));
  const int statusY = kLobbyListY + kListHeight + 8;
  page.push_back(Caption("ENUM STATUS LABEL", "STATUS", kLobbyListX, statusY, 90, 24));
  page.push_back(ReadOut("APP_TextValue_MP_Enum_Status", "ENUM STATUS", kLobbyListX + 95, statusY, kListWidth - 95, 24));
  const int addressY = statusY + 32;
  page.push_back(Caption("HOST ADDRESS LABEL", "HOST ADDRESS", kLobbyListX, addressY, kInputBoxWidth));
  page.push_back(Input("F1_TextInput_Multi_Host_IP_Address", "HOST ADDRESS", kLobbyListX, addressY + 22));
  page.push_back(GameButton("APP_Button_Multiplayer_AddServer", "ADD SERVER", "Add Server", kLobbyColumnX, addressY + 20));
  int y = kLobbyListY;
  page.push_back(GameButton("APP_Button_Multiplayer_RefreshGameList", "REFRESH", "Refresh", kLobbyColumnX, y));
  y += kLobbyStep;
  page.push_back(GameButton("APP_Button_Multiplayer_RefreshGameListStop", "STOP", "Stop", kLobbyColumnX, y));
  y += kLobbyStep;
  page.push_back(GameButton("APP_Button_Multiplayer_Join", "JOIN", "Join", kLobbyColumnX, y));
  y += kLobbyStep;
  page.push_back(Button("CREATE GAME", "Create", kLobbyColumnX, y, {{"DO_PAGE", "MULTIPLAYER_CREATEGAME"}}));
  page.push_back(Button("BACK", "Back", kLeftX, kRowY, {{"DO_PAGE", "MAIN MENU"}}));
}

// Leaving a session: the game leaves it (in a running session), the lobby is shown.
osc::Gizmo LeaveButton(const char* name, const char* caption, int x, int y) {
  return GameButton("APP_Button_ReturnToMain_PageSelectable", name, caption, x, y, {{"DO_PAGE", "MPLOBBY"}});
}

// A monitor of a session: the grid, the chat list and input, the rules table, the votes,
// the host's Kick and Change Track, Leave and Drive. Escape presses `escape`, an empty
// button in the page's corner that opens the leave confirmation (the toolkit clicks a
// page's Escape target by name in the whole description, so the name is the page's own).
void Monitor(osc::Page& page, const char* grid, const char* chat, bool host, const char* escape) {
  std::vector<osc::Gizmo>& g = page.gizmos;
  static const char* const kColumns[] = {"CAR NO.", "DRIVER", "BEST LAP", "SPEED / GAP"};
  ColumnHeadings(g, "GRID", kMonitorLeftX, kGridTop - kCaptionHeight, kGridColumnStarts, kColumns, 4);
  g.push_back(ListOfRows(grid, "GRID", kMonitorLeftX, kGridTop, kGridColumns));
  g.push_back(Caption("CHAT LABEL", "MESSAGES", kMonitorLeftX, kChatTop - kCaptionHeight - 2, kListWidth));
  g.push_back(ShortList(chat, "CHAT", kMonitorLeftX, kChatTop, ""));
  g.push_back(Caption("CHAT INPUT LABEL", "CHAT", kMonitorLeftX, kChatInputTop - kCaptionHeight - 2, kListWidth));
  g.push_back(Input("F1_TextInput_Multi_ChatInput", "CHAT INPUT", kMonitorLeftX, kChatInputTop));

  g.push_back(Caption("RULES LABEL", "SERVER RULES", kRulesX, kRulesTop - kCaptionHeight - 2, 790 - kRulesX));
  int ry = kRulesTop;
  for (const auto& [rule, key] : kRules) {
    const std::string type = std::string("APP_TextValue_MPSetting_") + rule;
    const std::string name = std::string("RULE ") + rule;
    g.push_back(Caption(name + " LABEL", key, kRulesX, ry, kRulesLabelWidth, kRulesStep));
    g.push_back(ReadOut(type.c_str(), name.c_str(), kRulesValueX, ry, kRulesValueWidth, kRulesStep));
    ry += kRulesStep;
  }
  const struct {
    const char* type;
    const char* name;
    const char* caption;
  } buttons[] = {{"APP_Button_Dedicated_CallVote_NextSession", "VOTE NEXT SESSION", "Next Session?"},
                 {"APP_Button_Dedicated_CallVote_NextEvent", "VOTE NEXT EVENT", "Next Event?"},
                 {"APP_Button_Dedicated_Vote_Yes", "VOTE YES", "Yes"},
                 {"APP_Button_Dedicated_Vote_No", "VOTE NO", "No"},
                 {"APP_Button_Multiplayer_Kick", "KICK", "Kick"},
                 {"APP_Button_Multiplayer_Settings_Nav", "CHANGE TRACK", "Change Track"},
                 {"APP_Button_NextSession", "NEXT SESSION", "Next Session"}};
  // The host moves the session on (practice, qualifying, the race); the players vote.
  const int count = host ? 7 : 4;
  for (int i = 0; i < count; ++i) {
    g.push_back(GameButton(buttons[i].type, buttons[i].name, buttons[i].caption, kMonitorButtonX[i % 2],
                           kMonitorButtonTop + (i / 2) * kLobbyStep));
  }
  g.push_back(LeaveButton("LEAVE", "Leave", kLeftX, kRowY));
  g.push_back(GameButton("APP_Button_ToRealtime", "DRIVE", "Drive", kRightX, kRowY));
  // One pixel in the corner: a button without a size would be given the whole page and take
  // every click that no other gizmo takes.
  osc::Gizmo ask = PlacedGizmo("Generic_Button_Normal", escape, 0, 0, 1, 1);
  ask.actions.push_back(osc::ActionBlock{"RELEASE", {{"DO_PAGE", kMultiplayerLeavePopup}}});
  g.push_back(ask);
  page.escTarget = escape;
}

// The car choice of the team-and-driver page: car and paint scheme, the car list below.
void CarChoice(std::vector<osc::Gizmo>& page) {
  LabelledBox(page, "APP_SpinBox_DriverSelect", "Car", kChooserX, kChooserY);
  LabelledBox(page, "APP_SpinBox_VehicleSkinSelect", "Paint Scheme", kChooserX, kChooserY + kChooserStep);
  const int listY = kChooserY + 2 * kChooserStep + 26;
  page.push_back(Caption("CAR LIST LABEL", "CARS", kChooserX, listY - kCaptionHeight - 2, kScrollBoxWidth));
  page.push_back(Chooser("APP_ScrollBox_DriverSelect", "CAR LIST", kChooserX, listY));
}

// The track choice of the circuit page: the track box, the track list below.
void TrackChoice(std::vector<osc::Gizmo>& page) {
  LabelledBox(page, "APP_SpinBox_TrackSelect", "Track", kChooserX, kChooserY);
  const int listY = kChooserY + kChooserStep + 26;
  page.push_back(Caption("TRACK LIST LABEL", "TRACKS", kChooserX, listY - kCaptionHeight - 2, kScrollBoxWidth));
  page.push_back(Chooser("APP_ScrollBox_TrackSelect", "TRACK LIST", kChooserX, listY));
}

void QuickChat(std::vector<osc::Gizmo>& page) {
  for (int i = 1; i <= 12; ++i) {
    char type[40];
    std::snprintf(type, sizeof type, "TextInput_QuickChat_%02d", i);
    const int y = 60 + 38 * (i - 1);
    const std::string name = "QUICK CHAT " + std::to_string(i);
    page.push_back(Caption(name + " LABEL", "QUICK CHAT PHRASE", 200, y, 58, kInputBoxHeight));
    page.push_back(Caption(name + " NUMBER", std::to_string(i).c_str(), 262, y, 28, kInputBoxHeight));
    page.push_back(Input(type, name.c_str(), kFieldX, y));
  }
  page.push_back(Button("BACK", "Back", kLeftX, kRowY, {{"DO_LAST_PAGE", ""}}));
}

}  // namespace

const std::vector<DictionaryWord>& MultiplayerDictionaryLines() { return kWords; }

void MultiplayerScreensLayout(osc::Description& d) {
  ShortListSet(d);
  osc::Layer& normal = LayerOfType(d, "NORMAL", "MAIN");
  if (osc::Page* menu = FindPage(d, "MAIN MENU")) {
    menu->gizmos.push_back(GameButton("APP_Button_GameModeSelect_MultiPlayer", kMultiplayerButtonName, "Multiplayer",
                                      kMultiplayerButtonX, kMultiplayerButtonY,
                                      {{"DO_PAGE", "MPLOBBY"}}));
  }
  Lobby(Page(d, normal, "MPLOBBY", "Network Games", kHeadingTopY).gizmos);
  {
    std::vector<osc::Gizmo>& page = Page(d, normal, "MPINTERNET", "Internet Games").gizmos;
    page.push_back(Caption("INTERNET STATUS LABEL", "STATUS", 200, 180, 90, 24));
    page.push_back(ReadOut("APP_TextValue_MP_Enum_Status", "INTERNET STATUS", 295, 180, 305, 24));
    page.push_back(GameButton("APP_Button_Multiplayer_RefreshGameList", "INTERNET REFRESH", "Refresh", 336, 230));
    page.push_back(GameButton("APP_Button_Multiplayer_ConnectionTypeSelect", "SERVERS", "Servers", 336, 270));
    page.push_back(Button("BACK", "Back", kLeftX, kRowY, {{"DO_PAGE", "MAIN MENU"}}));
  }
  {
    std::vector<osc::Gizmo>& page = Page(d, normal, "MULTIPLAYER_CREATEGAME", "Create a Game").gizmos;
    LabelledInput(page, "F1_TextInput_MultiGameName", "GAME NAME", "GAME NAME", kFieldX, 180);
    LabelledInput(page, "F1_TextInput_MultiGamePassword", "GAME PASSWORD", "GAME PASSWORD", kFieldX, 220);
    LabelledSpinBox(page, "APP_SpinBox_Multi_Max_Players", "MAX PLAYERS", "MAX PLAYERS", 264);
    LabelledSpinBox(page, "APP_SpinBox_Multi_Announce_Game", "ANNOUNCE", "ANNOUNCE GAME", 300);
    page.push_back(GameButton("APP_Button_Multiplayer_Host", "HOST", "Host", 256, 360, {{"DO_PAGE", "VEHICLE SELECT"}}));
    page.push_back(GameButton("APP_Button_Multiplayer_HostDedicated", "HOST DEDICATED", "Host Dedicated", 416, 360,
                              {{"DO_PAGE", "VEHICLE SELECT"}}));
    page.push_back(Button("BACK", "Back", kLeftX, kRowY, {{"DO_PAGE", "MPLOBBY"}}));
  }
  {
    // The option pages made the page with its rule boxes.
    std::vector<osc::Gizmo>& page = Page(d, normal, "MPRULESSETTINGS", "Server Rules").gizmos;
    page.push_back(GameButton("APP_Button_Multiplayer_SettingsOKButton", "OK", "OK", kRightX, kRowY));
    page.push_back(GameButton("APP_Button_Multiplayer_SettingsBackButton", "RULES BACK", "Back", kLeftX, kRowY));
  }
  {
    // Back is the track page's own navigation: the car page before a session, the host's
    // monitor with the session's track applied in one.
    std::vector<osc::Gizmo>& page = Page(d, normal, "MP HOST TRACK SELECT", "Choose the Track").gizmos;
    TrackChoice(page);
    page.push_back(GameButton("APP_Button_CircuitSelect", "CONTINUE", "Continue", kRightX, kRowY));
    page.push_back(GameButton("APP_Button_Multiplayer_TrackSelect_Nav", "BACK", "Back", kLeftX, kRowY));
  }
  {
    std::vector<osc::Gizmo>& page = Page(d, normal, "VEHICLE SELECT", "Choose a Car").gizmos;
    CarChoice(page);
    page.push_back(GameButton("APP_Button_TeamDriver", "CONTINUE", "Continue", kRightX, kRowY));
    page.push_back(Button("BACK", "Back", kLeftX, kRowY, {{"DO_PAGE", "MULTIPLAYER_CREATEGAME"}}));
  }
  {
    std::vector<osc::Gizmo>& page = Page(d, normal, "CLIENT VEHICLE SELECT", "Choose a Car").gizmos;
    CarChoice(page);
    page.push_back(GameButton("APP_Button_TeamDriver", "JOIN RACE", "Join Race", kRightX, kRowY));
    page.push_back(LeaveButton("LEAVE", "Leave", kLeftX, kRowY));
  }
  Monitor(Page(d, normal, "2003_MULTI_HOST_MONITOR", "Host", kHeadingTopY), "APP_Unique_SelBox_HostRaceGrid",
          "APP_Unique_Selbox_Multiplayer_ChatOutput_Host", true, "HOST MONITOR ESCAPE");
  Monitor(Page(d, normal, "2003_MULTI_CLIENT_MONITOR", "Session", kHeadingTopY), "APP_Unique_SelBox_ClientRaceGrid",
          "APP_Unique_Selbox_Multiplayer_ChatOutput_Client", false, "CLIENT MONITOR ESCAPE");
  {
    std::vector<osc::Gizmo>& page = Page(d, normal, "2003_MULTI_HOST_CHANGE_TRACK", "Change the Track").gizmos;
    TrackChoice(page);
    page.push_back(GameButton("APP_Button_Multiplayer_SettingsOKButton", "CHANGE OK", "OK", kRightX, kRowY));
    page.push_back(Button("BACK", "Back", kLeftX, kRowY, {{"DO_PAGE", "2003_MULTI_HOST_MONITOR"}}));
  }
  {
    std::vector<osc::Gizmo>& page = Page(d, normal, "AutoJoin Wait Page", "Joining").gizmos;
    page.push_back(Caption("JOIN STATUS LABEL", "STATUS", 100, 200, 120, 24));
    page.push_back(ReadOut("APP_TextValue_MP_Join_Status", "JOIN STATUS", 230, 200, 470, 24));
    page.push_back(Caption("JOIN FAILURE LABEL", "PROBLEM", 100, 236, 120, 24));
    page.push_back(ReadOut("APP_TextValue_MP_Join_Failure_Message", "JOIN FAILURE", 230, 236, 470, 48));
    page.push_back(LeaveButton("CANCEL JOIN", "Cancel", kLeftX, kRowY));
  }
  {
    std::vector<osc::Gizmo>& page = Page(d, normal, "AutoJoin Failure Page", "Could Not Join").gizmos;
    page.push_back(Caption("JOIN FAILURE LABEL", "PROBLEM", 100, 200, 120, 24));
    page.push_back(ReadOut("APP_TextValue_MP_Join_Failure_Message", "JOIN FAILURE", 230, 200, 470, 72));
    page.push_back(Button("BACK", "Back", kLeftX, kRowY, {{"DO_PAGE", "MPLOBBY"}}));
  }
  QuickChat(Page(d, normal, "MP QUICK CHAT", "Quick Chat", kHeadingTopY).gizmos);

  // The popups. Enter presses no button: the toolkit finds an Enter target by name in the
  // whole description, and the first "YES" there is the quit popup's.
  osc::Layer& modal = LayerOfType(d, "MODAL", "POPUPS");
  osc::Page password = Confirm(kMultiplayerPasswordPopup, "This game asks for a password", "APP_Button_Multiplayer_Join");
  password.enterTarget.clear();
  password.gizmos[1].captions[0] = "Join";
  password.gizmos[2].captions[0] = "Cancel";
  LabelledInput(password.gizmos, "F1_TextInput_MultiGamePassword", "JOIN PASSWORD", "PASSWORD", 200, 270);
  modal.pages.push_back(password);
  osc::Page leave = Confirm(kMultiplayerLeavePopup, "Leave the session?", "APP_Button_ReturnToMain_PageSelectable");
  leave.enterTarget.clear();
  leave.gizmos[1].actions = {osc::ActionBlock{"RELEASE", {{"DROP_POPUPS", ""}, {"DO_PAGE", "MPLOBBY"}}}};
  modal.pages.push_back(leave);
}

}  // namespace demo_front_end

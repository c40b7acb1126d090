#include "tools/lib/demo_multiplayer_screens.h"

#include <cstdio>
#include <string>

#include "tools/lib/demo_front_end.h"
#include "tools/lib/demo_front_end_select_box.h"
#include "tools/lib/demo_race_weekend_screens.h"

namespace demo_front_end {

namespace {

constexpr int kListX = 200, kListY = 150;
constexpr int kColumnX = 640, kColumnY = 150, kColumnStep = 40;
constexpr int kStatusY = kListY + kListHeight + 8;

osc::Gizmo Input(const char* type, const char* name, int x, int y) {
  osc::Gizmo input = PlacedGizmo(type, name, x, y, kInputBoxWidth, kInputBoxHeight);
  input.attributeSet = "INPUTBOX";
  input.offsets = {{8, 4}, {kInputBoxWidth - 8, kInputBoxHeight - 4}};
  return input;
}

osc::Gizmo List(const char* type, const char* name, int x, int y) {
  osc::Gizmo list = PlacedGizmo(type, name, x, y, kListWidth, kListHeight);
  list.attributeSet = "LISTBOX";
  return list;
}

// The lobby: the game list with its sort buttons above, the browser's buttons beside it and
// the status read-outs under it.
void Lobby(osc::Page& page) {
  const struct {
    const char* type;
    const char* name;
    const char* caption;
  } sorts[] = {{"APP_Button_Multiplayer_Sort_By_Name", "SORT NAME", "Name"},
               {"APP_Button_Multiplayer_Sort_By_Players", "SORT PLAYERS", "Players"},
               {"APP_Button_Multiplayer_Sort_By_Ping", "SORT PING", "Ping"},
               {"APP_Button_Multiplayer_Sort_By_Circuit", "SORT CIRCUIT", "Circuit"}};
  int x = kListX - 136;
  for (const auto& s : sorts) {
    page.gizmos.push_back(GameButton(s.type, s.name, s.caption, x, kListY - 40));
    x += 136;
  }
  page.gizmos.push_back(List("APP_Unique_Selbox_Multiplayer_GameList", "GAME LIST", kListX, kListY));
  page.gizmos.push_back(Label("APP_TextValue_MP_Enum_Status", "ENUM STATUS", "", kListX, kStatusY, kListWidth, 24));
  int y = kColumnY;
  page.gizmos.push_back(GameButton("APP_Button_Multiplayer_RefreshGameList", "REFRESH", "Refresh", kColumnX, y));
  y += kColumnStep;
  page.gizmos.push_back(GameButton("APP_Button_Multiplayer_RefreshGameListStop", "STOP", "Stop", kColumnX, y));
  y += kColumnStep;
  page.gizmos.push_back(GameButton("APP_Button_Multiplayer_Join", "JOIN", "Join", kColumnX, y));
  y += kColumnStep;
  page.gizmos.push_back(Button("CREATE GAME", "Create", kColumnX, y, {{"DO_PAGE", "MULTIPLAYER_CREATEGAME"}}));
  page.gizmos.push_back(Input("F1_TextInput_Multi_Host_IP_Address", "HOST ADDRESS", kListX, kStatusY + 32));
  page.gizmos.push_back(GameButton("APP_Button_Multiplayer_AddServer", "ADD SERVER", "Add Server", kColumnX, kStatusY + 32));
  page.gizmos.push_back(Button("BACK", "Back", kLeftX, kRowY, {{"DO_PAGE", "MAIN MENU"}}));
}

// A monitor of a session: the grid, the chat list and input, the votes and the rules.
void Monitor(osc::Page& page, const char* grid, const char* chat, bool host) {
  page.gizmos.push_back(List(grid, "GRID", 20, 120));
  page.gizmos.push_back(List(chat, "CHAT", 20, 120 + kListHeight + 8));
  page.gizmos.push_back(Input("F1_TextInput_Multi_ChatInput", "CHAT INPUT", 20, 120 + 2 * kListHeight + 16));
  const struct {
    const char* type;
    const char* name;
    const char* caption;
  } votes[] = {{"APP_Button_Dedicated_CallVote_NextSession", "VOTE NEXT SESSION", "Next Session?"},
               {"APP_Button_Dedicated_CallVote_NextEvent", "VOTE NEXT EVENT", "Next Event?"},
               {"APP_Button_Dedicated_Vote_Yes", "VOTE YES", "Yes"},
               {"APP_Button_Dedicated_Vote_No", "VOTE NO", "No"}};
  int y = 120;
  for (const auto& v : votes) {
    page.gizmos.push_back(GameButton(v.type, v.name, v.caption, kColumnX, y));
    y += kColumnStep;
  }
  if (host) {
    page.gizmos.push_back(GameButton("APP_Button_Multiplayer_Kick", "KICK", "Kick", kColumnX, y));
    y += kColumnStep;
    page.gizmos.push_back(GameButton("APP_Button_Multiplayer_Settings_Nav", "CHANGE TRACK", "Track", kColumnX, y));
    y += kColumnStep;
  }
  page.gizmos.push_back(GameButton("APP_Button_ToRealtime", "DRIVE", "Drive", kColumnX, y));
  const char* const rules[] = {"DamageMultiplier", "FlagRules", "FuelUsage", "TireWear", "MechanicalFailures",
                               "WeatherCondition", "RaceLength", "Num_AI", "DataRate"};
  int ry = 120;
  for (const char* r : rules) {
    const std::string type = std::string("APP_TextValue_MPSetting_") + r;
    page.gizmos.push_back(Label(type.c_str(), (std::string("RULE ") + r).c_str(), "", 440, ry, 180, 22));
    ry += 24;
  }
}

}  // namespace

void MultiplayerScreensLayout(osc::Description& d) {
  osc::Layer& normal = LayerOfType(d, "NORMAL", "MAIN");
  if (osc::Page* menu = FindPage(d, "MAIN MENU")) {
    menu->gizmos.push_back(GameButton("APP_Button_GameModeSelect_MultiPlayer", kMultiplayerButtonName, "Multiplayer",
                                      kMultiplayerButtonX, kMultiplayerButtonY,
                                      {{"DO_PAGE", "MPLOBBY"}}));
  }
  Lobby(PageOn(d, normal, "MPLOBBY", "Network Games"));
  {
    osc::Page& page = PageOn(d, normal, "MPINTERNET", "Internet Games");
    page.gizmos.push_back(Label("APP_TextValue_MP_Enum_Status", "INTERNET STATUS", "", kListX, kListY, kListWidth, 24));
    page.gizmos.push_back(GameButton("APP_Button_Multiplayer_RefreshGameList", "INTERNET REFRESH", "Refresh", kColumnX, kColumnY));
    page.gizmos.push_back(GameButton("APP_Button_Multiplayer_ConnectionTypeSelect", "SERVERS", "Servers", kColumnX,
                                     kColumnY + kColumnStep));
    page.gizmos.push_back(Button("BACK", "Back", kLeftX, kRowY, {{"DO_PAGE", "MAIN MENU"}}));
  }
  {
    osc::Page& page = PageOn(d, normal, "MULTIPLAYER_CREATEGAME", "Create a Game");
    page.gizmos.push_back(Input("F1_TextInput_MultiGameName", "GAME NAME", 200, 160));
    page.gizmos.push_back(Input("F1_TextInput_MultiGamePassword", "GAME PASSWORD", 200, 200));
    page.gizmos.push_back(PlacedGizmo("APP_SpinBox_Multi_Max_Players", "MAX PLAYERS", 200, 240, 300, 28));
    page.gizmos.push_back(PlacedGizmo("APP_SpinBox_Multi_Announce_Game", "ANNOUNCE", 200, 280, 300, 28));
    page.gizmos.push_back(GameButton("APP_Button_Multiplayer_Host", "HOST", "Host", kLeftX, 360,
                                     {{"DO_PAGE", "MPRULESSETTINGS"}}));
    page.gizmos.push_back(GameButton("APP_Button_Multiplayer_HostDedicated", "HOST DEDICATED", "Dedicated", kRightX,
                                     360, {{"DO_PAGE", "MPRULESSETTINGS"}}));
    page.gizmos.push_back(Button("BACK", "Back", kLeftX, kRowY, {{"DO_PAGE", "MPLOBBY"}}));
  }
  {
    osc::Page& page = PageOn(d, normal, "MPRULESSETTINGS", "Server Rules");
    page.gizmos.push_back(GameButton("APP_Button_Multiplayer_SettingsOKButton", "OK", "OK", kRightX, kRowY));
    page.gizmos.push_back(GameButton("APP_Button_Multiplayer_SettingsBackButton", "RULES BACK", "Back", kLeftX, kRowY));
  }
  {
    osc::Page& page = PageOn(d, normal, "MP HOST TRACK SELECT", "Choose the Track");
    page.gizmos.push_back(GameButton("APP_Button_Multiplayer_TrackSelect_Nav", "TRACK OK", "OK", kRightX, kRowY));
  }
  PageOn(d, normal, "VEHICLE SELECT", "Choose a Car")
      .gizmos.push_back(Button("VEHICLE OK", "OK", kRightX, kRowY, {{"DO_PAGE", "MULTIPLAYER_CREATEGAME"}}));
  PageOn(d, normal, "CLIENT VEHICLE SELECT", "Choose a Car")
      .gizmos.push_back(Button("CLIENT VEHICLE OK", "OK", kRightX, kRowY, {{"DO_PAGE", "2003_MULTI_CLIENT_MONITOR"}}));
  Monitor(PageOn(d, normal, "2003_MULTI_HOST_MONITOR", "Host"), "APP_Unique_SelBox_HostRaceGrid",
          "APP_Unique_Selbox_Multiplayer_ChatOutput_Host", true);
  Monitor(PageOn(d, normal, "2003_MULTI_CLIENT_MONITOR", "Session"), "APP_Unique_SelBox_ClientRaceGrid",
          "APP_Unique_Selbox_Multiplayer_ChatOutput_Client", false);
  PageOn(d, normal, "2003_MULTI_HOST_CHANGE_TRACK", "Change the Track")
      .gizmos.push_back(GameButton("APP_Button_Multiplayer_SettingsOKButton", "CHANGE OK", "OK", kRightX, kRowY));
  PageOn(d, normal, "AutoJoin Wait Page", "Joining")
      .gizmos.push_back(Label("APP_TextValue_MP_Join_Status", "JOIN STATUS", "", 200, 200, 400, 24));
  {
    osc::Page& page = PageOn(d, normal, "AutoJoin Failure Page", "Could Not Join");
    page.gizmos.push_back(Label("APP_TextValue_MP_Join_Failure_Message", "JOIN FAILURE", "", 200, 200, 400, 48));
    page.gizmos.push_back(Button("BACK", "Back", kLeftX, kRowY, {{"DO_PAGE", "MAIN MENU"}}));
  }
  {
    osc::Page& page = PageOn(d, normal, "MP QUICK CHAT", "Quick Chat");
    for (int i = 1; i <= 12; ++i) {
      char type[40];
      std::snprintf(type, sizeof type, "TextInput_QuickChat_%02d", i);
      page.gizmos.push_back(Input(type, (std::string("QUICK CHAT ") + std::to_string(i)).c_str(), 200, 120 + 32 * (i - 1)));
    }
  }
  osc::Layer& modal = LayerOfType(d, "MODAL", "POPUPS");
  osc::Page popup = Confirm(kMultiplayerPasswordPopup, "This game asks for a password", "APP_Button_Multiplayer_Join");
  popup.gizmos.push_back(Input("F1_TextInput_MultiGamePassword", "JOIN PASSWORD", 200, 270));
  modal.pages.push_back(popup);
}

}  // namespace demo_front_end

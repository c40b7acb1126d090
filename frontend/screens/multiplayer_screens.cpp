// The multiplayer pages: the game list, chat lists, rule and status read-outs and the buttons.
#include "frontend/screens/multiplayer_screens.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/util/ascii.h"
#include "frontend/screens/row_lamps.h"
#include "frontend/screens/text_inputs.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/options.h"
#include "frontend/toolkit/options_world.h"
#include "frontend/toolkit/screen_manager.h"
#include "net/netcomm.h"
#include "net/netcomm_session_info.h"
#include "net/query/server_browser.h"
#include "player/plrfile.h"
#include "vehicles/dynman.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

// The game phase of a running session.
constexpr int kMpPhaseSession = 5;
// The exit codes HostStart leaves for the front end: the first once a game has been created, the
// second when a dedicated server is to be launched instead.
constexpr int kMpExitStartSession = 1;
constexpr int kMpExitQuit = -1;
// The host's grid, whose selected player the kick button removes.
constexpr int kMpHostGrid = 7;
// The longest session name.
constexpr size_t kMpSessionNameLength = SessionInfo::kHostNameSize - 1;
// How long "Starting Session..." stays up (seconds).
constexpr float kMpStartingMessageTime = 1.0f;
constexpr float kMpFailureMessageTime = 4.0f;

void MpGoTo(const char* page) {
  if (ScreenManager* m = GetScreenManager()) m->GoToPage(page, true);
}

// Finds a gizmo by its unique number and checks its class. The result is null without a screen
// manager, without such a gizmo or when it is of another class, so callers have to test it.
template <typename T>
T* MpUniqueAs(int unique) {
  ScreenManager* m = GetScreenManager();
  return m != nullptr ? dynamic_cast<T*>(m->GetUniqueGizmo(unique)) : nullptr;
}

// Several buttons act differently once a session is running, and they all ask here.
bool MpSessionRuns() { return GetOptions().World().GamePhase() == kMpPhaseSession; }

void MpRefillGameList() {
  if (auto* list = MpUniqueAs<NetworkGameList>(kUniqueGameList)) list->Fill();
}

// The browser sorted as the sort buttons chose, without touching NetComm's own record of the
// last sort (which reverses on every call and marks the list changed).
void MpSortBrowser(const GameListSort& sort) {
  query::ServerBrowser* browser = GetNetComm().GetServerBrowser();
  if (browser == nullptr) return;
  // The column numbers are the parameters of the sort buttons in kMpButtonNames. Column 0, the
  // name, is handled by the default case. Ping and player count are compared as integers, because
  // as text "100" would come before "20".
  switch (sort.column) {
    case 1: browser->Sort(sort.ascending, "ping", query::kSortInteger); break;
    case 2: browser->Sort(sort.ascending, "mapname", query::kSortTextNoCase); break;
    case 3: browser->Sort(sort.ascending, "numplayers", query::kSortInteger); break;
    default: browser->Sort(sort.ascending, "hostname", query::kSortTextNoCase); break;
  }
}

}  // namespace

// --- Shared state --------------------------------------------------------------------------------

void GameListSort::Choose(int newColumn) {
  // Choosing the same column again turns the order round, and another column starts ascending.
  // Choosing 1, 1, 2 gives ascending, descending, ascending. The old chosen and column values are
  // needed here, so both are updated afterwards; testing chosen makes the first choice ascending
  // whatever column held before.
  ascending = chosen && newColumn == column ? !ascending : true;
  column = newColumn;
  chosen = true;
}

// One instance shared by the sort buttons, which change it, and NetworkGameList::Fill, which reads
// it.
GameListSort& GetGameListSort() {
  static GameListSort sort;
  return sort;
}

// Cleared when the game list is bound and set by MultiplayerButton::Join just before it joins.
bool& GameChosenForJoin() {
  static bool chosen = false;
  return chosen;
}

// Replaces control characters with spaces. Fill separates its columns with tabs, so a tab inside a
// host or map name would push the later columns out of place. The cast to unsigned char keeps
// bytes from 0x80 up, which would be negative in a signed char and be blanked as well.
std::string ServerColumnText(const char* text) {
  std::string out = text != nullptr ? text : "";
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return out;
}

// --- The game list -------------------------------------------------------------------------------

void NetworkGameList::Bind() {
  Generic_SelectBox::Bind();
  GameChosenForJoin() = false;
  Fill();
  // The front end binds every gizmo when it reads the description; the search itself waits
  // for the first frame the list is shown, so no network search runs for a player who never
  // opens the multiplayer pages.
  words_[kAutoStartWord] = 1;
}

void NetworkGameList::OnFrame() {
  Generic_SelectBox::OnFrame();
  NetComm& net = GetNetComm();
  // The word is cleared before the profile is looked at, so the check is made once per Bind.
  // kStartedWord stops a later Bind from starting the automatic search a second time.
  if (words_[kAutoStartWord] != 0) {
    words_[kAutoStartWord] = 0;
    const PlayerFile& profile = GetPlayerFile();
    if (profile.multiplayer.multiplayerEnumType.Get() == 0 && profile.multiplayer.gamelistAutoRefreshLan.Get() &&
        words_[kStartedWord] == 0) {
      net.StartServerListUpdate();
      words_[kStartedWord] = 1;
    }
  }
  // NetComm is serviced before it is asked about changes, so servers that came in during this
  // frame can be listed at once.
  net.ServiceServerList();
  if (net.HasServerListChanged()) Fill();
}

// Rebuilds the rows from NetComm's server list. The lamps_ vector gets one entry for every row
// added, including the placeholder, because LampOf looks it up by row number. The selected text is
// copied before the rows are cleared and used afterwards to find the selection again, since a
// server's row number can change between fills.
void NetworkGameList::Fill() {
  const char* selected = GetSelectedText();
  const std::string keep = selected != nullptr ? selected : "";
  ClearRows();
  lamps_.clear();
  NetComm& net = GetNetComm();
  const int count = net.GetServerCount();
  const GameListSort& sort = GetGameListSort();
  // Sorting has to come before the loop: each row stores its server's index, and a later sort
  // would make those indexes point at other servers. It is left out while the browser state is not
  // 0 and until a sort button has been used.
  if (count > 0 && net.GetBrowserState() == 0 && sort.chosen) MpSortBrowser(sort);
  for (int i = 0; i < count; ++i) {
    SessionInfo info;
    std::string map;
    bool inProgress = false;
    if (!net.GetServerInfo(i, &info, &map, &inProgress)) continue;
    // Servers at or above the ping limit and those without a name get no row. Row numbers can
    // therefore differ from browser indexes.
    if (info.ping >= kMaxListedPing || info.hostName[0] == '\0') continue;
    if (map.size() >= kMapNameSize) map.resize(kMapNameSize - 1);
    char players[32];
    std::snprintf(players, sizeof players, "%d/%d", info.players, info.maxPlayers);
    // The columns are name, players, ping and map, divided by tabs. A server with 3 of 20 players
    // and a ping of 45 gives the name, "3/20", "45" and the map.
    const std::string text = ServerColumnText(info.hostName) + "\t" + players + "\t" + std::to_string(info.ping) +
                             "\t" + ServerColumnText(map.c_str());
    // The row's data is the server's index i in decimal, which Join reads back to find the server.
    AddRow(text.c_str(), nullptr, nullptr, std::to_string(i).c_str(), false);
    // A race in progress takes precedence over a password: such a game shows the grey lamp even
    // when it is locked.
    lamps_.push_back(inProgress ? kLampGrey : (info.flags & SessionInfo::kFlagPassword) != 0 ? kLampRed : kLampBlack);
  }
  if (!keep.empty()) SelectRowByText(keep.c_str(), false);
  // An empty list gets one row saying that the search is running or that there are no races. It
  // has no data, so Join has no server index to read from it.
  if (RowCount() == 0) {
    const std::string word = readout::Translate(net.GetBrowserState() != 0 ? kSearchingWord : kNoRacesWord);
    AddRow(word.c_str(), nullptr, nullptr, nullptr, false);
    lamps_.push_back("");
  }
}

// A row outside the vector gives an empty name, the same as the placeholder row.
std::string NetworkGameList::LampOf(int row) const {
  return row >= 0 && row < static_cast<int>(lamps_.size()) ? lamps_[static_cast<size_t>(row)] : "";
}

// The lamps are drawn over the rows only when the base class returned 0; any other result is
// passed on without them.
int NetworkGameList::DrawRows(int box[4]) {
  const int result = Generic_SelectBox::DrawRows(box);
  if (result != 0) return result;
  static const char* const kLamps[] = {kLampBlack, kLampRed, kLampGrey};
  DrawRowLamps(*this, [this](int row) { return LampOf(row); }, kLamps, lampFrames_, 3);
  return result;
}

// --- The chat lists ------------------------------------------------------------------------------

void ChatList::OnRowAdded(const char* text) {
  // AddWrappedText adds rows of its own, which would call this hook again. The wrapping_ flag
  // makes those calls return at once; without it each wrapped row would be removed and wrapped
  // again without end.
  if (wrapping_ || text == nullptr || RowCount() == 0) return;
  // The row just added is taken back and the line added again in rows that fit the list.
  delete RemoveChild(GetChild(RowCount() - 1));
  wrapping_ = true;
  AddWrappedText(text, nullptr);
  wrapping_ = false;
}

// --- The rule read-outs --------------------------------------------------------------------------

MPRuleText::MPRuleText(int typeIndex, Kind kind, int aid) : AppTextValue(typeIndex), kind_(kind), aid_(aid) {
  // Only kinds with a fixed set of words get captions. For the rest RuleText builds the text from
  // the value.
  switch (kind) {
    case kAid:
      SetCaption("Allowed", -1);
      SetCaption("Disallowed", -1);
      break;
    case kFlagRules:
      SetCaption("Off", -1);
      SetCaption("Black Only", -1);
      SetCaption("On", -1);
      break;
    case kFuelUsage:
    case kTireWear:
    case kFailures:
      SetCaption("Off", -1);
      SetCaption("Normal", -1);
      SetCaption("Time Scaled", -1);
      break;
    default:
      break;
  }
}

// Turns a setting into its text without touching the profile, so it can be used for any value.
// Only kRaceLength reads fraction; the other kinds use value or nothing.
std::string MPRuleText::RuleText(Kind kind, int value, double fraction) {
  static const char* const kUsageWords[] = {"Off", "Normal", "Time Scaled"};
  static const char* const kWeatherWords[] = {"Changing", "2003 Season", "Clear", "Cloudy", "Rain", "Monsoon"};
  char text[64];
  switch (kind) {
    case kAid: return value != 0 ? "Allowed" : "Disallowed";
    case kComputerDriver: return "---";
    case kDamage: std::snprintf(text, sizeof text, "%d%%", value); return text;
    case kFlagRules: return value == 0 ? "Off" : value == 1 ? "Black Only" : "On";
    case kFuelUsage:
    case kTireWear:
      // Only 0 and 1 have words for fuel and tires; any other value is shown as a multiplier, so 3
      // becomes "3x". "Time Scaled" is reached through kFailures alone.
      if (value == 0 || value == 1) return kUsageWords[value];
      std::snprintf(text, sizeof text, "%dx", value);
      return text;
    case kFailures:
      // A value outside the captions shows nothing rather than a word of another setting.
      return value >= 0 && value < 3 ? kUsageWords[value] : "";
    case kDataRate:
    case kNumAI: return std::to_string(value);
    // The weather words are the only ones translated here. A value outside the six gives "...".
    case kWeather: return value >= 0 && value < 6 ? readout::Translate(kWeatherWords[value]) : "...";
    // The fraction is shown as a whole percentage: 0.25 becomes "25%".
    case kRaceLength: std::snprintf(text, sizeof text, "%0.0f%%", fraction * 100.0); return text;
  }
  return "";
}

// Reads the setting from the profile and shows its text. Settings kept per game mode are read from
// their multiplayer entry m, while damage and data rate have a single value. kComputerDriver reads
// nothing because its text is fixed.
int MPRuleText::ComputeText() {
  const PlayerFile& p = GetPlayerFile();
  constexpr int m = kMultiplayerMode;
  int value = 0;
  double fraction = 0.0;
  switch (kind_) {
    case kAid: value = p.IsDrivingAidAllowed(aid_) ? 1 : 0; break;
    case kComputerDriver: break;
    case kDamage: value = p.game.damageMultiplier.Get(); break;
    case kFlagRules: value = p.raceConditions.flagRules[m].Get(); break;
    case kFuelUsage: value = p.game.fuelConsumptionMultiplier[m].Get(); break;
    case kTireWear: value = p.game.tireWearMultiplier[m].Get(); break;
    case kFailures: value = p.mechanicalFailures.failureRate[m].Get(); break;
    case kDataRate: value = p.multiplayer.netDataRate.Get(); break;
    case kNumAI: value = p.game.opponents[m].Get(); break;
    case kWeather: value = p.raceConditions.weather[m].Get(); break;
    case kRaceLength: fraction = p.game.raceLength[m].Get(); break;
  }
  Show(RuleText(kind_, value, fraction));
  return 0;
}

// --- The status read-outs ------------------------------------------------------------------------

int MPStatusText::ComputeText() {
  // An empty or missing status clears the text without going through the translation. The join
  // failure kind returns before Show, so the message set by Refresh stays in place.
  const NetComm& net = GetNetComm();
  const char* text = nullptr;
  switch (kind_) {
    case kEnumStatus: text = net.GetBrowserStatus(); break;
    case kJoinStatus: text = net.GetJoinStatusText(); break;
    case kJoinFailure: return 0;  // computed on refresh only
  }
  Show(text != nullptr && *text != '\0' ? readout::Translate(text) : std::string());
  return 0;
}

// The failure message is fetched before the base class refreshes, so the refresh already works
// with the new text.
bool MPStatusText::Refresh() {
  if (kind_ == kJoinFailure) {
    const char* text = GetNetComm().GetJoinFailureMessage();
    Show(readout::Translate(text != nullptr ? text : ""));
  }
  return AppTextValue::Refresh();
}

// --- The buttons ---------------------------------------------------------------------------------

bool& MultiplayerButton::DedicatedChosen() {
  // One flag shared by all the buttons: the host buttons write it in Click, and HostStart reads it
  // when the settings are confirmed on a later page.
  static bool chosen = false;
  return chosen;
}

// Tells whether the host grid's selected row is a player other than this machine's own, and gives
// the node if asked. The row's data is a slot number, which is turned into a node and then checked
// against the player table. Kick uses the node; RefreshState passes null and needs only the
// answer.
bool MultiplayerButton::SelectedOtherPlayer(int32_t* node) const {
  auto* grid = MpUniqueAs<Generic_SelectBox>(kMpHostGrid);
  const char* data = grid != nullptr ? grid->GetSelectedData() : nullptr;
  if (data == nullptr || *data == '\0') return false;
  char* end = nullptr;
  const long slot = std::strtol(data, &end, 10);
  // Text without digits or with anything after the number is refused, so "12" passes and "12a"
  // does not.
  if (end == data || *end != '\0') return false;
  NetComm& net = GetNetComm();
  // The player bound to the car's slot; a car loaded for a player the table no longer
  // binds still names its node.
  int32_t n = -1;
  for (const PlayerInfo& p : net.GetPlayers()) {
    if (p.slot == slot) {
      n = p.nodeId;
      break;
    }
  }
  // Reached with -1 when no player in the table has this slot. The node still has to pass
  // FindPlayer below, so a player who has left the table cannot be chosen.
  if (n < 0) n = net.GetLoadedSlotNode(static_cast<int>(slot));
  PlayerInfo player;
  if (n < 0 || !net.FindPlayer(n, &player)) return false;
  // The cast is sound because negative nodes were turned away on the line before.
  if (static_cast<uint32_t>(n) == net.GetLocalNodeId()) return false;
  if (node != nullptr) *node = n;
  return true;
}

// The selection is checked again at the click, since it may have changed after RefreshState last
// enabled the button.
int MultiplayerButton::Kick() {
  int32_t node = -1;
  if (!SelectedOtherPlayer(&node)) return 0;
  GetNetComm().BootPlayer(node);
  return 0;
}

// Joins the server of the selected row. It returns 0 when there is no usable selection, and -1
// once the password page has been opened or the join has begun.
int MultiplayerButton::Join() {
  auto* list = MpUniqueAs<NetworkGameList>(kUniqueGameList);
  const char* data = list != nullptr ? list->GetSelectedData() : nullptr;
  if (data == nullptr || *data == '\0') return 0;
  char* end = nullptr;
  const long index = std::strtol(data, &end, 10);
  NetComm& net = GetNetComm();
  // The index was stored when the list was filled, so it is checked against the present server
  // count before it is used.
  if (end == data || *end != '\0' || index < 0 || index >= net.GetServerCount()) return 0;
  SessionInfo info;
  std::string map;
  bool inProgress = false;
  query::ServerBrowser* browser = net.GetServerBrowser();
  if (browser == nullptr || !net.GetServerInfo(static_cast<int>(index), &info, &map, &inProgress)) return 0;
  const char* password = GetFrontEndTextBuffers().gamePassword;
  // A locked game without a typed password leads to the password page and nothing is joined yet.
  // Once a password has been typed, the next Join gets past this test.
  if ((info.flags & SessionInfo::kFlagPassword) != 0 && password[0] == '\0') {
    MpGoTo(kPagePasswordEntry);
    return -1;
  }
  GameChosenForJoin() = true;
  // The password is handed over before JoinServer so that it is in place when the join begins.
  net.SetGamePassword(password);
  net.JoinServer(browser->GetServer(static_cast<int>(index)));
  return -1;
}

// Confirms the host's settings in one of three ways: a running session gets its track or
// information changed, a dedicated choice prepares a relaunch and quits, and otherwise a new game
// is created here. The running session is tested first, so the dedicated choice has no effect
// while one runs. Each way ends in -1, whether or not it succeeded.
int MultiplayerButton::HostStart() {
  NetComm& net = GetNetComm();
  FrontEndTextBuffers& typed = GetFrontEndTextBuffers();
  const SceneEntry* scene = GetSceneList().GetCurrent();
  if (MpSessionRuns()) {
    // A copy, so the typed name changes nothing in NetComm until UpdateSessionInfo is called with
    // it.
    SessionInfo info = net.GetSessionInfo();
    if (typed.gameName[0] != '\0') info.SetHostName(typed.gameName);
    bool accepted;
    // The comparison ignores case, so a track name differing only in its letters' case does not
    // cause a track change. Without a current scene only the session information is updated.
    if (scene != nullptr && strcasecmp(scene->name, info.track) != 0) {
      accepted = net.ChangeTrack(scene->name);
    } else {
      accepted = net.UpdateSessionInfo(info);
    }
    // When the change is refused the player stays on the settings page.
    if (accepted) MpGoTo(kPageHostMonitor);
    return -1;
  }
  if (DedicatedChosen()) {
    GetOptions().RefreshScreens();
    // The name and password go to the relaunch as they were typed, each as its own argument.
    net.SetGameName(typed.gameName);
    net.SetGamePassword(typed.gamePassword);
    // No game is created on this path; the name, the password and this flag are left in NetComm,
    // and the exit code then ends the front end.
    net.SetLaunchDedicatedServer(true);
    SetFrontEndExitCode(kMpExitQuit);
    return -1;
  }
  // Both chat lists are emptied so that a new session does not begin with the lines of the last
  // one.
  for (int unique : {kUniqueHostChat, kUniqueClientChat}) {
    if (auto* chat = MpUniqueAs<Generic_SelectBox>(unique)) chat->ClearRows();
  }
  std::string name = typed.gameName;
  // An empty name is replaced by the profile's, except in the automatic mode, where it stays
  // empty.
  if (name.empty() && !net.IsAutoMode()) {
    char profileName[64] = {};
    GetPlayerFile().GetProfileName(profileName, sizeof profileName);
    name = profileName;
  }
  // The limit is one less than the size of the host name field, which leaves room for the
  // terminating zero.
  if (name.size() > kMpSessionNameLength) name.resize(kMpSessionNameLength);
  // NetComm names the session by its game name whenever it describes it (its Init, the
  // query answers): the name typed here, or the profile's.
  net.SetGameName(name.c_str());
  SessionInfo info;
  info.SetHostName(name.c_str());
  if (scene != nullptr) info.SetTrack(scene->name);
  GetOptions().PostMessage(readout::Translate(kStartingSessionWord).c_str(), kMpStartingMessageTime, true);
  // In the automatic mode the command line's password stands when none was typed.
  if (typed.gamePassword[0] != '\0' || !net.IsAutoMode()) net.SetGamePassword(typed.gamePassword);
  // On failure the function leaves before the vehicles or the exit code are touched, so the front
  // end simply goes on with the message on screen.
  if (!net.CreateGame(info)) {
    GetOptions().PostMessage(readout::Translate(kHostFailedWord).c_str(), kMpFailureMessageTime, true);
    return -1;
  }
  DynMan& dyn = GetDynMan();
  // All slots are set to unused before the vehicle list is built, so the count set below comes
  // from the list as it stands after the reset. An id may have no slot, hence the test.
  for (int i = 0; i < DynMan::kSlots; ++i) {
    if (VehicleSlot* slot = dyn.GetSlotById(i)) slot->GetVehicle().SetControlMode(kModeUnused, 0);
  }
  dyn.SetVehicleCount(dyn.BuildVehicleList());
  SetFrontEndExitCode(kMpExitStartSession);
  MpGoTo(kPageHostMonitor);
  return -1;
}

// Does the work of the button's role. As for the other application buttons, -1 means that the
// click was dealt with here, mostly by opening a page, and 0 that nothing stands in the way of the
// button's usual action.
int MultiplayerButton::Click() {
  NetComm& net = GetNetComm();
  switch (role_) {
    case kHost:
      // param_ is 1 for the dedicated button and 0 for the plain one, so the plain button also
      // takes back an earlier dedicated choice.
      DedicatedChosen() = param_ != 0;
      GetPlayerFile().SaveVehicleChoice();
      return 0;
    case kJoin: return Join();
    case kKick: return Kick();
    case kConnectionTypeSelect:
      MpGoTo(GetPlayerFile().multiplayer.multiplayerEnumType.Get() == 1 ? kPageInternet : kPageLobby);
      return -1;
    case kSettingsOK: return HostStart();
    case kSettingsBack:
      // Without a session the result is 0 and no page is opened here; the host track page is only
      // for a running one.
      if (!MpSessionRuns()) return 0;
      MpGoTo(kPageHostTrackSelect);
      return -1;
    case kRefresh:
      net.StartServerListUpdate();
      // The list is filled at once rather than at the next change, so an empty list switches
      // between the searching and the no-races text straight away.
      MpRefillGameList();
      return 0;
    case kRefreshStop:
      net.StopServerListUpdate();
      MpRefillGameList();
      return 0;
    case kAddServer:
      net.MatcherAddServer(GetFrontEndTextBuffers().hostAddress);
      MpRefillGameList();
      return 0;
    case kTrackSelectNav: {
      if (!MpSessionRuns()) {
        MpGoTo(kPageVehicleSelect);
        return -1;
      }
      MpGoTo(kPageHostMonitor);
      const SessionInfo& info = net.GetSessionInfo();
      SceneList& scenes = GetSceneList();
      // Going back to the monitor drops a track picked but not confirmed: the session's own track
      // is selected again, and applied only if the scene list knows it.
      if (info.track[0] != '\0' && scenes.SelectByName(info.track)) scenes.ApplyCurrent();
      return -1;
    }
    case kSettingsNav:
      if (!MpSessionRuns()) return 0;
      MpGoTo(kPageHostChangeTrack);
      return -1;
    case kSort:
      // The choice has to be recorded before the refill, because Fill sorts by it. The refill also
      // gives the rows their new indexes after NetComm has sorted its list.
      GetGameListSort().Choose(param_);
      net.SortServerList(param_);
      MpRefillGameList();
      return 0;
    case kVote:
      net.SendVoteCommand(param_);
      return 0;
  }
  return 0;
}

// Brings the button's look in line with the network state. Roles not named here keep whatever
// state they have, as does the plain host button.
void MultiplayerButton::RefreshState() {
  const NetComm& net = GetNetComm();
  switch (role_) {
    case kHost:
      // A machine that is itself the dedicated server hosts no second one.
      if (param_ != 0) SetVisible(!net.IsDedicatedServer());
      return;
    case kKick: SetDisabled(!SelectedOtherPlayer(nullptr)); return;
    case kVote: SetVisible(net.IsSessionOnDedicatedServer()); return;
    default: return;
  }
}

// --- The factory's names -------------------------------------------------------------------------

namespace {

// The meaning of param depends on the role: the dedicated flag for kHost, the column for kSort and
// the command for kVote. The other roles do not read it.
struct MpButtonName {
  const char* name;
  MultiplayerButton::Role role;
  int param;
};

// The sort numbers must agree with the cases in MpSortBrowser, and the vote numbers are sent as
// they stand by SendVoteCommand.
constexpr MpButtonName kMpButtonNames[] = {
    {"APP_Button_Multiplayer_Host", MultiplayerButton::kHost, 0},
    {"APP_Button_Multiplayer_HostDedicated", MultiplayerButton::kHost, 1},
    {"APP_Button_Multiplayer_Join", MultiplayerButton::kJoin, 0},
    {"APP_Button_Multiplayer_Kick", MultiplayerButton::kKick, 0},
    {"APP_Button_Multiplayer_ConnectionTypeSelect", MultiplayerButton::kConnectionTypeSelect, 0},
    {"APP_Button_Multiplayer_SettingsOKButton", MultiplayerButton::kSettingsOK, 0},
    {"APP_Button_Multiplayer_SettingsBackButton", MultiplayerButton::kSettingsBack, 0},
    {"APP_Button_Multiplayer_RefreshGameList", MultiplayerButton::kRefresh, 0},
    {"APP_Button_Multiplayer_RefreshGameListStop", MultiplayerButton::kRefreshStop, 0},
    {"APP_Button_Multiplayer_AddServer", MultiplayerButton::kAddServer, 0},
    {"APP_Button_Multiplayer_TrackSelect_Nav", MultiplayerButton::kTrackSelectNav, 0},
    {"APP_Button_Multiplayer_Settings_Nav", MultiplayerButton::kSettingsNav, 0},
    {"APP_Button_Multiplayer_Sort_By_Name", MultiplayerButton::kSort, 0},
    {"APP_Button_Multiplayer_Sort_By_Ping", MultiplayerButton::kSort, 1},
    {"APP_Button_Multiplayer_Sort_By_Circuit", MultiplayerButton::kSort, 2},
    {"APP_Button_Multiplayer_Sort_By_Players", MultiplayerButton::kSort, 3},
    {"APP_Button_Dedicated_CallVote_NextSession", MultiplayerButton::kVote, 0},
    {"APP_Button_Dedicated_CallVote_NextEvent", MultiplayerButton::kVote, 1},
    {"APP_Button_Dedicated_Vote_Yes", MultiplayerButton::kVote, 2},
    {"APP_Button_Dedicated_Vote_No", MultiplayerButton::kVote, 3},
};

// The aid number is used only by kAid; the other kinds carry 0.
struct MpRuleName {
  const char* suffix;
  MPRuleText::Kind kind;
  int aid;
};

// The aids in the profile's aid order (the auto pace lap is aid 11).
constexpr MpRuleName kMpRuleNames[] = {
    {"ThrottleAssist", MPRuleText::kAid, 0},        {"AntilockAssist", MPRuleText::kAid, 1},
    {"StabilityAssist", MPRuleText::kAid, 2},       {"ShiftingAssist", MPRuleText::kAid, 3},
    {"ClutchAssist", MPRuleText::kAid, 4},          {"Invulnerability", MPRuleText::kAid, 5},
    {"OppositeLockAssist", MPRuleText::kAid, 6},    {"SteeringAssist", MPRuleText::kAid, 7},
    {"BrakingPointAssist", MPRuleText::kAid, 8},    {"SpinAssist", MPRuleText::kAid, 9},
    {"PitlaneAssist", MPRuleText::kAid, 10},        {"AutoPaceLap", MPRuleText::kAid, 11},
    {"AIDriverStrength", MPRuleText::kComputerDriver, 0}, {"AIDriverAggression", MPRuleText::kComputerDriver, 0},
    {"DamageMultiplier", MPRuleText::kDamage, 0},   {"FlagRules", MPRuleText::kFlagRules, 0},
    {"FuelUsage", MPRuleText::kFuelUsage, 0},       {"TireWear", MPRuleText::kTireWear, 0},
    {"MechanicalFailures", MPRuleText::kFailures, 0}, {"DataRate", MPRuleText::kDataRate, 0},
    {"Num_AI", MPRuleText::kNumAI, 0},              {"WeatherCondition", MPRuleText::kWeather, 0},
    {"RaceLength", MPRuleText::kRaceLength, 0},
};

constexpr const char kMpRulePrefix[] = "APP_TextValue_MPSetting_";

}  // namespace

// Creates the gizmo for a type name, ignoring case, or returns null for a null or unknown name.
// Buttons are looked up by their full names, rule read-outs by prefix and suffix, and the
// remaining types one by one.
Gizmo* CreateMultiplayerGizmo(const char* typeName, int typeIndex) {
  if (typeName == nullptr) return nullptr;
  for (const MpButtonName& b : kMpButtonNames) {
    if (AsciiEqualNoCase(b.name, typeName)) return new MultiplayerButton(typeIndex, b.role, b.param);
  }
  const size_t prefix = sizeof kMpRulePrefix - 1;
  // "APP_TextValue_MPSetting_TireWear" leaves "TireWear", which gives a kTireWear read-out. An
  // unknown suffix ends the search with null, as no later name begins with this prefix.
  if (strncasecmp(typeName, kMpRulePrefix, prefix) == 0) {
    for (const MpRuleName& r : kMpRuleNames) {
      if (AsciiEqualNoCase(r.suffix, typeName + prefix)) return new MPRuleText(typeIndex, r.kind, r.aid);
    }
    return nullptr;
  }
  if (AsciiEqualNoCase(typeName, "APP_TextValue_MP_Enum_Status")) return new MPStatusText(typeIndex, MPStatusText::kEnumStatus);
  if (AsciiEqualNoCase(typeName, "APP_TextValue_MP_Join_Status")) return new MPStatusText(typeIndex, MPStatusText::kJoinStatus);
  if (AsciiEqualNoCase(typeName, "APP_TextValue_MP_Join_Failure_Message")) {
    return new MPStatusText(typeIndex, MPStatusText::kJoinFailure);
  }
  if (AsciiEqualNoCase(typeName, "APP_Unique_Selbox_Multiplayer_GameList")) return new NetworkGameList(typeIndex);
  // The host's and the client's chat share one class; HostStart tells them apart by their unique
  // numbers.
  if (AsciiEqualNoCase(typeName, "APP_Unique_Selbox_Multiplayer_ChatOutput_Host") ||
      AsciiEqualNoCase(typeName, "APP_Unique_Selbox_Multiplayer_ChatOutput_Client")) {
    return new ChatList(typeIndex);
  }
  return nullptr;
}

// The dedicated server's world in the running program: NetComm's session, the Game's phases,
// DynMan's cars, race control and the profile's multiplayer options.
#include "net/dedicated/game_server_world.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "frontend/toolkit/screen_manager.h"
#include "net/dedicated/dedicated_server_window.h"
#include "net/netcomm.h"
#include "net/netcomm_messages.h"
#include "player/plrfile.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "shell/quit_request.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

// Serves both as the profile's settings type and as the index into its per-mode values; the two
// must agree, or the server would run on values ApplyHosting never set.
constexpr int kModeMultiplayer = 5;
constexpr int kLastSession = 7;
constexpr const char* kServerRecordName = "[Server]";

// The profile's aid index of each of the page's first eleven Allow flags (the twelfth,
// duplicate vehicles, is "Unique Vehicle Check" reversed). The profile's "Opposite Lock" has
// no flag on the page and keeps its bit.
constexpr int kProfileAidOfFlag[kAllowFlagCount - 1] = {7, 8, 1, 0, 2, 5, 9, 3, 4, 11, 10};

// The buffer starts zeroed, so a lookup that writes nothing gives an empty string, which
// EventNameOfScene tests for. Longer texts are limited to the 79 characters of a readout.
std::string SeasonRaceText(const char* key, const std::string& scene) {
  char text[DedicatedServerWindow::kReadoutLimit + 1] = {};
  GameDatabase::GetSeasonRaceValue(text, sizeof text, key, scene.c_str());
  return text;
}

}  // namespace

// A steady clock does not jump when the system time is changed. Its starting point is arbitrary,
// so only the difference between two readings means anything.
double GameServerWorld::Now() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// A zero or negative wait returns at once, so a caller that is already late may pass what is left
// of its frame. The sleep may last longer than asked.
void GameServerWorld::SleepSeconds(double seconds) {
  if (seconds > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool GameServerWorld::QuitRequested() { return IsQuitRequested(); }

int GameServerWorld::FrameRate() { return GetPlayerFile().multiplayer.dedicatedTargetRate.Get(); }

// The host name is the game name NetComm holds at this moment, which ApplyHosting sets; the
// operator's name is in the new session only if that ran first. With no current scene the track
// field stays as SessionInfo starts it.
bool GameServerWorld::HostSession() {
  NetComm& net = GetNetComm();
  SessionInfo info;
  info.flags = SessionInfo::kFlagDedicatedHost;
  info.SetHostName(net.GetGameName());
  if (const SceneEntry* scene = GetSceneList().GetCurrent()) info.SetTrack(scene->name);
  // The session is hosted with the server's own seats from the start.
  info.maxPlayers = static_cast<uint8_t>(DedicatedServerWindow::Instance().GetSettings().maxPlayers);
  // The server's own record is named only once the session exists. On false the caller can ask
  // HostFailure for the reason.
  if (!net.CreateGame(info)) return false;
  net.SetOwnPlayerName(kServerRecordName);
  return true;
}

// Meant for use after HostSession returned false. It does not look at the error itself: a library
// that is not running is named first, and any other failure is put down to the ports.
std::string GameServerWorld::HostFailure() {
  NetComm& net = GetNetComm();
  if (!net.IsLibraryStarted()) return "the network library did not start";
  return "no free network port from " + std::to_string(GetPlayerFile().multiplayer.portStart.Get()) +
         " on (the profile's \"Port Start\")";
}

// Works both before and after hosting: the profile and NetComm's name, password and timeout are
// set each time, while the session itself is changed only when this program is already its host.
void GameServerWorld::ApplyHosting(const ServerHostingValues& values) {
  PlayerFile& profile = GetPlayerFile();
  const DedicatedSettings& s = values.settings;
  // The multiplayer mode first: the allowed aids are the multiplayer mode's.
  profile.game.settingsType.Set(kModeMultiplayer);
  profile.multiplayer.netConnectionType.Set(values.connectionClass);
  for (int i = 0; i < kAllowFlagCount - 1; ++i) profile.SetDrivingAidAllowed(kProfileAidOfFlag[i], s.allow[i] != 0);
  // The sense is reversed: allowing duplicate vehicles (1) switches the unique vehicle check off
  // (0).
  profile.multiplayer.uniqueVehicleCheck.Set(s.allow[kAllowFlagCount - 1] == 0);
  profile.raceConditions.flagRules[kModeMultiplayer].Set(s.flagRules);
  profile.game.fuelConsumptionMultiplier[kModeMultiplayer].Set(s.fuelUsage);
  profile.game.tireWearMultiplier[kModeMultiplayer].Set(s.tireUsage);
  profile.mechanicalFailures.failureRate[kModeMultiplayer].Set(s.mechFailures);
  profile.raceConditions.weather[kModeMultiplayer].Set(s.weather);
  profile.game.raceLength[kModeMultiplayer].Set(s.raceLength);
  // Unlike its neighbours, this is a single value in the profile, with no index for the mode.
  profile.game.damageMultiplier.Set(s.damageMultiplier);
  GetNetComm().SetConnectionTimeout(s.clientTimeout);

  NetComm& net = GetNetComm();
  net.SetGameName(values.sessionName.c_str());
  net.SetGamePassword(values.password.c_str());
  // Starts from a copy of the current session, so that fields not set below, such as the track and
  // the flags, go out again unchanged.
  SessionInfo info = net.GetSessionInfo();
  info.SetHostName(values.sessionName.c_str());
  info.maxPlayers = static_cast<uint8_t>(values.maxPlayers);
  // Before hosting there is no session to update; HostSession then builds its own information.
  if (net.IsHost()) net.UpdateSessionInfo(info);
}

// Read from the session information, so it is the name the session carries, not the game name kept
// for the next hosting.
std::string GameServerWorld::SessionName() { return GetNetComm().GetSessionInfo().hostName; }
std::string GameServerWorld::SessionPassword() { return GetNetComm().GetGamePassword(); }

float GameServerWorld::Version() { return GetGame().GetVersion(); }

void GameServerWorld::ListScenes(std::vector<OperatorScene>* out) { *out = DedicatedServerWindow::ScenesFromSceneList(); }

std::string GameServerWorld::SceneFileOfEvent(const std::string& eventName) {
  const SceneList& list = GetSceneList();
  const SceneEntry* entry = list.GetEntry(list.FindByEventName(eventName.c_str()));
  // An event name that is not in the scene list gives an empty string, which the caller must
  // expect.
  return entry != nullptr ? entry->name : "";
}

std::string GameServerWorld::TrackNameOfScene(const std::string& sceneFile) {
  return SeasonRaceText("TrackName", sceneFile);
}

std::string GameServerWorld::EventNameOfScene(const std::string& sceneFile) {
  const std::string name = SeasonRaceText("EventName", sceneFile);
  // A scene without an event name in the database is shown under its scene name, so the operator
  // does not see a blank.
  return name.empty() ? sceneFile : name;
}

void GameServerWorld::SelectScene(const std::string& sceneFile) {
  SceneList& list = GetSceneList();
  // An unknown name applies nothing, so the old scene is not applied a second time. The refresh
  // below runs either way, provided there is a screen manager.
  if (list.SelectByName(sceneFile.c_str())) list.ApplyCurrent();
  if (ScreenManager* m = GetScreenManager()) m->RefreshRegisteredGizmos();
}

void GameServerWorld::ChangeTrack(const std::string& sceneFile) { GetNetComm().ChangeTrack(sceneFile.c_str()); }

// The mode is set here as well, so this step does not depend on ApplyHosting having run. The slots
// are reset and the count zeroed before the vehicle list is built anew.
void GameServerWorld::PrepareMultiplayerSlots() {
  GetPlayerFile().game.settingsType.Set(kModeMultiplayer);
  DynMan& dyn = GetDynMan();
  dyn.ResetSlots();
  dyn.SetVehicleCount(0);
  dyn.BuildVehicleList();
}

int GameServerWorld::GamePhase() { return GetGame().GetPhase(); }
void GameServerWorld::GameSetup() { GetGame().Setup(); }
void GameServerWorld::GameInit() { GetGame().Init(); }
void GameServerWorld::GameRestart() { GetGame().Restart(); }
void GameServerWorld::GameUpdate() { GetGame().Update(); }
void GameServerWorld::GamePost() { GetGame().Post(); }

void GameServerWorld::SetPaused(bool paused) {
  Game& game = GetGame();
  // The game is called only on a real change, so the caller may ask for the same state every
  // frame.
  if (game.IsPaused() != paused) game.SetPaused(paused ? 1 : 0);
}

void GameServerWorld::AdvanceSession() {
  Game& game = GetGame();
  // The session stops at the last one: 6 goes to 7, and 7 stays 7. NetComm is given the new number
  // before the local game moves to it.
  const int next = std::min(game.GetSession() + 1, kLastSession);
  GetNetComm().AdvanceSession(next);
  game.SetSession(next);
}

int GameServerWorld::Session() { return GetGame().GetSession(); }
int GameServerWorld::SessionPhase() { return GetGame().GetSessionPhase(); }
// This is the race's time, not the steady clock of Now(). Compare it with SessionEndTime, and
// never mix it with readings from Now().
double GameServerWorld::SessionTime() { return race::Now(); }
double GameServerWorld::SessionEndTime() { return GetSteward().GetEndTime(); }
bool GameServerWorld::AllCarsFinished() { return GetSteward().AllCarsFinished(); }

int GameServerWorld::VehiclesInUse() {
  // The cars network players drive: a client's car is loaded into its slot when the client
  // arrives and unloaded when it leaves; a networked car of a slot no client holds any more
  // is not in use.
  DynMan& dyn = GetDynMan();
  NetComm& net = GetNetComm();
  int count = 0;
  for (int i = 0; i < DynMan::kSlots; ++i) {
    VehicleSlot* slot = dyn.GetSlotById(i);
    // The null test must stay first, as the slot is used in the last condition. A node of -1 means
    // no client holds the slot.
    if (slot != nullptr && net.GetLoadedSlotNode(i) != -1 && slot->GetVehicle().GetControlMode() == kModeNetworked) {
      ++count;
    }
  }
  return count;
}

int GameServerWorld::JoiningClients() { return GetNetComm().GetJoiningPlayerCount(); }

// The caller gets a list of its own, so it may boot a player while walking through it; the list
// does not follow later arrivals or departures.
std::vector<ServerPlayer> GameServerWorld::Players() {
  std::vector<ServerPlayer> players;
  for (const PlayerInfo& p : GetNetComm().GetPlayers()) players.push_back({p.name, p.nodeId});
  return players;
}

// The limit the session now carries, which can differ from the operator's setting until
// ApplyHosting has passed a new one on.
int GameServerWorld::MaxPlayers() { return GetNetComm().GetSessionInfo().maxPlayers; }
// Converted to the signed type the other calls use for nodes, so it can be compared directly with
// a player's node.
int32_t GameServerWorld::LocalNode() { return static_cast<int32_t>(GetNetComm().GetLocalNodeId()); }

bool GameServerWorld::FindPlayer(int32_t node, std::string* name) {
  PlayerInfo info;
  // On false the name is left untouched, so the caller must test the result before using it.
  if (!GetNetComm().FindPlayer(node, &info)) return false;
  *name = info.name;
  return true;
}

bool GameServerWorld::BootPlayer(int32_t node) { return GetNetComm().BootPlayer(node); }

void GameServerWorld::SendText(const std::string& text, int32_t node) {
  // Longer text is cut to the chat limit, which also bounds the copy into the record below. Empty
  // text sends nothing.
  const size_t n = std::min(text.size(), static_cast<size_t>(netmsg::kMaxChatText));
  if (n == 0) return;
  EventRecord chat;
  // Sent as race control's text: the clients show it without a sender's name.
  chat.SetHeader(netmsg::kClassControl, netmsg::kChat, static_cast<int>(n), netmsg::kRaceControlSender,
                 static_cast<float>(GetVidMan().GetGameTime()), netmsg::kRouteEveryone);
  // Copies the same n bytes that the header announces, without a terminator; the two counts must
  // stay equal.
  std::memcpy(chat.Bytes() + EventRecord::kPayloadOffset, text.data(), n);
  GetNetComm().SendMessage(chat, netmsg::kDeliveryPlain, node, netmsg::kNoTimeToLive);
}

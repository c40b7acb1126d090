// Joining and hosting without the player: autojoin ("+connect") waits on its own front-end
// page until the host takes it, autohost ("+host") opens the hosting pages; and the join of
// a server-list entry.
#include <cstdio>
#include <string>

#include "frontend/screens/run_front_end.h"
#include "frontend/toolkit/options.h"
#include "frontend/toolkit/screen_manager.h"
#include "net/netcomm.h"
#include "net/netcomm_impl.h"
#include "net/query/server_record.h"
#include "player/plrfile.h"
#include "shell/call_log.h"
#include "shell/dictionary.h"
#include "vehicles/scene_list.h"

namespace netcomm_auto {

constexpr const char* kWaitPage = "AutoJoin Wait Page";
constexpr const char* kFailurePage = "AutoJoin Failure Page";
constexpr const char* kClientVehiclePage = "CLIENT VEHICLE SELECT";
constexpr const char* kCreateGamePage = "MULTIPLAYER_CREATEGAME";
constexpr const char* kVehiclePage = "VEHICLE SELECT";
constexpr size_t kTextSize = 512;
constexpr int kMultiplayerMode = 5;

std::string Translated(const char* key) {
  char text[kTextSize];
  if (GetDictionary().Translate(key, text, sizeof text) != 0) std::snprintf(text, sizeof text, "%s", key);
  return text;
}

bool GoToPage(const char* name) {
  ScreenManager* manager = GetScreenManager();
  return manager != nullptr && manager->GoToPage(name, false) != 0;
}

// One pass of the game's front end, as its own rounds run it.
double GameFrontEndFrame(int* counter) {
  OptionsWorld& w = GetOptions().World();
  w.PollInput(w.FrameTime());
  const int code = w.RunFrontEnd((*counter)++, false);
  w.AdvanceClock();
  w.PumpMessages();
  if (code == -1 || w.QuitRequested()) return -1.0;
  return w.RealFrameTime();
}

// The joined session's race conditions and track become this machine's.
void ApplySessionInfo(const SessionInfo& info) {
  PlayerFile& profile = GetPlayerFile();
  PlayerFile::RaceConditions& race = profile.raceConditions;
  race.runSessions[kMultiplayerMode].Set(static_cast<int32_t>(info.raceSettings[0]));
  race.flagRules[kMultiplayerMode].Set(static_cast<int32_t>(info.raceSettings[1]));
  race.weather[kMultiplayerMode].Set(static_cast<int32_t>(info.raceSettings[2]));
  race.formationLap[kMultiplayerMode].Set(static_cast<int32_t>(info.raceSettings[3]));
  if (info.track[0] != '\0') {
    SceneList& scenes = GetSceneList();
    if (scenes.SelectByFile(info.track)) scenes.ApplyCurrent();
  }
}

}  // namespace netcomm_auto

bool NetComm::AutoJoin() {
  int counter = 1;
  return AutoJoin([&counter] { return netcomm_auto::GameFrontEndFrame(&counter); });
}

bool NetComm::AutoJoin(const FrontEndFrame& frame) {
  Impl& s = *impl_;
  const std::string address = s.joinAddress;
  ScreenManager* manager = GetScreenManager();
  if (manager == nullptr || manager->FindPage(netcomm_auto::kWaitPage) == nullptr) {
    NETCOMM_TRACE(1, "Could not switch to AutoJoin wait page...  Autojoin was not attempted");
    return false;
  }
  s.joinFailureMessage.clear();
  Join(address.c_str(), s.gamePassword.c_str());
  netcomm_auto::GoToPage(netcomm_auto::kWaitPage);
  s.joinStatus = netcomm_auto::Translated("Joining Session");
  const double timeout =
      s.joinTimeoutForTest >= 0.0 ? s.joinTimeoutForTest : GetPlayerFile().multiplayer.netJoinTimeout.Get();
  int attempt = 1;
  double attemptTimer = 0.0;
  double total = 0.0;
  for (;;) {
    const double dt = frame ? frame() : -1.0;
    if (!(dt >= 0.0)) {
      NETCOMM_TRACE(1, "NetComm::AutoJoin(): the front end quit while joining");
      return false;
    }
    attemptTimer += dt;
    total += dt;
    if (GetMode() == kModeClient) {
      NETCOMM_TRACE(1, "AutoJoin attempt %d succeeded", attempt);
      SessionInfo info;
      if (GetSessionInfo(&info)) netcomm_auto::ApplySessionInfo(info);
      netcomm_auto::GoToPage(netcomm_auto::kClientVehiclePage);
      return true;
    }
    const int code = total > timeout ? kJoinTimedOut : GetJoinFailure();
    if (code != kJoinOk) s.joinFailureMessage = netcomm_auto::Translated(GetJoinFailureText(code));
    if (code == kJoinOk || code == kJoinInProgress) {
      if (attemptTimer >= kAutoJoinRetrySeconds) {
        ++attempt;
        attemptTimer = 0.0;
        NETCOMM_TRACE(1, "NetComm::AutoJoin(): attempt %d", attempt);
        Join(address.c_str(), s.gamePassword.c_str());
      }
      continue;
    }
    netcomm_auto::GoToPage(netcomm_auto::kFailurePage);
    NETCOMM_TRACE(1, "Could not autojoin session @ \"%s\"", address.c_str());
    return false;
  }
}

void NetComm::AutoStartPage() {
  Impl& s = *impl_;
  if (!s.autoHost) return;
  if (s.link) s.link->ResumeNetworkThread();
  GetPlayerFile().SaveVehicleChoice();
  netcomm_auto::GoToPage(s.gameName.empty() ? netcomm_auto::kCreateGamePage : netcomm_auto::kVehiclePage);
}

void NetComm::RunAutoStart() {
  LogCall("NetComm::RunAutoStart");
  Impl& s = *impl_;
  // Once a program: later front-end rounds are the player's (or quit after the session).
  if (s.autoStartRan) return;
  s.autoStartRan = true;
  if (s.autoJoin && !s.joinAddress.empty()) AutoJoin();
  AutoStartPage();
}

const char* NetComm::GetJoinStatusText() const { return impl_->joinStatus.c_str(); }
const char* NetComm::GetJoinFailureMessage() const { return impl_->joinFailureMessage.c_str(); }
void NetComm::SetJoinTimeoutForTest(double seconds) { impl_->joinTimeoutForTest = seconds; }

bool NetComm::JoinServer(const query::ServerRecord* entry) {
  if (entry == nullptr) return false;
  const char* host = entry->GetAddress();
  // The port comes from the server's own answer: only a real port is joined.
  const int port = entry->GetIntValue("hostport", 0);
  if (host == nullptr || *host == '\0' || port < 1 || port > 65535) {
    NETCOMM_TRACE(1, "NetComm::JoinServer(): the server gave no usable address");
    return false;
  }
  char address[128];
  std::snprintf(address, sizeof address, "%s:%d", host, port);
  NETCOMM_TRACE(1, "Sending Join Request to \"%s\"", address);
  return Join(address, impl_->gamePassword.c_str());
}

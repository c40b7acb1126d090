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

// Translate returns non-zero when it has no text to give; the key itself then serves as the text,
// cut to 511 characters plus the terminator.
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
  // Any negative value tells the join loop to stop; a normal pass returns the frame's real time,
  // which drives the join timers.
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
  // An empty track name, or one SelectByFile does not accept, leaves the current scene applied;
  // the race conditions above are taken over either way.
  if (info.track[0] != '\0') {
    SceneList& scenes = GetSceneList();
    if (scenes.SelectByFile(info.track)) scenes.ApplyCurrent();
  }
}

}  // namespace netcomm_auto

// The failure read-out takes its text when the screens refresh.
void NetComm::Impl::RefreshFrontEnd() {
  if (GetScreenManager() != nullptr) GetOptions().RefreshScreens();
}

bool NetComm::AutoJoin() {
  int counter = 1;
  // The lambda holds a reference to this local counter, which is valid because the overload
  // returns before the local goes away. Passes are numbered from 1.
  return AutoJoin([&counter] { return netcomm_auto::GameFrontEndFrame(&counter); });
}

// Blocks until the join succeeds, fails or is cancelled, or the front end quits. Each turn runs
// one front-end frame, then feeds its duration to StepJoinWatch.
bool NetComm::AutoJoin(const FrontEndFrame& frame) {
  Impl& s = *impl_;
  const std::string address = s.joinAddress;
  ScreenManager* manager = GetScreenManager();
  // Checked before Join, so without a wait page no request goes out and no watch starts.
  if (manager == nullptr || manager->FindPage(netcomm_auto::kWaitPage) == nullptr) {
    NETCOMM_TRACE(1, "Could not switch to AutoJoin wait page...  Autojoin was not attempted");
    return false;
  }
  Join(address.c_str(), s.gamePassword.c_str());
  s.BeginJoinWatch(address, true);
  for (;;) {
    const double dt = frame ? frame() : -1.0;
    // CancelJoin can run inside frame() and clears the active flag. StepJoinWatch would then
    // answer "waiting" on each turn, so without this test the loop would not end.
    if (s.joinWatch.cancelled) {
      NETCOMM_TRACE(2, "NetComm::AutoJoin(): the player cancelled the join");
      return false;
    }
    // Written as a negation so that a NaN duration ends the loop as well as a negative one. An
    // empty frame function counts as a quit.
    if (!(dt >= 0.0)) {
      NETCOMM_TRACE(1, "NetComm::AutoJoin(): the front end quit while joining");
      s.joinWatch.active = false;
      return false;
    }
    const int step = s.StepJoinWatch(dt);
    if (step == Impl::kJoinStepJoined) return true;
    if (step == Impl::kJoinStepFailed) {
      NETCOMM_TRACE(1, "Could not autojoin session @ \"%s\"", address.c_str());
      return false;
    }
  }
}

// ownLoop says who advances the watch: true for AutoJoin's blocking loop, false for
// ServiceFrontEndJoin.
void NetComm::Impl::BeginJoinWatch(const std::string& address, bool ownLoop) {
  // A fresh watch drops the timers, attempt count and cancelled flag of the previous join.
  joinWatch = JoinWatch();
  joinWatch.active = true;
  joinWatch.ownLoop = ownLoop;
  joinWatch.address = address;
  // Zero counts as a test override, failing on the first step with a positive dt; only a negative
  // value falls back to the player's setting.
  joinWatch.timeout = joinTimeoutForTest >= 0.0 ? joinTimeoutForTest : GetPlayerFile().multiplayer.netJoinTimeout.Get();
  joinFailureMessage.clear();
  joinStatus = netcomm_auto::Translated("Joining Session");
  netcomm_auto::GoToPage(netcomm_auto::kWaitPage);
  RefreshFrontEnd();
}

int NetComm::Impl::StepJoinWatch(double dt) {
  JoinWatch& w = joinWatch;
  if (!w.active) return kJoinStepWaiting;
  w.attemptTimer += dt;
  w.total += dt;
  // Tested before the timeout, so a join that completes in the very step where time runs out still
  // counts as joined.
  if (owner->GetMode() == kModeClient) {
    w.active = false;
    NETCOMM_TRACE(1, "AutoJoin attempt %d succeeded", w.attempt);
    SessionInfo info;
    if (owner->GetSessionInfo(&info)) netcomm_auto::ApplySessionInfo(info);
    netcomm_auto::GoToPage(netcomm_auto::kClientVehiclePage);
    RefreshFrontEnd();
    return kJoinStepJoined;
  }
  // The total runs across all attempts and outranks the reported failure. With a timeout of 25 s,
  // requests are repeated at about 10 and 20 s, and the first step past 25 s fails.
  const int code = w.total > w.timeout ? kJoinTimedOut : owner->GetJoinFailure();
  const std::string before = joinFailureMessage;
  if (code != kJoinOk) joinFailureMessage = netcomm_auto::Translated(GetJoinFailureText(code));
  // Screens are refreshed only when the message differs, not on each waiting frame. A kJoinOk code
  // keeps the last message on show.
  const bool textChanged = joinFailureMessage != before;
  if (code == kJoinOk || code == kJoinInProgress) {
    // The host may be between sessions (or not answering yet): ask again every 10 s.
    if (w.attemptTimer >= kAutoJoinRetrySeconds) {
      ++w.attempt;
      w.attemptTimer = 0.0;
      NETCOMM_TRACE(1, "NetComm::AutoJoin(): attempt %d", w.attempt);
      owner->Join(w.address.c_str(), gamePassword.c_str());
    }
    if (textChanged) RefreshFrontEnd();
    return kJoinStepWaiting;
  }
  w.active = false;
  TRACE(2, "NetComm: could not join \"%s\": %s", w.address.c_str(), GetJoinFailureText(code));
  joinStatus.clear();
  // The half-made connection gives its seat back, and the port is free for the next try.
  owner->LeaveSession();
  netcomm_auto::GoToPage(netcomm_auto::kFailurePage);
  RefreshFrontEnd();
  return kJoinStepFailed;
}

void NetComm::ServiceFrontEndJoin(double dt) {
  Impl& s = *impl_;
  // A watch with its own loop is skipped, since stepping it here too would count the same time
  // twice.
  if (s.joinWatch.active && !s.joinWatch.ownLoop) s.StepJoinWatch(dt);
}

bool NetComm::IsJoinPending() const { return impl_->joinWatch.active; }

void NetComm::CancelJoin() {
  Impl& s = *impl_;
  if (!s.joinWatch.active) return;
  s.joinWatch.active = false;
  // Stays set until the next BeginJoinWatch, so AutoJoin's loop can see it after its frame
  // returns.
  s.joinWatch.cancelled = true;
  s.joinStatus.clear();
  s.joinFailureMessage.clear();
  TRACE(2, "NetComm: the join of \"%s\" was cancelled", s.joinWatch.address.c_str());
  LeaveSession();
}

// The text is a dictionary key: the page shows its translation, the log the key itself.
void NetComm::FailJoin(const char* text) {
  Impl& s = *impl_;
  s.joinWatch.active = false;
  s.joinStatus.clear();
  s.joinFailureMessage = netcomm_auto::Translated(text);
  TRACE(2, "NetComm: on the failure page: %s", text);
  netcomm_auto::GoToPage(netcomm_auto::kFailurePage);
  s.RefreshFrontEnd();
}

void NetComm::AutoStartPage() {
  Impl& s = *impl_;
  if (!s.autoHost) return;
  if (s.link) s.link->ResumeNetworkThread();
  GetPlayerFile().SaveVehicleChoice();
  // Without a game name the create-game page comes first; with one, vehicle selection opens
  // directly.
  netcomm_auto::GoToPage(s.gameName.empty() ? netcomm_auto::kCreateGamePage : netcomm_auto::kVehiclePage);
}

void NetComm::RunAutoStart() {
  LogCall("NetComm::RunAutoStart");
  Impl& s = *impl_;
  // Once a program: later front-end rounds are the player's (or quit after the session).
  if (s.autoStartRan) return;
  // Set before AutoJoin, which runs whole front-end frames: a nested call from one of them returns
  // at once.
  s.autoStartRan = true;
  // The result is not used; AutoStartPage follows either way and does nothing unless hosting was
  // asked for.
  if (s.autoJoin && !s.joinAddress.empty()) AutoJoin();
  AutoStartPage();
}

// This pointer and the next one hold only until the join code next changes the string, so callers
// should fetch them anew.
const char* NetComm::GetJoinStatusText() const { return impl_->joinStatus.c_str(); }
const char* NetComm::GetJoinFailureMessage() const { return impl_->joinFailureMessage.c_str(); }
void NetComm::SetJoinTimeoutForTest(double seconds) { impl_->joinTimeoutForTest = seconds; }

// True means the request was sent and is being watched, not that the session was joined;
// ServiceFrontEndJoin carries it to its outcome.
bool NetComm::JoinServer(const query::ServerRecord* entry) {
  if (entry == nullptr) return false;
  const char* host = entry->GetAddress();
  // The port comes from the server's own answer: only a real port is joined.
  const int port = entry->GetIntValue("hostport", 0);
  if (host == nullptr || *host == '\0' || port < 1 || port > 65535) {
    NETCOMM_TRACE(1, "NetComm::JoinServer(): the server gave no usable address");
    FailJoin(kJoinNoAddress);
    return false;
  }
  char address[128];
  std::snprintf(address, sizeof address, "%s:%d", host, port);
  NETCOMM_TRACE(1, "Sending Join Request to \"%s\"", address);
  if (!Join(address, impl_->gamePassword.c_str())) {
    FailJoin(kJoinNotSent);
    return false;
  }
  impl_->BeginJoinWatch(address, false);
  return true;
}

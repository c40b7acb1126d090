// The network race peer: a test-support program that runs the real game headless in the race
// harness (one game per process) as a host or a joining client on this machine, drives its own
// car round the demo oval, follows the host through its sessions and writes what happens.
//
// Options:
//   --host | --join HOST:PORT   host a session, or join one
//   --name TEXT --password TEXT --max-players N
//   --players K                 the field's car slots 0..K-1 (3): this peer's car at its own
//                               player index, every other slot a networked car
//   --sessions T:F,T:F,...      the host's sessions in order, each run F frames before the host
//                               advances the clients and itself to the next (the last runs
//                               until the run ends); "1:400,5:400,7:0" by default
//   --frames N                  frames to run in all (wall-clock paced at the frame step)
//   --seconds N                 the wall-clock limit of the whole run (120)
//   --chat FRAME:TEXT           a chat line at a frame of the run
//   --leave FRAME               leave the session at a frame of the run and end
//   --log FILE                  the per-frame log: "P <time> <session> <slot> <mode> <x> <y> <z>
//                               <stamp>" for every car of the field each frame (the stamp: the
//                               time of the last state received for it)
//   --memory-every N            "memory rss-kb=K frame=F" every N frames (and the last frame)
//   --connection-timeout-ms N   how long the library keeps a silent node (its default: 90 s)
//   --closed-qualify 1          a host keeps joins closed in qualifying ("Closed MP Qualify
//                               Sessions")
//   --autojoin 1                a client joins as the front end's autojoin does ("+connect"):
//                               NetComm's AutoJoin steps on a stand-in of the wait page, trying
//                               again every 10 s while the host refuses ("autojoin message=T"
//                               when its failure text changes)
//   --connection-type T         "Net Connection Type" (the link this player states; 4)
//   --race-length X             "Race Length" (the race's share of the track's laps; 0.001 gives
//                               the fewest, 3)
//   --count-links FILE          the library runs behind a counting link: every second of the
//                               run, "<second> <node> <bytes>" for the bytes NetComm handed the
//                               library for each node that second
//   --commands 1                lines on stdin, taken between frames: "leave" (leave the
//                               session and end), "end" (end the run), "results FILE" (write
//                               the race's results file and copy it to FILE: "results
//                               written=0|1")
// Lines on stdout: every trace line of the game, "hosting port=P", "joined node=N index=I",
// "session type=T", "loaded slot=S node=N", "unloaded slot=S", "table players=P joining=J
// claims=C", "chat TEXT", "place slot=S start=P" (the race's start places), "finish
// order=S,S,... laps=L,L,..." once every car of the field finished the race (slots by place),
// "phase=P" and "laps slot=S laps=L" in the race when they change, "behind ms=N" when a
// frame started late, "done frames=N". The per-frame log also has "S <session>
// <expected> <time>" where the game clock jumped (a client taking the host's time), "W
// <session> <time> <wall>" every frame (the monotonic clock's seconds when it was written)
// and "L <session> <ms>" before a frame that started late.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/options.h"
#include "frontend/toolkit/screen_manager.h"
#include "net/netcomm.h"
#include "net/tools/peer_support.h"
#include "player/plrfile.h"
#include "race/event_queue.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"
#include "tests/harness/full_car_oval_driver.h"
#include "tests/harness/light_car_oval_driver.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::RaceHarness;

constexpr double kFrameStep = 1.0 / 40.0;  // one whole-field tick a frame for the light cars
constexpr double kLaunchSpeed = 30.0;      // m/s, the own car's speed where it is placed
constexpr int kMultiplayerMode = 5;

struct PeerOptions : peer_support::CommonOptions {
  int players = 3;
  std::vector<std::pair<int, int>> sessions = {{1, 400}, {5, 400}, {7, 0}};
  int frames = 1200;
  double seconds = 120.0;
  std::string log;
  int memoryEvery = 0;
  int connectionTimeoutMs = 0;
  bool closedQualify = false;
  bool autojoin = false;
  int connectionType = 4;
  double raceLength = -1.0;
  std::string countLinks;
  bool commands = false;
};

bool ParseSessions(const std::string& text, std::vector<std::pair<int, int>>* out) {
  out->clear();
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(at, end - at);
    const size_t colon = item.find(':');
    if (colon == std::string::npos) return false;
    const int type = std::atoi(item.substr(0, colon).c_str());
    const int frames = std::atoi(item.substr(colon + 1).c_str());
    if (type < 0 || type > 7 || frames < 0) return false;
    out->emplace_back(type, frames);
    at = end + 1;
  }
  return !out->empty();
}

bool Parse(int argc, char** argv, PeerOptions* o) {
  return peer_support::ParseArguments(argc, argv, o, [o](const std::string& key, const std::string& value) {
    if (key == "--players") {
      o->players = std::clamp(std::atoi(value.c_str()), 1, NetComm::kSlots);
    } else if (key == "--sessions") {
      return ParseSessions(value, &o->sessions);
    } else if (key == "--frames") {
      o->frames = std::max(0, std::atoi(value.c_str()));
    } else if (key == "--seconds") {
      o->seconds = std::max(1.0, std::atof(value.c_str()));
    } else if (key == "--log") {
      o->log = value;
    } else if (key == "--connection-timeout-ms") {
      o->connectionTimeoutMs = std::max(0, std::atoi(value.c_str()));
    } else if (key == "--closed-qualify" || key == "--autojoin" || key == "--commands") {
      (key == "--autojoin" ? o->autojoin : key == "--commands" ? o->commands : o->closedQualify) = value == "1";
    } else if (key == "--connection-type") {
      o->connectionType = std::clamp(std::atoi(value.c_str()), 0, 4);
    } else if (key == "--race-length") {
      o->raceLength = std::atof(value.c_str());
    } else if (key == "--count-links") {
      o->countLinks = value;
    } else if (key == "--memory-every") {
      o->memoryEvery = std::max(0, std::atoi(value.c_str()));
    } else {
      return false;
    }
    return true;
  });
}

// The process's resident memory in KiB (0 when it cannot be read).
long ResidentKiB() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  long pages = 0, resident = 0;
  const bool ok = std::fscanf(f, "%ld %ld", &pages, &resident) == 2;
  std::fclose(f);
  return ok ? resident * (::sysconf(_SC_PAGESIZE) / 1024) : 0;
}



// Lines from stdin, read on a thread of their own and taken between frames.
class Commands {
 public:
  void Start() {
    std::thread([this] {
      std::string line;
      while (std::getline(std::cin, line)) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
      }
    }).detach();
  }
  bool Take(std::string* line) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (lines_.empty()) return false;
    *line = lines_.front();
    lines_.erase(lines_.begin());
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The profile's keys a run sets, again before each session's Init (the profile is read
// again there).
void SetProfile(const PeerOptions& o) {
  PlayerFile& p = GetPlayerFile();
  p.game.settingsType.Set(kMultiplayerMode);
  p.game.crashRecovery.Set(0);
  p.multiplayer.netConnectionType.Set(o.connectionType);
  // The race's results file is written only with the statistics option on.
  p.game.outputRaceStatistics.Set(true);
  if (o.raceLength > 0.0) {
    p.game.raceLength[0].Set(static_cast<float>(o.raceLength));
    p.game.raceLength[kMultiplayerMode].Set(static_cast<float>(o.raceLength));
  }
}

// A client before its first session: joined, then readied by the host, so the field can be
// planned with its own car at the player index the host gave. Bounded by `end`.
// The pages the autojoin goes through, and nothing else: no layout, gizmos or input.
class AutoJoinPages final : public ScreenManager {
 public:
  void SetName(const char* /*name*/) override {}
  const char* GetName() const override { return "AUTOJOIN"; }
  const char* GetLayoutFile() const override { return ""; }
  const char* GetDictionaryFile() const override { return ""; }
  const char* GetArchiveFile() const override { return ""; }
  Gizmo* CreateGizmo(const char* /*typeName*/) override { return nullptr; }
  Gizmo* GetUniqueGizmo(int /*index*/) override { return nullptr; }
  void OnKeys(int /*count*/, const uint16_t* /*codes*/, uint32_t /*previousButtons*/) override {}
  void SetUpInput() override {}
};

// The front end's autojoin: NetComm's AutoJoin steps with the wait page standing in a screen
// manager of its own, a frame every 25 ms of wall clock until `end`. True once connected.
bool AutoJoin(NetComm& net, const PeerOptions& o, double end) {
  AutoJoinPages pages;
  auto* layer = new Layer(Layer::kNormal);
  layer->SetName("AUTOJOIN");
  pages.AddLayer(layer);
  for (const char* name : {"AutoJoin Wait Page", "AutoJoin Failure Page", "CLIENT VEHICLE SELECT"}) {
    auto* page = new Page;
    page->SetName(name);
    page->SetManager(&pages);
    layer->AddPage(page);
  }
  SetScreenManager(&pages);
  net.ParseCommandLine(("+connect " + o.join).c_str());
  std::string shown;
  const bool joined = net.AutoJoin([&]() -> double {
    if (peer_support::Now() >= end) return -1.0;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const std::string message = net.GetJoinFailureMessage();
    if (message != shown) {
      shown = message;
      std::printf("autojoin message=%s\n", shown.c_str());
    }
    return 0.025;
  });
  SetScreenManager(nullptr);
  return joined;
}

bool JoinAndBeReady(NetComm& net, const PeerOptions& o, double end) {
  if (o.autojoin) {
    if (!AutoJoin(net, o, end)) {
      std::printf("join-failure code=%d text=%s\n", NetComm::kJoinTimedOut,
                  NetComm::GetJoinFailureText(NetComm::kJoinTimedOut));
      return false;
    }
  } else if (!net.Join(o.join.c_str(), o.password.c_str())) {
    std::printf("join-failure code=%d text=%s\n", NetComm::kJoinInProgress,
                NetComm::GetJoinFailureText(NetComm::kJoinInProgress));
    return false;
  }
  const int failure = peer_support::AwaitConnection(net, end);
  if (failure != 0) {
    std::printf("join-failure code=%d text=%s\n", failure, NetComm::GetJoinFailureText(failure));
    return false;
  }
  net.SendServerOkRequest();
  const int32_t self = static_cast<int32_t>(net.GetLocalNodeId());
  while (net.GetPlayerIndexOfNode(self) == EventRecord::kNoCar && peer_support::Now() < end) {
    net.ReceiveMessages();
    // Nothing runs yet to take the events the host sent; the session posts them again.
    GetFirstRaceEventQueue().Clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const int index = net.GetPlayerIndexOfNode(self);
  if (index == EventRecord::kNoCar) {
    std::printf("join-failure code=%d text=%s\n", NetComm::kJoinTimedOut,
                NetComm::GetJoinFailureText(NetComm::kJoinTimedOut));
    return false;
  }
  std::printf("joined node=%u index=%d\n", net.GetLocalNodeId(), index);
  return true;
}

// The harness's banked pose at lap distance s, as the car's float matrix.
Mat3f BankedPose(const track::TrackDescription& track, double s) {
  const Mat3d o = harness::BankedPose(track, s);
  Mat3f f;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) f(r, c) = float(o(r, c));
  return f;
}

Vec3f ToF(const Vec3d& v) { return Vec3f(float(v.x), float(v.y), float(v.z)); }

class RacePeer {
 public:
  explicit RacePeer(const PeerOptions& o) : o_(o), speeds_(track_, 6.0, 0.95) {}

  int Run() {
    // Opened before the harness makes the installation the current folder.
    if (!o_.log.empty()) log_ = std::fopen(o_.log.c_str(), "w");
    harness::HarnessOptions ho;
    ho.frameStep = kFrameStep;
    RaceHarness h(ho);
    if (!h.Start()) {
      std::printf("error harness-start\n");
      return 1;
    }
    NetComm& net = GetNetComm();
    PlayerFile& profile = GetPlayerFile();
    SetProfile(o_);
    profile.multiplayer.maxMPPlayers.Set(o_.maxPlayers);
    profile.multiplayer.closedMPQualifySessions.Set(o_.closedQualify);
    net.SetMultiplayerNameForTest(o_.name.c_str());
    net.SetGamePassword(o_.password.c_str());
    net.SetNoticeWait([](int) {});
    net.SetChatListener([](const std::string& line) { std::printf("chat %s\n", line.c_str()); });

    const double end = peer_support::Now() + o_.seconds;
    int port = 0;
    if (!o_.countLinks.empty()) links_ = std::fopen(o_.countLinks.c_str(), "w");
    if (o_.commands) commands_.Start();
    if (!peer_support::StartOnFreePort(net, o_.host, o_.name, &port, "", links_ != nullptr ? &counting_ : nullptr)) {
      std::printf("error no-port\n");
      return 1;
    }
    int session = o_.sessions.front().first;
    port_ = port;
    if (o_.connectionTimeoutMs > 0) net.SetConnectionTimeoutForTest(static_cast<uint64_t>(o_.connectionTimeoutMs));
    if (!o_.host) {
      if (!JoinAndBeReady(net, o_, end)) {
        h.Finish();
        return 0;
      }
      // The host's session, which its database step named.
      session = GetGame().GetSession();
    }
    ownIndex_ = o_.host ? 0 : net.GetPlayerIndexOfNode(static_cast<int32_t>(net.GetLocalNodeId()));
    start_ = peer_support::Now();
    firstFrame_ = start_;

    // Sessions until the run's frames or time are spent, or the peer left.
    while (!stop_ && framesRun_ < o_.frames && peer_support::Now() < end) {
      if (!h.BeginSession(Plan(session))) break;
      sessionFrames_ = 0;
      for (;;) {
        restarted_ = false;
        ended_ = false;
        h.RunWhile([&] { return !stop_ && framesRun_ < o_.frames && peer_support::Now() < end; },
                   [&](RaceHarness&) { return Frame(); });
        if (!restarted_) break;
        // A restart into the session the host moved to: the same field, the same session.
        sessionFrames_ = 0;
      }
      if (ended_) {
        // The session ended at the network's request; the next one is the game's session.
        session = GetGame().GetSession();
        h.EndSession();
        continue;
      }
      break;
    }
    if (h.IsRunning()) h.EndSession();
    h.Finish();
    if (log_ != nullptr) std::fclose(log_);
    if (links_ != nullptr) std::fclose(links_);
    std::printf("done frames=%d\n", framesRun_);
    return 0;
  }

 private:
  harness::SessionPlan Plan(int session) const {
    harness::SessionPlan plan;
    for (int slot = 0; slot < o_.players; ++slot) plan.modes.push_back(slot == ownIndex_ ? kModeSimplified : kModeNetworked);
    plan.sessionType = session;
    plan.raceControl = true;
    plan.beforeInit = [this] { SetProfile(o_); };
    return plan;
  }

  // Places this peer's car on the centre line, a share of the lap ahead of the line by its
  // index, already moving: the peers' cars run the same speed plan spread round the lap.
  void PlaceOwnCar(Vehicle& car) {
    const double s = 50.0 + track_.Length() * ownIndex_ / std::max(1, o_.players);
    car.SetMotion(ToF(track_.SurfacePoint(s, 0.0) + track_.SurfaceNormal(s) * 0.6), BankedPose(track_, s),
                  ToF(track_.Heading(s)) * static_cast<float>(kLaunchSpeed));
    car.ResetEngineSpeed(true);
    driver_ = std::make_unique<harness::LightOvalDriver>(track_, speeds_);
  }

  int Frame() {
    NetComm& net = GetNetComm();
    DynMan& dyn = GetDynMan();
    // Wall-clock pacing: a frame's time never runs ahead of the time since the run began.
    const double due = start_ + framesRun_ * kFrameStep;
    const double now = peer_support::Now();
    if (now < due) {
      std::this_thread::sleep_for(std::chrono::duration<double>(due - now));
    } else if (now - due > 4 * kFrameStep) {
      lateMs_ = static_cast<int>((now - due) * 1000.0);
      std::printf("behind ms=%d\n", lateMs_);
      // Late frames are not run faster to catch up: the run's clock moves on.
      start_ = now - framesRun_ * kFrameStep;
    }
    ++framesRun_;
    ++sessionFrames_;
    const int session = GetGame().GetSession();
    VehicleSlot* own = dyn.GetSlotById(ownIndex_);
    if (sessionFrames_ == 1) {
      // A host is open to joins from its first session's synchronisation on.
      if (o_.host && framesRun_ == 1) std::printf("hosting port=%d\n", port_);
      std::printf("session type=%d\n", session);
      // This machine's car is the player's and the viewed one, as the game names them: the
      // front end's hand-overs (at the flag) take the player's car, and states carry the
      // viewed slot.
      dyn.SetPlayerVehicleBySlot(ownIndex_);
      dyn.SetViewedVehicleBySlot(ownIndex_);
      if (own != nullptr) {
        own->SetScriptedControl(true);
        // Outside the race a session parks the cars that no player drives; the front end's
        // drive-out takes the player's car into the session, as here.
        own->SetInputControl(true);
        own->SetPhysicsActive(true);
        PlaceOwnCar(own->GetVehicle());
      }
    }
    // The front end's drive-out into a session has a client take the host's time at once.
    // Without it a client that joined a session already running keeps its own clock until
    // its first resync (5 s): its states carry times a second or so behind the host's, and
    // the lag samples the other peers take of them, eight seconds' worth, make them correct
    // its later states' times to the moment they arrive. The request waits for the second
    // frame, where the session's clock has made its first step (0 to 0.05 s): a reply taken
    // by then shows apart from that step in the log.
    if (sessionFrames_ == 2 && !o_.host) net.OnEnterRealtime();
    if (own != nullptr && driver_) driver_->Drive(own->GetVehicle(), kFrameStep);
    ReportSlots(net);
    ReportTable(net);
    if (session == 7 && !placesShown_ && sessionFrames_ == 2) {
      placesShown_ = true;
      for (int slot = 0; slot < o_.players; ++slot) {
        if (VehicleSlot* car = dyn.GetSlotById(slot)) {
          std::printf("place slot=%d start=%d\n", slot, car->GetStatus().GetStartPlace());
        }
      }
    }
    if (session == 7) ReportRace();
    if (session == 7 && !finishShown_) ReportFinish();
    WriteLog(session);
    CountLinks();
    if (o_.memoryEvery > 0 && (framesRun_ % o_.memoryEvery == 0 || framesRun_ == o_.frames)) {
      std::printf("memory rss-kb=%ld frame=%d\n", ResidentKiB(), framesRun_);
    }
    if (framesRun_ == o_.chatFrame) net.SendChatMessage(o_.chat.c_str());
    std::string command;
    bool leave = framesRun_ == o_.leaveFrame;
    while (commands_.Take(&command)) {
      if (command == "leave") {
        leave = true;
      } else if (command == "end") {
        stop_ = true;
      } else if (command.rfind("results ", 0) == 0) {
        WriteResults(command.substr(8));
      }
    }
    if (stop_) return RaceHarness::kEndSession;
    if (leave) {
      net.LeaveSession();
      std::printf("left\n");
      stop_ = true;
      return RaceHarness::kEndSession;
    }
    // The host's schedule: the clients first, then itself. Its first session is the one the
    // game's Init chose for a multiplayer game, which the host leaves at once for the first
    // one scheduled when they differ.
    if (o_.host) {
      int next = -1;
      if (session != o_.sessions[sessionIndex_].first) {
        next = o_.sessions[sessionIndex_].first;
      } else if (sessionIndex_ + 1 < o_.sessions.size() && o_.sessions[sessionIndex_].second > 0 &&
                 sessionFrames_ >= o_.sessions[sessionIndex_].second) {
        next = o_.sessions[++sessionIndex_].first;
      }
      if (next >= 0) {
        net.AdvanceSession(next);
        GetGame().SetSession(next);
        restarted_ = true;
        return RaceHarness::kRestart;
      }
    }
    // The front end's requests that NetComm makes, honoured as the bridge honours them in a
    // multiplayer game: a restart at once, an end at the next decision.
    Options& options = GetOptions();
    if (options.IsRestartRequested()) {
      restarted_ = true;
      return RaceHarness::kRestart;
    }
    if (options.IsEndRequested() || options.IsDirectSession()) {
      ended_ = true;
      return RaceHarness::kEndSession;
    }
    return RaceHarness::kGoOn;
  }

  // The race as this peer's race control has it: "phase=P" when the session phase changes,
  // "laps slot=S laps=L" when a car's count of laps does.
  void ReportRace() {
    const int phase = GetGame().GetSessionPhase();
    if (phase != lastPhase_) std::printf("phase=%d\n", phase);
    lastPhase_ = phase;
    for (int slot = 0; slot < o_.players && slot < 10; ++slot) {
      VehicleSlot* car = GetDynMan().GetSlotById(slot);
      if (car == nullptr || car->GetStatus().laps == lastLaps_[slot]) continue;
      lastLaps_[slot] = car->GetStatus().laps;
      std::printf("laps slot=%d laps=%d\n", slot, lastLaps_[slot]);
    }
  }

  // Once every car of the field finished the race: the slots by place and their laps.
  void ReportFinish() {
    DynMan& dyn = GetDynMan();
    std::vector<std::pair<int, int>> byPlace;
    std::string laps;
    for (int slot = 0; slot < o_.players; ++slot) {
      VehicleSlot* car = dyn.GetSlotById(slot);
      if (car == nullptr || car->GetStatus().finishState != VehicleStatus::kFinished) return;
      byPlace.emplace_back(car->GetStatus().GetPlace(), slot);
    }
    std::sort(byPlace.begin(), byPlace.end());
    std::string order;
    for (const auto& [place, slot] : byPlace) {
      order += (order.empty() ? "" : ",") + std::to_string(slot);
      laps += (laps.empty() ? "" : ",") + std::to_string(dyn.GetSlotById(slot)->GetStatus().laps);
    }
    finishShown_ = true;
    std::printf("finish order=%s laps=%s\n", order.c_str(), laps.c_str());
  }

  // The race's results file, copied to `to` (the game writes it into its own per-user folder,
  // which goes with the harness).
  static void WriteResults(const std::string& to) {
    const std::string path = GetSteward().WriteResultsFile();
    bool written = false;
    if (!path.empty()) {
      std::ifstream in(path, std::ios::binary);
      std::ofstream out(to, std::ios::binary);
      out << in.rdbuf();
      out.flush();
      written = in.is_open() && out.good();
    }
    std::printf("results written=%d\n", written ? 1 : 0);
  }

  // Every whole second of the run, the bytes NetComm handed the library for each node.
  void CountLinks() {
    if (links_ == nullptr || counting_ == nullptr) return;
    const int second = static_cast<int>(peer_support::Now() - firstFrame_);
    if (second == linkSecond_) return;
    if (linkSecond_ >= 0) {
      for (const auto& [node, bytes] : counting_->sent) {
        if (node == NetLink::kAllNodes) continue;
        std::fprintf(links_, "%d %u %ld\n", linkSecond_, node, bytes - linkCounted_[node]);
        linkCounted_[node] = bytes;
      }
      std::fflush(links_);
    } else {
      linkCounted_ = counting_->sent;
    }
    linkSecond_ = second;
  }

  // The player table as the session sees it: players (slots a player holds), members still
  // joining and vehicle claims, printed when it changes.
  void ReportTable(NetComm& net) {
    int players = 0;
    for (int slot = 0; slot < 10; ++slot) players += net.GetSlotPlayerState(slot) != 0 ? 1 : 0;
    const std::string table = "table players=" + std::to_string(players) +
                              " joining=" + std::to_string(net.GetJoiningPlayerCount()) +
                              " claims=" + std::to_string(net.GetVehicleClaims().size());
    if (table == lastTable_) return;
    lastTable_ = table;
    std::printf("%s\n", table.c_str());
  }

  void ReportSlots(NetComm& net) {
    for (int slot = 0; slot < NetComm::kSlots && slot < 10; ++slot) {
      const int32_t node = net.GetLoadedSlotNode(slot);
      if (node == loaded_[slot]) continue;
      if (node < 0) {
        std::printf("unloaded slot=%d\n", slot);
      } else {
        std::printf("loaded slot=%d node=%d\n", slot, static_cast<int>(node));
      }
      loaded_[slot] = node;
    }
  }

  void WriteLog(int session) {
    if (log_ == nullptr) return;
    DynMan& dyn = GetDynMan();
    const double t = GetVidMan().GetGameTime();
    // A client's clock jumps where it takes the host's time: "S <session> <expected> <time>".
    if (sessionFrames_ > 1 && std::fabs(t - (lastTime_ + kFrameStep)) > 1e-3) {
      std::fprintf(log_, "S %d %.4f %.4f\n", session, lastTime_ + kFrameStep, t);
    }
    lastTime_ = t;
    // The frame's game time against the machine's monotonic clock, which every process
    // shares: how far a client's clock stands from the host's at the same moment.
    std::fprintf(log_, "W %d %.4f %.6f\n", session, t, peer_support::Now());
    // A frame that started late: "L <session> <ms>" (this process was held up, not the network).
    if (lateMs_ > 0) std::fprintf(log_, "L %d %d\n", session, lateMs_);
    lateMs_ = 0;
    for (int slot = 0; slot < o_.players; ++slot) {
      VehicleSlot* car = dyn.GetSlotById(slot);
      if (car == nullptr) continue;
      const Vehicle& v = car->GetVehicle();
      const Vec3f p = v.GetPosition();
      std::fprintf(log_, "P %.4f %d %d %d %.3f %.3f %.3f %.4f\n", t, session, slot, v.GetControlMode(), double(p.x),
                   double(p.y), double(p.z), double(car->GetLastMessageTime()));
    }
  }

  const PeerOptions& o_;
  const track::TrackDescription track_;
  const harness::OvalSpeedPlan speeds_;
  std::unique_ptr<harness::LightOvalDriver> driver_;
  std::FILE* log_ = nullptr;
  std::FILE* links_ = nullptr;
  peer_support::CountingLink* counting_ = nullptr;
  std::map<uint32_t, long> linkCounted_;
  int linkSecond_ = -1;
  double firstFrame_ = 0.0;
  Commands commands_;
  bool finishShown_ = false;
  int lastPhase_ = -1;
  int lastLaps_[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  int ownIndex_ = 0;
  int port_ = 0;
  std::string lastTable_;
  double start_ = 0.0;
  double lastTime_ = 0.0;
  int lateMs_ = 0;
  int framesRun_ = 0;
  int sessionFrames_ = 0;
  size_t sessionIndex_ = 0;
  bool restarted_ = false;
  bool ended_ = false;
  bool stop_ = false;
  bool placesShown_ = false;
  int32_t loaded_[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

}  // namespace

int main(int argc, char** argv) {
  PeerOptions o;
  if (!Parse(argc, argv, &o)) {
    std::fprintf(stderr, "usage: vortrek_net_race_peer --host | --join HOST:PORT [options]\n");
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // The game's error lines (NetComm's among them) come on stdout with this program's own.
  GetTraceLog().SetErrorStream(stdout);
  RacePeer peer(o);
  return peer.Run();
}

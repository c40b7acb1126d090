// The network peer: a test-support program that runs one NetComm alone (no race) over the
// real transport on this machine, as a host or a joining client, and writes what happens as
// lines on stdout. The tests start several as separate processes.
//
// Options:
//   --host                      host a session ("hosting port=P" once it is open)
//   --join HOST:PORT            join one ("joined node=N", or "join-failure code=C text=T")
//   --password TEXT --name TEXT --max-players N --version V (the program's version, 1.006)
//   --session N                 the host's session type (7, a race, keeps joins closed)
//   --frames N                  frames to run once hosting or joined (wall-clock paced)
//   --frame-ms N                milliseconds per frame (10)
//   --chat FRAME:TEXT           a chat line at a frame
//   --leave FRAME               leave the session at a frame and end
//   --claim NAME                the vehicle claim a client sends once joined
// A rogue client's roles, each bounded by its count and sent at most 50 a frame once the host
// has readied it (the hostile records first, then the chat lines, the claims and the boot):
//   --hostile N                 NetComm records of every type at every wrong payload size,
//                               and vehicle states naming other cars' slots
//   --chat-flood N              chat lines
//   --claim-flood N             vehicle claims
//   --boot NODE                 a boot naming a node (a client's own boot, which only the host
//                               may send)
//   --master HOST:PORT          a host announces itself to this master server
//   --track NAME                the track a host reports
//   --sync FRAME                the host's session changes at a frame (SynchronizeWithServer)
//   --query-ms-per-frame N      the host's query engine runs on a clock of N ms a frame
//                               (so that minutes of reporting pass in a few frames)
//   --serve-at-exit PROGRAM     at its end the peer asks for the dedicated server, as the
//                               game does at its exit, and becomes PROGRAM run as that server
//                               with the peer's session name and password
// Lines: every NetComm log line as "log TEXT", "chat TEXT", "claim state=S", "behind ms=N"
// when a frame started late, "query port=P" once a host answers queries, "done".
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/netcomm.h"
#include "net/netcomm_messages.h"
#include "net/query/query_report.h"
#include "net/tools/peer_support.h"
#include "platform/os/os_process.h"
#include "player/plrfile.h"
#include "race/event_queue.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"

namespace {

struct Options : peer_support::CommonOptions {
  float version = 1.006f;
  int session = 0;
  int frames = 300;
  int frameMs = 10;
  std::string claim;
  int hostile = 0;
  int chatFlood = 0;
  int claimFlood = 0;
  int boot = -1;
  std::string master;
  std::string track;
  int syncFrame = -1;
  int queryMsPerFrame = 0;
  std::string serveAtExit;
};

// The game's relaunch at its exit with the game's program in place of this one: the
// process becomes the server (the operator view takes its standard input and output).
class ProgramLauncher final : public NetComm::ServerLauncher {
 public:
  explicit ProgramLauncher(std::string program) : program_(std::move(program)) {}
  std::string OwnPath() override { return program_; }
  bool Launch(const std::vector<std::string>& argv) override {
    std::fflush(stdout);
    std::string error;
    if (os::ReplaceProgram(argv, &error)) return true;
    std::printf("serve-failure %s\n", error.c_str());
    return false;
  }

 private:
  std::string program_;
};

bool Parse(int argc, char** argv, Options* o) {
  return peer_support::ParseArguments(argc, argv, o, [o](const std::string& key, const std::string& value) {
    if (key == "--version") {
      o->version = std::strtof(value.c_str(), nullptr);
    } else if (key == "--session") {
      o->session = std::atoi(value.c_str());
    } else if (key == "--frames") {
      o->frames = std::atoi(value.c_str());
    } else if (key == "--frame-ms") {
      o->frameMs = std::max(1, std::atoi(value.c_str()));
    } else if (key == "--claim") {
      o->claim = value;
    } else if (key == "--hostile") {
      o->hostile = std::max(0, std::atoi(value.c_str()));
    } else if (key == "--chat-flood") {
      o->chatFlood = std::max(0, std::atoi(value.c_str()));
    } else if (key == "--claim-flood") {
      o->claimFlood = std::max(0, std::atoi(value.c_str()));
    } else if (key == "--boot") {
      o->boot = std::atoi(value.c_str());
    } else if (key == "--master") {
      o->master = value;
    } else if (key == "--track") {
      o->track = value;
    } else if (key == "--sync") {
      o->syncFrame = std::atoi(value.c_str());
    } else if (key == "--query-ms-per-frame") {
      o->queryMsPerFrame = std::max(1, std::atoi(value.c_str()));
    } else if (key == "--serve-at-exit") {
      o->serveAtExit = value;
    } else {
      return false;
    }
    return true;
  });
}


// The rogue's records: first every NetComm type at every payload size its gate refuses,
// then full vehicle states naming each car slot (the host rewrites the slot to the sender's).
class HostileRecords {
 public:
  HostileRecords() {
    const struct {
      int type, size;
    } kinds[] = {{netmsg::kNextSession, 42}, {netmsg::kServerOkRequest, 0}, {netmsg::kServerVerify, 44},
                 {netmsg::kNextTrack, 0},    {netmsg::kChat, 5},            {netmsg::kBoot, 4},
                 {netmsg::kDatabaseStep, 2}, {netmsg::kFileCheck, 17},      {netmsg::kClosingTrack, 0},
                 {netmsg::kOpeningTrack, 0}, {netmsg::kVehicleClaim, 132},  {netmsg::kClaimAccepted, 0},
                 {netmsg::kClaimRefused, 0}, {netmsg::kTimeSync, 2}};
    const int sizes[] = {0, 1, 2, 3, 4, 5, 8, 16, 43, 45, 64, 100, 131, 132};
    for (const auto& k : kinds) {
      for (int size : sizes) {
        if (size != k.size) records_.push_back({netmsg::kClassControl, k.type, size, EventRecord::kNoCar});
      }
    }
    for (int size : {0, 13, 15, 39, 41, 51, 53, 100}) {
      records_.push_back({netmsg::kClassVehicleState, netmsg::kStateFull, size, 0});
    }
    for (int slot = 0; slot < 10; ++slot) {
      records_.push_back({netmsg::kClassVehicleState, netmsg::kStateFull, netmsg::kFullStateSize, slot});
    }
  }
  // The n-th record (the table over and over).
  void Fill(int n, EventRecord* r) const {
    const Kind& k = records_[static_cast<size_t>(n) % records_.size()];
    r->SetHeader(k.cls, k.type, k.size, k.sub, static_cast<float>(GetVidMan().GetGameTime()), netmsg::kRouteEveryone);
    // Far off the track, so a state that reached a car would show.
    for (int at = 0; at + 4 <= k.size; at += 4) r->SetF32(at, 1.0e6f);
  }

 private:
  struct Kind {
    int cls, type, size, sub;
  };
  std::vector<Kind> records_;
};


// What the rogue has sent so far.
struct RogueState {
  int hostile = 0, chats = 0, claims = 0;
  bool booted = false, reported = false;
};

// The rogue's roles, in order, at most 50 messages a frame.
void RunRogue(NetComm& net, const Options& o, RogueState* r) {
  static const HostileRecords kHostile;
  int budget = 50;
  for (; r->hostile < o.hostile && budget > 0; ++r->hostile, --budget) {
    EventRecord record;
    kHostile.Fill(r->hostile, &record);
    net.SendMessage(record, netmsg::kDeliveryDatagram, -1, netmsg::kSendStepTimeToLive);
  }
  for (; r->chats < o.chatFlood && budget > 0; ++r->chats, --budget) {
    net.SendChatMessage(("flood " + std::to_string(r->chats)).c_str());
  }
  for (; r->claims < o.claimFlood && budget > 0; ++r->claims, --budget) {
    net.SendVehicleClaim(("rogue_car_" + std::to_string(r->claims % 7)).c_str());
  }
  if (o.boot >= 0 && !r->booted && budget > 0) {
    EventRecord boot;
    boot.SetHeader(netmsg::kClassControl, netmsg::kBoot, 4, EventRecord::kNoCar,
                   static_cast<float>(GetVidMan().GetGameTime()), netmsg::kRouteEveryone);
    boot.SetI32(0, o.boot);
    net.SendMessage(boot, netmsg::kDeliveryGuaranteed, -1, netmsg::kNoTimeToLive);
    r->booted = true;
  }
  const bool busy = o.hostile + o.chatFlood + o.claimFlood > 0 || o.boot >= 0;
  if (busy && !r->reported && r->hostile >= o.hostile && r->chats >= o.chatFlood && r->claims >= o.claimFlood &&
      (o.boot < 0 || r->booted)) {
    r->reported = true;
    std::printf("rogue-done hostile=%d chats=%d claims=%d boot=%d\n", r->hostile, r->chats, r->claims, o.boot);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, &o)) {
    std::fprintf(stderr, "usage: vortrek_net_peer --host | --join HOST:PORT [options]\n");
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // NetComm's lines (level 1) come on stdout with this program's own.
  GetTraceLog().SetErrorStream(stdout);
  GetGame().SetVersion(o.version);
  GetPlayerFile().multiplayer.maxMPPlayers.Set(o.maxPlayers);
  NetComm net;
  net.SetMultiplayerNameForTest(o.name.c_str());
  net.SetGamePassword(o.password.c_str());
  net.SetNoticeWait([](int) {});
  if (o.session != 0) GetGame().SetSession(o.session);
  // A host reports its session under its own name.
  if (o.host) net.SetGameName(o.name.c_str());
  GetConfig().SetMasterServer(o.master);
  int frameNumber = 0;
  query::QueryEnvironment queryEnvironment;
  if (o.queryMsPerFrame > 0) {
    queryEnvironment.clockMs = [&frameNumber, &o] {
      return 1000000 + static_cast<uint64_t>(frameNumber) * static_cast<uint64_t>(o.queryMsPerFrame);
    };
    net.SetQueryEnvironmentForTest(&queryEnvironment);
  }

  int port = 0;
  if (!peer_support::StartOnFreePort(net, o.host, o.name, &port, o.track)) {
    std::printf("error no-port\n");
    return 1;
  }
  const double frame = o.frameMs / 1000.0;
  if (o.host) {
    net.SynchronizeWithServer();
    net.Init();
    std::printf("hosting port=%d\n", port);
    if (const query::QueryReportState* report = net.GetQueryReportState()) {
      std::printf("query port=%d\n", report->queryPort);
    }
  } else {
    if (!net.Join(o.join.c_str(), o.password.c_str())) {
      std::printf("join-failure code=%d text=%s\n", NetComm::kJoinInProgress,
                  NetComm::GetJoinFailureText(NetComm::kJoinInProgress));
      return 0;
    }
    // Waits for the connection or the library's answer, bounded in time.
    const int failure = peer_support::AwaitConnection(net, peer_support::Now() + 10.0);
    if (failure != 0) {
      std::printf("join-failure code=%d text=%s\n", failure, NetComm::GetJoinFailureText(failure));
      net.Exit();
      return 0;
    }
    std::printf("joined node=%u\n", net.GetLocalNodeId());
    net.Init();
  }

  // Frames paced to the wall clock: a frame's time never runs ahead of the session's.
  const double start = peer_support::Now();
  RogueState rogue;
  bool claimed = false;
  int lastClaim = -1;
  for (int f = 0; f < o.frames; ++f) {
    frameNumber = f;
    const double due = start + f * frame;
    const double now = peer_support::Now();
    if (now < due) {
      std::this_thread::sleep_for(std::chrono::duration<double>(due - now));
    } else if (now - due > 4 * frame) {
      std::printf("behind ms=%d\n", static_cast<int>((now - due) * 1000.0));
    }
    if (o.host) GetVidMan().SetGameTime(f * frame);
    net.ReceiveMessages();
    // Race control would take the frame's events; the peer has none, so they are dropped.
    GetFirstRaceEventQueue().Clear();
    for (const std::string& line : net.GetPendingChatLines()) std::printf("chat %s\n", line.c_str());
    net.Update(frame);
    net.SendMessages(frame);
    if (!o.host && !claimed && !o.claim.empty() && net.GetPlayerIndexOfNode(static_cast<int32_t>(net.GetLocalNodeId())) != 63) {
      net.SendVehicleClaim(o.claim.c_str());
      claimed = true;
    }
    if (net.GetClaimState() != lastClaim) {
      lastClaim = net.GetClaimState();
      std::printf("claim state=%d\n", lastClaim);
    }
    if (f == o.chatFrame) net.SendChatMessage(o.chat.c_str());
    if (!o.host && net.GetPlayerIndexOfNode(static_cast<int32_t>(net.GetLocalNodeId())) != 63) RunRogue(net, o, &rogue);
    if (f == o.syncFrame) {
      net.SynchronizeWithServer();
      std::printf("synchronized frame=%d\n", f);
    }
    if (f == o.leaveFrame) {
      net.LeaveSession();
      std::printf("left\n");
      break;
    }
    if (net.GetMode() == NetComm::kModeNone) {
      std::printf("session-ended\n");
      break;
    }
  }
  net.Exit();
  std::printf("done\n");
  if (!o.serveAtExit.empty()) {
    ProgramLauncher launcher(o.serveAtExit);
    net.SetServerLauncher(&launcher);
    net.SetLaunchDedicatedServer(true);
    return net.LaunchDedicatedServer();
  }
  return 0;
}

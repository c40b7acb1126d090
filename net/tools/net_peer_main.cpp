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
//   --master HOST:PORT          a host announces itself to this master server
//   --track NAME                the track a host reports
//   --sync FRAME                the host's session changes at a frame (SynchronizeWithServer)
//   --query-ms-per-frame N      the host's query engine runs on a clock of N ms a frame
//                               (so that minutes of reporting pass in a few frames)
// Lines: every NetComm log line as "log TEXT", "chat TEXT", "claim state=S", "behind ms=N"
// when a frame started late, "query port=P" once a host answers queries, "done".
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "net/netcomm.h"
#include "net/query/query_report.h"
#include "player/plrfile.h"
#include "race/event_queue.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"

namespace {

struct Options {
  bool host = false;
  std::string join;
  std::string password;
  std::string name = "Peer";
  int maxPlayers = 10;
  float version = 1.006f;
  int session = 0;
  int frames = 300;
  int frameMs = 10;
  int chatFrame = -1;
  std::string chat;
  int leaveFrame = -1;
  std::string claim;
  std::string master;
  std::string track;
  int syncFrame = -1;
  int queryMsPerFrame = 0;
};

bool Parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string key = argv[i];
    if (key == "--host") {
      o->host = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    if (key == "--join") {
      o->join = value;
    } else if (key == "--password") {
      o->password = value;
    } else if (key == "--name") {
      o->name = value;
    } else if (key == "--max-players") {
      o->maxPlayers = std::atoi(value.c_str());
    } else if (key == "--version") {
      o->version = std::strtof(value.c_str(), nullptr);
    } else if (key == "--session") {
      o->session = std::atoi(value.c_str());
    } else if (key == "--frames") {
      o->frames = std::atoi(value.c_str());
    } else if (key == "--frame-ms") {
      o->frameMs = std::max(1, std::atoi(value.c_str()));
    } else if (key == "--chat") {
      const size_t colon = value.find(':');
      if (colon == std::string::npos) return false;
      o->chatFrame = std::atoi(value.substr(0, colon).c_str());
      o->chat = value.substr(colon + 1);
    } else if (key == "--leave") {
      o->leaveFrame = std::atoi(value.c_str());
    } else if (key == "--claim") {
      o->claim = value;
    } else if (key == "--master") {
      o->master = value;
    } else if (key == "--track") {
      o->track = value;
    } else if (key == "--sync") {
      o->syncFrame = std::atoi(value.c_str());
    } else if (key == "--query-ms-per-frame") {
      o->queryMsPerFrame = std::max(1, std::atoi(value.c_str()));
    } else {
      return false;
    }
  }
  return o->host != !o->join.empty();
}

// Starts the library on a free port of its own: the profile's "Port Start" taken at random
// from a wide range, so peers on one machine (and parallel tests) do not meet.
bool StartOnFreePort(NetComm& net, bool host, const Options& o, int* port) {
  std::mt19937 pick(static_cast<unsigned>(::getpid()) * 2654435761u);
  std::uniform_int_distribution<int> range(20000, 59999);
  for (int attempt = 0; attempt < 16; ++attempt) {
    *port = range(pick);
    GetPlayerFile().multiplayer.portStart.Set(*port);
    net.Enter();
    if (!net.IsLibraryStarted()) continue;
    if (!host) return true;
    SessionInfo info;
    info.SetHostName(o.name.c_str());
    info.SetTrack(o.track.c_str());
    if (net.CreateGame(info)) return true;
    net.Exit();
  }
  return false;
}

double Now() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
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
  if (!StartOnFreePort(net, o.host, o, &port)) {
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
    const double end = Now() + 10.0;
    int failure = 0;
    while (!net.IsConnected() && Now() < end) {
      failure = net.GetJoinFailure();
      if (failure != 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!net.IsConnected()) {
      if (failure == 0) failure = NetComm::kJoinTimedOut;
      std::printf("join-failure code=%d text=%s\n", failure, NetComm::GetJoinFailureText(failure));
      net.Exit();
      return 0;
    }
    std::printf("joined node=%u\n", net.GetLocalNodeId());
    net.Init();
  }

  // Frames paced to the wall clock: a frame's time never runs ahead of the session's.
  const double start = Now();
  bool claimed = false;
  int lastClaim = -1;
  for (int f = 0; f < o.frames; ++f) {
    frameNumber = f;
    const double due = start + f * frame;
    const double now = Now();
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
  return 0;
}

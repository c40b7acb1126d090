// The load peer: a benchmark-support program that runs one NetComm over the real transport on
// this machine, as a host or a client, with this machine's car driving an oval (its states
// sent at its connection type's rate, no physics), and measures what it costs: the bytes
// NetComm hands the library and takes from it per node, and the process's CPU time.
//
// Options:
//   --host --players N           host a session and wait for N clients ("hosting port=P")
//   --join HOST:PORT             join one
//   --connection-type T          "Net Connection Type" (0-4; 4)
//   --throttling 0|1             the host's state buffers off or on (1)
//   --seconds S                  seconds measured once every client is active (20)
//   --frame-ms N                 milliseconds per frame (16)
// A host writes, once measured: "link node=N out=B in=B" (bytes per second each way) for each
// client, "cpu ms=X" (its CPU time per second), then "done"; a client ends when the host
// leaves or after the host's time and a margin.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "net/netcomm.h"
#include "net/netcomm_link.h"
#include "net/tools/peer_support.h"
#include "player/plrfile.h"
#include "race/event_queue.h"
#include "race/event_record.h"
#include "race/packed_state.h"
#include "shell/game.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"

namespace {

struct Options {
  bool host = false;
  std::string join;
  int players = 1;
  int connectionType = 4;
  bool throttling = true;
  double seconds = 20.0;
  int frameMs = 16;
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
    } else if (key == "--players") {
      o->players = std::max(1, std::min(9, std::atoi(value.c_str())));
    } else if (key == "--connection-type") {
      o->connectionType = std::atoi(value.c_str());
    } else if (key == "--throttling") {
      o->throttling = std::atoi(value.c_str()) != 0;
    } else if (key == "--seconds") {
      o->seconds = std::max(1.0, std::atof(value.c_str()));
    } else if (key == "--frame-ms") {
      o->frameMs = std::max(1, std::atoi(value.c_str()));
    } else {
      return false;
    }
  }
  return o->host != !o->join.empty();
}

using peer_support::CountingLink;
using peer_support::Now;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// This machine's car on an ellipse of 200 x 75 m, each slot at its own place and speed.
EventRecord CarState(int slot, double time) {
  const double angle = 0.6 * slot + (0.35 + 0.01 * slot) * time;
  EventRecord r;
  r.SetHeader(EventRecord::kClassState, 0, VehicleStateLayout::kFullSize, slot, static_cast<float>(time), 0);
  r.SetF32(VehicleStateLayout::kPosition, static_cast<float>(200.0 * std::cos(angle)));
  r.SetF32(VehicleStateLayout::kPosition + 8, static_cast<float>(75.0 * std::sin(angle)));
  r.SetF32(VehicleStateLayout::kAngles + 4, static_cast<float>(angle));
  return r;
}

// States a second a car sends on each connection type.
int SendRate(int connectionType) {
  static const int kRates[] = {6, 8, 12, 14, 32};
  return connectionType >= 0 && connectionType <= 4 ? kRates[connectionType] : kRates[0];
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, &o)) {
    std::fprintf(stderr, "usage: vortrek_net_load_peer --host --players N | --join HOST:PORT [options]\n");
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Only the figures on stdout: the trace goes nowhere.
  GetTraceLog().SetErrorStream(std::fopen("/dev/null", "w"));
  PlayerFile& profile = GetPlayerFile();
  profile.multiplayer.netConnectionType.Set(o.connectionType);
  profile.multiplayer.throttling.Set(o.throttling);
  profile.multiplayer.maxMPPlayers.Set(10);
  NetComm net;
  net.SetMultiplayerNameForTest(o.host ? "host" : "client");
  net.SetNoticeWait([](int) {});

  CountingLink* link = nullptr;
  int port = 0;
  if (!peer_support::StartOnFreePort(net, o.host, "load", &port, "", &link)) {
    std::printf("error no-port\n");
    return 1;
  }
  const double frame = o.frameMs / 1000.0;
  if (o.host) {
    net.SynchronizeWithServer();
    net.Init();
    std::printf("hosting port=%d\n", port);
  } else {
    if (!net.Join(o.join.c_str(), "")) return 1;
    if (peer_support::AwaitConnection(net, Now() + 10.0) != 0) {
      std::printf("join-failure\n");
      net.Exit();
      return 1;
    }
    net.Init();
  }

  // Frames paced to the wall clock. A host measures from the frame every client is active;
  // everybody gives up 30 s after the measured time would have ended.
  const double start = Now();
  const double giveUp = start + o.seconds + 30.0;
  double measureStart = -1.0, cpuStart = 0.0;
  std::map<uint32_t, long> sentStart, receivedStart;
  double countdown = 0.0;
  for (int f = 0;; ++f) {
    const double due = start + f * frame;
    const double now = Now();
    if (now < due) std::this_thread::sleep_for(std::chrono::duration<double>(due - now));
    if (Now() > giveUp) break;
    if (o.host) GetVidMan().SetGameTime(f * frame);
    net.ReceiveMessages();
    GetFirstRaceEventQueue().Clear();
    net.Update(frame);
    const int index = net.GetPlayerIndexOfNode(static_cast<int32_t>(net.GetLocalNodeId()));
    countdown -= frame;
    if (index != EventRecord::kNoCar && countdown <= 0.0) {
      countdown += 1.0 / SendRate(o.connectionType);
      GetSecondRaceEventQueue().Append().CopyFrom(CarState(index, GetVidMan().GetGameTime()));
    }
    net.SendMessages(frame);
    GetSecondRaceEventQueue().Clear();
    if (!o.host) {
      if (net.GetMode() == NetComm::kModeNone || !net.IsConnected()) break;
      continue;
    }
    if (measureStart < 0.0) {
      int active = 0;
      for (int i = 1; i < 10; ++i) active += net.GetSlotPlayerState(i) == 2 ? 1 : 0;
      if (active >= o.players) {
        measureStart = Now();
        cpuStart = CpuSeconds();
        sentStart = link->sent;
        receivedStart = link->received;
      }
    } else if (Now() - measureStart >= o.seconds) {
      const double span = Now() - measureStart;
      const double cpu = CpuSeconds() - cpuStart;
      for (const auto& [node, bytes] : link->sent) {
        if (node == NetLink::kAllNodes) continue;
        const long in = link->received[node] - receivedStart[node];
        std::printf("link node=%u out=%.0f in=%.0f\n", node, (bytes - sentStart[node]) / span, in / span);
      }
      std::printf("cpu ms=%.3f\n", cpu / span * 1000.0);
      break;
    }
  }
  if (o.host && measureStart < 0.0) std::printf("error clients-missing\n");
  net.LeaveSession();
  net.Exit();
  std::printf("done\n");
  return 0;
}

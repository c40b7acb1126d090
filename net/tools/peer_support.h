// What the two network peer programs share: their common switches, the wall clock, a port of
// their own and the wait for a join's answer.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "net/netcomm.h"
#include "player/plrfile.h"

namespace peer_support {

// The switches both peers take: --host | --join HOST:PORT, --password, --name, --max-players,
// --chat FRAME:TEXT and --leave FRAME.
struct CommonOptions {
  bool host = false;
  std::string join;
  std::string password;
  std::string name = "Peer";
  int maxPlayers = 10;
  int chatFrame = -1;
  std::string chat;
  int leaveFrame = -1;
};

// Reads the program's arguments: every switch but --host takes a value; the common ones fill
// `common`, any other goes to `own` (false: unknown). False on an unknown switch, a missing
// value or a chat without its frame, and unless exactly one of --host and --join is given.
inline bool ParseArguments(int argc, char** argv, CommonOptions* common,
                           const std::function<bool(const std::string&, const std::string&)>& own) {
  for (int i = 1; i < argc; ++i) {
    const std::string key = argv[i];
    if (key == "--host") {
      common->host = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    if (key == "--join") {
      common->join = value;
    } else if (key == "--password") {
      common->password = value;
    } else if (key == "--name") {
      common->name = value;
    } else if (key == "--max-players") {
      common->maxPlayers = std::atoi(value.c_str());
    } else if (key == "--chat") {
      const size_t colon = value.find(':');
      if (colon == std::string::npos) return false;
      common->chatFrame = std::atoi(value.substr(0, colon).c_str());
      common->chat = value.substr(colon + 1);
    } else if (key == "--leave") {
      common->leaveFrame = std::atoi(value.c_str());
    } else if (!own(key, value)) {
      return false;
    }
  }
  return common->host != !common->join.empty();
}

inline double Now() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Starts the library on a port of its own: the profile's "Port Start" taken at random from a
// wide range, so peers on one machine (and parallel tests) do not meet; a host creates its
// game named `name` there. A library already started (on the profile's port) is stopped
// first. False when no port of 16 tries served.
inline bool StartOnFreePort(NetComm& net, bool host, const std::string& name, int* port,
                            const std::string& track = "") {
  std::mt19937 pick(static_cast<unsigned>(::getpid()) * 2654435761u);
  std::uniform_int_distribution<int> range(20000, 59999);
  for (int attempt = 0; attempt < 16; ++attempt) {
    net.Exit();
    *port = range(pick);
    GetPlayerFile().multiplayer.portStart.Set(*port);
    net.Enter();
    if (!net.IsLibraryStarted()) continue;
    if (!host) return true;
    SessionInfo info;
    info.SetHostName(name.c_str());
    if (!track.empty()) info.SetTrack(track.c_str());
    if (net.CreateGame(info)) return true;
  }
  return false;
}

// Waits until a join the library took is connected or refused, at most until `end`: 0 once
// connected, else the failure code (a time-out when the library never answered).
inline int AwaitConnection(NetComm& net, double end) {
  int failure = 0;
  while (!net.IsConnected() && Now() < end) {
    failure = net.GetJoinFailure();
    if (failure != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (net.IsConnected()) return 0;
  return failure != 0 ? failure : NetComm::kJoinTimedOut;
}

}  // namespace peer_support

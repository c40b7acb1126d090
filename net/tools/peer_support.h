// What the two network peer programs share: the wall clock, a port of their own and the wait
// for a join's answer.
#pragma once

#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "net/netcomm.h"
#include "player/plrfile.h"

namespace peer_support {

inline double Now() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Starts the library on a port of its own: the profile's "Port Start" taken at random from a
// wide range, so peers on one machine (and parallel tests) do not meet; a host creates its
// game named `name` there. A library already started (on the profile's port) is stopped
// first. False when no port of 16 tries served.
inline bool StartOnFreePort(NetComm& net, bool host, const std::string& name, int* port) {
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

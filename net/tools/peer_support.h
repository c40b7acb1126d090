// What the network peer programs share: their common switches, the wall clock, a link that
// counts what passes it, a port of their own and the wait for a join's answer.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "net/netcomm.h"
#include "net/netcomm_link.h"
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

// The library link, counting the bytes NetComm hands it and takes from it per node (the
// messages to every node under NetLink::kAllNodes). Everything else goes to the real link.
class CountingLink final : public NetLink {
 public:
  explicit CountingLink(std::unique_ptr<NetLink> inner) : inner_(std::move(inner)) {}

  std::map<uint32_t, long> sent, received;

  bool Start(const StartParams& params, TransportEventSink* sink) override { return inner_->Start(params, sink); }
  void Stop() override { inner_->Stop(); }
  int GetConnectionState() override { return inner_->GetConnectionState(); }
  uint32_t GetLocalNodeId() override { return inner_->GetLocalNodeId(); }
  void SetSessionFlag(uint8_t flag) override { inner_->SetSessionFlag(flag); }
  uint8_t GetSessionFlag() override { return inner_->GetSessionFlag(); }
  int SetBundleSize(size_t size) override { return inner_->SetBundleSize(size); }
  int LeaveSession() override { return inner_->LeaveSession(); }
  bool RemoveNode(uint32_t nodeId) override { return inner_->RemoveNode(nodeId); }
  uint32_t GetNodePing(uint32_t nodeId) override { return inner_->GetNodePing(nodeId); }
  bool IsMember(uint32_t nodeId) override { return inner_->IsMember(nodeId); }
  int SendMessage(const void* bytes, size_t length, uint32_t toNode, bool reliable) override {
    sent[toNode] += static_cast<long>(length);
    return inner_->SendMessage(bytes, length, toNode, reliable);
  }
  int ReceiveMessage(void* buffer, size_t* length, uint32_t* senderNodeId) override {
    const int result = inner_->ReceiveMessage(buffer, length, senderNodeId);
    if (result == 0) received[*senderNodeId] += static_cast<long>(*length);
    return result;
  }
  int SendOnChannel(const void* bytes, size_t length, uint32_t toNode, int channel, bool reliable,
                    uint32_t value) override {
    sent[toNode] += static_cast<long>(length);
    return inner_->SendOnChannel(bytes, length, toNode, channel, reliable, value);
  }
  int FlushBundles(int minBytes) override { return inner_->FlushBundles(minBytes); }
  int RequestTimeSync() override { return inner_->RequestTimeSync(); }
  bool TakeTimeSync(float* time) override { return inner_->TakeTimeSync(time); }
  void SetConnectionTimeoutMs(uint64_t milliseconds) override { inner_->SetConnectionTimeoutMs(milliseconds); }
  int ConnectTo(const char* address, const char* password) override { return inner_->ConnectTo(address, password); }
  int GetJoinResult() override { return inner_->GetJoinResult(); }
  int HostSession(const StartParams& params, const SessionDesc& desc, const char* password) override {
    return inner_->HostSession(params, desc, password);
  }
  bool GetSessionDesc(SessionDesc* desc) override { return inner_->GetSessionDesc(desc); }
  int SetSessionDesc(const SessionDesc& desc) override { return inner_->SetSessionDesc(desc); }
  int PutSessionRecord(const void* data, size_t length) override { return inner_->PutSessionRecord(data, length); }
  void ResumeNetworkThread() override { inner_->ResumeNetworkThread(); }

 private:
  std::unique_ptr<NetLink> inner_;
};

// Starts the library on a port of its own: the profile's "Port Start" taken at random from a
// wide range, so peers on one machine (and parallel tests) do not meet; a host creates its
// game named `name` there. A library already started (on the profile's port) is stopped
// first. With `counting` the library runs behind a counting link, which it points to. False
// when no port of 16 tries served.
inline bool StartOnFreePort(NetComm& net, bool host, const std::string& name, int* port,
                            const std::string& track = "", CountingLink** counting = nullptr) {
  std::mt19937 pick(static_cast<unsigned>(::getpid()) * 2654435761u);
  std::uniform_int_distribution<int> range(20000, 59999);
  for (int attempt = 0; attempt < 16; ++attempt) {
    net.Exit();
    *port = range(pick);
    GetPlayerFile().multiplayer.portStart.Set(*port);
    if (counting != nullptr) {
      auto link = std::make_unique<CountingLink>(MakeTransportLink());
      *counting = link.get();
      net.UseLink(std::move(link));
    }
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

// Fuzzes NetComm's command line over arbitrary text (missing quotes, very long values,
// switches inside values): every stored value keeps its limit and holds no double quote, an
// autojoin address always names a port, and the game name and password the relaunch passes
// on are read back unchanged by the server, which switches no mode on from them.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/quiet_trace.h"
#include "net/netcomm.h"
#include "shell/game.h"

namespace {

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

void RequireStored(const std::string& value, size_t limit) {
  Require(value.size() <= limit);
  Require(value.find('"') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietTraceErrors();
  const std::string line(reinterpret_cast<const char*>(data), size);
  NetComm game;
  game.ParseCommandLine(line.c_str());
  const std::string name = game.GetGameName();
  const std::string password = game.GetGamePassword();
  RequireStored(password, 15);
  RequireStored(name, 63);
  RequireStored(game.GetMultiplayerName(), 30);
  const int players = game.GetCommandLineMaxPlayers();
  Require(players == 0 || (players >= NetComm::kMinPlayers && players <= NetComm::kMaxPlayers));
  const std::string address = game.GetJoinAddress();
  Require(game.IsAutoJoin() == !address.empty());
  if (game.IsAutoJoin()) {
    const size_t colon = address.rfind(':');
    Require(colon != std::string::npos && colon + 1 < address.size());
    const std::string port = address.substr(colon + 1);
    Require(port.find_first_not_of("0123456789") == std::string::npos);
    const long n = std::stol(port);
    Require(n > 0 && n <= 65535 && n != 6500);
  }

  // The relaunch's arguments, joined as the server's entry joins them.
  const std::vector<std::string> argv = NetComm::MakeDedicatedServerArguments("/opt/vortrek/vortrek", name, password);
  std::vector<const char*> args;
  for (const std::string& a : argv) args.push_back(a.c_str());
  const std::string serverLine = JoinCommandLine(static_cast<int>(args.size()), args.data());
  NetComm server;
  server.ParseCommandLine(serverLine.c_str());
  Require(server.GetGameName() == name);
  Require(server.GetGamePassword() == password);
  Require(!server.IsAutoMode());
  return 0;
}

// The dedicated server's start: "+dedicated" on the command line hands NetComm the server's
// whole life, which the first front-end pass then runs with the game's own world.
#include "net/dedicated/dedicated_server_window.h"
#include "net/dedicated/game_server_world.h"
#include "net/dedicated/terminal_view.h"
#include "net/netcomm.h"
#include "net/netcomm_command_line.h"
#include "shell/game.h"

bool DedicatedServerWindow::ParseCommandLine(const char* commandLine) {
  if (commandLine == nullptr) return false;
  const std::vector<std::string> arguments = SplitArguments(commandLine);
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // A switch's value is never a switch: a game named "+dedicated" starts no server.
    if (a == "+password" || a == "+connect" || a == "+gamename" || a == "+name" || a == "+maxplayers") {
      ++i;
      continue;
    }
    if (a != "+dedicated") continue;
    NetComm& net = GetNetComm();
    net.SetDedicatedServerRequest(true);
    net.SetDedicatedServerRunner([] { return DedicatedServerWindow::Instance().Run(); });
    return true;
  }
  return false;
}

bool DedicatedServerWindow::Run() {
  GameServerWorld world;
  NetComm& net = GetNetComm();
  // Chat lines that reach the server pass through its vote commands first.
  net.SetChatCommandHandler([this](const char* text, int32_t node) { return HandleChatCommand(text, node); });
  const bool done = Run(world, MakeOperatorConsole());
  net.SetChatCommandHandler(nullptr);
  UseWorld(nullptr);
  // A server that failed ends the program with a failure status.
  if (!done) GetGame().NoteFailure();
  return done;
}

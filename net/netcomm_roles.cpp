// NetComm's roles that the command line gives, and the relaunch of the program as a
// dedicated server at its exit.
#include <cstdio>
#include <string>
#include <vector>

#include "net/netcomm.h"
#include "net/netcomm_command_line.h"
#include "net/netcomm_impl.h"
#include "platform/os/os_path.h"
#include "platform/os/os_process.h"
#include "shell/trace_log.h"

namespace {

// The game's own launcher: the server takes this process's place. Every exit step has run
// by now; the trace log is closed here because no step closes it, and the single-instance
// lock is closed on the exec. A second process would instead stay behind in the terminal's
// background once the game ends, where the server's operator view needs the terminal.
class ExecLauncher final : public NetComm::ServerLauncher {
 public:
  std::string OwnPath() override { return os::ExecutablePath(); }
  bool Launch(const std::vector<std::string>& argv) override {
    GetTraceLog().Close();
    std::string error;
    if (os::ReplaceProgram(argv, &error)) return true;
    std::fprintf(stderr, "vortrek: the dedicated server could not be started: %s: %s\n", argv[0].c_str(),
                 error.c_str());
    return false;
  }
};

}  // namespace

bool NetComm::IsAutoHost() const { return impl_->autoHost; }
bool NetComm::IsAutoJoin() const { return impl_->autoJoin; }
const char* NetComm::GetJoinAddress() const { return impl_->joinAddress.c_str(); }
int NetComm::GetCommandLineMaxPlayers() const { return impl_->commandLineMaxPlayers; }

void NetComm::SetServerLauncher(ServerLauncher* launcher) { impl_->serverLauncher = launcher; }

std::vector<std::string> NetComm::MakeDedicatedServerArguments(const std::string& program,
                                                               const std::string& gameName,
                                                               const std::string& password) {
  std::vector<std::string> argv = {program, "+dedicated"};
  // A double quote would cut the value when the server's own arguments are joined again.
  const std::string name = RemoveDoubleQuotes(gameName);
  const std::string pass = RemoveDoubleQuotes(password);
  if (!name.empty()) {
    argv.push_back("+gamename");
    argv.push_back(name);
  }
  if (!pass.empty()) {
    argv.push_back("+password");
    argv.push_back(pass);
  }
  return argv;
}

int NetComm::LaunchDedicatedServer() {
  Impl& s = *impl_;
  if (!s.dedicatedRequest) return 0;
  s.dedicatedRequest = false;
  // The server itself never starts another at its exit.
  if (s.startedAsServer) return 0;
  ExecLauncher own;
  ServerLauncher& launcher = s.serverLauncher != nullptr ? *s.serverLauncher : own;
  const std::string path = launcher.OwnPath();
  if (path.empty()) {
    NETCOMM_TRACE(1, "Couldn't ascertain module file name - cannot launch dedicated server");
    return 1;
  }
  return launcher.Launch(MakeDedicatedServerArguments(path, s.gameName, s.gamePassword)) ? 0 : 1;
}

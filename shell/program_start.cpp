#include "shell/program_start.h"

#include <algorithm>
#include <csignal>
#include <cstdio>

#include "engine/gfx/device/graphics_device.h"
#include "engine/util/dir_list.h"
#include "frontend/toolkit/options.h"
#include "net/dedicated/dedicated_server_window.h"
#include "net/netcomm.h"
#include "net/netcomm_command_line.h"
#include "platform/audio/audio_layer.h"
#include "platform/gpu/gpu.h"
#include "platform/os/os_path.h"
#include "platform/window/window.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/osman.h"
#include "shell/quit_request.h"
#include "shell/trace_log.h"

void SetGraphicsBackEnd(bool dedicatedServer) {
  if (dedicatedServer) {
    GraphicsDevice::Global().SetSystemFactory([]() -> std::unique_ptr<gpu::System> {
      auto system = gpu::CreateRecordingSystem();
      system->Log().SetKeeping(false);
      return system;
    });
    return;
  }
  GraphicsDevice::Global().SetSystemFactory([]() -> std::unique_ptr<gpu::System> {
    std::string error;
    std::unique_ptr<gpu::System> system = gpu::CreateGlSystem(&error);
    if (!system) TRACE(1, "No OpenGL display: %s", error.c_str());
    return system;
  });
}

void SetAudioBackEnd(bool dedicatedServer) {
  snd::SelectOutput(snd::OutputKind::kDevice, dedicatedServer ? "dummy" : "");
}

std::string MissingInstallationPart() {
  if (os::FileExists("Config.ini") || os::DirectoryExists(GetConfig().GetTracksDir())) return std::string();
  return "Config.ini and the " + std::string(GetConfig().GetTracksDir()) + " folder";
}

std::vector<std::string> UnknownArguments(const std::string& commandLine) {
  static constexpr const char* kValueSwitches[] = {"trace=", "config=", "sound=", "msgfont="};
  static constexpr const char* kFlags[] = {"skipoptions", "+gentelem", "+host", "+dedicated"};
  static constexpr const char* kSwitchesWithValue[] = {"+password", "+connect", "+gamename", "+name",
                                                       "+maxplayers"};
  std::vector<std::string> unknown;
  const std::vector<std::string> arguments = SplitArguments(commandLine.c_str());
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    bool known = std::any_of(std::begin(kFlags), std::end(kFlags), [&a](const char* f) { return a == f; });
    for (const char* s : kValueSwitches) known = known || a.rfind(s, 0) == 0;
    // "playerno" counts anywhere in the line, whatever its case.
    known = known || FindNoCase(a.c_str(), "playerno") != nullptr;
    for (const char* s : kSwitchesWithValue) {
      if (a != s) continue;
      known = true;
      if (i + 1 < arguments.size()) {
        ++i;  // its value
      } else {
        unknown.push_back(a + " (no value after it)");
      }
    }
    if (!known) unknown.push_back(a);
  }
  return unknown;
}

namespace {

void TraceNotAFile(const char* diskPath) { TRACE(1, "%s: not a file", diskPath); }
// The display gone: the game leaves as at a quit, saving what a quit saves, and its exit
// status says it failed (main).
void OnDisplayLost() {
  TRACE(1, "The connection to the display was lost: the game saves what a quit saves and ends");
  RequestQuit();
}
void TraceUnreadable(const char* diskPath, const char* reason) { TRACE(1, "%s: %s", diskPath, reason); }

}  // namespace

int PrepareProgram(const std::string& commandLine) {
  // A write past the file-size limit fails with EFBIG and is handled where it happens
  // (Config.ini, screenshots) instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  // Long walks, copies and loads before the frame loop stop at a quit request, and every
  // refused special file leaves a trace line with its name.
  os::SetStopCheck(IsQuitRequested);
  os::SetNotAFileReporter(TraceNotAFile);
  os::SetUnreadableReporter(TraceUnreadable);
  wnd::SetDisplayLostCallback(OnDisplayLost);

  Game& game = GetGame();
  game.SetVersion(kProgramVersion);
  game.SetRole(kRoleOther);

  // Every parser gets the same, unchanged command line; each looks for its own switches.
  const char* line = commandLine.c_str();
  Config& config = GetConfig();
  config.ParseCommandLine(line);
  // Nothing is written for a folder that is not an installation.
  const std::string missing = MissingInstallationPart();
  if (!missing.empty()) {
    std::fprintf(stderr, "vortrek: %s is not an installation of the game: %s are missing\n",
                 os::CurrentDirectory().c_str(), missing.c_str());
    return 1;
  }
  if (!config.Load()) return 1;
  // One copy at a time, decided before the trace log opens (and truncates) trace.txt.
  if (GetOSMan().AcquireInstanceLock() != 0) return 1;
  GetTraceLog().ParseCommandLine(line);
  GetOptions().ParseCommandLine(line);
  GetPlayerFile().ParseCommandLine(line);
  DedicatedServerWindow::ParseCommandLine(line);
  GetNetComm().ParseCommandLine(line);
  // Said, then ignored: a launcher's extra argument does not stop the game.
  for (const std::string& a : UnknownArguments(commandLine)) {
    std::fprintf(stderr, "vortrek: the argument \"%s\" was not understood and is ignored\n", a.c_str());
  }
  SetGraphicsBackEnd(GetNetComm().IsDedicatedServer());
  SetAudioBackEnd(GetNetComm().IsDedicatedServer());
  return 0;
}

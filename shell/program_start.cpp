#include "shell/program_start.h"

#include <csignal>
#include <cstdio>

#include "engine/gfx/device/graphics_device.h"
#include "frontend/toolkit/options.h"
#include "net/dedicated/dedicated_server_window.h"
#include "net/netcomm.h"
#include "platform/audio/audio_layer.h"
#include "platform/gpu/gpu.h"
#include "platform/os/os_path.h"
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

namespace {

void TraceNotAFile(const char* diskPath) { TRACE(1, "%s: not a file", diskPath); }

}  // namespace

int PrepareProgram(const std::string& commandLine) {
  // A write past the file-size limit fails with EFBIG and is handled where it happens
  // (Config.ini, screenshots) instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  // Long walks, copies and loads before the frame loop stop at a quit request, and every
  // refused special file leaves a trace line with its name.
  os::SetStopCheck(IsQuitRequested);
  os::SetNotAFileReporter(TraceNotAFile);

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
  SetGraphicsBackEnd(GetNetComm().IsDedicatedServer());
  SetAudioBackEnd(GetNetComm().IsDedicatedServer());
  return 0;
}

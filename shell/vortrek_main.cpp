// The game's entry point: the command line to every parser, then the Game lifecycle.
#include <string>

#include "engine/gfx/device/graphics_device.h"
#include "frontend/toolkit/options.h"
#include "net/netcomm.h"
#include "platform/gpu/gpu.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/quit_request.h"
#include "shell/trace_log.h"

namespace {

constexpr float kProgramVersion = 1.006f;

// The graphics back end the engine starts on: OpenGL for a player's game. A dedicated
// server shows nothing and keeps the recording back end, without its call log.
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

}  // namespace

int main(int argc, char** argv) {
  // First of all, so that a signal during a slow start still ends the game through Exit.
  InstallQuitSignalHandlers();

  Game& game = GetGame();
  game.SetVersion(kProgramVersion);
  game.SetRole(kRoleOther);

  // Every parser gets the same, unchanged command line; each looks for its own switches.
  const std::string commandLine = JoinCommandLine(argc, argv);
  const char* line = commandLine.c_str();
  Config& config = GetConfig();
  config.ParseCommandLine(line);
  config.Load();
  GetTraceLog().ParseCommandLine(line);
  GetOptions().ParseCommandLine(line);
  GetPlayerFile().ParseCommandLine(line);
  GetNetComm().ParseCommandLine(line);
  SetGraphicsBackEnd(GetNetComm().IsDedicatedServer());

  RunGamePhases(game);
  return 0;
}

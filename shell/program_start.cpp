#include "shell/program_start.h"

#include "engine/gfx/device/graphics_device.h"
#include "frontend/toolkit/options.h"
#include "net/netcomm.h"
#include "platform/gpu/gpu.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "shell/game.h"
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

void PrepareProgram(const std::string& commandLine) {
  Game& game = GetGame();
  game.SetVersion(kProgramVersion);
  game.SetRole(kRoleOther);

  // Every parser gets the same, unchanged command line; each looks for its own switches.
  const char* line = commandLine.c_str();
  Config& config = GetConfig();
  config.ParseCommandLine(line);
  config.Load();
  GetTraceLog().ParseCommandLine(line);
  GetOptions().ParseCommandLine(line);
  GetPlayerFile().ParseCommandLine(line);
  GetNetComm().ParseCommandLine(line);
  SetGraphicsBackEnd(GetNetComm().IsDedicatedServer());
}

// VidMan, least form: the lifecycle's calls, with no device behind them yet.
#include "shell/vidman.h"

#include <chrono>
#include <thread>

#include "net/netcomm.h"
#include "platform/window/window.h"
#include "shell/config.h"
#include "shell/osman.h"
#include "shell/trace_log.h"

VidMan& GetVidMan() {
  static VidMan vid;
  return vid;
}

namespace {
// The window size when the configured mode is unknown (no display, no such mode).
constexpr int kDefaultModeWidth = 800;
constexpr int kDefaultModeHeight = 600;
}  // namespace

int VidMan::Enter() {
  TRACE(2, "Entered VidMan::Enter()");
  int width = kDefaultModeWidth, height = kDefaultModeHeight;
  const bool dedicated = GetNetComm().IsDedicatedServer();
  if (!dedicated && wnd::InitVideo() && !wnd::GetDisplayModeSize(GetConfig().GetVideoMode(), &width, &height)) {
    width = kDefaultModeWidth;
    height = kDefaultModeHeight;
  }
  if (GetOSMan().CreateWindows(width, height) != 0) {
    TRACE(1, "Could not create the game windows");
    return 1;
  }
  return 0;
}

int VidMan::SelectDriver(int /*n*/) { return 0; }
int VidMan::Setup() { return 0; }
int VidMan::Init() { return 0; }
void VidMan::Restart() {}

void VidMan::Update() {
  // Without a device to present (and wait for), a frame would take no time at all; keep
  // the loop near 60 frames a second instead of spinning a core.
  std::this_thread::sleep_for(std::chrono::milliseconds(16));
}

void VidMan::Post() {}
void VidMan::Exit() {
  TRACE(2, "Entered VidMan::Exit()");
  OSMan& os = GetOSMan();
  os.PumpMessages();
  os.DestroyWindows();
  os.PumpMessages();
}
void VidMan::BeginScene() {}
void VidMan::EndScene() {}
void VidMan::StopLoadingTimer() {}
void VidMan::DrawLoadingScreen(int /*first*/, double /*value*/) {}

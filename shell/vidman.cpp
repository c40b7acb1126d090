// VidMan, least form: the lifecycle's calls, with no device behind them yet.
#include "shell/vidman.h"

#include <chrono>
#include <thread>

VidMan& GetVidMan() {
  static VidMan vid;
  return vid;
}

int VidMan::Enter() { return 0; }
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
void VidMan::Exit() {}
void VidMan::BeginScene() {}
void VidMan::EndScene() {}
void VidMan::StopLoadingTimer() {}
void VidMan::DrawLoadingScreen(int /*first*/, double /*value*/) {}

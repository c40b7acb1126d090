// One front-end pass of the demo's MAIN MENU on the OpenGL back end at 800 x 600 (Mesa
// llvmpipe under the offscreen driver): the screen manager's update and draw, without the
// present, timed between two waits for the device (median of 121 passes; target: at most
// 5 ms). The processor time per pass (all threads, the rasteriser's included) is printed
// beside it, as a check when the machine is busy; compare with bench_race_frame_gl.cpp's
// race frame.
// Taken in a child process (the game's globals exist once per process) on the race harness's
// window, in a frame callback on the game's thread, which owns the GL context. The window
// takes the configured mode, so the child runs on a linked copy of the demo installation
// whose Config.ini asks for the 800 x 600 mode.
// BM_MainMenuStillGl: the same page left alone for two seconds of whole passes as the game
// runs them (update, draw, paced present): the processor time of all threads per second of
// wall time, in per cent of one core (target: at most 10 %).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_child.h"
#include "bench/bench_process.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/view/view.h"
#include "engine/util/tests/temp_folder.h"
#include "frontend/screens/app_gizmo_factory.h"
#include "frontend/screens/run_front_end.h"
#include "platform/gpu/gl/gl_backend.h"
#include "tests/harness/ai_race.h"
#include "tests/harness/headless_front_end.h"
#include "tests/harness/main_menu_on_window.h"
#include "tests/harness/race_harness.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPasses = 121;
// Passes of the still page: two seconds at 60 Hz, after a few that let it settle.
constexpr int kStillPasses = 120;
constexpr int kSettlePasses = 4;
constexpr double kStillTargetPercent = 10.0;
// The demo's second display mode: 800 x 600.
constexpr const char* kVideoMode = "VIDEOMODE=1";

struct Figures {
  int ok = 0;
  double passMillis = 0.0;
  double cpuMillis = 0.0;
  double stillPercent = 0.0;
  int width = 0;
  int height = 0;
};

// The demo installation under `to`: its folders made anew, every file a link to the original
// except Config.ini, copied with the 800 x 600 mode.
bool LinkedInstallation(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  if (!HeadlessFrontEnd::LinkTree(from, to)) return false;
  std::error_code error;
  fs::remove(to / "Config.ini", error);
  std::ifstream in(from / "Config.ini", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string config = std::regex_replace(text.str(), std::regex("VIDEOMODE=[0-9]+"), kVideoMode);
  if (config.find(kVideoMode) == std::string::npos) return false;
  std::ofstream out(to / "Config.ini", std::ios::binary);
  out << config;
  return static_cast<bool>(out);
}

// `still`: whole passes of the page left alone, else timed update and draw passes.
Figures Measure(bool still) {
  Figures r;
  TempFolder installation;
  if (!LinkedInstallation(VORTREK_DEMO_DIR, installation.Path())) return r;
  harness::HarnessOptions options;
  options.commandLine = "trace=1";
  options.openGlWindow = true;
  options.installation = installation.Path();
  harness::RaceHarness h(options);
  if (!h.Start() || !h.BeginSession(harness::GreenRace(4))) return r;
  harness::OnMainMenu(h, installation.Path(), [&](AppGizmoFactory& manager) {
    GraphicsDevice& device = GraphicsDevice::Global();
    if (still) {
      int pass = 1;
      for (; pass <= kSettlePasses; ++pass) RunFrontEnd(pass, false);
      const double cpuStart = benchproc::ProcessCpuMillis();
      const auto start = Clock::now();
      for (int k = 0; k < kStillPasses; ++k, ++pass) RunFrontEnd(pass, false);
      const double wallMillis = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      r.stillPercent = 100.0 * (benchproc::ProcessCpuMillis() - cpuStart) / wallMillis;
      r.width = View::ScreenWidth();
      r.height = View::ScreenHeight();
      r.ok = 1;
      return;
    }
    std::vector<double> times;
    const double cpuStart = benchproc::ProcessCpuMillis();
    for (int k = 0; k < kPasses; ++k) {
      gpu::FinishGl(device.Device());
      const auto start = Clock::now();
      manager.Update();
      manager.Draw(false);
      gpu::FinishGl(device.Device());
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    r.cpuMillis = (benchproc::ProcessCpuMillis() - cpuStart) / kPasses;
    std::sort(times.begin(), times.end());
    r.passMillis = times[times.size() / 2];
    r.width = View::ScreenWidth();
    r.height = View::ScreenHeight();
    r.ok = 1;
  });
  h.EndSession();
  h.Finish();
  return r;
}

void BM_MainMenuPassGl(benchmark::State& state) {
  for (auto _ : state) {
    const Figures f = benchchild::InChild<Figures>([] { return Measure(false); });
    if (f.ok == 0) {
      state.SkipWithError("no OpenGL window, no MAIN MENU, or the harness did not start");
      return;
    }
    state.SetIterationTime(f.passMillis * 1e-3);
    state.counters["ms_pass"] = f.passMillis;
    state.counters["cpu_ms_pass"] = f.cpuMillis;
    state.counters["width"] = f.width;
    state.counters["height"] = f.height;
  }
}
BENCHMARK(BM_MainMenuPassGl)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MainMenuStillGl(benchmark::State& state) {
  for (auto _ : state) {
    const Figures f = benchchild::InChild<Figures>([] { return Measure(true); });
    if (f.ok == 0) {
      state.SkipWithError("no OpenGL window, no MAIN MENU, or the harness did not start");
      return;
    }
    state.SetIterationTime(f.stillPercent * 1e-2);
    state.counters["cpu_percent_of_core"] = f.stillPercent;
    state.counters["target_percent"] = kStillTargetPercent;
    state.counters["meets_target"] = f.stillPercent <= kStillTargetPercent ? 1 : 0;
  }
}
BENCHMARK(BM_MainMenuStillGl)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// A frame of the demo race drawn on the OpenGL back end at 640x480 (Mesa llvmpipe under the
// offscreen driver): the race harness with its window, ten computer cars and the pace car
// racing on the oval, every car in full detail, the effects with their live particles, the
// HUD and the icon strip. Timed between two waits for the device: the game's own drawing
// of one frame (Render::Update, then OnScreen::Update), against the reference of
// bench_reference_draw.h drawing every triangle that frame drew into the back buffer (the
// track's and the cars' meshes, the particles' vertices, the HUD's and the strip's 2D
// quads; taken from the device's draw capture over one frame) with one state set-up and
// one draw per texture. The figure to watch is the ratio of the two medians (target: at
// most 1.5); the processor time per frame of each (all threads, the rasteriser's included)
// is printed beside it, as a check when the machine is busy.
// Taken in a child process (the game's globals exist once per process); the timing runs
// in a frame callback, on the game's thread, which owns the GL context.
// The benchmark program makes the driver rasterise on the calling thread (bench_main.cpp),
// which puts the same rasterising time into both frames and flatters the ratio; a player's
// game runs the driver's own raster threads. BM_RaceFrameGl measures the frame both ways,
// each in a child of its own that starts the driver afresh: `ratio` is the one with the
// driver's raster threads (judged against the target), `ratio_calling_thread` the other,
// and `raster_threads` says how many raster threads the driver ran.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_child.h"
#include "bench/bench_process.h"
#include "bench/bench_reference_draw.h"
#include "engine/gfx/device/graphics_device.h"
#include "platform/gpu/gl/gl_backend.h"
#include "player/plrfile.h"
#include "presentation/camera_manager.h"
#include "presentation/onscreen.h"
#include "presentation/render.h"
#include "shell/vidman.h"
#include "tests/harness/ai_race.h"
#include "tests/harness/race_harness.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
  int ok = 0;
  double engineMillis = 0.0;
  double referenceMillis = 0.0;
  int referenceDraws = 0;
  int referenceTriangles = 0;
  int referenceScreenTriangles = 0;
  double engineCpuMillis = 0.0;
  double referenceCpuMillis = 0.0;
  int rasterThreads = 0;
};

// The target of the ratio with the driver's raster threads.
constexpr double kRatioTarget = 1.5;

// The driver's raster threads running in this process (its threads are named "llvmpipe-N").
int RasterThreads() {
  int count = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("llvmpipe-", 0) == 0) ++count;
  }
  return count;
}

template <typename Draw>
double MedianMillis(GraphicsDevice& device, int runs, Draw draw) {
  std::vector<double> times;
  for (int k = 0; k < runs; ++k) {
    gpu::FinishGl(device.Device());
    const auto start = Clock::now();
    draw();
    gpu::FinishGl(device.Device());
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// `rasterThreads`: the driver's own raster threads as a player's game runs them, else none
// (rasterising on the calling thread). Called in a child before it starts the driver.
Figures Measure(bool rasterThreads) {
  Figures r;
  // The driver reads the setting when its display starts: the child starts its own (the one
  // the benchmark program started is shared with every child and rasterises on the caller).
  if (rasterThreads) {
    unsetenv("LP_NUM_THREADS");
  } else {
    setenv("LP_NUM_THREADS", "0", 1);
  }
  SDL_GL_UnloadLibrary();
  if (SDL_GL_LoadLibrary(nullptr) != 0) return r;
  harness::HarnessOptions options;
  options.commandLine = "trace=1";
  options.seed = 5;
  options.openGlWindow = true;
  harness::RaceHarness h(options);
  harness::SessionPlan plan = harness::GreenRace(10);
  plan.beforeInit = [base = plan.beforeInit] {
    // The HUD's pages exist in game mode 3 (the session takes the mode's settings), and
    // the icon strip shows the race's status.
    PlayerFile& p = GetPlayerFile();
    p.game.settingsType.Set(3);
    if (base) base();
    p.game.showRaceStatusTabs.Set(1);
  };
  if (!h.Start() || !h.BeginSession(plan)) return r;
  harness::StartRaceWithoutRaceControl();
  // Ten cars and the pace car: every one in full detail.
  GetPlayerFile().graphics.maxVisibleVehicles.Set(11);
  h.RunSeconds(4.0);
  constexpr int kRuns = 21;
  h.RunFrames(1, [&](harness::RaceHarness&) {
    GraphicsDevice& device = GraphicsDevice::Global();
    View* view = GetCameraManager().GetMainView();
    Scene* scene = GetVidMan().GetTrackScene();
    if (!gpu::IsGlDevice(device.Device()) || view == nullptr || scene == nullptr) return harness::RaceHarness::kGoOn;
    auto frame = [] {
      GetRender().Update();
      GetOnScreen().Update();
      GetOnScreen().EndFrame();
    };
    double cpuStart = benchproc::ProcessCpuMillis();
    r.engineMillis = MedianMillis(device, kRuns, frame);
    r.engineCpuMillis = (benchproc::ProcessCpuMillis() - cpuStart) / kRuns;
    // One more frame, its draws copied out: the reference draws the same triangles.
    std::vector<gpu::GlDrawCapture> draws;
    gpu::SetGlDrawCapture(device.Device(), &draws);
    frame();
    gpu::SetGlDrawCapture(device.Device(), nullptr);
    benchref::CapturedReferenceDraw reference(device);
    if (!reference.Build(draws)) return harness::RaceHarness::kGoOn;
    const bool fog = RenderListsOf(*scene).fogOn;
    cpuStart = benchproc::ProcessCpuMillis();
    r.referenceMillis = MedianMillis(device, kRuns, [&] { reference.Draw(fog); });
    r.referenceCpuMillis = (benchproc::ProcessCpuMillis() - cpuStart) / kRuns;
    r.referenceDraws = static_cast<int>(reference.batches.size());
    r.referenceTriangles = static_cast<int>(reference.triangles);
    r.referenceScreenTriangles = static_cast<int>(reference.screenTriangles);
    r.rasterThreads = RasterThreads();
    r.ok = 1;
    return harness::RaceHarness::kGoOn;
  });
  return r;
}

double Ratio(const Figures& f) { return f.referenceMillis > 0.0 ? f.engineMillis / f.referenceMillis : 0.0; }

void BM_RaceFrameGl(benchmark::State& state) {
  for (auto _ : state) {
    const Figures f = benchchild::InChild<Figures>([] { return Measure(true); });
    const Figures one = benchchild::InChild<Figures>([] { return Measure(false); });
    if (f.ok == 0 || one.ok == 0) {
      state.SkipWithError("no OpenGL window or the harness did not start");
      return;
    }
    state.SetIterationTime(f.engineMillis * 1e-3);
    state.counters["ms_frame"] = f.engineMillis;
    state.counters["ms_reference"] = f.referenceMillis;
    state.counters["ratio"] = Ratio(f);
    state.counters["ratio_target"] = kRatioTarget;
    state.counters["meets_target"] = Ratio(f) <= kRatioTarget ? 1 : 0;
    state.counters["raster_threads"] = f.rasterThreads;
    state.counters["cpu_ms_frame"] = f.engineCpuMillis;
    state.counters["cpu_ms_reference"] = f.referenceCpuMillis;
    state.counters["ms_frame_calling_thread"] = one.engineMillis;
    state.counters["ms_reference_calling_thread"] = one.referenceMillis;
    state.counters["ratio_calling_thread"] = Ratio(one);
    state.counters["reference_draws"] = f.referenceDraws;
    state.counters["triangles_3d"] = f.referenceTriangles;
    state.counters["triangles_2d"] = f.referenceScreenTriangles;
  }
}
BENCHMARK(BM_RaceFrameGl)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The benchmarks' entry: runs the selected benchmarks, then releases the engine set-up still
// live (scene, device, engine) before returning, so that the process ends with nothing of
// the engine left to static destruction.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/bench_engine.h"
#include "platform/window/window.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The OpenGL driver stays loaded until the process ends, whatever the set-ups start and
  // stop: Mesa keeps some memory for its whole life, and once its libraries were unloaded
  // the leak checker of the sanitizer build could no longer tell that memory was theirs.
  // Benchmarks that race a whole game run it in a forked child (bench_child.h). A child
  // inherits the software OpenGL driver's state but not its worker threads, so once a
  // benchmark of this process had drawn with OpenGL, a child that opened its own window
  // waited on those threads for ever. The driver here rasterises on the calling thread and
  // keeps no shader-cache thread (unless the environment says otherwise), so nothing a
  // child inherits waits on a thread it lacks.
  setenv("LP_NUM_THREADS", "0", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  wnd::ConfigureSdlHints();
  const bool video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (video) SDL_GL_LoadLibrary(nullptr);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  benchengine::Release();
  return 0;
}

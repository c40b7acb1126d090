// The benchmarks' entry: runs the selected benchmarks, then releases the engine set-up still
// live (scene, device, engine) before returning, so that the process ends with nothing of
// the engine left to static destruction.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "bench/bench_engine.h"
#include "platform/window/window.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The OpenGL driver stays loaded until the process ends, whatever the set-ups start and
  // stop: Mesa keeps some memory for its whole life, and once its libraries were unloaded
  // the leak checker of the sanitizer build could no longer tell that memory was theirs.
  wnd::ConfigureSdlHints();
  const bool video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (video) SDL_GL_LoadLibrary(nullptr);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  benchengine::Release();
  return 0;
}

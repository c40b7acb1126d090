// The engine core's timers: the timer table's start-up and the numbered profilers in it.
#include "engine/core/engine_core.h"

#include "engine/timer/engine_timer.h"

namespace {

// Entries Init starts: every one up to the last profiler.
constexpr int kInitialisedTimers = kFirstProfilerTimer + kProfilerTimerCount;

int g_profilerCount = 0;

EngineTimer* Profiler(int n) {
  if (n < 0 || n >= g_profilerCount) return nullptr;
  return &EngineTimerAt(kFirstProfilerTimer + n);
}

}  // namespace

void EngineCore::InitTimers() {
  g_profilerCount = kProfilerTimerCount;
  for (int i = 0; i < kInitialisedTimers; ++i) EngineTimerAt(i).Init(0);
}

int EngineCore::ProfilerCount() { return g_profilerCount; }

void EngineCore::StartProfiler(int n) {
  if (EngineTimer* t = Profiler(n)) t->Reset(true);
}

double EngineCore::ProfilerLap(int n) {
  EngineTimer* t = Profiler(n);
  return t ? t->Lap() : 0.0;
}

double EngineCore::ProfilerTotal(int n) {
  EngineTimer* t = Profiler(n);
  return t ? t->SinceStart() : 0.0;
}

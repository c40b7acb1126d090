// The engine-wide scene loading progress.
#include "engine/gfx/scene/scene_progress.h"

#include <algorithm>

namespace {

std::atomic<SceneProgressCallback> g_callback{nullptr};
std::atomic<int> g_phase{0};
std::atomic<int> g_parseCounter{0};
std::atomic<int> g_parseTotal{0};
std::atomic<int> g_buildCounter{0};
std::atomic<int> g_buildTotal{0};

// The share of a phase done, 0..1, or a negative value when the phase has nothing to
// count.
float Done(int counter, int total) {
  // A total of 0 would divide by zero, so callers get -1 and report nothing.
  if (total <= 0) return -1.0f;
  // Counters run down from the total: 30 left of 40 gives 1 - 0.75 = 0.25. The clamp covers a
  // counter that drops below 0 or is read together with a total from another moment.
  const float done = 1.0f - static_cast<float>(counter) / static_cast<float>(total);
  return std::clamp(done, 0.0f, 1.0f);
}

}  // namespace

void SceneProgress::SetCallback(SceneProgressCallback callback) { g_callback = callback; }
SceneProgressCallback SceneProgress::Callback() { return g_callback; }

// The callback stays registered.
void SceneProgress::Reset() {
  g_phase = 0;
  g_parseCounter = 0;
  g_parseTotal = 0;
  g_buildCounter = 0;
  g_buildTotal = 0;
}

void SceneProgress::EnterPhase(int phase) { g_phase = phase; }
int SceneProgress::Phase() { return g_phase; }

void SceneProgress::SetParse(int counter, int total) {
  g_parseCounter = counter;
  g_parseTotal = total;
}

void SceneProgress::SetBuild(int counter, int total) {
  g_buildCounter = counter;
  g_buildTotal = total;
}

int SceneProgress::ParseCounter() { return g_parseCounter; }
int SceneProgress::BuildCounter() { return g_buildCounter; }
int SceneProgress::BuildTotal() { return g_buildTotal; }

void SceneProgress::ParseStep() {
  --g_parseCounter;
  Report();
}

void SceneProgress::BuildStep() {
  --g_buildCounter;
  Report();
}

void SceneProgress::Report() {
  // Callback and phase are copied once, so a change from another thread cannot come between the
  // tests and the call.
  const SceneProgressCallback callback = g_callback;
  const int phase = g_phase;
  if (callback == nullptr || phase > kPhaseDone || phase < kPhaseParse) return;
  if (phase == kPhaseDone) {
    callback(kCodeProgress, 100.0f);
    return;
  }
  float percent;
  if (phase == kPhaseParse) {
    const float done = Done(g_parseCounter, g_parseTotal);
    if (done < 0.0f) return;
    // A quarter of the parse done gives 0.25 * 20 = 5 %.
    percent = done * kParseShare;
  } else {
    const float done = Done(g_buildCounter, g_buildTotal);
    if (done < 0.0f) return;
    // A quarter of the build done gives 0.25 * 80 + 20 = 40 %.
    percent = done * kBuildShare + kParseShare;
  }
  // Only the parse phase can fall below the limit, as the build phase starts at 20 %.
  if (percent >= kLeastReported) callback(kCodeProgress, percent);
}

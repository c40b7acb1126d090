// Loading progress of the scene being loaded, for the loading screen: a phase, a parse
// counter and a build counter with their totals, and the callback that receives a code
// and a percentage. Engine-wide; the counters are atomic so that a painter on another
// thread may read them while the main thread loads.
#pragma once

#include <atomic>

// code 16 once the meshes are counted, 0 with a percentage while loading.
using SceneProgressCallback = void (*)(int code, float percent);

class SceneProgress {
 public:
  static constexpr int kCodeCounted = 16;
  static constexpr int kCodeProgress = 0;
  static constexpr int kPhaseParse = 1;
  static constexpr int kPhaseBuild = 2;
  static constexpr int kPhaseDone = 3;
  static constexpr float kParseShare = 20.0f;  // percent of the bar the parse fills
  static constexpr float kBuildShare = 80.0f;
  // Calls below this percentage are left out in the parse and build phases.
  static constexpr float kLeastReported = 0.25f;

  static void SetCallback(SceneProgressCallback callback);
  static SceneProgressCallback Callback();

  // Phase, counters and totals back to 0.
  static void Reset();
  static void EnterPhase(int phase);
  static int Phase();

  static void SetParse(int counter, int total);
  static void SetBuild(int counter, int total);
  static int ParseCounter();
  static int BuildCounter();
  static int BuildTotal();

  // One INSTANCE block started / one step of the build done: the counter drops by one and
  // the progress is reported.
  static void ParseStep();
  static void BuildStep();

  // Calls the callback for the current phase: nothing without a callback or from phase 4
  // on; phase 1 maps the parse counter onto 0..20 %, phase 2 the build counter onto
  // 20..100 % (each held to its range, and nothing while its total is 0), phase 3 gives
  // 100 %.
  static void Report();
};

// The in-race display's frame: OnScreen::Update with the icon strip (five lines shown),
// name tags over ten cars and the network icon, on a context that hands it the race state
// and counts its draws. Target: at most 0.1 ms per frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "presentation/onscreen.h"
#include "presentation/onscreen_context.h"

namespace {

// Times the in-race display against a context that answers with fixed race values and turns the
// draw calls into a count. The benchmark gives the context to the display, restarts it, then
// repeats Update and EndFrame. Time passes only when the loop advances the context's frame number
// and clock after each frame, and the few answers that vary are worked out from those two.
struct BenchContext : OnScreenContext {
  std::vector<TagCar> cars;
  double clock = 0.0;
  long draws = 0;
  int frame = 0;

  BenchContext() {
    for (int i = 0; i < 10; ++i) {
      TagCar car;
      car.slot = i;
      car.present = true;
      car.projected = true;
      // Car 0 is 10 away at x 100 and car 9 is 73 away at x 640, so the ten tags lie in a row 60
      // pixels apart, inside the 1280-pixel width.
      car.distance = 10.0f + 7.0f * static_cast<float>(i);
      car.screenX = 100.0f + 60.0f * static_cast<float>(i);
      car.screenY = 400.0f;
      car.number = std::to_string(10 + i);
      car.name = "Driver " + std::to_string(i);
      car.lapsCompleted = 3;
      car.place = i + 1;
      car.networked = true;
      car.roundTripSeconds = 0.05f;
      car.speed = 60.0f;
      cars.push_back(car);
    }
  }
  bool IsDedicatedServer() override { return false; }
  int ScreenWidth() override { return 1280; }
  int ScreenHeight() override { return 1024; }
  float FrameTime() override { return 1.0f / 60.0f; }
  double SessionClock() override { return clock; }
  int SessionType() override { return 7; }
  int SessionPhase() override { return 5; }
  bool IsPaused() override { return false; }
  bool IsReplayPlayback() override { return false; }
  bool HasPlayerCar() override { return true; }
  bool KeyboardBusy() override { return false; }
  bool KeyPressed(int) override { return false; }
  // True on frame 0 alone, so the display sees one press and then a release, not a key held down.
  bool NameTagControlPressed() override { return frame == 0; }
  bool ShowStatusTabs() override { return true; }
  void SetShowStatusTabs(bool) override {}
  bool StripInputs(IconStripInputs* out) override {
    out->sessionPhase = 5;
    // Integer division makes blocks of 90 frames: 0 to 89 report a penalty, 90 to 179 do not, and
    // 180 starts again.
    out->penaltyPending = (frame / 90) % 2 == 0;  // lines come and go
    out->firstPenaltyKind = 2;
    out->fuel = 3.0f;
    out->fuelLapFactor = 0.3f;
    return true;
  }
  void ViewedCarValues(DisplayCarValues*) override {}
  bool FollowTarget(float* x, float* y) override {
    *x = 640.0f;
    *y = 500.0f;
    return true;
  }
  bool TracksideCamera() override { return true; }
  bool AllCarsFinished() override { return false; }
  bool HudPageCurrent() override { return false; }
  // Copies into the caller's vector, so whatever the display does with its list leaves these ten
  // cars unchanged for the next frame.
  void TagCars(std::vector<TagCar>* out) override { out->assign(cars.begin(), cars.end()); }
  float TopMargin() override { return 40.0f; }
  DisplayNetState NetState() override {
    DisplayNetState net;
    net.networkGame = true;
    net.mode = 3;
    net.waitingTime = 2.0f;
    return net;
  }
  void ResetFader() override {}
  void UpdateFader() override {}
  void ShowPitPrompt() override {}
  void DrawMessageLines() override {}
  void AddMessage(const char*) override {}
  void ClearMessages() override {}
  void RaceOverlayStep() override {}
  void DrawIcon(int, float, float, float, float, uint32_t) override { ++draws; }
  void DrawLine(float, float, float, float, uint32_t) override { ++draws; }
  // Needs no font: the width is 9 pixels a character and the float argument is ignored, so "Driver
  // 3" with its 8 characters measures 72 by 14.
  void MeasureTagText(const char* text, float, int* w, int* h) override {
    *w = static_cast<int>(std::char_traits<char>::length(text)) * 9;
    *h = 14;
  }
  void DrawTagText(const char*, float, float, float) override { ++draws; }
};

void BM_OnScreenUpdate(benchmark::State& state) {
  // Declared before the display that is given its address, so it is destroyed after the display.
  BenchContext ctx;
  OnScreen display;
  display.SetContext(&ctx);
  display.Restart();
  for (auto _ : state) {
    display.Update();
    display.EndFrame();
    ++ctx.frame;
    ctx.clock += 1.0 / 60.0;
  }
  benchmark::DoNotOptimize(ctx.draws);
}
BENCHMARK(BM_OnScreenUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

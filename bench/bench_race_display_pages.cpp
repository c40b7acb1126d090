// The race display's per-frame pages on contexts that hand them the race state and count
// their draws: CockpitInstruments::Update (five gauges, the read-out, the LCD, twelve
// lights; target at most 0.2 ms with at most seven render-target passes), the Current
// Positions page's step over a field of 30 (at most 0.05 ms) and HudPages::Update with the
// driving HUD's five gauges and both blocks (at most 0.15 ms).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "presentation/cockpit.h"
#include "presentation/cockpit_context.h"
#include "presentation/hud_context.h"
#include "presentation/hud_pages.h"
#include "presentation/info_page_context.h"
#include "presentation/info_pages.h"

namespace {

// ---------------------------------------------------------------- the cockpit

struct BenchCockpit : CockpitContext {
  // Handed out by copy in CarState; the benchmark loop writes its clock and rpm between frames, so
  // each Update sees a moving car.
  CockpitCarState car;
  DisplayCarValues values;
  // BeginTarget raises passes and the drawing calls raise draws, while lights doubles as the next
  // handle FindLight gives out. None is reset after Load, so a pass opened there would count in
  // the per-frame figure too.
  long passes = 0, draws = 0, lights = 0;

  // Both halves of the state are marked present and describe one car in mid-race: fourth, twelve
  // of a hundred laps done, with a neighbour ahead and behind so that neither name nor gap is
  // empty.
  BenchCockpit() {
    car.present = true;
    car.revLimit = 9000.0f;
    car.fuel = 40.0f;
    car.gauges.engineSpeed = 800.0f;
    car.gauges.waterKelvin = 360.0f;
    car.gauges.oilKelvin = 380.0f;
    car.gauges.oilKpa = 400.0f;
    car.gauges.fuelKpa = 50.0f;
    car.speed = 70.0f;
    values.present = true;
    values.sessionType = 7;
    values.sessionPhase = 5;
    values.raceLength = 100;
    values.lapsCompleted = 12;
    values.place = 4;
    values.gear = 4;
    values.carAhead = "Ann Lee";
    values.gapAheadSeconds = 0.75f;
    values.carBehind = "Bo Kay";
    values.gapBehindSeconds = 1.25f;
    values.bestLap = 30.5f;
    values.bestHolder = "Cy Dee";
    values.timingState = 2;
    // With the lap started at 380 the car is 20 seconds into it. The loop advances only now, so
    // that difference grows by a sixtieth of a second each frame.
    values.now = 400.0;
    values.lapStart = 380.0f;
  }
  bool SceneLoaded() override { return true; }
  // The handle is the name's position in the list, compared exactly and with case: "READOUT.BMP"
  // gives 5, and a name outside the list gives -1.
  int FindSceneTexture(const char* name) override {
    static const char* const kNames[] = {"TACH_COCKPIT.TGA", "WATERTEMP_COCKPIT.TGA", "OILTEMP_COCKPIT.TGA",
                                         "OILPRESS_COCKPIT.TGA", "FUEL_COCKPIT.TGA", "READOUT.BMP",
                                         "LCD00.BMP", "LCD01.BMP"};
    // The bound must equal the number of names in the list; a larger one would read past its end.
    for (int i = 0; i < 8; ++i) {
      if (std::string(kNames[i]) == name) return i;
    }
    return -1;
  }
  // Returns the count before raising it, so the first call gives 0 and the next 1. Asking twice
  // for the same name gives two different handles.
  int FindLight(const char*) override { return static_cast<int>(lights++); }
  // Needles get 100 and render targets 200 plus the face, which keeps both apart from the scene
  // textures' handles 0 to 7.
  int LoadNeedle(const char*) override { return 100; }
  bool LoadFont(const char*) override { return true; }
  int CreateRenderTarget(int face) override { return 200 + face; }
  void TextureSize(int, int* w, int* h) override { *w = *h = 128; }
  void ReleaseResources() override {}
  void CarState(CockpitCarState* out) override { *out = car; }
  void ViewedCarValues(DisplayCarValues* out) override { *out = values; }
  std::string Translate(const char* key) override { return key; }
  void SetLight(int, bool) override { ++draws; }
  void SetInstanceFrame(int, int) override {}
  // Returning true tells the caller that the target is open, so the drawing inside the pass is
  // measured as well.
  bool BeginTarget(int) override {
    ++passes;
    return true;
  }
  void EndTarget() override {}
  void ClearTarget() override {}
  void DrawPicture(int, float, float, float, float) override { ++draws; }
  void DrawNeedle(int, const float[4][2]) override { ++draws; }
  void DrawText(const char*, const char*, float, float, uint32_t, int) override { ++draws; }
};

// A plain function, because its address is what SetLcdPageSource receives; it holds the LCD on
// page 0 for the whole run.
int LcdPageZero() { return 0; }

// The context and the page source are set before Load, and loading and releasing stay outside the
// timed loop. The context is declared first so that it outlives the instruments that point to it.
void BM_CockpitInstrumentsUpdate(benchmark::State& state) {
  BenchCockpit ctx;
  CockpitInstruments instruments;
  instruments.SetContext(&ctx);
  instruments.SetLcdPageSource(&LcdPageZero);
  instruments.Load();
  int frame = 0;
  for (auto _ : state) {
    ctx.car.clock += 1.0 / 60.0;
    // Runs from 7000 up to 8990 in steps of 10 and drops back to 7000 on frame 200, so the reading
    // changes every frame yet stays under the limit of 9000.
    ctx.car.rpm = 7000.0f + static_cast<float>(frame % 200) * 10.0f;
    ctx.values.now += 1.0 / 60.0;
    instruments.Update();
    ++frame;
  }
  instruments.Release();
  // Both counts become doubles so that a fraction survives: 7 passes over 2 frames read 3.5. The
  // lower bound of 1 avoids a division by zero when no frame ran.
  state.counters["passes/frame"] = static_cast<double>(ctx.passes) / static_cast<double>(std::max(frame, 1));
}
BENCHMARK(BM_CockpitInstrumentsUpdate);

// ---------------------------------------------------------------- Current Positions

struct BenchInfo : InfoPageContext {
  // Filled once by the constructor and not changed afterwards, so each step sees the same field.
  std::vector<InfoCar> cars;
  DisplayCarValues values;
  long draws = 0;

  BenchInfo() {
    for (int i = 0; i < 30; ++i) {
      InfoCar car;
      car.slot = i;
      // Slot i holds place i + 1, the relation PlaceTableSlot turns round. An equal previous place
      // means that no car has gained or lost a position.
      car.place = car.previousPlace = i + 1;
      car.number = std::to_string(10 + i);
      car.name = "Driver " + std::to_string(i);
      cars.push_back(car);
    }
    values.sessionPhase = 5;
  }
  int ScreenWidth() override { return 1280; }
  int ScreenHeight() override { return 1024; }
  float FaderValue() override { return 0.0f; }
  bool NetworkGame() override { return false; }
  std::string Translate(const char* key) override { return key; }
  void ViewedCarValues(DisplayCarValues* out) override { *out = values; }
  void ViewedMotion(float* s, float* r, float* l) override { *s = *r = *l = 0.0f; }
  // Slot 19 is place 20 of 30, so the viewed car has cars on both sides of it in the order.
  int ViewedSlot() override { return 19; }
  bool ViewedCarDrivenHere() override { return true; }
  void ViewedTyres(InfoTyre out[4]) override {
    for (int i = 0; i < 4; ++i) out[i] = InfoTyre();
  }
  // Copies all thirty cars at each call, strings included, and that cost falls within the measured
  // step when the page asks for the field.
  void FieldCars(std::vector<InfoCar>* out) override { out->assign(cars.begin(), cars.end()); }
  // Places start at 1 and slots at 0: place 1 gives slot 0 and place 30 slot 29. The argument is
  // not checked against the field.
  int PlaceTableSlot(int place) override { return place - 1; }
  bool FidelitySwitch() override { return false; }
  bool PitControlPressed(PitMenuControl) override { return false; }
  int PitChoiceCount(int) override { return 0; }
  void PitNextChoice(int) override {}
  void PitPreviousChoice(int) override {}
  void RefreshPitMenu() override {}
  std::string PitLabel(int) override { return ""; }
  std::string PitValueText(int) override { return ""; }
  int CreateWindow(ScreenItem&, int) override { return 0; }
  void ReleaseWindow(ScreenItem&) override {}
  // A fixed window as wide as ScreenWidth reports, 240 high, with its top at 120.
  void WindowRect(ScreenItem&, float* x, float* y, float* w, float* h) override {
    *x = 0.0f;
    *y = 120.0f;
    *w = 1280.0f;
    *h = 240.0f;
  }
  void DrawWindow(ScreenItem&, float) override { ++draws; }
  void RowText(ScreenItem&, int, const char*, float, int, uint32_t) override { ++draws; }
  void Text(ScreenItem&, const char*, float, float, uint32_t) override { ++draws; }
  void Bar(float, float, float, float, uint32_t) override { ++draws; }
  void Picture(const char*, float, float, float, float) override { ++draws; }
  void Line(float, float, float, float, uint32_t) override { ++draws; }
};

void BM_PositionsPageStep(benchmark::State& state) {
  BenchInfo ctx;
  PositionsPage page(ctx);
  page.Load();
  // One iteration is one step on unchanged state; Load has already run and is not timed.
  for (auto _ : state) page.Step();
  benchmark::DoNotOptimize(ctx.draws);
  page.Release();
}
BENCHMARK(BM_PositionsPageStep);

// ---------------------------------------------------------------- the driving HUD

struct BenchHud : HudContext {
  DisplayCarValues values;
  double clock = 0.0;
  long draws = 0;

  BenchHud() {
    values.present = true;
    values.sessionType = 7;
    values.sessionPhase = 5;
    values.raceLength = 100;
    values.lapsCompleted = 12;
    values.place = 4;
    values.gear = 4;
    values.fuelLitres = 40.0f;
    values.fuelLapFactor = 0.3f;
  }
  int ScreenWidth() override { return 1280; }
  int ScreenHeight() override { return 1024; }
  float FrameTime() override { return 1.0f / 60.0f; }
  double SessionClock() override { return clock; }
  // Must agree with values.sessionType, since the HUD can learn the session type by either way.
  int SessionType() override { return 7; }
  int GameMode() override { return 3; }
  bool BroadcastOverlay() override { return true; }
  bool HudOn() override { return true; }
  void SetHudOn(bool) override {}
  bool AttractReplayRunning() override { return false; }
  bool NetworkGame() override { return false; }
  float FaderValue() override { return 0.0f; }
  float BarFraction() override { return 0.0f; }
  bool CameraDrivable() override { return true; }
  bool CameraSwingman() override { return false; }
  bool CameraCockpit() override { return false; }
  bool KeyboardBusy() override { return false; }
  bool KeyPressed(int) override { return false; }
  void RemoveMessageStartingWith(const char*) override {}
  void AddMessage(const char*, int) override {}
  int CarCount() override { return 20; }
  // Index order and place order are the same here, so both lookups share one builder.
  HudCar CarByIndex(int index) override { return CarAtPlace(index); }
  // The index counts from 0, so index 3 is the car in place 4. A new car is built at each call,
  // and its string assignments are part of the timed work.
  HudCar CarAtPlace(int index) override {
    HudCar car;
    car.slot = index;
    car.name = "Driver";
    car.vehicleFile = "CAR.veh";
    car.place = index + 1;
    return car;
  }
  // Index 3 gives place 4, the same place the constructor puts in values.
  HudCar ViewedCar() override { return CarAtPlace(3); }
  bool ViewedCarDrivenHere() override { return true; }
  int ViewedPitState() override { return 4; }
  void ViewedCarValues(DisplayCarValues* out) override { *out = values; }
  void ViewedGauges(GaugeReadings* out, float* revLimit, float* speed) override {
    *out = GaugeReadings();
    out->engineSpeed = 700.0f;
    out->waterKelvin = 360.0f;
    *revLimit = 8000.0f;
    *speed = 60.0f;
  }
  bool CautionOut() override { return false; }
  bool BlueFlag() override { return false; }
  std::string EventName() override { return "Demo 150"; }
  std::string TrackName() override { return "Demo Oval"; }
  std::string LocationText() override { return "Demo"; }
  std::string VenueName() override { return "Demo Speedway"; }
  void DrawText(int, const char*, float, float, uint32_t, float, float) override { ++draws; }
  // Every character counts as 10 wide whatever the font or scale: "Demo" measures 40 by 20. This
  // keeps layout repeatable without loading a real font.
  void MeasureText(int, const char* text, float, float, float* w, float* h) override {
    *w = static_cast<float>(std::char_traits<char>::length(text)) * 10.0f;
    *h = 20.0f;
  }
  void DrawImage(const char*, float, float, float, float, uint32_t) override { ++draws; }
  void SetFontColour(int, uint32_t) override {}
  void DrawPanel(float, float, float, float, uint32_t) override { ++draws; }
  void DrawLogo(float, float, float, uint32_t) override { ++draws; }
  void DrawGauge(const CockpitGauge&, const char*, const char*, float, float) override { ++draws; }
  int LoadCarIcons() override { return 20; }
  void ReleaseCarIcons() override {}
  bool LoadFonts() override { return true; }
  void ReleaseFonts() override {}
};

void BM_HudPagesUpdate(benchmark::State& state) {
  BenchHud ctx;
  HudPages hud;
  hud.SetContext(&ctx);
  hud.Init();
  hud.Restart();
  for (auto _ : state) {
    // Advances by the same sixtieth of a second that FrameTime reports, so the clock and the frame
    // step agree.
    ctx.clock += 1.0 / 60.0;
    hud.Update();
  }
  // Keeps the draw counter observable, as nothing else reads it after the loop.
  benchmark::DoNotOptimize(ctx.draws);
  hud.Release();
}
BENCHMARK(BM_HudPagesUpdate);

}  // namespace

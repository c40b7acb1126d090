// The HUD pages drawn by the OpenGL back end (golden images), in game mode 3 with the demo
// installation's fonts, pictures and car icons: the driving HUD in a race, the grid board,
// the event introduction, the running order with three rows, and the attract-mode banner
// with the letterbox bars half out. The field and the viewed car are the test's; drawing
// goes through the running game's HUD context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/overlay/tests/gl_2d_fixture.h"
#include "presentation/hud_context.h"
#include "presentation/hud_pages.h"
#include "presentation/letterbox_fader.h"

namespace {

const char* kGolden = "presentation/tests/golden";
constexpr int kWidth = 640;
constexpr int kHeight = 512;

// The demo field by place: its cars' vehicle files give the icons.
const int kNumbers[] = {3, 8, 11, 17, 24, 31, 42, 48, 55, 88};
const char* kNames[] = {"Casey Marlow", "Dale Renfro",  "Jody Keller", "Tomas Brandt",   "Ray Okafor",
                        "Lenny Voss",   "Mika Sorensen", "Wes Callahan", "Ana Ferreira", "Jules Moreau"};

// The test's field and viewed car; the 2D drawing of the running game.
struct FieldHud : HudContext {
  HudContext& draw = GameHudContext();
  std::vector<HudCar> cars;  // by place
  bool hud = false;  // the profile's "HUD": the driving HUD's test turns it on
  float fader = 0.0f, bar = 0.0f;
  int session = 7;
  DisplayCarValues values;
  GaugeReadings gauges;

  FieldHud() {
    for (int i = 0; i < 10; ++i) {
      HudCar car;
      car.slot = i;
      car.name = kNames[i];
      car.vehicleFile = "Vehicles\\Stock\\Car" + std::string(kNumbers[i] < 10 ? "0" : "") + std::to_string(kNumbers[i]) + ".veh";
      car.place = i + 1;
      car.qualifyingTime = 30.5f + 0.137f * static_cast<float>(i);
      car.lapsCompleted = i < 8 ? 4 : 3;
      car.raceTime = 130.0f + 0.61f * static_cast<float>(i * i);
      cars.push_back(car);
    }
  }

  int ScreenWidth() override { return kWidth; }
  int ScreenHeight() override { return kHeight; }
  float FrameTime() override { return 0.05f; }
  double SessionClock() override { return 140.0; }
  int SessionType() override { return session; }
  int GameMode() override { return 3; }
  bool BroadcastOverlay() override { return true; }
  bool HudOn() override { return hud; }
  void SetHudOn(bool) override {}
  bool AttractReplayRunning() override { return false; }
  bool NetworkGame() override { return false; }
  float FaderValue() override { return fader; }
  float BarFraction() override { return bar; }
  bool CameraDrivable() override { return true; }
  bool CameraSwingman() override { return false; }
  bool CameraCockpit() override { return false; }
  bool KeyboardBusy() override { return false; }
  bool KeyPressed(int) override { return false; }
  void RemoveMessageStartingWith(const char*) override {}
  void AddMessage(const char*, int) override {}
  int CarCount() override { return static_cast<int>(cars.size()); }
  HudCar CarByIndex(int index) override { return CarAtPlace(index); }
  HudCar CarAtPlace(int index) override {
    return index >= 0 && index < CarCount() ? cars[static_cast<size_t>(index)] : HudCar();
  }
  HudCar ViewedCar() override { return cars[2]; }
  bool ViewedCarDrivenHere() override { return true; }
  int ViewedPitState() override { return 0; }
  void ViewedCarValues(DisplayCarValues* out) override { *out = values; }
  void ViewedGauges(GaugeReadings* out, float* revLimit, float* speed) override {
    *out = gauges;
    *revLimit = 8000.0f;
    *speed = 58.0f;
  }
  bool CautionOut() override { return false; }
  bool BlueFlag() override { return false; }
  std::string EventName() override { return "Demo 150"; }
  std::string TrackName() override { return "Demo Oval"; }
  std::string LocationText() override { return "Lakeside"; }
  std::string VenueName() override { return "Demo Speedway"; }

  void DrawText(int font, const char* text, float x, float y, uint32_t colour, float sx, float sy) override {
    draw.DrawText(font, text, x, y, colour, sx, sy);
  }
  void MeasureText(int font, const char* text, float sx, float sy, float* w, float* h) override {
    draw.MeasureText(font, text, sx, sy, w, h);
  }
  void DrawImage(const char* name, float x, float y, float w, float h, uint32_t colour) override {
    draw.DrawImage(name, x, y, w, h, colour);
  }
  void SetFontColour(int font, uint32_t colour) override { draw.SetFontColour(font, colour); }
  void DrawPanel(float x0, float y0, float x1, float y1, uint32_t colour) override {
    draw.DrawPanel(x0, y0, x1, y1, colour);
  }
  // The display's logo icon of "ingame.mas" (the game's context takes it from OnScreen's icons).
  void DrawLogo(float x, float y, float size, uint32_t colour) override {
    draw.DrawImage("Logo.tga", x, y, size, size, colour);
  }
  void DrawGauge(const CockpitGauge& g, const char* dial, const char* needle, float x, float y) override {
    draw.DrawGauge(g, dial, needle, x, y);
  }
  int LoadCarIcons() override { return draw.LoadCarIcons(); }
  void ReleaseCarIcons() override { draw.ReleaseCarIcons(); }
  bool LoadFonts() override { return draw.LoadFonts(); }
  void ReleaseFonts() override { draw.ReleaseFonts(); }
};

class HudPagesGl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_.ok) << "no OpenGL device: " << EngineCore::LastErrorText();
    EngineCore::AddSearchPath(VORTREK_DEMO_DIR);
    hud_.SetContext(&ctx_);
    hud_.Init();
    hud_.Restart();
  }
  void TearDown() override {
    hud_.Release();
    hud_.SetContext(nullptr);
  }
  // `frames` HUD frames over a dark blue ground, then the picture.
  golden::Frame Draw(int frames) {
    golden::Frame f;
    for (int i = 0; i < frames; ++i) {
      g_.Clear(0xFF203040u);
      g_.device.BeginScene(1);
      hud_.Update();
      g_.device.EndScene(1);
    }
    return g_.Frame();
  }

  Gl2DFixture g_{kWidth, kHeight};
  FieldHud ctx_;
  HudPages& hud_ = GetHudPages();
};

TEST_F(HudPagesGl, DrivingHudInARace) {
  ctx_.values.present = true;
  ctx_.values.sessionType = 7;
  ctx_.values.sessionPhase = 5;
  ctx_.values.now = 140.0;
  ctx_.values.raceLength = 10;
  ctx_.values.carCount = 10;
  ctx_.values.lapsCompleted = 4;
  ctx_.values.place = 3;
  ctx_.values.lastLap = 31.402f;
  ctx_.values.bestLap = 31.12f;
  ctx_.values.carAhead = "Dale Renfro";
  ctx_.values.gapAheadSeconds = 0.512f;
  ctx_.values.carBehind = "Tomas Brandt";
  ctx_.values.gapBehindSeconds = 1.204f;
  ctx_.values.fuelLitres = 42.0f;
  ctx_.values.fuelLapFactor = 0.4f;
  ctx_.gauges.engineSpeed = 6500.0f / 9.549296585513721f;
  ctx_.gauges.waterKelvin = 363.0f;
  ctx_.gauges.oilKelvin = 380.0f;
  ctx_.gauges.oilKpa = 400.0f;
  ctx_.gauges.fuelKpa = 40.0f;
  ctx_.hud = true;
  hud_.SetDrivingHud(true);
  golden::ExpectMatches(kGolden, "hud_driving", Draw(2));
}

TEST_F(HudPagesGl, GridBoardEventIntroductionAndRunningOrder) {
  ASSERT_EQ(hud_.RequestPage(0, true), 0);
  golden::ExpectMatches(kGolden, "hud_grid_board", Draw(1));
  hud_.RequestPage(-1, true);
  ASSERT_EQ(hud_.RequestPage(1, true), 0);
  golden::ExpectMatches(kGolden, "hud_event_introduction", Draw(1));
  hud_.RequestPage(-1, true);
  ASSERT_EQ(hud_.RequestPage(4, true), 0);
  golden::ExpectMatches(kGolden, "hud_running_order", Draw(1));
}

TEST_F(HudPagesGl, AttractBannerWithTheBarsHalfOut) {
  double now = 0.0;
  LetterboxFader fader;
  fader.SetClock([&now] { return now; });
  fader.ResetForScreen(static_cast<float>(kWidth), static_cast<float>(kHeight));
  fader.Open(1.0f);
  now = 0.5;
  fader.Update();
  ctx_.fader = fader.GetValue();
  ctx_.bar = fader.GetBarFraction();
  hud_.SetBanner(1);
  g_.Clear(0xFF203040u);
  g_.device.BeginScene(1);
  fader.Update();
  hud_.Update();
  g_.device.EndScene(1);
  fader.Reset();
  golden::ExpectMatches(kGolden, "hud_attract_banner", g_.Frame());
}

}  // namespace

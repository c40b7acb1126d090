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
#include "presentation/tests/hud_field_context.h"
#include "presentation/hud_pages.h"
#include "presentation/letterbox_fader.h"

namespace {

const char* kGolden = "presentation/tests/golden";
constexpr int kWidth = hudtest::kFieldWidth;
constexpr int kHeight = hudtest::kFieldHeight;

using hudtest::FieldHud;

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

// Every HUD page drawn by the OpenGL back end at the smallest and the largest display mode
// the demo offers (640 x 480 and 1600 x 1200) and at 800 x 600: each text, picture, gauge and
// panel the page draws is measured as drawn (texts with the demo fonts at their drawn scale)
// and must lie inside the window; every text is tall enough to read, no two texts overlap,
// no text crosses a gauge, and the driving HUD's read-outs stand on a backing. The picture
// is compared with its golden image.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/overlay/tests/gl_2d_fixture.h"
#include "presentation/hud_context.h"
#include "presentation/hud_pages.h"
#include "presentation/letterbox_fader.h"
#include "presentation/tests/hud_field_context.h"

namespace {

const char* kHudModesGolden = "presentation/tests/golden";

struct HudMode {
  int width, height;
};
// The first and the last of the display modes the OpenGL system offers.
constexpr HudMode kHudModes[] = {{640, 480}, {800, 600}, {1600, 1200}};
// The lowest text height (pixels, as measured) that reads at 640 x 480; it grows with the
// window's height.
constexpr float kLegibleHeightAt480 = 10.0f;

// What was drawn, in pixels, and where.
struct HudDrawnRect {
  std::string what;
  float x0, y0, x1, y1;
  bool IsText() const { return what.rfind("text", 0) == 0; }
  bool IsGauge() const { return what.rfind("gauge", 0) == 0; }
  bool Overlaps(const HudDrawnRect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
  bool Inside(const HudDrawnRect& o) const { return x0 >= o.x0 && x1 <= o.x1 && y0 >= o.y0 && y1 <= o.y1; }
};

// The demo field, recording the rectangle of everything the HUD draws.
struct MeasuredHud : hudtest::FieldHud {
  std::vector<HudDrawnRect> drawn;

  void Note(std::string what, float x, float y, float w, float h) { drawn.push_back({std::move(what), x, y, x + w, y + h}); }
  void DrawText(int font, const char* text, float x, float y, uint32_t colour, float sx, float sy) override {
    float w = 0.0f, h = 0.0f;
    draw.MeasureText(font, text, sx, sy, &w, &h);
    Note(std::string("text \"") + text + "\"", x, y, w, h);
    FieldHud::DrawText(font, text, x, y, colour, sx, sy);
  }
  void DrawImage(const char* name, float x, float y, float w, float h, uint32_t colour) override {
    Note(std::string("image ") + name, x, y, w, h);
    FieldHud::DrawImage(name, x, y, w, h, colour);
  }
  void DrawPanel(float x0, float y0, float x1, float y1, uint32_t colour) override {
    Note("panel", x0, y0, x1 - x0, y1 - y0);
    FieldHud::DrawPanel(x0, y0, x1, y1, colour);
  }
  void DrawLogo(float x, float y, float size, uint32_t colour) override {
    Note("logo", x, y, size, size);
    FieldHud::DrawLogo(x, y, size, colour);
  }
  void DrawGauge(const CockpitGauge& g, const char* dial, const char* needle, float x, float y) override {
    Note(std::string("gauge ") + dial, x, y, g.centreX * 2.0f, g.centreY * 2.0f);
    for (const auto& corner : g.corners) Note(std::string("needle of ") + dial, x + corner[0], y + corner[1], 0.0f, 0.0f);
    FieldHud::DrawGauge(g, dial, needle, x, y);
  }
};

// A page of the HUD and how the test brings it up.
enum class HudModePage { kDrivingPractice, kDrivingRace, kGridBoard, kEventIntroduction, kPitStopTimer, kRunningOrder, kBanner };
struct HudPageCase {
  HudModePage page;
  const char* golden;
};
constexpr HudPageCase kHudModePages[] = {
    {HudModePage::kDrivingPractice, "hud_driving_practice"}, {HudModePage::kDrivingRace, "hud_driving_race"},
    {HudModePage::kGridBoard, "hud_grid_board"},             {HudModePage::kEventIntroduction, "hud_event_introduction"},
    {HudModePage::kPitStopTimer, "hud_pit_stop_timer"},      {HudModePage::kRunningOrder, "hud_running_order"},
    {HudModePage::kBanner, "hud_replay_banner"},
};

// The viewed car's values with every read-out at its widest: a long name ahead and behind,
// a best-time holder, times of over a minute and signed gaps.
void WidestHudValues(DisplayCarValues& v, int session) {
  v.present = true;
  v.sessionType = session;
  v.sessionPhase = 5;
  v.now = 140.0;
  v.raceLength = 100;
  v.carCount = 10;
  v.lapsCompleted = 98;
  v.place = 10;
  v.lastLap = 61.402f;
  v.bestLap = 61.12f;
  v.bestSector = 21.5f;
  v.sectorTime = 22.75f;
  v.sector = 1;
  v.timingState = 2;
  v.lapStart = 80.0f;
  v.bestHolder = "Mika Sorensen";
  v.carAhead = "Mika Sorensen";
  v.gapAheadSeconds = 10.512f;
  v.carBehind = "Ana Ferreira";
  v.gapBehindSeconds = 11.204f;
  v.fuelLitres = 142.0f;
  v.fuelLapFactor = 0.4f;
}

class HudModesGl : public ::testing::TestWithParam<HudMode> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_.ok) << "no OpenGL device: " << EngineCore::LastErrorText();
    EngineCore::AddSearchPath(VORTREK_DEMO_DIR);
    ctx_.width = GetParam().width;
    ctx_.height = GetParam().height;
    hud_.SetContext(&ctx_);
    hud_.Init();
    hud_.Restart();
  }
  void TearDown() override {
    hud_.SetBanner(-1);
    hud_.Release();
    hud_.SetContext(nullptr);
  }
  void Show(HudModePage page) {
    switch (page) {
      case HudModePage::kDrivingPractice:
      case HudModePage::kDrivingRace:
        WidestHudValues(ctx_.values, page == HudModePage::kDrivingRace ? 7 : 4);
        ctx_.gauges.engineSpeed = 7900.0f / 9.549296585513721f;
        ctx_.hud = true;
        hud_.SetDrivingHud(true);
        break;
      case HudModePage::kGridBoard:
        ASSERT_EQ(hud_.RequestPage(0, true), 0);
        break;
      case HudModePage::kEventIntroduction:
        ASSERT_EQ(hud_.RequestPage(1, true), 0);
        break;
      case HudModePage::kPitStopTimer:
        ASSERT_EQ(hud_.RequestPage(2, true), 0);
        break;
      case HudModePage::kRunningOrder:
        WidestHudValues(ctx_.values, 7);
        ASSERT_EQ(hud_.RequestPage(4, true), 0);
        break;
      case HudModePage::kBanner:
        // The bars fully out (while they slide the banner's texts ride in with them).
        ctx_.fader = 1.0f;
        ctx_.bar = 0.1f;
        hud_.SetBannerLine("Lap 98 of 100");
        hud_.SetBanner(0);
        break;
    }
  }
  golden::Frame Draw() {
    g_.Clear(0xFF203040u);
    g_.device.BeginScene(1);
    hud_.Update();
    g_.device.EndScene(1);
    return g_.Frame();
  }

  Gl2DFixture g_{GetParam().width, GetParam().height};
  MeasuredHud ctx_;
  HudPages& hud_ = GetHudPages();
};

TEST_P(HudModesGl, EveryPageLiesInsideTheWindow) {
  const HudMode mode = GetParam();
  for (const HudPageCase& page : kHudModePages) {
    SCOPED_TRACE(page.golden);
    hud_.RequestPage(-1, true);
    hud_.SetBanner(-1);
    hud_.SetBannerLine(nullptr);
    hud_.SetDrivingHud(false);
    ctx_.hud = false;
    ctx_.fader = ctx_.bar = 0.0f;
    ctx_.values = DisplayCarValues();
    Show(page.page);
    ctx_.drawn.clear();
    const golden::Frame frame = Draw();
    EXPECT_FALSE(ctx_.drawn.empty());
    for (const HudDrawnRect& r : ctx_.drawn) {
      EXPECT_TRUE(r.x0 >= 0.0f && r.y0 >= 0.0f && r.x1 <= static_cast<float>(mode.width) &&
                  r.y1 <= static_cast<float>(mode.height))
          << r.what << " at (" << r.x0 << ", " << r.y0 << ") - (" << r.x1 << ", " << r.y1 << ") in " << mode.width
          << " x " << mode.height;
    }
    const float legible = kLegibleHeightAt480 * static_cast<float>(mode.height) / 480.0f;
    const bool driving = page.page == HudModePage::kDrivingPractice || page.page == HudModePage::kDrivingRace;
    for (size_t i = 0; i < ctx_.drawn.size(); ++i) {
      const HudDrawnRect& r = ctx_.drawn[i];
      if (!r.IsText() || r.what == "text \"\"") continue;
      // The separator row of the event introduction is a glyph line, not words.
      if (r.what.find("~~~") == std::string::npos) {
        EXPECT_GE(r.y1 - r.y0, legible) << r.what << " is too small to read in " << mode.width << " x " << mode.height;
      }
      bool backed = false;
      for (size_t j = 0; j < ctx_.drawn.size(); ++j) {
        const HudDrawnRect& o = ctx_.drawn[j];
        if (o.what == "panel" && r.Inside(o)) backed = true;
        if (j <= i || !(o.IsText() || o.IsGauge())) continue;
        EXPECT_FALSE(r.Overlaps(o)) << r.what << " overlaps " << o.what << " in " << mode.width << " x " << mode.height;
      }
      // The read-outs at the top stand on a backing; the gear and the speed sit in the cluster.
      if (driving && r.y1 < static_cast<float>(mode.height) / 2.0f) {
        EXPECT_TRUE(backed) << r.what << " has no backing in " << mode.width << " x " << mode.height;
      }
    }
    std::ostringstream name;
    name << page.golden << "_" << mode.width << "x" << mode.height;
    golden::ExpectMatches(kHudModesGolden, name.str().c_str(), frame);
  }
}

INSTANTIATE_TEST_SUITE_P(DemoModes, HudModesGl, ::testing::ValuesIn(kHudModes),
                         [](const ::testing::TestParamInfo<HudMode>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace

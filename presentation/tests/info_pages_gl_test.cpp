// The five in-race info pages on the OpenGL back end (golden images), each open over the
// race: three demo cars on the demo oval seen from the Swingman camera, the page made and
// drawn by the running game's info-page drawing (the demo installation's window bar, font
// and tyre picture) from a field, a viewed car, its tyres and its pit menu the test sets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/overlay/tests/gl_2d_fixture.h"
#include "engine/gfx/overlay/tests/golden_frame.h"
#include "engine/gfx/render/render_walk.h"
#include "engine/gfx/scene/scene.h"
#include "platform/gpu/gl/gl_backend.h"
#include "player/plrfile.h"
#include "presentation/camera_manager.h"
#include "presentation/hud_context.h"
#include "presentation/info_pages.h"
#include "presentation/onscreen_context.h"
#include "presentation/screen_item.h"
#include "presentation/tests/gl_camera_context.h"
#include "presentation/tests/hud_field_context.h"
#include "presentation/tests/oval_gl_scene.h"
#include "presentation/tests/recording_info_context.h"
#include "presentation/tests/vehgfx_fixture.h"
#include "race/pit_menu.h"
#include "tools/lib/track_description.h"

namespace {

const char* kGolden = "presentation/tests/golden";
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kCars = 3;

double ClockZero() { return 0.0; }

// The test's race, drawn by the game's info-page drawing.
class StagedInfoContext : public info_test::RecordingInfoContext {
 public:
  int ScreenWidth() override { return draw_.ScreenWidth(); }
  int ScreenHeight() override { return draw_.ScreenHeight(); }
  std::string PitLabel(int item) override { return PitMenu::GetLabel(item); }
  std::string PitValueText(int item) override {
    char text[128];
    menu.FormatValue(item, text, sizeof(text), "Soft");
    return text;
  }
  int CreateWindow(ScreenItem& window, int rows) override {
    RecordingInfoContext::CreateWindow(window, rows);
    return draw_.CreateWindow(window, rows);
  }
  void ReleaseWindow(ScreenItem& window) override { draw_.ReleaseWindow(window); }
  void WindowRect(ScreenItem& window, float* x, float* y, float* w, float* h) override {
    draw_.WindowRect(window, x, y, w, h);
  }
  void DrawWindow(ScreenItem& window, float scale) override { draw_.DrawWindow(window, scale); }
  void RowText(ScreenItem& window, int row, const char* text, float x, int align, uint32_t colour) override {
    RecordingInfoContext::RowText(window, row, text, x, align, colour);
    draw_.RowText(window, row, text, x, align, colour);
  }
  void Text(ScreenItem& window, const char* text, float x, float y, uint32_t colour) override {
    RecordingInfoContext::Text(window, text, x, y, colour);
    draw_.Text(window, text, x, y, colour);
  }
  void Bar(float x, float y, float w, float h, uint32_t colour) override { draw_.Bar(x, y, w, h, colour); }
  void Picture(const char* name, float x, float y, float w, float h) override { draw_.Picture(name, x, y, w, h); }
  void Line(float x0, float y0, float x1, float y1, uint32_t colour) override { draw_.Line(x0, y0, x1, y1, colour); }

  PitMenu menu;

 private:
  InfoPageContext& draw_ = GameInfoPageContext();
};

// Lap 5 of 10 in third place of ten, near the rev limit in fourth gear; tyres from new
// to worn and from cool to hot; a pit menu with a stop planned.
void StageInfoRace(StagedInfoContext& ctx) {
  for (int i = 0; i < 10; ++i) {
    InfoCar car;
    car.slot = i;
    car.place = car.previousPlace = i + 1;
    car.number = std::to_string(hudtest::kNumbers[i]);
    car.name = hudtest::kNames[i];
    ctx.cars.push_back(car);
  }
  ctx.viewedSlot = 2;
  ovaltest::StageRaceValues(&ctx.values);
  ctx.speed = 68.0f;
  ctx.rpm = 8900.0f;
  ctx.revLimit = 9000.0f;
  const float wear[4] = {1.0f, 0.9f, 0.8f, 0.72f};
  const float kelvin[4][3] = {
      {350.0f, 355.0f, 352.0f}, {393.16f, 400.0f, 380.0f}, {443.16f, 420.0f, 398.0f}, {360.0f, 366.0f, 371.0f}};
  for (int w = 0; w < 4; ++w) {
    ctx.tyres[w].exists = true;
    ctx.tyres[w].wear = wear[w];
    for (int k = 0; k < 3; ++k) ctx.tyres[w].kelvin[k] = kelvin[w][k];
  }
  PitMenu& m = ctx.menu;
  m[PitMenu::kFuel] = {0.0, 1.0, PitMenu::kFuelChoices, 3, 5};
  m[PitMenu::kTires] = {0.0, 1.0, PitMenu::kTireChoices, 3, 0};
  m[PitMenu::kDamage] = {0.0, 1.0, 2, 0, 0};
  m[PitMenu::kCompound] = {0.0, 1.0, 2, 1, 1};
  for (int p = PitMenu::kLeftFrontPressure; p <= PitMenu::kRightRearPressure; ++p) {
    m[p] = {100.0, 2.5, 20, 8 + (p & 1), 8};
  }
  m[PitMenu::kWedge] = {-2.0, 0.25, 17, 9, 8};
  m[PitMenu::kTrackBar] = {-1.0, 0.05, 41, 20, 20};
  m[PitMenu::kGrilleTape] = {0.0, 5.0, 21, 6, 4};
  for (int item = 0; item < PitMenu::kItems; ++item) ctx.choices[item] = m[item].choices;
}

class InfoPagesGl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(oval_.Load(kWidth, kHeight, kCars, ClockZero)) << "no OpenGL device or demo track: "
                                                               << EngineCore::LastErrorText();
    const track::TrackDescription track;
    for (int id = 0; id < kCars; ++id) {
      camtest::PlaceCarOnTrack(id, track, track.Wrap(-40.0 - 9.0 * id), id == 1 ? 1.5 : -1.0);
    }
    camCtx_.scene = oval_.demo->scene;
    camCtx_.frameTime = 1.0 / 60.0;
    cams_.SetContext(&camCtx_);
    cams_.Init();
    cams_.Restart();
    ASSERT_TRUE(cams_.SelectCameraByName("Swingman"));
    for (int frame = 0; frame < 60; ++frame) cams_.Update();
    // The display's fonts, which the HUD pages load before the info pages are made.
    ASSERT_TRUE(GameHudContext().LoadFonts());
    StageInfoRace(ctx_);
  }
  void TearDown() override {
    page_.reset();
    // The game's display drawing (the lines the pages draw) goes with this test's engine; a
    // later engine would otherwise be handed the old one's line.
    GameOnScreenContext().ReleaseDrawing();
    GameHudContext().ReleaseFonts();
    cams_.Post();
    cams_.SetContext(nullptr);
    oval_.Unload();
  }

  // The page made and drawn over the race for `frames` frames; the picture compared.
  void ExpectPage(int index, const char* golden, int frames = 1) {
    page_ = MakeInfoPage(index, ctx_);
    ASSERT_EQ(page_->Load(), 0) << golden;
    GraphicsDevice& device = GraphicsDevice::Global();
    for (int frame = 0; frame < frames; ++frame) {
      device.BeginScene(0);
      DrawScene(device, *oval_.demo->scene);
      page_->Step();
      device.EndScene(1);
      ctx_.press = static_cast<PitMenuControl>(-1);
    }
    golden::Frame f;
    ASSERT_EQ(gpu::ReadGlBackBuffer(device.Device(), &f.pixels, &f.width, &f.height), gpu::kOk);
    golden::ExpectMatches(kGolden, golden, f);
  }

  ovaltest::OvalGlScene oval_;
  camtest::GlCameraContext camCtx_{kCars};
  CameraManager cams_;
  StagedInfoContext ctx_;
  std::unique_ptr<InfoPage> page_;
};

TEST_F(InfoPagesGl, VehicleInformation) { ExpectPage(0, "info_vehicle"); }

TEST_F(InfoPagesGl, LapInformation) { ExpectPage(1, "info_lap"); }

TEST_F(InfoPagesGl, CurrentPositions) { ExpectPage(2, "info_positions"); }

TEST_F(InfoPagesGl, TireInformation) { ExpectPage(3, "info_tyres"); }

// Down pressed once from the unavailable serve-penalty row: the fuel row is framed.
TEST_F(InfoPagesGl, PitstopAdjustments) {
  ctx_.press = PitMenuControl::kDown;
  ExpectPage(4, "info_pit_adjustments");
}

// Every info page at the smallest and the largest display mode the demo offers, drawn over
// a plain ground: every text the page hands the font is whole (the window's fitting
// dropped no character) and lies inside the window.
struct InfoPageMode {
  int width, height;
};
constexpr InfoPageMode kInfoPageModes[] = {{640, 480}, {1600, 1200}};

class InfoPagesModesGl : public ::testing::TestWithParam<InfoPageMode> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_.ok) << "no OpenGL device: " << EngineCore::LastErrorText();
    EngineCore::AddSearchPath(VORTREK_DEMO_DIR);
    ASSERT_TRUE(GameHudContext().LoadFonts());
    StageInfoRace(ctx_);
    text2d::SetDrawObserver([this](const char* text, int x, int y, View*) { drawn_.push_back({text, x, y}); });
  }
  void TearDown() override {
    text2d::SetDrawObserver(nullptr);
    GameOnScreenContext().ReleaseDrawing();
    GameHudContext().ReleaseFonts();
  }

  struct DrawnText {
    std::string text;
    int x, y;
  };
  Gl2DFixture g_{GetParam().width, GetParam().height};
  StagedInfoContext ctx_;
  std::vector<DrawnText> drawn_;
};

TEST_P(InfoPagesModesGl, EveryTextIsWholeAndInsideTheWindow) {
  const InfoPageMode mode = GetParam();
  const char* names[] = {"info_vehicle", "info_lap", "info_positions", "info_tyres", "info_pit_adjustments"};
  for (int index = 0; index < 5; ++index) {
    SCOPED_TRACE(names[index]);
    std::unique_ptr<InfoPage> page = MakeInfoPage(index, ctx_);
    ASSERT_EQ(page->Load(), 0);
    ctx_.rowTexts.clear();
    ctx_.texts.clear();
    drawn_.clear();
    g_.Clear(0xFF203040u);
    g_.device.BeginScene(1);
    page->Step();
    g_.device.EndScene(1);
    // The texts as the page asked for them, and as the font was handed them.
    std::vector<std::string> asked;
    for (const auto& call : ctx_.rowTexts) {
      if (!call.text.empty()) asked.push_back(call.text);
    }
    for (const auto& call : ctx_.texts) asked.push_back(call.text);
    ASSERT_EQ(drawn_.size(), asked.size());
    // The window's text scale (the pit page's rows at 0.8 of it).
    const float pageScale = index == 4 ? PitAdjustmentsPage::kTextScale : 1.0f;
    const float sx = static_cast<float>(mode.width) / 1280.0f * 0.75f * pageScale;
    const float sy = static_cast<float>(mode.height) / 1024.0f * 0.75f * pageScale;
    for (size_t i = 0; i < drawn_.size(); ++i) {
      const DrawnText& d = drawn_[i];
      EXPECT_EQ(d.text, asked[i]);
      int w = 0, h = 0;
      ScreenItem::MeasureText(d.text.c_str(), InfoPage::kFont, sx, sy, &w, &h);
      EXPECT_TRUE(d.x >= 0 && d.y >= 0 && d.x + w <= mode.width && d.y + h <= mode.height)
          << "\"" << d.text << "\" at (" << d.x << ", " << d.y << ") size " << w << " x " << h << " in " << mode.width
          << " x " << mode.height;
    }
    golden::ExpectMatches(kGolden, std::string(names[index]) + "_" + std::to_string(mode.width) + "x" +
                                       std::to_string(mode.height),
                          g_.Frame());
  }
}

INSTANTIATE_TEST_SUITE_P(DemoModes, InfoPagesModesGl, ::testing::ValuesIn(kInfoPageModes),
                         [](const ::testing::TestParamInfo<InfoPageMode>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace

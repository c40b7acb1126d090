// The five in-race info pages on the OpenGL back end (golden images), each open over the
// race: three demo cars on the demo oval seen from the Swingman camera, the page made and
// drawn by the running game's info-page drawing (the demo installation's window bar, font
// and tyre picture) from a field, a viewed car, its tyres and its pit menu the test sets.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/overlay/tests/golden_frame.h"
#include "engine/gfx/render/render_walk.h"
#include "engine/gfx/scene/scene.h"
#include "platform/gpu/gl/gl_backend.h"
#include "player/plrfile.h"
#include "presentation/camera_manager.h"
#include "presentation/hud_context.h"
#include "presentation/info_pages.h"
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
    draw_.Text(window, text, x, y, colour);
  }
  void Bar(float x, float y, float w, float h, uint32_t colour) override { draw_.Bar(x, y, w, h, colour); }
  void Picture(const char* name, float x, float y, float w, float h) override { draw_.Picture(name, x, y, w, h); }
  void Line(float x0, float y0, float x1, float y1, uint32_t colour) override { draw_.Line(x0, y0, x1, y1, colour); }

  PitMenu menu;

 private:
  InfoPageContext& draw_ = GameInfoPageContext();
};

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
    StageRace();
  }
  void TearDown() override {
    page_.reset();
    GameHudContext().ReleaseFonts();
    cams_.Post();
    cams_.SetContext(nullptr);
    oval_.Unload();
  }

  // Lap 5 of 10 in third place of ten, near the rev limit in fourth gear; tyres from new
  // to worn and from cool to hot; a pit menu with a stop planned.
  void StageRace() {
    for (int i = 0; i < 10; ++i) {
      InfoCar car;
      car.slot = i;
      car.place = car.previousPlace = i + 1;
      car.number = std::to_string(hudtest::kNumbers[i]);
      car.name = hudtest::kNames[i];
      ctx_.cars.push_back(car);
    }
    ctx_.viewedSlot = 2;
    ovaltest::StageRaceValues(&ctx_.values);
    ctx_.speed = 68.0f;
    ctx_.rpm = 8900.0f;
    ctx_.revLimit = 9000.0f;
    const float wear[4] = {1.0f, 0.9f, 0.8f, 0.72f};
    const float kelvin[4][3] = {
        {350.0f, 355.0f, 352.0f}, {393.16f, 400.0f, 380.0f}, {443.16f, 420.0f, 398.0f}, {360.0f, 366.0f, 371.0f}};
    for (int w = 0; w < 4; ++w) {
      ctx_.tyres[w].exists = true;
      ctx_.tyres[w].wear = wear[w];
      for (int k = 0; k < 3; ++k) ctx_.tyres[w].kelvin[k] = kelvin[w][k];
    }
    PitMenu& m = ctx_.menu;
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
    for (int item = 0; item < PitMenu::kItems; ++item) ctx_.choices[item] = m[item].choices;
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

}  // namespace

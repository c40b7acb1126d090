// The in-race display on the OpenGL back end (golden images), with the demo installation's
// icons and name-tag font: the icon strip at rest with four lines shown, and the name tags
// over three demo cars on the oval seen from a trackside camera.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/overlay/tests/gl_2d_fixture.h"
#include "engine/gfx/overlay/tests/golden_frame.h"
#include "engine/gfx/render/render_walk.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"
#include "platform/gpu/gl/gl_backend.h"
#include "player/plrfile.h"
#include "presentation/camera_manager.h"
#include "presentation/onscreen.h"
#include "presentation/onscreen_context.h"
#include "presentation/tests/gl_camera_context.h"
#include "presentation/tests/vehgfx_fixture.h"
#include "tools/lib/demo_cameras.h"
#include "tools/lib/track_description.h"

namespace {

// Both tests pass this folder to golden::ExpectMatches together with an image name of their own,
// so two tests must not share a name.
const char* kGolden = "presentation/tests/golden";

// A race under green with the viewed car's state the test sets; the display draws through
// the running game's drawing layer with the icons of `display`.
class DrawingContext : public OnScreenContext {
 public:
  // Keeps only a reference to the display, so the display has to outlive the context. Both tests
  // declare the display first, which makes it the later one to be destroyed.
  DrawingContext(OnScreen& display, int width, int height) : display_(display), width_(width), height_(height) {}
  // The drawing resources go while the device still exists: each test declares its fixture or demo
  // scene before this context, so that one is destroyed after it.
  ~DrawingContext() override { drawing_.Release(); }

  bool IsDedicatedServer() override { return false; }
  int ScreenWidth() override { return width_; }
  int ScreenHeight() override { return height_; }
  float FrameTime() override { return 1.0f / 60.0f; }
  double SessionClock() override { return clock; }
  int SessionType() override { return 7; }
  int SessionPhase() override { return 5; }
  bool IsPaused() override { return false; }
  bool IsReplayPlayback() override { return false; }
  bool HasPlayerCar() override { return false; }
  bool KeyboardBusy() override { return false; }
  bool KeyPressed(int) override { return false; }
  // Stands in for the control that toggles the name tags; the icon strip test leaves it off.
  bool NameTagControlPressed() override { return pressTags; }
  bool ShowStatusTabs() override { return tabs; }
  void SetShowStatusTabs(bool on) override { tabs = on; }
  bool StripInputs(IconStripInputs* out) override {
    *out = strip;
    // Set after the copy, so the strip's phase agrees with SessionPhase() whatever a test left in
    // `strip`.
    out->sessionPhase = 5;
    return true;
  }
  void ViewedCarValues(DisplayCarValues*) override {}
  bool FollowTarget(float*, float*) override { return false; }
  bool TracksideCamera() override { return trackside; }
  bool AllCarsFinished() override { return false; }
  bool HudPageCurrent() override { return false; }
  void TagCars(std::vector<TagCar>* out) override { *out = cars; }
  float TopMargin() override { return 0.0f; }
  DisplayNetState NetState() override { return {}; }
  void ResetFader() override {}
  void UpdateFader() override {}
  void ShowPitPrompt() override {}
  void DrawMessageLines() override {}
  void AddMessage(const char*) override {}
  void ClearMessages() override {}
  void RaceOverlayStep() override {}
  // The strip hands over an icon number, and the picture comes from the display itself. The
  // display must therefore have run Init before its icons can be drawn.
  void DrawIcon(int icon, float x, float y, float width, float height, uint32_t colour) override {
    drawing_.DrawIcon(display_.GetIcon(icon), x, y, width, height, colour);
  }
  void DrawLine(float x0, float y0, float x1, float y1, uint32_t colour) override {
    drawing_.DrawLine(x0, y0, x1, y1, colour);
  }
  // Measuring and drawing are given the same screen size, so a tag's measured extent fits the text
  // that DrawTagText puts on screen.
  void MeasureTagText(const char* text, float scale, int* width, int* height) override {
    drawing_.MeasureTagText(text, scale, width_, height_, width, height);
  }
  void DrawTagText(const char* text, float x, float y, float scale) override {
    drawing_.DrawTagText(text, x, y, scale, width_, height_);
  }

  // Advanced by the test itself, in the same 1/60 s steps that FrameTime reports.
  double clock = 0.0;
  bool tabs = true, trackside = false, pressTags = false;
  IconStripInputs strip;
  std::vector<TagCar> cars;

 private:
  OnScreen& display_;
  int width_, height_;
  DisplayDrawing drawing_;
};

// The icon strip after three seconds of frames: the green flag, the black flag of a pending
// stop-and-go with its penalty picture, and pit road open; fuel and the follow line hidden.
TEST(OnScreenGl, TheIconStripAtRestWithFourLines) {
  constexpr int kWidth = 640, kHeight = 480;
  Gl2DFixture g(kWidth, kHeight);
  // Without a device the test fails here instead of being skipped.
  ASSERT_TRUE(g.ok) << "no OpenGL device: " << EngineCore::LastErrorText();
  // Added before Init, which looks for the icon archive on the search path.
  EngineCore::AddSearchPath(VORTREK_DEMO_DIR);
  OnScreen display;
  DrawingContext ctx(display, kWidth, kHeight);
  display.SetContext(&ctx);
  ASSERT_EQ(display.Init(), 0);
  ASSERT_EQ(display.LoadedIconCount(), kIconCount);
  display.Restart();
  ctx.strip.penaltyPending = true;
  ctx.strip.firstPenaltyKind = 1;  // stop-and-go
  ctx.strip.statusWord = 5;
  // 80 times 0.25 is fuel for 20 laps, so the low-fuel line stays hidden.
  ctx.strip.fuel = 80.0f;
  ctx.strip.fuelLapFactor = 0.25f;
  // 180 steps of 1/60 s are three seconds, long enough for every shown line to grow in, slide to
  // its place and finish flashing.
  for (int frame = 0; frame < 180; ++frame) {
    ctx.clock += 1.0 / 60.0;
    g.Clear(0xFF405060u);
    g.device.BeginScene(1);
    display.Update();
    g.device.EndScene(1);
  }
  int shown = 0;
  for (int i = 0; i < IconStrip::kSlots; ++i) {
    // Checked before the picture is compared, so a strip still in motion shows up as a named slot
    // and not just as differing pixels.
    const IconSlot& slot = display.GetIconStrip().Slot(i);
    if (!slot.shown) continue;
    ++shown;
    EXPECT_EQ(slot.x, slot.targetX) << i;
    EXPECT_EQ(slot.y, slot.targetY) << i;
    EXPECT_EQ(slot.flashTime, 0.0f) << i;
  }
  EXPECT_EQ(shown, 4);
  golden::ExpectMatches(kGolden, "onscreen_icon_strip", g.Frame());
  display.Post();
  // The context is destroyed before the display, because it was declared after it, so the display
  // must let go of the pointer first.
  display.SetContext(nullptr);
}

// Given to LoadCar as the cars' clock. A constant time keeps the picture the same from run to run.
double ClockZero() { return 0.0; }

// Three demo cars passing the trackside camera before the start line; the name tags over
// them, nearest first, each with its place and speed as a trackside camera shows them.
TEST(OnScreenGl, NameTagsOverThreeCarsFromATracksideCamera) {
  constexpr int kWidth = 640, kHeight = 480, kCars = 3;
  // Copied into a string before the reset below replaces the setting; the last line of the test
  // writes it back.
  const std::string saved = GetPlayerFile().scene.sceneFile.Get();
  GetPlayerFile().ResetToDefaults();
  const std::string oval = std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval/Oval.scn";
  GetPlayerFile().scene.sceneFile.Set(oval.c_str());
  GetPlayerFile().graphics.startingView.Set(9);
  GetPlayerFile().graphics.rearview.Set(false);
  {
    // The inner block destroys the scene, cameras and display before the player file is put back,
    // so they live entirely under the settings made above.
    VehicleGraphicsDemoScene demo(nullptr, true, kWidth, kHeight, oval.c_str());
    ASSERT_TRUE(demo.ok) << "no OpenGL device or demo track: " << EngineCore::LastErrorText();
    EngineCore::AddSearchPath(VORTREK_DEMO_DIR);
    for (int id = 0; id < kCars; ++id) {
      ASSERT_NE(VehicleGraphicsDemoScene::LoadCar(id, ClockZero).GetRootInstance(), nullptr) << id;
    }
    const track::TrackDescription track;
    // The start of the last of kTracksideCount equal parts of the lap, plus 30. With four cameras,
    // for example, that would be three quarters of the lap plus 30.
    const double front = track.Length() * (demo_cameras::kTracksideCount - 1) / demo_cameras::kTracksideCount + 30.0;
    for (int id = 0; id < kCars; ++id) {
      // Car 0 leads, with car 1 8 behind it and car 2 16 behind. Wrap keeps the distance within
      // the lap, and the middle car is set to the other side so that the three don't line up.
      camtest::PlaceCarOnTrack(id, track, track.Wrap(front - 8.0 * id), id == 1 ? 1.5 : -1.0);
    }
    camtest::GlCameraContext camCtx(kCars);
    camCtx.scene = demo.scene;
    camCtx.frameTime = 1.0 / 60.0;
    camCtx.viewed = 0;
    camCtx.player = 0;
    CameraManager cams;
    cams.SetContext(&camCtx);
    cams.Init();
    cams.Restart();
    ASSERT_TRUE(cams.SelectCameraByName("Turn2Exit"));
    // One second of camera steps at the frame time above, run before the view is used for
    // projecting the cars.
    for (int frame = 0; frame < 60; ++frame) cams.Update();
    View* view = cams.GetMainView();
    ASSERT_NE(view, nullptr);

    OnScreen display;
    DrawingContext ctx(display, kWidth, kHeight);
    display.SetContext(&ctx);
    ASSERT_EQ(display.Init(), 0);
    display.Restart();
    ctx.tabs = false;  // the tags alone
    // Besides adding speeds, a trackside camera tags the player's own car, which would otherwise
    // be left out; car 0 is that car.
    ctx.trackside = true;
    const char* names[kCars] = {"Dale Renfro", "Tomas Brandt", "Ann Lee"};
    const char* numbers[kCars] = {"24", "8", "42"};
    const float speeds[kCars] = {38.0f, 37.5f, 36.2f};
    ctx.pressTags = true;  // the name-tag control turns them on
    GraphicsDevice& device = GraphicsDevice::Global();
    device.BeginScene(0);
    // The scene is drawn before the display updates, so the tags lie over the cars.
    DrawScene(device, *demo.scene);
    // Each car's point projected through the view as this frame drew it.
    for (int id = 0; id < kCars; ++id) {
      TagCar car;
      car.slot = id;
      car.present = true;
      car.isPlayer = id == 0;
      Vec3f point = VehicleGraphicsDemoScene::Slot(id).GetVehicle().GetPosition();
      // The tag is anchored above the car, and both the distance and the projection below use the
      // raised point.
      point.y += NameTags::kHeightAboveCar;
      const Vec3f d = point - view->EyePosition();
      // Straight-line distance from the eye, by which the tags are sorted nearest first.
      car.distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      Vec2f screen;
      car.projected = ProjectToOverlay(*view, point, kHeight, &screen);
      car.screenX = screen.x;
      car.screenY = screen.y;
      car.number = numbers[id];
      car.name = names[id];
      // A place is shown only once a lap has been completed.
      car.lapsCompleted = 4;
      car.place = id + 1;
      // Speeds are in metres per second: 38.0 reads as 85.0 mph on the tag.
      car.speed = speeds[id];
      ctx.cars.push_back(car);
    }
    // Update asks for the cars through TagCars, so the list has to be complete by now.
    display.Update();
    device.EndScene(1);
    EXPECT_TRUE(display.NameTagsOn());
    golden::Frame f;
    ASSERT_EQ(gpu::ReadGlBackBuffer(device.Device(), &f.pixels, &f.width, &f.height), gpu::kOk);
    golden::ExpectMatches(kGolden, "onscreen_name_tags", f);
    display.Post();
    display.SetContext(nullptr);
    cams.Post();
    cams.SetContext(nullptr);
  }
  // The player file is shared by the whole process, so the settings made here must not reach later
  // tests.
  GetPlayerFile().ResetToDefaults();
  GetPlayerFile().scene.sceneFile.Set(saved.c_str());
}

}  // namespace

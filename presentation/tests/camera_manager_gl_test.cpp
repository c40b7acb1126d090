// The camera manager's views on the OpenGL back end (golden images): three demo cars on the
// demo oval's grid, seen from the Swingman camera, from a trackside camera, and with the
// rear-view mirror's rectangle across the top of the picture showing the cars behind.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/overlay/tests/golden_frame.h"
#include "engine/gfx/render/render_walk.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"
#include "engine/math/math_routines.h"
#include "platform/gpu/gl/gl_backend.h"
#include "player/plrfile.h"
#include "presentation/camera_manager.h"
#include "presentation/tests/gl_camera_context.h"
#include "presentation/tests/vehgfx_fixture.h"
#include "presentation/vehgfx.h"
#include "vehicles/vehicle.h"
#include "tools/lib/demo_cameras.h"
#include "tools/lib/track_description.h"

namespace {

const char* kGolden = "presentation/tests/golden";
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kCars = 3;

double ClockZero() { return 0.0; }

class CameraManagerGl : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetPlayerFile().scene.sceneFile.Get();
    GetPlayerFile().ResetToDefaults();
    const std::string oval = std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval/Oval.scn";
    GetPlayerFile().scene.sceneFile.Set(oval.c_str());  // the track's own cameras
    GetPlayerFile().graphics.startingView.Set(9);       // the test chooses the camera
    demo_ = std::make_unique<VehicleGraphicsDemoScene>(nullptr, true, kWidth, kHeight, oval.c_str());
    ASSERT_TRUE(demo_->ok) << "no OpenGL device or demo track: " << EngineCore::LastErrorText();
    for (int id = 0; id < kCars; ++id) {
      VehicleGraphics& car = VehicleGraphicsDemoScene::LoadCar(id, ClockZero);
      ASSERT_NE(car.GetRootInstance(), nullptr) << "car " << id << " did not load";
    }
    PlaceCars(-12.0);
    ctx_.scene = demo_->scene;
    ctx_.frameTime = 1.0 / 60.0;
    ctx_.viewed = 0;
    ctx_.player = 0;
    cams_.SetContext(&ctx_);
  }
  void TearDown() override {
    cams_.Post();
    cams_.SetContext(nullptr);
    demo_.reset();
    GetPlayerFile().ResetToDefaults();
    GetPlayerFile().scene.sceneFile.Set(saved_.c_str());
  }
  // Three cars one behind the other from `front` metres along the lap backwards, 9 m
  // apart, the second a little to the side; the first is the player's and the viewed car.
  void PlaceCars(double front) {
    const track::TrackDescription track;
    for (int id = 0; id < kCars; ++id) {
      camtest::PlaceCarOnTrack(id, track, track.Wrap(front - 9.0 * id), id == 1 ? 1.5 : -1.0);
    }
  }
  // Init, the camera by name, and a second of frames for it to settle; then the picture.
  void ShowFrom(const char* camera) {
    cams_.Init();
    cams_.Restart();
    ASSERT_TRUE(cams_.SelectCameraByName(camera)) << camera;
    for (int frame = 0; frame < 60; ++frame) cams_.Update();
    ASSERT_NE(cams_.GetCurrentCamera(), nullptr);
    EXPECT_EQ(cams_.GetCurrentCamera()->GetName(), camera);
  }
  void Expect(const char* name) {
    GraphicsDevice& device = GraphicsDevice::Global();
    DrawScene(device, *demo_->scene);
    golden::Frame f;
    ASSERT_EQ(gpu::ReadGlBackBuffer(device.Device(), &f.pixels, &f.width, &f.height), gpu::kOk);
    golden::ExpectMatches(kGolden, name, f);
  }

  std::string saved_;
  std::unique_ptr<VehicleGraphicsDemoScene> demo_;
  camtest::GlCameraContext ctx_{kCars};
  CameraManager cams_;
};

TEST_F(CameraManagerGl, SwingmanAndTracksideViews) {
  GetPlayerFile().graphics.rearview.Set(false);
  ShowFrom("Swingman");
  Expect("camera_swingman");
  // The cars pass the trackside camera that stands before the start line.
  const track::TrackDescription track;
  PlaceCars(track.Length() * (demo_cameras::kTracksideCount - 1) / demo_cameras::kTracksideCount + 20.0);
  ShowFrom("Turn2Exit");
  Expect("camera_trackside");
}

// The player's car has a cockpit instance (the fixture's empty one stands in: the rear view
// is made only for a player's car with one), the Swingman camera is current and "Rearview"
// is on: the mirror's rectangle across the top middle shows the two cars behind.
TEST_F(CameraManagerGl, TheMirrorRectangleShowsTheCarsBehind) {
  Instance cockpit;
  ctx_.cockpit = &cockpit;
  auto& g = GetPlayerFile().graphics;
  g.rearview.Set(true);
  g.rearviewX.Set(0.25f);
  g.rearviewY.Set(0.02f);
  g.rearviewW.Set(0.5f);
  g.rearviewH.Set(0.22f);
  ShowFrom("Swingman");
  View* rear = demo_->scene->FindView(CameraManager::kRearViewName);
  ASSERT_NE(rear, nullptr);
  ASSERT_TRUE(rear->IsActive());
  Expect("camera_mirror");
  ctx_.cockpit = nullptr;
}

}  // namespace

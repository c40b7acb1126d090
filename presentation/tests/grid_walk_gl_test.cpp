// The grid walk on the OpenGL back end (golden image): the demo field of ten cars on the
// demo oval's starting grid, the walk's camera run by the camera manager frame by frame
// until it has passed the first four cars, and the grid board page (game mode 3) drawn over
// the scene as the walk moved it on.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/overlay/tests/golden_frame.h"
#include "engine/gfx/render/render_walk.h"
#include "engine/gfx/scene/scene.h"
#include "platform/gpu/gl/gl_backend.h"
#include "player/plrfile.h"
#include "presentation/camera_cinematic.h"
#include "presentation/camera_manager.h"
#include "presentation/grid_walk.h"
#include "presentation/hud_pages.h"
#include "presentation/tests/gl_camera_context.h"
#include "presentation/tests/hud_field_context.h"
#include "presentation/tests/vehgfx_fixture.h"
#include "tools/lib/demo_waypoints.h"
#include "tools/lib/track_description.h"
#include "vehicles/vehicle.h"

namespace {

const char* kGolden = "presentation/tests/golden";
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kCars = 10;
constexpr float kFrameTime = 1.0f / 30.0f;

double ClockZero() { return 0.0; }

// The walk's world: the generated grid's spots, the test's camera manager and HUD pages,
// the demo cars in place order by slot, no speech.
class WalkContext : public CinematicContext {
 public:
  WalkContext(CameraManager& cams, HudPages& hud) : cams_(cams), hud_(hud) {
    const track::TrackDescription track;
    grid_ = demo_waypoints::Build(track).grid;
  }
  bool HasCamera(const std::string& name) override { return cams_.FindCamera(name.c_str()) != nullptr; }
  bool SelectCamera(const std::string& name) override { return cams_.SelectCameraByName(name.c_str()); }
  int CarCount() override { return kCars; }
  int CarAtPlace(int place) override { return place >= 1 && place <= kCars ? place - 1 : -1; }
  float FrameTime() override { return kFrameTime; }
  bool GridSpot(int slot, Vec3f* position) override {
    if (slot < 0 || slot >= static_cast<int>(grid_.size())) return false;
    *position = camtest::ToFloat(grid_[static_cast<size_t>(slot)].position);
    return true;
  }
  void AddWalkCamera(CameraDef* camera) override { cams_.AddCameraUnowned(camera); }
  void RemoveWalkCamera(CameraDef* camera) override { cams_.RemoveCamera(camera); }
  bool CarPosition(int slot, Vec3f* position) override {
    if (slot < 0 || slot >= kCars) return false;
    *position = VehicleGraphicsDemoScene::Slot(slot).GetVehicle().GetPosition();
    return true;
  }
  void RequestHudPage(int page) override { hud_.RequestPage(page, true); }
  void AdvanceHudPage() override { hud_.AdvancePage(); }
  void PlayGridWalkSpeech() override {}
  bool IsSpeechPlaying() override { return false; }

 private:
  CameraManager& cams_;
  HudPages& hud_;
  std::vector<demo_waypoints::Spot> grid_;
};

class GridWalkGl : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetPlayerFile().scene.sceneFile.Get();
    GetPlayerFile().ResetToDefaults();
    const std::string oval = std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval/Oval.scn";
    GetPlayerFile().scene.sceneFile.Set(oval.c_str());
    GetPlayerFile().graphics.startingView.Set(9);  // the walk chooses the camera
    GetPlayerFile().graphics.rearview.Set(false);
    demo_ = std::make_unique<VehicleGraphicsDemoScene>(nullptr, true, kWidth, kHeight, oval.c_str());
    ASSERT_TRUE(demo_->ok) << "no OpenGL device or demo track: " << EngineCore::LastErrorText();
    EngineCore::AddSearchPath(VORTREK_DEMO_DIR);
    for (int id = 0; id < kCars; ++id) {
      VehicleGraphics& car = VehicleGraphicsDemoScene::LoadCar(id, ClockZero);
      ASSERT_NE(car.GetRootInstance(), nullptr) << "car " << id << " did not load";
    }
    PlaceCarsOnTheGrid();
    camCtx_.scene = demo_->scene;
    camCtx_.frameTime = kFrameTime;
    camCtx_.viewed = 0;
    camCtx_.player = 0;
    cams_.SetContext(&camCtx_);
    cams_.Init();
    cams_.Restart();
    hudCtx_.width = kWidth;
    hudCtx_.height = kHeight;
    hud_.SetContext(&hudCtx_);
    hud_.Init();
    hud_.Restart();
  }
  void TearDown() override {
    walk_.StopGridWalk();
    hud_.Release();
    hud_.SetContext(nullptr);
    cams_.Post();
    cams_.SetContext(nullptr);
    demo_.reset();
    GetPlayerFile().ResetToDefaults();
    GetPlayerFile().scene.sceneFile.Set(saved_.c_str());
  }
  // Each car on its grid spot, heading along the lap (the spots' own rule: the pole and
  // the odd places on the inside).
  static void PlaceCarsOnTheGrid() {
    const track::TrackDescription track;
    for (int id = 0; id < kCars; ++id) {
      const double s = track.Wrap(-demo_waypoints::kGridFront - demo_waypoints::kGridRowSpacing * (id / 2));
      const double t = (id % 2 == 0 ? 0.5 : -0.5) * demo_waypoints::kGridColumns / std::cos(track.Banking(s));
      camtest::PlaceCarOnTrack(id, track, s, t);
    }
  }

  std::string saved_;
  std::unique_ptr<VehicleGraphicsDemoScene> demo_;
  camtest::GlCameraContext camCtx_{kCars};
  CameraManager cams_;
  hudtest::FieldHud hudCtx_;
  HudPages& hud_ = GetHudPages();
  WalkContext walk_{cams_, hud_};
};

TEST_F(GridWalkGl, AFrameOfTheWalkWithTheGridBoard) {
  // The walk frame by frame as the race's show steps it, the cameras after it, until the
  // fourth car has been passed.
  bool finished = false;
  int frames = 0;
  while (!finished && walk_.GetGridWalk().GetNextPlace() < 5 && frames < 3000) {
    finished = walk_.StepGridWalk();
    cams_.Update();
    ++frames;
  }
  ASSERT_FALSE(finished);
  const GridWalk& walk = walk_.GetGridWalk();
  ASSERT_EQ(walk.GetPhase(), GridWalk::kWalking);
  ASSERT_EQ(walk.GetNextPlace(), 5);
  ASSERT_NE(cams_.GetCurrentCamera(), nullptr);
  EXPECT_EQ(cams_.GetCurrentCamera()->GetName(), GridWalk::kCameraName);
  EXPECT_EQ(hud_.GetCurrentPage(), GridWalk::kWalkPage);
  // A second on, between the cars; then the scene with the grid board drawn over it.
  for (int i = 0; i < 30; ++i) {
    walk_.StepGridWalk();
    cams_.Update();
  }
  GraphicsDevice& device = GraphicsDevice::Global();
  device.BeginScene(0);
  DrawScene(device, *demo_->scene);
  hud_.Update();
  device.EndScene(1);
  golden::Frame f;
  ASSERT_EQ(gpu::ReadGlBackBuffer(device.Device(), &f.pixels, &f.width, &f.height), gpu::kOk);
  golden::ExpectMatches(kGolden, "grid_walk_board", f);
}

}  // namespace

// The pit stall and the pit crew on the OpenGL back end (golden images): the demo oval's
// scene with the player's car standing in stall 0, the stall dressed with the car's pit box
// and lollipop board, and the crew of a four-tyre stop with fuel posed around the car at
// mid-stop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/overlay/tests/golden_frame.h"
#include "engine/gfx/render/render_walk.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"
#include "engine/util/ascii.h"
#include "platform/gpu/gl/gl_backend.h"
#include "player/plrfile.h"
#include "presentation/tests/vehgfx_fixture.h"
#include "presentation/tests/vehgfx_gl_stage.h"
#include "race/pit_crew.h"
#include "race/pitman.h"
#include "race/race_control.h"
#include "shell/game.h"
#include "tools/lib/demo_pit_stalls.h"
#include "tools/lib/demo_waypoints.h"
#include "tools/lib/track_description.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

const char* kGolden = "race/tests/golden";
using vehgfx_gl::kHeight;
using vehgfx_gl::kWidth;

Vec3f ToFloat(const Vec3d& v) { return Vec3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)); }

class PitStallGl : public ::testing::Test {
 protected:
  void SetUp() override {
    GetPlayerFile().ResetToDefaults();
    const std::string oval = std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval/Oval.scn";
    demo_ = std::make_unique<VehicleGraphicsDemoScene>(nullptr, true, kWidth, kHeight, oval.c_str());
    ASSERT_TRUE(demo_->ok) << "no OpenGL device or demo track: " << EngineCore::LastErrorText();
    view_ = demo_->scene->FindView("MAINVIEW");
    ASSERT_NE(view_, nullptr);
    view_->SetActive(true);
    if (View* rear = demo_->scene->FindView("REARVIEW")) rear->SetActive(false);
    GetGame().SetSession(race::kRace);
    // The player's car (the demo's first stock car: its stall takes the default pictures of
    // the data folder) on stall 0's box, heading along the pit road.
    VehicleGraphics& car = VehicleGraphicsDemoScene::LoadCar(0, vehgfx_gl::ClockZero);
    ASSERT_NE(car.GetRootInstance(), nullptr);
    const track::TrackDescription track;
    const double s = track.Wrap(demo_waypoints::StallDistance(0));
    box_ = ToFloat(DemoStallBoxPosition(0));
    forward_ = ToFloat(track.Heading(s));
    Mat3f orientation;
    const Vec3f up(0.0f, 1.0f, 0.0f);
    orientation.SetColumn(0, Cross(up, forward_ * -1.0f));
    orientation.SetColumn(1, up);
    orientation.SetColumn(2, forward_ * -1.0f);
    Vehicle& vehicle = VehicleGraphicsDemoScene::Slot(0).GetVehicle();
    vehicle.SetMotion(box_, orientation, Vec3f());
    vehicle.UpdateGraphicsPose();
    car.Update();
  }
  void TearDown() override {
    GetPitCrew().Release();
    GetGame().SetSession(0);
    demo_.reset();
    GetPlayerFile().ResetToDefaults();
  }
  void Expect(const char* name) {
    GraphicsDevice& device = GraphicsDevice::Global();
    DrawScene(device, *demo_->scene);
    golden::Frame f;
    ASSERT_EQ(gpu::ReadGlBackBuffer(device.Device(), &f.pixels, &f.width, &f.height), gpu::kOk);
    golden::ExpectMatches(kGolden, name, f);
  }

  std::unique_ptr<VehicleGraphicsDemoScene> demo_;
  View* view_ = nullptr;
  Vec3f box_, forward_;
};

// The view from behind the stall on the pit road's side, looking at the car and the board.
void PlaceBehind(View& view, const Vec3f& box, const Vec3f& forward) {
  const Vec3f inward = Normalized(ToFloat(DemoStallBoardPosition(0)) - box);
  vehgfx_gl::PlaceView(view, box - forward * 7.0f - inward * 4.0f + Vec3f(0.0f, 3.5f, 0.0f),
                       box + inward * 0.8f + Vec3f(0.0f, 0.6f, 0.0f));
}

TEST_F(PitStallGl, ADressedStall) {
  GetPitMan().SetupPitStall(0, &VehicleGraphicsDemoScene::Slot(0));
  PlaceBehind(*view_, box_, forward_);
  Expect("pit_stall_dressed");
}

// The demo car with pictures of its own beside its paint scheme dresses the stall with them
// (purple) instead of the data folder's defaults (yellow).
TEST_F(PitStallGl, AStallDressedWithTheCarsOwnPictures) {
  int own = -1;
  for (int i = 0; i < GetVehicleList().GetCount(); ++i) {
    if (AsciiEqualNoCase(GetVehicleList().GetDefinition(i)->fileName, (std::string(demo_pit_stalls::kOwnPicturesCar) + ".veh").c_str())) own = i;
  }
  ASSERT_GE(own, 0);
  VehicleSlot& slot = VehicleGraphicsDemoScene::Slot(1);
  slot.SetDefinition(own);
  GetPitMan().SetupPitStall(0, &slot);
  PlaceBehind(*view_, box_, forward_);
  Expect("pit_stall_own_pictures");
}

// Every stall is drawn wherever the camera stands: seen from above, the pixel at the box's
// centre changes when the stall is shown (the objects stand away from the scene's origin,
// and their culling must follow their placement).
TEST_F(PitStallGl, EveryStallIsDrawnFromAboveIt) {
  const auto centre = [this] {
    GraphicsDevice& device = GraphicsDevice::Global();
    DrawScene(device, *demo_->scene);
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    EXPECT_EQ(gpu::ReadGlBackBuffer(device.Device(), &pixels, &width, &height), gpu::kOk);
    return pixels.empty() ? 0u : pixels[(height / 2) * width + width / 2];
  };
  for (int stall : {1, 4, 9, 10, 26, 42}) {
    SCOPED_TRACE(stall);
    const Vec3f box = ToFloat(DemoStallBoxPosition(stall));
    vehgfx_gl::PlaceView(*view_, box + Vec3f(0.3f, 9.0f, 0.0f), box);
    GetPitMan().SetupPitStall(stall, nullptr);
    const uint32_t hidden = centre();
    GetPitMan().SetupPitStall(stall, &VehicleGraphicsDemoScene::Slot(0));
    const uint32_t shown = centre();
    int difference = 0;
    for (int shift : {0, 8, 16}) difference += std::abs(static_cast<int>((shown >> shift) & 0xFF) - static_cast<int>((hidden >> shift) & 0xFF));
    EXPECT_GT(difference, 60) << std::hex << shown << " " << hidden;
  }
}

TEST_F(PitStallGl, TheCrewAroundThePlayersCarAtMidStop) {
  GetPitMan().SetupPitStall(0, &VehicleGraphicsDemoScene::Slot(0));
  GetPitMan().LoadCrewSets();
  PitCrew& crew = GetPitCrew();
  constexpr int kSet = 13;  // four tyres and fuel
  ASSERT_TRUE(crew.IsSetLoaded(kSet));
  crew.PlaceAtStall(box_ - forward_ * 10.0f, box_);
  crew.SelectSet(kSet);
  crew.Start(kSet, 0.0f);
  crew.Update(0.0f);
  const float mid = crew.GetLength(kSet) * 0.5f;
  crew.Update(mid);
  crew.Update(mid);  // past the reset frames
  PlaceBehind(*view_, box_, forward_);
  Expect("pit_crew_mid_stop");
}

}  // namespace

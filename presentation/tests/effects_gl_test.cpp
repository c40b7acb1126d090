// The effects on the OpenGL back end (golden images), from the demo installation's terrain
// table and its particle textures: on the demo oval, a car scraping the outer wall of the
// front straight with tyre smoke rising behind its rear wheels and sparks flying off the
// wall; and a standing start with spinning rear wheels seen from the driver's seat.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/overlay/tests/golden_frame.h"
#include "engine/gfx/render/render_walk.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"
#include "platform/gpu/gl/gl_backend.h"
#include "player/plrfile.h"
#include "presentation/specialfx.h"
#include "presentation/tests/vehgfx_fixture.h"
#include "presentation/tests/vehgfx_gl_stage.h"
#include "shell/random.h"
#include "tools/lib/track_description.h"
#include "tools/lib/track_surfaces.h"

namespace {

const char* kGolden = "presentation/tests/golden";
using vehgfx_gl::kHeight;
using vehgfx_gl::kWidth;

Vec3f ToF(const Vec3d& v) { return Vec3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)); }

class FixedSource : public RandomSource {
 public:
  uint32_t TickCount() override { return 4711; }
  uint64_t TimeStampCounter() override { return 0x12345678ull; }
};

// A still clock the test moves and the camera where the view stands.
class StillContext : public EffectsContext {
 public:
  double now = 100.0;
  float step = 0.025f;
  Vec3f camera;

  EffectsSettings Settings() override {
    EffectsSettings s;
    s.specialFx = SpecialFX::kMaxDetail;
    s.smokeFlow = false;
    return s;
  }
  double Now() override { return now; }
  float FrameStep() override { return step; }
  bool IsPlayingBack() override { return false; }
  int ReplayDirection() override { return 1; }
  bool IsPaused() override { return false; }
  bool IsTapeClamped() override { return true; }
  long PhysicsTick() override { return 0; }
  float RainAmount() override { return 0.0f; }
  bool Camera(Vec3f* position, Vec3f* velocity) override {
    *position = camera;
    *velocity = Vec3f();
    return true;
  }
  int ViewedSlot() override { return 0; }
  int CarCount() override { return 0; }
  bool CarFlowPoint(int, Vec3f*, int*) override { return false; }
  EffectsGround FindGround(const Vec3f&, float, const HatPoly*) override {
    return EffectsGround();  // no ground polygon: smoke sits 0.25 m below its point, sparks fly free
  }
};

// The demo oval with the demo's terrain table and its particle systems in the track scene,
// as a session makes them, on a still clock and a fixed presentation stream; the player's
// car loaded in slot 0.
class EffectsGl : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string oval = std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval/Oval.scn";
    demo_ = std::make_unique<VehicleGraphicsDemoScene>(nullptr, true, kWidth, kHeight, oval.c_str());
    ASSERT_TRUE(demo_->ok) << "no OpenGL device or demo track: " << EngineCore::LastErrorText();
    view_ = demo_->scene->FindView("MAINVIEW");
    ASSERT_NE(view_, nullptr);
    view_->SetActive(true);
    if (View* rear = demo_->scene->FindView("REARVIEW")) rear->SetActive(false);
    // The presentation stream from fixed readings, so the particles' draws repeat.
    GetRandom().SetSource(&source_);
    GetRandom().Seed();
    GetPlayerFile().graphics.specialFX.Set(SpecialFX::kMaxDetail);
    fx_.SetContext(&context_);
    TerrainIniContext terrain;
    terrain.defaultSearchPath = std::string(VORTREK_DEMO_DIR) + "/Vehicles/";
    ASSERT_TRUE(fx_.GetTerrainMaterials().Read((std::string(VORTREK_DEMO_DIR) + "/" + track::kTerrainIni).c_str(), terrain));
    EngineCore::AddSearchPath(fx_.GetTerrainMaterials().GetSearchPath().c_str());
    MasArchive* archive = nullptr;
    EngineCore::OpenMasFile(&archive, fx_.GetTerrainMaterials().GetMasFile().c_str());
    fx_.CreateParticleSystems(demo_->scene);
    EngineCore::RemoveSearchPath(fx_.GetTerrainMaterials().GetSearchPath().c_str());
    if (archive != nullptr) EngineCore::CloseMasFile(archive);
    fx_.CacheReactions();
    ASSERT_NE(fx_.GetSparkReaction(), nullptr);
    const int racing = fx_.FindTerrainMaterial(track::materials::kRacing);
    ASSERT_GE(racing, 0);
    surface_ = fx_.GetTerrainMaterial(racing);
    car_ = &VehicleGraphicsDemoScene::LoadCar(0, vehgfx_gl::ClockZero);
    ASSERT_NE(car_->GetRootInstance(), nullptr);
  }
  void TearDown() override {
    fx_.Post();
    fx_.SetContext(nullptr);
    GetRandom().SetSource(nullptr);
    GetPlayerFile().graphics.specialFX.Reset();
    demo_.reset();
  }
  // The car on the front straight `s` m on, `lateral` m left of the centre line, nose
  // ahead, moving at `speed`.
  void PlaceCar(double s, double lateral, float speed) {
    ahead_ = ToF(track_.Heading(s));
    left_ = ToF(track_.Left(s));
    centre_ = ToF(track_.SurfacePoint(s, lateral));
    const Vec3f up(0, 1, 0);
    Mat3f orientation;
    orientation.SetColumn(0, Cross(up, -ahead_));
    orientation.SetColumn(1, up);
    orientation.SetColumn(2, -ahead_);
    Vehicle& vehicle = VehicleGraphicsDemoScene::Slot(0).GetVehicle();
    vehicle.SetMotion(centre_ + Vec3f(0, 0.55f, 0), orientation, ahead_ * speed);
    vehicle.UpdateGraphicsPose();
    car_->Update();
  }
  int LiveSmoke() {
    int smoke = 0;
    for (int i = 0; i < fx_.GetReactionCount(); ++i)
      if (fx_.GetReaction(i)->kind == reaction_kind::kTireSmoke) smoke += fx_.GetReaction(i)->liveCount;
    return smoke;
  }
  void ExpectPicture(const char* name) {
    GraphicsDevice& device = GraphicsDevice::Global();
    DrawScene(device, *demo_->scene);
    golden::Frame f;
    ASSERT_EQ(gpu::ReadGlBackBuffer(device.Device(), &f.pixels, &f.width, &f.height), gpu::kOk);
    golden::ExpectMatches(kGolden, name, f);
  }

  std::unique_ptr<VehicleGraphicsDemoScene> demo_;
  View* view_ = nullptr;
  FixedSource source_;
  SpecialFX& fx_ = GetSpecialFX();
  StillContext context_;
  const TerrainMaterial* surface_ = nullptr;
  VehicleGraphics* car_ = nullptr;
  const track::TrackDescription track_;
  Vec3f ahead_, left_, centre_;
};

// The puffs are the puff picture's soft discs, not squares.
TEST_F(EffectsGl, SmokeAndSparksBehindACarScrapingTheWall) {
  // The car on the front straight against the outer wall, its right side scraping along it
  // at 25 m/s.
  const double s = 40.0;
  PlaceCar(s, -track_.HalfWidth(s) + 1.1, 25.0f);
  const Vec3f up(0, 1, 0);

  // Half a second of the scrape: each rear tyre smoking every 0.05 s as the car moves on,
  // and a burst of sparks off the wall each frame at the car's outer front corner.
  const Vec3f eye = centre_ + ahead_ * 6.5f + left_ * 3.5f + Vec3f(0, 1.6f, 0);
  context_.camera = eye;
  WheelEffects wheels[2];
  for (int frame = 0; frame < 20; ++frame) {
    const Vec3f moved = ahead_ * (25.0f * 0.025f * static_cast<float>(frame - 20));
    for (int w = 0; w < 2; ++w) {
      wheels[w].tireSmoke = 1.0f;
      const Vec3f tyre = centre_ + moved - ahead_ * 1.4f + left_ * (w == 0 ? 0.8f : -0.8f);
      fx_.EmitSurfaceReactions(surface_, wheels[w], context_.now, tyre, ahead_ * 25.0f, nullptr, 0);
    }
    const Vec3f corner = centre_ + moved + ahead_ * 2.2f - left_ * 1.0f + Vec3f(0, 0.3f, 0);
    fx_.GetSparkReaction()->EmitBurst(corner, 8, ahead_ * 4.0f + left_ * 5.0f + up * 4.0f, 3.0f, nullptr, 0xFFB040, 0.0f);
    fx_.Update();
    context_.now += context_.step;
  }

  vehgfx_gl::PlaceView(*view_, eye, centre_ - ahead_ * 3.0f + Vec3f(0, 0.4f, 0));
  EXPECT_GT(LiveSmoke(), 10);
  EXPECT_GT(fx_.GetSparkReaction()->liveCount, 10);
  ExpectPicture("effects_smoke_and_sparks");
}

// A full-throttle standing start seen from the driver's seat: both rear tyres smoke for a
// second and a half with the car still on its spot. The smoke stays at the wheels, behind
// and beside the driver; the puffs that have grown round the driver's eye are not drawn, so
// the dashboard and the track ahead stay in view.
TEST_F(EffectsGl, WheelspinAtAStandingStartSeenFromTheCockpit) {
  PlaceCar(40.0, 0.0, 0.0f);
  car_->SetViewMode(VehicleGraphics::kViewCockpit, true);
  car_->Update();
  const Vec3f eye = car_->GetEyePosition();
  context_.camera = eye;
  WheelEffects wheels[2];
  for (int frame = 0; frame < 60; ++frame) {
    for (int w = 0; w < 2; ++w) {
      wheels[w].tireSmoke = 1.0f;
      const Vec3f tyre = centre_ - ahead_ * 1.4f + left_ * (w == 0 ? 0.81f : -0.81f);
      fx_.EmitSurfaceReactions(surface_, wheels[w], context_.now, tyre, Vec3f(), nullptr, 0);
    }
    fx_.Update();
    context_.now += context_.step;
  }
  EXPECT_GT(LiveSmoke(), 10);
  // With the cockpit's near clip: the driver looking ahead (no smoke over the view), then
  // glancing back over the shoulder at the left rear wheel (its smoke beside the car).
  const float farClip = view_->FarClip();
  view_->SetClipPlanes(0.05f, farClip);
  vehgfx_gl::PlaceView(*view_, eye, eye + ahead_ * 10.0f - Vec3f(0, 0.8f, 0));
  ExpectPicture("effects_cockpit_standing_start");
  vehgfx_gl::PlaceView(*view_, eye, centre_ - ahead_ * 3.0f + left_ * 1.5f + Vec3f(0, 0.3f, 0));
  ExpectPicture("effects_cockpit_glance_back");
}

}  // namespace

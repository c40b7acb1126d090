// The effects on the OpenGL back end (golden image): on the demo oval, a car scraping the
// outer wall of the front straight with tyre smoke rising behind its rear wheels and sparks
// flying off the wall, from the demo installation's terrain table and its particle textures.
#include <gtest/gtest.h>

#include <cmath>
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

TEST(EffectsGl, SmokeAndSparksBehindACarScrapingTheWall) {
  const std::string oval = std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval/Oval.scn";
  VehicleGraphicsDemoScene demo(nullptr, true, kWidth, kHeight, oval.c_str());
  ASSERT_TRUE(demo.ok) << "no OpenGL device or demo track: " << EngineCore::LastErrorText();
  View* view = demo.scene->FindView("MAINVIEW");
  ASSERT_NE(view, nullptr);
  view->SetActive(true);
  if (View* rear = demo.scene->FindView("REARVIEW")) rear->SetActive(false);
  // The presentation stream from fixed readings, so the particles' draws repeat.
  FixedSource source;
  GetRandom().SetSource(&source);
  GetRandom().Seed();

  // The demo's terrain table and its particle systems in the track scene, as a session
  // makes them.
  GetPlayerFile().graphics.specialFX.Set(SpecialFX::kMaxDetail);
  SpecialFX& fx = GetSpecialFX();
  StillContext context;
  fx.SetContext(&context);
  TerrainIniContext terrain;
  terrain.defaultSearchPath = std::string(VORTREK_DEMO_DIR) + "/Vehicles/";
  ASSERT_TRUE(fx.GetTerrainMaterials().Read((std::string(VORTREK_DEMO_DIR) + "/" + track::kTerrainIni).c_str(), terrain));
  EngineCore::AddSearchPath(fx.GetTerrainMaterials().GetSearchPath().c_str());
  MasArchive* archive = nullptr;
  EngineCore::OpenMasFile(&archive, fx.GetTerrainMaterials().GetMasFile().c_str());
  fx.CreateParticleSystems(demo.scene);
  EngineCore::RemoveSearchPath(fx.GetTerrainMaterials().GetSearchPath().c_str());
  if (archive != nullptr) EngineCore::CloseMasFile(archive);
  fx.CacheReactions();
  ASSERT_NE(fx.GetSparkReaction(), nullptr);
  const int racing = fx.FindTerrainMaterial(track::materials::kRacing);
  ASSERT_GE(racing, 0);
  const TerrainMaterial* surface = fx.GetTerrainMaterial(racing);

  // The car on the front straight against the outer wall, its right side scraping along it
  // at 25 m/s.
  VehicleGraphics& car = VehicleGraphicsDemoScene::LoadCar(0, vehgfx_gl::ClockZero);
  ASSERT_NE(car.GetRootInstance(), nullptr);
  const track::TrackDescription track;
  const double s = 40.0;
  const Vec3f ahead = ToF(track.Heading(s)), left = ToF(track.Left(s)), up(0, 1, 0);
  const Vec3f centre = ToF(track.SurfacePoint(s, -track.HalfWidth(s) + 1.1));
  Mat3f orientation;
  orientation.SetColumn(0, Cross(up, -ahead));
  orientation.SetColumn(1, up);
  orientation.SetColumn(2, -ahead);
  Vehicle& vehicle = VehicleGraphicsDemoScene::Slot(0).GetVehicle();
  vehicle.SetMotion(centre + Vec3f(0, 0.55f, 0), orientation, ahead * 25.0f);
  vehicle.UpdateGraphicsPose();
  car.Update();

  // Half a second of the scrape: each rear tyre smoking every 0.05 s as the car moves on,
  // and a burst of sparks off the wall each frame at the car's outer front corner.
  const Vec3f eye = centre + ahead * 6.5f + left * 3.5f + Vec3f(0, 1.6f, 0);
  context.camera = eye;
  WheelEffects wheels[2];
  for (int frame = 0; frame < 20; ++frame) {
    const Vec3f moved = ahead * (25.0f * 0.025f * static_cast<float>(frame - 20));
    for (int w = 0; w < 2; ++w) {
      wheels[w].tireSmoke = 1.0f;
      const Vec3f tyre = centre + moved - ahead * 1.4f + left * (w == 0 ? 0.8f : -0.8f);
      fx.EmitSurfaceReactions(surface, wheels[w], context.now, tyre, ahead * 25.0f, nullptr, 0);
    }
    const Vec3f corner = centre + moved + ahead * 2.2f - left * 1.0f + Vec3f(0, 0.3f, 0);
    fx.GetSparkReaction()->EmitBurst(corner, 8, ahead * 4.0f + left * 5.0f + up * 4.0f, 3.0f, nullptr, 0xFFB040, 0.0f);
    fx.Update();
    context.now += context.step;
  }

  vehgfx_gl::PlaceView(*view, eye, centre - ahead * 3.0f + Vec3f(0, 0.4f, 0));
  int smoke = 0;
  for (int i = 0; i < fx.GetReactionCount(); ++i)
    if (fx.GetReaction(i)->kind == reaction_kind::kTireSmoke) smoke += fx.GetReaction(i)->liveCount;
  EXPECT_GT(smoke, 10);
  EXPECT_GT(fx.GetSparkReaction()->liveCount, 10);
  GraphicsDevice& device = GraphicsDevice::Global();
  DrawScene(device, *demo.scene);
  golden::Frame f;
  ASSERT_EQ(gpu::ReadGlBackBuffer(device.Device(), &f.pixels, &f.width, &f.height), gpu::kOk);
  golden::ExpectMatches(kGolden, "effects_smoke_and_sparks", f);

  fx.Post();
  fx.SetContext(nullptr);
  GetRandom().SetSource(nullptr);
  GetPlayerFile().graphics.specialFX.Reset();
}

}  // namespace

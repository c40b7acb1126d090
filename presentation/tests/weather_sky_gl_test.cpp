// The demo oval's sky on the OpenGL back end (golden images): looking up from the track, the
// sky dome with its cloud decks as the scene file sets them, then with the
// weather's overcast (the fair-weather deck opaque, the rain deck rolled in across the sky).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/overlay/tests/golden_frame.h"
#include "engine/gfx/render/render_walk.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"
#include "platform/gpu/gl/gl_backend.h"
#include "presentation/tests/vehgfx_fixture.h"
#include "presentation/tests/vehgfx_gl_stage.h"
#include "presentation/weather_sky.h"
#include "shell/random.h"

namespace {

const char* kGolden = "presentation/tests/golden";
constexpr int kWidth = 320, kHeight = 240;

golden::Frame Draw(Scene& scene) {
  GraphicsDevice& device = GraphicsDevice::Global();
  DrawScene(device, scene);
  golden::Frame f;
  EXPECT_EQ(gpu::ReadGlBackBuffer(device.Device(), &f.pixels, &f.width, &f.height), gpu::kOk);
  return f;
}

// The mean brightness of the frame's top quarter (the sky).
double SkyBrightness(const golden::Frame& f) {
  double sum = 0.0;
  const uint32_t rows = f.height / 4;
  for (uint32_t y = 0; y < rows; ++y) {
    for (uint32_t x = 0; x < f.width; ++x) {
      const uint32_t p = f.pixels[size_t(y) * f.width + x];
      sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
    }
  }
  return sum / (3.0 * rows * f.width);
}

TEST(WeatherSkyGl, TheCloudDecksShowAndTheOvercastDarkensTheSky) {
  const std::string oval = std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval/Oval.scn";
  VehicleGraphicsDemoScene demo(nullptr, true, kWidth, kHeight, oval.c_str());
  ASSERT_TRUE(demo.ok) << "no OpenGL device or demo track: " << EngineCore::LastErrorText();
  View* view = demo.scene->FindView("MAINVIEW");
  ASSERT_NE(view, nullptr);
  view->SetActive(true);
  // From above the front straight, looking up over the infield into the sky.
  const Vec3f eye(0.0f, 20.0f, -150.0f);
  vehgfx_gl::PlaceView(*view, eye, Vec3f(0.0f, 400.0f, 600.0f));

  const golden::Frame fair = Draw(*demo.scene);
  golden::ExpectMatches(kGolden, "sky_scene", fair);

  // The weather at full cover, without scrolling (a still picture): the rain clouds have
  // rolled in over the whole deck and the fair-weather deck is opaque.
  Random random;
  random.Seed();
  WeatherSky sky;
  sky.Init(demo.scene, random, false);
  ASSERT_NE(sky.GetSkybox(), nullptr);
  ASSERT_EQ(sky.GetFairClouds().size(), 1u);
  ASSERT_EQ(sky.GetRainClouds().size(), 1u);
  sky.Update(eye, 0.0f, 1.0f, true, true);
  const golden::Frame overcast = Draw(*demo.scene);
  golden::ExpectMatches(kGolden, "sky_overcast", overcast);
  EXPECT_LT(SkyBrightness(overcast), SkyBrightness(fair) - 10.0);
  sky.Clear();
}

}  // namespace

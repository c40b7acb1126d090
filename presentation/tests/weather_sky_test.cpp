// The weather's sky on a scene built in the test: the skybox and cloud layers following the
// camera, the clouds' alpha by the displayed conditions, and the cloud texture names.
#include "presentation/weather_sky.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/archive/mas_archive.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/mesh/mesh_buffers.h"
#include "platform/gpu/recording_device.h"
#include "presentation/tests/vehgfx_fixture.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/scene/scene.h"
#include "shell/random.h"

namespace {

// An instance of the scene with one section of vertices along x from -100 to 100.
Instance* AddSkyInstance(Scene& scene, const char* name, const Vec3f& position) {
  Instance* instance = nullptr;
  EXPECT_EQ(scene.CreateInstance(&instance, name, nullptr, 0), 0);
  auto* mesh = new Mesh();
  mesh->sections.emplace_back();
  for (float x : {-100.0f, -50.0f, 0.0f, 50.0f, 100.0f}) {
    MeshVertex v;
    v.position = {x, 0.0f, 0.0f};
    mesh->sections.back().vertices.push_back(v);
  }
  instance->AppendMesh(mesh);
  instance->SetPosition(position.x, position.y, position.z);
  scene.AddInstance(instance);
  return instance;
}

uint32_t Alpha(Instance* instance, int vertex) { return instance->GetMesh(0)->sections[0].vertices[vertex].colour >> 24; }

TEST(WeatherSky, FollowsTheCameraAndFadesTheClouds) {
  Scene scene;
  Instance* sky = AddSkyInstance(scene, "SKYBOXI", {1, 2, 3});
  Instance* layer = AddSkyInstance(scene, "CLOUDS", {0, 300, 0});
  Instance* fair = AddSkyInstance(scene, "CLOUDSNY", {0, 400, 0});
  Instance* rain = AddSkyInstance(scene, "CLOUDRNY", {0, 500, 0});
  Random random;
  random.Seed();
  WeatherSky w;
  w.Init(&scene, random, true);
  EXPECT_EQ(w.GetSkybox(), sky);
  EXPECT_EQ(w.GetLayerCount(), 2);
  ASSERT_EQ(w.GetFairClouds().size(), 1u);
  ASSERT_EQ(w.GetRainClouds().size(), 1u);
  for (int l = 0; l < 2; ++l) {
    for (int a = 0; a < 2; ++a) {
      EXPECT_GE(w.GetScrollRate(l, a), 0.5f);
      EXPECT_LE(w.GetScrollRate(l, a), 1.0f);
    }
  }

  w.Update({10, 20, 30}, 0.1f, 0.0f, true, true);
  EXPECT_EQ(sky->Position(), (Vec3f{11, 2, 33}));
  EXPECT_EQ(layer->Position(), (Vec3f{0, 320, 0}));
  EXPECT_EQ(fair->Position(), (Vec3f{0, 420, 0}));
  EXPECT_EQ(rain->Position(), (Vec3f{0, 500, 0}));  // rain clouds are not a layer
  EXPECT_EQ(Alpha(fair, 0), 0u);
  EXPECT_EQ(Alpha(rain, 4), 0u);
  w.Update({0, 0, 0}, 0.1f, 0.5f, false, true);
  EXPECT_EQ(sky->Position(), (Vec3f{1, 2, 3}));
  EXPECT_EQ(Alpha(fair, 2), 128u);
  // Half cover: the rain clouds' front stands at the sky's near edge.
  EXPECT_EQ(Alpha(rain, 0), 255u);
  EXPECT_EQ(Alpha(rain, 1), 0u);
  w.Update({0, 0, 0}, 0.1f, 0.75f, false, true);
  EXPECT_EQ(Alpha(rain, 2), 255u);
  EXPECT_EQ(Alpha(rain, 4), 0u);
  w.Update({0, 0, 0}, 0.1f, 1.0f, false, true);
  EXPECT_EQ(Alpha(rain, 4), 255u);
  EXPECT_EQ(Alpha(fair, 4), 255u);

  struct Case {
    float p, d, alpha;
  };
  const Case cases[] = {{0.0f, 0.5f, 1.0f}, {0.25f, 0.5f, 0.0f}, {0.5f, 0.75f, 1.0f}, {0.625f, 0.75f, 0.5f},
                        {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
  for (const Case& c : cases) EXPECT_NEAR(WeatherSky::RollInAlpha(c.p, c.d), c.alpha, 1e-5f) << c.p << " " << c.d;

  // A scene without a sky: nothing found, nothing moved.
  Scene empty;
  w.Init(&empty, random, false);
  EXPECT_EQ(w.GetSkybox(), nullptr);
  EXPECT_EQ(w.GetScrollRate(0, 0), 0.0f);
  w.Update({1, 1, 1}, 0.1f, 0.3f, true, true);
}

// The device's copy of a section's vertices, as the draw reads them.
std::vector<DeviceVertex> DeviceCopy(const MeshSection& s) {
  auto* device = static_cast<gpu::RecordingDevice*>(GraphicsDevice::Global().Device());
  const std::vector<uint8_t> bytes = device->VertexBytes(s.buffers->part.vertices->buffer);
  std::vector<DeviceVertex> out(s.vertices.size());
  const size_t first = s.buffers->part.firstVertex * sizeof(DeviceVertex);
  if (bytes.size() >= first + out.size() * sizeof(DeviceVertex))
    std::memcpy(out.data(), bytes.data() + first, out.size() * sizeof(DeviceVertex));
  return out;
}

// On the demo oval's scene: each frame the cloud decks' scrolled texture coordinates reach the
// device with the alpha the weather gave each vertex; a frame that moves nothing sends nothing.
TEST(WeatherSky, TheDecksScrollOnTheDeviceWithTheWeathersAlpha) {
  const std::string oval = std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval/Oval.scn";
  VehicleGraphicsDemoScene demo(nullptr, false, 640, 480, oval.c_str());
  ASSERT_TRUE(demo.ok) << EngineCore::LastErrorText();
  Random random;
  random.Seed();
  WeatherSky sky;
  sky.Init(demo.scene, random, true);
  ASSERT_EQ(sky.GetFairClouds().size(), 1u);
  ASSERT_EQ(sky.GetRainClouds().size(), 1u);
  std::vector<MeshSection*> decks;
  for (Instance* i : {sky.GetFairClouds()[0], sky.GetRainClouds()[0]}) {
    for (int m = 0; m < i->GetMeshCount(); ++m) {
      for (MeshSection& s : i->GetMesh(m)->sections) {
        if (s.buffers != nullptr && s.vertices.size() > 2) decks.push_back(&s);
      }
    }
  }
  ASSERT_EQ(decks.size(), 2u);
  const auto locks = [] {
    auto* system = static_cast<gpu::RecordingSystem*>(GraphicsDevice::Global().System());
    return system->Log().Count(gpu::Op::kLockVertexBuffer);
  };
  sky.Update({0, 0, 0}, 0.0f, 0.75f, false, true);
  struct Step {
    float frameTime, displayed;
    bool sends;
  };
  const Step steps[] = {{0.1f, 0.75f, true}, {0.025f, 0.75f, true}, {0.0f, 0.75f, false},
                        {0.0f, 0.9f, true},  {0.025f, 0.3f, true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << step.frameTime << " s at " << step.displayed);
    std::vector<std::vector<DeviceVertex>> before;
    for (MeshSection* s : decks) before.push_back(DeviceCopy(*s));
    const size_t locksBefore = locks();
    sky.Update({0, 0, 0}, step.frameTime, step.displayed, false, true);
    EXPECT_EQ(locks() > locksBefore, step.sends);
    for (size_t d = 0; d < decks.size(); ++d) {
      const std::vector<DeviceVertex> after = DeviceCopy(*decks[d]);
      const std::vector<DeviceVertex>& draw = decks[d]->buffers->vertices;
      ASSERT_EQ(after.size(), draw.size());
      for (size_t v = 0; v < after.size(); ++v) {
        // What the device holds is the section's vertices as they now stand.
        const MeshVertex& mv = decks[d]->vertices[v];
        ASSERT_EQ(after[v].diffuse, mv.colour) << d << " " << v;
        ASSERT_EQ(std::memcmp(&after[v], &draw[v], sizeof(DeviceVertex)), 0) << d << " " << v;
        ASSERT_EQ(after[v].position, mv.position);
      }
      const float scroll = sky.GetScrollRate(static_cast<int>(d), 0) * step.frameTime;
      EXPECT_NEAR(after[1].uv[0].x - before[d][1].uv[0].x, scroll, 1e-4f) << d;
    }
  }
  // The fair-weather deck's alpha is the displayed conditions throughout.
  EXPECT_EQ(decks[0]->vertices[5].colour >> 24, 77u);
  sky.Clear();
}

TEST(WeatherSky, CloudTextureNames) {
  struct Case {
    const char* entry;
    char letter;
    const char* name;
  };
  const Case cases[] = {{"CLOUDS2A.TGA", 'C', "CLOUDS2C.TGA"}, {"CLOUDR1B.DDS", 'A', "CLOUDR1A.DDS"},
                        {"CLOUDS7", 'D', "CLOUDS7D.TGA"},      {"CLOUDSE.TGA", 'B', "CLOUDSEB.TGA"},
                        {"CLOUDSD", 'A', "CLOUDSA.TGA"}};
  for (const Case& c : cases) EXPECT_EQ(weather::CloudTextureName(c.entry, c.letter), c.name) << c.entry;
}

// The generated archive holds two sets of each family; every draw picks one of them, and
// an archive without rain clouds gives no names.
TEST(WeatherSky, CloudNamesAreDrawnFromTheTracksArchive) {
  MasArchive archive;
  ASSERT_EQ(archive.Open(VORTREK_DEMO_PATH("/Season04/Tracks/COMMON/LOGOMAP.MAS")), 0);
  EXPECT_EQ(archive.EntryCount(), 16u);
  Random random;
  random.Seed();
  bool seen[2][2] = {};
  for (int i = 0; i < 64; ++i) {
    std::string fair, rain;
    ASSERT_TRUE(weather::ChooseCloudNames(archive, random, &fair, &rain));
    ASSERT_EQ(fair.rfind("CLOUDS", 0), 0u) << fair;
    ASSERT_EQ(rain.rfind("CLOUDR", 0), 0u) << rain;
    seen[0][fair[6] - '1'] = true;
    seen[1][rain[6] - '1'] = true;
    // Each of the four textures of a drawn set is in the archive.
    for (char letter = 'A'; letter <= 'D'; ++letter) {
      EXPECT_EQ(archive.Seek(weather::CloudTextureName(fair, letter).c_str()), 0);
      EXPECT_EQ(archive.Seek(weather::CloudTextureName(rain, letter).c_str()), 0);
    }
  }
  EXPECT_TRUE(seen[0][0] && seen[0][1] && seen[1][0] && seen[1][1]);
  std::vector<uint8_t> tga;
  uint32_t size = 0;
  ASSERT_EQ(archive.ReadEntry("CLOUDR2D.TGA", &tga, &size), 0);
  EXPECT_GE(size, 64u * 64u * 4u);
}

}  // namespace

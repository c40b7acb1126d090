// The view draw on the recording device: bucket states sent once, the order of the four
// passes with the depth clear between the layers, stage groups and passes, fog by the
// device's fog support, and the texture factor.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/tests/device_fixture.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/light/light.h"
#include "engine/gfx/mesh/mesh_buffers.h"
#include "engine/gfx/render/tests/demo_track_scene.h"
#include "engine/gfx/render/render_walk.h"
#include "engine/gfx/render/tests/render_fixture.h"
#include "engine/gfx/render/view_render.h"
#include "engine/gfx/texture/texture.h"
#include "engine/gfx/texture/texture_device.h"
#include "tools/lib/demo_flag.h"

namespace {

using rendertest::RenderFixture;

// Starts from the default adapter and changes just the three capabilities that steer stage
// grouping and the choice of fog path.
gpu::RecordingAdapter AdapterWith(uint32_t maxStages, bool tableFog = true, bool vertexFog = true) {
  gpu::RecordingAdapter a = gpu::DefaultRecordingAdapter();
  a.caps.maxStages = maxStages;
  a.caps.tableFog = tableFog;
  a.caps.vertexFog = vertexFog;
  return a;
}

// The device is made first and goes last: the scene's meshes give their buffers back to it.
struct DeviceHolder {
  explicit DeviceHolder(gpu::RecordingAdapter adapter) : dev({adapter}) {}
  DeviceFixture dev;
};

struct DrawFixture : DeviceHolder, RenderFixture {
  // Materials keep pointers to these frames. A deque leaves its elements in place when it grows at
  // the end, where a vector would move them and break the earlier pointers.
  std::deque<TextureFrame> frames;

  // The device is created and its scene opened before a test can draw; the destructor closes that
  // scene while the device still exists.
  explicit DrawFixture(gpu::RecordingAdapter adapter = AdapterWith(8)) : DeviceHolder(adapter) {
    EXPECT_EQ(dev.Create(), 0);
    dev.device.BeginScene(1);
  }
  ~DrawFixture() { dev.device.EndScene(1); }

  // A textured material of `stages` stages.
  Material* Textured(uint32_t flags = 0, int stages = 1) {
    Material* m = AddMaterial(flags, stages);
    for (int s = 0; s < stages; ++s) SetStageFrame(m, s, &frames.emplace_back(MakeFrame(dev.device, 8)));
    return m;
  }
  // The buffers must be built before drawing, because DrawSection returns without a draw call for
  // a section that has none, and the draw counts below would come out short.
  Instance* Quad(Material* m, float z = 10.0f) {
    Mesh* mesh = QuadMesh({0, 0, z}, 1, m);
    EXPECT_EQ(mesh->BuildBuffers(dev.device, false), 0);
    return AddInstance(mesh);
  }
  // Files the instances into the scene's render lists. Call it after the materials and quads are
  // set up and before DrawBucket or DrawView, which draw only what is filed.
  void Collect() { CollectView(scene, *view, dev.device); }
  std::vector<std::string> Log(gpu::Op op) { return dev.Log().TextsOf(op); }
};

TEST(ViewRender, DrawingABucketTwiceSendsItsStatesOnce) {
  DrawFixture f;
  Material* m = f.Textured();
  m->SetBlend(5, 6);
  f.Quad(m);
  f.Quad(m, 12.0f);
  f.Collect();
  // Both quads share one material, so they land in the same bucket.
  RenderList& list = f.Lists().ListFor(*m);
  ASSERT_EQ(list.count, 2);
  DrawBucket(f.dev.device, f.scene, *f.view, list);
  EXPECT_FALSE(f.dev.Log().StateTexts().empty());
  f.dev.Log().Clear();
  DrawBucket(f.dev.device, f.scene, *f.view, list);
  EXPECT_EQ(f.dev.Log().StateTexts(), std::vector<std::string>{});
  EXPECT_EQ(f.dev.Log().Count(gpu::Op::kDrawIndexedPrimitive), 2u);
  // Two instances: each sends its world transform when the other was drawn before it.
  EXPECT_EQ(f.dev.Log().Count(gpu::Op::kSetTransform), 2u);
}

TEST(ViewRender, PassesRunFarToNearWithADepthClearOnlyAfterAFarLayer) {
  struct Case {
    const char* name;
    bool sky;
    size_t clears;  // the view's clear, and the depth clear when the far layer drew
  } cases[] = {{"a sky in the far layer", true, 2}, {"no far layer", false, 1}};
  for (const Case& c : cases) {
    DrawFixture f;
    Material* ground = f.Textured();
    Material* glass = f.Textured();
    glass->SetBlend(5, 6);
    // Quads are added nearest first, the reverse of the expected drawing order, so the order must
    // come from the passes and not from the order of insertion.
    f.Quad(glass, 5.0f);
    f.Quad(ground, 10.0f);
    if (c.sky) f.Quad(f.Textured(material_class::kFarLayer), 900.0f);
    f.Collect();
    f.dev.Log().Clear();
    DrawView(f.dev.device, f.scene, *f.view);
    EXPECT_EQ(f.dev.Log().Count(gpu::Op::kClear), c.clears) << c.name;
    // Draws and depth clears in order: the sky, the clear, the ground, then the glass.
    std::vector<std::string> order;
    // Blend switches are logged along with clears and draws, so the test also sees that blending
    // comes on after the ground and before the glass.
    for (const gpu::RecordedCall& call : f.dev.Log().Calls()) {
      if (call.op == gpu::Op::kClear) order.push_back("clear");
      if (call.op == gpu::Op::kDrawIndexedPrimitive) order.push_back("draw");
      if (call.op == gpu::Op::kSetRenderState && call.args[0] == uint32_t(gpu::RenderState::kBlend))
        order.push_back(call.args[1] ? "blend" : "opaque");
    }
    const std::vector<std::string> withSky = {"clear", "draw", "clear", "draw", "blend", "draw"};
    const std::vector<std::string> without = {"clear", "draw", "blend", "draw"};
    EXPECT_EQ(order, c.sky ? withSky : without) << c.name;
  }
}

TEST(ViewRender, StageGroupsByDeviceLimitAndMultiPass) {
  struct Case {
    const char* name;
    uint32_t deviceStages;
    bool multiPass;
    size_t draws;
  } cases[] = {
      {"three stages on a device of two, multi-pass: two groups", 2, true, 2},
      {"multi-pass off: the first group only", 2, false, 1},
      {"a device that binds all three: one pass", 4, true, 1},
  };
  for (const Case& c : cases) {
    DrawFixture f(AdapterWith(c.deviceStages));
    // The switch is a process-wide static, so it is put back to true at the end of each case;
    // otherwise later tests would run with multi-pass off.
    MultiPassSwitch() = c.multiPass;
    Material* m = f.Textured(0, 3);
    f.Quad(m);
    f.Collect();
    f.dev.Log().Clear();
    DrawBucket(f.dev.device, f.scene, *f.view, f.Lists().ListFor(*m));
    // With three stages on a device of two, the first group binds stages 0 and 1 and the second
    // binds stage 2, so the bucket is drawn twice. With multi-pass off the loop stops after the
    // first group. A device of four binds the three stages at once.
    EXPECT_EQ(f.dev.Log().Count(gpu::Op::kDrawIndexedPrimitive), c.draws) << c.name;
    if (c.draws == 2) {
      // The second group multiplies over the first where it drew.
      const std::vector<std::string> states = f.dev.Log().TextsOf(gpu::Op::kSetRenderState);
      auto has = [&](const std::string& s) { return std::find(states.begin(), states.end(), s) != states.end(); };
      // 4 is less-or-equal, which lets the second group pass at the depth the first one wrote. 2
      // is less, put back after the last group so that the next bucket starts with the usual test.
      EXPECT_TRUE(has("SetRenderState(DepthFunc, 4)")) << c.name;
      EXPECT_TRUE(has("SetRenderState(DepthFunc, 2)")) << c.name;
    }
    MultiPassSwitch() = true;
  }
}

TEST(ViewRender, FogFollowsTheDeviceAndTheTextureFactorTheAmbient) {
  struct Case {
    const char* name;
    bool table, vertex;
    uint32_t mode;
    const char* expected;  // the mode state sent, or the fog switched off
  } cases[] = {
      {"table fog", true, true, fog_modes::kLinear, "SetRenderState(FogTableMode, 3)"},
      {"vertex fog", false, true, fog_modes::kExp, "SetRenderState(FogVertexMode, 1)"},
      {"neither: the scene draws without fog", false, false, fog_modes::kExp2, nullptr},
  };
  for (const Case& c : cases) {
    DrawFixture f(AdapterWith(8, c.table, c.vertex));
    // DrawView calls ApplyFog only while kFogChanged is set, and ApplyFog clears it, which is what
    // the flag check below relies on. When a device has both kinds of fog, table fog is chosen.
    f.scene.SetFogMode(c.mode);
    f.scene.SetAmbientColor(255, 0, 0);
    f.Quad(f.Textured());
    f.Collect();
    f.dev.Log().Clear();
    DrawView(f.dev.device, f.scene, *f.view);
    const std::vector<std::string> states = f.dev.Log().TextsOf(gpu::Op::kSetRenderState);
    auto has = [&](const std::string& s) { return std::find(states.begin(), states.end(), s) != states.end(); };
    if (c.expected != nullptr) {
      EXPECT_TRUE(has(c.expected)) << c.name;
      EXPECT_TRUE(has("SetRenderState(Fog, 1)")) << c.name;
    } else {
      // Without either capability ApplyFog turns fogOn off again, so DrawView does not reach the
      // line that switches fog on.
      EXPECT_FALSE(has("SetRenderState(Fog, 1)")) << c.name;
    }
    EXPECT_EQ(f.scene.flags & scene_flags::kFogChanged, 0u) << c.name;
    // The complement of (255, 0, 0): 0x0000FFFF.
    EXPECT_TRUE(has("SetRenderState(TextureFactor, 65535)")) << c.name;
    // A second draw sends neither again.
    f.dev.Log().Clear();
    // The factor equals the one kept in the lists and the fog flag is down, so neither is sent.
    // The Fog switch itself is left out of this check, since a view draw turns it off at its end
    // and the next one turns it on again.
    DrawView(f.dev.device, f.scene, *f.view);
    for (const std::string& s : f.dev.Log().TextsOf(gpu::Op::kSetRenderState)) {
      EXPECT_EQ(s.find("TextureFactor"), std::string::npos) << c.name;
      EXPECT_EQ(s.find("FogTableMode"), std::string::npos) << c.name;
    }
  }
}

TEST(ViewRender, ABackgroundPictureIsCopiedOverTheViewport) {
  struct Case {
    const char* name;
    int format;  // the back buffer is 16-bit 565
    std::vector<std::string> clears;
  } cases[] = {
      {"a picture in the display's format: copied, then depth cleared", Texture::kFormat565,
       {"Clear(0, 0x2, 0x00000000, 1.00)"}},
      {"a picture the device cannot copy: the view's colour instead",
       Texture::kFormatRgb,
       {"Clear(0, 0x1, 0x00484848, 1.00)", "Clear(0, 0x2, 0x00000000, 1.00)"}},
  };
  for (const Case& c : cases) {
    DrawFixture f;
    // The picture's image surface has to come from the device that will copy it, so the global
    // texture device is pointed at this one for the case and given back to the global device
    // afterwards.
    TextureDevice::Global().Attach(&f.dev.device);
    {
      Texture picture;
      ASSERT_EQ(picture.Init(64, 32, c.format, 1, Texture::kImageSurface | Texture::kNoFileRead), 0) << c.name;
      f.view->SetBackgroundTexture(&picture);
      View::SetScreenSize(640, 480);
      // Fractions of the 640 x 480 screen: 0.25 * 640 = 160 and 0.5 * 480 = 240, with a size of
      // 320 x 240. The copy takes the smaller of viewport and picture, here 64 x 32.
      f.view->SetViewport(0.25f, 0.5f, 0.5f, 0.5f, false);  // from (160, 240)
      f.Collect();
      f.dev.Log().Clear();
      DrawView(f.dev.device, f.scene, *f.view);
      // Both cases attempt the copy once. In the second it fails, and the fallback clears the
      // viewport to the view's colour before the depth clear.
      EXPECT_EQ(f.dev.Log().Count(gpu::Op::kCopyRects), 1u) << c.name;
      EXPECT_EQ(f.Log(gpu::Op::kClear), c.clears) << c.name;
      // The view holds a pointer to the picture, which goes out of scope at the end of this block,
      // so it is detached first.
      f.view->SetBackgroundTexture(nullptr);
    }
    TextureDevice::Global().Attach(&GraphicsDevice::Global());
  }
}

TEST(ViewRender, LitSectionsAreLitWhenMarkedAndUploadedOnce) {
  DrawFixture f;
  Light* sun = nullptr;
  f.scene.CreateLight(&sun, "SUN", light_flags::kDirectional);
  sun->SetDirection(0, 0, 1);  // along the view: it lights the quad's front (normal -z)
  f.scene.SetAmbientColor(51, 51, 51);
  Material* m = f.AddMaterial();
  m->SetColorFloats(2, Vec4f(0.5f, 0.5f, 0.5f, 1.0f));
  Mesh* mesh = RenderFixture::QuadMesh({0, 0, 10}, 1, m);
  // Prepare lights a section only if its own flags ask for it; the mesh flag on the next line adds
  // gathered lights.
  mesh->sections[0].flags |= mts::kSectionLitPerVertex;
  mesh->flags |= mesh_flags::kLit;
  ASSERT_EQ(mesh->BuildBuffers(f.dev.device, true), 0);
  Instance* car = f.AddInstance(mesh, nullptr, 0, instance_flags::kMoving);
  // A reference to the vertices held with the section's buffers, so each step reads the colours as
  // lighting last left them.
  const std::vector<DeviceVertex>& drawn = mesh->sections[0].buffers->vertices;
  // The steps run in order on one scene, and each starts from what the previous one left behind.
  struct Step {
    const char* name;
    std::function<void()> change;
    size_t uploads;
  } steps[] = {
      {"the first draw lights the section", [] {}, 1},
      {"a second draw leaves it", [] {}, 0},
      {"a move lights it again", [&] { car->SetPosition(0, 0, 1); }, 1},
      {"a light change without a lighting mode leaves it", [&] { sun->SetIntensity(2, 0.5f); }, 0},
      {"with a lighting mode a light change lights it again",
       [&] {
         f.scene.SetLightingMode(1);
         // The step before set the intensity to 0.5 without a relight, so the drawn colour stayed
         // at 0xB3. Back at 1.0 the relight gives 0xB3 again, which is why one expected colour
         // serves the whole table.
         sun->SetIntensity(2, 1.0f);
       },
       1},
  };
  for (const Step& step : steps) {
    step.change();
    f.dev.Log().Clear();
    DrawScene(f.dev.device, f.scene);
    // One lock of the vertex buffer stands for one upload, so the count shows whether the section
    // was lit again.
    EXPECT_EQ(f.dev.Log().Count(gpu::Op::kLockVertexBuffer), step.uploads) << step.name;
    // Ambient 51 plus the sun's full diffuse share of 127.5 (rounded up).
    EXPECT_EQ(drawn[0].diffuse, 0xFFB3B3B3u) << step.name;
  }
}

TEST(ViewRender, ShadowPassesRunOnlyWhileShadowsAreOn) {
  DrawFixture f;
  int projected = 0;
  ShadowPassHooks hooks;
  // The hook captures a local counter by reference but is stored in a process-wide static, so the
  // test ends by installing empty hooks.
  hooks.project = [&](GraphicsDevice&, Scene&, View&) { ++projected; };
  SetShadowPassHooks(hooks);
  f.Quad(f.Textured());
  f.Collect();
  DrawView(f.dev.device, f.scene, *f.view);
  EXPECT_EQ(projected, 0);  // no shadows listed
  // Shadows count as wanted only if kShadowsOff is clear and the scene lists at least one; this
  // scene lists none.
  EXPECT_FALSE(ShadowPassesWanted(f.scene));
  SetShadowPassHooks({});
}

TEST(ViewRender, TheDemoOvalDrawsThroughItsMainView) {
  ASSERT_EQ(EngineCore::Init(nullptr, 0, 0, 0), 0);
  ASSERT_EQ(EngineCore::BuildAdapterList(0), 1);
  ASSERT_EQ(EngineCore::SelectDisplayMode(0, 640, 480, 7, 60, 1, 0), 0);
  View::SetScreenSize(640, 480);
  // Set before the track loads and opened again at the end, so that later tests in the same
  // process load with the full mask.
  EngineCore::SetLoadVisGroupMask(0x10, 0);  // the racing surface with shadows only
  GraphicsDevice& device = GraphicsDevice::Global();
  auto* system = dynamic_cast<gpu::RecordingSystem*>(device.System());
  ASSERT_NE(system, nullptr);
  {
    // The inner block destroys the track before ReleaseDevice runs, while the device its buffers
    // belong to still exists.
    benchtrack::DemoTrack track;
    ASSERT_TRUE(track.Load()) << EngineCore::LastErrorText();
    // Drops the calls made while loading, so the counts below cover just the one frame.
    system->Log().Clear();
    ASSERT_EQ(EngineCore::Scenes(), std::vector<Scene*>{track.scene});
    EXPECT_EQ(EngineCore::BuildRenderLists(), 0);  // the frame's walk of the loaded scenes
    // The sky first (the far layer), a depth clear, then the track, walls, grass and stands;
    // last the shadow pass clears the car's shadow texture before drawing its caster.
    EXPECT_EQ(system->Log().Count(gpu::Op::kClear), 3u);
    EXPECT_GE(system->Log().Count(gpu::Op::kDrawIndexedPrimitive), 8u);
    for (const gpu::RecordedCall& call : system->Log().Calls()) EXPECT_FALSE(gpu::Failed(call.result)) << call.text;
    // Every section of the track sits in a list with room for it.
    EXPECT_GE(RenderListsOf(*track.scene).FiledCount(), 8);
  }
  EngineCore::SetLoadVisGroupMask(0xFFFFFFFFu, 1);
  EngineCore::ReleaseDevice();
  EngineCore::Shutdown();
}

// Drawing the scene steps its node animations: the demo flag's cloth moves from one frame
// to the next while the pole stays where it was.
TEST(ViewRender, DrawingTheDemoOvalWavesItsFlag) {
  ASSERT_EQ(EngineCore::Init(nullptr, 0, 0, 0), 0);
  ASSERT_EQ(EngineCore::BuildAdapterList(0), 1);
  ASSERT_EQ(EngineCore::SelectDisplayMode(0, 640, 480, 7, 60, 1, 0), 0);
  View::SetScreenSize(640, 480);
  GraphicsDevice& device = GraphicsDevice::Global();
  {
    benchtrack::DemoTrack track;
    ASSERT_TRUE(track.Load()) << EngineCore::LastErrorText();
    Instance* flag = track.scene->FindInstance(demo_flag::kInstance);
    ASSERT_NE(flag, nullptr);
    Mesh* mesh = flag->FirstMesh();
    ASSERT_NE(mesh, nullptr);
    // Collects the drawn positions of one flag node. The low byte of a source vertex's colour
    // holds its node number, 1 for the cloth and 0 for the pole, and the buffer's vertices are
    // read at the same index. Sections without buffers are skipped.
    auto drawnCloth = [mesh](int node) {
      std::vector<Vec3f> out;
      for (MeshSection& s : mesh->sections)
        for (size_t i = 0; i < s.vertices.size() && s.buffers != nullptr; ++i)
          if ((s.vertices[i].colour & 0xFF) == static_cast<uint32_t>(node)) out.push_back(s.buffers->vertices[i].position);
      return out;
    };
    DrawScene(device, *track.scene);
    // Copies, not references, because the next draw writes new positions into the same buffers.
    const std::vector<Vec3f> clothBefore = drawnCloth(1);
    const std::vector<Vec3f> poleBefore = drawnCloth(0);
    // Guards the comparisons below: if the node selection matched nothing, two empty lists would
    // compare equal and say nothing about movement.
    ASSERT_FALSE(clothBefore.empty());
    // Real time has to pass between the two draws for the cloth to reach a different pose.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    DrawScene(device, *track.scene);
    EXPECT_NE(drawnCloth(1), clothBefore) << "the cloth swings between frames";
    EXPECT_EQ(drawnCloth(0), poleBefore) << "the pole stands";
  }
  EngineCore::ReleaseDevice();
  EngineCore::Shutdown();
}

}  // namespace

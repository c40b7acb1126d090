// The demo oval's shadow caster: on the recording device its car body finds the racing
// surface under it as receivers through the scene's receiver walk (at the lowest shadow
// detail the track is loaded without receivers and nothing is projected); on the OpenGL
// back end the view draw darkens the track beside the car.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/render/render_walk.h"
#include "engine/gfx/render/tests/demo_track_scene.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/shadow/shadow_render.h"
#include "engine/gfx/view/view.h"
#include "platform/gpu/gl/gl_backend.h"
#include "platform/gpu/gl/tests/gl_test_support.h"
#include "platform/gpu/recording_device.h"
#include "tools/lib/demo_flag.h"

namespace {

TEST(ShadowDemoScene, TheCarCastsOnTheRacingSurfaceWhereTheDetailAllowsIt) {
  struct Case {
    const char* name;
    uint32_t loadGroups;  // the load-time mask VidMan sets for a shadow detail
    bool receivers;
  };
  const Case cases[] = {
      {"default detail", 0xF, true},
      {"detail 0", 0x10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(EngineCore::Init(nullptr, 0, 0, 0), 0);
    ASSERT_EQ(EngineCore::BuildAdapterList(0), 1);
    ASSERT_EQ(EngineCore::SelectDisplayMode(0, 640, 480, 7, 60, 1, 0), 0);
    View::SetScreenSize(640, 480);
    EngineCore::SetLoadVisGroupMask(c.loadGroups, 1);
    EngineCore::SetLoadVisGroupMask(~c.loadGroups, 0);
    EngineCore::AddSearchPath((std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval").c_str());
    Scene* scene = nullptr;
    const std::string file = std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval/Oval.scn";
    ASSERT_EQ(EngineCore::LoadScene(&scene, file.c_str(), 0), 0) << EngineCore::LastErrorText();

    Instance* car = scene->FindInstance("SHADOWCAR");
    ASSERT_NE(car, nullptr);
    Shadow* shadow = car->ShadowObject();
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(shadow->IsSetUp());
    ASSERT_EQ(scene->ShadowTextures().size(), 1u);
    View* view = scene->FindView("MAINVIEW");
    ASSERT_NE(view, nullptr);
    view->Apply(view_apply::kViewMatrix | view_apply::kProjection | view_apply::kViewport, nullptr);
    view->ComputeWorldPlanes();
    car->UpdateTransform(nullptr, nullptr);
    ASSERT_EQ(car->CullTest(*view, *car->FirstMesh()), 1) << "the car stands in the main view";

    // Receivers are first collected once the shadow's refresh interval has passed since it
    // was set up at load.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    GraphicsDevice& device = GraphicsDevice::Global();
    ShadowPassScene pass;
    pass.scene = &scene->ShadowSceneLink();
    pass.shadows = &scene->InstanceLists().shadows;
    pass.textures = scene->ShadowTextures();
    pass.sceneFlags = scene->flags;
    device.BeginScene(1);
    ProjectShadows(device, pass, *view);
    device.EndScene(1);
    if (c.receivers) {
      EXPECT_GT(shadow->ReceiverVertexCount(), 0);
      EXPECT_EQ(shadow->ReceiverVertexCount() % 3, 0);
    } else {
      EXPECT_EQ(shadow->ReceiverVertexCount(), 0);
    }

    EXPECT_EQ(EngineCore::UnloadScene(scene), 0);
    EngineCore::SetLoadVisGroupMask(0xFFFFFFFFu, 1);
    EngineCore::ReleaseDevice();
    EngineCore::Shutdown();
  }
}

}  // namespace

namespace {

// The demo oval drawn on the OpenGL back end through its main view: with shadows on, the
// racing surface under the car body comes out darker than with the scene's shadows off,
// and nothing comes out brighter.
TEST(ShadowDemoScene, TheCarsShadowDarkensTheDrawnTrack) {
  GraphicsDevice& device = GraphicsDevice::Global();
  device.SetSystemFactory([] {
    auto system = gpu::CreateGlSystem();
    gltest::PinLoadedLibraries();  // the leak checker can still name the driver
    return system;
  });
  ASSERT_EQ(EngineCore::Init(nullptr, 0, 0, 0), 0);
  const bool made = EngineCore::BuildAdapterList(0) == 1 && EngineCore::SelectDisplayMode(0, 640, 480, 7, 60, 1, 0) == 0;
  EXPECT_TRUE(made);
  if (made) {
    View::SetScreenSize(640, 480);
    EngineCore::SetLoadVisGroupMask(0x10, 0);  // the racing surface that receives
    benchtrack::DemoTrack track;
    ASSERT_TRUE(track.Load()) << EngineCore::LastErrorText();
    // The start-line flag waves between the frames compared; only the shadow may differ.
    if (Instance* flag = track.scene->FindInstance(demo_flag::kInstance)) flag->Hide();
    auto frame = [&] {
      DrawScene(device, *track.scene);
      std::vector<uint32_t> px;
      uint32_t w = 0, h = 0;
      EXPECT_EQ(gpu::ReadGlBackBuffer(device.Device(), &px, &w, &h), gpu::kOk);
      return px;
    };
    frame();
    // The receivers are collected once the refresh interval has passed since set-up.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const std::vector<uint32_t> shadowed = frame();
    track.scene->SetFlag8000();
    const std::vector<uint32_t> plain = frame();
    ASSERT_EQ(shadowed.size(), plain.size());
    // The car stands in the middle of the view, about 80 m away: its shadow is a small patch
    // beside it on the racing surface.
    int darker = 0, brighter = 0, left = 640, right = 0, top = 480, bottom = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
      bool dark = false;
      for (int shift : {16, 8, 0}) {
        const int a = int((shadowed[i] >> shift) & 0xFF), b = int((plain[i] >> shift) & 0xFF);
        if (a < b - 8) dark = true;
        if (a > b + 2) ++brighter;
      }
      if (!dark) continue;
      ++darker;
      const int x = int(i % 640), y = int(i / 640);
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
    EXPECT_GT(darker, 20) << "pixels under the car's shadow";
    EXPECT_EQ(brighter, 0);
    EXPECT_GE(left, 280);
    EXPECT_LE(right, 360);
    EXPECT_GE(top, 220);
    EXPECT_LE(bottom, 290);
    EngineCore::SetLoadVisGroupMask(0xFFFFFFFFu, 1);
  }
  EngineCore::ReleaseDevice();
  EngineCore::Shutdown();
  device.SetSystemFactory(nullptr);
}

}  // namespace

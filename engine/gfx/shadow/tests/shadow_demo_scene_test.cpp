// The demo oval's shadow caster on the recording device: its car body finds the racing
// surface under it as receivers through the scene's receiver walk, and the projection draws
// them; at the lowest shadow detail the track is loaded without receivers and nothing is
// projected.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/shadow/shadow_render.h"
#include "engine/gfx/view/view.h"
#include "platform/gpu/recording_device.h"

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

// The demo's start-line flag read back through the engine: its mesh and animation files,
// bound together and moving the cloth's vertices on the recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <memory>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/animation/animation.h"
#include "engine/gfx/device/tests/device_fixture.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/mesh/mesh_buffers.h"
#include "engine/gfx/mesh/mesh_file.h"
#include "engine/gfx/scene/scene.h"
#include "tools/lib/demo_flag.h"

namespace {

TEST(DemoFlag, ClothSwingsAboutThePoleAndThePoleStands) {
  EngineCore::Init(nullptr, 0, 0, EngineCore::kInitNoGraphics);
  {
    DeviceFixture device;
    ASSERT_EQ(device.Create(), 0);
    MaterialLibrary library;
    MeshLoadContext context;
    context.sceneLibrary = &library;
    const std::vector<uint8_t> meshBytes = DemoFlagMesh();
    std::unique_ptr<Mesh> mesh;
    ASSERT_EQ(MeshFile::Read(context, meshBytes.data(), meshBytes.size(), &mesh), 0) << EngineCore::LastErrorText();
    ASSERT_EQ(mesh->nodes.size(), 2u);
    ASSERT_EQ(mesh->BuildBuffers(device.device, false), 0);

    const std::vector<uint8_t> animBytes = DemoFlagAnimation();
    auto anim = Animation::Parse(animBytes.data(), animBytes.size());
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->Name(), demo_flag::kAnimationName);
    EXPECT_FLOAT_EQ(anim->Duration(), demo_flag::kKeys / demo_flag::kFrameRate);

    AnimController* c = mesh->RegisterAnimation(anim.get());
    ASSERT_EQ(c->Bindings().size(), 2u);
    EXPECT_EQ(c->Bindings()[0].node, 0);
    EXPECT_EQ(c->Bindings()[1].node, 1);

    // The highest and lowest points of the pole and the cloth's far top corner.
    const MeshVertex* poleTop = nullptr;
    const MeshVertex* clothTip = nullptr;
    const DeviceVertex* clothTipDrawn = nullptr;
    const DeviceVertex* poleTopDrawn = nullptr;
    for (MeshSection& s : mesh->sections) {
      for (size_t i = 0; i < s.vertices.size(); ++i) {
        const MeshVertex& v = s.vertices[i];
        if ((v.colour & 0xFF) == 0 && (poleTop == nullptr || v.position.y > poleTop->position.y)) {
          poleTop = &v;
          poleTopDrawn = &s.buffers->vertices[i];
        }
        if ((v.colour & 0xFF) == 1 && (clothTip == nullptr || v.position.x + v.position.y >
                                                                    clothTip->position.x + clothTip->position.y)) {
          clothTip = &v;
          clothTipDrawn = &s.buffers->vertices[i];
        }
      }
    }
    ASSERT_NE(poleTop, nullptr);
    ASSERT_NE(clothTip, nullptr);

    // A quarter of the way through, the cloth is at its widest swing.
    const float quarter = anim->Duration() / 4;
    mesh->SampleAnimation(c, quarter);
    const float angle = static_cast<float>(demo_flag::kSwingRadians);
    const Vec3f rest = clothTip->position;
    EXPECT_NEAR(clothTipDrawn->position.x, rest.x * std::cos(angle), 1e-4);
    EXPECT_NEAR(clothTipDrawn->position.y, rest.y, 1e-4);
    EXPECT_NEAR(clothTipDrawn->position.z, -rest.x * std::sin(angle), 1e-4);
    EXPECT_EQ(poleTopDrawn->position, poleTop->position);

    mesh->SampleAnimation(c, 0.0f);
    EXPECT_NEAR(clothTipDrawn->position.x, rest.x, 1e-5) << "key 0 is the rest pose";
    EXPECT_NEAR(clothTipDrawn->position.z, rest.z, 1e-5);
  }
  EngineCore::Shutdown();
}

// The demo oval's scene, loaded as the game loads it, brings the flag with its animation
// bound to the mesh and started.
TEST(DemoFlag, TheDemoSceneStartsTheFlagsAnimation) {
  ASSERT_EQ(EngineCore::Init(nullptr, 0, 0, 0), 0);
  ASSERT_EQ(EngineCore::BuildAdapterList(0), 1);
  ASSERT_EQ(EngineCore::SelectDisplayMode(0, 640, 480, 7, 60, 1, 0), 0);
  const std::string folder = std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval";
  EngineCore::AddSearchPath(folder.c_str());
  Scene* scene = nullptr;
  ASSERT_EQ(EngineCore::LoadScene(&scene, (folder + "/Oval.scn").c_str(), 0), 0) << EngineCore::LastErrorText();

  Instance* flag = scene->FindInstance(demo_flag::kInstance);
  ASSERT_NE(flag, nullptr);
  Mesh* mesh = flag->FirstMesh();
  ASSERT_NE(mesh, nullptr);
  AnimController* wave = mesh->FindAnimation(demo_flag::kAnimationName);
  ASSERT_NE(wave, nullptr) << "registered with the flag's mesh";
  EXPECT_TRUE(wave->IsPlaying()) << "AUTOSTART";
  EXPECT_EQ(wave->Bindings()[1].node, 1) << "the cloth is bound";
  ASSERT_EQ(mesh->poses.size(), 1u);
  EXPECT_EQ(mesh->UpdateAnimations(), 1);
  EXPECT_NE(wave->Flags() & AnimController::kPlaying, 0u);

  // Beyond the outer wall at the start line, in the grandstand's group.
  const Vec3f& p = flag->Position();
  EXPECT_NEAR(p.x, 0.0f, 1e-3f);
  EXPECT_LT(p.z, -134.0f);
  const std::vector<Instance*>& stands = scene->FindGroup("GRANDSTAND")->Instances();
  EXPECT_NE(std::find(stands.begin(), stands.end(), flag), stands.end());

  // Sampled a quarter of the way through, the cloth's drawn vertices leave their rest place.
  ASSERT_NE(mesh->flags & mesh_flags::kBuffersExist, 0u);
  mesh->SampleAnimation(wave, wave->GetAnimation()->Duration() / 4);
  int moved = 0;
  for (MeshSection& s : mesh->sections) {
    for (size_t i = 0; i < s.vertices.size(); ++i) {
      const float dz = s.buffers->vertices[i].position.z - s.vertices[i].position.z;
      moved += (s.vertices[i].colour & 0xFF) == 1 && std::fabs(dz) > 0.1f;
    }
  }
  EXPECT_GT(moved, 0);

  EXPECT_EQ(EngineCore::UnloadScene(scene), 0);
  EngineCore::RemoveSearchPath(folder.c_str());
  EngineCore::ReleaseDevice();
  EngineCore::Shutdown();
}

}  // namespace

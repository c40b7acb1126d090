// Stage textures through the engine's own loader on the recording device: the demo's test
// meshes load their textures from the folder or from the archive, the frames are device
// frames the residency code can walk, and a missing texture fails the material.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/archive/mas_archive.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/material/overlay_stage_loader.h"
#include "engine/gfx/mesh/mesh_file.h"
#include "engine/gfx/texture/tests/texture_fixture.h"

namespace {

const std::string kFolder = std::string(VORTREK_DEMO_DIR) + "/DevFiles/TestMeshes";

std::vector<std::unique_ptr<Mesh>> LoadTestMeshes(MaterialLibrary& scene) {
  MeshLoadContext context;
  context.sceneLibrary = &scene;
  std::vector<std::unique_ptr<Mesh>> meshes;
  for (const char* name : {"CUBE.MTS", "STRIP.MTS", "SKINNED.MTS"}) {
    std::unique_ptr<Mesh> mesh;
    EXPECT_EQ(MeshFile::Locate(context, name, &mesh), 0) << EngineCore::LastErrorText();
    if (mesh != nullptr) mesh->Prepare();
    meshes.push_back(std::move(mesh));
  }
  return meshes;
}

Texture* Bitmap(Material* m) {
  if (m == nullptr || m->Stages().empty() || m->Stages()[0].frames == nullptr) return nullptr;
  StageImage* image = m->Stages()[0].frames->frames[0].image.get();
  return image != nullptr ? static_cast<Texture*>(image->DeviceFrame()) : nullptr;
}

TEST(StageTextures, DemoMeshTexturesLoadFromTheFolder) {
  TextureFixture fixture;
  EngineCore::AddSearchPath(kFolder.c_str());
  MaterialLibrary scene;
  std::vector<std::unique_ptr<Mesh>> meshes = LoadTestMeshes(scene);
  ASSERT_EQ(scene.MaterialCount(), 3);
  ASSERT_EQ(scene.LoadAllTextures(), 0) << EngineCore::LastErrorText();

  struct Case {
    const char* material;
    const char* frameName;
    uint32_t colour;
    int levels;
  };
  const Case cases[] = {
      {"TESTRED", "TESTRED.BMP", 0xCC1A1A, 1},
      {"TESTGREY", "TESTGREY.TGA", 0x808080, 1},
      {"TESTBLUE", "TESTBLUE.BMP", 0x1A33CC, 3},  // found as TESTBLUE.DDS; "all levels" of 8x8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.material);
    Material* m = scene.FindMaterial(c.material);
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->IsPending());
    EXPECT_EQ(m->Stages()[0].frames->frames[0].name, c.frameName);
    Texture* bitmap = Bitmap(m);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Width(), 8);
    EXPECT_EQ(bitmap->MipLevels(), c.levels);
    EXPECT_EQ(Pixel(*bitmap, 3, 3) & 0xFFFFFF, c.colour);
  }

  // The library is the scene's frame list for the device's residency.
  int visited = 0;
  scene.VisitTextureFrames([&](TextureFrame& frame) {
    ++visited;
    EXPECT_EQ(fixture.gfx.device.MakeResident(&scene, &frame), 1);
    return true;
  });
  EXPECT_EQ(visited, 3);

  // Releasing the last references frees the frames.
  for (const auto& mesh : meshes) {
    for (Material* m : mesh->recordMaterials) scene.ReleaseMaterial(m);
  }
  EXPECT_EQ(scene.MaterialCount(), 0);
  EXPECT_EQ(scene.TextureArrayCount(), 0);
}

TEST(StageTextures, ArchivesServeMeshesAndTextures) {
  TextureFixture fixture;
  MasArchive* archive = nullptr;
  ASSERT_EQ(EngineCore::OpenMasFile(&archive, (kFolder + "/TESTMESH.MAS").c_str()), 0);
  MaterialLibrary scene;
  std::vector<std::unique_ptr<Mesh>> meshes = LoadTestMeshes(scene);
  ASSERT_EQ(scene.LoadAllTextures(), 0) << EngineCore::LastErrorText();
  EXPECT_EQ(Pixel(*Bitmap(scene.FindMaterial("TESTGREY")), 0, 0) & 0xFFFFFF, 0x808080u);

  // A texture that exists in neither form fails the material, which stays pending.
  Material* missing = nullptr;
  ASSERT_EQ(scene.CreateMaterial("MISSING", 0, 0, "NOWHERE", nullptr, &missing), 0);
  EXPECT_EQ(missing->LoadTextures(-1), -1);
  EXPECT_TRUE(missing->IsPending());
}

}  // namespace

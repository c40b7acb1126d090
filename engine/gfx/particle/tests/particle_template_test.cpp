// Particle templates from mesh files: a triangle-list mesh becomes a system's sections with
// its materials; a strip mesh is refused.
#include <gtest/gtest.h>

#include "engine/gfx/material/material_library.h"
#include "engine/gfx/mesh/mesh_file.h"
#include "engine/gfx/particle/particle_template.h"
#include "engine/gfx/particle/tests/particle_fixture.h"
#include "tools/lib/mts_writer.h"

namespace {

// A two-section mesh file: a list of one triangle (material "SPARK") and a second section
// with the given flags (material "EMBER").
std::vector<uint8_t> TemplateFile(uint32_t secondFlags) {
  MtsMesh m;
  m.materials = {TexturedMaterial("SPARK", "SPARK.TGA"), TexturedMaterial("EMBER", "EMBER.TGA")};
  MtsSection a;
  a.vertices = {MakeVertex({0, 0, 0}, {0, 0, -1}, {0, 0}), MakeVertex({1, 0, 0}, {0, 0, -1}, {1, 0}),
                MakeVertex({0, 1, 0}, {0, 0, -1}, {0, 1})};
  a.vertices[1].colour = 0x10203040;
  a.indices = {0, 1, 2};
  MtsSection b = a;
  b.material = 1;
  b.flags = secondFlags;
  b.vertices.push_back(MakeVertex({1, 1, 0}, {0, 0, -1}, {1, 1}));
  b.indices = {0, 1, 2, 3};
  if (secondFlags & mts::kSectionTriangleList) b.indices = {0, 1, 2, 2, 1, 3};
  m.sections = {a, b};
  AddTrianglesFromSections(m);
  return BuildMts(m);
}

// Scene hooks that load the template from a mesh file in memory, as a scene does, with
// one drawing material per mesh material.
struct MeshTemplateScene : FakeParticleScene {
  MaterialLibrary library;
  std::vector<uint8_t> file;
  std::vector<Material*> materialsAsked;

  int LoadTemplate(const char* name, ParticleTemplate* out) override {
    loaded.emplace_back(name);
    MeshLoadContext context;
    context.sceneLibrary = &library;
    std::unique_ptr<Mesh> mesh;
    if (MeshFile::Read(context, file.data(), file.size(), &mesh) != 0) return -1;
    ParticleTemplateFromMesh(*mesh, [this](Material* m) {
      materialsAsked.push_back(m);
      return Token(materialsMade++);
    }, out);
    return 0;
  }
};

}  // namespace

TEST(ParticleTemplate, MeshSectionsBecomeTheSystemsSections) {
  ParticleFixture f;
  MeshTemplateScene scene;
  scene.file = TemplateFile(mts::kSectionTriangleList);
  ParticleDescriptor d = ParticleFixture::Descriptor(particle_flags::kTemplate, 4);
  std::strcpy(d.templateFile, "sparks.mts");
  {
    ParticleSystem s(f.gfx.device, scene);
    ASSERT_EQ(s.Init(d), 0);
    ASSERT_EQ(s.SectionCount(), 2);
    ASSERT_EQ(scene.materialsAsked.size(), 2u);
    EXPECT_EQ(scene.materialsAsked[0]->Name(), "SPARK");
    EXPECT_EQ(scene.materialsAsked[1]->Name(), "EMBER");
    EXPECT_EQ(s.Section(1).material, scene.Token(1));
    const ParticleSection& first = s.Section(0);
    EXPECT_EQ(first.VertexCount(), 3u);
    EXPECT_EQ(first.vertices[1].position, Vec3f(1, 0, 0));
    EXPECT_EQ(first.vertices[1].colour, 0xFF203040u);  // made opaque
    EXPECT_EQ(first.vertices[2].uv0, Vec2f(0, 1));
    EXPECT_EQ(s.Section(1).IndexCount(), 6u);
    EXPECT_EQ(s.Section(1).vertexBuffer.count, 16u);
  }
  EXPECT_EQ(scene.materialsReleased, 2);

  // A strip section is refused, and its materials go back.
  scene.file = TemplateFile(0);
  scene.materialsMade = scene.materialsReleased = 0;
  EngineCore::ResetError();
  auto strip = std::make_unique<ParticleSystem>(f.gfx.device, scene);
  EXPECT_EQ(strip->Init(d), -1);
  EXPECT_STREQ(EngineCore::LastErrorText(), "Particle must be a trilist");
  strip.reset();
  EXPECT_EQ(scene.materialsReleased, 2);

  // A file that does not load.
  scene.file = {1, 2, 3};
  ParticleSystem broken(f.gfx.device, scene);
  EXPECT_EQ(broken.Init(d), -1);
  EXPECT_STREQ(EngineCore::LastErrorText(), "Some MTS init error");
}

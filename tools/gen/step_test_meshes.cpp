// Small meshes for tests and tools: a two-material cube (version 4.20), a ground strip
// (version 4.10), a two-part animated block with 64-byte vertices, the three textures their
// materials name (BMP, TGA, DDS with its levels), an archive holding compressed copies of
// all of them and a standalone material library.
#include <cmath>
#include <string>
#include <vector>

#include "tools/gen/gen_registry.h"
#include "tools/lib/image_writer.h"
#include "tools/lib/mas_writer.h"
#include "tools/lib/material_writer.h"
#include "tools/lib/mts_writer.h"

namespace {

constexpr char kFolder[] = "DevFiles/TestMeshes/";

MaterialDesc Coloured(const std::string& name, const std::string& texture, float r, float g, float b) {
  MaterialDesc m = TexturedMaterial(name, texture);
  m.colours[0][0] = m.colours[1][0] = r;
  m.colours[0][1] = m.colours[1][1] = g;
  m.colours[0][2] = m.colours[1][2] = b;
  m.colours[1][3] = 1.0f;
  return m;
}

MaterialDesc Grey() { return Coloured("TESTGREY", "TESTGREY.TGA", 0.5f, 0.5f, 0.5f); }

// A cube of edge 2 about the origin; faces x+, y+, z+ use material 0, the others 1.
MtsMesh Cube() {
  MtsMesh mesh;
  mesh.materials = {Coloured("TESTRED", "TESTRED", 0.8f, 0.1f, 0.1f), Grey()};
  mesh.sections.resize(2);
  mesh.sections[0].material = 0;
  mesh.sections[1].material = 1;
  mesh.sections[1].flags |= mts::kSectionLitPerVertex;
  const Vec3f normals[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  for (int f = 0; f < 6; ++f) {
    const Vec3f n = normals[f];
    // Two axes across the face with u x v = n, so the corners run counter-clockwise
    // seen from outside.
    const Vec3f u = std::fabs(n.y) > 0.5f ? Vec3f(0, 0, n.y) : Vec3f(-n.z, 0, n.x);
    const Vec3f v = Cross(n, u);
    MtsSection& s = mesh.sections[f < 3 ? 0 : 1];
    const uint16_t base = static_cast<uint16_t>(s.vertices.size());
    const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corner) {
      s.vertices.push_back(MakeVertex(n + u * c[0] + v * c[1], n, Vec2f((c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f)));
    }
    for (uint16_t i : {0, 1, 2, 0, 2, 3}) s.indices.push_back(static_cast<uint16_t>(base + i));
  }
  AddTrianglesFromSections(mesh);
  return mesh;
}

// A level strip of ground, 1 m wide and 3 m long, drawn as a triangle strip.
MtsMesh Strip() {
  MtsMesh mesh;
  mesh.version = material_format::kVersion410;
  mesh.flags = mesh_flags::kHatTarget;
  mesh.materials = {Grey()};
  mesh.sections.resize(1);
  MtsSection& s = mesh.sections[0];
  s.flags = 0;
  for (int k = 0; k <= 3; ++k) {
    s.vertices.push_back(MakeVertex(Vec3f(1, 0, static_cast<float>(k)), Vec3f(0, 1, 0), Vec2f(1, static_cast<float>(k))));
    s.vertices.push_back(MakeVertex(Vec3f(0, 0, static_cast<float>(k)), Vec3f(0, 1, 0), Vec2f(0, static_cast<float>(k))));
  }
  for (uint16_t i = 0; i < 8; ++i) s.indices.push_back(i);
  AddTrianglesFromSections(mesh);
  return mesh;
}

// Two stacked blocks named BASE and ARM; each vertex's colour names its node.
MtsMesh Skinned() {
  MtsMesh mesh;
  MaterialDesc blue = Coloured("TESTBLUE", "TESTBLUE", 0.1f, 0.2f, 0.8f);
  blue.stages[0].flags = stage_flags::kMipMode8;
  blue.stages[0].mipLevels = 0;  // all the levels the file holds
  mesh.materials = {blue};
  mesh.nodes = {{"BASE", Mat3f::Identity(), Vec3f(0, 0, 0)}, {"ARM", Mat3f::Identity(), Vec3f(0, 1, 0)}};
  mesh.sections.resize(1);
  MtsSection& s = mesh.sections[0];
  for (int level = 0; level < 3; ++level) {
    for (int k = 0; k < 4; ++k) {
      const float x = (k == 1 || k == 2) ? 0.5f : -0.5f;
      const float z = k >= 2 ? 0.5f : -0.5f;
      MtsVertex v = MakeVertex(Vec3f(x, static_cast<float>(level), z), Vec3f(x, 0, z));
      v.colour = 0xFFFFFF00u | (level == 0 ? 0u : 1u);
      v.extra[0] = static_cast<float>(level);
      s.vertices.push_back(v);
    }
  }
  // The four sides of each block, outward.
  for (uint16_t level = 0; level < 2; ++level) {
    for (uint16_t k = 0; k < 4; ++k) {
      const uint16_t a = static_cast<uint16_t>(level * 4 + k);
      const uint16_t b = static_cast<uint16_t>(level * 4 + (k + 1) % 4);
      for (uint16_t i : {a, static_cast<uint16_t>(b + 4), b, a, static_cast<uint16_t>(a + 4), static_cast<uint16_t>(b + 4)}) {
        s.indices.push_back(i);
      }
    }
  }
  AddTrianglesFromSections(mesh);
  return mesh;
}

bool WriteTestMeshes(GenContext& ctx) {
  const std::string folder = ctx.Path(kFolder);
  struct Named {
    const char* file;
    std::vector<uint8_t> bytes;
  };
  const Named files[] = {
      {"CUBE.MTS", BuildMts(Cube())},
      {"STRIP.MTS", BuildMts(Strip())},
      {"SKINNED.MTS", BuildMts(Skinned())},
      {"TESTRED.BMP", WriteBmp(ArgbPicture(8, 8, 0xFFCC1A1A), 24)},
      {"TESTGREY.TGA", WriteTga(ArgbPicture(8, 8, 0xFF808080), 32, false)},
      {"TESTBLUE.DDS", WriteDds(MipChain(ArgbPicture(8, 8, 0xFF1A33CC), 4), gpu::Format::kX8R8G8B8)},
  };
  MasWriter archive;
  for (const Named& m : files) {
    if (!GenWriteFile(folder + m.file, std::string(m.bytes.begin(), m.bytes.end()))) return false;
    archive.AddCompressed(m.file, m.bytes);
  }
  MaterialDesc white = Coloured("TESTWHITE", "", 1.0f, 1.0f, 1.0f);
  white.stages[0].kind = material_format::kKindUntextured;
  const std::vector<uint8_t> library = BuildMaterialLibrary({Coloured("TESTRED", "TESTRED", 0.8f, 0.1f, 0.1f), white});
  return archive.WriteFile(folder + "TESTMESH.MAS") &&
         GenWriteFile(folder + "TEST.MAT", std::string(library.begin(), library.end()));
}

}  // namespace

VORTREK_GEN_STEP("test_meshes", 40, WriteTestMeshes);

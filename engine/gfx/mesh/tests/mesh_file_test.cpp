// Loading MTS files: the writer-to-loader round trip of every field, both header versions,
// material binding through the file's record order, finding files on disk, under search
// paths and in archives, the demo's test meshes, and damaged files.
#include "engine/gfx/mesh/mesh_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/archive/mas_archive.h"
#include "engine/core/engine_core.h"
#include "engine/core/engine_names.h"
#include "engine/core/tests/test_folder.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/mesh/mesh_geometry.h"
#include "tools/lib/mas_writer.h"
#include "tools/lib/mts_writer.h"

namespace {

// One triangle-list section of two triangles forming a unit square in the x-y plane,
// facing +z, with the given material.
MtsSection Square(uint32_t material, float z = 0.0f) {
  // The four corners run counter-clockwise when seen from +z. Section flags are not set here, so a
  // test that needs a strip or a lighting bit changes the returned copy.
  MtsSection s;
  s.material = material;
  // Each texture coordinate equals the corner's x and y, so corner 2 at (1, 1) also has uv0 (1,
  // 1). The round-trip test relies on that.
  s.vertices = {MakeVertex({0, 0, z}, {0, 0, 1}, {0, 0}), MakeVertex({1, 0, z}, {0, 0, 1}, {1, 0}),
                MakeVertex({1, 1, z}, {0, 0, 1}, {1, 1}), MakeVertex({0, 1, z}, {0, 0, 1}, {0, 1})};
  // The triangles (0, 1, 2) and (0, 2, 3) share the diagonal from corner 0 to corner 2 and turn
  // the same way, which gives both the normal +z.
  s.indices = {0, 1, 2, 0, 2, 3};
  return s;
}

// Builds the standard input for most tests: 2 materials, 2 sections, 8 vertices and 4 triangles.
// The squares lie at z = 0 and z = 2, so they need two different planes. The triangle records are
// derived from the sections, so AddTrianglesFromSections has to come after the sections are in
// place.
MtsMesh TwoSquares() {
  MtsMesh m;
  m.materials = {TexturedMaterial("RED", "RED"), TexturedMaterial("BLUE", "BLUE")};
  m.sections = {Square(0), Square(1, 2.0f)};
  AddTrianglesFromSections(m);
  return m;
}

// Stores the lowest byte first, so 0x12345678 becomes 78 56 34 12. There is no bounds check: the
// caller must make sure that at + 3 lies inside the buffer.
void SetU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Same byte order as SetU32, touching two bytes only, so a neighbouring 16-bit value in the same
// record keeps its contents.
void SetU16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Runs each test with a started engine and a load context bound to scene_. A test that points
// context_ at a library of its own has to put scene_ back before that library goes out of scope.
class MeshFileTest : public ::testing::Test {
 protected:
  // The engine starts without graphics, so these tests need no window or device.
  void SetUp() override {
    EngineCore::Init(nullptr, 0, 0, EngineCore::kInitNoGraphics);
    context_.sceneLibrary = &scene_;
    context_.ownerIdentity = 3;
  }
  // Runs before the fixture's members are destroyed but after the test body has returned, so
  // meshes held in local variables are already gone when the engine shuts down.
  void TearDown() override { EngineCore::Shutdown(); }

  // Passes on the raw result code, for tests that expect a refusal. An empty vector arrives as
  // size 0 with a data pointer that may be null.
  int Load(const std::vector<uint8_t>& bytes, std::unique_ptr<Mesh>* out) {
    return MeshFile::Read(context_, bytes.data(), bytes.size(), out);
  }
  // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
  // After a failed load the test therefore carries on, and a caller that reads the mesh must first
  // check it for null.
  std::unique_ptr<Mesh> MustLoad(const std::vector<uint8_t>& bytes) {
    std::unique_ptr<Mesh> mesh;
    EXPECT_EQ(Load(bytes, &mesh), 0) << EngineCore::LastErrorText();
    return mesh;
  }

  MaterialLibrary scene_;
  MeshLoadContext context_;
  TestFolder dir_;
};

// Every field the format fixes or settles survives writing and loading.
TEST_F(MeshFileTest, RoundTripKeepsEverySettledField) {
  for (int version : {material_format::kVersion420, material_format::kVersion410}) {
    SCOPED_TRACE(version);
    MaterialLibrary scene;
    // A fresh library for each version: materials bind by name, so in a shared one the second pass
    // would pick up the first pass's LIST and STRIP. The mesh is declared later in the loop body
    // than the library, so it is destroyed first, while its materials still exist.
    context_.sceneLibrary = &scene;
    MtsMesh m;
    m.version = version;
    m.materials = {TexturedMaterial("LIST", "A"), TexturedMaterial("STRIP", "B")};
    m.flags = mesh_flags::kHatTarget | mesh_flags::kCollisionTarget | mesh_flags::kShadowReceiver;
    m.lodIn = 5.0f;
    m.lodOut = 900.0f;
    m.viewPlanes = 4;
    m.position = Vec3f(1, 2, 3);
    m.orientation = Vec3f(0.1f, 0.2f, 0.3f);
    // WHEEL's matrix is a quarter turn about z and is not symmetric, so swapping rows and columns
    // would show up. BODY's identity matrix could not reveal that.
    m.nodes = {{"BODY", Mat3f::Identity(), Vec3f(0, 1, 0)}, {"WHEEL", Mat3f::FromRows({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}), Vec3f(2, 0, 0)}};
    MtsSection list = Square(0);
    list.flags = mts::kSectionTriangleList | mts::kSectionLitPerFace;
    // Only corner 2 gets special values, and they all differ, so a mix-up between the two colours,
    // the two coordinate sets or neighbouring vertices fails the checks below.
    list.vertices[2].colour = 0x80FF0001;
    list.vertices[2].colour2 = 0x12345678;
    list.vertices[2].uv1 = Vec2f(7, 8);
    list.vertices[2].extra[3] = 4.5f;
    MtsSection strip = Square(1, 1.0f);
    strip.flags = mts::kSectionLitPerVertex;
    // Four strip indices give two triangles, (1, 2, 0) and (2, 0, 3). Taken as it stands, the
    // second would face -z, so every other strip triangle must have its winding reversed to keep
    // the whole square facing +z.
    strip.indices = {1, 2, 0, 3};
    m.sections = {list, strip};
    AddTrianglesFromSections(m);
    // Receives the byte offsets of the tables in the built file, so that raw records can be
    // inspected further down.
    MtsLayout layout;
    const std::vector<uint8_t> bytes = BuildMts(m, &layout);

    std::unique_ptr<Mesh> mesh = MustLoad(bytes);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->nameField, version == 420 ? "TOLK_MTS_4.20" : "TOLK_MTS_4.10");
    // Neither extra bit is set in m.flags. kVertices64 goes with the 64-byte vertex records
    // checked next, and kLit appears here where the sections have lighting flags.
    // BoundMaterialsMarkTheMesh, which leaves its square's flags alone, expects kLit to be clear.
    EXPECT_EQ(mesh->flags, m.flags | mesh_flags::kVertices64 | mesh_flags::kLit);
    EXPECT_EQ(mesh->VertexStride(), 64);
    EXPECT_FLOAT_EQ(mesh->lodIn, 5.0f);
    EXPECT_FLOAT_EQ(mesh->lodOut, 900.0f);
    EXPECT_EQ(mesh->viewPlaneCount, 4);
    EXPECT_EQ(mesh->position, Vec3f(1, 2, 3));
    EXPECT_EQ(mesh->orientation, Vec3f(0.1f, 0.2f, 0.3f));
    // The writer's bounds: the box of all vertices.
    EXPECT_EQ(mesh->centre, Vec3f(0.5f, 0.5f, 0.5f));
    // Corner 0 is the one with the largest x and the smallest y and z. For the box from (0, 0, 0)
    // to (1, 1, 1) that is (1, 0, 0). The mesh position (1, 2, 3) is not added in.
    EXPECT_EQ(mesh->corners[0], Vec3f(1, 0, 0));

    ASSERT_EQ(mesh->sections.size(), 2u);
    const MeshSection& s0 = mesh->sections[0];
    // Multiplying by 0x10001 repeats a 16-bit value in the upper half, so 0x0005 would become
    // 0x00050005. A loaded section holds its file flags twice in this way.
    EXPECT_EQ(s0.flags, (mts::kSectionTriangleList | mts::kSectionLitPerFace) * 0x10001u);
    EXPECT_TRUE(s0.IsTriangleList());
    // The section points at the scene library's own material, not at a private copy made while
    // loading.
    EXPECT_EQ(s0.material, scene.FindMaterialExact("LIST"));
    EXPECT_EQ(s0.mesh, mesh.get());
    EXPECT_EQ(s0.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(s0.PrimitiveCount(), 2);
    const MeshVertex& v = s0.vertices[2];
    EXPECT_EQ(v.position, Vec3f(1, 1, 0));
    EXPECT_EQ(v.normal, Vec3f(0, 0, 1));
    EXPECT_EQ(v.colour, 0x80FF0001u);
    EXPECT_EQ(v.colour2, 0x12345678u);
    EXPECT_EQ(v.uv0, Vec2f(1, 1));
    EXPECT_EQ(v.uv1, Vec2f(7, 8));
    EXPECT_FLOAT_EQ(v.extra[3], 4.5f);
    const MeshSection& s1 = mesh->sections[1];
    EXPECT_FALSE(s1.IsTriangleList());
    EXPECT_EQ(s1.flags & 0xFFFF, mts::kSectionLitPerVertex);
    EXPECT_EQ(s1.indices, (std::vector<uint16_t>{1, 2, 0, 3}));
    EXPECT_EQ(s1.PrimitiveCount(), 2);
    EXPECT_EQ(s1.material, scene.FindMaterialExact("STRIP"));

    // Triangles: the list's two and the strip's two (the second with its winding kept).
    ASSERT_EQ(mesh->triangles.size(), 4u);
    ASSERT_EQ(mesh->planes.size(), 2u);  // the planes z = 0 and z = 1, shared
    for (const MeshTriangle& t : mesh->triangles) {
      // The index and the pointer must name the same section, and the pointer must lead into this
      // mesh's own vector.
      EXPECT_EQ(t.section, &mesh->sections[t.sectionIndex]);
      EXPECT_EQ(mesh->planes[t.plane].normal, Vec3f(0, 0, 1));
      // Axis 4 stands for a normal that points mainly along +z; a normal along -z would give 5.
      EXPECT_EQ(t.axis, 4);
      EXPECT_FLOAT_EQ(t.planeDistance, t.sectionIndex == 0 ? 0.0f : 1.0f);
    }
    EXPECT_EQ(mesh->triangles[3].vertices[0], 0);  // strip (2, 0, 3) written as (0, 2, 3)
    // Triangle 1 has the corners (0, 0), (1, 1) and (0, 1), whose mean is (1/3, 2/3).
    EXPECT_EQ(mesh->triangles[1].centroid, Vec3f(1.0f / 3, 2.0f / 3, 0));
    // The radius reaches from the centroid to the farthest corner. From (1/3, 2/3) both (0, 0) and
    // (1, 1) lie sqrt(5)/3 away, while (0, 1) is nearer at sqrt(2)/3.
    EXPECT_FLOAT_EQ(mesh->triangles[1].radius, std::sqrt(5.0f) / 3);

    ASSERT_EQ(mesh->nodes.size(), 2u);
    EXPECT_EQ(mesh->nodes[1].name, "WHEEL");
    EXPECT_EQ(mesh->nodes[1].orientation, m.nodes[1].orientation);
    EXPECT_EQ(mesh->nodes[1].position, Vec3f(2, 0, 0));

    // The written triangle records hold what the loader computes.
    const size_t tri = layout.triangleTable + mts::kTriangleSize;
    EXPECT_EQ(bytes[tri + mts::kTriAxis], 4);
    float distance;
    // Copied with memcpy because a float at an arbitrary byte offset may be misaligned. Record 2
    // is the strip's first triangle, hence the distance 1 for the plane z = 1.
    std::memcpy(&distance, &bytes[layout.triangleTable + 2 * mts::kTriangleSize + mts::kTriPlaneDistance], 4);
    EXPECT_FLOAT_EQ(distance, 1.0f);
  }
  // The loop's libraries are gone, and context_ still points at the last of them until this line.
  context_.sceneLibrary = &scene_;
}

TEST_F(MeshFileTest, HeadersCompareFourteenBytes) {
  std::vector<uint8_t> b = BuildMts(TwoSquares());
  // The 13 characters of the name and its closing zero fill bytes 0 to 13. Bytes 14 and 15 belong
  // to the 16-byte field but take no part in the comparison.
  b[14] = 'x';
  b[15] = 'y';
  EXPECT_NE(MustLoad(b), nullptr);
  MtsMesh old = TwoSquares();
  old.version = material_format::kVersion410;
  EXPECT_NE(MustLoad(BuildMts(old)), nullptr);

  const char* wrong[] = {"TOLK_MTS_4.30", "TOLK_MTS_4.2", "tolk_mts_4.20"};
  for (const char* magic : wrong) {
    SCOPED_TRACE(magic);
    std::vector<uint8_t> w = BuildMts(TwoSquares());
    // Clearing the whole field first leaves zeros behind a shorter name. TOLK_MTS_4.2 then differs
    // from the accepted name in byte 12 alone, where a zero stands in place of the character 0.
    // The last entry shows that case matters.
    std::memset(w.data(), 0, 16);
    std::memcpy(w.data(), magic, std::strlen(magic));
    std::unique_ptr<Mesh> mesh;
    EXPECT_EQ(Load(w, &mesh), -1);
    EXPECT_EQ(mesh, nullptr);
    EXPECT_STREQ(EngineCore::LastErrorText(), "Wrong MTS version");
  }
  // A 4.10 header with 4.20 records does not parse.
  std::vector<uint8_t> mixed = BuildMts(TwoSquares());
  mixed[12] = '1';
  std::unique_ptr<Mesh> mesh;
  EXPECT_EQ(Load(mixed, &mesh), -1);
}

TEST_F(MeshFileTest, SectionsBindThroughTheFilesRecordOrder) {
  // Records A, A (a duplicate), B: the section naming record 2 must get B even though the
  // file's own library drops the duplicate.
  MtsMesh m;
  // The two records named A use different textures, so the stage name checked below tells which
  // one was kept.
  m.materials = {TexturedMaterial("A", "A1"), TexturedMaterial("A", "A2"), TexturedMaterial("B", "B")};
  m.sections = {Square(0), Square(1, 1), Square(2, 2)};
  AddTrianglesFromSections(m);
  std::unique_ptr<Mesh> first = MustLoad(BuildMts(m));
  ASSERT_NE(first, nullptr);
  // Three records leave two materials. An index taken straight into that shorter set would make
  // record 2 run past its end.
  EXPECT_EQ(scene_.MaterialCount(), 2);
  EXPECT_EQ(first->sections[0].material, scene_.FindMaterialExact("A"));
  EXPECT_EQ(first->sections[1].material, scene_.FindMaterialExact("A"));
  EXPECT_EQ(first->sections[2].material, scene_.FindMaterialExact("B"));
  // The first record of a name wins. Section 1 names the second A record and still gets this same
  // material.
  EXPECT_EQ(first->sections[0].material->Stages()[0].name, "A1");
  // One entry per record in file order, duplicates included. This is what lets a section's record
  // number be looked up directly.
  EXPECT_EQ(first->recordMaterials.size(), 3u);

  // A second mesh with a record of the same name binds to the first mesh's material.
  MtsMesh other;
  // The order is reversed on purpose: section 0 names record 1 (B) and section 1 names record 0
  // (C), so binding by section order would fail.
  other.materials = {TexturedMaterial("C", "C"), TexturedMaterial("B", "OTHER")};
  other.sections = {Square(1), Square(0, 1)};
  AddTrianglesFromSections(other);
  std::unique_ptr<Mesh> second = MustLoad(BuildMts(other));
  ASSERT_NE(second, nullptr);
  // A and B were there already, so only C is new. The second file's B, with its texture OTHER, is
  // not taken over.
  EXPECT_EQ(scene_.MaterialCount(), 3);
  EXPECT_EQ(second->sections[0].material, first->sections[2].material);
  EXPECT_EQ(second->sections[0].material->Stages()[0].name, "B");
  // B is used by one section in each of the two meshes. The first mesh must therefore still be
  // alive at this point.
  EXPECT_EQ(second->sections[0].material->RefCount(), 2);
  EXPECT_EQ(second->GetTriangleMaterial(0), second->sections[0].material);
  EXPECT_EQ(second->sections[1].material, scene_.FindMaterialExact("C"));
}

TEST_F(MeshFileTest, BoundMaterialsMarkTheMesh) {
  // The flags field is the exact value expected for the two mesh bits under test, so 0 means that
  // neither may be set.
  struct Case {
    const char* what;
    MaterialDesc material;
    uint32_t flags;
  };
  // Each case starts from the same plain material and alters its own copy, so the altered fields
  // alone account for the result.
  auto with = [](auto change) {
    MaterialDesc d = TexturedMaterial("M", "T");
    change(d);
    return d;
  };
  const Case cases[] = {
      {"plain", with([](MaterialDesc&) {}), 0},
      {"animated without playback bits", with([](MaterialDesc& d) {
         d.stages[0].frameCount = 2;
         d.stages[0].sequence = {0, 1};
         d.stages[0].animationFlags = 0x10001;  // kept as it is: no bits 2 or 4
       }),
       mesh_flags::kAnimatedTextures},
      {"animated with playback bits", with([](MaterialDesc& d) {
         // Again two frames, but animationFlags is not overwritten here. With the playback bits
         // present the mesh is not marked, so kAnimatedTextures stands for an animated material
         // that lacks them.
         d.stages[0].frameCount = 2;
         d.stages[0].sequence = {0, 1};
       }),
       0},
      {"reflection level", with([](MaterialDesc& d) { d.flags = material_flags::kReflectionLevel; }),
       mesh_flags::kReflective},
      {"reflective kind", with([](MaterialDesc& d) { d.stages[0].kind |= material_format::kKindReflective; }),
       mesh_flags::kReflective},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case names its material M. In a shared library the later cases would bind to the first
    // case's material and never test their own.
    MaterialLibrary scene;
    context_.sceneLibrary = &scene;
    MtsMesh m;
    m.materials = {c.material};
    m.sections = {Square(0)};
    AddTrianglesFromSections(m);
    std::unique_ptr<Mesh> mesh = MustLoad(BuildMts(m));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->flags & (mesh_flags::kAnimatedTextures | mesh_flags::kReflective), c.flags);
    EXPECT_EQ(mesh->flags & mesh_flags::kLit, 0u);
  }
  context_.sceneLibrary = &scene_;
}

TEST_F(MeshFileTest, LocateFindsFilesByName) {
  MtsMesh m = TwoSquares();
  ASSERT_TRUE(dir_.Write("here/car.mts", BuildMts(m)));
  ASSERT_TRUE(dir_.Write("paths/TRACK.MTS", BuildMts(m)));
  // The contents are a valid mesh, so the refusal expected below rests on the file name's
  // extension alone.
  ASSERT_TRUE(dir_.Write("here/car.obj", BuildMts(m)));
  MasWriter mas;
  mas.AddCompressed("PACKED.MTS", BuildMts(m));
  std::vector<uint8_t> cut = BuildMts(m);
  MasWriter::Entry& bad = mas.AddCompressed("BROKEN.MTS", cut);
  // Leaves just 20 bytes of the compressed data. The entry can still be found by name but not
  // unpacked, which is why its message is the reading error and not the one for a missing file.
  bad.keepStoredBytes = 20;
  ASSERT_TRUE(dir_.Write("meshes.mas", mas.Build()));
  EngineCore::AddSearchPath(dir_.At("paths").c_str());
  MasArchive* archive = nullptr;
  // Locate is never handed the archive; opening it is enough for its entries to be found by name.
  ASSERT_EQ(EngineCore::OpenMasFile(&archive, dir_.At("meshes.mas").c_str()), 0);

  struct Case {
    std::string name;
    int result;
    std::string message;
  };
  // Models\packed.mts finds the entry PACKED.MTS, so for archives the folder part and the case of
  // a name do not matter. The empty name has no extension and fails like car.obj, with nothing
  // after the message's last space. The messages that quote a name give it in upper case.
  const Case cases[] = {
      {dir_.At("here/car.mts"), 0, ""},
      {"track.mts", 0, ""},
      {"Models\\packed.mts", 0, ""},
      {dir_.At("here/car.obj"), -1, "Illegal mesh file name " + EngineUpper(dir_.At("here/car.obj").c_str())},
      {"", -1, "Illegal mesh file name "},
      {"missing.mts", -1, "Could not locate mesh file MISSING.MTS"},
      {"broken.mts", -1, "Error reading mesh file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Any recognisable address will do, since the test just compares it with the owner stored in
    // the mesh. It must not be used as a real Instance.
    context_.owner = reinterpret_cast<Instance*>(&scene_);
    std::unique_ptr<Mesh> mesh;
    EXPECT_EQ(MeshFile::Locate(context_, c.name.c_str(), &mesh), c.result);
    if (c.result == 0) {
      ASSERT_NE(mesh, nullptr);
      EXPECT_EQ(mesh->GetTriangleCount(), 4);
      EXPECT_EQ(mesh->owner, context_.owner);
    } else {
      EXPECT_EQ(mesh, nullptr);
      // The expected message is a std::string, so this compares the text and not two pointers.
      EXPECT_EQ(EngineCore::LastErrorText(), c.message);
    }
  }
}

// The demo installation's test meshes load from their files and from the archive.
TEST_F(MeshFileTest, DemoTestMeshesLoad) {
  const std::string folder = std::string(VORTREK_DEMO_DIR) + "/DevFiles/TestMeshes/";
  struct Case {
    const char* file;
    int vertices;
    int triangles;
    int stride;
    size_t sections;
  };
  const Case cases[] = {{"CUBE.MTS", 24, 12, 48, 2}, {"STRIP.MTS", 8, 6, 48, 1}, {"SKINNED.MTS", 12, 16, 64, 1}};
  MasArchive* archive = nullptr;
  ASSERT_EQ(EngineCore::OpenMasFile(&archive, (folder + "TESTMESH.MAS").c_str()), 0);
  for (const Case& c : cases) {
    // The full path reaches the loose file, while the bare name has to be found through the
    // archive opened above. Both must give the same mesh.
    for (const std::string& name : {folder + c.file, std::string(c.file)}) {
      SCOPED_TRACE(name);
      std::unique_ptr<Mesh> mesh;
      ASSERT_EQ(MeshFile::Locate(context_, name.c_str(), &mesh), 0) << EngineCore::LastErrorText();
      EXPECT_EQ(mesh->GetVertexCount(), c.vertices);
      EXPECT_EQ(mesh->GetTriangleCount(), c.triangles);
      EXPECT_EQ(mesh->VertexStride(), c.stride);
      EXPECT_EQ(mesh->sections.size(), c.sections);
      for (const MeshSection& s : mesh->sections) EXPECT_NE(s.material, nullptr);
      mesh->Prepare();
      // Every triangle faces away from the mesh's centre (the cube, the blocks) or up.
      for (const MeshTriangle& t : mesh->triangles) {
        const Vec3f n = mesh->planes[t.plane].normal;
        // For a solid body the dot product is positive on outward faces. On a flat, upward-facing
        // mesh it is 0, and n.y = 1 keeps the sum positive. A face pointing straight down passes
        // when it lies at least 1 unit below the centre, since 1 is then subtracted.
        EXPECT_GE(Dot(n, t.centroid - mesh->centre) + n.y, 0.0f);
      }
    }
  }
  // Six loads leave three materials because equal names share one. They stay in the library
  // although each mesh was destroyed at the end of its pass.
  EXPECT_EQ(scene_.MaterialCount(), 3);  // TESTRED, TESTGREY (shared), TESTBLUE
  MaterialLibrary standalone;
  EXPECT_EQ(standalone.LoadFile((folder + "TEST.MAT").c_str()), 0);
  EXPECT_EQ(standalone.MaterialCount(), 2);
}

// Damaged files are refused (and leave the scene library alone) or cleaned.
TEST_F(MeshFileTest, HostileFiles) {
  // The layout holds offsets from the start of the file, whereas offsets stored inside the file
  // count from the body. That is why the body start is subtracted where an array offset is
  // written.
  MtsLayout at;
  const std::vector<uint8_t> good = BuildMts(TwoSquares(), &at);
  const size_t body = at.bodyStart;
  const size_t sec0 = at.sectionTable;
  const size_t sec1 = at.sectionTable + mts::kSectionSize;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // Copies the sound file and overwrites one 32-bit field, so each refusal can be put down to that
  // single change.
  auto patched = [&good](size_t offset, uint32_t value) {
    std::vector<uint8_t> b = good;
    SetU32(b, offset, value);
    return b;
  };
  auto cutTo = [&good](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(size)); };
  std::vector<uint8_t> badIndex = good;
  // Two bytes per index, so + 4 reaches the third index of section 1. Its vertices are 0 to 3,
  // which makes 4 the first value out of range.
  SetU16(badIndex, at.indexArrays[1] + 4, 4);
  // Flags of 0 drop the triangle-list bit, so the indices are read as a strip. A strip needs three
  // indices for its first triangle, and the next line leaves it two.
  std::vector<uint8_t> stripOfTwo = patched(sec0 + mts::kSecFlags, 0);
  SetU32(stripOfTwo, sec0 + mts::kSecIndexCount, 2);
  // The second section's vertex array pointed at the first's, with a count that makes the
  // two together larger than the body.
  std::vector<uint8_t> sharedVertices = patched(sec1 + mts::kSecVertexOffset, static_cast<uint32_t>(at.vertexArrays[0] - body));
  // As many 48-byte vertices as fit between the first array and the end of the file. Each section
  // passes on its own, so the refusal depends on adding up what both claim.
  SetU32(sharedVertices, sec1 + mts::kSecVertexCount, static_cast<uint32_t>((good.size() - at.vertexArrays[0]) / 48));
  SetU32(sharedVertices, sec0 + mts::kSecVertexCount, static_cast<uint32_t>((good.size() - at.vertexArrays[0]) / 48));
  std::vector<uint8_t> badTriangleVertex = good;
  SetU16(badTriangleVertex, at.triangleTable + 2, 9);
  // The message shows how far loading got: header, then material run, then body. Offsets near the
  // top of the 32-bit range catch sums that wrap. Four vertices take 192 bytes, and 0xFFFFFFF0 +
  // 0xC0 wraps to 0xB0, which would look like a valid place. 65537 vertices is one more than
  // 16-bit indices can reach.
  const Case refused[] = {
      {"empty", {}, "Wrong MTS version"},
      {"header only, cut", cutTo(10), "Wrong MTS version"},
      {"material run cut", cutTo(40), "Error allocating mesh local matlib"},
      {"material count huge", patched(16, 0x7FFFFFFF), "Error allocating mesh local matlib"},
      {"body shorter than its record", cutTo(body + 200), "Error reading mesh file"},
      {"last bytes missing", cutTo(good.size() - 4), "Error reading mesh file"},
      {"section table past the end", patched(body + mts::kSectionOffset, 0xFFFFFF00), "Error reading mesh file"},
      {"section count huge", patched(body + mts::kSectionCount, 0x10000000), "Error reading mesh file"},
      {"triangle count huge", patched(body + mts::kTriangleCount, 0xFFFFFFFF), "Error reading mesh file"},
      {"triangle table past the end", patched(body + mts::kTriangleOffset, 0x7FFFFFFF), "Error reading mesh file"},
      {"plane table past the end", patched(body + mts::kPlaneOffset, 0xFFFFFFF0), "Error reading mesh file"},
      {"plane count huge", patched(body + mts::kPlaneCount, 0x20000000), "Error reading mesh file"},
      {"node count above the limit", patched(body + mts::kNodeCount, 300), "Error reading mesh file"},
      {"node table past the end", patched(body + mts::kNodeCount, 2), "Error reading mesh file"},
      {"vertices past the end", patched(sec1 + mts::kSecVertexOffset, 0xFFFFFFF0), "Error reading mesh file"},
      {"vertex count huge", patched(sec0 + mts::kSecVertexCount, 0x01000000), "Error reading mesh file"},
      {"two sections claim the same vertices", sharedVertices, "Error reading mesh file"},
      {"vertex count beyond 16-bit indices", patched(sec0 + mts::kSecVertexCount, 65537), "Error reading mesh file"},
      {"indices past the end", patched(sec0 + mts::kSecIndexOffset, 0xFFFFFFFE), "Error reading mesh file"},
      {"index beyond the section's vertices", badIndex, "Error reading mesh file"},
      {"list of five indices", patched(sec0 + mts::kSecIndexCount, 5), "Error reading mesh file"},
      {"strip of two indices", stripOfTwo, "Error reading mesh file"},
      {"material index past the run", patched(sec1 + mts::kSecMaterial, 2), "Error reading mesh file"},
      {"triangle names no section", patched(at.triangleTable + mts::kTriSection, 2), "Error reading mesh file"},
      {"triangle corner beyond its section", badTriangleVertex, "Error reading mesh file"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    // Starts empty, so the count of 0 below proves that a refused file leaves no materials behind,
    // even when its material run was sound and the body failed later.
    MaterialLibrary scene;
    context_.sceneLibrary = &scene;
    std::unique_ptr<Mesh> mesh;
    EXPECT_EQ(Load(c.bytes, &mesh), -1);
    EXPECT_EQ(mesh, nullptr);
    EXPECT_STREQ(EngineCore::LastErrorText(), c.message);
    EXPECT_EQ(scene.MaterialCount(), 0);
  }
  context_.sceneLibrary = &scene_;
  // A strip of three or more indices is sound; a material index counts its low 16 bits.
  {
    std::vector<uint8_t> b = stripOfTwo;
    // The file still stores six indices, but only the first four are counted, which makes 4 - 2 =
    // 2 strip triangles.
    SetU32(b, sec0 + mts::kSecIndexCount, 4);
    // The low half is 0, so section 1 uses record 0 and shares section 0's material; the 5 in the
    // upper half is ignored.
    SetU32(b, sec1 + mts::kSecMaterial, 0x00050000);
    std::unique_ptr<Mesh> strip = MustLoad(b);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->sections[0].PrimitiveCount(), 2);
    EXPECT_EQ(strip->sections[1].material, strip->sections[0].material);
  }

  // Values the engine owns are cleaned, not trusted.
  std::vector<uint8_t> dirty = good;
  SetU32(dirty, body + mts::kFlags, 0xFFFFFFFF);
  SetU32(dirty, body + mts::kViewPlaneCount, 9);
  SetU32(dirty, sec0 + mts::kSecFlags, 0xFFFFFFF8u);  // every bit but 1, 2 and 4
  SetU32(dirty, sec0 + mts::kSecState, 0xFFFFFFFF);
  SetU32(dirty, sec0 + mts::kSecZBias, 99);
  SetU32(dirty, at.triangleTable + mts::kTriPlane, 0xFFFFFFFF);
  SetU16(dirty, at.triangleTable + mts::kTriAxis, 77);
  SetU32(dirty, at.triangleTable + mts::kTriPlaneDistance, 0x7FC00000);  // NaN
  SetU32(dirty, at.planeTable, 0x7F800000);                              // infinite normal
  std::unique_ptr<Mesh> mesh = MustLoad(dirty);
  ASSERT_NE(mesh, nullptr);
  // Of all the bits set in the file, just those in kFileBits remain. State that belongs to the
  // running engine, such as kBuffersExist, cannot come in from a file.
  EXPECT_EQ(mesh->flags, mesh_flags::kFileBits);
  EXPECT_EQ(mesh->flags & mesh_flags::kBuffersExist, 0u);
  // The all-ones flags do not switch the mesh to 64-byte vertices. Read with that stride, vertex 1
  // of these 48-byte records would start 16 bytes too late.
  EXPECT_EQ(mesh->VertexStride(), 48);
  EXPECT_EQ(mesh->viewPlaneCount, 6);
  // Two of the low bits survive, and the upper half is a fresh copy of them instead of the ones
  // stored in the file.
  EXPECT_EQ(mesh->sections[0].flags, (mts::kSectionTriangleList | mts::kSectionUnlit) * 0x10001u);
  EXPECT_EQ(mesh->sections[0].state, 0u);
  EXPECT_EQ(mesh->sections[0].zBias, 0u);
  // The bad plane index, axis, distance and normal give way to values that match the triangle's
  // corners: it lies in z = 0 facing +z, hence axis 4 and distance 0.
  EXPECT_EQ(mesh->triangles[0].plane, 0u);
  EXPECT_EQ(mesh->triangles[0].axis, 4);
  EXPECT_EQ(mesh->triangles[0].planeDistance, 0.0f);
  EXPECT_EQ(mesh->planes[0].normal, Vec3f(0, 0, 1));

  // Read as a signed number this is -3, which is raised to 0, just as the 9 above is lowered to 6.
  std::vector<uint8_t> negative = patched(body + mts::kViewPlaneCount, 0xFFFFFFFD);
  mesh = MustLoad(negative);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->viewPlaneCount, 0);
}

}  // namespace

// The demo track and car: their meshes load through the engine's readers, the track's
// racing surface lies where its parametric description puts it, materials follow the
// naming and layer rules, faces show from the side they are meant to be seen from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "engine/archive/mas_archive.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/mesh/mesh_file.h"
#include "tools/lib/demo_car.h"
#include "tools/lib/track_description.h"

namespace {

class DemoContentTest : public ::testing::Test {
 protected:
  void SetUp() override { EngineCore::Init(nullptr, 0, 0, EngineCore::kInitNoGraphics); }
  void TearDown() override { EngineCore::Shutdown(); }

  void OpenArchive(const char* relative) {
    MasArchive* archive = nullptr;
    const std::string path = std::string(VORTREK_DEMO_DIR) + "/" + relative;
    ASSERT_EQ(EngineCore::OpenMasFile(&archive, path.c_str()), 0) << path;
  }
  std::unique_ptr<Mesh> Load(const char* name) {
    MeshLoadContext context;
    context.sceneLibrary = &library_;
    std::unique_ptr<Mesh> mesh;
    EXPECT_EQ(MeshFile::Locate(context, name, &mesh), 0) << name << ": " << EngineCore::LastErrorText();
    return mesh;
  }

  MaterialLibrary library_;
};

// (b - a) x (c - a) of a triangle; faces that show have it pointing away from the viewer.
Vec3f FormulaNormal(const Mesh& mesh, const MeshTriangle& t) {
  Vec3f p[3];
  const MeshSection& s = mesh.sections[t.sectionIndex];
  for (int i = 0; i < 3; ++i) p[i] = s.vertices[t.vertices[i]].position;
  return Cross(p[1] - p[0], p[2] - p[0]);
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Every textured stage of the library names a picture the installation holds, found the
// way stage textures are looked up: ".DDS" first, then the stage's own extension (".BMP"
// when it has none).
void ExpectTexturesPresent(const MaterialLibrary& library, const std::string& folder) {
  EngineCore::AddSearchPath(folder.c_str());
  int textured = 0;
  for (int i = 0; i < library.MaterialCount(); ++i) {
    for (const TextureStage& stage : library.GetMaterial(i)->Stages()) {
      if (stage.name.empty()) continue;
      ++textured;
      const size_t dot = stage.name.rfind('.');
      const std::string base = stage.name.substr(0, dot);
      const std::string ext = dot == std::string::npos ? ".BMP" : stage.name.substr(dot);
      EXPECT_TRUE(EngineCore::LocateFile((base + ".DDS").c_str()) == 0 ||
                  EngineCore::LocateFile((base + ext).c_str()) == 0)
          << stage.name;
    }
  }
  EXPECT_GT(textured, 0);
}

TEST(TrackDescriptionTest, ShapeOfTheOval) {
  const track::TrackDescription d;
  EXPECT_NEAR(d.Length(), 1500.0, 1.0);
  EXPECT_NEAR(d.Banking(d.Length() / 4) * 180 / kPiD, 20.0, 1e-9) << "middle of turn 1";
  EXPECT_NEAR(d.Banking(0) * 180 / kPiD, 4.0, 1e-9);
  EXPECT_EQ(d.Curvature(d.Length() / 4), 1.0 / 125.0);
  // The centre line closes and is continuous, with its heading along its direction.
  const double step = 0.05;
  for (double s = 0; s < d.Length(); s += step) {
    const Vec3d a = d.Centre(s), b = d.Centre(s + step);
    const Vec3d flat{b.x - a.x, 0, b.z - a.z};
    ASSERT_NEAR(Length(flat), step, 1e-6) << s;
    ASSERT_GT(Dot(flat, d.Heading(s)), 0.999 * step) << s;
    // Projection gives back the distance and offset of surface points.
    for (double t : {-9.0, 0.0, 4.5}) {
      double ps = 0, pt = 0;
      d.Project(d.SurfacePoint(s, t), &ps, &pt);
      const double ds = std::fabs(ps - s);
      ASSERT_LT(std::min(ds, d.Length() - ds), 1e-6) << s << " " << t;
      ASSERT_NEAR(pt, t, 1e-6) << s;
    }
  }
  EXPECT_LT(Length(d.Centre(d.Length() - 1e-9) - d.Centre(0)), 1e-6);
  // Turns go left, and the inside edge of the racing surface is on the ground.
  for (double s : {d.Length() / 4, d.Length() * 3 / 4})
    EXPECT_GT(Dot(d.Heading(s + 1.0), d.Left(s)), 0.0) << s;
  for (double s : {0.0, 300.0, 600.0}) EXPECT_NEAR(d.SurfacePoint(s, d.HalfWidth(s)).y, 0.0, 1e-9);
  const Vec3d n = d.SurfaceNormal(d.Length() / 4);
  EXPECT_NEAR(std::acos(n.y) * 180 / kPiD, 20.0, 1e-9);
  EXPECT_GT(Dot(n, d.Left(d.Length() / 4)), 0.0) << "banked towards the infield";
}

TEST_F(DemoContentTest, TrackMeshesLoadAndFollowTheDescription) {
  OpenArchive(track::kArchive);
  const track::TrackDescription d;
  for (const char* name : {track::kSurfaceMesh, track::kWallMesh, track::kGrassMesh, track::kStandsMesh, track::kSkyMesh}) {
    SCOPED_TRACE(name);
    std::unique_ptr<Mesh> mesh = Load(name);
    ASSERT_NE(mesh, nullptr);
    for (const MeshSection& s : mesh->sections) ASSERT_NE(s.material, nullptr);
    // Static scenery sits at the origin without placement.
    EXPECT_EQ(mesh->position, (Vec3f{0, 0, 0}));
    Instance instance;
    instance.AdoptMesh(mesh.release());
    EXPECT_EQ(instance.WorldMatrix(), Mat4f::Identity());
  }

  ExpectTexturesPresent(library_, std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval");

  // Materials: surface words first, colour 2 opaque, the far layer in class 0x100.
  const char* surfaces[] = {"DRY", "RUMBLE", "GRASS", "WET", "SOLIDWALL"};
  for (int i = 0; i < library_.MaterialCount(); ++i) {
    const Material* m = library_.GetMaterial(i);
    SCOPED_TRACE(m->Name());
    EXPECT_EQ(m->GetColor(2).w, 1.0f);
    const bool far = m->Name() == track::materials::kSky || m->Name() == track::materials::kHills ||
                     m->Name() == track::materials::kFarGround;
    EXPECT_EQ((m->Flags() & 0x100) != 0, far);
    bool drivable = false;
    for (const char* p : surfaces) drivable = drivable || StartsWith(m->Name(), p);
    EXPECT_EQ(drivable, !far && m->Name() != track::materials::kStands);
  }

  // The racing surface: three vertices a row (outside edge, centre line, inside edge) on
  // the description's rows, each within a millimetre of where the description puts it.
  std::unique_ptr<Mesh> surface = Load(track::kSurfaceMesh);
  ASSERT_NE(surface, nullptr);
  const MeshSection& racing = surface->sections[0];
  ASSERT_EQ(racing.material->Name(), track::materials::kRacing);
  std::vector<double> rows = d.Rows(track::kStraightRowStep, track::kTurnRowStep);
  rows.push_back(d.Length());
  ASSERT_EQ(racing.VertexCount(), static_cast<int>(3 * rows.size()));
  for (size_t k = 0; k < rows.size(); ++k) {
    const double s = rows[k];
    const Vec3f outside = racing.vertices[3 * k].position;
    const Vec3f centre = racing.vertices[3 * k + 1].position;
    const Vec3f inside = racing.vertices[3 * k + 2].position;
    const Vec3d c = d.Centre(s);
    ASSERT_LT(Length(Vec3d{centre.x - c.x, centre.y - c.y, centre.z - c.z}), 0.001) << s;
    for (const auto& [p, t] : {std::pair{outside, -d.HalfWidth(s)}, std::pair{inside, d.HalfWidth(s)}}) {
      const Vec3d e = d.SurfacePoint(s, t);
      ASSERT_LT(Length(Vec3d{p.x - e.x, p.y - e.y, p.z - e.z}), 0.001) << s;
    }
    // The bank read back from the two edges.
    const double rise = outside.y - inside.y;
    const double across = std::hypot(outside.x - inside.x, outside.z - inside.z);
    ASSERT_NEAR(std::atan2(rise, across), d.Banking(s), 0.001 / 18.0) << s;
  }
  // Every triangle of the ground shows from above, the far layer from the middle.
  for (const MeshTriangle& t : surface->triangles) ASSERT_LT(FormulaNormal(*surface, t).y, 0.0f);
  EXPECT_NE(surface->flags & mesh_flags::kHatTarget, 0u);
  std::unique_ptr<Mesh> grass = Load(track::kGrassMesh);
  for (const MeshTriangle& t : grass->triangles) ASSERT_LT(FormulaNormal(*grass, t).y, 0.0f);
  std::unique_ptr<Mesh> sky = Load(track::kSkyMesh);
  sky->Prepare();
  for (const MeshTriangle& t : sky->triangles) {
    const Vec3f n = FormulaNormal(*sky, t);
    if (sky->sections[t.sectionIndex].material->Name() == track::materials::kFarGround)
      ASSERT_LT(n.y, 0.0f);
    else
      ASSERT_GT(Dot(n, Vec3f{t.centroid.x, 0, t.centroid.z}), 0.0f);
  }
}

TEST_F(DemoContentTest, CarMeshesLoadWithTheirSizeAndWheelPlacement) {
  OpenArchive(demo_car::kArchive);
  std::unique_ptr<Mesh> body = Load(demo_car::kBodyMesh);
  ASSERT_NE(body, nullptr);
  Vec3f lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  for (const MeshSection& s : body->sections) {
    ASSERT_NE(s.material, nullptr);
    for (const MeshVertex& v : s.vertices) {
      for (int i = 0; i < 3; ++i) {
        lo[i] = std::min(lo[i], v.position[i]);
        hi[i] = std::max(hi[i], v.position[i]);
      }
    }
  }
  EXPECT_NEAR(hi.z - lo.z, demo_car::kLength, 1e-5);
  EXPECT_NEAR(hi.x - lo.x, demo_car::kWidth, 1e-5);
  EXPECT_NEAR(hi.y, demo_car::kRoofHeight, 1e-5);
  // The body shows from outside. Its two parts are closed, so the signed volume
  // sum of a . (b x c) / 6 over the triangles is minus the volume: every face's formula
  // normal points into the body.
  double volume = 0;
  for (const MeshTriangle& t : body->triangles) {
    const MeshSection& s = body->sections[t.sectionIndex];
    const Vec3f a = s.vertices[t.vertices[0]].position;
    volume += Dot(a, FormulaNormal(*body, t)) / 6.0;
  }
  EXPECT_LT(volume, -4.0);
  EXPECT_GT(volume, -8.0);
  const Material* livery = library_.FindMaterial(demo_car::kBodyMaterial);
  ASSERT_NE(livery, nullptr);
  EXPECT_EQ(livery->Stages()[0].name, demo_car::kLiveryTexture);
  ExpectTexturesPresent(library_, std::string(VORTREK_DEMO_DIR) + "/Vehicles/Stock");

  for (const demo_car::Wheel& w : demo_car::Wheels()) {
    SCOPED_TRACE(w.mesh);
    std::unique_ptr<Mesh> wheel = Load(w.mesh);
    ASSERT_NE(wheel, nullptr);
    // A moving instance takes the hub from the mesh; the wheel is centred on it.
    Instance instance;
    instance.SetFlags(instance_flags::kMoving, 0, false);
    Mesh* m = wheel.release();
    instance.AdoptMesh(m);
    const Vec3f hub = instance.WorldMatrix().Translation();
    EXPECT_NEAR(hub.x, w.hub.x, 1e-6);
    EXPECT_NEAR(hub.y, w.hub.y, 1e-6);
    EXPECT_NEAR(hub.z, w.hub.z, 1e-6);
    double volume = 0;
    for (const MeshTriangle& t : m->triangles)
      volume += Dot(m->sections[t.sectionIndex].vertices[t.vertices[0]].position, FormulaNormal(*m, t)) / 6.0;
    const double cylinder = kPiD * demo_car::kWheelRadius * demo_car::kWheelRadius * demo_car::kWheelWidth;
    EXPECT_NEAR(-volume, cylinder, 0.03 * cylinder);
    m->ComputeBounds(1);
    EXPECT_LT(Length(m->centre), 1e-5f);
    EXPECT_NEAR(m->corners[4].y, demo_car::kWheelRadius, 1e-6);
    EXPECT_NEAR(m->corners[4].x - m->corners[3].x, demo_car::kWheelWidth, 1e-6);
  }
}

}  // namespace

// The demo oval's drivable ground, read back from the generated installation.
#include "tools/lib/demo_hat_ground.h"

#include <memory>

#include "engine/archive/mas_archive.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/mesh/mesh_file.h"
#include "tools/lib/track_description.h"
#include "tools/lib/track_surfaces.h"

namespace track {

namespace {

// The HAT-target meshes, loaded with the engine up for the duration.
struct DemoMeshes {
  // Declared before the meshes, so it is destroyed after the meshes that were loaded with it as
  // their scene library.
  MaterialLibrary library;
  std::vector<std::unique_ptr<Mesh>> meshes;
  bool ok = false;
  // An early return still leaves a fully constructed object, so the destructor runs and Shutdown
  // pairs with Init on failure too.
  explicit DemoMeshes(const std::string& installation) {
    EngineCore::Init(nullptr, 0, 0, EngineCore::kInitNoGraphics);
    MasArchive* archive = nullptr;
    if (EngineCore::OpenMasFile(&archive, (installation + "/" + kArchive).c_str()) != 0) return;
    ok = true;
    // The order matters: ReadDemoRacingTriangles takes meshes[0] as the kSurfaceMesh one. That
    // holds only while ok is true, since a failed load adds no entry and would shift the next mesh
    // down.
    for (const char* name : {kSurfaceMesh, kGrassMesh}) {
      MeshLoadContext context;
      context.sceneLibrary = &library;
      std::unique_ptr<Mesh> mesh;
      if (MeshFile::Locate(context, name, &mesh) != 0 || mesh == nullptr) {
        ok = false;
        // Carries on instead of returning, so the archive is still closed below.
        continue;
      }
      meshes.push_back(std::move(mesh));
    }
    EngineCore::CloseMasFile(archive);
  }
  ~DemoMeshes() { EngineCore::Shutdown(); }
};

Vec3d ToDouble(const Vec3f& v) { return {v.x, v.y, v.z}; }

}  // namespace

bool ReadDemoHatGround(const std::string& installation, std::vector<HatInputTriangle>* triangles,
                       TerrainMaterialTable* table) {
  // Read before the loop, whose Find calls look names up in this table; it is therefore changed
  // even when the function returns false.
  table->ReadText(TerrainIniText());
  DemoMeshes demo(installation);
  if (!demo.ok) return false;
  for (const auto& mesh : demo.meshes) {
    for (int t = 0; t < mesh->GetTriangleCount(); ++t) {
      Vec3f c[3];
      if (!mesh->GetTriangle(t, c)) continue;
      HatInputTriangle tri;
      for (int k = 0; k < 3; ++k) tri.corners[k] = ToDouble(c[k]);
      tri.material = table->Find(mesh->GetTriangleMaterial(t)->Name().c_str());
      // Appends without clearing, so triangles the caller already holds stay in front.
      triangles->push_back(tri);
    }
  }
  return true;
}

bool ReadDemoRacingTriangles(const std::string& installation, std::vector<std::array<Vec3d, 3>>* out) {
  DemoMeshes demo(installation);
  if (!demo.ok) return false;
  const Mesh& mesh = *demo.meshes[0];
  for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
    // Keeps just the triangles whose material name is kRacing; kGrassMesh is loaded as well but
    // not searched.
    if (mesh.GetTriangleMaterial(t)->Name() != materials::kRacing) continue;
    Vec3f c[3];
    mesh.GetTriangle(t, c);
    out->push_back({ToDouble(c[0]), ToDouble(c[1]), ToDouble(c[2])});
  }
  return true;
}

}  // namespace track

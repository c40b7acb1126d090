// Fuzzes MTS mesh loading: the bytes are read as a whole mesh file into a scene library;
// a mesh that loads must hold together (every index inside its tables), and is then
// prepared and queried.
#include <cstdint>
#include <memory>

#include "engine/gfx/material/material_library.h"
#include "engine/gfx/mesh/mesh_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MaterialLibrary scene;
  MeshLoadContext context;
  context.sceneLibrary = &scene;
  context.ownerIdentity = 1;
  std::unique_ptr<Mesh> mesh;
  if (MeshFile::Read(context, data, size, &mesh) != 0) {
    if (mesh != nullptr || scene.MaterialCount() != 0) __builtin_trap();
    return 0;
  }
  for (const MeshSection& s : mesh->sections) {
    if (s.material == nullptr || s.mesh != mesh.get()) __builtin_trap();
    for (uint16_t i : s.indices) {
      if (i >= s.vertices.size()) __builtin_trap();
    }
  }
  for (const MeshTriangle& t : mesh->triangles) {
    if (t.section != &mesh->sections[t.sectionIndex] || t.plane >= mesh->planes.size() || t.axis > 5) __builtin_trap();
    for (uint16_t v : t.vertices) {
      if (v >= t.section->vertices.size()) __builtin_trap();
    }
  }
  if (mesh->viewPlaneCount < 0 || mesh->viewPlaneCount > 6) __builtin_trap();
  mesh->Prepare();
  Vec3f corners[3];
  for (int n = 0; n < mesh->GetTriangleCount(); ++n) mesh->GetTriangle(n, corners);
  const int vertices = mesh->GetVertexCount();
  if (vertices > 0 && mesh->GetVertex(vertices - 1) == nullptr) __builtin_trap();
  if (mesh->GetVertex(vertices) != nullptr) __builtin_trap();
  MeshCullView view;
  mesh->TestSphere(view, mesh->centre, false);
  mesh->TestBox(view, mesh->corners);
  return 0;
}

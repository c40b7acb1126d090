/*
 * Finds the fixed geometry that shadows may fall on and supplies it to them, along with the
 * scene's light and receiver buffers. BuildReceiverTable lists the top-level instances worth
 * walking; VisitReceivers then walks those trees, tests their meshes against a shadow's view and
 * hands over geometry that GeometryOf reads once and keeps. The table holds plain instance
 * pointers, so it has to be rebuilt when the top-level list changes.
 */
#include "engine/gfx/shadow/scene_shadows.h"

#include "engine/core/engine_core.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/shadow/shadow_device_buffer.h"
#include "engine/gfx/view/view.h"

namespace {

// Searches the instance, its later siblings and their subtrees, so a caller asking about one tree
// passes that tree's first child. Null gives false.
bool HasReceiver(const Instance* i) {
  for (; i != nullptr; i = i->NextSibling()) {
    for (const Mesh* m = i->FirstMesh(); m != nullptr; m = m->next)
      if (m->flags & mesh_flags::kShadowReceiver) return true;
    if (HasReceiver(i->FirstChild())) return true;
  }
  return false;
}

}  // namespace

bool ReceiverInShadowView(const View& shadowView, Mesh& mesh, bool moving) {
  if (!(mesh.flags & mesh_flags::kFullViewTest)) return true;
  MeshCullView cull;
  cull.eye = shadowView.EyePosition();
  cull.farDistance = shadowView.FarClip();
  for (int i = 0; i < View::kPlaneCount; ++i) cull.planes[i] = shadowView.WorldPlanes()[i];
  const uint32_t kept = mesh.flags & mesh_flags::kTestResults;
  uint32_t result = mesh.TestSphere(cull, moving ? mesh.worldCentre : mesh.centre, true);
  // The box is tested only when the sphere crosses the frustum; any other sphere result stands.
  if (result == mesh_flags::kCrossing) result = mesh.TestBox(cull, moving ? mesh.worldCorners : mesh.corners);
  mesh.flags = (mesh.flags & ~mesh_flags::kTestResults) | kept;
  return (result & (mesh_flags::kInside | mesh_flags::kCrossing)) != 0;
}

SceneShadows::SceneShadows(Scene& scene, InstanceSceneLists& lists, GraphicsDevice& device)
    : scene_(scene), lists_(lists), device_(device) {}

SceneShadows::~SceneShadows() { textures_.Release(); }

const Light* SceneShadows::FirstLight() const { return scene_.GetLight(0); }

void SceneShadows::VisitReceivers(const View& view, const std::function<void(const ReceiverMesh&)>& visit) {
  for (Instance* i : receiverTable_) Walk(i, view, visit);
}

void SceneShadows::Walk(Instance* instance, const View& view, const std::function<void(const ReceiverMesh&)>& visit) {
  if (instance == nullptr || (instance->Flags() & instance_flags::kNotDrawn)) return;
  if (instance->FirstChild() != nullptr) Walk(instance->FirstChild(), view, visit);
  // Siblings are followed only below the top level: top-level instances have table entries of
  // their own and would otherwise be visited again.
  if (instance->Parent() != nullptr && instance->NextSibling() != nullptr) Walk(instance->NextSibling(), view, visit);
  const bool moving = (instance->Flags() & instance_flags::kMoving) != 0;
  for (Mesh* m = instance->FirstMesh(); m != nullptr; m = m->next) {
    if (!(m->flags & mesh_flags::kShadowReceiver)) continue;
    if (!ReceiverInShadowView(view, *m, moving)) continue;
    const ReceiverGeometry& g = GeometryOf(*m);
    if (!g.Empty()) visit(g.View());
  }
}

const ReceiverGeometry& SceneShadows::GeometryOf(const Mesh& mesh) {
  // A new mesh gets an empty slot here, filled once. The key is the mesh's address, so later
  // changes to the mesh go unseen until BuildReceiverTable clears the map.
  std::unique_ptr<ReceiverGeometry>& g = geometry_[&mesh];
  if (!g) {
    g = std::make_unique<ReceiverGeometry>();
    g->Build(mesh);
  }
  return *g;
}

std::unique_ptr<ShadowVertexBuffer> SceneShadows::CreateShadowVertexBuffer(uint32_t vertices) {
  return DeviceShadowVertexBuffer::Create(device_, vertices);
}

int SceneShadows::ShadowTextureSize() const { return static_cast<int>(device_.MaxRenderTextureSize()); }

void SceneShadows::Report(int code, const std::string& text) {
  // The text goes through "%s" because instance names in it may contain percent signs.
  EngineCore::ReportError(code < 0 ? EngineCore::kError : EngineCore::kErrorNone, "%s", text.c_str());
}

void SceneShadows::BuildReceiverTable() {
  receiverTable_.clear();
  geometry_.clear();
  for (Instance* i = lists_.firstTopLevel; i != nullptr; i = i->NextSibling()) {
    bool own = false;
    for (const Mesh* m = i->FirstMesh(); m != nullptr; m = m->next)
      if (m->flags & mesh_flags::kShadowReceiver) own = true;
    // HasReceiver(i) would run on into i's siblings: with A bare and B receiving, A would be
    // listed too. Hence the separate check of i's own meshes.
    if (own || HasReceiver(i->FirstChild())) receiverTable_.push_back(i);
  }
}

int SceneShadows::CreateDeviceResources() {
  // Existing textures mean the work is done, so a repeated call changes nothing.
  if (textures_.Count() > 0) return 0;
  return CreateShadowResources(device_, *this, lists_.shadows, textures_);
}

void SceneShadows::ReleaseDeviceResources() { ReleaseShadowResources(lists_.shadows, textures_); }

ShadowPassScene SceneShadows::Pass(uint32_t sceneFlags) {
  ShadowPassScene p;
  p.scene = this;
  p.shadows = &lists_.shadows;
  p.textures = &textures_;
  p.sceneFlags = sceneFlags;
  return p;
}

#include "engine/gfx/render/render_walk.h"

#include <cmath>

#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/render/view_render.h"
#include "engine/gfx/view/view.h"

namespace {

constexpr uint32_t kApplyAll =
    view_apply::kViewMatrix | view_apply::kProjection | view_apply::kViewport;
constexpr uint32_t kCullBits = mesh_bits::kInside | mesh_bits::kOutside | mesh_bits::kCrossing;

// Signed distance outside a plane (positive: outside), for planes that keep points with
// a x + b y + c z + d > 0.
inline float Outside(const Vec4f& p, const Vec3f& v) {
  return -(p.x * v.x + p.y * v.y + p.z * v.z) - p.w;
}

void WorldBounds(RenderInstance& inst, RenderMesh& mesh) {
  if ((mesh.flags & mesh_bits::kCentreDone) == 0) {
    mesh.worldCentre = TransformPoint(mesh.centre, inst.world);
    mesh.flags |= mesh_bits::kCentreDone;
  }
  if (mesh.boxed && (mesh.flags & mesh_bits::kCornersDone) == 0) {
    for (int i = 0; i < 8; ++i) mesh.worldCorners[i] = TransformPoint(mesh.corners[i], inst.world);
    mesh.flags |= mesh_bits::kCornersDone;
  }
}

void CullAndFile(RenderScene& scene, const View& view, RenderInstance& inst) {
  const bool changed = inst.transformChanged;
  inst.transformChanged = false;
  if (inst.flags & instance_bits::kNotUpdated) return;
  for (RenderMesh* mesh : inst.meshes) {
    if (mesh == nullptr || (mesh->flags & mesh_bits::kSkip)) continue;
    if (changed) mesh->flags &= ~(mesh_bits::kCentreDone | mesh_bits::kFiled | mesh_bits::kCornersDone);
    if (mesh->animated || (inst.flags & instance_bits::kMoving)) {
      if (mesh->animated && mesh->animate) mesh->animate(*mesh);
      WorldBounds(inst, *mesh);
      CullSphere(view, mesh->worldCentre, mesh->radius, &mesh->flags);
      if (!mesh->animated && mesh->boxed && (mesh->flags & mesh_bits::kCrossing))
        CullBox(view, mesh->worldCorners, &mesh->flags);
    } else {
      // A still mesh: its stored centre and corners are already in world space.
      CullSphere(view, mesh->centre, mesh->radius, &mesh->flags);
      if (mesh->boxed && (mesh->flags & mesh_bits::kCrossing)) CullBox(view, mesh->corners, &mesh->flags);
    }
    if ((mesh->flags & (mesh_bits::kInside | mesh_bits::kCrossing)) == 0) continue;
    FileMesh(scene, inst, *mesh);
  }
}

void WalkGroup(RenderScene& scene, const View& view, RenderGroup& g) {
  for (RenderInstance* i = g.instances; i != nullptr; i = i->next) {
    if (i->flags & instance_bits::kNotDrawn) continue;
    // Group members are top-level instances: each is walked on its own.
    WalkInstances(scene, view, i);
  }
}

bool GroupVisible(const RenderGroup& g, const View& view) {
  return (g.flags & (group_bits::kInside | group_bits::kCrossing)) != 0 ||
         (view.Flags() & 0x800) != 0;
}

void WalkView(GraphicsDevice& device, RenderScene& scene, View& view) {
  if (!view.IsActive()) {
    if (View* child = view.FirstChild()) {
      WalkView(device, scene, *child);
      view.Apply(kApplyAll, device.Device());
    }
    return;
  }
  CollectView(scene, view, device.Device());
  DrawView(device, scene, view);
  if ((view.Flags() & view_flags::kParticles) && scene.drawParticles) scene.drawParticles(view);
  if (View* child = view.FirstChild()) {
    WalkView(device, scene, *child);
    view.Apply(kApplyAll, device.Device());
  }
}

}  // namespace

uint32_t& VisibilityGroupMask() {
  static uint32_t mask = 0xFFFFFFFF;
  return mask;
}

void CullSphere(const View& view, const Vec3f& c, float r, uint32_t* flags) {
  *flags &= ~kCullBits;
  const Vec4f* planes = view.WorldPlanes();
  for (int i = 0; i < View::kPlaneCount; ++i) {
    const float s = Outside(planes[i], c);
    if (s > r) { *flags |= mesh_bits::kOutside; return; }
    if (s > -r) { *flags |= mesh_bits::kCrossing; return; }
  }
  *flags |= mesh_bits::kInside;
}

void CullBox(const View& view, const Vec3f corners[8], uint32_t* flags) {
  *flags &= ~kCullBits;
  const Vec4f* planes = view.WorldPlanes();
  for (int i = 0; i < View::kPlaneCount; ++i) {
    int beyond = 0;
    for (int k = 0; k < 8; ++k)
      if (Outside(planes[i], corners[k]) > 0.0f) ++beyond;
    if (beyond == 8) { *flags |= mesh_bits::kOutside; return; }
    if (beyond > 0) { *flags |= mesh_bits::kCrossing; return; }
  }
  *flags |= mesh_bits::kInside;
}

void TestGroup(RenderGroup& g, const View& view) {
  g.flags &= ~group_bits::kTestBits;
  if (g.kind == group_bits::kStorageKind || (g.flags & group_bits::kHidden)) {
    g.flags |= group_bits::kOutside;
    return;
  }
  if (Length(view.StoredPosition() + g.centre) - g.radius >= view.FarClip()) {
    g.flags |= group_bits::kBeyondFar;
    return;
  }
  CullSphere(view, g.centre, g.radius, &g.flags);
  if (g.flags & group_bits::kCrossing) CullBox(view, g.corners, &g.flags);
}

void FileMesh(RenderScene& scene, RenderInstance& inst, RenderMesh& mesh) {
  if (mesh.flags & mesh_bits::kShadowObject) return;
  for (RenderSection& s : mesh.sections) {
    if (s.material == nullptr) continue;
    scene.ListFor(s.material).Append({&inst, &mesh, &s, s.material});
    if ((mesh.flags & mesh_bits::kFiledFrame) == 0) s.flags &= ~0x200u;
    if ((mesh.flags & mesh_bits::kFiled) == 0) s.flags &= ~0x100u;
  }
  mesh.flags |= mesh_bits::kFiledFrame | mesh_bits::kFiled;
}

void WalkInstances(RenderScene& scene, const View& view, RenderInstance* inst) {
  for (; inst != nullptr; inst = inst->parent != nullptr ? inst->next : nullptr) {
    const uint32_t g = inst->visibilityGroups;
    // A hidden group hides the instance and every sibling after it.
    if (g != 0 && (view.GroupWord() & g & VisibilityGroupMask()) != g) return;
    CullAndFile(scene, view, *inst);
    if (inst->firstChild) WalkInstances(scene, view, inst->firstChild);
  }
}

void CollectView(RenderScene& scene, View& view, gpu::Device* device) {
  scene.ResetCounts();
  if (scene.preRender) scene.preRender(scene, view);
  view.Apply(kApplyAll, device);
  view.ComputeWorldPlanes();
  for (RenderInstance* i = scene.topLevel; i != nullptr; i = i->next)
    if ((i->flags & instance_bits::kNotDrawn) == 0) WalkInstances(scene, view, i);

  const uint32_t method = scene.flags & scene_bits::kGroupMethod;
  bool dynamic = method == scene_bits::kDynamic;
  if (method == scene_bits::kLinkSingle) {
    RenderGroup* home = scene.findViewGroup ? scene.findViewGroup(view) : nullptr;
    scene.currentGroup = home;
    if (home != nullptr) {
      WalkGroup(scene, view, *home);
      for (RenderGroup* link : home->links) {
        if (link == nullptr) continue;
        TestGroup(*link, view);
        if (link->flags & (group_bits::kInside | group_bits::kCrossing)) WalkGroup(scene, view, *link);
      }
    } else {
      dynamic = true;  // no group holds the view: every group is tested
    }
  }
  if (dynamic) {
    for (RenderGroup* g : scene.groups) {
      if (g == nullptr || g->kind == group_bits::kStorageKind) continue;
      TestGroup(*g, view);
      if (GroupVisible(*g, view)) WalkGroup(scene, view, *g);
    }
  }
}

void DrawScene(GraphicsDevice& device, RenderScene& scene) {
  if (scene.flags & scene_bits::kChanged) {
    auto clear = [](RenderInstance* i, auto& self) -> void {
      for (; i != nullptr; i = i->next) {
        for (RenderMesh* m : i->meshes)
          if (m) m->flags &= ~(mesh_bits::kFiled | 0x10000000u);
        self(i->firstChild, self);
      }
    };
    clear(scene.topLevel, clear);
    for (RenderGroup* g : scene.groups)
      if (g) clear(g->instances, clear);
    scene.flags &= ~0x400800u;
  }
  const bool opened = !device.InScene();
  if (opened) device.BeginScene(0);
  for (View* v = scene.views; v != nullptr; v = v->Next()) WalkView(device, scene, *v);
  if (opened) device.EndScene(1);
}

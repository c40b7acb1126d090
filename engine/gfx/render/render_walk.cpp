// The scene walk: scene preparation, the per-view walk over instances and groups, culling
// and filing, and the frame's scene draw.
#include "engine/gfx/render/render_walk.h"

#include <cmath>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/light/light.h"
#include "engine/gfx/material/texture_animation.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/overlay/screen_draw.h"
#include "engine/gfx/render/reflection_update.h"
#include "engine/gfx/render/soft_light.h"
#include "engine/gfx/render/view_render.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"

namespace {

constexpr uint32_t kApplyAll = view_apply::kViewMatrix | view_apply::kProjection | view_apply::kViewport;
constexpr uint32_t kCullBits = group_test::kInside | group_test::kOutside | group_test::kCrossing;
// Mesh flags filing sets; 0x10000000 is the relit mark a scene change clears.
constexpr uint32_t kFiledMarks = mesh_flags::kKeepSections | mesh_flags::kFiled;
// Section marks filing clears.
constexpr uint32_t kSectionFrameMark = 0x200;
constexpr uint32_t kSectionFiledMark = 0x100;

// Signed distance outside a plane (positive: outside), for planes that keep points with
// a x + b y + c z + d > 0.
inline float Outside(const Vec4f& p, const Vec3f& v) { return -(p.x * v.x + p.y * v.y + p.z * v.z) - p.w; }

struct Walk {
  Scene& scene;
  SceneRenderLists& lists;
  const View& view;
  MeshCullView cull;  // the view's cull values, which stand while the walk goes
  uint32_t viewWord;
  uint32_t engineMask;
  const Light* volumeLights;
  const Light* staticOmniLights;
};

void CullAndFile(Walk& w, Instance& inst) {
  const bool changed = inst.UpdateTransform(&w.view, nullptr) != 0;
  if ((inst.Flags() & instance_flags::kNotUpdated) != 0) return;
  if ((w.scene.flags & scene_flags::kDrawingMirror) != 0 && (inst.Flags() & instance_flags::kHiddenFromMirrors) != 0)
    return;
  for (Mesh* mesh = inst.FirstMesh(); mesh != nullptr; mesh = mesh->next) {
    if ((mesh->flags & mesh_flags::kMorphTarget) != 0) continue;
    // A lit mesh that moved is lit again for its new placement.
    if (changed && (mesh->flags & mesh_flags::kLit) != 0) MarkMeshForRelight(*mesh);
    // Node animations step on their own timers; vertices move only when a pose was written.
    if (mesh->animations.Count() != 0) mesh->UpdateAnimations();
    if (inst.CullTest(w.cull, *mesh) == 0) continue;
    if ((mesh->flags & (mesh_flags::kShadowObject | mesh_flags::kFiled)) == 0 && (mesh->flags & mesh_flags::kLit) != 0)
      inst.GatherLights(w.volumeLights, w.staticOmniLights, *mesh);
    FileMesh(w.lists, inst, *mesh);
  }
}

void WalkFrom(Walk& w, Instance& first) {
  first.WalkVisible(w.viewWord, w.engineMask, [&w](Instance& i) { CullAndFile(w, i); });
}

void WalkGroup(Walk& w, const Group& g) {
  for (Instance* i : g.Instances())
    if (i != nullptr && (i->Flags() & instance_flags::kNotDrawn) == 0) WalkFrom(w, *i);
}

bool GroupInView(const Group& g) { return (g.flags & (group_test::kInside | group_test::kCrossing)) != 0; }

void WalkGroups(Walk& w, View& view) {
  const uint32_t method = w.scene.flags & (scene_flags::kGroupLinkSingle | scene_flags::kGroupDynamic);
  bool dynamic = method == scene_flags::kGroupDynamic;
  if (method == scene_flags::kGroupLinkSingle) {
    if (Group* home = w.scene.FindViewGroup(view)) {
      WalkGroup(w, *home);
      for (const GroupName& link : home->Links()) {
        if (link.group == nullptr) continue;  // a link that resolved to no group
        TestGroup(*link.group, view);
        if (GroupInView(*link.group)) WalkGroup(w, *link.group);
      }
    } else {
      // No group holds the view: every group is tested, as for DYNAMIC.
      w.scene.SetCurrentGroup(nullptr);
      dynamic = true;
    }
  }
  if (!dynamic) return;
  for (Group* g : w.scene.Groups()) {
    if (g == nullptr || g->IsStorage()) continue;
    TestGroup(*g, view);
    if (GroupInView(*g) || (view.Flags() & kViewDrawsAllGroups) != 0) WalkGroup(w, *g);
  }
}

void WalkView(GraphicsDevice& device, Scene& scene, View& view) {
  if (!view.IsActive()) {
    if (View* child = view.FirstChild()) {
      WalkView(device, scene, *child);
      view.Apply(kApplyAll, device.Device());
    }
    return;
  }
  {
    // A view with a render texture draws into it; the screen is the target again after.
    screen_draw::TargetScope target(device, view.RenderTarget() != nullptr ? &view : nullptr, false);
    CollectView(scene, view, device);
    DrawView(device, scene, view);
    if ((view.Flags() & view_flags::kParticles) != 0) scene.particleSystems.Draw(&view);
  }
  if (View* child = view.FirstChild()) {
    WalkView(device, scene, *child);
    view.Apply(kApplyAll, device.Device());
  }
}

template <typename F>
void ForEachSceneInstance(Scene& scene, F&& f) {
  auto tree = [&f](Instance* first, bool siblings, auto& self) -> void {
    for (Instance* i = first; i != nullptr; i = siblings ? i->NextSibling() : nullptr) {
      f(*i);
      self(i->FirstChild(), true, self);
    }
  };
  tree(scene.InstanceLists().firstTopLevel, true, tree);
  for (Group* g : scene.Groups())
    if (g != nullptr)
      for (Instance* i : g->Instances()) tree(i, false, tree);
}

}  // namespace

void CullSphere(const View& view, const Vec3f& c, float r, uint32_t* flags) {
  *flags &= ~kCullBits;
  const Vec4f* planes = view.WorldPlanes();
  for (int i = 0; i < View::kPlaneCount; ++i) {
    const float s = Outside(planes[i], c);
    if (s > r) {
      *flags |= group_test::kOutside;
      return;
    }
    if (s > -r) {
      *flags |= group_test::kCrossing;
      return;
    }
  }
  *flags |= group_test::kInside;
}

void CullBox(const View& view, const Vec3f corners[8], uint32_t* flags) {
  *flags &= ~kCullBits;
  const Vec4f* planes = view.WorldPlanes();
  for (int i = 0; i < View::kPlaneCount; ++i) {
    int beyond = 0;
    for (int k = 0; k < 8; ++k)
      if (Outside(planes[i], corners[k]) > 0.0f) ++beyond;
    if (beyond == 8) {
      *flags |= group_test::kOutside;
      return;
    }
    if (beyond > 0) {
      *flags |= group_test::kCrossing;
      return;
    }
  }
  *flags |= group_test::kInside;
}

void TestGroup(Group& g, const View& view) {
  g.flags &= ~group_test::kTestBits;
  if (g.IsStorage() || (g.flags & group_test::kHidden) != 0) {
    g.flags |= group_test::kOutside;
    return;
  }
  // The stored position is the eye negated: stored + centre is the eye-to-centre vector.
  if (Length(view.StoredPosition() + g.Centre()) - g.Radius() >= view.FarClip()) {
    g.flags |= group_test::kBeyondFar;
    return;
  }
  CullSphere(view, g.Centre(), g.Radius(), &g.flags);
  if ((g.flags & group_test::kCrossing) == 0) return;
  Vec3f corners[8];
  for (int i = 0; i < 8; ++i) corners[i] = g.Corner(i);
  CullBox(view, corners, &g.flags);
}

void FileMesh(SceneRenderLists& lists, Instance& inst, Mesh& mesh) {
  if ((mesh.flags & mesh_flags::kShadowObject) != 0) return;
  for (MeshSection& s : mesh.sections) {
    if (s.material == nullptr) continue;
    lists.ListFor(*s.material).Append({&inst, &mesh, &s, s.material});
    if ((mesh.flags & mesh_flags::kKeepSections) == 0) s.flags &= ~kSectionFrameMark;
    if ((mesh.flags & mesh_flags::kFiled) == 0) s.flags &= ~kSectionFiledMark;
  }
  mesh.flags |= kFiledMarks;
}

void PrepareScene(Scene& scene) {
  SceneRenderLists& lists = RenderListsOf(scene);
  InstanceSceneLists& instances = scene.InstanceLists();
  // Texture animation steps by the time since this scene's last frame.
  double dt = 0.0;
  if (!lists.frameTimerStarted) {
    lists.frameTimer.Init();
    lists.frameTimerStarted = true;
  } else {
    dt = lists.frameTimer.Lap();
  }
  if (instances.library != nullptr)
    StepTextureAnimation(*instances.library, instances.animated.data(), static_cast<int>(instances.animated.size()),
                         static_cast<float>(dt));

  if ((scene.flags & scene_flags::kChanged) == 0) return;
  // Lights take part in gathering and in the half vector while they are active.
  for (uint32_t kind : Scene::kLightKinds) {
    for (Light* l = scene.FirstLight(kind); l != nullptr; l = l->next) {
      if ((l->Flags() & light_flags::kActive) != 0)
        l->SetFlagBits(light_flags::kPrepared);
      else
        l->ClearFlagBits(light_flags::kPrepared);
    }
  }
  const bool relight = (scene.flags & (scene_flags::kLightingMode1 | scene_flags::kLightingMode2)) != 0;
  ForEachSceneInstance(scene, [relight](Instance& i) {
    for (Mesh* m = i.FirstMesh(); m != nullptr; m = m->next) {
      m->flags &= ~(mesh_flags::kFiled | mesh_flags::kRelit);
      if (relight) MarkMeshForRelight(*m);
    }
  });
  // The lighting mode stays: it says how the scene is lit, not that it changed.
  scene.flags &= ~scene_flags::kChanged;
}

void CollectView(Scene& scene, View& view, GraphicsDevice& device) {
  SceneRenderLists& lists = RenderListsOf(scene);
  lists.ResetCounts();
  view.RunPreRenderStep();
  view.Apply(kApplyAll, device.Device());
  view.ComputeWorldPlanes();
  Walk w{scene,
         lists,
         view,
         CullViewOf(view),
         view.GroupWord(),
         EngineCore::VisGroupMask(),
         scene.FirstLight(light_flags::kVolume),
         scene.FirstLight(light_flags::kStaticOmni)};
  for (Instance* i = scene.InstanceLists().firstTopLevel; i != nullptr; i = i->NextSibling())
    if ((i->Flags() & instance_flags::kNotDrawn) == 0) WalkFrom(w, *i);
  WalkGroups(w, view);
}

void DrawScene(GraphicsDevice& device, Scene& scene) {
  PrepareScene(scene);
  const bool opened = !device.InScene();
  if (opened) device.BeginScene(0);
  if (scene.ReflectorCount() > 0) UpdateReflectionMappers(device, scene);
  for (View* v = scene.GetFirstView(); v != nullptr; v = v->Next()) WalkView(device, scene, *v);
  if (opened) device.EndScene(1);
}

// The walk: visibility groups, view chains, group methods, culling and list capacity.
#include <gtest/gtest.h>

#include <deque>

#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/render/render_walk.h"
#include "engine/gfx/view/view.h"

namespace {

// A scene of still instances, each with one mesh of one section, and a view at the origin
// looking along +z.
struct WalkFixture {
  RenderScene scene;
  RenderMaterial material;
  std::deque<RenderMesh> meshes;
  std::deque<RenderInstance> instances;
  View view{"MAIN"};

  WalkFixture() {
    view.SetActive(true);
    view.SetClipPlanes(1.0f, 1000.0f);
    view.Apply(0, nullptr);
    view.ComputeWorldPlanes();
  }
  RenderInstance* Add(Vec3f centre, RenderInstance* parent = nullptr, uint32_t groups = 0) {
    RenderMesh& m = meshes.emplace_back();
    m.centre = centre;
    m.radius = 1.0f;
    m.sections.push_back(RenderSection{0, &material, {}, nullptr});
    RenderInstance& i = instances.emplace_back();
    i.meshes.push_back(&m);
    i.visibilityGroups = groups;
    i.parent = parent;
    if (parent) {
      RenderInstance** link = &parent->firstChild;
      while (*link) link = &(*link)->next;
      *link = &i;
    }
    return &i;
  }
  int Filed() {
    int n = 0;
    for (auto& a : scene.lists)
      for (auto& l : a) n += l.count;
    return n;
  }
  int Collect() {
    CollectView(scene, view, nullptr);
    return Filed();
  }
};

const Vec3f kFront{0, 0, 10};
const Vec3f kBehind{0, 0, -10};

TEST(RenderWalk, HiddenGroupHidesFollowingSiblings) {
  struct Case {
    uint32_t viewWord, mask;
    int filed;
  } cases[] = {
      {0xFFFFFFFF, 0xFFFFFFFF, 4},  // all groups on: parent and three children
      {0x1, 0xFFFFFFFF, 2},          // group 2 off in the view: the middle child and the last go
      {0xFFFFFFFF, 0x1, 2},          // off in the engine mask: the same
  };
  for (const Case& c : cases) {
    WalkFixture f;
    RenderInstance* root = f.Add(kFront);
    f.Add(kFront, root, 1);
    f.Add(kFront, root, 2);
    f.Add(kFront, root);
    f.scene.topLevel = root;
    f.view.SetGroupWord(c.viewWord);
    VisibilityGroupMask() = c.mask;
    EXPECT_EQ(f.Collect(), c.filed) << c.viewWord << " " << c.mask;
    VisibilityGroupMask() = 0xFFFFFFFF;
  }
}

TEST(RenderWalk, CullsBehindAndSkipsNotDrawnAndShadowObjects) {
  WalkFixture f;
  RenderInstance* a = f.Add(kFront);
  RenderInstance* b = f.Add(kBehind);
  RenderInstance* c = f.Add(kFront);
  RenderInstance* d = f.Add(kFront);
  a->next = b;
  b->next = c;
  c->next = d;
  c->flags |= instance_bits::kNotDrawn;
  d->meshes[0]->flags |= mesh_bits::kShadowObject;
  f.scene.topLevel = a;
  EXPECT_EQ(f.Collect(), 1);
  EXPECT_TRUE(b->meshes[0]->flags & mesh_bits::kOutside);
  EXPECT_TRUE(a->meshes[0]->flags & mesh_bits::kFiled);
}

TEST(RenderWalk, FullListDropsFurtherSections) {
  WalkFixture f;
  f.scene.ListFor(&f.material, 2);
  RenderInstance* root = f.Add(kFront);
  for (int i = 0; i < 4; ++i) f.Add(kFront, root);
  f.scene.topLevel = root;
  EXPECT_EQ(f.Collect(), 2);
  EXPECT_EQ(f.Collect(), 2);  // counts start again each view
}

TEST(RenderWalk, GroupMethods) {
  struct Case {
    const char* name;
    uint32_t method;
    bool hasHome;
    bool farGroup;  // the linked / second group lies beyond the far plane
    int filed;
  } cases[] = {
      {"dynamic walks visible groups", scene_bits::kDynamic, false, false, 2},
      {"dynamic skips a group beyond the far plane", scene_bits::kDynamic, false, true, 1},
      {"linksingle walks home and visible links", scene_bits::kLinkSingle, true, false, 2},
      {"linksingle without a home falls back to all groups", scene_bits::kLinkSingle, false, false, 2},
      {"no method walks no groups", 0, true, false, 0},
  };
  for (const Case& c : cases) {
    WalkFixture f;
    RenderGroup home, linked, storage;
    home.centre = kFront;
    home.radius = 5;
    linked.centre = c.farGroup ? Vec3f{0, 0, 5000} : Vec3f{0, 0, 20};
    linked.radius = 5;
    for (int k = 0; k < 8; ++k) {
      const Vec3f o{(k & 1) ? 1.0f : -1.0f, (k & 2) ? 1.0f : -1.0f, (k & 4) ? 1.0f : -1.0f};
      home.corners[k] = home.centre + o;
      linked.corners[k] = linked.centre + o;
    }
    storage = home;
    storage.kind = group_bits::kStorageKind;
    home.instances = f.Add(home.centre);
    linked.instances = f.Add(linked.centre);
    storage.instances = f.Add(home.centre);
    home.links = {nullptr, &linked};
    f.scene.groups = {&home, &linked, &storage};
    f.scene.flags = c.method;
    f.scene.findViewGroup = [&](const View&) { return c.hasHome ? &home : nullptr; };
    EXPECT_EQ(f.Collect(), c.filed) << c.name;
    if (c.farGroup && c.method == scene_bits::kDynamic) {
      EXPECT_EQ(linked.flags & 0xF, group_bits::kBeyondFar);
    }
  }
}

TEST(RenderWalk, InactiveViewDrawsOnlyItsChild) {
  WalkFixture f;
  View child("CHILD");
  child.SetActive(true);
  f.view.SetActive(false);
  View* head = &child;
  f.view.LinkChild(&child, &head);
  f.scene.views = &f.view;
  int drawnViews = 0;
  std::vector<std::string> names;
  f.scene.preRender = [&](RenderScene&, View& v) {
    ++drawnViews;
    names.push_back(v.Name());
  };
  f.scene.topLevel = f.Add(kFront);
  GraphicsDevice device;  // no device made: the draw sends nothing
  DrawScene(device, f.scene);
  EXPECT_EQ(drawnViews, 1);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], "CHILD");
}

TEST(RenderLists, MaterialClassAndRenderFlags) {
  struct Case {
    uint32_t flags;
    ListKind kind;
  } kinds[] = {{0x100, ListKind::kFarOpaque},
               {0, ListKind::kNearOpaque},
               {0x120, ListKind::kFarTransparent},
               {0x20, ListKind::kNearTransparent}};
  for (const Case& c : kinds) EXPECT_EQ(ListKindFor(c.flags), c.kind) << c.flags;

  RenderMaterial m;  // active, opaque (2, 1), no stage asking for alpha test
  m.stageCount = 1;
  EXPECT_EQ(MaterialRenderFlags(m), 0x100u);
  m.blendSource = 5;
  m.blendDest = 6;
  EXPECT_EQ(MaterialRenderFlags(m), 0x900u);
  m.stageAlphaTest[0] = true;
  EXPECT_EQ(MaterialRenderFlags(m), 0x901u);
}

}  // namespace

// The scene walk: visibility groups, view chains, group methods, culling, list capacity,
// the walk of every loaded scene and the material classes and render-flag words of the lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/render/render_walk.h"
#include "engine/gfx/render/tests/render_fixture.h"

namespace {

using rendertest::RenderFixture;

// The fixture's view sits at the origin looking along +z with clip planes 1 and 1000, so a quad of
// half side 1 here passes the cull and one at kBehind fails it.
const Vec3f kFront{0, 0, 10};
const Vec3f kBehind{0, 0, -10};

// Walks the fixture's own view once and returns how many sections the lists hold afterwards. The
// walk also leaves its result bits on the meshes and groups, which the tests read after the call.
int Collect(RenderFixture& f) {
  GraphicsDevice device;  // no device made: nothing is sent
  CollectView(f.scene, *f.view, device);
  return f.Lists().FiledCount();
}

// Group bounds: a cube of half side `half` about `centre`.
void SetGroupBox(Group& g, const Vec3f& centre, float half) {
  // The group hands in a visitor and the lambda feeds it the eight corners, so the bounds enclose
  // exactly this cube.
  g.ComputeBoundsFromPoints([&](const Group::PointVisitor& visit) {
    for (float x : {-half, half})
      for (float y : {-half, half})
        for (float z : {-half, half}) visit(centre + Vec3f{x, y, z});
  });
}

// The tree is a root in no group with three children in groups 1, 2 and none, each bit of the word
// standing for one group. The last child belongs to no group, so only the hiding of an earlier
// sibling can remove it: with word 0x1 the second child fails and takes the third along, leaving
// root and first child, 2 filed.
TEST(RenderWalk, HiddenGroupHidesItsFollowingSiblings) {
  struct Case {
    const char* name;
    uint32_t viewWord, engineMaskCleared;
    int filed;
  } cases[] = {
      {"all groups on: parent and three children", 0xFFFFFFFF, 0, 4},
      {"group 2 off in the view: the middle child and the last go", 0x1, 0, 2},
      {"group 2 off in the engine mask: the same", 0xFFFFFFFF, 0x2, 2},
      {"group 1 off: the first child hides both after it", 0x2, 0, 1},
  };
  for (const Case& c : cases) {
    RenderFixture f;
    Material* m = f.AddMaterial();
    Instance* root = f.AddInstance(RenderFixture::QuadMesh(kFront, 1, m));
    f.AddInstance(RenderFixture::QuadMesh(kFront, 1, m), root, 1);
    f.AddInstance(RenderFixture::QuadMesh(kFront, 1, m), root, 2);
    f.AddInstance(RenderFixture::QuadMesh(kFront, 1, m), root);
    f.view->SetGroupWord(c.viewWord);
    // A second argument of 0 clears the given bits, and 1 sets them. The mask belongs to the
    // engine and not to the fixture, so it is set back to all ones at the end of each pass;
    // otherwise the next case would start with group 2 still off.
    EngineCore::SetVisGroupMask(c.engineMaskCleared, 0);
    EXPECT_EQ(Collect(f), c.filed) << c.name;
    EngineCore::SetVisGroupMask(0xFFFFFFFF, 1);
  }
}

TEST(RenderWalk, CullsAndSkipsWhatIsNotDrawn) {
  RenderFixture f;
  Material* m = f.AddMaterial();
  Instance* front = f.AddInstance(RenderFixture::QuadMesh(kFront, 1, m));
  Instance* behind = f.AddInstance(RenderFixture::QuadMesh(kBehind, 1, m));
  Instance* hidden = f.AddInstance(RenderFixture::QuadMesh(kFront, 1, m));
  Instance* notUpdated = f.AddInstance(RenderFixture::QuadMesh(kFront, 1, m));
  Instance* shadow = f.AddInstance(RenderFixture::QuadMesh(kFront, 1, m));
  Instance* morph = f.AddInstance(RenderFixture::QuadMesh(kFront, 1, m));
  hidden->SetVisible(0, 1, 0, 0);  // not drawn
  notUpdated->SetVisible(1, 0, 0, 0);
  shadow->FirstMesh()->flags |= mesh_flags::kShadowObject;
  morph->FirstMesh()->flags |= mesh_flags::kMorphTarget;
  // Six quads go in and only `front` is filed: one is behind the eye, two are switched off through
  // SetVisible, and two are excluded by their mesh flags although they stand in plain view.
  EXPECT_EQ(Collect(f), 1);
  EXPECT_NE(behind->FirstMesh()->flags & mesh_flags::kOutside, 0u);
  EXPECT_NE(front->FirstMesh()->flags & mesh_flags::kFiled, 0u);
  EXPECT_EQ(hidden->FirstMesh()->flags & mesh_flags::kFiled, 0u);
  // A moving instance is culled where it is now, not where its mesh was made.
  Instance* mover = f.AddInstance(RenderFixture::QuadMesh({0, 0, 0}, 1, m), nullptr, 0, instance_flags::kMoving);
  // The mesh is centred on its own origin, so the instance position alone decides: at z = -10 the
  // count stays at the 1 of `front`, at z = 20 it becomes 2.
  mover->SetPosition(0, 0, -10);
  EXPECT_EQ(Collect(f), 1);
  mover->SetPosition(0, 0, 20);
  EXPECT_EQ(Collect(f), 2);
}

TEST(RenderWalk, FullListDropsFurtherSectionsAndCountsRestartEachView) {
  RenderFixture f;
  // Has to be set before the first walk, so that the lists start out with room for two sections.
  f.Lists().minimumCapacity = 2;
  Material* m = f.AddMaterial();
  Material* other = f.AddMaterial();
  for (int i = 0; i < 4; ++i) f.AddInstance(RenderFixture::QuadMesh(kFront, 1, m));
  f.AddInstance(RenderFixture::QuadMesh(kFront, 1, other));
  EXPECT_EQ(Collect(f), 3);  // two of the four, and the other material's one
  // A second walk gives 3 again and not 6, because the counts start over with each view.
  EXPECT_EQ(Collect(f), 3);
  // Sections with device buffers count toward their material's list.
  m->renderWords[0] = 4;
  f.Lists().ResetCounts();
  // With the word at 4 there is room for all four quads of `m`, and the other material adds one: 4
  // + 1 = 5.
  EXPECT_EQ(Collect(f), 5);
}

// Each group holds one quad, so the filed count equals the number of groups walked. The storage
// group shares the home group's box and would raise the count if it were walked. In the linked
// group's test bits 1 means visible, 8 beyond the far plane, and 2 behind the view or hidden.
TEST(RenderWalk, GroupMethods) {
  struct Case {
    const char* name;
    uint32_t method;
    bool viewInHome;
    Vec3f linkedCentre;
    bool hideLinked;
    int filed;
    uint32_t linkedFlags;  // the linked group's test result (0: not tested)
  } cases[] = {
      {"dynamic walks the visible groups, never storage", kGroupMethodDynamic, true, {0, 0, 30}, false, 2, 1},
      {"dynamic: a group beyond the far plane", kGroupMethodDynamic, true, {0, 0, 5000}, false, 1, 8},
      {"dynamic: a group behind the view", kGroupMethodDynamic, true, {0, 0, -40}, false, 1, 2},
      {"dynamic: a hidden group", kGroupMethodDynamic, true, {0, 0, 30}, true, 1, 2},
      {"linksingle walks the home group and its visible links", kGroupMethodLinkSingle, true, {0, 0, 30}, false, 2, 1},
      {"linksingle: a link beyond the far plane", kGroupMethodLinkSingle, true, {0, 0, 5000}, false, 1, 8},
      {"linksingle without a home group falls back to all groups", kGroupMethodLinkSingle, false, {0, 0, 30}, false, 2, 1},
  };
  for (const Case& c : cases) {
    RenderFixture f;
    Material* m = f.AddMaterial();
    f.scene.SetGroupMethod(c.method);
    Group* home = f.scene.CreateGroup();
    Group* linked = f.scene.CreateGroup();
    Group* storage = f.scene.CreateGroup();
    home->SetName("HOME");
    linked->SetName("LINKED");
    storage->SetName("STORE");
    storage->SetKind(Group::kStorage);
    // The home group holds the view's eye (at the origin) unless the case moves it away.
    const Vec3f homeCentre = c.viewInHome ? Vec3f{0, 0, 5} : Vec3f{0, 0, 20};
    // Centred at z = 5 the box spans z = -1 to 11 and contains the eye at the origin. Centred at
    // 20 it spans 14 to 26, well ahead of an eye at z = -100.
    SetGroupBox(*home, homeCentre, 6);
    SetGroupBox(*linked, c.linkedCentre, 2);
    SetGroupBox(*storage, homeCentre, 6);
    if (c.hideLinked) linked->flags |= group_test::kHidden;
    home->AddLink("NOWHERE");  // resolves to nothing and is skipped
    home->AddLink("LINKED");
    for (Group* g : {home, linked, storage}) f.scene.AddGroup(g);
    // Links are plain names until this call, which therefore comes after all three groups have
    // joined the scene.
    home->ResolveLinks();
    // Each group holds one instance with a quad at its centre.
    for (Group* g : {home, linked, storage}) {
      // Built by hand because the fixture's AddInstance would also put it on the scene's top-level
      // list; here it must be reachable through its group alone.
      Instance* i = new Instance;
      i->SetScene(&f.scene.InstanceLists());
      i->AdoptMesh(RenderFixture::QuadMesh(g->Centre(), 1, m));
      g->AppendInstance(i);
    }
    // The view looks along +z from a point in the home group (or from z = -100, outside
    // every group); the stored position is the eye negated.
    f.view->SetPosition(0, 0, c.viewInHome ? 0.0f : 100.0f);
    EXPECT_EQ(Collect(f), c.filed) << c.name;
    EXPECT_EQ(linked->flags & group_test::kTestBits, c.linkedFlags) << c.name;
    // The walk sets a current group only under linksingle with the eye inside the home group. The
    // dynamic method leaves it null even when the eye is inside.
    EXPECT_EQ(f.scene.CurrentGroup(), c.viewInHome && c.method == kGroupMethodLinkSingle ? home : nullptr) << c.name;
  }
}

// The child is linked to the main view but not added to the scene, so it can be drawn only by way
// of its inactive parent. The user callbacks act as probes, each recording a walk of its own view.
TEST(RenderWalk, InactiveViewDrawsOnlyItsActiveChild) {
  RenderFixture f;
  View* child = nullptr;
  f.scene.CreateView(&child, "CHILD");
  child->SetActive(true);
  f.view->SetActive(false);
  f.view->LinkChild(child, nullptr);
  std::vector<std::string> drawn;
  struct Step {
    static void Run(void* data) { static_cast<std::vector<std::string>*>(data)->push_back("step"); }
  };
  f.view->SetUserWords(&Step::Run, &drawn);
  std::vector<std::string> childDrawn;
  child->SetUserWords(&Step::Run, &childDrawn);
  Material* m = f.AddMaterial();
  f.AddInstance(RenderFixture::QuadMesh(kFront, 1, m));
  GraphicsDevice device;
  DrawScene(device, f.scene);
  EXPECT_TRUE(drawn.empty());
  EXPECT_EQ(childDrawn.size(), 1u);
  EXPECT_EQ(f.Lists().FiledCount(), 1);
}

TEST(RenderWalk, BuildRenderListsWalksEveryLoadedSceneInListOrder) {
  // The scene list is shared by the whole process; a scene left linked by another test would be
  // walked too and upset the results below.
  ASSERT_TRUE(EngineCore::Scenes().empty());
  std::vector<std::string> steps;
  struct Step {
    std::vector<std::string>* steps;
    std::string name;
    static void Run(void* data) {
      auto* s = static_cast<Step*>(data);
      s->steps->push_back(s->name);
    }
  };
  RenderFixture first, second;
  Step firstStep{&steps, "first"}, secondStep{&steps, "second"};
  first.view->SetUserWords(&Step::Run, &firstStep);
  second.view->SetUserWords(&Step::Run, &secondStep);
  for (RenderFixture* f : {&first, &second}) f->AddInstance(RenderFixture::QuadMesh(kFront, 1, f->AddMaterial()));

  // Nothing loaded: nothing walked.
  EXPECT_EQ(EngineCore::BuildRenderLists(), 0);
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(first.Lists().FiledCount() + second.Lists().FiledCount(), 0);

  // Linked in the reverse of their construction order, so the expected steps prove that the walk
  // follows the list.
  EngineCore::LinkScene(&second.scene);
  EngineCore::LinkScene(&first.scene);
  EXPECT_EQ(EngineCore::BuildRenderLists(), 0);
  EXPECT_EQ(steps, (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(first.Lists().FiledCount(), 1);
  EXPECT_EQ(second.Lists().FiledCount(), 1);
  // The fixtures live on this test's stack, so their scenes must leave the engine's list before
  // they are destroyed.
  EngineCore::UnlinkScene(&second.scene);
  EngineCore::UnlinkScene(&first.scene);
}

// Flag 0x100 selects the far lists and 0x20 the transparent ones. The render word starts at 0x100,
// gains 0x800 for a blend pair other than (2, 1) and 0x1 for an alpha reference other than the
// default 191: pair (5, 6) with reference 0 gives 0x100 + 0x800 + 0x1 = 0x901.
TEST(RenderLists, MaterialClassesFlagWordsAndSlots) {
  struct Kind {
    uint32_t flags;
    ListKind kind;
  } kinds[] = {{0x100, ListKind::kFarOpaque},
               {0, ListKind::kNearOpaque},
               {0x120, ListKind::kFarTransparent},
               {0x20, ListKind::kNearTransparent}};
  for (const Kind& k : kinds) EXPECT_EQ(ListKindFor(k.flags), k.kind) << k.flags;

  struct Word {
    const char* name;
    int blendSource, blendDest;
    uint32_t stageReference;  // the stage's alpha reference (191 is the default level)
    uint32_t word, reference;
  } words[] = {
      {"opaque: Gouraud only, even with the active bit", 2, 1, 191, 0x100, 191},
      {"a blend pair other than (2, 1) blends", 5, 6, 191, 0x900, 191},
      {"an alpha level asks for the alpha test", 2, 1, 63, 0x101, 63},
      {"alpha level 3 tests at 0", 5, 6, 0, 0x901, 0},
  };
  for (const Word& w : words) {
    RenderFixture f;
    Material* m = f.AddMaterial();
    m->SetBlend(w.blendSource, w.blendDest);
    m->Stages()[0].alphaReference = w.stageReference;
    EXPECT_EQ(MaterialRenderFlags(*m), w.word) << w.name;
    EXPECT_EQ(MaterialAlphaReference(*m), w.reference) << w.name;
  }

  // A material whose class changes moves to a list of its new array.
  RenderFixture f;
  Material* m = f.AddMaterial();
  // The first lookup gives the material slot 0 of the array for its class.
  RenderList& near = f.Lists().ListFor(*m);
  EXPECT_EQ(&f.Lists().lists[int(ListKind::kNearOpaque)][0], &near);
  // The material was made without flag 0x20, so the blend pair alone causes the change of class.
  // The next ListFor call notices it and picks a list from the other array.
  m->SetBlend(5, 6);  // blended: transparent
  RenderList& moved = f.Lists().ListFor(*m);
  EXPECT_EQ(&f.Lists().lists[int(ListKind::kNearTransparent)][0], &moved);
  EXPECT_EQ(moved.renderFlags, 0x900u);
  // Asking again with nothing changed must return the same list, not take a further slot.
  EXPECT_EQ(&f.Lists().ListFor(*m), &moved);
}

}  // namespace

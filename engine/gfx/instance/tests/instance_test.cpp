// Instances: matrices and the row-vector composition, placement rules, the visibility
// switches and groups, attaching and detaching, tree walks, culling and section edits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/mesh/mesh_buffers.h"
#include "engine/gfx/view/view.h"

namespace {

using namespace instance_flags;

void ExpectNear(const Vec3f& a, const Vec3f& b, float tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// A mesh with a unit box around `centre` in mesh coordinates, one section.
Mesh* BoxMesh(const Vec3f& centre) {
  Mesh* m = new Mesh;
  m->centre = centre;
  m->radius = 1.7320508f;
  int k = 0;
  for (float y : {-1.0f, 1.0f})
    for (float x : {-1.0f, 1.0f})
      for (float z : {-1.0f, 1.0f}) m->corners[k++] = centre + Vec3f{x, y, z};
  m->flags = mesh_flags::kFullViewTest;
  m->sections.resize(1);
  return m;
}

TEST(InstanceTest, ChildWorldIsLocalTimesParentWorldAndAViewCentresIt) {
  InstanceSceneLists scene;
  Instance parent, child;
  scene.AddTopLevel(&parent);
  scene.AddTopLevel(&child);
  parent.SetPlacement(10, 0, 0, 0, kPi / 2, 0);
  child.SetPosition(1, 0, 0);
  parent.AttachChild(&child, false);
  ASSERT_EQ(parent.UpdateTransform(nullptr, nullptr), 1);

  // Parent rows with b = pi/2: (0, 0, -1), (0, 1, 0), (1, 0, 0), (10, 0, 0): the child's
  // (1, 0, 0) lands at row 0 + row 3.
  const Mat4f& pw = parent.WorldMatrix();
  ExpectNear(pw.Row3(0), {0, 0, -1});
  ExpectNear(pw.Row3(2), {1, 0, 0});
  ExpectNear(child.WorldMatrix().Translation(), {10, 0, -1});
  const Mat4f expected = child.LocalMatrix() * pw;
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(child.WorldMatrix()[i], expected[i], 1e-6f);
  // The derived matrix takes world points back into the instance.
  ExpectNear(TransformPoint(Vec3f{10, 0, -1}, child.DerivedMatrix()), {0, 0, 0});

  // A view placed the way a scene file's DIR places it, aimed at the child, shows the
  // child at the centre of its viewport.
  View::SetScreenSize(800, 600);
  View view("MAINVIEW");
  view.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, false);
  const Vec3f pos{-20, 5, 30};
  const Vec3f dir = child.WorldMatrix().Translation() - pos;
  view.SetPosition(-pos.x, -pos.y, -pos.z);
  const Vec3f aim = -(pos + dir);
  view.AimAt(aim.x, aim.y, aim.z);
  int x = 0, y = 0;
  view.ProjectPoint(child.WorldMatrix().Translation(), &x, &y);
  // Within the pixel the int conversion cuts to.
  EXPECT_NEAR(x, 400, 1);
  EXPECT_NEAR(y, 300, 1);
  View::SetScreenSize(640, 480);
}

// An instance placed again and again (its parent moving, its own angles changing now and
// then, a signed zero among them) has the matrices of one placed once at the same pose.
TEST(InstanceTest, PlacedAgainItHasTheMatricesOfAFreshPlacement) {
  struct Pose {
    Vec3f parent, angles;
  };
  const Pose poses[] = {{{0, 0, 0}, {0.1f, 0.2f, 0.3f}},   {{5, 1, 0}, {0.1f, 0.2f, 0.3f}},
                        {{6, 1, 2}, {0.1f, 0.2f, 0.3f}},   {{6, 1, 2}, {-0.7f, 1.2f, 0.0f}},
                        {{7, 1, 2}, {-0.7f, 1.2f, -0.0f}}, {{8, 0, 2}, {0.1f, 0.2f, 0.3f}}};
  InstanceSceneLists scene;
  Instance parent, child;
  scene.AddTopLevel(&parent);
  scene.AddTopLevel(&child);
  parent.AttachChild(&child, false);
  child.SetPosition(1, 2, 3);
  for (const Pose& p : poses) {
    SCOPED_TRACE(testing::Message() << p.parent.x << " " << p.angles.x << " " << p.angles.z);
    parent.SetPlacement(p.parent.x, p.parent.y, p.parent.z, 0.3f, -0.2f, 0.1f);
    child.SetOrientation(p.angles.x, p.angles.y, p.angles.z);
    parent.UpdateTransform(nullptr, nullptr);
    InstanceSceneLists freshScene;
    Instance freshParent, fresh;
    freshScene.AddTopLevel(&freshParent);
    freshScene.AddTopLevel(&fresh);
    freshParent.AttachChild(&fresh, false);
    fresh.SetPlacement(1, 2, 3, p.angles.x, p.angles.y, p.angles.z);
    freshParent.SetPlacement(p.parent.x, p.parent.y, p.parent.z, 0.3f, -0.2f, 0.1f);
    freshParent.UpdateTransform(nullptr, nullptr);
    EXPECT_EQ(std::memcmp(&child.LocalMatrix(), &fresh.LocalMatrix(), sizeof(Mat4f)), 0);
    EXPECT_EQ(std::memcmp(&child.WorldMatrix(), &fresh.WorldMatrix(), sizeof(Mat4f)), 0);
    EXPECT_EQ(std::memcmp(&child.DerivedMatrix(), &fresh.DerivedMatrix(), sizeof(Mat4f)), 0);
  }
}

// A tree placed by a given matrix is current at exactly that matrix until the matrix or the
// placement of any instance in it changes.
TEST(InstanceTest, TreeCurrentAtItsGivenMatrixUntilSomethingMoves) {
  const Mat4f given = Mat4f::FromRotationTranslation(Mat3f(), Vec3f(1, 2, 3));
  Mat4f other = given;
  other(3, 0) = std::nextafter(other(3, 0), 2.0f);
  struct Case {
    const char* name;
    void (*change)(Instance& root, Instance& child, Instance& grandChild);
    bool currentAtGiven;
  };
  const Case cases[] = {
      {"nothing moved", [](Instance&, Instance&, Instance&) {}, true},
      {"root placed by angles", [](Instance& r, Instance&, Instance&) { r.SetPlacement(1, 2, 3, 0, 0, 0); }, false},
      {"child turned", [](Instance&, Instance& c, Instance&) { c.SetOrientation(0.1f, 0, 0); }, false},
      {"grandchild moved", [](Instance&, Instance&, Instance& g) { g.SetPosition(0, 1, 0); }, false},
      {"root rebuilt from its angles", [](Instance& r, Instance&, Instance&) {
         r.ChangeOwnFlags(0, kLocalMatrixGiven);
         r.SetPosition(5, 5, 5);
         r.UpdateTransform(nullptr, nullptr);
       }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstanceSceneLists scene;
    Instance root, child, grandChild;
    for (Instance* i : {&root, &child, &grandChild}) scene.AddTopLevel(i);
    root.AttachChild(&child, false);
    child.AttachChild(&grandChild, false);
    EXPECT_FALSE(root.TreeCurrentAt(given));  // never built
    root.ChangeOwnFlags(kLocalMatrixGiven, 0);
    root.SetLocalMatrix(given);
    root.UpdateTransform(nullptr, nullptr);
    root.ChangeOwnFlags(0, kLocalMatrixGiven);
    EXPECT_TRUE(root.TreeCurrentAt(given));
    EXPECT_FALSE(root.TreeCurrentAt(other));
    c.change(root, child, grandChild);
    EXPECT_EQ(root.TreeCurrentAt(given), c.currentAtGiven);
  }
}

// Placed alone, an instance has the world matrix a whole-tree update at the same local
// matrix gives, its children keep theirs, and the next update rebuilds the whole tree from the
// instances' own placements, though nothing placed them since.
TEST(InstanceTest, PlacedAloneOnlyItsOwnMatricesAreBuilt) {
  Mat3f turn;
  turn.m[0] = 0.0f, turn.m[2] = -1.0f, turn.m[6] = 1.0f, turn.m[8] = 0.0f;  // a quarter turn about y
  const Mat4f given = Mat4f::FromRotationTranslation(turn, Vec3f(10, 2, 3));
  InstanceSceneLists scene;
  Instance root, child, reference, referenceChild;
  for (Instance* i : {&root, &child, &reference, &referenceChild}) scene.AddTopLevel(i);
  root.AttachChild(&child, false);
  reference.AttachChild(&referenceChild, false);
  for (Instance* r : {&root, &reference}) r->SetPlacement(1, 0, 0, 0.2f, 0.3f, 0.4f);
  for (Instance* c : {&child, &referenceChild}) c->SetPosition(0, 1, 0);
  root.UpdateTransform(nullptr, nullptr);
  const Mat4f childBefore = child.WorldMatrix();

  root.PlaceAlone(given);
  reference.ChangeOwnFlags(kLocalMatrixGiven, 0);
  reference.SetLocalMatrix(given);
  reference.UpdateTransform(nullptr, nullptr);
  reference.ChangeOwnFlags(0, kLocalMatrixGiven);
  EXPECT_EQ(std::memcmp(&root.WorldMatrix(), &reference.WorldMatrix(), sizeof(Mat4f)), 0);
  EXPECT_EQ(std::memcmp(&root.DrawMatrix(), &reference.DrawMatrix(), sizeof(Mat4f)), 0);
  EXPECT_EQ(std::memcmp(&child.WorldMatrix(), &childBefore, sizeof(Mat4f)), 0);
  EXPECT_EQ(root.Flags() & kLocalMatrixGiven, 0u);
  EXPECT_FALSE(root.TreeCurrentAt(given));
  // Placed alone at the matrix it stands at: nothing is built again.
  root.SetLocalMatrix(Mat4f());
  root.PlaceAlone(given);
  EXPECT_EQ(std::memcmp(&root.WorldMatrix(), &given, sizeof(Mat4f)), 0);

  // The next update builds the whole tree again from the root's own placement (the reference,
  // left current at the given matrix, is placed again as the drawing places a car each frame).
  root.UpdateTransform(nullptr, nullptr);
  reference.SetPlacement(1, 0, 0, 0.2f, 0.3f, 0.4f);
  reference.UpdateTransform(nullptr, nullptr);
  EXPECT_NE(std::memcmp(&root.WorldMatrix(), &given, sizeof(Mat4f)), 0);
  EXPECT_EQ(std::memcmp(&root.WorldMatrix(), &reference.WorldMatrix(), sizeof(Mat4f)), 0);
  EXPECT_EQ(std::memcmp(&child.WorldMatrix(), &referenceChild.WorldMatrix(), sizeof(Mat4f)), 0);
  EXPECT_EQ(std::memcmp(&child.WorldMatrix(), &childBefore, sizeof(Mat4f)), 0);
}

TEST(InstanceTest, PlacementRules) {
  Instance i;
  i.SetOrientation(7.0f, -7.0f, 1.0f);
  float a, b, c;
  i.GetPlacement(nullptr, nullptr, nullptr, &a, &b, &c);
  EXPECT_FLOAT_EQ(a, 0.7168147f);
  EXPECT_FLOAT_EQ(b, -0.7168147f);
  EXPECT_EQ(c, 1.0f);

  EXPECT_EQ(i.UpdateTransform(nullptr, nullptr), 1);
  EXPECT_EQ(i.UpdateTransform(nullptr, nullptr), 0);
  i.Translate(1, 2, 3);
  EXPECT_EQ(i.UpdateTransform(nullptr, nullptr), 1);
  EXPECT_EQ(i.WorldMatrix().Translation(), (Vec3f{1, 2, 3}));

  // Flag 1: the local matrix is taken as it is, angles and position unused.
  Instance given;
  given.SetFlags(kLocalMatrixGiven, 0, false);
  given.SetPlacement(5, 5, 5, 1, 1, 1);
  Mat4f local;
  local.SetTranslation({7, 8, 9});
  given.SetLocalMatrix(local);
  given.UpdateTransform(nullptr, nullptr);
  EXPECT_EQ(given.WorldMatrix(), local);

  // Flag 0x4000 scales the draw matrix's rows, not the world matrix.
  Instance scaled;
  scaled.SetScale(2, 3, 4);
  scaled.SetPosition(1, 1, 1);
  scaled.SetFlags(kScaled, 0, false);
  scaled.UpdateTransform(nullptr, nullptr);
  EXPECT_EQ(scaled.DrawMatrix().Row3(0), (Vec3f{2, 0, 0}));
  EXPECT_EQ(scaled.DrawMatrix().Row3(2), (Vec3f{0, 0, 4}));
  EXPECT_EQ(scaled.DrawMatrix().Translation(), (Vec3f{1, 1, 1}));
  EXPECT_EQ(scaled.WorldMatrix().Row3(0), (Vec3f{1, 0, 0}));

  // Billboards rebuild every time and turn to the camera.
  View camera;
  camera.SetOrientation(0.25f, 1.0f, 0.5f);
  Instance board;
  board.SetFlags(kBillboard, 0, false);
  EXPECT_EQ(board.UpdateTransform(&camera, nullptr), 1);
  EXPECT_EQ(board.UpdateTransform(&camera, nullptr), 1);
  EXPECT_FLOAT_EQ(board.Orientation().x, -0.25f);
  EXPECT_FLOAT_EQ(board.Orientation().y, 3.1415927f - 1.0f);
  EXPECT_FLOAT_EQ(board.Orientation().z, -0.5f);
  Instance upright;
  upright.SetFlags(kBillboardUpright, 0, false);
  upright.UpdateTransform(&camera, nullptr);
  EXPECT_EQ(upright.Orientation().x, 0.0f);
  EXPECT_FLOAT_EQ(upright.Orientation().y, 3.1415927f - 1.0f);

  uint32_t special = 77;
  i.GetSpecial(&special, kSpecial1);
  EXPECT_EQ(special, 77u);
  i.SetSpecial(5, kSpecial2);
  i.GetSpecial(&special, kSpecial1);
  EXPECT_EQ(special, 77u);
  i.GetSpecial(&special, kSpecial2);
  EXPECT_EQ(special, 5u);
  EXPECT_EQ(i.Word(), 6u);
}

// Placed angles are reduced to within a turn, bit for bit as the remainder by 2 pi gives
// them, at the edges of the turn too (signed zeros, the turn itself, just inside it, beyond
// it, infinities and NaN).
TEST(InstanceTest, PlacedAnglesAreTheirRemainderByATurnBitForBit) {
  const float inside = std::nextafter(kTwoPi, 0.0f);
  const float cases[] = {0.0f,    -0.0f,   1.0f,     -3.0f,    inside,   -inside, kTwoPi,
                         -kTwoPi, 7.0f,    -7.0f,    1000.5f,  1e-40f,   -1e-40f, 3e38f,
                         INFINITY, -INFINITY, NAN};
  const auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
  };
  for (float angle : cases) {
    const float expected = std::fmod(angle, kTwoPi);
    Instance placed, turned;
    placed.SetPlacement(0, 0, 0, angle, -angle, angle);
    turned.SetOrientation(angle, angle, -angle);
    float a, b, c;
    placed.GetPlacement(nullptr, nullptr, nullptr, &a, &b, &c);
    EXPECT_EQ(bits(a), bits(expected)) << angle;
    EXPECT_EQ(bits(b), bits(std::fmod(-angle, kTwoPi))) << angle;
    EXPECT_EQ(bits(turned.Orientation().z), bits(std::fmod(-angle, kTwoPi))) << angle;
    EXPECT_EQ(bits(turned.Orientation().x), bits(expected)) << angle;
  }
}

TEST(InstanceTest, VisibilityTable) {
  struct Case {
    uint32_t before;
    int draw, update;
    uint32_t after;
  };
  const Case cases[] = {
      {0, 0, 1, kNotDrawn},           // bit 4 set by draw 0, cleared by update 1
      {0, 0, 0, kHidden},
      {0, 0, 5, kHidden},             // other update values leave bit 4 as draw 0 set it
      {kHidden, 1, 1, 0},
      {kHidden, 1, 7, kNotUpdated},   // draw 1 clears only bit 2
      {kHidden, 9, 1, kNotDrawn},
      {0, 1, 0, kNotUpdated},
      {kNotUpdated, -1, -1, kNotUpdated},
  };
  for (const Case& c : cases) {
    Instance i;
    i.SetFlags(c.before, 0, false);
    i.SetVisible(c.draw, c.update, 0, 0);
    EXPECT_EQ(i.Flags() & kHidden, c.after) << c.before << " " << c.draw << " " << c.update;
    int drawn, updated;
    i.GetVisible(&drawn, &updated);
    EXPECT_EQ(drawn, (c.after & kNotDrawn) == 0 ? 1 : 0);
    EXPECT_EQ(updated, (c.after & kNotUpdated) == 0 ? 1 : 0);
  }

  // Groups: 0 always; otherwise every group in both the holder's and the engine's mask.
  struct GroupCase {
    uint32_t groups, holder, engine;
    int visible;
  };
  const GroupCase groups[] = {
      {0, 0, 0, 1}, {0x3, 0xFF, 0xFF, 1}, {0x3, 0x1, 0xFF, 0}, {0x3, 0xFF, 0x2, 0}, {0x4, 0xFFFFFFFF, 0xFFFFFFFF, 1},
  };
  for (const GroupCase& g : groups) {
    Instance i;
    i.SetVisibilityGroups(g.groups);
    EXPECT_EQ(i.IsGroupVisible(g.holder, g.engine), g.visible) << g.groups;
  }
}

TEST(InstanceTest, AnInstanceOfHiddenGroupsHidesItsFollowingSiblingsInTheWalk) {
  InstanceSceneLists scene;
  Instance top, a, a1, b, c, other;
  top.SetName("TOP");
  a.SetName("A");
  a1.SetName("A1");
  b.SetName("B");
  c.SetName("C");
  other.SetName("OTHER");
  for (Instance* i : {&top, &other, &a, &a1, &b, &c}) scene.AddTopLevel(i);
  for (Instance* i : {&a, &b, &c}) top.AttachChild(i, false);
  a.AttachChild(&a1, false);
  b.SetVisibilityGroups(0x4);
  auto walk = [&](uint32_t viewMask) {
    std::string seen;
    top.WalkVisible(viewMask, 0xFFFFFFFF, [&](Instance& i) { seen += i.Name() + " "; });
    return seen;
  };
  EXPECT_EQ(walk(0xFFFFFFFF), "TOP A A1 B C ");
  EXPECT_EQ(walk(0x3), "TOP A A1 ") << "B's groups are off: B and C after it are not walked";
  a.SetVisibilityGroups(0x4);
  EXPECT_EQ(walk(0x3), "TOP ");
}

TEST(InstanceTest, SetVisibleOfAHiddenInstanceWithSiblings) {
  InstanceSceneLists scene;
  Instance root, a, b, c, childOfA, grandChild;
  scene.AddTopLevel(&root);
  for (Instance* i : {&a, &b, &c}) {
    scene.AddTopLevel(i);
    root.AttachChild(i, false);
  }
  scene.AddTopLevel(&childOfA);
  a.AttachChild(&childOfA, false);
  scene.AddTopLevel(&grandChild);
  childOfA.AttachChild(&grandChild, false);
  root.SetVisible(0, 0, 1, 1);
  for (Instance* i : {&root, &a, &b, &c, &childOfA, &grandChild}) EXPECT_EQ(i->Flags() & kHidden, kHidden);

  // Without siblings only the instance and its own subtree come back.
  b.SetVisible(1, 1, 1, 0);
  EXPECT_EQ(b.Flags() & kHidden, 0u);
  EXPECT_EQ(c.Flags() & kHidden, kHidden);
  // With siblings (and recursion) the following siblings and their subtrees come back,
  // the earlier ones do not.
  a.Hide();
  b.Hide();
  b.SetVisible(1, 1, 1, 1);
  EXPECT_EQ(b.Flags() & kHidden, 0u);
  EXPECT_EQ(c.Flags() & kHidden, 0u);
  EXPECT_EQ(a.Flags() & kHidden, kHidden);
  a.SetVisible(1, 1, 1, 1);
  EXPECT_EQ(grandChild.Flags() & kHidden, 0u);
  // Not recursive: siblings are ignored.
  root.SetVisible(0, 0, 0, 1);
  EXPECT_EQ(a.Flags() & kHidden, 0u);
  EXPECT_EQ(root.Flags() & kHidden, kHidden);
}

TEST(InstanceTest, AttachAndDetach) {
  InstanceSceneLists scene;
  Instance p, x, y, z;
  for (Instance* i : {&p, &x, &y, &z}) scene.AddTopLevel(i);
  p.AttachChild(&x, false);  // the head of the scene list after p
  p.AttachChild(&z, false);  // the tail
  EXPECT_EQ(scene.firstTopLevel, &p);
  EXPECT_EQ(p.NextSibling(), &y);
  EXPECT_EQ(y.NextSibling(), nullptr);
  EXPECT_EQ(y.PreviousSibling(), &p);
  EXPECT_EQ(p.FirstChild(), &x);
  EXPECT_EQ(x.NextSibling(), &z);
  EXPECT_EQ(z.PreviousSibling(), &x);
  EXPECT_EQ(x.Parent(), &p);
  EXPECT_EQ(x.Flags() & kTopLevel, 0u);

  // A moved parent carries its children.
  p.SetPosition(0, 10, 0);
  p.UpdateTransform(nullptr, nullptr);
  EXPECT_EQ(z.WorldMatrix().Translation(), (Vec3f{0, 10, 0}));

  EXPECT_EQ(y.Detach(&x), -1) << "not a child of y";
  EXPECT_EQ(p.Detach(&x), 0);
  EXPECT_EQ(p.FirstChild(), &z);
  EXPECT_EQ(z.PreviousSibling(), nullptr);
  EXPECT_EQ(x.Parent(), nullptr);
  EXPECT_EQ(y.NextSibling(), &x);
  EXPECT_NE(x.Flags() & kTopLevel, 0u);
  // An instance cannot hang below its own child.
  z.AttachChild(&p, false);
  EXPECT_EQ(p.Parent(), nullptr);

  // The scene head moves on when the head is attached.
  p.AttachChild(&x, false);
  y.AttachChild(&p, false);
  EXPECT_EQ(scene.firstTopLevel, &y);
  Instance* found = nullptr;
  EXPECT_EQ(y.FindByName("", &found), 0);  // unnamed: the deepest first in the walk
  EXPECT_EQ(found, &x);
}

TEST(InstanceTest, ShadowObjectsFollowAttachAndDetach) {
  InstanceSceneLists scene;
  Instance p, c, lone;
  p.SetName("P");
  for (Instance* i : {&p, &c, &lone}) scene.AddTopLevel(i);
  Mesh* mesh = BoxMesh({0, 2, 0});
  p.AdoptMesh(mesh);
  c.AdoptMesh(BoxMesh({0, 0, 0}));
  EXPECT_EQ(p.AddShadowObject(nullptr, nullptr), -1);
  EXPECT_EQ(p.AddShadowObject(mesh, nullptr), 0);
  EXPECT_EQ(c.AddShadowObject(c.FirstMesh(), nullptr), 0);
  ASSERT_NE(p.ShadowObject(), nullptr);
  EXPECT_EQ(scene.shadows.Count(), 2u);

  // The shadow reads its caster through the instance.
  ShadowCaster& caster = p.ShadowObject()->Caster();
  EXPECT_EQ(caster.Name(), "P");
  EXPECT_EQ(caster.Radius(), mesh->radius);
  p.SetPosition(5, 0, 0);
  p.UpdateTransform(nullptr, nullptr);
  EXPECT_EQ(caster.MeshWorldCentre(), (Vec3f{5, 2, 0}));
  EXPECT_EQ(caster.CasterCentre(), (Vec3f{5, 0, 0}));
  EXPECT_TRUE(caster.IsDrawn());
  p.Hide();
  EXPECT_FALSE(caster.IsDrawn());
  p.Show();

  // Attaching merges the child's shadow into the parent's and takes it off the list,
  // detaching gives it back; leave-shadow keeps them apart.
  p.AttachChild(&c, false);
  EXPECT_TRUE(c.ShadowObject()->IsChild());
  EXPECT_EQ(p.ShadowObject()->FirstChild(), c.ShadowObject());
  EXPECT_EQ(c.ShadowObject()->Caster().ParentShadow(), p.ShadowObject());
  EXPECT_EQ(scene.shadows.Count(), 1u);
  EXPECT_EQ(p.Detach(&c), 0);
  EXPECT_FALSE(c.ShadowObject()->IsChild());
  EXPECT_EQ(scene.shadows.Count(), 2u);
  p.AttachChild(&c, true);
  EXPECT_FALSE(c.ShadowObject()->IsChild());
  EXPECT_EQ(p.Detach(&c), 0);
  EXPECT_EQ(scene.shadows.Count(), 2u);
  EXPECT_EQ(lone.Detach(&p), -1);

  // A shadow made under a parent that has one goes straight into it.
  Instance child;
  scene.AddTopLevel(&child);
  p.AttachChild(&child, false);
  child.AdoptMesh(BoxMesh({0, 0, 0}));
  EXPECT_EQ(child.AddShadowObject(child.FirstMesh(), &p), 0);
  EXPECT_TRUE(child.ShadowObject()->IsChild());
  EXPECT_EQ(scene.shadows.Count(), 2u);

  // Enabling follows the instance tree.
  p.SetShadowEnabled(false, 1, 0);
  EXPECT_EQ(p.ShadowObject()->Flags() & shadow_flags::kEnabled, 0u);
  EXPECT_EQ(child.ShadowObject()->Flags() & shadow_flags::kEnabled, 0u);
  EXPECT_NE(c.ShadowObject()->Flags() & shadow_flags::kEnabled, 0u);
  p.SetShadowEnabled(true, 0, 0);
  EXPECT_NE(p.ShadowObject()->Flags() & shadow_flags::kEnabled, 0u);

  // Destroying an instance takes its shadow off the scene's list.
  c.Destroy();
  EXPECT_EQ(c.ShadowObject(), nullptr);
  EXPECT_EQ(scene.shadows.Count(), 1u);
}

TEST(InstanceTest, LightsGatheredForLitMeshesOnly) {
  std::vector<Light> omni(2);
  for (Light& l : omni) {
    l.Init("OMNI", light_flags::kStaticOmni);
    l.SetRange(5.0f);
  }
  omni[0].next = &omni[1];
  omni[0].SetPosition(10, 0, 0);
  omni[1].SetPosition(100, 0, 0);
  Instance i;
  Mesh* mesh = BoxMesh({0, 0, 0});
  i.AdoptMesh(mesh);
  i.SetPosition(6, 0, 0);
  i.UpdateTransform(nullptr, nullptr);
  i.Lights().count = 5;
  EXPECT_EQ(i.GatherLights(nullptr, omni.data(), *mesh), 0) << "not lit";
  EXPECT_EQ(i.Lights().count, 0);
  mesh->flags |= mesh_flags::kLit;
  EXPECT_EQ(i.GatherLights(nullptr, omni.data(), *mesh), 1);
  EXPECT_EQ(i.Lights().entries[0].light, &omni[0]);
}

TEST(InstanceTest, FindByNameAndFlagWalks) {
  InstanceSceneLists scene;
  Instance top, a, b, a1, next;
  top.SetName("top");
  a.SetName("dup");
  b.SetName("b");
  a1.SetName("dup");
  next.SetName("next");
  for (Instance* i : {&top, &next, &a, &b, &a1}) scene.AddTopLevel(i);
  top.AttachChild(&a, false);
  top.AttachChild(&b, false);
  a.AttachChild(&a1, false);
  Instance* found = nullptr;
  EXPECT_EQ(top.FindByName("DUP", &found), 0);
  EXPECT_EQ(found, &a1) << "children before the instance itself";
  EXPECT_EQ(top.FindByName("NEXT", &found), 0);
  EXPECT_EQ(found, &next);
  found = nullptr;
  EXPECT_EQ(a.FindByName("TOP", &found), -1);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(top.Name(), "TOP");

  a.AdoptMesh(BoxMesh({0, 0, 0}));
  top.SetFlags(0x80000000u, 0x40, false);
  for (Instance* i : {&top, &a, &b, &a1}) EXPECT_NE(i->Flags() & 0x80000000u, 0u);
  EXPECT_EQ(next.Flags() & 0x80000000u, 0u);
  EXPECT_NE(a.FirstMesh()->flags & 0x40, 0u);
  top.SetFlags(0x40000000u, 0, true);
  EXPECT_NE(next.Flags() & 0x40000000u, 0u);
  top.ClearFlags(0x80000000u, 0x40, false);
  EXPECT_EQ(a1.Flags() & 0x80000000u, 0u);
  EXPECT_EQ(a.FirstMesh()->flags & 0x40, 0u);

  // Animated instances are collected once each.
  a.FirstMesh()->flags |= mesh_flags::kAnimatedTextures;
  top.CollectAnimated();
  top.CollectAnimated();
  ASSERT_EQ(scene.animated.size(), 1u);
  EXPECT_EQ(scene.animated[0], &a);
}

TEST(InstanceTest, MovingInstancesCullOnWorldBoundsFixedOnesOnMeshBounds) {
  View view("CULL");
  view.SetViewport(0, 0, 640, 480, true);
  view.SetClipPlanes(1.0f, 500.0f);
  view.ComputeWorldPlanes();  // the eye at the origin looking down +z

  Instance fixed, moving;
  fixed.AdoptMesh(BoxMesh({0, 0, 20}));  // in front of the eye in mesh coordinates
  moving.SetFlags(kMoving, 0, false);
  Mesh* m = BoxMesh({0, 0, 20});
  moving.AdoptMesh(m);
  struct Case {
    Vec3f position;
    int fixedVisible, movingVisible;
  };
  const Case cases[] = {
      {{0, 0, 0}, 1, 1},
      {{0, 0, -100}, 1, 0},  // moved behind the eye: only the moving one follows
      {{0, 0, 1000}, 1, 0},  // beyond the far plane
      {{10, 0, 0}, 1, 1},    // still inside the frustum's width at z 20
      {{30, 0, 0}, 1, 0},    // beyond the right plane (45 degrees)
  };
  for (const Case& c : cases) {
    for (Instance* i : {&fixed, &moving}) {
      i->SetPosition(c.position.x, c.position.y, c.position.z);
      i->UpdateTransform(nullptr, nullptr);
    }
    EXPECT_EQ(fixed.IsInView(view), c.fixedVisible) << c.position.z;
    EXPECT_EQ(moving.IsInView(view), c.movingVisible) << c.position.z;
  }
  // The world centre follows the transform once per update.
  moving.SetPosition(1, 2, 3);
  moving.UpdateTransform(nullptr, nullptr);
  float x, y, z;
  moving.GetWorldCentre(&x, &y, &z);
  EXPECT_EQ((Vec3f{x, y, z}), (Vec3f{1, 2, 23}));
  // A box that crosses a side plane: the sphere crosses, the box decides.
  moving.SetPosition(0, 0, 0);
  moving.UpdateTransform(nullptr, nullptr);
  m->centre = {21.5f, 0, 20};
  for (int k = 0; k < 8; ++k) m->corners[k] = m->centre + Vec3f{k & 2 ? 1.0f : -1.0f, k & 4 ? 1.0f : -1.0f, k & 1 ? 1.0f : -1.0f};
  moving.SetPosition(0, 0, 0.001f);
  moving.UpdateTransform(nullptr, nullptr);
  EXPECT_EQ(moving.IsInView(view), 1);
  EXPECT_NE(m->flags & mesh_flags::kWorldCornersCurrent, 0u);
}

// A held instance draws its coarsest mesh alone at every distance the view reaches; its
// children with it; released, each mesh's own range decides again.
TEST(InstanceTest, AHeldLevelOfDetailDrawsTheCoarsestMeshAlone) {
  View view("CULL");
  view.SetViewport(0, 0, 640, 480, true);
  view.SetClipPlanes(1.0f, 2000.0f);
  view.ComputeWorldPlanes();  // the eye at the origin looking down +z

  InstanceSceneLists scene;
  Instance car, wheel;
  scene.AddTopLevel(&car);
  scene.AddTopLevel(&wheel);
  Mesh* fine = BoxMesh({0, 0, 0});
  fine->lodOut = 50.0f;
  Mesh* coarse = BoxMesh({0, 0, 0});
  coarse->lodIn = 50.0f;
  coarse->lodOut = 600.0f;
  Mesh* hull = BoxMesh({0, 0, 0});  // never drawn
  hull->lodIn = hull->lodOut = 0.0f;
  car.AdoptMesh(hull);
  car.AdoptMesh(fine);
  car.AdoptMesh(coarse);
  Mesh* tyre = BoxMesh({0, 0, 0});
  tyre->lodOut = 80.0f;
  wheel.AdoptMesh(tyre);
  car.AttachChild(&wheel, false);
  car.SetFlags(kMoving, 0, true);
  ASSERT_EQ(car.CoarsestMesh(), coarse);
  EXPECT_EQ(wheel.CoarsestMesh(), tyre);

  struct Case {
    float z;
    bool held;
    int fine, coarse, hull, tyre;
  };
  const Case cases[] = {
      {10, false, 1, 0, 0, 1},  {100, false, 0, 1, 0, 0}, {700, false, 0, 0, 0, 0},
      {10, true, 0, 1, 0, 1},   {100, true, 0, 1, 0, 1},  {700, true, 0, 1, 0, 1},
      {3000, true, 0, 0, 0, 0},  // beyond the far plane all the same
  };
  for (const Case& c : cases) {
    car.SetLodHeld(c.held, true);
    EXPECT_EQ(wheel.IsLodHeld(), c.held);
    car.SetPosition(0, 0, c.z);
    car.UpdateTransform(nullptr, nullptr);
    wheel.UpdateTransform(nullptr, nullptr);
    EXPECT_EQ(car.CullTest(view, *fine), c.fine) << c.z << " held " << c.held;
    EXPECT_EQ(car.CullTest(view, *coarse), c.coarse) << c.z << " held " << c.held;
    EXPECT_EQ(car.CullTest(view, *hull), c.hull) << c.z << " held " << c.held;
    EXPECT_EQ(wheel.CullTest(view, *tyre), c.tyre) << c.z << " held " << c.held;
  }
  car.Detach(&wheel);
}

TEST(InstanceTest, SectionEdits) {
  Material road, other;
  road.SetColorAlpha(2, 0x80);  // the draw copy's alpha comes from colour 2
  Instance i;
  Mesh* mesh = BoxMesh({0, 0, 0});
  mesh->sections.resize(2);
  mesh->sections[0].material = &road;
  mesh->sections[1].material = &other;
  for (MeshSection& s : mesh->sections) {
    s.vertices.resize(2);
    s.vertices[1].uv1 = {0.5f, 0.5f};
    s.vertices[0].colour = 0x80123456;
    s.vertices[1].colour = 0x80123456;
    s.flags = 0x00050001;
  }
  i.AdoptMesh(mesh);

  i.OffsetTextureCoords(&road, 1, 0.25f, -0.5f);
  i.OffsetTextureCoords(&road, 2, 9.0f, 9.0f);  // no such pair: nothing
  EXPECT_EQ(mesh->sections[0].vertices[1].uv1, (Vec2f{0.75f, 0.0f}));
  EXPECT_EQ(mesh->sections[0].vertices[1].uv0, (Vec2f{0.0f, 0.0f}));
  EXPECT_EQ(mesh->sections[1].vertices[1].uv1, (Vec2f{0.5f, 0.5f}));
  EXPECT_NE(mesh->sections[0].flags & section_marks::kVerticesChanged, 0u);
  EXPECT_EQ(mesh->sections[1].flags & section_marks::kVerticesChanged, 0u);

  // Set and clear with the changed mark; bit 32 paints identification colours into the
  // draw copy and clearing it brings the section's own colours back.
  InstanceSceneLists scene;
  scene.sectionColourCounter = 0x15;  // colour (1 << 16) + (1 << 8) + 1
  scene.AddTopLevel(&i);
  mesh->sections[0].buffers = std::make_unique<SectionBuffers>();
  mesh->sections[0].buffers->vertices.resize(2);
  for (DeviceVertex& v : mesh->sections[0].buffers->vertices) v.diffuse = 0x80123456;
  i.SetSectionFlags(section_marks::kIdentificationColour, 0x1, 0);
  EXPECT_EQ(mesh->sections[0].flags, 0x00050000u | 0x20 | 0x400 | 0x800);
  EXPECT_EQ(mesh->sections[0].buffers->vertices[1].diffuse, 0x80010101u);
  EXPECT_EQ(scene.sectionColourCounter, 0x17u) << "one colour per section";
  i.SetSectionFlags(0, section_marks::kIdentificationColour, 0);
  EXPECT_EQ(mesh->sections[0].buffers->vertices[1].diffuse, 0x80123456u);
  i.SetSectionFlags(0, 0, 1);
  EXPECT_EQ(mesh->sections[0].flags, 0x00050005u);
  EXPECT_EQ(mesh->sections[1].flags, 0x00050005u);

  i.SetSectionState(0x1000, true);
  EXPECT_EQ(mesh->sections[1].state, 0x1000u);
  i.SetSectionState(0x1000, false);
  EXPECT_EQ(mesh->sections[1].state, 0u);

  EXPECT_EQ(i.GetMeshCount(), 1);
  EXPECT_EQ(i.GetMesh(0), mesh);
  EXPECT_EQ(i.GetMesh(1), nullptr);
  EXPECT_EQ(i.GetMesh(-1), nullptr);
  char name[4];
  i.SetName("a long name");
  i.GetName(name, sizeof name);
  EXPECT_STREQ(name, "A L");
}

}  // namespace

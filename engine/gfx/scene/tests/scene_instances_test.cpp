// A scene's instances: the top-level list with the scene's library wired in, lookups over
// groups and the top-level list, and destruction of whole trees (checked by the leak
// checker in the sanitizer build).
#include <gtest/gtest.h>

#include "engine/gfx/instance/instance.h"
#include "engine/gfx/scene/scene.h"

namespace {

Instance* Make(Scene& scene, const char* name) {
  Instance* i = nullptr;
  EXPECT_EQ(scene.CreateInstance(&i, name, nullptr, 0), 0);
  return i;
}

TEST(SceneInstances, ListsCarryTheLibraryAndInstancesInOrder) {
  Scene scene;
  ASSERT_NE(scene.InstanceLists().library, nullptr);
  EXPECT_EQ(scene.GetMaterialLibrary(), scene.InstanceLists().library);

  Instance* a = Make(scene, "a");
  Instance* b = Make(scene, "b");
  Instance* child = Make(scene, "wheel");
  scene.AddInstance(a);
  scene.AddInstance(b);
  scene.AddInstance(child);
  a->AttachChild(child, false);
  EXPECT_EQ(scene.InstanceLists().firstTopLevel, a);
  EXPECT_EQ(a->NextSibling(), b);
  EXPECT_EQ(child->Scene(), &scene.InstanceLists());

  Group* g = scene.CreateGroup();
  g->SetName("G");
  scene.AddGroup(g);
  scene.RemoveInstance(b);
  g->AppendInstance(b);

  // Groups first, then the top-level list; children are not counted.
  EXPECT_EQ(scene.GetInstanceCount(), 2);
  EXPECT_EQ(scene.GetInstance(0), b);
  EXPECT_EQ(scene.GetInstance(1), a);
  EXPECT_EQ(scene.GetInstance(2), nullptr);
  EXPECT_EQ(scene.FindInstance("WHEEL"), child);
  EXPECT_EQ(scene.FindInstance("B"), b);
  EXPECT_EQ(scene.FindInstance("WHEEL", a), child);
  EXPECT_EQ(scene.FindInstance("B", a), nullptr);
  // The scene's destructor frees the tree below `a` and the group's instance.
}

TEST(SceneInstances, DestroyTakesTheWholeTreeFromWhereverItHangs) {
  Scene scene;
  Instance* root = Make(scene, "root");
  Instance* mid = Make(scene, "mid");
  Instance* leaf = Make(scene, "leaf");
  Instance* other = Make(scene, "other");
  for (Instance* i : {root, mid, leaf, other}) scene.AddInstance(i);
  root->AttachChild(mid, false);
  mid->AttachChild(leaf, false);
  scene.InstanceLists().animated = {leaf, other};

  scene.DestroyInstance(mid);  // a child: leaves its parent, takes its own child along
  EXPECT_EQ(root->FirstChild(), nullptr);
  EXPECT_EQ(scene.InstanceLists().animated, std::vector<Instance*>{other});
  EXPECT_EQ(scene.InstanceLists().firstTopLevel, root);
  EXPECT_EQ(root->NextSibling(), other);

  scene.DestroyInstance(root);  // the head of the top-level list
  EXPECT_EQ(scene.InstanceLists().firstTopLevel, other);
  EXPECT_EQ(scene.GetInstanceCount(), 1);
}

}  // namespace

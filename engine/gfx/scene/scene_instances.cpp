// A scene's instances: the top-level list, creation, destruction with their children,
// the counts and lookups over groups and the top-level list, and the load statistics.
#include <algorithm>

#include "engine/core/engine_core.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/scene/scene.h"

namespace {

// Visits an instance and its whole subtree (children with their siblings).
template <typename Fn>
void ForEachInSubtree(Instance* instance, Fn&& fn) {
  // Recurses one call deeper per level of nesting, parent before children. The siblings of the
  // instance passed in are not visited.
  fn(*instance);
  for (Instance* c = instance->FirstChild(); c != nullptr; c = c->NextSibling()) ForEachInSubtree(c, fn);
}

}  // namespace

// With a null `out` the instance is built and deleted again, so the call only tells whether the
// mesh loads. A null or empty mesh name gives an instance without a mesh.
int Scene::CreateInstance(Instance** out, const char* name, const char* meshFile, uint32_t instanceFlags) {
  if (out != nullptr) *out = nullptr;
  auto* instance = new Instance();
  instance->SetScene(&instanceLists_);
  instance->SetName(name);
  instance->SetFlags(instanceFlags, 0, false);
  if (meshFile != nullptr && meshFile[0] != '\0' && instance->LoadMesh(meshFile) != 0) {
    delete instance;
    return EngineCore::kError;
  }
  // Set again after the load, so that a name given by the caller holds whatever the load did to
  // it.
  if (name != nullptr && name[0] != '\0') instance->SetName(name);
  if (out != nullptr) {
    *out = instance;
  } else {
    delete instance;
  }
  return 0;
}

void Scene::AddInstance(Instance* instance) {
  if (instance == nullptr) return;
  ForEachInSubtree(instance, [this](Instance& i) {
    ++statistics_.instances;
    // Taken from each instance itself, so a moving child of a fixed parent has its vertices
    // counted as moving.
    const bool moving = (i.Flags() & instance_flags::kMoving) != 0;
    for (Mesh* m = i.FirstMesh(); m != nullptr; m = m->next) {
      ++statistics_.meshes;
      statistics_.triangles += m->GetTriangleCount();
      // Low flags of 0x0005 become 0x00050005 here; whatever the high half held before is lost.
      for (MeshSection& s : m->sections) {
        (moving ? statistics_.movingVertices : statistics_.fixedVertices) += s.VertexCount();
        // The high half keeps the loaded flags for a later restore.
        s.flags = (s.flags & 0xFFFFu) | (s.flags << 16);
        if (s.material != nullptr) s.material->AddRef();
      }
    }
  });
  instanceLists_.AddTopLevel(instance);
}

void Scene::RemoveInstance(Instance* instance) { instanceLists_.RemoveTopLevel(instance); }

// The instance must already be off its parent, its groups and the top-level list: this clears only
// the animated list and the subtree below.
void Scene::FreeInstanceTree(Instance* instance) {
  for (Instance* c = instance->FirstChild(); c != nullptr;) {
    // Read before the call below, which deletes `c` and its sibling link with it.
    Instance* next = c->NextSibling();
    FreeInstanceTree(c);
    c = next;
  }
  std::erase(instanceLists_.animated, instance);
  delete instance;  // releases its shadow (leaving the shadow list) and its meshes
}

void Scene::DestroyInstance(Instance* instance) {
  if (instance == nullptr) return;
  // An instance is held in one of three ways: on the top-level list, below a parent, or by groups.
  // It has to leave its holder before FreeInstanceTree, or the holder would keep a dangling
  // pointer.
  if ((instance->Flags() & instance_flags::kTopLevel) != 0) {
    instanceLists_.RemoveTopLevel(instance);
  } else if (Instance* parent = instance->Parent()) {
    parent->Detach(instance);
    instanceLists_.RemoveTopLevel(instance);
  } else {
    for (Group* g : groupList_) g->RemoveInstance(instance);
    for (const auto& g : groups_) g->RemoveInstance(instance);
  }
  FreeInstanceTree(instance);
}

void Scene::DestroyAllInstances() {
  for (const auto& g : groups_) {
    for (Instance* i : g->TakeInstances()) FreeInstanceTree(i);
  }
  // Unlinking the head before freeing it lets each pass read a fresh head instead of the link of a
  // deleted instance.
  while (Instance* first = instanceLists_.firstTopLevel) {
    instanceLists_.RemoveTopLevel(first);
    FreeInstanceTree(first);
  }
  instanceLists_.animated.clear();
  statistics_ = Statistics{};
}

// Counts the same instances that GetInstance can reach, without their children.
int Scene::GetInstanceCount() const {
  int n = 0;
  for (const Group* g : groupList_) n += static_cast<int>(g->Instances().size());
  for (Instance* i = instanceLists_.firstTopLevel; i != nullptr; i = i->NextSibling()) ++n;
  return n;
}

// Indices run through the groups in list order, then the top-level list. With groups of 3 and 2
// instances, index 4 becomes 1 in the second group, and index 6 becomes 1 in the top-level list,
// its second instance.
Instance* Scene::GetInstance(int index) const {
  if (index < 0) return nullptr;
  for (const Group* g : groupList_) {
    const int n = static_cast<int>(g->Instances().size());
    if (index < n) return g->Instances()[static_cast<size_t>(index)];
    index -= n;
  }
  for (Instance* i = instanceLists_.firstTopLevel; i != nullptr; i = i->NextSibling()) {
    if (index-- == 0) return i;
  }
  return nullptr;
}

Instance* Scene::FindInstance(const char* name, Instance* start) const {
  if (name == nullptr) return nullptr;
  Instance* found = nullptr;
  // With a start instance only what lies below it is searched; its own name is not compared.
  if (start != nullptr) {
    if (Instance* child = start->FirstChild(); child != nullptr && child->FindByName(name, &found) == 0) return found;
    return nullptr;
  }
  // Group instances are searched one by one: they are not chained to each other.
  for (const Group* g : groupList_) {
    for (Instance* i : g->Instances()) {
      if (i->Name() == name) return i;
      if (i->FirstChild() != nullptr && i->FirstChild()->FindByName(name, &found) == 0) return found;
    }
  }
  for (Instance* i = instanceLists_.firstTopLevel; i != nullptr; i = i->NextSibling()) {
    if (i->Name() == name) return i;
    if (i->FirstChild() != nullptr && i->FirstChild()->FindByName(name, &found) == 0) return found;
  }
  return nullptr;
}

// Building a read scene and its device side: the rebuild after loading, group resolution,
// the receiver and reflector tables, the mesh passes over instance trees, the shadow
// textures and buffers, and what shadows and the graphics device see of the scene.
#include <cmath>
#include <map>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/device_objects.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/light/light.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/scene/scene_links.h"
#include "engine/gfx/scene/scene_progress.h"
#include "engine/gfx/shadow/shadow_device_buffer.h"
#include "engine/gfx/shadow/shadow_render.h"
#include "engine/gfx/texture/texture.h"
#include "engine/gfx/view/view.h"

namespace {

// Both bits must keep the values of kShadowReceiver and kReflector in scene_instance_block.h,
// because the instance builder writes those into the mesh flags tested here.
constexpr uint32_t kMeshShadowReceiver = 0x4000;
constexpr uint32_t kMeshReflector = 0x20000;
// Shadow textures: square render textures (shadow_render.h).
constexpr int kShadowTextureSize = 512;
constexpr int kTileShadowTextureSize = 256;

// Looks only at the instance's own mesh chain. A bit set on a child's mesh does not make the
// parent count.
bool HasMeshWith(const Instance& instance, uint32_t meshBit) {
  for (Mesh* m = instance.FirstMesh(); m != nullptr; m = m->next) {
    if ((m->flags & meshBit) != 0) return true;
  }
  return false;
}

bool DeviceReady() { return GraphicsDevice::Global().Device() != nullptr; }

}  // namespace

// ---------------------------------------------------------------------------------------
// What shadows and the device see of the scene.

const Light* SceneShadowLink::FirstLight() const { return scene_.GetLight(0); }

// Each table entry is walked without its siblings. A top-level instance's next sibling is another
// top-level instance, with its own table entry if it receives shadows, so following it would visit
// its meshes twice.
void SceneShadowLink::VisitReceivers(const View& view, const std::function<void(const ReceiverMesh&)>& visit) {
  for (Instance* entry : scene_.ReceiverTable()) VisitInstance(*entry, false, view, visit);
}

std::unique_ptr<ShadowVertexBuffer> SceneShadowLink::CreateShadowVertexBuffer(uint32_t vertices) {
  if (!DeviceReady()) return nullptr;
  return DeviceShadowVertexBuffer::Create(GraphicsDevice::Global(), vertices);
}

int SceneShadowLink::ShadowTextureSize() const {
  return GraphicsDevice::Global().TileRenderer() ? kTileShadowTextureSize : kShadowTextureSize;
}

// The text goes through "%s" so that a percent sign in it is not read as a format directive.
void SceneShadowLink::Report(int code, const std::string& text) {
  // Notes (code 0) are not errors; the sink keeps the last failure only.
  if (code != 0) EngineCore::ReportError(code, "%s", text.c_str());
}

// Copies are keyed by mesh address and built on the first request. Later requests return the
// stored copy without looking at the mesh again, so changed vertices do not show while the entry
// exists.
const ReceiverGeometry& SceneShadowLink::CopyOf(const Mesh& mesh) {
  auto it = cache_.find(&mesh);
  if (it != cache_.end()) return it->second;
  ReceiverGeometry& copy = cache_[&mesh];
  copy.Build(mesh);
  return copy;
}

// Children (with their siblings) first, then the following siblings of a child, then the
// instance itself; an instance that is not drawn is skipped with its subtree.
void SceneShadowLink::VisitInstance(Instance& instance, bool siblings, const View& view,
                                    const std::function<void(const ReceiverMesh&)>& visit) {
  if ((instance.Flags() & instance_flags::kNotDrawn) != 0) {
    // A hidden child still has to pass the walk on, since its following siblings are reached only
    // through it. With children A (hidden) and B, A's subtree is dropped but B is visited.
    if (siblings && instance.NextSibling() != nullptr) VisitInstance(*instance.NextSibling(), true, view, visit);
    return;
  }
  if (instance.FirstChild() != nullptr) VisitInstance(*instance.FirstChild(), true, view, visit);
  if (siblings && instance.NextSibling() != nullptr) VisitInstance(*instance.NextSibling(), true, view, visit);
  for (Mesh* m = instance.FirstMesh(); m != nullptr; m = m->next) {
    if ((m->flags & kMeshShadowReceiver) == 0) continue;
    // The moving flag is the one of the instance that owns the mesh; a parent's flag is not
    // consulted here.
    if (!ReceiverInShadowView(view, *m, (instance.Flags() & instance_flags::kMoving) != 0)) continue;
    const ReceiverGeometry& copy = CopyOf(*m);
    if (!copy.Empty()) visit(copy.View());
  }
}

void SceneDeviceLink::VisitTextureFrames(const std::function<bool(TextureFrame&)>& visit) {
  if (MaterialLibrary* library = scene_.GetMaterialLibrary()) library->VisitTextureFrames(visit);
}
int SceneDeviceLink::CreateDeviceResources(GraphicsDevice&) { return scene_.CreateDeviceResources(); }
void SceneDeviceLink::ReleaseDeviceResources(GraphicsDevice&) { scene_.ReleaseDeviceResources(); }
void SceneDeviceLink::MarkNeedsRebuild() { scene_.flags |= scene_flags::kChanged; }
void SceneDeviceLink::RestoreAfterReset(int) { scene_.flags |= scene_flags::kChanged; }

// The link is made on first use. Code that only needs to reset it tests shadowLink_ directly, so
// that it does not create one just to empty it.
ShadowScene& Scene::ShadowSceneLink() {
  if (shadowLink_ == nullptr) shadowLink_ = std::make_unique<SceneShadowLink>(*this);
  return *shadowLink_;
}

DeviceScene& Scene::DeviceSceneLink() {
  if (deviceLink_ == nullptr) deviceLink_ = std::make_unique<SceneDeviceLink>(*this);
  return *deviceLink_;
}

// ---------------------------------------------------------------------------------------
// Mesh passes.

template <typename Fn>
int Scene::WalkTree(Instance* instance, bool walkSiblings, Fn&& meshPass) {
  // A null start counts as success, which lets callers pass firstTopLevel of an empty scene
  // unchecked.
  if (instance == nullptr) return 0;
  if (Instance* child = instance->FirstChild(); child != nullptr && WalkTree(child, true, meshPass) != 0) {
    return EngineCore::kError;
  }
  // Siblings are followed by recursion before the instance's own meshes, so a chain A, B, C is
  // handled as C, B, A and the call depth grows with the length of the chain. The first failing
  // pass ends the walk; meshes already handled stay as the pass left them.
  if (walkSiblings && instance->NextSibling() != nullptr && WalkTree(instance->NextSibling(), true, meshPass) != 0) {
    return EngineCore::kError;
  }
  for (Mesh* m = instance->FirstMesh(); m != nullptr; m = m->next) {
    if (meshPass(*instance, *m) != 0) return EngineCore::kError;
  }
  return 0;
}

int Scene::PrepareMeshes(Instance* instance, bool walkSiblings) {
  return WalkTree(instance, walkSiblings, [](Instance&, Mesh& m) {
    m.Prepare();
    return 0;
  });
}

int Scene::BuildMeshBuffers(Instance* instance, bool walkSiblings) {
  GraphicsDevice& device = GraphicsDevice::Global();
  return WalkTree(instance, walkSiblings, [&device](Instance& owner, Mesh& m) {
    return m.BuildBuffers(device, (owner.Flags() & instance_flags::kMoving) != 0);
  });
}

int Scene::ReleaseMeshBuffers(Instance* instance, bool walkSiblings) {
  return WalkTree(instance, walkSiblings, [](Instance&, Mesh& m) {
    m.ReleaseBuffers();
    return 0;
  });
}

// ---------------------------------------------------------------------------------------
// Device resources.

void Scene::ReleaseShadowTextures() {
  for (Texture* t : shadowTextures_) EngineCore::DestroyTexture(t);
  shadowTextures_.clear();
}

int Scene::CreateDeviceResources() {
  GraphicsDevice& device = GraphicsDevice::Global();
  ShadowList& shadows = instanceLists_.shadows;
  // A tile renderer keeps one texture per listed shadow, so the set is made again.
  if (device.TileRenderer() && (flags & scene_flags::kShadowResources) != 0) {
    ReleaseShadowTextures();
    flags &= ~scene_flags::kShadowResources;
  }
  // Unless the tile branch above cleared the flag, a repeated call skips this block: the shadow
  // textures and vertex buffers stay, and only the mesh and particle steps below run again.
  if ((flags & scene_flags::kShadowResources) == 0 && shadows.Count() > 0) {
    // With five listed shadows a tile renderer gets five textures of 256 by 256; other devices get
    // a single one of 512 by 512.
    const size_t count = device.TileRenderer() ? shadows.Count() : 1;
    const int size = ShadowSceneLink().ShadowTextureSize();
    for (size_t i = 0; i < count; ++i) {
      Texture* texture = CreateShadowTexture(size);
      if (texture == nullptr) {
        // Without its textures the scene draws no shadows; that is not an error.
        ReleaseShadowTextures();
        // The list is empty again at this point, so the vertex buffers are skipped too and
        // kShadowResources stays clear. The next call therefore tries the textures again.
        break;
      }
      shadowTextures_.push_back(texture);
    }
    if (!shadowTextures_.empty()) {
      for (Shadow* shadow : shadows.Entries()) {
        if (shadow->CreateVertexBuffer(ShadowSceneLink()) != 0) {
          EngineCore::ReportError(EngineCore::kError, "Error during shadow caster HW setup");
          return EngineCore::kError;
        }
      }
      flags |= scene_flags::kShadowResources;
    }
  }
  for (Group* g : groupList_) {
    for (Instance* i : g->Instances()) {
      // Group instances are listed one by one, so siblings are not followed. The top-level
      // instances form a sibling chain, and one call from its head covers them.
      if (BuildMeshBuffers(i, false) != 0) return EngineCore::kError;
    }
  }
  if (BuildMeshBuffers(instanceLists_.firstTopLevel, true) != 0) return EngineCore::kError;
  if (particleSystems.CreateDeviceBuffers() != 0) return EngineCore::kError;
  return 0;
}

int Scene::ReleaseDeviceResources() {
  if ((flags & scene_flags::kShadowResources) != 0) {
    ReleaseShadowTextures();
    for (Shadow* shadow : instanceLists_.shadows.Entries()) shadow->ReleaseVertexBuffer();
  }
  flags &= ~scene_flags::kShadowResources;
  for (Group* g : groupList_) {
    for (Instance* i : g->Instances()) {
      if (ReleaseMeshBuffers(i, false) != 0) return EngineCore::kError;
    }
  }
  if (ReleaseMeshBuffers(instanceLists_.firstTopLevel, true) != 0) return EngineCore::kError;
  particleSystems.ReleaseDeviceBuffers();
  GraphicsDevice::Global().ReleasePools();
  // Tests the pointer instead of calling ShadowSceneLink(), which would create a link during
  // release.
  if (shadowLink_ != nullptr) shadowLink_->Forget();
  return 0;
}

// ---------------------------------------------------------------------------------------
// The rebuild after reading and group resolution.

void Scene::CollectInstancesWith(uint32_t meshBit, std::vector<Instance*>* table) const {
  table->clear();
  for (Group* g : groupList_) {
    // Instances in storage groups stay out of the receiver and reflector tables, although their
    // mesh buffers are still built and released with the other groups.
    if (g->IsStorage()) continue;
    for (Instance* i : g->Instances()) {
      if (HasMeshWith(*i, meshBit)) table->push_back(i);
    }
  }
  // ResolveGroups takes an instance off the top-level list when it enters a group, so this second
  // pass does not add the grouped ones again.
  for (Instance* i = instanceLists_.firstTopLevel; i != nullptr; i = i->NextSibling()) {
    if (HasMeshWith(*i, meshBit)) table->push_back(i);
  }
}

void Scene::BuildReceiverTable() {
  CollectInstancesWith(kMeshShadowReceiver, &receiverTable_);
  // The link's copies are keyed by mesh address, and after a reload an old address may belong to a
  // different mesh.
  if (shadowLink_ != nullptr) shadowLink_->Forget();
}

void Scene::BuildReflectorTable() { CollectInstancesWith(kMeshReflector, &reflectorTable_); }

// Runs in a fixed order: animated list, mesh preparation, textures, device resources, then the two
// tables. A failure returns at once, leaving the finished steps in place and kChanged not set by
// this call.
int Scene::Rebuild() {
  // The animated list, from every group's and top-level instance tree.
  instanceLists_.animated.clear();
  for (Group* g : groupList_) {
    for (Instance* i : g->Instances()) i->CollectAnimated();
  }
  if (instanceLists_.firstTopLevel != nullptr) instanceLists_.firstTopLevel->CollectAnimated();

  int index = 0;
  for (Instance* i = instanceLists_.firstTopLevel; i != nullptr; i = i->NextSibling()) {
    // Siblings are left to the loop, so that progress can be reported between instances.
    if (PrepareMeshes(i, false) != 0) return EngineCore::kError;
    // Reports one step for every second top-level instance: five instances give steps after the
    // second and the fourth.
    if (++index % 2 == 0) SceneProgress::BuildStep();
  }
  // With kNoDeviceResources set, the receiver and reflector tables are not rebuilt either and keep
  // their former contents.
  if ((flags & scene_flags::kNoDeviceResources) == 0) {
    MaterialLibrary* library = GetMaterialLibrary();
    if (library != nullptr && library->LoadAllTextures([] { SceneProgress::BuildStep(); }) != 0) {
      return EngineCore::kError;
    }
    if (CreateDeviceResources() != 0) return EngineCore::kError;
    BuildReceiverTable();
    BuildReflectorTable();
  }
  flags |= scene_flags::kChanged;
  return 0;
}

// Moves named instances and lights from the scene's lists into their groups. Names are served in
// group order, first match first, so if two groups name the same single instance, the earlier
// group gets it and the later one finds nothing.
void Scene::ResolveGroups() {
  for (Group* g : groupList_) {
    for (const GroupName& name : g->InstanceNames()) {
      for (Instance* i = instanceLists_.firstTopLevel; i != nullptr; i = i->NextSibling()) {
        // The comparison is exact, and group lists hold upper-cased names cut to 31 characters, so
        // an instance is found only if its own name has that form.
        if (i->Name() != name.name) continue;
        instanceLists_.RemoveTopLevel(i);
        g->AppendInstance(i);
        // One name takes one instance. Leaving the loop here also avoids stepping on from an
        // instance that was just taken off the chain being walked.
        break;
      }
    }
    for (const GroupName& name : g->LightNames()) {
      Light* light = FindLight(name.name.c_str());
      if (light == nullptr) continue;
      RemoveLight(light);
      g->AppendLight(light);
    }
    // Links are looked up by group name alone, so a link to a group later in the list resolves
    // even though that group has not collected its instances yet.
    g->ResolveLinks();
    g->ResolveAdjacent();
    // Has to follow the instance loop above, because the box is computed from the vertices of the
    // instances the group now holds.
    g->ComputeBounds();
  }
}

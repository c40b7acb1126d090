// Builds instances from the INSTANCE blocks of a scene file: meshes loaded in order, the
// per-mesh keys applied to the last mesh loaded, instance flags, shadow objects, children
// attached below their parent, then placement and listing.
#include "engine/gfx/scene/scene_instance_builder.h"

#include "engine/core/engine_core.h"
#include "engine/gfx/actor/instance_attachments.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/scene/scene.h"

namespace {

Mesh* LastMesh(const Instance& instance) {
  Mesh* last = instance.FirstMesh();
  while (last != nullptr && last->next != nullptr) last = last->next;
  return last;
}

void ChangeMeshFlags(Mesh* mesh, uint32_t set, uint32_t clear) {
  if (mesh != nullptr) mesh->flags = (mesh->flags | set) & ~clear;
}

// Takes a half-built instance out of wherever it hangs and frees it with its children.
void Discard(Scene& scene, Instance* instance) { scene.DestroyInstance(instance); }

}  // namespace

int MeshInstanceBuilder::Build(Scene& scene, const SceneInstanceBlock& block) {
  Instance* instance = nullptr;
  if (BuildBlock(scene, block, nullptr, &instance) != 0) return EngineCore::kError;
  if (instance != nullptr) {
    scene.AddInstance(instance);
    if (block.placementGiven) {
      const Vec3f& p = block.position;
      const Vec3f& o = block.orientation;
      instance->SetPlacement(p.x, p.y, p.z, o.x, o.y, o.z);
    }
  }
  return 0;
}

int MeshInstanceBuilder::BuildBlock(Scene& scene, const SceneInstanceBlock& block, Instance* parent,
                                    Instance** out) {
  using Step = SceneInstanceStep;
  *out = nullptr;
  auto* instance = new Instance();
  instance->SetScene(&scene.InstanceLists());
  instance->SetName(block.name.c_str());
  instance->SetVisibilityGroups(block.visibilityGroups);
  if (block.nested) instance->ChangeOwnFlags(scene_instance_bits::kNested, 0);
  // A nested instance hangs below its parent from the start, so that its shadow object
  // (if any) knows it is part of the parent's and its matrices follow the parent's.
  if (parent != nullptr) parent->AttachChild(instance, false);

  Mesh* last = nullptr;
  bool shadowMade = false;
  bool receiverCounted = false;
  for (const Step& step : block.steps) {
    switch (step.kind) {
      case Step::kMeshFile:
        if (instance->LoadMesh(step.text.c_str()) != 0) {
          Discard(scene, instance);
          return EngineCore::kError;
        }
        // Loading names the instance after the file; the block's name is the one groups,
        // cameras and game code look the instance up by.
        instance->SetName(block.name.c_str());
        last = LastMesh(*instance);
        break;
      case Step::kLodRange:
        if (last != nullptr) last->SetLodRange(step.values[0], step.values[1]);
        break;
      case Step::kZBias:
        if (last != nullptr) last->SetZBias(step.number);
        break;
      case Step::kMeshFlags:
        ChangeMeshFlags(last, step.set, step.clear);
        break;
      case Step::kShadowCaster:
        if (last != nullptr && !shadowMade) {
          if (instance->AddShadowObject(last, parent) != 0) {
            Discard(scene, instance);
            return EngineCore::kError;
          }
          shadowMade = true;
        }
        break;
      case Step::kShadowReceiver:
        if (last == nullptr) break;
        ChangeMeshFlags(last, step.set, step.clear);
        if (step.flag && !receiverCounted) {
          scene.CountReceiver();
          receiverCounted = true;
        }
        break;
      case Step::kReflector:
        if (last == nullptr) break;
        ChangeMeshFlags(last, step.set, step.clear);
        if (step.flag) scene.CountReflector();
        break;
      case Step::kInstanceFlags:
        instance->ChangeOwnFlags(step.set, step.clear);
        break;
      case Step::kSpecial1:
        instance->SetSpecial(static_cast<uint32_t>(step.number), instance_flags::kSpecial1);
        break;
      case Step::kSpecial2:
        instance->SetSpecial(static_cast<uint32_t>(step.number), instance_flags::kSpecial2);
        break;
      case Step::kChild: {
        if (step.child == nullptr) break;
        Instance* child = nullptr;
        if (BuildBlock(scene, *step.child, instance, &child) != 0) {
          Discard(scene, instance);
          return EngineCore::kError;
        }
        if (child != nullptr && step.child->placementGiven) {
          const Vec3f& p = step.child->position;
          const Vec3f& o = step.child->orientation;
          child->SetPlacement(p.x, p.y, p.z, o.x, o.y, o.z);
        }
        break;
      }

      case Step::kAnimFile:
      case Step::kActor:
      case Step::kHatActor:
      case Step::kResponse:
        if (ApplyInstanceAttachment(scene, *instance, step) != 0) {
          Discard(scene, instance);
          return EngineCore::kError;
        }
        break;
    }
  }

  // An instance that loaded no mesh is not kept (nor are its children).
  if (instance->FirstMesh() == nullptr) {
    Discard(scene, instance);
    return 0;
  }
  if (block.planesGiven) {
    for (Mesh* m = instance->FirstMesh(); m != nullptr; m = m->next) m->SetViewPlaneCount(block.planes);
  }
  *out = instance;
  return 0;
}

// A car's instance tree in the loaded track scene: the car's graphics template preprocessed
// for its slot and read into the track scene, whose root "SLOT<id>" carries the car's
// hull and, below it, the body, the tires and the other parts. The simplified model's
// set-up reads the body's box, its floor and the wheel centres from these meshes, and the
// root takes the car's 13 probe segments (docs/simplified-car-model.md).
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "engine/archive/mas_archive.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/scene/scene.h"
#include "presentation/graphics_file.h"
#include "shell/call_log.h"
#include "shell/config.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

// The instances of the car's template below its root.
constexpr const char* kBodyInstance = "BODY";
constexpr const char* kTireInstances[Vehicle::kWheels] = {"LFTIRE", "RFTIRE", "LRTIRE", "RRTIRE"};
constexpr const char* kCockpitInstance = "COCKPIT";

Instance* Child(Instance* root, const char* name) {
  for (Instance* c = root->FirstChild(); c != nullptr; c = c->NextSibling()) {
    if (c->Name() == name) return c;
  }
  return nullptr;
}

// The axis-aligned box of an instance's first mesh in the car's coordinates (the mesh's
// vertices moved by the instance's place below the root); false without vertices.
bool PartBox(Instance* part, Vec3f* low, Vec3f* high) {
  if (part == nullptr || part->FirstMesh() == nullptr) return false;
  Vec3f lo(Mesh::kBoundsStart, Mesh::kBoundsStart, Mesh::kBoundsStart), hi = -lo;
  bool any = false;
  for (const MeshSection& s : part->FirstMesh()->sections) {
    for (const MeshVertex& v : s.vertices) {
      for (int i = 0; i < 3; ++i) {
        lo[i] = std::min(lo[i], v.position[i]);
        hi[i] = std::max(hi[i], v.position[i]);
      }
      any = true;
    }
  }
  *low = lo;
  *high = hi;
  return any;
}

// The search paths and temporary archives a car's scene file added: dropped again once its
// meshes and textures are loaded, so that eleven cars a session do not pile up open files.
class SceneFileAdditions {
 public:
  SceneFileAdditions() : archives_(EngineCore::ArchiveCount()) {
    for (int i = 0; i < EngineCore::SearchPathCount(); ++i) paths_.insert(EngineCore::SearchPath(i));
  }
  ~SceneFileAdditions() {
    for (int i = EngineCore::ArchiveCount() - 1; i >= archives_; --i) {
      MasArchive* a = EngineCore::Archive(i);
      if (a != nullptr && (a->Flags() & EngineCore::kArchiveTemporary) != 0) EngineCore::CloseMasFile(a);
    }
    std::vector<std::string> added;
    for (int i = 0; i < EngineCore::SearchPathCount(); ++i) {
      const char* p = EngineCore::SearchPath(i);
      if (p != nullptr && paths_.count(p) == 0 && (EngineCore::SearchPathFlags(i) & EngineCore::kSearchPathTemporary) != 0) {
        added.emplace_back(EngineCore::SearchPathOnDisk(i));
      }
    }
    for (const std::string& p : added) EngineCore::RemoveSearchPath(p.c_str());
  }

 private:
  int archives_;
  std::set<std::string> paths_;
};

}  // namespace

void Vehicle::LoadSceneInstance() {
  ReleaseSceneInstance();
  Scene* scene = GetVidMan().GetTrackScene();
  if (scene == nullptr || owner_ == nullptr) return;
  // A car whose definition names no graphics has nothing to stand for it in the scene.
  const VehicleDefinition* definition = GetVehicleList().GetDefinition(owner_->GetDefinitionIndex());
  if (definition == nullptr || definition->graphicsFile.empty()) return;
  const int id = OwnerId();
  LogCall("Vehicle::LoadSceneInstance", id);
  const std::string path = std::string(GetConfig().GetSaveDir()) + "vehgen.scn";
  char rootName[16];
  std::snprintf(rootName, sizeof rootName, "SLOT%03d", id);
  Instance* root = nullptr;
  {
    SceneFileAdditions additions;
    GraphicsFilePreprocessor(path.c_str(), owner_->GetDefinitionIndex(), id, nullptr);
    if (scene->InstanceBuilder() == nullptr || scene->ReadSceneFile(path.c_str()) != 0) {
      TRACE(1, "Could not load the graphics of car %d", id);
      EngineCore::ResetError();
      return;
    }
    for (Instance* i = scene->InstanceLists().firstTopLevel; i != nullptr; i = i->NextSibling()) {
      if (i->Name() == rootName) root = i;
    }
    if (root == nullptr) {
      TRACE(1, "The graphics of car %d have no instance %s", id, rootName);
      return;
    }
    // The meshes' bounds and planes (the probes test them), then the textures and the
    // device buffers when a device draws them.
    scene->PrepareMeshes(root, false);
    if ((scene->flags & scene_flags::kNoDeviceResources) == 0 && GraphicsDevice::Global().Device() != nullptr) {
      if (MaterialLibrary* library = scene->GetMaterialLibrary()) library->LoadAllTextures({});
      scene->BuildMeshBuffers(root, false);
    }
  }
  instanceScene_ = scene;
  graphics_.SetInstances(root, Child(root, kCockpitInstance));
  graphics_.ClearParts();
  Vec3f low, high;
  if (PartBox(Child(root, kBodyInstance), &low, &high)) {
    graphics_.SetPart(VehicleGraphics::kPartBody, low, high, Vec3f());
  }
  for (int w = 0; w < kWheels; ++w) {
    Instance* tire = Child(root, kTireInstances[w]);
    if (tire == nullptr || !PartBox(tire, &low, &high)) continue;
    // A moving instance stands at its mesh's stored placement: the hub.
    graphics_.SetPart(VehicleGraphics::kPartWheelFL + w, low, high, tire->Position());
    graphics_.SetWheelCentre(w, tire->Position());
  }
}

void Vehicle::ReleaseSceneInstance() {
  Instance* root = graphics_.GetRootInstance();
  if (root == nullptr) return;
  graphics_.SetInstances(nullptr, nullptr);
  graphics_.ClearParts();
  // The track scene frees its instances itself once it is gone.
  if (instanceScene_ != nullptr && instanceScene_ == GetVidMan().GetTrackScene()) {
    LogCall("Vehicle::ReleaseSceneInstance", OwnerId());
    instanceScene_->DestroyInstance(root);
  }
  instanceScene_ = nullptr;
}

void Vehicle::SetInstanceProbes() {
  Instance* root = graphics_.GetRootInstance();
  if (root == nullptr) return;
  // Each probe runs from the body origin (the graphics offset back out) to its point.
  float points[kProbes * 8] = {};
  for (int i = 0; i < kProbes; ++i) {
    float* p = points + i * 8;
    const Vec3f a = -graphicsOffset_, b = probes_[i] - graphicsOffset_;
    p[0] = a.x, p[1] = a.y, p[2] = a.z;
    p[3] = b.x, p[4] = b.y, p[5] = b.z;
  }
  root->SetProbes(points, kProbes);
}

// The engine core's scenes: loading and unloading them with their progress, the
// visibility-group masks and the frame's walk of every loaded scene.
#include <atomic>

#include "engine/core/engine_core.h"
#include "engine/gfx/actor/actor_registry.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/render/render_walk.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/scene/scene_instance_builder.h"
#include "engine/gfx/scene/scene_progress.h"
#include "engine/gfx/scene/scene_reader.h"

namespace {

std::atomic<uint32_t> g_loadVisGroupMask{0xFFFFFFFFu};
std::atomic<uint32_t> g_visGroupMask{0xFFFFFFFFu};

void ApplyBits(std::atomic<uint32_t>& mask, uint32_t bits, int on) {
  if (on != 0) {
    mask |= bits;
  } else {
    mask &= ~bits;
  }
}

// Takes a scene whose load failed out of the engine's list and frees it.
int AbandonScene(Scene** out, Scene* scene) {
  EngineCore::UnlinkScene(scene);
  delete scene;
  *out = nullptr;
  return EngineCore::kError;
}

}  // namespace

void EngineCore::SetSceneProgressCallback(void (*callback)(int code, float percent)) {
  SceneProgress::SetCallback(callback);
}

int EngineCore::LoadScene(Scene** out, const char* fileName, uint32_t loadFlags) {
  static MeshInstanceBuilder builder;
  if (out == nullptr) return kError;
  *out = nullptr;
  SceneProgress::Reset();
  int meshes = 0;
  if (SceneProgress::Callback() != nullptr) {
    // Files only found in an archive cannot be counted; their parse then reports nothing,
    // and the count's complaint does not stay in the error sink of a load that succeeds.
    int code = kErrorNone;
    char text[kErrorTextSize];
    GetLastError(&code, text, sizeof(text));
    if (CountSceneMeshes(fileName, &meshes) == 0) {
      SceneProgress::Callback()(SceneProgress::kCodeCounted, 0.0f);
    } else {
      meshes = 0;
      if (code == kErrorNone) {
        ResetError();
      } else {
        ReportError(code, "%s", text);
      }
    }
  }
  SceneProgress::SetParse(meshes, meshes);
  int build = meshes / 2;
  SceneProgress::EnterPhase(SceneProgress::kPhaseParse);
  SceneProgress::Report();

  auto* scene = new Scene();
  *out = scene;
  LinkScene(scene);
  scene->flags |= loadFlags;
  scene->SetInstanceBuilder(&builder);
  if (scene->ReadSceneFile(fileName) != 0) return AbandonScene(out, scene);
  scene->flags |= scene_flags::kLoaded;

  // Each top-level instance pair and each material's textures step the build.
  if (MaterialLibrary* library = scene->GetMaterialLibrary()) {
    build += library->OpaqueSecondClassCount() + library->OpaqueOtherCount() + library->BlendedSecondClassCount() +
             library->BlendedOtherCount();
  }
  SceneProgress::SetBuild(build, build);
  SceneProgress::EnterPhase(SceneProgress::kPhaseBuild);
  SceneProgress::Report();
  if (scene->Rebuild() != 0) return AbandonScene(out, scene);
  scene->ResolveGroups();

  // The device rebuilds this scene's resources after a reset.
  GraphicsDevice& device = GraphicsDevice::Global();
  if ((scene->flags & scene_flags::kNoDeviceResources) == 0 && device.CurrentScene() == nullptr) {
    device.SetCurrentScene(&scene->DeviceSceneLink());
  }
  SceneProgress::EnterPhase(SceneProgress::kPhaseDone);
  SceneProgress::Report();
  return 0;
}

int EngineCore::UnloadScene(Scene* scene) {
  if (scene == nullptr) return 0;
  const int result = scene->ReleaseDeviceResources();
  // Actors and responses are registered per loaded scene.
  GetActorRegistry().Clear();
  UnlinkScene(scene);
  delete scene;  // views, groups, instances, lights and the material library
  return result == 0 ? 0 : kError;
}

void EngineCore::SetLoadVisGroupMask(uint32_t bits, int on) { ApplyBits(g_loadVisGroupMask, bits, on); }
uint32_t EngineCore::LoadVisGroupMask() { return g_loadVisGroupMask; }
void EngineCore::SetVisGroupMask(uint32_t bits, int on) { ApplyBits(g_visGroupMask, bits, on); }
uint32_t EngineCore::VisGroupMask() { return g_visGroupMask; }

int EngineCore::BuildRenderLists() {
  GraphicsDevice& device = GraphicsDevice::Global();
  // By index into the live list: a view's pre-render step may load or unload a scene.
  for (size_t i = 0; i < Scenes().size(); ++i) DrawScene(device, *Scenes()[i]);
  return 0;
}

// Generic_3DObjectGizmo: the shared 3D scene a page shows and its view.
#include "frontend/toolkit/scene_gizmo.h"

#include <algorithm>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/render/render_walk.h"
#include "engine/gfx/render/view_render.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"
#include "frontend/toolkit/blit.h"
#include "frontend/toolkit/screen_manager.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"

namespace {

// The one scene the 3D object gizmos share. `load` counts the loads, so that a gizmo knows
// whether the view it holds still belongs to the loaded scene.
struct SharedSceneState {
  std::string name;
  Scene* scene = nullptr;
  uint32_t load = 0;
};

SharedSceneState& Shared() {
  static SharedSceneState state;
  return state;
}

// Unloads the shared scene when the engine still lists it (an engine shut down before the
// front end has let go of its scenes already), and forgets it.
void UnloadShared(SharedSceneState& shared) {
  const std::vector<Scene*>& scenes = EngineCore::Scenes();
  if (shared.scene != nullptr && std::find(scenes.begin(), scenes.end(), shared.scene) != scenes.end()) {
    EngineCore::UnloadScene(shared.scene);
  }
  shared.scene = nullptr;
}

// The view's placement and projection bits of View::Apply the gizmo sends.
constexpr uint32_t kApplyBits = view_apply::kProjection | view_apply::kViewMatrix | view_apply::kViewport;

}  // namespace

Scene* Generic_3DObjectGizmo::SharedScene() { return Shared().scene; }
const std::string& Generic_3DObjectGizmo::SharedSceneName() { return Shared().name; }

void Generic_3DObjectGizmo::ResetSharedScene() {
  SharedSceneState& shared = Shared();
  UnloadShared(shared);
  shared.name.clear();
}

Generic_3DObjectGizmo::~Generic_3DObjectGizmo() { UnloadScene(); }

bool Generic_3DObjectGizmo::UnloadScene() {
  UnloadShared(Shared());
  view_ = nullptr;
  return true;
}

void Generic_3DObjectGizmo::OnRefresh() {
  if (Shared().scene != nullptr) return;
  if (Manager() != nullptr) Manager()->RefreshRegisteredGizmos();
  Bind();
}

void Generic_3DObjectGizmo::Bind() {
  // The refresh list keeps every entry it is given; one is enough.
  if (Manager() == nullptr || registeredWith_ == Manager()) return;
  Manager()->AddToRefreshList(this);
  registeredWith_ = Manager();
}

void Generic_3DObjectGizmo::OnFrame() {
  const std::string& caption = GetCaptionText(2);
  if (caption == Shared().name) return;
  Shared().name = caption;
  LoadScene();
}

bool Generic_3DObjectGizmo::LoadScene() {
  SharedSceneState& shared = Shared();
  if (shared.name.empty()) return false;
  if (Manager() != nullptr) Manager()->RefreshRegisteredGizmos();
  // A gizmo that never registered (no manager, or never bound) would otherwise leave the
  // old scene loaded in the engine with nothing pointing at it.
  UnloadScene();
  // The name is copied: a refreshed gizmo may be an application's that changes it.
  const std::string name = shared.name;
  if (EngineCore::LoadScene(&shared.scene, name.c_str(), 0) != 0 || shared.scene == nullptr) {
    shared.scene = nullptr;
    char error[EngineCore::kErrorTextSize] = {};
    EngineCore::GetLastError(nullptr, error, sizeof(error));
    TRACE(kLoadErrorLevel, "TOLK error loading scene file %s: %s", name.c_str(), error);
    return true;
  }
  ++shared.load;
  view_ = shared.scene->GetFirstView();
  viewLoad_ = shared.load;
  SetCaptionText(2, name.c_str());
  if (view_ != nullptr) {
    view_->SetOrientation(0.0f, 0.0f, 0.0f);
    view_->SetPosition(0.0f, 0.0f, 0.0f);
    // The engine's scene walk leaves an inactive view alone: the gizmo draws it.
    view_->SetActive(false);
  }
  OnSceneLoaded();
  return false;
}

void Generic_3DObjectGizmo::Draw(int* top, int* bottom, int* left, int* right) {
  SharedSceneState& shared = Shared();
  *top = top_;
  *bottom = bottom_;
  *left = left_;
  *right = right_;
  if (shared.scene == nullptr) return;
  if (view_ == nullptr || viewLoad_ != shared.load) {
    view_ = shared.scene->GetFirstView();
    viewLoad_ = shared.load;
  }
  VidMan& vid = GetVidMan();
  vid.BeginScene();
  EngineCore::BuildRenderLists();
  vid.EndScene();
  if (view_ == nullptr) return;
  // The scene's views draw on the screen unless given a render texture; the viewport covers
  // the whole screen.
  GraphicsDevice& device = GetGraphicsDevice();
  view_->SetViewport(0.0f, 0.0f, 1.0f, 1.0f, false);
  view_->Apply(kApplyBits, device.Device());
  // The view is inactive, so the walk above passed it by: it is drawn here, as the walk
  // draws an active view.
  const bool opened = !device.InScene();
  if (opened) device.BeginScene(0);
  CollectView(*shared.scene, *view_, device);
  DrawView(device, *shared.scene, *view_);
  if (opened) device.EndScene(1);
}

// CameraManager, least form: the main view of the track scene; no cameras yet.
#include "presentation/camera_manager.h"

#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"

CameraManager& GetCameraManager() {
  static CameraManager manager;
  return manager;
}

void CameraManager::Init() {
  Scene* scene = GetVidMan().GetTrackScene();
  mainView_ = scene != nullptr ? scene->FindView(kMainViewName) : nullptr;
  if (mainView_ != nullptr) {
    mainView_->SetActive(true);
  } else if (scene != nullptr) {
    TRACE(1, "The track scene has no view %s", kMainViewName);
  }
}

void CameraManager::Restart() {}
void CameraManager::Update() {}
void CameraManager::Post() {
  mainView_ = nullptr;
  cameras_.clear();
}

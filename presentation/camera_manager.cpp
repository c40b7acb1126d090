// CameraManager, least form: every call the lifecycle makes, with no work yet.
#include "presentation/camera_manager.h"

CameraManager& GetCameraManager() {
  static CameraManager manager;
  return manager;
}

void CameraManager::Init() {}
void CameraManager::Restart() {}
void CameraManager::Update() {}
void CameraManager::Post() {}

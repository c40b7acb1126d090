// CameraManager: the race cameras and their views.
// Least form: the lifecycle calls with no work yet; the presentation subsystem puts the real
// cameras here.
#pragma once

class CameraManager {
 public:
  void Init();
  void Restart();
  void Update();
  void Post();
};

CameraManager& GetCameraManager();

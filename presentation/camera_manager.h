// CameraManager: the race cameras and their views.
// Least form: Init finds the track scene's main view and makes it active; the other calls
// do no work yet. The presentation subsystem puts the real cameras here.
#pragma once

#include <vector>

#include "presentation/camera_def.h"

class View;

class CameraManager {
 public:
  // The name of the track scene's main 3D view.
  static constexpr const char kMainViewName[] = "MAINVIEW";

  // Finds "MAINVIEW" in the track scene and makes it active (no scene or no such view:
  // the manager runs without views).
  void Init();
  void Restart();
  void Update();
  // Forgets the session's views and cameras.
  void Post();

  View* GetMainView() const { return mainView_; }

  // Reads a camera file (presentation/camera_file.cpp) and appends its cameras in file
  // order. False, adding nothing, when the file is missing or cannot be opened.
  bool LoadCameraFile(const char* path);
  // The cameras read so far, in list order.
  const std::vector<CameraDefRef>& GetCameras() const { return cameras_; }

  // The in-car view shown: 0 not in the car, 1 cockpit, 3 nose view. Least form: 0 unless
  // a test sets another.
  int GetInCarViewKind() const { return inCarViewKind_; }
  void SetInCarViewKind(int kind) { inCarViewKind_ = kind; }

 private:
  View* mainView_ = nullptr;
  std::vector<CameraDefRef> cameras_;
  int inCarViewKind_ = 0;
};

CameraManager& GetCameraManager();

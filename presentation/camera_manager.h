// CameraManager: the race cameras and their views.
// Least form: Init finds the track scene's main view and makes it active; the other calls
// do no work yet. The presentation subsystem puts the real cameras here.
#pragma once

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
  // Forgets the session's views.
  void Post();

  View* GetMainView() const { return mainView_; }

 private:
  View* mainView_ = nullptr;
};

CameraManager& GetCameraManager();

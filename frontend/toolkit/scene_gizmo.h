// Generic_3DObjectGizmo: a 3D engine scene (a car or a trophy turning in a page) drawn under
// the front end's pictures. CAPTION2 names the scene file. Every such gizmo, and the
// application's own kinds derived from it, share one loaded scene: setting another name
// loads that scene in place of the old one on the gizmo's next frame.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/toolkit/gizmo.h"

class Scene;
class View;

class Generic_3DObjectGizmo : public Gizmo {
 public:
  // The trace level of a scene that fails to load.
  static constexpr int kLoadErrorLevel = 1;

  Generic_3DObjectGizmo() = default;
  // Unloads the shared scene.
  ~Generic_3DObjectGizmo() override;

  // With a scene: the frame's render lists built and drawn, then the scene's first view
  // placed over the whole screen and drawn. The box is the gizmo's rectangle.
  void Draw(int* top, int* bottom, int* left, int* right) override;
  // UnloadScene; true.
  bool Refresh() override { return UnloadScene(); }
  // Only while no scene is loaded: the manager's registered gizmos refreshed and this one
  // bound again.
  void OnRefresh() override;
  // Registers the gizmo with the manager's refresh list (once per manager).
  void Bind() override;
  // A CAPTION2 other than the shared scene's name (compared exactly) loads that scene.
  void OnFrame() override;

  // Loads the shared scene's name: every registered gizmo lets the old scene go first. An
  // empty name does nothing (false); a failure is traced and gives true; on success the
  // first view is zeroed and made inactive (the gizmo draws it itself), CAPTION2 takes the
  // name, OnSceneLoaded runs, and the result is false.
  virtual bool LoadScene();
  // After a scene loaded: application kinds place their objects here.
  virtual void OnSceneLoaded() {}
  // Unloads the shared scene when one is loaded and forgets the view; true.
  bool UnloadScene();

  View* GetView() const { return view_; }

  // The shared scene and the name it was loaded for (null and "" when none).
  static Scene* SharedScene();
  static const std::string& SharedSceneName();
  // Unloads the shared scene and empties its name, as at program exit.
  static void ResetSharedScene();

 private:
  // The scene's first view, and the load it was taken from.
  View* view_ = nullptr;
  uint32_t viewLoad_ = 0;
  ScreenManager* registeredWith_ = nullptr;
};

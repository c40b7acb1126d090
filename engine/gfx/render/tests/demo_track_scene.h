// The demo oval for the render tests and benchmarks: its scene file loaded by the engine
// (meshes, textures and device buffers on the engine's graphics device), with the main
// view made active.
#pragma once

#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"

namespace benchtrack {

struct DemoTrack {
  Scene* scene = nullptr;
  View* view = nullptr;

  ~DemoTrack() {
    if (scene != nullptr) EngineCore::UnloadScene(scene);
  }

  // Loads Tracks/Oval/Oval.scn of the demo installation on the engine's device (the
  // engine started with graphics and a display mode selected): true on success.
  bool Load() {
    const std::string folder = std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval";
    EngineCore::AddSearchPath(folder.c_str());
    if (EngineCore::LoadScene(&scene, (folder + "/Oval.scn").c_str(), 0) != 0) return false;
    view = scene->FindView("MAINVIEW");
    if (view == nullptr) return false;
    view->SetActive(true);
    return true;
  }
};

}  // namespace benchtrack

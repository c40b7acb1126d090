// The demo oval as a scene for the render tests and benchmarks: its five meshes from the
// demo installation's archive, their textures, device buffers on a given device, and one
// view on the start line looking down the front straight.
#pragma once

#include <memory>
#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"

namespace benchtrack {

inline const char* const kMeshes[] = {"OVALTRACK.MTS", "OVALWALLS.MTS", "OVALGRASS.MTS", "OVALSTANDS.MTS",
                                      "OVALSKY.MTS"};

struct DemoTrack {
  std::unique_ptr<Scene> scene = std::make_unique<Scene>();
  View* view = nullptr;

  // Loads the meshes and textures and builds the buffers on `device`: true on success.
  bool Load(GraphicsDevice& device, int width, int height) {
    const std::string folder = std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval";
    MasArchive* archive = nullptr;
    if (EngineCore::OpenMasFile(&archive, (folder + "/OVAL.MAS").c_str()) != 0) return false;
    EngineCore::AddSearchPath(folder.c_str());
    InstanceSceneLists& lists = scene->InstanceLists();
    for (const char* name : kMeshes) {
      Instance* i = new Instance;
      i->SetScene(&lists);
      if (i->LoadMesh(name) != 0) {
        delete i;
        return false;
      }
      lists.AddTopLevel(i);
      for (Mesh* m = i->FirstMesh(); m != nullptr; m = m->next)
        if (m->BuildBuffers(device, false) != 0) return false;
    }
    if (lists.library->LoadAllTextures() != 0) return false;
    View::SetScreenSize(width, height);
    scene->CreateView(&view, "MAINVIEW");
    scene->AddView(view);
    view->SetActive(true);
    view->SetViewport(0, 0, 1, 1, false);
    view->SetClipPlanes(1.0f, 2000.0f);
    // The eye 1.5 m above the start line (z = -125), looking along +x.
    view->SetPosition(0.0f, -1.5f, 125.0f);
    view->AimAt(-100.0f, -1.5f, 125.0f);
    return true;
  }
};

}  // namespace benchtrack

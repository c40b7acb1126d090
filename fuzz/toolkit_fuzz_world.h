// What the front-end toolkit's fuzz targets share: the engine on a recording device of
// 1024 x 768 that keeps no log, a private folder searched for files, a screen manager with
// an attribute set, and error boxes that throw ToolkitFuzzBox instead of ending the process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/tests/device_fixture.h"
#include "engine/gfx/texture/texture_device.h"
#include "engine/gfx/view/view.h"
#include "engine/util/tests/temp_folder.h"
#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/error_box.h"
#include "frontend/toolkit/tests/layout_screen_manager.h"

struct ToolkitFuzzBox {};

struct ToolkitFuzzWorld {
  DeviceFixture gfx;
  TempFolder folder;
  LayoutScreenManager manager;
  AttributeSet set{&manager};

  ToolkitFuzzWorld() {
    frontend::SetErrorBoxHook([](const char*, const char*, bool) { throw ToolkitFuzzBox{}; });
    EngineCore::Init(nullptr, 0, 0, 0);
    gfx.Create(1024, 768, 7);
    gfx.Log().SetKeeping(false);
    TextureDevice::Global().Attach(&gfx.device);
    View::SetScreenSize(1024, 768);
    EngineCore::AddSearchPath(folder.Path().c_str());
  }
  // A file of the private folder, for the engine's lookup to find.
  void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    if (FILE* f = std::fopen((folder.Path() + "/" + name).c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    EngineCore::FlushFileCache();
  }
};

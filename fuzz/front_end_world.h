// What the front end's fuzz targets share: error boxes that throw (a fatal error ends one
// input), screen descriptions read without their pauses, title or movies, and the engine on
// a recording graphics device of 1024 x 768 that searches a private folder for files.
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
#include "frontend/toolkit/error_box.h"
#include "frontend/toolkit/osc_reader.h"

namespace fuzzing {

// What an error box throws.
struct FuzzBox {};

inline void ThrowingErrorBoxes() {
  frontend::SetErrorBoxHook([](const char*, const char*, bool) { throw FuzzBox{}; });
}

// Every reader made from now on reads without the floor time, the title and the movies, and
// logs nowhere.
inline void QuietDescriptionLoads() {
  OscReader::Services quiet;
  quiet.showTitle = false;
  quiet.movies = false;
  quiet.minimumTime = false;
  quiet.logDir = "/nonexistent-vortrek-log/";
  OscReader::SetDefaultServices(quiet);
}

struct FrontEndWorld {
  DeviceFixture gfx;
  TempFolder folder;

  FrontEndWorld() {
    ThrowingErrorBoxes();
    EngineCore::Init(nullptr, 0, 0, 0);
    gfx.Create(1024, 768, 7);
    gfx.Log().SetKeeping(false);
    TextureDevice::Global().Attach(&gfx.device);
    View::SetScreenSize(1024, 768);
    EngineCore::AddSearchPath(folder.Path().c_str());
  }
  // A file of the private folder.
  void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    if (FILE* f = std::fopen((folder.Path() + "/" + name).c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    EngineCore::FlushFileCache();
  }
};

}  // namespace fuzzing

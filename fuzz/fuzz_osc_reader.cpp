// The screen-description reader over arbitrary bytes as the layout file: a manager whose
// application makes no gizmos, error boxes that throw (a fatal error ends one input), no
// floor, title or movies, and no pictures on disk.
#include <cstddef>
#include <cstdint>
#include <string>

#include "frontend/toolkit/error_box.h"
#include "frontend/toolkit/osc_reader.h"
#include "frontend/toolkit/screen_manager.h"
#include "frontend/toolkit/tests/layout_screen_manager.h"
#include "fuzz/scratch_file.h"

namespace {

struct FuzzBox {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool setUp = [] {
    frontend::SetErrorBoxHook([](const char*, const char*, bool) { throw FuzzBox{}; });
    OscReader::Services quiet;
    quiet.showTitle = false;
    quiet.movies = false;
    quiet.minimumTime = false;
    quiet.logDir = "/nonexistent-vortrek-log/";
    OscReader::SetDefaultServices(quiet);
    return true;
  }();
  (void)setUp;
  const std::string path = fuzzing::WriteScratchFile("osc", ".osc", data, size);
  if (path.empty()) return 0;
  LayoutScreenManager manager;
  manager.layout = path;
  try {
    manager.GetOscReader().Load(&manager, 0, 0, 1);
  } catch (const FuzzBox&) {
  }
  manager.Shutdown();
  return 0;
}

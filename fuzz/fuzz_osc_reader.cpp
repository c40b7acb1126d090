// The screen-description reader over arbitrary bytes as the layout file: a manager whose
// application makes no gizmos, error boxes that throw (a fatal error ends one input), no
// floor, title or movies, and no pictures on disk.
#include <cstddef>
#include <cstdint>
#include <string>

#include "frontend/toolkit/osc_reader.h"
#include "frontend/toolkit/screen_manager.h"
#include "frontend/toolkit/tests/layout_screen_manager.h"
#include "fuzz/front_end_world.h"
#include "fuzz/scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool setUp = [] {
    fuzzing::ThrowingErrorBoxes();
    fuzzing::QuietDescriptionLoads();
    return true;
  }();
  (void)setUp;
  const std::string path = fuzzing::WriteScratchFile("osc", ".osc", data, size);
  if (path.empty()) return 0;
  LayoutScreenManager manager;
  manager.layout = path;
  try {
    manager.GetOscReader().Load(&manager, 0, 0, 1);
  } catch (const fuzzing::FuzzBox&) {
  }
  manager.Shutdown();
  return 0;
}

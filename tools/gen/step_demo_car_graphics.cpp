// The demo cars' graphics templates: the stock car's beside its archive, the pace car's
// beside its own copy of the archive (with the livery in the pace car's colour), and the
// collision hull in the season's vehicles folder.
#include <fstream>
#include <iterator>
#include <string>

#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_car.h"
#include "tools/lib/demo_car_graphics.h"
#include "tools/lib/demo_drivers.h"
#include "tools/lib/demo_textures.h"
#include "tools/lib/image_writer.h"

namespace {

using namespace demo_car_graphics;

std::string LeafOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool WriteDemoCarGraphics(GenContext& ctx) {
  std::ifstream in(ctx.Path(demo_car::kArchive), std::ios::binary);
  const std::string archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (archive.empty()) return false;
  const std::vector<uint8_t> hull = HullMesh();
  const std::vector<uint8_t> pace = WritePng(PaintLivery(0xFF000000u | demo_drivers::kPaceCarColor), false);
  return GenMakeDirs(ctx.Path("Season04/Vehicles")) && GenMakeDirs(ctx.Path("Vehicles/PaceCar")) &&
         GenWriteFile(ctx.Path(kHullFile), std::string(hull.begin(), hull.end())) &&
         GenWriteFile(ctx.Path(kStockTemplate), TemplateText(LeafOf(demo_car::kArchive).c_str())) &&
         GenWriteFile(ctx.Path(kPaceArchive), archive) &&
         GenWriteFile(ctx.Path(kPaceLivery), std::string(pace.begin(), pace.end())) &&
         GenWriteFile(ctx.Path(kPaceTemplate), TemplateText(LeafOf(kPaceArchive).c_str()));
}

}  // namespace

VORTREK_GEN_STEP("demo_car_graphics", 56, WriteDemoCarGraphics);

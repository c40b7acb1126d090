// The demo's screen description, Options/optionsLayout.osc: one layer with the main-menu
// page, shown first, and the default font as the system font. The game's screens add their
// gizmos to it as their kinds arrive.
#include <string>

#include "tools/gen/gen_registry.h"
#include "tools/lib/osc_writer.h"

namespace {

bool WriteOptionsLayout(GenContext& ctx) {
  osc::Description d;
  osc::Layer layer;
  layer.name = "MAIN";
  osc::Page page;
  page.name = "MAIN MENU";
  layer.pages.push_back(page);
  d.layers.push_back(layer);
  d.doPage = "MAIN MENU";
  d.systemFont = "2003Tri14";
  return GenMakeDirs(ctx.Path("Options")) && GenWriteFile(ctx.Path("Options/optionsLayout.osc"), osc::Write(d));
}

}  // namespace

VORTREK_GEN_STEP("options layout", 96, WriteOptionsLayout);

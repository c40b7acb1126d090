// Reading a screen description of about 5,000 lines (a menu's layer with its pages and
// gizmos repeated under new names) into a new manager, without the floor, the title and the
// movies. Target: at most 50 ms median.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "bench/bench_engine.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/device/tests/device_fixture.h"
#include "engine/gfx/texture/texture_device.h"
#include "engine/util/tests/temp_folder.h"
#include "frontend/toolkit/gizmo.h"
#include "frontend/toolkit/osc_reader.h"
#include "frontend/toolkit/screen_manager.h"
#include "frontend/toolkit/tests/layout_screen_manager.h"
#include "tools/lib/osc_writer.h"

namespace {


// Builds a large screen description in memory, writes it to a temporary file once, then times
// reading that file into a fresh screen manager. The setup object brings up the engine core and a
// device before any reading, and its reader services and texture device are process-wide settings
// that its destructor has to put back.
osc::Gizmo BenchButton(const std::string& name, int row) {
  osc::Gizmo g;
  g.type = "APP_BUTTON";
  g.name = name;
  g.hasPosWH = true;
  // Rows are 30 apart and a button is 24 high, which leaves a gap of 6: row 0 starts at y 40 and
  // row 5 at y 190.
  g.x = 100, g.y = float(40 + row * 30), g.w = 200, g.h = 24;
  g.attributeSet = "BUTTONS";
  g.captions[0] = "Caption " + name;
  g.tooltips[0] = "Tooltip of " + name;
  g.actions = {{"CLICK", {{"DO_PAGE", "PAGE 0"}}}, {"RELEASE", {{"SIMULATECLICK", "OTHER"}}}};
  osc::Gizmo label;
  label.type = "APP_LABEL";
  label.name = name + " label";
  label.hasPosWH = true;
  label.x = 110, label.y = g.y, label.w = 100, label.h = 20;
  g.children = {label};
  return g;
}

struct OscBenchSetup : benchengine::Setup {
  DeviceFixture gfx;
  TempFolder folder;
  std::string layout;
  int lines = 0;

  OscBenchSetup() {
    EngineCore::Init(nullptr, 0, 0, 0);
    gfx.Create(1024, 768, 7);
    gfx.Log().SetKeeping(false);
    TextureDevice::Global().Attach(&gfx.device);
    osc::Description d;
    osc::AttributeSet set;
    set.name = "BUTTONS";
    set.hasSize = true;
    set.width = 200, set.height = 24;
    d.sets = {set};
    // Each layer adds 4 pages of 6 buttons, each button with a label. The whole description is
    // written out again after each layer to count its newlines, so the loop ends on a complete
    // layer and the count can pass 5,000.
    for (int l = 0; lines < 5000; ++l) {
      osc::Layer layer;
      layer.name = "LAYER " + std::to_string(l);
      for (int p = 0; p < 4; ++p) {
        osc::Page page;
        // The number runs on across layers to keep names unique: layer 2, page 3 is "PAGE 11", and
        // its last button is "PAGE 11 B5".
        page.name = "PAGE " + std::to_string(l * 4 + p);
        page.hasLocation = true;
        page.location[1] = 599, page.location[3] = 799;
        for (int b = 0; b < 6; ++b) page.gizmos.push_back(BenchButton(page.name + " B" + std::to_string(b), b));
        layer.pages.push_back(page);
      }
      d.layers.push_back(layer);
      const std::string text = osc::Write(d);
      lines = 0;
      for (char c : text) lines += c == '\n';
    }
    d.doPage = "PAGE 0";
    layout = folder / "optionsLayout.osc";
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // first Load.
    std::ofstream(layout) << osc::Write(d);
    OscReader::Services quick;
    quick.showTitle = false;
    quick.movies = false;
    quick.minimumTime = false;
    quick.logDir = folder.Path() + "/";
    OscReader::SetDefaultServices(quick);
  }
  // The body runs before the members are destroyed, so textures are pointed back at the global
  // device while the fixture's own device still exists.
  ~OscBenchSetup() override {
    OscReader::SetDefaultServices(OscReader::Services());
    TextureDevice::Global().Attach(&GraphicsDevice::Global());
    EngineCore::Shutdown();
  }
};

void BM_OscReadDescription(benchmark::State& state) {
  OscBenchSetup& s = benchengine::Use<OscBenchSetup>();
  for (auto _ : state) {
    // Made inside the timed loop so that each Load starts from an empty manager; its construction
    // and destruction therefore count in the measured time.
    LayoutScreenManager manager;
    manager.layout = s.layout;
    manager.makeGizmo = [](const char*) { return new Gizmo(); };
    manager.GetOscReader().Load(&manager, 0, 0, 1);
    benchmark::DoNotOptimize(manager.LayerCount());
  }
  state.counters["lines"] = s.lines;
}

}  // namespace

BENCHMARK(BM_OscReadDescription)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

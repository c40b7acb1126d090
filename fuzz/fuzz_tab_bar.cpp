// The tab bar's block over arbitrary text: a screen description whose one gizmo is a tab bar
// with a CUSTOMDATA line, followed by the input, read by the description reader (the bar
// reads its block straight from the reader's file and lays its tabs out as it loads), then
// the block written back, the bar drawn, refreshed and clicked at a few points. A fatal
// description error ends one input (error boxes throw).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/toolkit/osc_reader.h"
#include "frontend/toolkit/tab_bar.h"
#include "frontend/toolkit/tests/layout_screen_manager.h"
#include "fuzz/front_end_world.h"
#include "fuzz/quiet_trace.h"
#include "fuzz/scratch_file.h"
#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/image_writer.h"

namespace {

constexpr char kHead[] =
    "OPTIONSFONT=Words\n{\n}\n"
    "ATTRIBUTESET=TABS\n{\nFONT1=Words\n}\n"
    "GIZMO=Generic_Tab_NavBar\n{\nNAME=BAR\nATTRIBUTESET=TABS\nPOS-W-H=(100,20,10,10)\nCUSTOMDATA\n";

struct World : fuzzing::FrontEndWorld {
  std::FILE* sink = std::fopen("/dev/null", "w");

  World() {
    QuietTraceErrors();
    fuzzing::QuietDescriptionLoads();
    Put("Words.TGA", WriteTga(PaintBitmapFont(WordFontSheet(1)), 32, false));
  }
};

int Depth(const TabNode& tab) {
  int deepest = 0;
  for (const auto& child : tab.children) deepest = std::max(deepest, Depth(*child));
  return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World;
  std::string text = kHead;
  text.append(reinterpret_cast<const char*>(data), size);
  text += "\n}\n}\n";
  const std::string path =
      fuzzing::WriteScratchFile("tab_bar", ".osc", reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (path.empty()) return 0;
  LayoutScreenManager manager;
  manager.layout = path;
  try {
    manager.GetOscReader().Load(&manager, 0, 0, 1);
    auto* bar = dynamic_cast<Generic_Tab_NavBar*>(manager.FindGizmo("BAR"));
    if (bar != nullptr) {
      if (bar->Root() == nullptr || Depth(*bar->Root()) > Generic_Tab_NavBar::kMaxTabDepth) __builtin_trap();
      if (world->sink != nullptr) bar->WriteCustomData(world->sink, 2);
      bar->Draw(nullptr, nullptr, nullptr, nullptr);
      const int points[][2] = {{150, 70}, {0, 0}, {400, 110}, {799, 599}};
      for (const auto& p : points) {
        manager.SetMousePosition(p[0], p[1]);
        bar->OnMouseDown();
        bar->Draw(nullptr, nullptr, nullptr, nullptr);
      }
      bar->OnRefresh();
    }
  } catch (const fuzzing::FuzzBox&) {
  }
  manager.Shutdown();
  return 0;
}

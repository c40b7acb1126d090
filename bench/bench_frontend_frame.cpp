// One front-end frame: ScreenManager::Update followed by Draw (presenting) on the recording
// device, over a page of 50 buttons with tooltips, the pointer moving along a path that
// rests on a button long enough for its tooltip to grow, then goes on to the next.
// Target: at most 0.5 ms of CPU (median) per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_engine.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/device/tests/device_fixture.h"
#include "engine/gfx/texture/texture_device.h"
#include "engine/gfx/view/view.h"
#include "engine/timer/tests/fake_tick_clock.h"
#include "engine/util/tests/temp_folder.h"
#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/gizmo.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/screen_manager.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "player/plrfile.h"
#include "shell/hwinput.h"
#include "shell/vidman.h"
#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/image_writer.h"

namespace {

constexpr int kButtons = 50;
constexpr double kFrameSeconds = 1.0 / 60.0;
// Frames the pointer rests on each button (past the tooltip's delay and growth).
constexpr int kRestFrames = 70;

struct FrontEndFrameSetup : benchengine::Setup {
  DeviceFixture gfx;
  TempFolder folder;
  FakeTickClock clock;
  std::unique_ptr<TestScreenManager> manager;
  std::unique_ptr<AttributeSet> set;
  int savedExit = GetFrontEndExitCode();
  float savedTooltipDelay = GetPlayerFile().options.toolTipDelay.Get();

  FrontEndFrameSetup() {
    EngineCore::Init(nullptr, 0, 0, 0);
    gfx.Create(1024, 768, 7);
    gfx.Log().SetKeeping(false);
    TextureDevice::Global().Attach(&gfx.device);
    View::SetScreenSize(1024, 768);
    EngineCore::AddSearchPath(folder.Path().c_str());
    PutFile(folder, "Words.TGA", WriteTga(PaintBitmapFont(WordFontSheet(2)), 32, false));
    PutFile(folder, "page.tga", WriteTga(ArgbPicture(800, 600, 0xFF203060), 32, false));
    GetVidMan().SetClock(clock);
    GetHWInput().GetMouse().SetRange(0, 0, 1023, 767);
    SetFrontEndExitCode(5);
    GetPlayerFile().options.toolTipDelay.Set(1.0f);

    manager = std::make_unique<TestScreenManager>();
    manager->AddFont("Words");
    manager->SetSystemFont("Words");
    manager->SetCurrentFont("Words");
    set = std::make_unique<AttributeSet>(manager.get());
    auto* layer = new Layer;
    layer->SetName("MAIN");
    layer->SetRect(0, 599, 0, 799);
    manager->AddLayer(layer);
    auto* page = new Page;
    page->SetName("PAGE");
    page->SetRect(0, 599, 0, 799);
    layer->AddPage(page);
    page->SetSurface(manager->LoadSurface("page.tga", false, true, false), false);
    for (int i = 0; i < kButtons; ++i) {
      auto* button = new Gizmo;
      const int left = 20 + (i % 5) * 150, top = 20 + (i / 5) * 55;
      button->SetName(("BUTTON" + std::to_string(i)).c_str());
      button->SetRect(top, top + 40, left, left + 120);
      button->SetAttributeSet(set.get());
      button->SetTooltip(1, "PRESS TO START");
      button->SetTooltip(2, "THE RACE");
      button->SetTooltipFont("Words");
      manager->AddPageGizmo(button, layer, page);
    }
    manager->ActivatePage(page, false, false);
  }
  ~FrontEndFrameSetup() override {
    manager.reset();
    set.reset();
    GetPlayerFile().options.toolTipDelay.Set(savedTooltipDelay);
    SetFrontEndExitCode(savedExit);
    GetVidMan().SetClock(SystemTickClock());
    EngineCore::RemoveSearchPath(folder.Path().c_str());
    TextureDevice::Global().Attach(&GraphicsDevice::Global());
    EngineCore::Shutdown();
  }
};

void BM_FrontEndFrame(benchmark::State& state) {
  FrontEndFrameSetup& s = benchengine::Use<FrontEndFrameSetup>();
  MouseState& mouse = GetHWInput().GetMouse();
  int frame = 0;
  for (auto _ : state) {
    // The pointer rests on one button, then moves a little every frame on the way on.
    const int button = (frame / kRestFrames) % kButtons;
    const int x = 20 + (button % 5) * 150 + 60 + (frame % kRestFrames) / 10;
    const int y = 20 + (button / 5) * 55 + 20;
    mouse.OnMessage(x * 1024 / 800, y * 768 / 600, MouseState::kMove, 0);
    s.clock.Advance(kFrameSeconds);
    GetVidMan().AdvanceClock();
    s.manager->Update();
    benchmark::DoNotOptimize(s.manager->Draw(true));
    ++frame;
  }
  state.counters["tooltip_builds"] = benchmark::Counter(s.manager->GetTooltipBuilds());
}

}  // namespace

BENCHMARK(BM_FrontEndFrame)->Unit(benchmark::kMicrosecond);

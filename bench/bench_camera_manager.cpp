// CameraManager::Update on the recording context with 40 cameras in the list (the last
// 30 in "Trackside", the current one among them in automatic mode, so the switch searches
// the whole list each frame) and eleven cars passing a shaking camera (the pass-by scan
// walks the list). The target: at most 20 us median per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"
#include "player/plrfile.h"
#include "presentation/camera_manager.h"
#include "presentation/tests/recording_camera_context.h"

namespace {

void BM_CameraManagerUpdate(benchmark::State& state) {
  const std::string savedScene = GetPlayerFile().scene.sceneFile.Get();
  GetPlayerFile().ResetToDefaults();
  GetPlayerFile().scene.sceneFile.Set("");
  Scene scene;
  View* main = nullptr;
  scene.CreateView(&main, CameraManager::kMainViewName);
  scene.AddView(main);
  camtest::RecordingContext ctx;
  ctx.scene = &scene;
  for (int i = 0; i < 11; ++i) {
    camtest::FakeCar& car = ctx.AddCar(i + 1, {float(i) * 40.0f, 0.0f, 0.0f});
    car.velocity = {0.0f, 0.0f, 20.0f + float(i)};
  }
  CameraManager cams;
  cams.SetContext(&ctx);
  for (int i = 0; i < 40; ++i) {
    auto c = std::make_unique<CameraDef>();
    const bool trackside = i >= 10;
    c->SetName(("Cam" + std::to_string(i)).c_str());
    c->SetGroup(trackside ? "Trackside" : "Onboard");
    c->SetKind(trackside ? CameraDef::kWorld : CameraDef::kLocal);
    c->SetPosition({float(i) * 15.0f, 8.0f, 20.0f});
    c->SetActivation({float(i) * 15.0f, 0.0f, 0.0f}, 5.0f);
    if (trackside) c->SetFlags1(CameraDef::kPassingCarsShake);
    cams.AddCamera(std::move(c));
  }
  cams.Init();
  cams.SelectCameraGroup("Trackside", 0);
  float x = 0.0f;
  for (auto _ : state) {
    // The viewed car runs along the cameras, so the switch hands over now and then.
    x += 0.5f;
    if (x > 600.0f) x = 0.0f;
    ctx.cars[0]->position = {x, 0.0f, 0.0f};
    cams.Update();
    benchmark::DoNotOptimize(cams.GetCurrentCamera());
  }
  cams.Post();
  cams.SetContext(nullptr);
  GetPlayerFile().ResetToDefaults();
  GetPlayerFile().scene.sceneFile.Set(savedScene.c_str());
}
BENCHMARK(BM_CameraManagerUpdate)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

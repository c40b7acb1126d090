// Vehicle graphics: the frame update of ten demo cars and the pace car on the recording
// device, one of them within 50 m of a camera (the close-up wheel step); an impact on a
// body of about 5,000 vertices in 15 parts with full histories; and a replay rewind from
// time 0 over those histories. Targets: 0.3 ms per frame, 2 ms per impact, 20 ms per rewind.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "presentation/camera_manager.h"
#include "presentation/tests/vehgfx_fixture.h"
#include "presentation/vehgfx_damage.h"
#include "replay/replay.h"

namespace {

double BenchClock() { return 0.0; }

void BM_VehicleGraphicsUpdateElevenCars(benchmark::State& state) {
  VehicleGraphicsDemoScene demo;
  if (!demo.ok) {
    state.SkipWithError("demo scene");
    return;
  }
  std::vector<VehicleGraphics*> cars;
  for (int id = 0; id <= VehicleSlot::kPaceCarSlot; ++id) {
    VehicleGraphics& g = VehicleGraphicsDemoScene::LoadCar(id, BenchClock);
    g.Restart(true);
    Mat3f turn;
    g.SetTransform(Vec3f(static_cast<float>(id) * 100.0f, 0.0f, 0.0f), Vec3f(0.0f, 0.0f, 40.0f), turn);
    g.SetWheelGlow(0, 0.5f);
    cars.push_back(&g);
  }
  // A replay plays, so every car within reach of the camera takes the close-up step; the
  // first car stands by the camera, the others are far away.
  GetReplay().SetState(Replay::kStatePlayingBack);
  float steer = 0.0f;
  for (auto _ : state) {
    steer = steer > 1.0f ? -1.0f : steer + 0.01f;
    for (VehicleGraphics* g : cars) {
      g->SetSteering(steer);
      for (int n = 0; n < VehicleGraphics::kWheels; ++n) {
        g->SetWheelPose(n, g->GetWheelCentre(n), steer * 10.0f, steer * 0.3f, 0.0f);
        g->UpdateWheelBlur(n, steer * 80.0f);
      }
      g->Update();
    }
  }
  GetReplay().SetState(Replay::kStateOff);
}
BENCHMARK(BM_VehicleGraphicsUpdateElevenCars)->Unit(benchmark::kMicrosecond);

// Fifteen parts of 18 x 18 vertices (4,860 in all), each with 20 impacts in its history.
struct DamagedBody {
  std::vector<std::unique_ptr<Instance>> instances;
  std::vector<DeformablePart> parts;
  DamageFile file;
  DamagedBody() {
    file.ReadText("DefaultLimit=0.2\nRestrictionLimit=0.03\nRestrictionSphere=(0,0,0,0.3)\nForceFieldSphere=(0.5,-0.5,0,0.3)\n");
    parts.resize(15);
    for (int p = 0; p < 15; ++p) {
      instances.push_back(VehicleGraphicsFixtureGrid(18, 1.0f, 0.0f));
      parts[static_cast<size_t>(p)].Build(instances.back().get(), file, false);
      for (int i = 0; i < DeformablePart::kMaxHistory; ++i) parts[static_cast<size_t>(p)].Add(Impact(static_cast<float>(i + 1), i));
    }
  }
  static ImpactRecord Impact(float time, int i) {
    ImpactRecord r;
    r.time = time;
    r.position = Vec3f(-0.9f + 0.09f * static_cast<float>(i), 0.0f, 0.0f);
    r.vector = Vec3f(0.0f, -0.05f - 0.01f * static_cast<float>(i % 5), 0.0f);
    r.length = -r.vector.y;
    return r;
  }
};

void BM_VehicleGraphicsAddImpact(benchmark::State& state) {
  DamagedBody body;
  float time = 100.0f;
  for (auto _ : state) {
    time += 1.0f;
    for (DeformablePart& part : body.parts) part.Add(DamagedBody::Impact(time, static_cast<int>(time) % 20));
  }
}
BENCHMARK(BM_VehicleGraphicsAddImpact)->Unit(benchmark::kMicrosecond);

void BM_VehicleGraphicsReplayRewind(benchmark::State& state) {
  DamagedBody body;
  bool early = true;
  for (auto _ : state) {
    // Rewound to time 0 (every part back to rest), then forward over the whole history.
    for (DeformablePart& part : body.parts) part.ApplyUpTo(early ? 0.0f : 1000.0f, -1);
    early = !early;
  }
}
BENCHMARK(BM_VehicleGraphicsReplayRewind)->Unit(benchmark::kMicrosecond);

}  // namespace

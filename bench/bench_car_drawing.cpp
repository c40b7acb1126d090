// A frame's drawing of the field: the drawing update (pose moved on to the frame's time, body
// roll, wheels, sounds) and the effects pass (wheel smoke, skid and spray, engine smoke,
// sparks) of 11 cars on the demo oval, ten light cars and one networked car decoding its
// effects state. Target: at most 0.2 ms a frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_engine.h"
#include "dynamics/hat_tree.h"
#include "dynamics/tire_manager.h"
#include "tools/lib/demo_car_physics.h"
#include "tools/lib/demo_hat_ground.h"
#include "tools/lib/track_description.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle_slot.h"

namespace {

constexpr int kCars = 11;

// The demo car's files, the oval's ground (its material table kept alive with the tree) and
// eleven slots holding built cars.
struct DrawnField : benchengine::Setup {
  VehicleDescription description;
  VehicleSetup setup;
  TerrainMaterialTable table;
  bool ok = false;

  DrawnField() {
    GetTireManager().LoadFrom(std::string(VORTREK_DEMO_DIR) + "/Season04/Vehicles/");
    const std::string hdv = std::string(VORTREK_DEMO_DIR) + "/" + demo_car_physics::kFolder + demo_car_physics::kHdvFile;
    if (description.Load(hdv.c_str(), setup, VehicleDescription::kVehicleFile) != 0) return;
    std::vector<HatInputTriangle> triangles;
    if (!track::ReadDemoHatGround(VORTREK_DEMO_DIR, &triangles, &table)) return;
    GetHatTree().BuildFromList(0, triangles, table);
    DynMan& dyn = GetDynMan();
    dyn.ResetSlots();
    for (int i = 0; i < kCars; ++i) {
      VehicleSlot* slot = dyn.GetSlotById(i);
      if (slot == nullptr) return;
      slot->GetVehicle().SetControlMode(i == kCars - 1 ? kModeNetworked : kModeSimplified, 0);
    }
    dyn.SetVehicleCount(dyn.BuildVehicleList());
    const track::TrackDescription track;
    for (int i = 0; i < kCars; ++i) {
      VehicleSlot& slot = *dyn.GetSlotById(i);
      slot.SetInputControl(true);
      Vehicle& car = slot.GetVehicle();
      car.SetupFrom(description, setup);
      // Two columns along the front straight, 8 m between rows, at 40 m/s.
      const double s = 8.0 * (i / 2);
      const Vec3d p = track.SurfacePoint(s, i % 2 == 0 ? 3.0 : -3.0) + track.SurfaceNormal(s) * 0.45;
      const Vec3d h = track.Heading(s);
      Mat3f m;
      m.SetColumn(2, Vec3f(float(-h.x), float(-h.y), float(-h.z)));
      m.SetColumn(1, Vec3f(0, 1, 0));
      m.SetColumn(0, Cross(m.Column(1), m.Column(2)));
      car.SetMotion(Vec3f(float(p.x), float(p.y), float(p.z)), m, Vec3f(float(h.x), 0.0f, float(h.z)) * 40.0f);
      car.SetEngineSpeed(car.GetIdleSpeed());
      car.SetControls(0.8f, 0.0f, 0.1f);
    }
    // A few light passes so the wheels stand on their polygons with loads.
    for (int tick = 1; tick <= 8; ++tick) {
      for (int i = 0; i < kCars - 1; ++i) dyn.GetSlotById(i)->GetVehicle().Step(tick * 0.025);
    }
    // The networked car's last effects state: smoke, skid, glow and three sparks.
    uint8_t block[VehicleGraphics::kStateBlockSize] = {0x2A, 0x2A, 0x12, 0x12, 0x88, 0x88, 0x25, 0x83,
                                                       0x07, 0x00, 0x00, 0x00, 0x40, 0x00, 0x80, 0x00, 0, 0};
    dyn.GetSlotById(kCars - 1)->GetVehicle().GetGraphics().SetStateBlock(block);
    ok = true;
  }
  ~DrawnField() override {
    GetDynMan().ResetSlots();
    GetDynMan().SetVehicleCount(0);
    GetHatTree().Clear();
    GetTireManager().FreeAll();
  }
};

void BM_DrawingAndEffectsOfElevenCars(benchmark::State& state) {
  DrawnField& field = benchengine::Use<DrawnField>();
  if (!field.ok) {
    state.SkipWithError("demo files");
    return;
  }
  DynMan& dyn = GetDynMan();
  float time = 0.2f;
  for (auto _ : state) {
    time += 1.0f / 60.0f;
    for (int i = 0; i < kCars; ++i) {
      Vehicle& car = dyn.GetSlotById(i)->GetVehicle();
      car.UpdateDrawing(time);
      car.UpdateEffects();
    }
  }
  state.counters["us_per_frame"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DrawingAndEffectsOfElevenCars)->Unit(benchmark::kMicrosecond);

}  // namespace

// The search grid's object query: 11 cars, each asking once for the loose objects its sphere
// touches among 200 filed around an oval of 400 m x 200 m (one frame of the field).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/searchgrid.h"
#include "vehicles/vehicle.h"

namespace {

constexpr int kCars = 11;
constexpr int kObjects = 200;

// A point of the oval's centre line at fraction `f` of the lap, `offset` metres outward.
Vec3f OvalPoint(double f, double offset) {
  const double a = 2.0 * kPiD * f;
  return Vec3f(static_cast<float>((200.0 + offset) * std::cos(a)), 0.5f,
               static_cast<float>((100.0 + offset) * std::sin(a)));
}

void Knock(DynObject& object, Vehicle*) { ++object.stamp; }

void BM_CollideVehicleWithObjects(benchmark::State& state) {
  SearchGrid grid;
  grid.Place(-215.0f, 215.0f, -115.0f, 115.0f);
  std::vector<DynObject> objects(kObjects);
  std::vector<std::unique_ptr<Vehicle>> cars;
  for (int i = 0; i < kCars; ++i) cars.push_back(std::make_unique<Vehicle>());
  for (int i = 0; i < kObjects; ++i) {
    DynObject& o = objects[static_cast<size_t>(i)];
    o.centre = OvalPoint(i / double(kObjects), (i % 5) * 3.0 - 6.0);
    o.radius = 0.4f;
    o.react = Knock;
    // Half lie at rest, some of them a car's own loose parts; the rest are moving.
    o.owner = i % 7 == 0 ? cars[static_cast<size_t>(i % kCars)].get() : nullptr;
    if (i % 2 == 0)
      grid.InsertRestingObject(&o);
    else
      grid.InsertActiveObject(&o);
  }
  // The field bunched over 10 % of the lap, so queries meet objects.
  std::vector<Vec3f> centres;
  for (int c = 0; c < kCars; ++c) centres.push_back(OvalPoint(0.2 + 0.01 * c, (c % 3) * 4.0 - 4.0));
  int hits = 0;
  for (auto _ : state) {
    for (int c = 0; c < kCars; ++c)
      hits += grid.CollideVehicleWithObjects(cars[static_cast<size_t>(c)].get(), centres[static_cast<size_t>(c)], 2.5f);
  }
  benchmark::DoNotOptimize(hits);
  state.counters["hits_per_frame"] = benchmark::Counter(double(hits) / double(state.iterations()));
}
BENCHMARK(BM_CollideVehicleWithObjects)->Unit(benchmark::kMicrosecond);

}  // namespace

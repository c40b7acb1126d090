// A networked car's state at a time between two samples (target: at most 1 us), one step
// of a trackside object's body, two integrations of nine probes beside a wall (target: at
// most 10 us), and a slot's state record filled from one car and applied to a networked car
// (target: at most 2 us).
#include <benchmark/benchmark.h>

#include <vector>

#include "ai/dyn_object.h"
#include "ai/searchgrid.h"
#include "engine/gfx/instance/instance.h"
#include "player/plrfile.h"
#include "tools/lib/point_meshes.h"
#include "race/packed_state.h"
#include "vehicles/dyn_body.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"
#include "vehicles/vehicle_state.h"

namespace {

namespace L = VehicleStateLayout;

// Both velocities are packed into the same three words, which start at zero and then go into the
// record 4 bytes apart. Only the x position and the second angle differ between samples.
EventRecord Sample(float time, float x) {
  EventRecord r;
  r.SetHeader(EventRecord::kClassState, 0, L::kFullSize, 1, time, 0);
  uint32_t m[3] = {0, 0, 0};
  PackedState::PackVelocity(Vec3f(40.0f, 0.0f, 5.0f), m);
  PackedState::PackAngularVelocity(Vec3f(0.0f, 0.2f, 0.0f), m);
  for (int i = 0; i < 3; ++i) r.SetU32(L::kMotion + 4 * i, m[i]);
  r.SetF32(L::kPosition, x);
  r.SetF32(L::kAngles + 4, 0.1f * time);
  return r;
}

}  // namespace

static void BM_VehicleStateGetSampleAt(benchmark::State& state) {
  VehicleState vs;
  // The positions agree with the packed velocity: 40 m/s along x for 0.1 s gives the 4 m between
  // the two samples.
  vs.AddSample(1.0f, Sample(1.0f, 0.0f));
  vs.AddSample(1.0f, Sample(1.1f, 4.0f));
  EventRecord out;
  float t = 1.0f;
  for (auto _ : state) {
    // Sweeps the query time across the gap in 1 ms steps, about a hundred queries, then starts
    // again at the first sample.
    t = t >= 1.1f ? 1.0f : t + 0.001f;
    benchmark::DoNotOptimize(vs.GetSampleAt(t, out, 0.3f, false));
  }
}
BENCHMARK(BM_VehicleStateGetSampleAt);

static void BM_DynBodyStep(benchmark::State& state) {
  GetPlayerFile().game.crashRecovery.Set(0);
  SearchGrid& grid = GetSearchGrid();
  grid.Clear();
  grid.Place(-50.0f, 50.0f, -50.0f, 50.0f);
  // A wall beside the body, within its reach every step.
  Instance wall;
  wall.AdoptMesh(point_meshes::Make({{1, -5, -5}, {1, 5, -5}, {1, 5, 5}, {1, -5, 5}}, true, Vec3f(1, 0, 0)));
  DynObject record;
  record.centre = Vec3f(1, 0, 0);
  // Reaches the corners of the 10 by 10 wall: half its diagonal is about 7.07, rounded up.
  record.radius = 7.1f;
  record.instance = &wall;
  grid.InsertInstance(&record);
  Instance instance;
  instance.AdoptMesh(point_meshes::Make(point_meshes::Box(0.2f, 0.4f, 0.2f)));
  DynBody body;
  body.SetMass(2.5, Vec3d(0.25, 0.2, 0.25));
  body.SetContact(1425.6, 72.0, 0.8);
  body.SetInstance(&instance);
  body.BuildProbes();
  float t = 0.0f;
  Vec3f out;
  for (auto _ : state) {
    // One step is 1/40 s, so t * 40 counts steps and the mask restarts the body about every 64
    // steps, or 1.6 s, including the first pass. Each restart launches it again at 2 m/s along y,
    // so the run keeps measuring a moving body.
    if ((static_cast<int>(t * 40.0f) & 63) == 0) {
      body.ResetToPlacement(&out);
      body.body.velocity = Vec3d(0.0, 2.0, 0.0);
    }
    t += 0.025f;
    benchmark::DoNotOptimize(body.Step(t, &out));
  }
  // The shared grid was given the address of a local record, so it is emptied before the record
  // and the wall go out of scope.
  grid.Clear();
  GetPlayerFile().game.crashRecovery.Reset();
}
BENCHMARK(BM_DynBodyStep);

static void BM_SlotFillAndApplyState(benchmark::State& state) {
  DynMan& dyn = GetDynMan();
  dyn.ResetSlots();
  VehicleSlot& sender = *dyn.GetSlotById(0);
  VehicleSlot& receiver = *dyn.GetSlotById(1);
  sender.GetVehicle().SetControlMode(kModeSimplified, 0);
  receiver.GetVehicle().SetControlMode(kModeNetworked, 0);
  Vehicle& car = sender.GetVehicle();
  const EulerAngles angles(0.02f, 1.1f, -0.01f);
  Mat3f orientation;
  EulerToMatrix(angles, orientation);
  // The sender's state is set once, with the matrix derived from the same angles so the two agree.
  // In the loop only the time passed in changes, by 0.01 a pass.
  car.SetState(Vec3f(100.0f, 2.0f, -50.0f), angles, orientation, Vec3f(30.0f, 0.0f, 20.0f), Vec3f(0.0f, 0.3f, 0.0f),
               Vec3f(), 4);
  EventRecord record;
  float t = 1.0f;
  for (auto _ : state) {
    sender.FillStateRecord(record, t);
    receiver.ApplyRemoteState(record);
    t += 0.01f;
    benchmark::DoNotOptimize(receiver.GetVehicle().GetPosition());
  }
  // The slots belong to the shared manager, so the control modes set here are not left for a later
  // benchmark.
  dyn.ResetSlots();
}
BENCHMARK(BM_SlotFillAndApplyState);

// Race events: one frame's event work for ten cars and the pace car (post, compact to the
// wire form, expand, dispatch; target at most 5 us median), a full queue of 1,023 mixed
// events dispatched (at most 0.5 ms), and each codec's pack plus unpack (at most 50 ns; the orientation is also
// measured with the engine's angle conversions around it, and the compact heading with its
// trigonometry, both reported).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "race/event_queue.h"
#include "race/packed_state.h"
#include "race/steward.h"
#include "vehicles/dyn_object_manager.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

// Ten computer-driven cars and the pace car, moving; slots 8 and 9 follow received states.
void MakeField() {
  DynMan& dyn = GetDynMan();
  dyn.ResetSlots();
  for (int i = 0; i < 10; ++i) {
    Vehicle& car = dyn.GetSlotById(i)->GetVehicle();
    car.SetControlMode(i >= 8 ? kModeNetworked : kModeSimplified, 0);
    car.SetVelocity(Vec3f(40.0f + i, 0.1f, -12.0f));
  }
  dyn.GetSlotById(DynMan::kPaceCarSlot)->GetVehicle().SetControlMode(kModeSimplified, 0);
  dyn.SetVehicleCount(dyn.BuildVehicleList());
  GetSteward().SetSectionCount(20);
  GetDynObjectManager().SetObjectCount(8);
}

void BM_RaceEventsOneFrame(benchmark::State& state) {
  MakeField();
  EventQueue& local = GetSecondRaceEventQueue();
  EventQueue& incoming = GetFirstRaceEventQueue();
  EventRecord wire;
  for (auto _ : state) {
    local.PostVehicleStates();
    // The network path of every posted state: to the wire form and back, received.
    local.Rewind();
    while (local.GetNext(wire)) {
      wire.CompactVehicleState();
      wire.ExpandVehicleState();
      incoming.Append().CopyFrom(wire);
    }
    incoming.ProcessAll();
    local.ProcessAll();
  }
}
BENCHMARK(BM_RaceEventsOneFrame)->Repetitions(5)->ReportAggregatesOnly(true);

std::vector<EventRecord> MixedEvents() {
  std::vector<EventRecord> events;
  for (int i = 0; i < EventQueue::kCapacity; ++i) {
    EventRecord r;
    switch (i % 6) {
      case 0:
        GetDynMan().GetSlotById(8)->FillStateRecord(r, 1.0f);
        break;
      case 1:
        r.SetHeader(EventRecord::kClassRace, 8, 8, 9, 1.0f, 3);
        break;
      case 2:
        r.SetHeader(EventRecord::kClassRace, 10, 4, EventRecord::kNoCar, 1.0f, 3);
        r.SetU16(0, 3 * 64 + 1);
        r.SetU16(2, 7 * 64 + 2);
        break;
      case 3:
        r.SetHeader(EventRecord::kClassAppearance, 2, 18, 9, 1.0f, 3);
        break;
      case 4:
        r.SetHeader(EventRecord::kClassRace, 23, 2, i % 10, 1.0f, 3);
        break;
      default:
        r.SetHeader(EventRecord::kClassState, 2, PackedState::kObjectStateSize, 8, 1.0f, 1);
        break;
    }
    events.push_back(r);
  }
  return events;
}

void BM_FullQueueDispatch(benchmark::State& state) {
  MakeField();
  const std::vector<EventRecord> events = MixedEvents();
  EventQueue& queue = GetFirstRaceEventQueue();
  for (auto _ : state) {
    for (const EventRecord& r : events) queue.Append().CopyFrom(r);
    queue.ProcessAll();
  }
}
BENCHMARK(BM_FullQueueDispatch)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Values cycled through each codec so the work is not folded away.
const float kValues[8] = {-812.25f, 3.5f, 0.0f, 47.125f, -0.3f, 1200.0f, -9.75f, 0.61f};

void BM_CodecPosition(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    uint32_t p0, p1;
    PackedState::PackPosition(Vec3f(kValues[i & 7], kValues[(i + 1) & 7], kValues[(i + 2) & 7]), &p0, &p1);
    benchmark::DoNotOptimize(PackedState::UnpackPosition(p0, p1));
    ++i;
  }
}
BENCHMARK(BM_CodecPosition);

void BM_CodecOrientation(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    const float a = kValues[i & 7] * 0.001f;
    const uint32_t q = PackedState::PackOrientation(EulerAngles(a, a * 2.0f, -a));
    benchmark::DoNotOptimize(PackedState::UnpackOrientation(q));
    ++i;
  }
}
BENCHMARK(BM_CodecOrientation);

// The smallest-three word alone, without the engine's angle conversions.
void BM_CodecQuaternion(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    const float a = kValues[i & 7] * 0.0004f;
    const uint32_t q = PackedState::PackQuaternion(Quaternion(0.9f - a, a, 0.3f + a, -0.2f));
    benchmark::DoNotOptimize(PackedState::UnpackQuaternion(q));
    ++i;
  }
}
BENCHMARK(BM_CodecQuaternion);

void BM_CodecMotion(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    uint32_t m[3] = {0, 0, 0};
    const Vec3f v(kValues[i & 7], kValues[(i + 3) & 7] * 0.1f, kValues[(i + 5) & 7] * 0.2f);
    PackedState::PackVelocity(v, m);
    PackedState::PackAngularVelocity(v * 0.01f, m);
    PackedState::PackAcceleration(v.x * 0.05f, v.z * 0.05f, m);
    float ax, az;
    benchmark::DoNotOptimize(PackedState::UnpackVelocity(m));
    benchmark::DoNotOptimize(PackedState::UnpackAngularVelocity(m));
    PackedState::UnpackAcceleration(m, &ax, &az);
    benchmark::DoNotOptimize(ax + az);
    ++i;
  }
}
BENCHMARK(BM_CodecMotion);

void BM_CodecWheelAndControl(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    const float v = kValues[i & 7];
    const uint16_t w = PackedState::PackWheelValues(v * 0.001f, v * 0.1f);
    float a, b;
    PackedState::UnpackWheelValues(w, &a, &b);
    uint32_t c0 = 0;
    PackedState::PackSteering(&c0, v * 0.001f);
    PackedState::PackGear(&c0, i & 7);
    PackedState::PackThrottle(&c0, v * 0.001f);
    PackedState::PackSpeed(&c0, v);
    benchmark::DoNotOptimize(a + b + PackedState::UnpackSteering(c0) + PackedState::UnpackThrottle(c0) +
                             PackedState::UnpackSpeed(c0) + static_cast<float>(PackedState::UnpackGear(c0)));
    ++i;
  }
}
BENCHMARK(BM_CodecWheelAndControl);

void BM_CodecCompact(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    uint32_t v = 0;
    uint16_t k = 0;
    const float x = kValues[i & 7] * 0.1f;
    PackedState::PackCompactVelocity(Vec3f(x, 0.5f, -x), &v, &k);
    PackedState::PackHeading(&k, 0.01f, x);
    PackedState::PackThrottleClass(&k, 0.8f);
    PackedState::PackCompactEngine(&k, 600.0f);
    benchmark::DoNotOptimize(PackedState::UnpackCompactVelocity(v, k));
    benchmark::DoNotOptimize(PackedState::UnpackHeading(k) + PackedState::UnpackThrottleClass(k) +
                             PackedState::UnpackCompactEngine(k));
    ++i;
  }
}
BENCHMARK(BM_CodecCompact);

}  // namespace
